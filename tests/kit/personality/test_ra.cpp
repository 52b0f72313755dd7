// The RemoteAccess-style personality's pages against their exact rows.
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

const std::string kBlank24(80, ' ');
const std::string kBlank25(80, ' ');   // 79 blanks and the blank last cell

class RA : public ::testing::Test {
protected:
    void SetUp() override { Start(12 * 3600); }
    void TearDown() override { vpc_kernel_stop(); }

    static void Start(int64_t seconds)
    {
        vpc_kernel_start_local(pdef_ra, seconds);
        SetStatusCaller();
        pt_control.pt_extended_info = FALSE;
        pt_control.pt_info_type = INFO_DORINFO_DEF;
    }
};

const std::string kPage0Row24 = std::string(69, ' ') + "(Node      ";
const std::string kPage0Row25 =
    "Security:        Time:" + std::string(47, ' ') + "(F9)=Help  ";
const std::string kPage1Row24 =
    "Voice#:               Last Call   :                       First Call:           ";
const std::string kPage1Row25 =
    "Data #:               Times Called:            Age:        Birthdate:           ";

// The last cell of the screen is the grey blank every page puts there.
void ExpectGreyCorner()
{
    EXPECT_EQ(vpc_screen_char(80, 25), ' ');
    EXPECT_EQ(vpc_screen_attr(80, 25), 0x70);
}

}   // namespace

TEST_F(RA, InitialisationInstallsTheKeysAndThePagingPage)
{
    const tPTControl &c = pt_control;
    EXPECT_TRUE(bRAStatus);
    EXPECT_EQ(+c.pt_page_statusline, 5);
    const WORD awStatus[9] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00,
                              0x4000, 0x4100, 0x4300, 0x4400};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(+c.key_status[i], awStatus[i]) << i;
    ExpectSysopKeys();
}

TEST_F(RA, PageZeroWithoutALocationLeavesOutOf)
{
    pt_control.user_location[0] = '\0';
    Redraw(0);
    EXPECT_EQ(StatusRow(24).substr(0, 22), "Jane Doe at 2400 BPS  ");
}

TEST_F(RA, PageZeroRows)
{
    tPTControl &c = pt_control;
    c.user_ansi = TRUE;
    c.user_avatar = TRUE;
    c.sysop_next = TRUE;
    c.user_wantchat = TRUE;
    c.pt_node = 7;
    Redraw(0);
    std::string row24 = Overlay(kPage0Row24, 1, "Jane Doe of Oslo at 2400 BPS");
    row24 = Overlay(row24, 60, "(PAGE ON) ");
    row24 = Overlay(row24, 76, "7)");
    EXPECT_EQ(StatusRow(24), row24);
    std::string row25 = Overlay(kPage0Row25, 11, "10");
    row25 = Overlay(row25, 24, "60 mins   ");
    row25 = Overlay(row25, 42, "(ANSI)(AVT)(SN)(Wants Chat)");
    EXPECT_EQ(StatusRow(25), row25);
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
    EXPECT_TRUE(AttrsAre(1, 25, 56, 0x70));
    EXPECT_TRUE(AttrsAre(57, 25, 12, 0x99));
    EXPECT_TRUE(AttrsAre(69, 25, 12, 0x70));

    c.pt_node = 1000;
    Redraw(0);
    EXPECT_EQ(StatusRow(24).substr(75), "?)   ");
}

TEST_F(RA, OnATallerScreenThePagesAreOnItsLastTwoRows)
{
    tPTControl &c = pt_control;
    c.user_ansi = TRUE;
    Redraw(0);
    const std::string row24 = StatusRow(24), row25 = StatusRow(25);
    c.pt_term_rows = 40;
    PTKrnlFollowWindow();
    Redraw(0);
    EXPECT_EQ(StatusRow(39), row24);
    EXPECT_EQ(StatusRow(40), row25);
    EXPECT_TRUE(AttrsAre(1, 39, 80, 0x70));
    EXPECT_EQ(vpc_screen_attr(80, 40), 0x70);
    EXPECT_EQ(StatusRow(24), kBlank24) << "the old rows are text rows now";
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btTop, 1);
    EXPECT_EQ(Info.btBottom, 38) << "the text area ends above the status line";
    c.user_timelimit = 9;
    Refresh();
    EXPECT_EQ(StatusRow(40).substr(23, 10), "9 mins    ");
    Redraw(8);   // no status line: both rows blank
    EXPECT_EQ(StatusRow(39), kBlank24);
    EXPECT_EQ(StatusRow(40), kBlank25);
    c.pt_term_rows = 25;
    PTKrnlFollowWindow();
}

