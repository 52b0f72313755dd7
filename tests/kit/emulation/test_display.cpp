// Display files and hot-key menus on the virtual PC: a remote caller on COM1 with the
// kernel running, display files written into the session's directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "pc/fossil.h"
#include "pc/keyboard.h"
#include "support/vpc_kernel.h"
#include "support/vpc_screen.h"
#include "support/vpc_session.h"
#include "support/vpc_terminal.h"

using namespace std::string_literals;

namespace {

// Names are relative to the current directory. Binary mode keeps CR LF pairs, NULs and control
// codes as given, and the temporary stream closes at the end of its statement, so the file is
// complete before the display code opens it.
void WriteFile(const std::string &name, const std::string &bytes)
{
    const std::filesystem::path path(name);
    // A bare name has no parent path, and asking to create an empty one would be an error. Only
    // names such as "v1.0/MENU.ANS" get this far.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// "Line 01\r\n" to "Line nn\r\n".
std::string Lines(int nFirst, int nLast)
{
    // Each line is nine bytes up to number 99, so ten lines are 90 bytes. Tests use such sizes as
    // limits and cut "Line nn" out as seven characters.
    std::string text;
    char szLine[16];
    for (int n = nFirst; n <= nLast; ++n) {
        std::snprintf(szLine, sizeof szLine, "Line %02d\r\n", n);
        text += szLine;
    }
    return text;
}

// Finds the text anywhere within a row, but not when it wraps across two. Rows below 23 are not
// searched.
bool LocalScreenShows(const std::string &text)
{
    for (int nRow = 1; nRow <= 23; ++nRow)
        if (vpc_screen_row(nRow).find(text) != std::string::npos)
            return true;
    return false;
}

// Looks for FOSSIL function 09h, purge output buffer, among the driver calls. It depends on the
// trace that SetUp switches on.
bool Purged()
{
    for (size_t i = 0; i < pc_fossil_trace_count(); ++i)
        if (pc_fossil_trace_at(i).function == 0x09)
            return true;
    return false;
}

// What the kernel hook does at each run: its own step, given the bytes the caller has.
std::function<void(VLine &)> g_step;
// The kernel hook is a plain function without arguments, so it reaches the line and the current
// step through these globals.
VLine *g_line;
void RunStep()
{
    if (g_step)
        g_step(*g_line);
}

// Each test runs the real display code against a simulated caller. While that code works, the
// kernel calls RunStep, and the step a test has set can type keys or inspect the line at that
// moment. That is how input arrives in the middle of a listing without a second thread. Paging is
// off unless a test turns it on.
class DisplayTest : public ::testing::Test {
protected:
    VLine line;
    void SetUp() override
    {
        // The session has to exist before the settings below, so that the values set here are the
        // ones in force. The step is cleared before the hook is installed, so a step from an
        // earlier test cannot run.
        vpc_kernel_start_remote(&line, vpc_kernel_recording_personality);
        pt_control.user_timelimit = 100;
        pt_control.pt_page_pausing = FALSE;
        g_line = &line;
        g_step = nullptr;
        pt_control.pt_ker_exec = RunStep;
        pc_fossil_trace_enable(true);
    }
    void TearDown() override
    {
        // Cleared before the kernel stops, so that no step runs on a line whose test is ending.
        g_step = nullptr;
        vpc_kernel_stop();
    }
    void Terminal(bool bAnsi, bool bAvatar, bool bRip)
    {
        pt_control.user_ansi = bAnsi;
        pt_control.user_avatar = bAvatar;
        pt_control.user_rip = bRip;
    }
    // Takes the bytes, so a second call returns only what came since. Tests call it and ignore the
    // result to discard earlier output; use line.sent to look without taking.
    std::string Sent() { return vline_take_sent(&line); }
};

// ---- Which version ----------------------------------------------------------------

struct VersionCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    bool bAnsi, bAvatar, bRip;
    std::vector<const char *> files;   // written with their own name as the text
    const char *pszAsked;
    const char *pszSent;    // what the caller receives
    const char *pszLocal;   // what the sysop's row 1 shows ("" for none)
};

// Lets GoogleTest print the case by name in its messages instead of dumping the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const VersionCase &c) { return os << c.name; }

class VersionCases : public DisplayTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCases, TheCallersTerminalChoosesTheFile)
{
    const VersionCase &c = GetParam();
    Terminal(c.bAnsi, c.bAvatar, c.bRip);
    // Each file contains its own name, so the text that arrives tells which file was chosen,
    // including the letter case it has on disk.
    for (const char *pszFile : c.files)
        WriteFile(pszFile, std::string(pszFile) + "\r\n");
    // Puts the text on row 1 of the sysop's screen. The clear itself also sends bytes to the
    // caller, and these are discarded before the file goes out.
    pt_clr_scr();
    Sent();

