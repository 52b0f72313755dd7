// The drop file through a whole session: read by start-up, written back by shutdown after
// its time bookkeeping (time spent, time the sysop gave, the maximum-time rule).
#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/line.h"
#include "support/vline.h"
#include "support/vpc_drop.h"

namespace {

// clang-format off
const std::vector<std::string> kLocalDoorSys = {
    "COM0:", "0", "8", "1", "0", "Y", "Y", "Y", "Y", "JOHN SMITH", "Springfield, IL",
    "217 555-1234", "217 555-4321", "SECRET", "100", "42", "12/20/26", "2700", "45", "GR",
    "24", "Y", "ABCDEFG", "1", "01/01/99", "17", "Z", "3", "5", "120", "9999",
};
// clang-format on

const std::vector<std::string> kLocalDorinfo = {
    "THE BOARD",
    "SAM",
    "SYSOP",
    "COM0",
    "0",
    "0",
    "JOHN",
    "SMITH",
    "SPRINGFIELD",
    "1",
    "100",
    "60",
};

// Prepares the drop-file fixture for tests that run from pt_init to pt_exit, where the kit's own
// start-up and shutdown do the reading and writing.
class SessionDropFileTest : public DropFileTest {
protected:
    void SetUp() override
    {
        DropFileTest::SetUp();
        // Start-up allocates the raw line buffers itself and shutdown frees them.
        for (auto &psz : apszDropFileInfo) {
            // The loop variable is a reference, so the null lands in the array itself and no
            // pointer to freed memory is left for start-up to find.
            std::free(psz);
            psz = nullptr;
        }
        pt_control.pt_node = 0;
        // pt_exit has to return to the test, which looks at the written file only afterwards.
        pt_control.pt_noexit = TRUE;
        pt_control.pt_nocopyright = TRUE;
        pt_control.pt_disable = PT_NO_NAME_PROMPT;
    }
    // The kernel's once-a-minute count-down over nMinutes, with the sysop's change.
    static void Spend(int nMinutes, int nSysopChange)
    {
        // The cast comes before the multiplication so that the product is worked out in 64 bits.
        // The clock and the time limit move together, as they would in a running session.
        pc_clock_advance_ms(static_cast<uint64_t>(nMinutes) * 60 * 1000);
        pt_control.user_timelimit = static_cast<INT16>(pt_control.user_timelimit - nMinutes + nSysopChange);
    }
};

// The file gives 45 minutes and the maximum is 30, so start-up holds back 15 and shutdown has to
// give them back. The maximum must be set before pt_init, which applies it.
TEST_F(SessionDropFileTest, DoorSysTimeAfterMaximumTimeAndSysopChange)
{
    WriteLines("DOOR.SYS", kLocalDoorSys);
    pt_control.pt_maxtime = 30;
    pt_init();
    ASSERT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS);
    ASSERT_EQ(+pt_control.user_timelimit, 30);
    ASSERT_EQ(+pt_control.pt_maxtime_deduction, 15);
    Spend(10, 3);
    pt_exit(0, FALSE);
    auto lines = DosLines(ReadFile("DOOR.SYS"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[18], "38");   // 30 - 10 + 3, and the 15 held back returned
    EXPECT_EQ(lines[17], "2280");
    EXPECT_EQ(lines[0], "COM0:");
    EXPECT_EQ(lines[4], "0");
}

TEST_F(SessionDropFileTest, TheCallersWindowFromTheLineElseTheScreenLength)
{
    struct Case {
        uint8_t line_rows, line_columns;   // what the line found out (0: nothing)
        const char *screen_length;         // DOOR.SYS line 21
        int rows, columns;
    } const cases[] = {
        {0, 0, "50", 50, 80},
        {60, 132, "50", 60, 132},
        {0, 0, "5", 25, 80},   // out of reason: the default
        {0, 0, "300", 25, 80},
        {24, 80, "23", 24, 80},
        {0, 0, nullptr, 25, 80},   // no drop file: nothing of the last one's stays
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = kLocalDoorSys;
        // COM1 is port 0, where the virtual line is attached below. COM0 in the sample would make
        // the session local and the line would not be asked.
        lines[0] = "COM1:";
        lines[1] = "38400";
        lines[4] = "38400";
        lines[20] = c.screen_length != nullptr ? c.screen_length : "";
        WriteLines("DOOR.SYS", lines);
        if (c.screen_length == nullptr) {
            // The flag is added to the ones the fixture set, and nothing in the loop clears it
            // again, so this case has to stay last. Port and speed are set by hand because no file
            // supplies them.
            pt_control.pt_disable |= PT_NO_DROP_FILE;
            pt_control.baud = 38400;
            pt_control.port = 0;
        }
        VLine line;
        line.terminal = {false, false, false, "ansi-bbs", c.line_rows, c.line_columns};
        // Attached before pt_init, since the terminal is asked for its size during start-up. A new
        // VLine in each round also starts the count of questions afresh.
        vline_attach(&line, 0);
        pt_init();
        const std::string name = c.screen_length != nullptr ? c.screen_length : "none";
        EXPECT_EQ(+pt_control.pt_term_rows, c.rows) << name;
        EXPECT_EQ(+pt_control.pt_term_columns, c.columns) << name;
        if (c.screen_length != nullptr) {
            EXPECT_EQ(line.terminal_asked_ansi, 1) << "a caller in colour is asked its size";
        }
        pt_exit(0, FALSE);
        // The line object ends with this round, so the port must let go of it first, and only
        // after shutdown has finished with it.
        pc_line_attach(0, nullptr);
    }
}

// No time passes here, so the seconds and minutes still agree (45 * 60 = 2700) and the file has to
// match byte for byte.
TEST_F(SessionDropFileTest, UntouchedSessionWritesTheSameDoorSys)
{
    WriteLines("DOOR.SYS", kLocalDoorSys);
    pt_init();
    pt_exit(0, FALSE);
    EXPECT_EQ(ReadFile("DOOR.SYS"), DosText(kLocalDoorSys));
}

// The limit in the record is raised by the sysop's 5 minutes only: 60 becomes 65, and the 10
// minutes spent are not taken off. It is a 16-bit value with the low byte first, so the byte after
// it must stay 0.
TEST_F(SessionDropFileTest, ExitInfoTimeLimitGainsWhatTheSysopGave)
{
    std::string record(476, '\0');
    record[0x1B3] = 60;
    WriteFile("EXITINFO.BBS", record);
    WriteLines("DORINFO1.DEF", kLocalDorinfo);
    pt_init();
    ASSERT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_BASIC);
    Spend(10, 5);
    pt_exit(0, FALSE);
    std::string after = ReadFile("EXITINFO.BBS");
    ASSERT_EQ(after.size(), 476u);
    EXPECT_EQ(static_cast<unsigned char>(after[0x1B3]), 65);
    EXPECT_EQ(after[0x1B4], 0);
}

TEST_F(SessionDropFileTest, RemoteAccessStatusLineTravelsThroughTheRA2Record)
{
    std::string record(2363, '\0');
    record[0x8D7] = 2;   // the BBS showed status line 1
    WriteFile("EXITINFO.BBS", record);
    WriteLines("DORINFO1.DEF", kLocalDorinfo);
    pt_control.pt_default_personality = pdef_ra;
    pt_init();
    ASSERT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_RA2);
    EXPECT_EQ(btInitialStatusLine, 1);
    pt_set_statusline(3);
    pt_exit(0, FALSE);
    EXPECT_EQ(ReadFile("EXITINFO.BBS")[0x8D7], 4);
}

}   // namespace