TEST_F(RA, RefreshOfPageZero)
{
    tPTControl &c = pt_control;
    c.user_ansi = TRUE;
    c.sysop_next = TRUE;
    Redraw(0);
    c.user_ansi = FALSE;
    c.sysop_next = FALSE;
    c.user_avatar = TRUE;
    c.user_wantchat = TRUE;
    c.user_timelimit = 9;
    Refresh();
    EXPECT_EQ(StatusRow(25).substr(23, 46),
              "9 mins   " + std::string(9, ' ') + std::string(6, ' ') + "(AVT)" +
                  std::string(4, ' ') + "(Wants Chat)" + " ");
    EXPECT_TRUE(AttrsAre(57, 25, 12, 0x99));
    c.user_wantchat = FALSE;
    Refresh();
    EXPECT_EQ(StatusRow(25).substr(56, 12), std::string(12, ' '));
    EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));
}

TEST_F(RA, KeyboardMarkerComesAndGoesWithinARefresh)
{
    Redraw(0);
    const std::string shown = StatusRow(24);
    pt_control.pt_user_keyboard_on = FALSE;
    for (int i = 0; i < 4; ++i) {
        vpc_kernel_advance_seconds(1);
        pt_kernel();
    }
    EXPECT_EQ(StatusRow(24).substr(48, 10), "(Keyboard)");
    EXPECT_TRUE(AttrsAre(49, 24, 10, 0x99));

    pt_control.pt_user_keyboard_on = TRUE;
    for (int i = 0; i < 4; ++i) {
        vpc_kernel_advance_seconds(1);
        pt_kernel();
    }
    EXPECT_EQ(StatusRow(24), shown);
    EXPECT_TRUE(AttrsAre(49, 24, 10, 0x70));

    // Drawn with the keyboard off, the marker is there at once.
    pt_control.pt_user_keyboard_on = FALSE;
    Redraw(0);
    EXPECT_EQ(StatusRow(24).substr(48, 10), "(Keyboard)");
}

struct IndicatorCase {
    const char *name;
    int okay;
    int hour, minute;
    const char *text;   // nullptr: nothing written
    uint8_t attr;
};

class PageIndicator : public RA, public ::testing::WithParamInterface<IndicatorCase> {
protected:
    void SetUp() override
    {
        Start(GetParam().hour * 3600 + GetParam().minute * 60);
    }
};

TEST_P(PageIndicator, ShowsTheSettingAndTheWindow)
{
    const IndicatorCase &p = GetParam();
    pt_control.pt_okaytopage = (INT8)p.okay;
    pt_control.pt_pagestartmin = 1320;
    pt_control.pt_pageendmin = 60;
    Redraw(0);
    const std::string expected = p.text != nullptr ? p.text : std::string(10, ' ');
    EXPECT_EQ(StatusRow(24).substr(59, 10), expected);
    EXPECT_TRUE(AttrsAre(60, 24, 10, p.attr));
    EXPECT_TRUE(AttrsAre(70, 24, 11, 0x70));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageIndicator,
    ::testing::Values(IndicatorCase{"WindowLateEvening", 2, 23, 30, "(PAGE ON) ", 0x70},
                      IndicatorCase{"WindowAfterMidnight", 2, 0, 30, "(PAGE ON) ", 0x70},
                      IndicatorCase{"WindowNoon", 2, 12, 0, "(PAGE OFF)", 0x70},
                      IndicatorCase{"WindowEndsAtOne", 2, 1, 0, "(PAGE OFF)", 0x70},
                      IndicatorCase{"Never", 0, 23, 30, "(PAGE OFF)", 0x19},
                      IndicatorCase{"Always", 1, 12, 0, "(PAGE ON) ", 0x19},
                      IndicatorCase{"Unknown", 3, 12, 0, nullptr, 0x70}),
    [](const ::testing::TestParamInfo<IndicatorCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(RA, PagesWithNothingAvailableShowOnlyTheirFrames)
{
    Redraw(1);
    EXPECT_EQ(StatusRow(24), kPage1Row24);
    EXPECT_EQ(StatusRow(25), kPage1Row25);
    ExpectGreyCorner();
    for (int page : {2, 4, 6}) {
        Redraw(page);
        EXPECT_EQ(StatusRow(24), kBlank24) << page;
        EXPECT_EQ(StatusRow(25), kBlank25) << page;
        EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
        EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));
    }
    Redraw(3);
    EXPECT_EQ(StatusRow(24), std::string(67, ' ') + "(Time 12:00) ");
    EXPECT_EQ(StatusRow(25), kBlank25);
}

