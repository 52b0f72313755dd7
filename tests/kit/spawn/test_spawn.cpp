// Spawning on the virtual PC: the command processor, PATH and extension search, the
// command tail and environment limits, the swap file's place, the caller's time, and
// the screen, directory, port and input as they are after a child.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptutil.h"
#include "kit/screen/ptscrn.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/env.h"
#include "pc/fossil.h"
#include "pc/video.h"
#include "support/spawn_fixture.h"
#include "support/vpc_screen.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Screen()
{
    const uint8_t *p = pc_video_memory();
    return std::vector<uint8_t>(p, p + pc_video_screen_bytes);
}

INT16 RunProgram(const char *pszName, std::vector<const char *> args = {})
{
    args.insert(args.begin(), pszName);
    args.push_back(nullptr);
    return pt_spawnvpe(0, pszName, args.data(), nullptr);
}

}   // namespace

TEST_F(SpawnSession, ModeOtherThanWaitingFailsAndLeavesTheScreen)
{
    vpc_screen_fill_pattern();
    const std::vector<uint8_t> before = Screen();
    const char *apszArgs[] = {"tool", nullptr};
    EXPECT_EQ(pt_spawnvpe(1, "tool", apszArgs, nullptr), -1);
    EXPECT_EQ(+pt_control.pt_error, 3);
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(g_children.empty());
}

TEST_F(SpawnSession, CommandRunsThroughComspecAsAShellCommand)
{
    MakeFile("shell");
    pc_dos_setenv("COMSPEC", DosDir("shell").c_str());
    g_child_body = [] { return pc_dos_child{0, 0, 3, 0}; };
    EXPECT_TRUE(pt_spawn("echo shell-ok; exit"));
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].path, session_dir() + "/shell");
    EXPECT_EQ(g_children[0].argv,
              (std::vector<std::string>{session_dir() + "/shell", "-c", "echo shell-ok; exit"}));
}

struct ProcessorCase {
    const char *name;
    bool comspec_set;       // COMSPEC names a file that is not there
    bool in_current;        // COMMAND.COM in the current directory
    bool in_second_path;    // COMMAND.COM in the second PATH directory
    const char *expected;   // where it runs from ("" : nowhere)
};

class CommandProcessorSearch : public SpawnSession,
                               public ::testing::WithParamInterface<ProcessorCase> {};

TEST_P(CommandProcessorSearch, FindsCommandComHereThenInPath)
{
    const ProcessorCase &c = GetParam();
    fs::create_directories(session_dir() + "/first");
    fs::create_directories(session_dir() + "/second");
    if (c.in_current)
        MakeFile("COMMAND.COM");
    if (c.in_second_path)
        MakeFile("second/COMMAND.COM");
    pc_dos_setenv("PATH", (DosDir("first") + ";" + DosDir("second")).c_str());
    pc_dos_setenv("COMSPEC", c.comspec_set ? DosDir("missing.exe").c_str() : nullptr);

    const BOOL bRan = pt_spawn("dir");
    if (c.expected[0] == '\0') {
        EXPECT_FALSE(bRan);
        EXPECT_TRUE(g_children.empty());
        return;
    }
    EXPECT_TRUE(bRan);
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].path, session_dir() + c.expected);
    EXPECT_EQ(g_children[0].argv.at(1), "-c");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandProcessorSearch,
    ::testing::Values(ProcessorCase{"CurrentDirectory", false, true, true, "/COMMAND.COM"},
                      ProcessorCase{"FromPath", false, false, true, "/second/COMMAND.COM"},
                      ProcessorCase{"ComspecMissing", true, true, false, "/COMMAND.COM"},
                      ProcessorCase{"Nowhere", false, false, false, ""}),
    [](const ::testing::TestParamInfo<ProcessorCase> &info) { return std::string(info.param.name); });

struct SearchCase {
    const char *name;
    std::vector<std::string> files;   // below the session directory
    std::string path;                 // PATH, with {} for the session directory in DOS form
    const char *program;
    const char *expected;   // "" : not found (ENOENT)
};

