// The log file: the lines of a call (entering, chat, paging, carrier loss, errorlevel),
// appended with the date and time; off when disabled; a file that cannot be written
// never stops the door.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "session_fixture.h"

namespace {

std::vector<std::string> LogLines(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

// The text after "YYYY-MM-DD HH:MM:SS Door node 1: ", or the whole line when it is not
// laid out so.
std::vector<std::string> Texts(const std::vector<std::string> &lines)
{
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Door node 1: )");
    std::vector<std::string> texts;
    for (const std::string &line : lines) {
        std::smatch m;
        texts.push_back(std::regex_search(line, m, stamp) ? m.suffix().str() : line);
    }
    return texts;
}

class LogFile : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SET_TEXT(pt_control.pt_prog_name, "Door");
        SET_TEXT(pt_control.user_name, "Ada Lovelace");
        SET_TEXT(pt_control.pt_logfile_name, "node1.log");
        pt_control.user_timelimit = 60;
        pt_control.pt_logfile = pt_logfile_open;
        pt_control.pt_noexit = TRUE;
    }
};

TEST_F(LogFile, ACallWithChatPagingAndCarrierLoss)
{
    std::ofstream("node1.log") << "an earlier call\n";
    StartRemote();
    pt_control.pt_cbefore_chat = [] { pt_control.pt_chat_active = FALSE; };
    pt_chat();
    pt_control.pt_okaytopage = 1;
    pt_control.pt_page_len = 1;
    vline_type(&line, "Proofreading\r\r");
    pt_page();
    pt_logfile_write("the door's own line");
    vline_hang_up(&line);
    pt_kernel();   // carrier is gone: the kernel ends the call
    ASSERT_FALSE(bPTInitialized);

    const auto lines = LogLines("node1.log");
    EXPECT_EQ(Texts(lines), (std::vector<std::string>{
                                "an earlier call",
                                "Ada Lovelace entering door",
                                "Entering sysop chat mode",
                                "Terminating sysop chat mode",
                                "User paging system operator",
                                "Reason for chat: Proofreading",
                                "the door's own line",
                                "Carrier lost, exiting door",
                                "Exiting door with errorlevel 1",
                            }));
    // The virtual clock's wall time, as local time.
    const pc_dos_datetime now = pc_dos_get_datetime();
    char szStamp[32];
    std::snprintf(szStamp, sizeof szStamp, "%04u-%02u-%02u %02u:%02u", now.year, now.month,
                  now.day, now.hour, now.minute);
    EXPECT_EQ(lines[1].rfind(szStamp, 0), 0u) << lines[1];
    EXPECT_FALSE(pt_logfile_is_open());
}

TEST_F(LogFile, DisabledWritesNothing)
{
    pt_control.pt_logfile_disable = TRUE;
    StartLocal();
    pt_logfile_write("not this");
    pt_exit(0, FALSE);
    EXPECT_FALSE(std::filesystem::exists("node1.log"));
}

TEST_F(LogFile, TextsAreNeverFormatStrings)
{
    // A door's own texts, with codes a formatter would act on, and a caller's text with
    // control characters in it.
    static const char szEntering[] = "%s came in (100%% sure, %x %n %d)";
    pt_control.pt_logfile_messages[11] = szEntering;
    SET_TEXT(pt_control.user_name, "Eve\x1b[2J");
    StartLocal();
    pt_exit(3, FALSE);
    EXPECT_EQ(Texts(LogLines("node1.log")),
              (std::vector<std::string>{"Eve [2J came in (100% sure, %x %n 0)",
                                        "Exiting door with errorlevel 3"}));
}

TEST_F(LogFile, AFileThatCannotBeWrittenIsReportedOnceAndTheCallGoesOn)
{
    SET_TEXT(pt_control.pt_logfile_name, "no/such/dir/door.log");
    testing::internal::CaptureStderr();
    StartLocal();
    pt_logfile_write("one");
    pt_logfile_write("two");
    const std::string strErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErrors, "Door: cannot write the log file no/such/dir/door.log\n");
    EXPECT_TRUE(bPTInitialized);
}

}   // namespace

// A door that cannot start says why on standard error and in the log it asked for, and
// a caller already on the line reads one plain line instead of nothing.
TEST_F(LogFile, AStartUpFailureIsLoggedAndToldToTheCallerOnTheLine)
{
    pt_control.pt_noexit = FALSE;
    // clang-format off
    SessionChild r = session_run_child([&] {
        pt_control.pt_errorlevel[0] = 1;
        pt_control.pt_errorlevel[1] = 7;
        StartRemote();
        pt_start_failure("MSGTMP cannot be read.");
    }, true);
    // clang-format on
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.out, "Door: MSGTMP cannot be read.\n");
    const auto texts = Texts(LogLines("node1.log"));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Could not start: MSGTMP cannot be read.");
    EXPECT_EQ(texts.back(), "Exiting door with errorlevel 7");

    // The line is the test's own here: the failure is said to it before the door ends.
    SessionChild told = session_run_child([&] {
        pt_control.pt_before_exit = nullptr;
        StartRemote();
        vline_take_sent(&line);
        pt_control.pt_noexit = TRUE;
        PTInitError("MSGTMP cannot be read.");
        printf("SENT:%s\n", vline_take_sent(&line).c_str());
    });
    ASSERT_TRUE(told.exited);
    // clang-format off
    EXPECT_NE(told.out.find("SENT:\r\nThe door could not start; please tell the sysop.\r\n"),
              std::string::npos) << told.out;
    // clang-format on
}
