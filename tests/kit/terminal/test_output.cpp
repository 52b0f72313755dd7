// Output primitives and colour attributes: the bytes each terminal gets and the local
// screen's mirror of them.
#include "terminal_fixture.h"

#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptcore.h"

namespace {

using OutputTest = TerminalTest;

// Drives the output primitives against a virtual caller and checks both sides of each call: the
// bytes that went down the line and what the local screen then holds. A test picks a terminal with
// Remote or Local, sets fields of the shared pt_control record, calls a primitive and compares.
// Sent() hands over the bytes gathered since it was last called, so a bare call throws away the
// output of the preparation. pt_error keeps its last code until something sets it again, which is
// why several tests zero it between two failures.
TEST_F(OutputTest, AnsiColourChangesSendOnlyWhatDiffers)
{
    struct Case {
        // -1 stands for a colour not known, which makes the next change go out in full.
        INT16 nCurrent;
        INT16 nNew;
        BOOL bFull;
        const char *pszSent;
    };
    // The high digit is the background and the low one the foreground, with 8 in them for flashing
    // and bright. 0x1F to 0x1E changes the foreground alone and sends 33; 0x07 to 0x8F adds
    // flashing and brightness and sends 5;1. Brightness or flashing can't be taken away singly
    // here, so 0x0F to 0x07 starts with the reset 0 and states both colours again.
    const Case aCases[] = {
        {-1, 0x1F, FALSE, "\x1b[0;1;37;44m"},
        {-1, 0x07, FALSE, "\x1b[0;37;40m"},
        {0x07, 0x0F, FALSE, "\x1b[1m"},
        {0x0F, 0x07, FALSE, "\x1b[0;37;40m"},
        {0x07, 0x87, FALSE, "\x1b[5m"},
        {0x87, 0x07, FALSE, "\x1b[0;37;40m"},
        {0x1F, 0x1E, FALSE, "\x1b[33m"},
        {0x1E, 0x4E, FALSE, "\x1b[41m"},
        {0x07, 0x07, FALSE, ""},
        {0x07, 0x07, TRUE, "\x1b[0;37;40m"},
        {0x1E, 0x4E, TRUE, "\x1b[0;1;33;41m"},
        {0x07, 0x8F, FALSE, "\x1b[5;1m"},
        {-1, 0xCE, FALSE, "\x1b[0;5;1;33;41m"},
    };
    Remote(VpcTerm::kAnsi);
    for (const Case &c : aCases) {
        pt_control.pt_cur_attrib = c.nCurrent;
        pt_control.pt_full_color = c.bFull;
        // No case asks for 0x00, so the check of the local attribute proves that it was set even
        // where nothing is sent, as from 0x07 to 0x07.
        PTScrnSetAttribute(0x00);
        pt_set_attrib(c.nNew);
        EXPECT_EQ(Sent(), c.pszSent) << std::hex << c.nCurrent << " -> " << c.nNew;
        EXPECT_EQ(pt_control.pt_cur_attrib, c.nNew);
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        EXPECT_EQ(Info.btAttribute, c.nNew & 0xFF) << "the local attribute follows";
    }
}

TEST_F(OutputTest, AvatarColourIsOneCodeAndSkippedWhenUnchanged)
{
    Remote(VpcTerm::kAvatar);
    pt_control.user_ansi = TRUE;   // AVATAR wins when both are set
    pt_control.pt_cur_attrib = 0x07;
    pt_set_attrib(0x1F);
    EXPECT_EQ(Sent(), std::string("\x16\x01\x1f", 3));
    pt_set_attrib(0x1F);
    EXPECT_EQ(Sent(), "");
    // Full colour makes an unchanged attribute go out again.
    pt_control.pt_full_color = TRUE;
    pt_set_attrib(0x1F);
    EXPECT_EQ(Sent(), std::string("\x16\x01\x1f", 3));
    // As a new attribute, -1 means no change: nothing is sent even with full colour on, and 0x1F
    // stays current.
    pt_set_attrib(-1);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x1F);
}

TEST_F(OutputTest, ColourWithoutCodesFailsAndChangesNothing)
{
    Remote(VpcTerm::kPlain);
    // A known local attribute other than 0x1F, so that a change made in spite of the failure would
    // show.
    PTScrnSetAttribute(0x07);
    pt_set_attrib(0x1F);
    EXPECT_EQ(pt_control.pt_error, 2);
    EXPECT_EQ(pt_control.pt_cur_attrib, -1);
    EXPECT_EQ(vpc_screen_attr(1, 1), 0x07);
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btAttribute, 0x07);
    EXPECT_EQ(Sent(), "");
}

