// Quillet's split-screen chat and the shell notice on the virtual PC: a remote ANSI
// caller on COM1 and the sysop at the console, each typing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/quillet.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "support/vline.h"
#include "support/vpc_screen.h"

namespace {

// Plays scripted keys from both sides into the split-screen chat and compares the video memory
// with what should be there. A test builds a list of Key with Caller(), Sysop() and +, and Chat()
// runs FullScreenChat on it while FeedKeys, the kit's kernel hook, passes in one key at a time.
// The chat's screen can be seen only while it runs, so a test leaves its checks in g_pfCheck,
// which FeedKeys calls before the last key, the sysop's Escape. The script, its position and the
// check are globals because the hooks are plain function pointers. The screen helpers take the
// column before the row, both from 1.
struct Key {
    bool bSysop;
    uint16_t wCode;   // a BIOS key code for the sysop, a byte for the caller
};

VLine g_line;
std::vector<Key> g_script;
size_t g_next;

// Set by a test before Chat() and cleared once it has run, so a value left over afterwards means
// the script never reached its last key.
void (*g_pfCheck)(void);   // looks at the screen before the last key goes in
int g_nQuietRuns;

// Hands over the next key once the previous one has been taken and handled (two kernel
// runs with nothing waiting), so the two sides' keys reach the chat in the script's order.
void FeedKeys(void)
{
    // Either side still having a key unread starts the count of quiet runs again.
    if (!g_line.typed.empty() || pc_keyboard_room() != pc_keyboard_capacity) {
        g_nQuietRuns = 0;
        return;
    }
    // The first quiet run only shows that the key was taken; waiting for a second gives the chat
    // time to draw it.
    if (++g_nQuietRuns < 2 || g_next >= g_script.size())
        return;
    if (g_next + 1 == g_script.size() && g_pfCheck != nullptr) {
        g_pfCheck();
        g_pfCheck = nullptr;
    }
    g_nQuietRuns = 0;
    const Key &key = g_script[g_next++];
    if (key.bSysop)
        pc_keyboard_push(key.wCode);
    else
        vline_type(&g_line, std::string(1, (char)key.wCode));
}

std::vector<Key> Caller(const std::string &s)
{
    std::vector<Key> keys;
    // The cast through uint8_t matters for letters above 7Fh: where char is signed, 82h would
    // otherwise become FF82h.
    for (char ch : s)
        keys.push_back({false, (uint16_t)(uint8_t)ch});
    return keys;
}

std::vector<Key> Sysop(const std::string &s)
{
    std::vector<Key> keys;
    for (char ch : s)
        keys.push_back({true, (uint16_t)(uint8_t)ch});
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A BIOS key code with the scan code 01h in the high byte and the character 1Bh in the low one.
const std::vector<Key> kSysopEscape = {{true, 0x011B}};

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a virtual clock the chat's waiting does not depend on real time.
        pc_clock_use_virtual(1766400000);
        pc_clock_set_idle_step_ms(10);
        vline_attach(&g_line, 0);
        pt_control.baud = 38400;
        pt_control.port = 0;
        pt_control.user_ansi = TRUE;
        pt_control.user_timelimit = 60;
        pt_control.pt_info_type = INFO_CUSTOM_FILE;   // no drop file to look for
        pt_control.pt_nocopyright = TRUE;
        strcpy(pt_control.user_name, "Caller Name");
        strcpy(pt_control.sysop_name, "The Sysop");
        pt_init();
        // Hooked in after pt_init, so the start-up does not draw on the script.
        pt_control.pt_ker_exec = FeedKeys;
    }

    static void Chat(std::vector<Key> keys)
    {
        g_script = std::move(keys);
        g_next = 0;
        g_nQuietRuns = 0;
        FullScreenChat();
        // Also holds for a test that set no check.
        EXPECT_EQ(g_pfCheck, nullptr) << "the chat ended before the screen was looked at";
    }

    static std::string Text(int nRow, int nColumn, int nCount)
    {
        return vpc_screen_text(nColumn, nRow, nCount);
    }
};

// Characters and attributes of rows 1 to 23, 3680 bytes; rows 24 and 25 are left out of the
// comparison.
std::vector<uint8_t> Cells()
{
    const uint8_t *p = pc_video_memory();
    return std::vector<uint8_t>(p, p + 80 * 23 * 2);
}

