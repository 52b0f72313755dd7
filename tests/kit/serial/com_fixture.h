// What the port-operation tests start from: a virtual clock that moves a millisecond at
// each idle call, a fresh port handle, and a virtual caller's line to plug in.
#pragma once

#include <gtest/gtest.h>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "support/vline.h"

struct ComFixture : ::testing::Test {
    VLine line;
    tPortHandle h = nullptr;

    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_clock_set_idle_step_ms(1);
        ASSERT_EQ(PTComAlloc(&h), kPTRCSuccess);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override { PTComFree(h); }

    // Plugs the line into the port and opens it.
    void Open(uint8_t port = 0)
    {
        vline_attach(&line, port);
        if (port != h->btPort) PTComSetPort(h, port);
        ASSERT_EQ(PTComOpen(h), kPTRCSuccess);
    }
};