    EXPECT_TRUE(pt_send_file(c.pszAsked));
    EXPECT_EQ(Sent(), std::string(c.pszSent) + "\r\n");
    EXPECT_EQ(vpc_screen_row(1), c.pszLocal);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, VersionCases,
    ::testing::Values(
        VersionCase{"AnsiCallerGetsAns", true, false, false, {"MENU.ANS", "MENU.ASC", "MENU.AVT"}, "MENU", "MENU.ANS", "MENU.ANS"},
        VersionCase{"AnsiCallerWithoutAnsGetsAsc", true, false, false, {"MENU.ASC", "MENU.AVT"}, "MENU", "MENU.ASC", "MENU.ASC"},
        VersionCase{"PlainCallerGetsAsc", false, false, false, {"MENU.ANS", "MENU.ASC"}, "MENU", "MENU.ASC", "MENU.ASC"},
        VersionCase{"AvatarCallerGetsAvt", true, true, false, {"MENU.ANS", "MENU.AVT"}, "MENU", "MENU.AVT", "MENU.AVT"},
        VersionCase{"NamesIgnoreLetterCase", true, false, false, {"menu.ans"}, "Menu", "menu.ans", "menu.ans"},
        VersionCase{"NamedFileAsItIs", true, false, false, {"MENU.ANS", "NEWS.TXT"}, "news.txt", "NEWS.TXT", "NEWS.TXT"},
        VersionCase{"DotInADirectoryIsNoExtension", true, false, false, {"v1.0/MENU.ANS"}, "v1.0/MENU", "v1.0/MENU.ANS",
                    "v1.0/MENU.ANS"},
        VersionCase{"RipCallerGetsRipSysopSeesAns", true, false, true, {"MENU.RIP", "MENU.ANS", "MENU.ASC"}, "MENU",
                    "MENU.RIP", "MENU.ANS"},
        VersionCase{"RipOnlyShowsNothingLocally", true, false, true, {"MENU.RIP"}, "MENU", "MENU.RIP", ""},
        VersionCase{"NamedRipFileForAnAnsiCaller", true, false, false, {"MENU.ANS", "menu.rip"}, "MENU.Rip", "menu.rip", ""}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DisplayTest, NoFileOrNoName)
{
    // Reset first, so that the code checked next comes from this call. A file that is not found
    // gives 4, and a null name or null key list gives 3.
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_send_file("MISSING"));
    EXPECT_EQ(pt_control.pt_error, 4);
    EXPECT_FALSE(pt_send_file("MISSING.ANS"));
    EXPECT_EQ(pt_control.pt_error, 4);
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_send_file(nullptr));
    EXPECT_EQ(pt_control.pt_error, 3);
    EXPECT_EQ(pt_hotkey_menu("MISSING", "AB", TRUE), 0);
    pt_control.pt_error = 0;
    // The menu exists this time, so the null key list alone is the reason for the 0. It is refused
    // before anything is sent.
    WriteFile("MENU.ASC", "menu\r\n");
    EXPECT_EQ(pt_hotkey_menu("MENU", nullptr, TRUE), 0);
    EXPECT_EQ(pt_control.pt_error, 3);
    EXPECT_EQ(Sent(), "");
}