TEST_F(RA, PageOneWithALongDoorSys)
{
    tPTControl &c = pt_control;
    c.pt_info_type = INFO_DOOR_SYS_LONG;
    SetField(c.user_homephone, "555-1234");
    SetField(c.user_dataphone, "(22) 555-9876-00");
    SetField(c.user_lastdate, "03-15-96");
    c.user_numcalls = 42;
    SetField(c.user_firstcall, "01-02-95");
    SetField(c.user_birthday, "12-31-70");
    Redraw(1);
    std::string row24 = Overlay(kPage1Row24, 8, "     555-1234");
    row24 = Overlay(row24, 37, "15-Mar-96");
    row24 = Overlay(row24, 71, "02-Jan-95");
    std::string row25 = Overlay(kPage1Row25, 8, "(22) 555-9876");
    row25 = Overlay(row25, 37, "42");
    row25 = Overlay(row25, 53, "55");
    row25 = Overlay(row25, 71, "31-Dec-70");
    EXPECT_EQ(StatusRow(24), row24);
    EXPECT_EQ(StatusRow(25), row25);
    ExpectGreyCorner();
}

TEST_F(RA, DatesThatAreNotDatesAreLeftOut)
{
    tPTControl &c = pt_control;
    c.pt_info_type = INFO_EXITINFO_RA2;
    SetField(c.user_firstcall, "13-02-95");
    SetField(c.user_birthday, "1-2-70");
    SetField(c.user_lastdate, "02-00-95");
    c.pt_extended_info = TRUE;
    Redraw(1);
    EXPECT_EQ(StatusRow(24).substr(36, 9), std::string(9, ' '));
    EXPECT_EQ(StatusRow(24).substr(70, 9), std::string(9, ' '));
    EXPECT_EQ(StatusRow(25).substr(52, 7), "?      ");
    EXPECT_EQ(StatusRow(25).substr(70, 9), std::string(9, ' '));
}

TEST_F(RA, PageTwoTransfersAndFlags)
{
    tPTControl &c = pt_control;
    c.user_uploads = 3;
    c.user_downloads = 70000;
    c.user_upk = 120;
    c.user_downk = 4096;
    c.pt_info_type = INFO_DOOR_SYS;
    Redraw(2);
    const std::string kRow =
        "Uploads:                Downloads:               Tagged: 0k (0)                 ";
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(kRow, 10, "3"), 36, "70000"));
    EXPECT_EQ(StatusRow(25), kBlank25);

    c.pt_info_type = INFO_EXITINFO_EXTENDED;
    c.pt_extended_info = TRUE;
    const BYTE abtFlags[4] = {0x01, 0x80, 0xFF, 0x05};
    memcpy(c.user_flags, abtFlags, 4);
    Redraw(2);
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(kRow, 10, "120k (3)"), 36, "4096k (70000)"));
    EXPECT_EQ(StatusRow(25),
              "Flags: (A):X-------  (B):-------X  (C):XXXXXXXX  (D):X-X-----                   ");
    ExpectGreyCorner();
}

