// The standard personality and the status helpers.
#include <gtest/gtest.h>

#include <string>

#include <portico/portico.h>
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "status_rows.h"
#include "support/vpc_kernel.h"

namespace {

// Starts the kernel with the standard personality for a test and stops it afterwards. The two
// flags are cleared here so that [SN] and [Want-Chat] appear only when a test turns them on
// itself.
class Standard : public ::testing::Test {
protected:
    void SetUp() override
    {
        vpc_kernel_start_local(pdef_portico);
        SetStatusCaller();
        pt_control.sysop_next = FALSE;
        pt_control.user_wantchat = FALSE;
    }
    void TearDown() override { vpc_kernel_stop(); }
};

// 69 blanks and 11 characters make the full 80. "[Node:" starts in column 70, so the tests overlay
// the number in column 77; Overlay counts columns from 1.
const std::string kRow24 = std::string(69, ' ') + "[Node:     ";
// 22 + 47 + 11 characters give 80. The tests put the security level at column 11, the time at 24
// and the flags at 35.
const std::string kRow25 = "Security:        Time:" + std::string(47, ' ') + "[F9]=Help  ";

}   // namespace

TEST_F(Standard, InitialisationInstallsTheKeys)
{
    const tPTControl &c = pt_control;
    EXPECT_EQ(pfCurrentPersonality, pdef_portico);
    ExpectSysopKeys();
    // The slot number is the status page a key selects: F1 page 0, F9 page 7. Slot 8, F10, blanks
    // the rows, and slots 1 to 6 have no key.
    const WORD awStatus[9] = {0x3B00, 0, 0, 0, 0, 0, 0, 0x4300, 0x4400};
    // The unary plus hands the macro a promoted copy, so no reference is bound to the field
    // itself.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(+c.key_status[i], awStatus[i]) << i;
    EXPECT_EQ(+c.pt_page_statusline, -1);
    EXPECT_FALSE(bRAStatus);
    EXPECT_EQ(btCurrentStatusLine, 0);
}

// A BBS that gives no location: no dangling "of".
TEST_F(Standard, PageZeroWithoutALocationLeavesOutOf)
{
    pt_control.user_location[0] = '\0';
    Redraw(0);
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(kRow24, 1, "Jane Doe at 2400 BPS"), 77, "1]"));
}

TEST_F(Standard, PageZeroRows)
{
    tPTControl &c = pt_control;
    c.user_ansi = TRUE;
    c.user_avatar = TRUE;
    c.sysop_next = TRUE;
    Redraw(0);
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(kRow24, 1, "Jane Doe of Oslo at 2400 BPS"), 77, "1]"));
    std::string row25 = Overlay(kRow25, 11, "10");
    row25 = Overlay(row25, 24, "60 mins   ");
    // Column 35 holds [SN], 40 [ANSI] and 47 [AVT]; the refresh test relies on these places
    // staying fixed.
    row25 = Overlay(row25, 35, "[SN] [ANSI] [AVT]");
    EXPECT_EQ(StatusRow(25), row25);
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
    EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));

    // A node number of 1000 is expected to show as a single question mark in column 77.
    c.pt_node = 1000;
    c.user_wantchat = TRUE;
    c.pt_user_keyboard_on = FALSE;
    Redraw(0);
    EXPECT_EQ(StatusRow(24).substr(56), " [Keyboard]  [Node: ?]  ");
    EXPECT_EQ(StatusRow(25).substr(56, 11), "[Want-Chat]");
    // 0xF0 is 0x70 with the top bit set. It must cover the notice alone: [Want-Chat] takes columns
    // 57 to 67, and the 13 cells after it stay 0x70.
    EXPECT_TRUE(AttrsAre(58, 24, 10, 0xF0));
    EXPECT_TRUE(AttrsAre(57, 25, 11, 0xF0));
    EXPECT_TRUE(AttrsAre(68, 25, 13, 0x70));
}

TEST_F(Standard, RefreshRewritesTheChangingFields)
{
    tPTControl &c = pt_control;
    c.user_ansi = TRUE;
    c.sysop_next = TRUE;
    Redraw(0);

    // The flags change after the full draw, so Refresh has to erase old text as well as write new
    // text.
    c.user_ansi = FALSE;
    c.sysop_next = FALSE;
    c.user_avatar = TRUE;
    c.user_timelimit = 42;
    c.user_wantchat = TRUE;
    c.pt_user_keyboard_on = FALSE;
    Refresh();
    // Columns 24 to 56: ten for the time, thirteen blanks where [SN] and [ANSI] stood, then [AVT]
    // still at column 47.
    EXPECT_EQ(StatusRow(25).substr(23, 33),
              "42 mins   " + std::string(13, ' ') + "[AVT] " + std::string(4, ' '));
    EXPECT_EQ(StatusRow(25).substr(56, 11), "[Want-Chat]");
    EXPECT_EQ(StatusRow(24).substr(57, 10), "[Keyboard]");
    EXPECT_TRUE(AttrsAre(58, 24, 10, 0xF0));

    // Switching both notices off must remove their text and also turn 0xF0 back into 0x70.
    c.user_wantchat = FALSE;
    c.pt_user_keyboard_on = TRUE;
    Refresh();
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(kRow24, 1, "Jane Doe of Oslo at 2400 BPS"), 77, "1]"));
    EXPECT_EQ(StatusRow(25).substr(56, 11), std::string(11, ' '));
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
    EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));
}

