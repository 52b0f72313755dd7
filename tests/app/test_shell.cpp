// Quillet's shell window around the sysop's DOS shell: the caller sees the notice while
// the shell runs, and the editing screen comes back exactly when it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/quillet.h"
#include "pc/env.h"
#include "pc/video.h"
#include "support/spawn_fixture.h"
#include "support/vpc_screen.h"

namespace {

std::string g_seen_during_shell;
VLine *g_caller;

class QuilletShell : public RemoteSpawnSession {
protected:
    void SetUp() override
    {
        RemoteSpawnSession::SetUp();
        pt_control.user_ansi = TRUE;
        pt_control.pt_cbefore_shell = DisplayShellWindow;
        pt_control.pt_cafter_shell = RemoveShellWindow;
        pt_control.pt_before_shell = nullptr;
        pt_control.pt_after_shell = nullptr;
        MakeFile("sh");
        pc_dos_setenv("COMSPEC", DosDir("sh").c_str());
        g_caller = &line;
        g_child_body = [] {
            g_seen_during_shell = vline_take_sent(g_caller);
            return pc_dos_child{};
        };
    }
};

std::vector<uint8_t> Screen()
{
    const uint8_t *p = pc_video_memory();
    return std::vector<uint8_t>(p, p + pc_video_screen_bytes);
}

}   // namespace

TEST_F(QuilletShell, CallerSeesTheNoticeAndThenTheScreenAsItWas)
{
    pt_set_attrib(btTextColor);
    pt_set_cursor(11, 12);   // under where the window will be
    pt_disp_str("a line of the message being written");
    pt_set_cursor(11, 48);
    vline_take_sent(&line);
    const std::vector<uint8_t> before = Screen();

    vpc_kernel_key(0x2400);   // Alt-J
    pt_kernel();

    EXPECT_NE(g_seen_during_shell.find("DOS Shell"), std::string::npos);
    EXPECT_NE(g_seen_during_shell.find("The Sysop has shelled to DOS"), std::string::npos);
    EXPECT_NE(g_seen_during_shell.find("He/She will return in a few moments..."), std::string::npos);
    EXPECT_EQ(g_children.size(), 1u);
    // The window's background went back to the caller, and the sysop's screen is whole.
    EXPECT_NE(vline_take_sent(&line).find("being written"), std::string::npos);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(vpc_screen_hardware_cursor().row, 11);
    EXPECT_EQ(vpc_screen_hardware_cursor().column, 48);
    EXPECT_EQ(+pt_control.pt_cur_attrib, btTextColor);
    EXPECT_EQ(pShellWindow, nullptr);
}
