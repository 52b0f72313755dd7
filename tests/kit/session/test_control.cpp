// The control record's defaults: which overwrite what the program set before start-up,
// which only fill zeros, and the tables start-up completes.
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "session_fixture.h"

using ControlDefaults = SessionTest;

// Start-up has two kinds of default. The first three members set here are overwritten whatever
// they hold, so a program must set them after start-up; the other two are filled only when 0.
TEST_F(ControlDefaults, SetDefaultsOverwriteAndZeroOnlyDefaultsKeepProgramValues)
{
    // The record keeps the pointer, as the last check shows, so the text must outlive this
    // function.
    static const char szMine[] = "mine";
    pt_control.pt_before_shell = szMine;   // set: replaced
    pt_control.pt_inactivity = 50;         // set: replaced
    pt_control.pt_okaytopage = 1;          // set: replaced
    pt_control.pt_menu_title_col = 0x1E;   // if 0: kept
    pt_control.pt_com_rx_buf = 512;        // if 0: kept
    StartLocal();

    EXPECT_STREQ(pt_control.pt_before_shell, "\n\rPlease wait a moment...\n\r");
    EXPECT_EQ(+pt_control.pt_inactivity, 200);
    EXPECT_EQ(+pt_control.pt_inactive_warning, 10);
    EXPECT_EQ(+pt_control.pt_okaytopage, 2);
    EXPECT_EQ(+pt_control.pt_menu_title_col, 0x1E);
    EXPECT_EQ(+pt_control.pt_com_rx_buf, 512);
    // Never set by this test, so the fill-if-zero default applies.
    EXPECT_EQ(+pt_control.pt_chat_color1, 0x0C);   // left at 0: default
    EXPECT_EQ(+pt_control.pt_local_win_col, 0x19);
    EXPECT_EQ(+pt_control.pt_menu_highkey_col, 0x0F);
    EXPECT_EQ(+pt_control.pt_cur_attrib, -1);
    EXPECT_EQ(+pt_control.pt_color_delimiter, '`');
    EXPECT_EQ(+pt_control.pt_pagestartmin, 480);
    EXPECT_EQ(+pt_control.pt_pageendmin, 1320);
    EXPECT_STREQ(pt_control.pt_prog_name, "Portico");
    EXPECT_STREQ(pt_control.pt_logfile_name, "DOOR.LOG");
    EXPECT_STREQ(pt_control.pt_disable_dtr, "~+++~  AT&D0|  ATO|");
    EXPECT_EQ(+pt_control.pt_continue_nonstop, '=');

    // After start-up the program's own text stays.
    pt_control.pt_before_shell = szMine;
    // The kit is already running, so this second call does not apply the defaults again.
    pt_init();
    // Compares the addresses, not the characters: the member must still be the program's own
    // pointer.
    EXPECT_EQ(+pt_control.pt_before_shell, szMine);
}

TEST_F(ControlDefaults, SysopNameAndProgramNameFillOnlyWhenEmpty)
{
    StartLocal();
    EXPECT_STREQ(pt_control.sysop_name, "Sysop");

    // Ending the run lets the next pt_init go through the whole start-up; without it, the names
    // would stay simply because the kit was already running.
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    SET_TEXT(pt_control.sysop_name, "Ann Operator");
    SET_TEXT(pt_control.pt_prog_name, "Quillet");
    pt_init();
    EXPECT_STREQ(pt_control.sysop_name, "Ann Operator");
    EXPECT_STREQ(pt_control.pt_prog_name, "Quillet");
}

TEST_F(ControlDefaults, InputQueueHas128SlotsWhenTheSizeIsZeroAndTheMemberStaysZero)
{
    StartLocal();
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(hPTInputQueue, nullptr);
    EXPECT_EQ(hPTInputQueue->nQueueSize, 128);
    // The default size goes to the queue alone and is not written back to the record.
    EXPECT_EQ(+pt_control.pt_in_buf_size, 0);
}

TEST_F(ControlDefaults, InputQueueTakesTheProgramsSize)
{
    // Has to be set before start-up, which creates the queue.
    pt_control.pt_in_buf_size = 16;
    StartLocal();
    ASSERT_NE(hPTInputQueue, nullptr);
    EXPECT_EQ(hPTInputQueue->nQueueSize, 16);
}

TEST_F(ControlDefaults, TablesGetTheirWordsOnlyInEmptyEntries)
{
    // One entry in each of three tables is set beforehand. The loops below expect that entry to be
    // kept and its neighbours to be filled; pt_cfg_lines is left wholly to the defaults.
    SET_TEXT(pt_control.pt_cfg_text[13], "SysopNaam");
    SET_TEXT(pt_control.pt_color_names[0], "ZWART");
    pt_control.pt_logfile_messages[13] = "Bye";
    StartLocal();

    for (int i = 0; i < kPTNumCfgText; ++i)
        EXPECT_STREQ(pt_control.pt_cfg_text[i], i == 13 ? "SysopNaam" : kPTDefaultCfgText[i])
            << i;
    for (int i = 0; i < kPTNumCfgLines; ++i)
        EXPECT_STREQ(pt_control.pt_cfg_lines[i], kPTDefaultCfgLines[i]) << i;
    for (int i = 0; i < kPTNumColorNames; ++i)
        EXPECT_STREQ(pt_control.pt_color_names[i], i == 0 ? "ZWART" : kPTDefaultColorNames[i]);
    for (int i = 0; i < kPTNumLogMessages; ++i)
        EXPECT_STREQ(pt_control.pt_logfile_messages[i],
                     i == 13 ? "Bye" : kPTDefaultLogfileMessages[i]);
    // The loops compare with the default tables themselves and would not notice a word moved
    // within them, so a few positions are fixed here.
    EXPECT_STREQ(pt_control.pt_cfg_text[48], "NoDTRDisable");
    EXPECT_STREQ(pt_control.pt_cfg_lines[24], "RIP");
    EXPECT_STREQ(pt_control.pt_logfile_messages[5], "Exiting door with errorlevel %d");
}

TEST_F(ControlDefaults, StatusTextsHaveTheirFixedWidths)
{
    StartLocal();
    EXPECT_EQ(std::strlen(pt_control.pt_help_text), 80u);
    EXPECT_EQ(std::strlen(pt_control.pt_help_text2), 79u);
    // 69 blanks and the 11 characters of "[Node:     " make 80. The third line comes to 79: 22 +
    // 47 + 10.
    EXPECT_EQ(std::string(pt_control.pt_status_line[0]),
              std::string(69, ' ') + "[Node:     ");
    EXPECT_EQ(std::string(pt_control.pt_status_line[2]),
              "Security:        Time:" + std::string(47, ' ') + "[F9]=Help ");
    // 15 blanks centre the 50 visible characters on an 80-column screen.
    EXPECT_EQ(std::string(pt_control.pt_chat_reason),
              std::string(15, ' ') + "Why would you like to chat? (Blank line to cancel)\n\r");
    EXPECT_STREQ(pt_control.pt_day[6], "Sat");
    EXPECT_STREQ(pt_control.pt_month[11], "Dec");
    const BYTE abtBox[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0, 0};
    // memcmp includes the two closing zeros, where a string comparison would stop at the first.
    EXPECT_EQ(std::memcmp(pt_control.pt_box_chars, abtBox, 8), 0);
}