TEST_F(OutputTest, SetColorCombinesForegroundAndBackground)
{
    Remote(VpcTerm::kAvatar);
    // The background goes into the high digit: 0x01 and 0x0E make 0x1E.
    pt_set_color(0x0E, 0x01);
    EXPECT_EQ(Sent(), std::string("\x16\x01\x1e", 3));
}

TEST_F(OutputTest, CursorMovesAndTheirRefusals)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(12, 40);
    EXPECT_EQ(Sent(), "\x1b[12;40H");
    INT16 nRow = 0, nColumn = 0;
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nRow, 12);
    EXPECT_EQ(nColumn, 40);

    // Rows count from 1, so row 0 is refused with error 3 before anything is sent.
    pt_set_cursor(0, 5);
    EXPECT_EQ(pt_control.pt_error, 3);
    EXPECT_EQ(Sent(), "");
    // Either pointer may be null when the other is given; two nulls are an error.
    pt_get_cursor(&nRow, nullptr);
    EXPECT_EQ(nRow, 12);
    // The 3 left by the refused move would otherwise satisfy the next check by itself.
    pt_control.pt_error = 0;
    pt_get_cursor(nullptr, nullptr);
    EXPECT_EQ(pt_control.pt_error, 3);

    // ANSI is still on, and AVATAR is preferred. Row and column follow as single bytes, 0x0c for
    // 12 and 0x28 for 40.
    pt_control.user_avatar = TRUE;
    pt_set_cursor(12, 40);
    EXPECT_EQ(Sent(), std::string("\x16\x08\x0c\x28", 4));

    pt_control.user_avatar = FALSE;
    pt_control.user_ansi = FALSE;
    pt_control.pt_error = 0;
    pt_set_cursor(3, 3);
    EXPECT_EQ(pt_control.pt_error, 2);
    EXPECT_EQ(Sent(), "");
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nRow, 12) << "the local cursor stays too";
}

TEST_F(OutputTest, RepeatIsOneCodeForAvatarAndTheRunForOthers)
{
    for (VpcTerm term : {VpcTerm::kAvatar, VpcTerm::kAnsi, VpcTerm::kPlain}) {
        Remote(term);
        // AVATAR takes the code, the character and the count: 0x2d is the dash and 0x4d is 77.
        pt_repeat('-', 77);
        if (term == VpcTerm::kAvatar)
            EXPECT_EQ(Sent(), "\x19\x2d\x4d");
        else
            EXPECT_EQ(Sent(), std::string(77, '-'));
        // Reading 78 columns shows that the run stopped after 77.
        EXPECT_EQ(vpc_screen_text(1, 1, 78), std::string(77, '-') + " ");
        pt_repeat('x', 0);
        EXPECT_EQ(Sent(), "");
        vpc_terminal_stop();
    }
}

TEST_F(OutputTest, ClearScreenSendsFormFeedAndTheFullColourAgain)
{
    // A BBS terminal clears at the form feed; one that is not (the line asked nothing)
    // clears at the sequence after it.
    Remote(VpcTerm::kAnsi);
    pt_disp_str("hello");
    // Clearing forgets the current colour and then sets it anew, so 0x1F goes out in full although
    // it was already current, and is current again afterwards.
    pt_control.pt_cur_attrib = 0x1F;
    Sent();
    pt_clr_scr();
    EXPECT_EQ(Sent(), "\x0c\x1b[2J\x1b[H\x1b[0;1;37;44m");
    EXPECT_EQ(vpc_screen_row(1), "");
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x1F);
}

TEST_F(OutputTest, AVtCallersScreenIsClearedAndHomedAsWell)
{
    // A VT-class terminal takes the form feed as a line feed.
    Remote(VpcTerm::kAnsi);
    pt_control.pt_term_vt = TRUE;
    pt_control.pt_cur_attrib = 0x07;
    pt_clr_scr();
    EXPECT_EQ(Sent(), "\x0c\x1b[2J\x1b[H\x1b[0;37;40m");
}

TEST_F(OutputTest, AnAvatarCallerIsClearedByTheFormFeedAlone)
{
    Remote(VpcTerm::kAvatar);
    pt_control.pt_cur_attrib = 0x07;
    pt_clr_scr();
    EXPECT_EQ(Sent(), std::string("\x0c\x16\x01\x07"));
}