TEST_F(RA, PageThreeSystemAndTheClock)
{
    tPTControl &c = pt_control;
    c.pt_extended_info = TRUE;
    c.pt_info_type = INFO_EXITINFO_EXTENDED;
    SetField(c.system_last_caller, "Bob");
    c.system_calls = 1234;
    c.event_status = 1;
    SetField(c.event_starttime, "20:30");
    c.event_errorlevel = 5;
    vpc_kernel_set_time_of_day(14, 7);
    Redraw(3);
    EXPECT_EQ(StatusRow(24), "Last Caller: Bob    Total System Calls: 1234" + std::string(23, ' ') +
                                 "(Time 14:07) ");
    const std::string kRow25 =
        "(Printer OFF)      (Local Screen ON )        Next Event                         ";
    EXPECT_EQ(StatusRow(25), Overlay(kRow25, 57, "(20:30, errorlevel 5)"));

    c.event_status = 0;
    Redraw(3);
    EXPECT_EQ(StatusRow(25), Overlay(kRow25, 57, "none, errorlevel 0"));

    vpc_kernel_set_time_of_day(14, 9);
    Refresh();   // the refresh of page 3 redraws the clock alone
    EXPECT_EQ(StatusRow(24).substr(67), "(Time 14:09) ");
}

TEST_F(RA, PageFourMessagesAndCredit)
{
    tPTControl &c = pt_control;
    c.pt_extended_info = TRUE;
    c.pt_info_type = INFO_EXITINFO_RA2;
    c.user_messages = 17;
    c.user_lastread = 70000;   // shows its low 16 bits
    c.user_group = 3;
    c.user_net_credit = 65536 + 25;
    SetField(c.user_handle, "JD");
    Redraw(4);
    const std::string kRow24 =
        "Msgs posted    :           Highread :                                Group 1    ";
    const std::string kRow25 =
        "Credit         :           Handle   :                                           ";
    EXPECT_EQ(StatusRow(24), Overlay(Overlay(Overlay(kRow24, 18, "17"), 39, "4464"), 76, "3"));
    EXPECT_EQ(StatusRow(25), Overlay(Overlay(kRow25, 18, "25.00"), 39, "JD"));

    c.pt_extended_info = FALSE;
    c.pt_info_type = INFO_CHAIN_TXT;
    Redraw(4);
    EXPECT_EQ(StatusRow(24), kBlank24);
    EXPECT_EQ(StatusRow(25), Overlay(kRow25, 39, "JD"));
}

TEST_F(RA, PageFiveCutsTheChatReasonForALongName)
{
    tPTControl &c = pt_control;
    const std::string name(35, 'N');
    SetField(c.user_name, name.c_str());
    SetField(c.user_reasonforchat,
             "I would like to ask about the file areas and the upload ratio please");
    c.user_wantchat = TRUE;
    c.pt_info_type = INFO_EXITINFO_RA2;
    SetField(c.user_comment, "Pays on time");
    Redraw(5);
    EXPECT_EQ(StatusRow(24), Overlay(kBlank24, 1, "Pays on time"));
    const std::string line = "Chat (" + name + "): I would like to ask about the file";
    EXPECT_EQ(line.size(), 78u);
    EXPECT_EQ(StatusRow(25), Overlay(kBlank25, 1, line));

    c.user_wantchat = FALSE;
    Redraw(5);
    EXPECT_EQ(StatusRow(25), kBlank25);
}

TEST_F(RA, HelpPageRows)
{
    Redraw(7);
    EXPECT_EQ(StatusRow(24),
              "ALT: (C)hat (H)angup (J)Shell (L)ockOut (K)eyboard (N)extOn (D)rop To BBS       ");
    EXPECT_EQ(StatusRow(25), std::string(22, ' ') + "Shift+\x18 Inc Time  Shift+\x19 Dec Time  (F1)-(F7)=Extra Stats ");
    EXPECT_TRUE(AttrsAre(1, 24, 80, 0x70));
    EXPECT_TRUE(AttrsAre(1, 25, 80, 0x70));
}

