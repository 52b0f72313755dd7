// The sysop's DOS-shell key in the kernel: the callbacks and texts around the command
// processor, what keeps a second shell out, the caller's time and inactivity, and a
// carrier lost while the sysop is in the shell.
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/env.h"
#include "pc/keyboard.h"
#include "support/spawn_fixture.h"
#include "support/vpc_screen.h"

namespace {

constexpr uint16_t kAltJ = 0x2400;

std::vector<std::string> g_events;

void NoteLog(INT16 nMessage) { g_events.push_back("log " + std::to_string(nMessage)); }

void InstallRecorders()
{
    g_events.clear();
    pfLogWrite = NoteLog;
    pt_control.pt_cbefore_shell = [] {
        g_events.push_back(bShellChatActive ? "before (guarded)" : "before");
    };
    pt_control.pt_cafter_shell = [] {
        g_events.push_back(bShellChatActive ? "after (guarded)" : "after");
    };
    g_child_body = [] {
        g_events.push_back(bIsShell ? "shell" : "child");
        return pc_dos_child{};
    };
}

// A session of either kind with a command processor to run and the recorders in place.
template <class Session>
class ShellKeyOn : public Session {
protected:
    void SetUp() override
    {
        Session::SetUp();
        SpawnSession::MakeFile("sh");
        pc_dos_setenv("COMSPEC", SpawnSession::DosDir("sh").c_str());
        InstallRecorders();
    }
    void TearDown() override
    {
        pfLogWrite = nullptr;
        Session::TearDown();
    }
};

using ShellKey = ShellKeyOn<SpawnSession>;
using RemoteShellKey = ShellKeyOn<RemoteSpawnSession>;

}   // namespace

TEST_F(ShellKey, RunsTheCommandProcessorBetweenTheCallbacksAndTexts)
{
    pt_control.pt_clear_on_exit = FALSE;
    pt_control.pt_before_shell = "Please wait a moment...";
    pt_control.pt_after_shell = " ...Thanks for waiting";
    vpc_kernel_key(kAltJ);
    pt_kernel();
    EXPECT_EQ(g_events, (std::vector<std::string>{"log 6", "before (guarded)", "shell",
                                                  "after (guarded)", "log 7"}));
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].argv, std::vector<std::string>{session_dir() + "/sh"});
    EXPECT_NE(vpc_screen_row(1).find("Please wait a moment... ...Thanks for waiting"), std::string::npos)
        << vpc_screen_row(1);
    EXPECT_FALSE(bIsShell);
    EXPECT_FALSE(bShellChatActive);
    EXPECT_EQ(vpc_kernel_take_events(), "");
}

TEST_F(ShellKey, IsIgnoredWhileAShellOrChatCallbackRuns)
{
    bShellChatActive = TRUE;
    vpc_kernel_key(kAltJ);
    pt_kernel();
    bShellChatActive = FALSE;
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(g_children.empty());
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
}

TEST_F(ShellKey, WithoutComspecRunsCommandCom)
{
    pc_dos_setenv("COMSPEC", nullptr);
    MakeFile("COMMAND.COM");
    vpc_kernel_key(kAltJ);
    pt_kernel();
    ASSERT_EQ(g_children.size(), 1u);
    EXPECT_EQ(g_children[0].path, session_dir() + "/COMMAND.COM");
}

TEST_F(ShellKey, ShellTimeIsNotChargedAndInactivityStartsAfresh)
{
    pt_control.user_timelimit = 30;
    pt_control.pt_inactivity = 200;
    pt_kernel();
    g_child_body = [] {
        pc_clock_advance_ms(300 * 1000);   // five minutes in the shell
        return pc_dos_child{};
    };
    vpc_kernel_key(kAltJ);
    pt_kernel();
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    EXPECT_EQ(+pt_control.user_timelimit, 30);

    // The caller's quiet time counts from the end of the shell.
    vpc_kernel_advance_seconds(195);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    vpc_kernel_advance_seconds(10);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_exit().code, 4);
}

TEST_F(RemoteShellKey, CarrierLostInTheShellEndsTheCallOnceTheShellEnds)
{
    static VLine *s_line;
    s_line = &line;
    g_child_body = [] {
        g_events.push_back("shell");
        vline_type(s_line, "typed into the void");
        vline_hang_up(s_line);
        return pc_dos_child{};
    };
    vpc_kernel_key(kAltJ);
    pt_kernel();
    EXPECT_EQ(g_events.back(), "log 7");   // the shell ran to its end, the window went
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_exit().code, 1);
    EXPECT_EQ(vpc_kernel_take_events(), "");
}