TEST_F(OutputTest, ClearScreenForRipAndForPlainTerminals)
{
    Remote(VpcTerm::kPlain);
    // RIP is switched on over a terminal without colour codes, so the clear itself works and the
    // colour change that ends it fails with error 2, leaving -1 as the current colour.
    pt_control.user_rip = TRUE;
    pt_control.pt_cur_attrib = 0x07;
    pt_clr_scr();
    EXPECT_EQ(Sent(), "!|*!|w0000270M12\x0c");
    EXPECT_EQ(pt_control.pt_error, 2) << "the closing colour change fails";
    EXPECT_EQ(pt_control.pt_cur_attrib, -1);
    // With this set, the clear sends the shorter RIP command, without the |w part.
    pt_control.pt_default_rip_win = TRUE;
    pt_clr_scr();
    EXPECT_EQ(Sent(), "!|*\x0c");
}

TEST_F(OutputTest, ClearScreenHonoursTheCallersSettingFromTheDropFile)
{
    struct Case {
        BOOL bAlwaysClear;
        BYTE btUserAttribute;
        BOOL bExtendedInfo;
        BYTE btInfoType;
        bool bClears;
    };
    // The clear is skipped when pt_always_clear is off, the 0x02 bit of user_attribute is off and
    // the drop file is of a kind that carries the setting: one with extended information, or a
    // custom file. The third case has neither, so its zero attribute says nothing and the screen
    // is cleared.
    const Case aCases[] = {
        {FALSE, 0x00, TRUE, INFO_DORINFO_DEF, false},
        {FALSE, 0x00, FALSE, INFO_CUSTOM_FILE, false},
        {FALSE, 0x00, FALSE, INFO_DORINFO_DEF, true},   // the file gives no such setting
        {FALSE, 0x02, TRUE, INFO_DORINFO_DEF, true},
        {TRUE, 0x00, TRUE, INFO_DORINFO_DEF, true},
    };
    for (const Case &c : aCases) {
        Remote(VpcTerm::kAnsi);
        pt_control.pt_always_clear = c.bAlwaysClear;
        pt_control.user_attribute = c.btUserAttribute;
        pt_control.pt_extended_info = c.bExtendedInfo;
        pt_control.pt_info_type = c.btInfoType;
        pt_disp_str("text");
        Sent();
        pt_clr_scr();
        EXPECT_EQ(Sent().find('\x0c') != std::string::npos, c.bClears);
        EXPECT_EQ(vpc_screen_row(1), c.bClears ? "" : "text");
        vpc_terminal_stop();
    }
}

TEST_F(OutputTest, ClearLineForEachTerminal)
{
    Remote(VpcTerm::kAnsi);
    pt_disp_str("abcdefghij");
    // Clearing starts at the cursor's own column, so from column 4 "abc" stays, and the cursor
    // doesn't move.
    pt_set_cursor(1, 4);
    Sent();
    pt_clr_line();
    EXPECT_EQ(Sent(), "\x1b[K");
    EXPECT_EQ(vpc_screen_row(1), "abc");
    INT16 nRow, nColumn;
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nColumn, 4);
    EXPECT_EQ(nRow, 1);

    pt_control.user_avatar = TRUE;
    pt_clr_line();
    EXPECT_EQ(Sent(), "\x16\x07");

    pt_control.user_avatar = FALSE;
    pt_control.user_ansi = FALSE;
    // pt_set_cursor refuses a terminal with neither ANSI nor AVATAR, so the local cursor is placed
    // directly. This call takes the column first, then the row.
    PTScrnSetCursorPos(77, 2);
    pt_disp_str("wxyz");
    PTScrnSetCursorPos(77, 2);
    Sent();
    // Without a clearing code the rest of the row is overwritten with spaces and the cursor
    // brought back by as many backspaces: from column 77 that is three of each, for columns 77 to
    // 79.
    pt_clr_line();
    EXPECT_EQ(Sent(), "   \b\b\b");
    EXPECT_EQ(vpc_screen_text(77, 2, 4), "   z") << "the last column is not written";
}

TEST_F(OutputTest, ClearLineInTheLastColumn)
{
    for (VpcTerm term : {VpcTerm::kAnsi, VpcTerm::kPlain}) {
        Remote(term);
        // In column 80 a plain terminal has nothing left to blank, so no byte goes out.
        PTScrnSetCursorPos(80, 5);
        pt_clr_line();
        EXPECT_EQ(Sent(), term == VpcTerm::kAnsi ? "\x1b[K" : "");
        vpc_terminal_stop();
    }
}

TEST_F(OutputTest, ClearLineStaysInsideANarrowBoundary)
{
    Remote(VpcTerm::kAnsi);
    // In a window 40 columns wide, six cells remain from column 35. Blanking up to column 80 would
    // take 46, and the other 40 would wipe out the second row.
    PTScrnSetBoundary(1, 1, 40, 23);
    pt_set_cursor(1, 1);
    pt_disp_str(std::string(40, 'a').c_str());
    pt_disp_str("next line");
    pt_set_cursor(1, 35);
    pt_clr_line();
    EXPECT_EQ(vpc_screen_row(1), std::string(34, 'a'));
    EXPECT_EQ(vpc_screen_row(2), "next line");
}

