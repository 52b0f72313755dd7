// The fixture every session test starts from: its own directory, a virtual clock and
// a clean environment.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "support/vline.h"
#include "support/vpc_session.h"

class SessionTest : public ::testing::Test {
protected:
    VLine line;   // outlives the session, which TearDown closes

    void SetUp() override { session_enter_dir(); }
    void TearDown() override
    {
        if (bPTInitialized) {
            pt_control.pt_noexit = TRUE;
            pt_exit(0, FALSE);
        }
        session_leave_dir();
    }

    // A local session with no prompt and no banner.
    static void StartLocal()
    {
        pt_control.pt_force_local = TRUE;
        pt_control.pt_disable |= PT_NO_NAME_PROMPT;
        pt_control.pt_nocopyright = TRUE;
        pt_init();
    }

    // A session on the virtual line at 38400 bps, with no drop file and no banner.
    void StartRemote(BYTE btPort = 0)
    {
        vline_attach(&line, btPort);
        pt_control.pt_disable |= PT_NO_DROP_FILE;
        pt_control.baud = 38400;
        pt_control.pt_nocopyright = TRUE;
        pt_init();
        ASSERT_NE(hSerialPort, nullptr);
    }
};

inline void SetText(char* pszField, size_t nSize, const char* pszText)
{
    std::strncpy(pszField, pszText, nSize - 1);
    pszField[nSize - 1] = '\0';
}
#define SET_TEXT(field, text) SetText(field, sizeof field, text)