TEST_F(DisplayTest, RipWithALocalVersionNeverPauses)
{
    Terminal(true, false, true);
    pt_control.pt_page_pausing = TRUE;
    pt_control.user_screen_length = 25;
    // The caller's 60 lines and the sysop's 40 are both longer than a 25-line screen, so a pause
    // would have to appear if RIP allowed one. Its prompt would break the exact comparison below.
    WriteFile("MENU.RIP", "!|RIP\r\n" + Lines(1, 59));
    WriteFile("MENU.ANS", Lines(1, 40));

    EXPECT_TRUE(pt_send_file("MENU"));
    EXPECT_EQ(Sent(), "!|RIP\r\n" + Lines(1, 59));
    // The local version ended first: the rest of the RIP file went out as it is.
    EXPECT_EQ(vpc_screen_row(22), "Line 40");
}

TEST_F(DisplayTest, RipOnlyShowsTheMessageBoxUntilTheCallerHasIt)
{
    pt_control.pt_page_pausing = TRUE;
    pt_control.user_screen_length = 25;
    WriteFile("MENU.RIP", Lines(1, 40));
    static std::string boxRow;
    // Each kernel run overwrites the captured row, so the box must still be up at the last run
    // before the call returns. The variable is static so that the lambda needs no capture.
    g_step = [](VLine &) { boxRow = vpc_screen_row(12); };
    const std::string before = vpc_terminal_cells();

    EXPECT_TRUE(pt_send_file("menu.rip"));
    EXPECT_NE(boxRow.find("Sending RIP file: menu.rip"), std::string::npos) << boxRow;
    EXPECT_EQ(Sent(), Lines(1, 40));
    // Each row is 80 cells of two bytes, character and attribute, so 23 * 160 bytes cover rows 1
    // to 23. What the box covered must be back, colours included.
    EXPECT_EQ(vpc_terminal_cells().substr(0, 23 * 160), before.substr(0, 23 * 160));
}