TEST_F(OutputTest, DispShowsLocallyOnlyWhenAskedAndPutchDoesBoth)
{
    Remote(VpcTerm::kAnsi);
    pt_disp("abc", 3, FALSE);
    EXPECT_EQ(Sent(), "abc");
    EXPECT_EQ(vpc_screen_row(1), "");
    // The length decides, not a zero byte: three bytes go out, and the zero takes a column
    // locally, which puts 'e' in column 3.
    pt_disp("d\0e", 3, TRUE);
    EXPECT_EQ(Sent(), std::string("d\0e", 3));
    pt_putch('!');
    EXPECT_EQ(Sent(), "!");
    EXPECT_EQ(vpc_screen_char(1, 1), 'd');
    EXPECT_EQ(vpc_screen_char(3, 1), 'e');
    EXPECT_EQ(vpc_screen_char(4, 1), '!');
    // A negative length and a null pointer both send nothing.
    pt_disp("zz", -1, TRUE);
    pt_disp(nullptr, 4, TRUE);
    EXPECT_EQ(Sent(), "");
}

TEST_F(OutputTest, LocalModeShowsEverythingAndSendsNothing)
{
    Local(VpcTerm::kAnsi);
    pt_disp_str("local");
    pt_set_cursor(2, 1);
    pt_repeat('=', 5);
    EXPECT_EQ(vpc_screen_row(1), "local");
    EXPECT_EQ(vpc_screen_row(2), "=====");
    EXPECT_FALSE(pt_carrier());
    EXPECT_EQ(pt_control.pt_error, 7);
    pt_control.pt_error = 0;
    pt_set_dtr(TRUE);
    EXPECT_EQ(pt_control.pt_error, 7);
    PTWaitDrain(10000);   // returns at once
}

TEST_F(OutputTest, CarrierAndDtrFollowTheLine)
{
    Remote(VpcTerm::kAnsi);
    EXPECT_TRUE(pt_carrier());
    pt_set_dtr(TRUE);
    EXPECT_TRUE(line.dtr);
    vline_hang_up(&line);
    EXPECT_FALSE(pt_carrier());
}

TEST_F(OutputTest, OutputRunsTheKernelOnlyWhenItsTimerHasRun)
{
    // Static, because a lambda without captures, as the function pointer needs, can't reach an
    // ordinary local.
    static int nRuns;
    nRuns = 0;
    Remote(VpcTerm::kAnsi);
    pt_control.pt_ker_exec = [] { ++nRuns; };
    ASSERT_EQ(PTKrnlInitialize(), kPTRCSuccess);
    pt_control.pt_disable = PT_NO_CARRIER_CHECK | PT_NO_TIME_LIMIT;
    pt_control.user_timelimit = 60;
    bKernelActive = FALSE;
    // The test's clock moves only when advanced, so the first three outputs come before the 250 ms
    // are over. Each advance of 1000 ms lets one output run the kernel, and that run starts the
    // timer again.
    PTTimerStart(&RunKernelTimer, 250);
    pt_disp_str("a");
    pt_putch('b');
    pt_disp("c", 1, TRUE);
    EXPECT_EQ(nRuns, 0);
    pc_clock_advance_ms(1000);
    pt_disp_str("d");
    EXPECT_EQ(nRuns, 1);
    pt_disp_str("");
    EXPECT_EQ(nRuns, 1) << "the run restarted the timer";
    pc_clock_advance_ms(1000);
    pt_putch('e');
    EXPECT_EQ(nRuns, 2);
    EXPECT_EQ(Sent(), "abcde");
}

TEST_F(OutputTest, TextInfoStoreAndRestore)
{
    Local();
    PTScrnSetBoundary(1, 1, 80, 23);
    PTScrnSetCursorPos(10, 5);
    PTScrnSetAttribute(0x1E);
    PTStoreTextInfo();
    // Each stored value is changed, so that a restore leaving one out would show. The boundary
    // grows to 25 rows first, which puts row 25 inside it for the cursor.
    PTScrnSetBoundary(1, 1, 80, 25);
    PTScrnSetCursorPos(1, 25);
    PTScrnSetAttribute(0x70);
    PTRestoreTextInfo();
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btBottom, 23);
    EXPECT_EQ(Info.btCursorColumn, 10);
    EXPECT_EQ(Info.btCursorRow, 5);
    EXPECT_EQ(Info.btAttribute, 0x1E);
}

}   // namespace