TEST_F(RA, OtherCodesChangeNothing)
{
    Redraw(3);
    const std::string before = AllCells();
    PTScrnSetBoundary(1, 1, 80, 25);
    for (BYTE op : {8, 9, 11, 12, 14, 17, 21, 30, 255})
        pdef_ra(op);
    PTScrnSetBoundary(1, 1, 80, 23);
    EXPECT_EQ(AllCells(), before);
}

TEST_F(RA, ControlCharactersInCallerDataStayInTheirCells)
{
    SetField(pt_control.user_name, "Bad\nName\r\x07");
    Redraw(0);
    const std::string before = AllCells();
    Refresh();
    Refresh();
    EXPECT_EQ(AllCells(), before);
    EXPECT_EQ(StatusRow(24).substr(0, 11), "Bad\nName\r\x07 ");
}

TEST_F(RA, PagingShowsTheReasonPage)
{
    pt_control.pt_okaytopage = 1;
    pt_control.pt_page_len = 1;
    vpc_kernel_queue("files\r\r", false);
    pt_page();
    EXPECT_EQ(btCurrentStatusLine, 5);
    EXPECT_EQ(StatusRow(25).substr(0, 23), "Chat (Jane Doe): files ");
}

TEST_F(RA, StatusPageNumbersFollowTheFunctionKeys)
{
    const WORD awKeys[9] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00,
                            0x4000, 0x4100, 0x4300, 0x4400};
    for (int page = 8; page >= 0; --page) {
        pc_keyboard_push(awKeys[page]);
        pt_kernel();
        EXPECT_EQ(btCurrentStatusLine, page);
    }
}

TEST(RAFromDropFile, LongDoorSysFillsThePagesItCan)
{
    // clang-format off
    const std::vector<std::string> lines = {
        "COM0:", "0", "8", "1", "0", "Y", "Y", "Y", "Y", "JANE DOE", "Oslo, Norway",
        "555-1234", "555-9876", "SECRET", "50", "42", "03-15-96", "3600", "60", "GR", "23",
        "N", "1,2,3", "7", "12-31-99", "17", "Z", "3", "12", "100", "9999", "12-31-70",
        "C:\\BBS", "C:\\BBS\\FILES", "The Sysop", "Janey", "20:30", "Y", "Y", "Y", "7", "0",
        "01-01-26", "11:00", "10:00", "32768", "0", "120", "4096", "Pays on time", "0", "17",
    };
    // clang-format on
    vpc_kernel_start_dropfile(pdef_ra, "DOOR.SYS", lines);
    ASSERT_EQ(pt_control.pt_info_type, INFO_DOOR_SYS_LONG);
    ASSERT_FALSE(pt_control.pt_extended_info);

    Redraw(1);
    std::string row24 = Overlay(kPage1Row24, 8, "     555-1234");
    row24 = Overlay(row24, 37, "15-Mar-96");
    std::string row25 = Overlay(kPage1Row25, 8, "     555-9876");
    row25 = Overlay(row25, 37, "42");
    row25 = Overlay(row25, 53, "55");
    row25 = Overlay(row25, 71, "31-Dec-70");
    EXPECT_EQ(StatusRow(24), row24);
    EXPECT_EQ(StatusRow(25), row25);

    Redraw(2);
    EXPECT_EQ(StatusRow(24),
              Overlay(Overlay("Uploads:                Downloads:               Tagged: 0k (0)"
                              "                 ",
                              10, "120k (3)"),
                      36, "4096k (12)"));
    EXPECT_EQ(StatusRow(25), kBlank25);

    Redraw(3);
    EXPECT_EQ(StatusRow(25).substr(56, 23), "(20:30, errorlevel 0)  ");

    Redraw(4);
    EXPECT_EQ(StatusRow(24).substr(0, 40), "Msgs posted    : 17        Highread : 0 ");
    EXPECT_EQ(StatusRow(24).substr(69), "Group 1    ");
    const std::string handle = pt_control.user_handle;   // as the reader cased it
    EXPECT_EQ(handle.size(), 5u);
    EXPECT_EQ(StatusRow(25).substr(0, 44), "Credit         :           Handle   : " + handle + " ");

    Redraw(5);
    EXPECT_EQ(StatusRow(24), Overlay(kBlank24, 1, "Pays on time"));
    vpc_kernel_stop();
}