TEST_F(Standard, HelpPageAndCodesItDoesNotHandle)
{
    pc_keyboard_push(0x4300);   // F9
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 7);
    EXPECT_EQ(StatusRow(24), std::string(+pt_control.pt_help_text));
    // The second help text fills 79 columns, so the cell in column 80 is checked apart as a blank.
    EXPECT_EQ(StatusRow(25).substr(0, 79), std::string(+pt_control.pt_help_text2));
    EXPECT_EQ(vpc_screen_char(80, 25), ' ');
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
    EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));

    const std::string before = AllCells();
    // With the boundary opened to the whole screen, output from an unhandled code could reach the
    // status rows too and would show in the comparison.
    PTScrnSetBoundary(1, 1, 80, 25);
    for (BYTE op : {1, 6, 8, 11, 17, 21, 99, 255})
        pdef_portico(op);
    PTScrnSetBoundary(1, 1, 80, 23);
    EXPECT_EQ(AllCells(), before);
}

TEST_F(Standard, FunctionKeysSwitchTheLineOffAndOn)
{
    pc_keyboard_push(0x3B00);   // F1 with page 0 shown: nothing
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 0);

    pc_keyboard_push(0x4400);   // F10
    pt_kernel();
    EXPECT_EQ(StatusRow(24), std::string(80, ' '));
    EXPECT_EQ(StatusRow(25), std::string(80, ' '));
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x07));

    // The key that changed nothing while page 0 was shown now draws it again, because F10 had
    // blanked the rows.
    pc_keyboard_push(0x3B00);
    pt_kernel();
    EXPECT_EQ(StatusRow(24).substr(0, 28), "Jane Doe of Oslo at 2400 BPS");
}

TEST_F(Standard, HotKeyListIsBoundedAndRemovalMovesTheLastEntry)
{
    tPTControl &c = pt_control;
    // Dropping the installed keys makes the slots below start at 0.
    c.pt_num_keys = 0;
    PTStatAddKey(0x1000);
    PTStatAddKey(0x2000);
    PTStatAddKey(0x3000);
    // The last entry, 0x3000, fills the hole in slot 0, so the order of the list is not kept.
    PTStatRemoveKey(0x1000);
    ASSERT_EQ(+c.pt_num_keys, 2);
    EXPECT_EQ((WORD)c.pt_hot_key[0], 0x3000);
    EXPECT_EQ((WORD)c.pt_hot_key[1], 0x2000);
    PTStatRemoveKey(0x7777);
    EXPECT_EQ(+c.pt_num_keys, 2);
    PTStatRemoveKey(0x2000);
    EXPECT_EQ(+c.pt_num_keys, 1);
    EXPECT_EQ((WORD)c.pt_hot_key[0], 0x3000);

    // One key is left, so 15 of these 20 fit: 0x4000 lands in slot 1, 0x400E in slot 15, and the
    // last five are dropped.
    for (int i = 0; i < 20; ++i)
        PTStatAddKey((WORD)(0x4000 + i));
    EXPECT_EQ(+c.pt_num_keys, 16);
    EXPECT_EQ((WORD)c.pt_hot_key[15], 0x400E);
}

// A birthday as month-day-year text, the record type, today's date for the virtual clock and the
// expected age text.
struct AgeCase {
    const char *name;
    const char *birthday;
    BYTE info_type;
    int year, month, day;
    const char *age;
};

class UserAge : public Standard, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(UserAge, FromTheBirthdayOnlyForTheLongRecords)
{
    const AgeCase &a = GetParam();
    SetField(pt_control.user_birthday, a.birthday);
    pt_control.pt_info_type = a.info_type;
    pc_dos_datetime When{};
    When.year = (uint16_t)a.year;
    When.month = (uint8_t)a.month;
    When.day = (uint8_t)a.day;
    When.hour = 12;
    // Today's date comes from the virtual clock, so the expected ages do not depend on the day the
    // test runs.
    pc_clock_use_virtual(pc_clock_make_time(&When));
    char szAge[8];
    PTStatGetUserAge(szAge);
    EXPECT_STREQ(szAge, a.age);
}

// 1996 - 1970 is 26, less one on the day before the birthday. 99 to 2005 crosses the century and
// gives 6. Types 10 and 11 yield an age; type 2 and malformed dates yield a question mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserAge,
    ::testing::Values(AgeCase{"DayBeforeBirthday", "12-31-70", 10, 1996, 12, 30, "25"},
                      AgeCase{"OnBirthday", "12-31-70", 11, 1996, 12, 31, "26"},
                      AgeCase{"EarlierMonth", "06-15-80", 11, 2026, 3, 1, "45"},
                      AgeCase{"AcrossTheCentury", "01-01-99", 10, 2005, 1, 1, "6"},
                      AgeCase{"OtherDropFile", "12-31-70", 2, 1996, 12, 31, "?"},
                      AgeCase{"MonthThirteen", "13-01-70", 10, 1996, 12, 31, "?"},
                      AgeCase{"TooShort", "1-1-70", 10, 1996, 12, 31, "?"},
                      AgeCase{"DayOfForty", "01-41-70", 10, 1996, 12, 31, "?"},
                      AgeCase{"YearNotDigits", "01-01-7x", 10, 1996, 12, 31, "?"}),
    [](const ::testing::TestParamInfo<AgeCase> &info) { return std::string(info.param.name); });