class ProgramSearch : public SpawnSession, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ProgramSearch, TriesComExeAndTheNameInEachPlace)
{
    const SearchCase &c = GetParam();
    for (const std::string &file : c.files) {
        fs::create_directories(fs::path(session_dir() + "/" + file).parent_path());
        MakeFile(file);
    }
    std::string path = c.path;
    for (size_t at; (at = path.find("{}")) != std::string::npos;)
        path.replace(at, 2, DosDir());
    pc_dos_setenv("PATH", path.c_str());

    const INT16 nResult = RunProgram(c.program);
    if (c.expected[0] == '\0') {
        EXPECT_EQ(nResult, -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_TRUE(g_children.empty());
        return;
    }
    EXPECT_EQ(nResult, 0);
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].path, session_dir() + "/" + c.expected);
}

const std::string kLong(44, 'd');   // a directory whose DOS name is over 66 characters

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramSearch,
    ::testing::Values(
        SearchCase{"ExeOnly", {"tool.exe"}, "", "tool", "tool.exe"},
        SearchCase{"ComBeforeExe", {"tool.com", "tool.exe"}, "", "tool", "tool.com"},
        SearchCase{"NameAsItStands", {"tool"}, "", "tool", "tool"},
        SearchCase{"ExtensionMustExist", {"tool.exe"}, "", "tool.bat", ""},
        SearchCase{"InPathAfterHere", {"bin/TOOL.EXE"}, "{}\\none;{}\\bin", "tool", "bin/TOOL.EXE"},
        SearchCase{"LinuxPathColons", {"bin/tool"}, "/nonexistent:{}/bin", "tool", "bin/tool"},
        SearchCase{"HereWinsOverPath", {"tool.exe", "bin/tool.com"}, "{}\\bin", "tool", "tool.exe"},
        SearchCase{"LongEntrySkipped", {kLong + "/tool.exe", "bin/tool.exe"},
                   "{}\\" + kLong + ";{}\\bin", "tool", "bin/tool.exe"},
        SearchCase{"LongLastEntryEnds", {kLong + "/tool.exe"}, "{}\\none;{}\\" + kLong, "tool", ""},
        SearchCase{"DriveNameIsNotSearched", {"bin/tool.exe"}, "{}\\bin", "C:tool", ""}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SpawnSession, TailOf125CharactersPassesAnd126IsTooBig)
{
    MakeFile("tool.exe");
    const std::string a(62, 'a'), b(61, 'b');   // " a... b..." is 125 characters
    EXPECT_EQ(RunProgram("tool.exe", {a.c_str(), b.c_str()}), 0);
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].argv, (std::vector<std::string>{session_dir() + "/tool.exe", a, b}));

    const std::string c(62, 'c');
    EXPECT_EQ(RunProgram("tool.exe", {a.c_str(), c.c_str()}), -1);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(g_children.size(), 1u);
}

TEST_F(SpawnSession, EnvironmentIsTheOneGivenOrTheDoorsOwn)
{
    MakeFile("tool.exe");
    pc_dos_setenv("QUILLET_TEST_MARK", "door's own");
    const char *apszArgs[] = {"tool.exe", nullptr};
    const char *apszEnv[] = {"A=1", "PATH=C:\\DOS", nullptr};
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, apszEnv), 0);
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, nullptr), 0);
    ASSERT_EQ(g_children.size(), 2u);
    EXPECT_EQ(g_children[0].envp, (std::vector<std::string>{"A=1", "PATH=C:\\DOS"}));
    const std::vector<std::string> &own = g_children[1].envp;
    EXPECT_NE(std::find(own.begin(), own.end(), "QUILLET_TEST_MARK=door's own"), own.end());

    // 32767 bytes of strings is one too many.
    const std::string big = "B=" + std::string(32764, 'x');
    const char *apszBig[] = {big.c_str(), nullptr};
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, apszBig), -1);
    EXPECT_EQ(errno, E2BIG);
    const std::string fits = "B=" + std::string(32763, 'x');
    const char *apszFits[] = {fits.c_str(), nullptr};
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, apszFits), 0);
}