TEST_F(ChatTest, WindowsBarAndColoursWhileChatting)
{
    // A static function of a local struct converts to the plain pointer g_pfCheck needs and keeps
    // the checks inside the test.
    struct Peek {
        static void Hook()
        {
            {
                EXPECT_EQ(vpc_screen_text(1, 1, 3), "abc");
                EXPECT_EQ(vpc_screen_attr(1, 1), 0x0C);
                EXPECT_EQ(vpc_screen_text(1, 13, 4), "xyz!");
                EXPECT_EQ(vpc_screen_attr(1, 13), 0x0B);
                EXPECT_EQ(vpc_screen_text(1, 12, 50).substr(0, 44),
                          " Top : The Sysop    Bottom : Caller Name    ");
                EXPECT_EQ(vpc_screen_text(67, 12, 13), "Ctrl-A: Clear");
                EXPECT_EQ(vpc_screen_attr(40, 12), 0x70);
                EXPECT_EQ(vpc_screen_text(1, 2, 80), std::string(80, ' '));
            }
        }
    };
    std::vector<Key> keys;
    // The keys alternate a, x, b, y, c, z, so each window must keep its own cursor for "abc" and
    // "xyz" to come out whole.
    for (int i = 0; i < 3; ++i)
        keys = keys + Sysop(std::string(1, "abc"[i])) + Caller(std::string(1, "xyz"[i]));
    g_pfCheck = Peek::Hook;
    // The caller's own Escape must neither end the chat nor show: the "!" after it lands right
    // behind "xyz".
    Chat(keys + Caller("\x1b!") + kSysopEscape);
    EXPECT_FALSE(pt_control.pt_chat_active);
}

TEST_F(ChatTest, CodePage437LettersAreTypedButNotDelOr255)
{
    struct Peek {
        static void Hook()
        {
            // Five keys go in and three show: 7Fh and FFh leave no gap, and the space at the end
            // shows that nothing follows.
            EXPECT_EQ(vpc_screen_text(1, 13, 4), "\x82\xe1\xc4 ");
            EXPECT_EQ(vpc_screen_text(1, 1, 3), "\x94\x81 ");
        }
    };
    g_pfCheck = Peek::Hook;
    Chat(Caller("\x82\x7f\xe1\xff\xc4") + Sysop("\x94\x81") + kSysopEscape);
}

TEST_F(ChatTest, TheEditingScreenComesBackExactly)
{
    vpc_screen_fill_pattern();
    pt_set_cursor(9, 33);
    pt_set_attrib(0x1E);
    // Taken after the pattern, cursor and colour are set, as this is the state the chat has to
    // give back.
    const std::vector<uint8_t> before = Cells();
    Chat(Sysop("hello") + Caller("there\r") + kSysopEscape);
    EXPECT_EQ(Cells(), before);
    const vpc_screen_cursor cursor = vpc_screen_hardware_cursor();
    EXPECT_EQ(cursor.row, 9);
    EXPECT_EQ(cursor.column, 33);
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x1E);
}

TEST_F(ChatTest, AWordCrossingTheLastColumnMovesWhole)
{
    struct Peek {
        static void Hook()
        {
            {
                // The 72 letters and a space leave "wrapped" to run from column 74 to 80, so the
                // whole word goes to row 14 and its place here is blank.
                EXPECT_EQ(vpc_screen_text(1, 13, 80), std::string(72, 'a') + std::string(8, ' '));
                EXPECT_EQ(vpc_screen_text(1, 14, 8), "wrapped ");
                // A word of 78 characters is broken instead.
                EXPECT_EQ(vpc_screen_text(1, 15, 79), std::string(78, 'b') + " ");
                // The 79th "b" is the one that no longer fits on row 15.
                EXPECT_EQ(vpc_screen_text(1, 16, 2), "b ");
            }
        }
    };
    g_pfCheck = Peek::Hook;
    Chat(Caller(std::string(72, 'a') + " wrapped\r" + std::string(79, 'b')) + kSysopEscape);
}

