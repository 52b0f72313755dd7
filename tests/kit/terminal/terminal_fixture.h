// The fixture of the terminal tests: a caller on a virtual line (or local mode) with the
// terminal kind each test asks for.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <portico/portico.h>
#include "pc/clock.h"
#include "support/vline.h"
#include "support/vpc_screen.h"
#include "support/vpc_terminal.h"

class TerminalTest : public ::testing::Test {
protected:
    VLine line;

    void TearDown() override { vpc_terminal_stop(); }

    void Remote(VpcTerm term) { vpc_terminal_start(&line, term); }
    void Local(VpcTerm term = VpcTerm::kAnsi) { vpc_terminal_start(nullptr, term); }
    std::string Sent() { return vline_take_sent(&line); }
    static std::string Esc(const std::string &rest) { return "\x1b" + rest; }
};