struct SwapPathCase {
    const char *name;
    std::string setting;    // pt_swapping_path; {} is the session directory in DOS form
    const char *expected;   // directory of swp1, below the session directory
};

class SwapFilePlace : public SpawnSession, public ::testing::WithParamInterface<SwapPathCase> {};

TEST_P(SwapFilePlace, FirstDirectoryWithRoomGetsSwpAndTheNextNumber)
{
    const SwapPathCase &c = GetParam();
    fs::create_directories(session_dir() + "/swapdir");
    MakeFile("tool.exe");
    std::string setting = c.setting;
    for (size_t at; (at = setting.find("{}")) != std::string::npos;)
        setting.replace(at, 2, DosDir().substr(2));
    PTStringCopy(pt_control.pt_swapping_path, setting.c_str(), sizeof pt_control.pt_swapping_path);
    pt_control.pt_swapping_noems = TRUE;

    const std::string dir = session_dir() + c.expected;
    static std::string s_seen;
    static std::string s_dir;
    s_seen.clear();
    s_dir = dir;
    g_child_body = [] {
        for (const auto &entry : fs::directory_iterator(s_dir))
            if (entry.path().filename().string().rfind("swp", 0) == 0)
                s_seen += entry.path().filename().string() + " ";
        return pc_dos_child{};
    };
    EXPECT_EQ(RunProgram("tool.exe"), 0);
    EXPECT_EQ(RunProgram("tool.exe"), 0);
    EXPECT_EQ(s_seen, "swp1 swp2 ");
    EXPECT_FALSE(fs::exists(dir + "/swp1"));
    EXPECT_FALSE(fs::exists(dir + "/swp2"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapFilePlace,
    ::testing::Values(SwapPathCase{"EmptyIsTheCurrentDirectory", "", ""},
                      SwapPathCase{"EmptyEntriesThenDriveD", ";;D:{}\\swapdir", "/swapdir"},
                      SwapPathCase{"MissingThenPresent", "{}\\none;{}\\swapdir", "/swapdir"},
                      SwapPathCase{"NoDriveGetsTheCurrentOne", "{}/swapdir", "/swapdir"}),
    [](const ::testing::TestParamInfo<SwapPathCase> &info) { return std::string(info.param.name); });

TEST_F(SpawnSession, NoRoomForTheSwapFileFailsWithoutRunning)
{
    MakeFile("tool.exe");
    pt_control.pt_swapping_noems = TRUE;
    // 144 KB of image in 32 KB clusters is 5 clusters, and one more outside the root.
    // With the environment copy (two paragraphs and their block) it is 147248 bytes.
    const char *apszArgs[] = {"tool.exe", nullptr};
    const char *apszEnv[] = {"A=1", nullptr};
    pc_dos_set_free_clusters(5);
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, apszEnv), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(g_children.empty());
    pc_dos_set_free_clusters(6);
    EXPECT_EQ(pt_spawnvpe(0, "tool.exe", apszArgs, apszEnv), 0);
    pc_dos_set_free_clusters(-1);
}

struct TimeCase {
    const char *name;
    bool shell;
    bool freeze;
    int minutes_taken;
    int deduction_moved;
};

class SpawnTime : public SpawnSession, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(SpawnTime, ShellOrFrozenTimeIsNotCharged)
{
    const TimeCase &c = GetParam();
    MakeFile("tool.exe");
    pt_control.user_timelimit = 30;
    pt_control.pt_spawn_freeze_time = c.freeze;
    bIsShell = c.shell;
    const INT32 nDeduct = nNextTimeDeductTime;
    g_child_body = [] {
        pc_clock_advance_ms(150000);
        return pc_dos_child{};
    };
    EXPECT_EQ(RunProgram("tool.exe"), 0);
    bIsShell = FALSE;
    EXPECT_EQ(+pt_control.user_timelimit, 30 - c.minutes_taken);
    EXPECT_EQ(nNextTimeDeductTime - nDeduct, c.deduction_moved);
    // The kernel's minute clock charges nothing more for the time in the child.
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 30 - c.minutes_taken);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnTime,
                         ::testing::Values(TimeCase{"Charged", false, false, 2, 120},
                                           TimeCase{"Shell", true, false, 0, 150},
                                           TimeCase{"Frozen", false, true, 0, 150}),
                         [](const ::testing::TestParamInfo<TimeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SpawnSession, ScreenDirectoryAndQueueAreAsBeforeAfterAChild)
{
    for (bool bClear : {true, false}) {
        SCOPED_TRACE(bClear ? "cleared for the child" : "cursor homed for the child");
        MakeFile("tool.exe");
        fs::create_directories(session_dir() + "/work");
        fs::current_path(session_dir() + "/work");
        pt_control.pt_clear_on_exit = bClear;
        vpc_screen_fill_pattern();
        PTScrnSetBoundary(5, 3, 70, 20);
        PTScrnSetAttribute(0x1E);
        PTScrnSetCursorPos(7, 4);
        tPTScrnTextInfo Before;
        PTScrnGetTextInfo(&Before);
        const std::vector<uint8_t> cells = Screen();
        vpc_kernel_queue("abc", false);

        static bool s_clear;
        s_clear = bClear;
        g_child_body = [] {
            // The child sees a cleared screen (or the door's, cursor home) and moves away.
            EXPECT_EQ(vpc_screen_row(10).empty(), s_clear);
            EXPECT_EQ(vpc_screen_hardware_cursor().row, 1);
            EXPECT_EQ(vpc_screen_hardware_cursor().column, 1);
            fs::current_path("/");
            return pc_dos_child{};
        };
        const char *apszArgs[] = {"tool", nullptr};
        EXPECT_EQ(pt_spawnvpe(0, (DosDir() + "\\tool").c_str(), apszArgs, nullptr), 0);

        tPTScrnTextInfo After;
        PTScrnGetTextInfo(&After);
        EXPECT_EQ(Screen(), cells);
        EXPECT_EQ(memcmp(&Before, &After, sizeof Before), 0);
        EXPECT_EQ(fs::current_path(), fs::path(session_dir()) / "work");
        EXPECT_EQ(vpc_kernel_take_events(), "");
        fs::current_path(session_dir());
    }
}

TEST_F(RemoteSpawnSession, CallersTypingDuringAChildIsDroppedAndTheLineStaysUp)
{
    MakeFile("tool.exe");
    pc_fossil_trace_enable(true);
    static VLine *s_line;
    s_line = &line;
    g_child_body = [] {
        // The port is closed to the door while the child runs; the caller types on.
        EXPECT_EQ(pc_fossil_trace_at(pc_fossil_trace_count() - 1).function, 0x05);
        vline_type(s_line, std::string(10000, 'k'));
        return pc_dos_child{};
    };
    EXPECT_EQ(RunProgram("tool.exe"), 0);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "");
    EXPECT_TRUE(line.carrier);
    EXPECT_EQ(line.dtr_lowered, 0);
    EXPECT_EQ(vpc_kernel_exit().calls, 0);

    vline_type(&line, "x");
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "Rx");
}

TEST_F(SpawnSession, ChildsExitStatusComesBackAsDosGivesIt)
{
    MakeFile("tool.exe");
    const std::vector<uint8_t> image = DoorImage();
    g_child_body = [] { return pc_dos_child{0, 1, 0, 0}; };
    EXPECT_EQ(RunProgram("tool.exe"), 0x0100);
    g_child_body = [] { return pc_dos_child{0, 0, 42, 0}; };
    EXPECT_EQ(RunProgram("tool.exe"), 42);
    // A program DOS cannot load: its error, mapped.
    g_child_body = [] { return pc_dos_child{0x0B, 0, 0, 0}; };
    EXPECT_EQ(RunProgram("tool.exe"), -1);
    EXPECT_EQ(errno, ENOEXEC);
    g_child_body = [] { return pc_dos_child{0x22, 0, 0, 0}; };
    EXPECT_EQ(RunProgram("tool.exe"), -1);
    EXPECT_EQ(errno, -1);   // 22h and above become 13h, which has no errno
    EXPECT_EQ(DoorImage(), image);
}