// An ANSI menu with colours and code page 437 frames: the caller's screen, rebuilt by an
// independent emulator, is the sysop's.
TEST_F(DisplayTest, AnsiMenuOnBothScreens)
{
    WriteFile("MENU.ANS", "\x1b[2J\x1b[1;33;44m\xc9\xcd\xcd\xcd\xbb\x1b[0m\r\n"
                          "\x1b[1;33;44m\xba\x1b[37mA\x1b[31m!\x1b[33m \xba\x1b[0m Items\r\n"
                          "\x1b[1;33;44m\xc8\xcd\xcd\xcd\xbc\x1b[0m\r\n");
    EXPECT_TRUE(pt_send_file("MENU"));
    std::string why;
    // Reads line.sent directly because the bytes are only looked at here. An empty result means
    // the emulator could not be used, and the test is then skipped with its reason.
    const std::string remote = vpc_terminal_decode_ansi(line.sent, 23, &why);
    if (remote.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(vpc_terminal_caller_difference(remote), "");
    // clang-format off
    EXPECT_EQ(vpc_screen_text(1, 2, 5), "\xba" "A! \xba");
    // clang-format on
    EXPECT_EQ(vpc_screen_attr(2, 2), 0x1F);
    // Blue background 1 with bright red, 4 + 8 = C. The "!" changes only the foreground, so bold
    // and the blue must carry over from the sequence before it, as they do for the white "A" with
    // 1F.
    EXPECT_EQ(vpc_screen_attr(3, 2), 0x1C);
}

// ---- Page pauses --------------------------------------------------------------------

struct PauseCase {
    const char *name;
    WORD wScreenLength;
    // One key for each expected prompt, all typed before the display starts.
    std::string answers;
    std::vector<std::string> prompted_before;   // the line each prompt came before
    std::string last_line;                      // the last line the caller received
};

std::ostream &operator<<(std::ostream &os, const PauseCase &c) { return os << c.name; }

class PauseCases : public DisplayTest, public ::testing::WithParamInterface<PauseCase> {};

// The file has 60 numbered lines, so the line that follows a prompt shows exactly where the page
// ended.
TEST_P(PauseCases, PromptsAtEachScreenful)
{
    const PauseCase &c = GetParam();
    pt_control.pt_page_pausing = TRUE;
    pt_control.user_screen_length = c.wScreenLength;
    WriteFile("BULLETIN.ASC", Lines(1, 60));
    vline_type(&line, c.answers);

    EXPECT_TRUE(pt_send_file("BULLETIN"));
    const std::string sent = Sent();
    const std::string prompt = "Continue? [Y/n/=]";
    std::vector<std::string> before;
    for (size_t at = sent.find(prompt); at != std::string::npos; at = sent.find(prompt, at + 1)) {
        // Takes the first numbered line after the prompt, or an empty string when the listing
        // ended there, as it does after "N".
        const size_t next = sent.find("Line ", at);
        before.push_back(next == std::string::npos ? "" : sent.substr(next, 7));
    }
    EXPECT_EQ(before, c.prompted_before);
    EXPECT_EQ(sent.substr(sent.rfind("Line "), 7), c.last_line);
    // Nothing is left over, so each answer was used by a prompt and none can reach the door's next
    // question.
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PauseCases,
    ::testing::Values(PauseCase{"TwentyFiveLinesYesYes", 25, "Yy", {"Line 23", "Line 46"}, "Line 60"},
                      PauseCase{"EnterAndSpaceGoOn", 25, "\r ", {"Line 23", "Line 46"}, "Line 60"},
                      PauseCase{"NoStops", 25, "N", {""}, "Line 22"},
                      PauseCase{"NonStopAfterTheFirst", 25, "=", {"Line 23"}, "Line 60"},
                      PauseCase{"DefaultScreenLength", 23, "yy", {"Line 21", "Line 42"}, "Line 60"}),
    [](const ::testing::TestParamInfo<PauseCase> &info) { return std::string(info.param.name); });

TEST_F(DisplayTest, NoPausesWhenPausingIsOff)
{
    // The screen length alone must not cause a prompt; SetUp has left pausing off.
    pt_control.user_screen_length = 25;
    WriteFile("BULLETIN.ASC", Lines(1, 60));
    EXPECT_TRUE(pt_send_file("BULLETIN"));
    EXPECT_EQ(Sent(), Lines(1, 60));
}

// A line longer than 255 bytes goes out whole and counts once.
TEST_F(DisplayTest, LongLinesComeInPiecesAndCountOnce)
{
    pt_control.pt_page_pausing = TRUE;
    pt_control.user_screen_length = 25;
    const std::string longLine = std::string(1000, 'x') + "\r\n";
    WriteFile("LONG.ASC", longLine + Lines(2, 30));
    // One answer is enough, since the second page would hold 23 lines and only eight are left.
    vline_type(&line, "y");

    EXPECT_TRUE(pt_send_file("LONG"));
    const std::string sent = Sent();
    EXPECT_EQ(sent.substr(0, longLine.size()), longLine);
    const size_t prompt = sent.find("Continue?");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(sent.substr(sent.rfind("Line ", prompt), 9), "Line 22\r\n");
    EXPECT_EQ(sent.substr(sent.size() - 9), "Line 30\r\n");
}

// ---- The list keys ------------------------------------------------------------------

TEST_F(DisplayTest, PauseKeyWaitsForAnyKey)
{
    WriteFile("BULLETIN.ASC", Lines(1, 40));
    static size_t sentWhenResumed;
    static int nRuns;
    // Static locals keep their values after a test returns, for instance when tests are repeated
    // in one process, so they are set here and not only where they are declared.
    nRuns = 0;
    sentWhenResumed = 0;
    g_step = [](VLine &l) {
        ++nRuns;
        if (nRuns == 5)
            vline_type(&l, "p");
        // The 45 runs in between show that the kernel keeps running during the pause. Fewer than
        // ten lines may have gone out by now, and the whole listing must still arrive once the key
        // is typed.
        if (nRuns == 50) {
            sentWhenResumed = l.sent.size();
            vline_type(&l, "x");
        }
    };
    EXPECT_TRUE(pt_send_file("BULLETIN"));
    EXPECT_LT(sentWhenResumed, Lines(1, 10).size());
    EXPECT_EQ(Sent(), Lines(1, 40));
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));   // the key that resumed was taken
}

