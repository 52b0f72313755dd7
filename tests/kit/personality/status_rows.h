// Building and reading the two status rows in the personality tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "support/vpc_screen.h"

// The row as the screen shows it, all 80 cells.
inline std::string StatusRow(int row)
{
    return vpc_screen_text(1, row, 80);
}

// base with text written over it from column (1-based).
inline std::string Overlay(std::string base, int column, const std::string &text)
{
    base.replace((size_t)column - 1, text.size(), text);
    return base;
}

// Every attribute of count cells from (column, row) is attr.
inline bool AttrsAre(int column, int row, int count, uint8_t attr)
{
    for (int i = 0; i < count; ++i)
        if (vpc_screen_attr(column + i, row) != attr)
            return false;
    return true;
}

// Draws the page again even when it is the one shown.
inline void Redraw(int page)
{
    pt_control.pt_update_status_now = TRUE;
    pt_set_statusline((INT16)page);
    pt_control.pt_update_status_now = FALSE;
}

// The kernel's refresh of the page shown, as a forced one.
inline void Refresh()
{
    bForceStatusUpdate = TRUE;
    pt_kernel();
}

template <size_t N>
inline void SetField(char (&field)[N], const char *text)
{
    size_t n = std::strlen(text);
    if (n > N - 1)
        n = N - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The caller whose pages both personalities' tests draw: local, no inactivity timer.
inline void SetStatusCaller()
{
    tPTControl &c = pt_control;
    SetField(c.user_name, "Jane Doe");
    SetField(c.user_location, "Oslo");
    c.pt_connect_speed = 2400;
    c.user_security = 10;
    c.user_timelimit = 60;
    c.user_ansi = FALSE;
    c.user_avatar = FALSE;
    c.pt_disable_inactivity = TRUE;
}

// The sysop's Alt and arrow keys, which both personalities install.
inline void ExpectSysopKeys()
{
    const tPTControl &c = pt_control;
    EXPECT_EQ(+c.key_hangup, 0x2300);
    EXPECT_EQ(+c.key_drop2bbs, 0x2000);
    EXPECT_EQ(+c.key_dosshell, 0x2400);
    EXPECT_EQ(+c.key_chat, 0x2E00);
    EXPECT_EQ(+c.key_sysopnext, 0x3100);
    EXPECT_EQ(+c.key_lockout, 0x2600);
    EXPECT_EQ(+c.key_keyboardoff, 0x2500);
    EXPECT_EQ(+c.key_moretime, 0x4800);
    EXPECT_EQ(+c.key_lesstime, 0x5000);
}

// The whole screen's cells, to see that a call changed nothing.
inline std::string AllCells()
{
    std::string cells;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            cells += (char)vpc_screen_char(column, row);
            cells += (char)vpc_screen_attr(column, row);
        }
    return cells;
}