TEST_F(ChatTest, TypingPastTheLastRowScrollsTheWindowByTwo)
{
    struct Peek {
        static void Hook()
        {
            {
                // The lower window is rows 13 to 23, eleven rows. L11 fills the last one, and the
                // Enter after it scrolls by two: L03 comes to row 13, L11 to row 21, and the X
                // goes on row 22.
                EXPECT_EQ(vpc_screen_text(1, 13, 3), "L03");   // L01 and L02 scrolled out
                EXPECT_EQ(vpc_screen_text(1, 21, 3), "L11");
                EXPECT_EQ(vpc_screen_text(1, 22, 2), "X ");
                EXPECT_EQ(vpc_screen_text(1, 23, 80), std::string(80, ' '));
                EXPECT_EQ(vpc_screen_text(1, 11, 1), " ");   // the sysop's window is untouched
                EXPECT_EQ(vpc_screen_text(67, 12, 13), "Ctrl-A: Clear");
            }
        }
    };
    std::string s;
    for (int i = 1; i <= 11; ++i)
        s += "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r";
    g_pfCheck = Peek::Hook;
    Chat(Caller(s + "X") + kSysopEscape);
}

TEST_F(ChatTest, CtrlAClearsOnlyTheCallersWindow)
{
    struct Peek {
        static void Hook()
        {
            {
                EXPECT_EQ(vpc_screen_text(1, 1, 6), "sysop ");
                EXPECT_EQ(vpc_screen_text(1, 13, 4), "new ");
                // "two" stood here before Ctrl-A; the typing after it starts again at the window's
                // first row.
                EXPECT_EQ(vpc_screen_text(1, 14, 5), "     ");
                EXPECT_EQ(vpc_screen_text(67, 12, 13), "Ctrl-A: Clear");
            }
        }
    };
    g_pfCheck = Peek::Hook;
    Chat(Sysop("sysop") + Caller("one\rtwo\x01new") + kSysopEscape);
}

TEST_F(ChatTest, LongNamesAreCutOnTheBar)
{
    strcpy(pt_control.user_name, "A caller whose name runs to forty chars!");
    struct Peek {
        static void Hook()
        {
            {
                // The 40-character name stops before "forty", and the 66 columns compared end just
                // short of column 67, where the Ctrl-A hint begins.
                EXPECT_EQ(vpc_screen_text(1, 12, 66),
                          " Top : The Sysop    Bottom : A caller whose name runs to     " + std::string(5, ' '));
            }
        }
    };
    g_pfCheck = Peek::Hook;
    // Escape is the only key, so the check sees the bar as it was first drawn.
    Chat(kSysopEscape);
}

TEST_F(ChatTest, APlainTextCallerGetsTheKitsLineChat)
{
    pt_control.user_ansi = FALSE;
    pt_control.user_avatar = FALSE;
    const std::vector<uint8_t> before = Cells();
    // Called directly, with no keys scripted: it has to return by itself and leave the sysop's
    // rows alone.
    FullScreenChat();
    EXPECT_FALSE(pt_control.pt_chat_active);
    EXPECT_EQ(Cells(), before);
}

TEST_F(ChatTest, ShellWindowIsShownAndTakenAway)
{
    vpc_screen_fill_pattern();
    pt_set_cursor(20, 5);
    const std::vector<uint8_t> before = Cells();
    DisplayShellWindow();
    EXPECT_NE(pShellWindow, nullptr);
    EXPECT_EQ(vpc_screen_text(26, 11, 28), "The Sysop has shelled to DOS");
    EXPECT_EQ(vpc_screen_text(21, 13, 38), "He/She will return in a few moments...");
    EXPECT_EQ(vpc_screen_attr(26, 11), 0x74);
    // The top left corner of the single-line frame.
    EXPECT_EQ(vpc_screen_char(17, 9), 0xDA);
    RemoveShellWindow();
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(vpc_screen_hardware_cursor().row, 20);
    EXPECT_EQ(vpc_screen_hardware_cursor().column, 5);
    // The cells and the cursor come back as they were, but the colour is set to the editor's text
    // colour.
    EXPECT_EQ(pt_control.pt_cur_attrib, btTextColor);
}

TEST_F(ChatTest, NoShellWindowWhenItCannotBeMade)
{
    // Without ANSI the window is not made, and the null pShellWindow is what tells so.
    pt_control.user_ansi = FALSE;
    const std::vector<uint8_t> before = Cells();
    DisplayShellWindow();
    EXPECT_EQ(pShellWindow, nullptr);
    EXPECT_EQ(Cells(), before);
    RemoveShellWindow();   // removing the window that was never made fails quietly
    EXPECT_EQ(Cells(), before);
}

}   // namespace