struct StopCase {
    const char *name;
    std::string key;
    // Whether stop keys are enabled. With FALSE even an "s" leaves the listing complete.
    BOOL bListStop;
    bool bStops;
};

std::ostream &operator<<(std::ostream &os, const StopCase &c) { return os << c.name; }

class StopCases : public DisplayTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopCases, StopKeyEndsTheListing)
{
    const StopCase &c = GetParam();
    pt_control.pt_list_stop = c.bListStop;
    WriteFile("BULLETIN.ASC", Lines(1, 40));
    static std::string key;
    key = c.key;
    g_step = [](VLine &l) {
        if (!key.empty() && l.sent.find("Line 05") != std::string::npos) {
            vline_type(&l, key);
            key.clear();
        }
    };
    EXPECT_TRUE(pt_send_file("BULLETIN"));
    const std::string sent = Sent();
    // Compares two truth values: the complete listing must arrive exactly when the key is not
    // supposed to stop it.
    EXPECT_EQ(sent == Lines(1, 40), !c.bStops);
    if (c.bStops) {
        EXPECT_EQ(sent, Lines(1, 5));
        EXPECT_TRUE(Purged());
        // The stop key does not answer the door's next prompt.
        EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, StopCases,
                         ::testing::Values(StopCase{"LowerS", "s", TRUE, true}, StopCase{"UpperS", "S", TRUE, true},
                                           StopCase{"CtrlC", "\x03", TRUE, true}, StopCase{"CtrlK", "\x0B", TRUE, true},
                                           StopCase{"CtrlX", "\x18", TRUE, true},
                                           StopCase{"StopKeysOff", "s", FALSE, false},
                                           StopCase{"OtherKey", "q", TRUE, false}),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// ---- RemoteAccess codes -------------------------------------------------------------

TEST_F(DisplayTest, RemoteAccessCodesOnOrOff)
{
    // With the codes on, the byte 06h followed by "A" is replaced by this name, both for the
    // caller and on the sysop's screen.
    std::snprintf(pt_control.user_name, sizeof pt_control.user_name, "%s", "Ada Lovelace");
    // clang-format off
    WriteFile("HELLO.ASC", "Hi \x06" "A!\r\n");
    // clang-format on
    pt_control.pt_no_ra_codes = FALSE;
    EXPECT_TRUE(pt_send_file("HELLO"));
    EXPECT_EQ(Sent(), "Hi Ada Lovelace!\r\n");
    EXPECT_EQ(vpc_screen_row(1), "Hi Ada Lovelace!");

    // Clears the first greeting from row 1 and discards its bytes, so that the second half checks
    // only its own output.
    pt_clr_scr();
    Sent();
    pt_control.pt_no_ra_codes = TRUE;
    EXPECT_TRUE(pt_send_file("HELLO"));
    // clang-format off
    EXPECT_EQ(Sent(), "Hi \x06" "A!\r\n");
    // The code goes through unchanged and 06h shows as a character. The literal is split because
    // "A" is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(vpc_screen_row(1), "Hi \x06" "A!");
    // clang-format on
}

// An AVATAR file holds NULs (attribute 0, a count of 0): they are bytes like any other.
TEST_F(DisplayTest, AvatarFileKeepsItsNuls)
{
    // AVATAR sets an attribute with 16h 01h and the value, and repeats a character with 19h, the
    // character and a count. So A and B get 1F, C gets 00, and D is repeated zero times, which
    // leaves "ABCE". The s suffix keeps the full length, where a plain C string would end at the
    // first NUL.
    Terminal(true, true, false);
    // clang-format off
    const std::string avt = "\x16\x01\x1F" "AB\x16\x01\x00" "C\x19" "D\x00" "E\r\n"s;
    // clang-format on
    WriteFile("ART.AVT", avt);
    EXPECT_TRUE(pt_send_file("ART"));
    EXPECT_EQ(Sent(), avt);
    EXPECT_EQ(vpc_screen_text(1, 1, 4), "ABCE");
    EXPECT_EQ(vpc_screen_attr(2, 1), 0x1F);
    EXPECT_EQ(vpc_screen_attr(3, 1), 0x00);
}

// ---- Hot-key menus ------------------------------------------------------------------

TEST_F(DisplayTest, HotKeyEndsTheDisplayAndDiscardsQueuedOutput)
{
    WriteFile("MENU.ASC", Lines(1, 60));
    // The caller's line takes 100 bytes and then nothing: the rest queues for the modem.
    line.accept_limit = 100;
    static bool bTyped;
    bTyped = false;
    g_step = [](VLine &l) {
        // Reaching exactly 100 bytes means the line has stopped accepting, so output is waiting
        // when the key comes in.
        if (l.sent.size() == 100 && !bTyped) {
            vline_type(&l, "b");
            bTyped = true;
        }
    };
    // The keys match in either case and the result is the capital: "b" typed against "aBc" returns
    // 'B'.
    EXPECT_EQ(pt_hotkey_menu("MENU", "aBc", FALSE), 'B');
    EXPECT_TRUE(Purged());
    EXPECT_FALSE(LocalScreenShows("Line 60"));
    // Lifting the limit and pumping sends whatever is still queued. Had the purge not emptied the
    // queue, many more of the menu's 540 bytes would now arrive.
    line.accept_limit = SIZE_MAX;
    pc_fossil_pump();
    EXPECT_LE(Sent().size(), 101u);
}

TEST_F(DisplayTest, OtherKeysAreThrownAway)
{
    WriteFile("MENU.ASC", Lines(1, 10));
    // Typed before the menu starts. None of the three is a hot key, so they are consumed, the
    // display runs to its end, and the result without waiting is 0.
    vline_type(&line, "xyz");
    EXPECT_EQ(pt_hotkey_menu("MENU", "AB", FALSE), 0);
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    EXPECT_EQ(Sent(), Lines(1, 10));

    // "x" is skipped and "2" ends the menu. The "c" also matches but comes later, so the first
    // match decides.
    vline_type(&line, "x2c");
    EXPECT_EQ(pt_hotkey_menu("MENU", "12C", FALSE), '2');
}

TEST_F(DisplayTest, WaitTakesAHotKeyAfterTheDisplay)
{
    WriteFile("MENU.ASC", Lines(1, 10));
    // Once the menu is out, the caller types 'q' (no hot key), then the sysop 'x'.
    static int nTyped;
    // Counts the idle runs in which a key could be given. It goes on rising after both keys are
    // typed, so the check below asks for at least two.
    nTyped = 0;
    g_step = [](VLine &l) {
        // Waits until the menu is out and the earlier key has left both the line and the input
        // queue, so the two keys are handled one at a time and in order.
        if (l.sent.find("Line 10") == std::string::npos || !l.typed.empty() || PTInQueueWaiting(hPTInputQueue))
            return;
        if (nTyped == 0)
            vline_type(&l, "q");
        else if (nTyped == 1)
            pc_keyboard_push('x');
        ++nTyped;
    };
    EXPECT_EQ(pt_hotkey_menu("MENU", "AX", TRUE), 'X');
    EXPECT_GE(nTyped, 2);
    EXPECT_TRUE(Purged());
}

TEST_F(DisplayTest, LocalArrowKeyIsNoHotKey)
{
    WriteFile("MENU.ASC", Lines(1, 10));
    // If the two bytes were taken as separate keys, the scan code would match the hot key "M" and
    // end the menu. They have to be consumed together.
    pc_keyboard_push(0x4D00);   // Right arrow: NUL, then scan code 4Dh ('M')
    EXPECT_EQ(pt_hotkey_menu("MENU", "M", FALSE), 0);
    EXPECT_EQ(Sent(), Lines(1, 10));
    // A NUL from the caller (a TELNET CR NUL) is no prefix: the key after it counts.
    vline_type(&line, "\r\0m"s);
    EXPECT_EQ(pt_hotkey_menu("MENU", "M", FALSE), 'M');
}

}   // namespace
