// The pop-up menu on the virtual PC, driven by the sysop's keyboard in local mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/widgets/ptpopup.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "support/vpc_screen.h"

namespace {

constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEscape = 0x011B;

const char *const kQuilletMenu = "^Send Message|^Cancel Message|^Help";

// Keys the sysop presses once the menu has taken the arrow keys (before that, Up and
// Down are the sysop's time keys); one key each time the kernel runs with the buffer empty.
std::vector<uint16_t> g_script;
size_t g_next;
void (*g_pfPeek)(void);

void FeedScript(void)
{
    if (g_pfPeek != nullptr)
        g_pfPeek();
    if (nArrowUseCount > 0 && g_next < g_script.size() && pc_keyboard_room() == pc_keyboard_capacity)
        pc_keyboard_push(g_script[g_next++]);
}

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_clock_use_virtual(1766400000);
        pc_clock_set_idle_step_ms(10);
        pt_control.pt_force_local = TRUE;
        strcpy(pt_control.user_name, "Sysop");
        pt_control.pt_nocopyright = TRUE;
        pt_init();
        pt_control.pt_ker_exec = FeedScript;
    }

    static void Script(std::vector<uint16_t> keys)
    {
        g_script = std::move(keys);
        g_next = 0;
    }

    static void Keys(std::initializer_list<uint16_t> keys)
    {
        for (uint16_t key : keys)
            ASSERT_TRUE(pc_keyboard_push(key));
    }
    static uint16_t Char(char ch) { return (uint16_t)(uint8_t)ch; }

    static std::vector<uint8_t> Screen()
    {
        const uint8_t *p = pc_video_memory();
        return std::vector<uint8_t>(p, p + 80 * 23 * 2);
    }
};

TEST_F(PopupTest, QuilletMenuFrameAndHotKeys)
{
    // The caller types ahead: the choice is made while the menu is still being drawn.
    for (char ch : {'c', 'C'}) {
        Keys({Char(ch)});
        EXPECT_EQ(pt_popup_menu("Quillet Menu", kQuilletMenu, 44, 2, 0, POPUP_ESCAPE_CANCELS), 2);
    }
    Keys({kKeyEnter});
    EXPECT_EQ(pt_popup_menu("Quillet Menu", kQuilletMenu, 44, 2, 0, POPUP_ESCAPE_CANCELS), 1);
}

TEST_F(PopupTest, FrameIsDrawnAroundTheItemsAndTheScreenComesBack)
{
    vpc_screen_fill_pattern();
    const std::vector<uint8_t> before = Screen();

    // Look at the finished frame, press Down, look at the highlight, then Escape.
    struct Peek {
        static void Hook()
        {
            static int nStep = 0;
            if (nStep == 0 && vpc_screen_char(61, 6) == 0xD9) {
                nStep = 1;
                EXPECT_EQ(vpc_screen_char(44, 2), 0xDA);
                EXPECT_EQ(vpc_screen_char(45, 2), 0xC4);
                EXPECT_EQ(vpc_screen_char(61, 2), 0xBF);
                EXPECT_EQ(vpc_screen_char(44, 6), 0xC0);
                EXPECT_EQ(vpc_screen_char(44, 4), 0xB3);
                EXPECT_EQ(vpc_screen_char(61, 4), 0xB3);
                EXPECT_EQ(vpc_screen_text(46, 2, 14), " Quillet Menu ");
                EXPECT_EQ(vpc_screen_attr(47, 2), 0x74);
                EXPECT_EQ(vpc_screen_attr(44, 2), 0x70);
                EXPECT_EQ(vpc_screen_text(45, 3, 16), " Send Message   ");
                EXPECT_EQ(vpc_screen_text(45, 4, 16), " Cancel Message ");
                EXPECT_EQ(vpc_screen_text(45, 5, 16), " Help           ");
                EXPECT_EQ(vpc_screen_attr(47, 3), 0x07);   // the first item is selected
                EXPECT_EQ(vpc_screen_attr(46, 3), 0x0F);
                EXPECT_EQ(vpc_screen_attr(47, 4), 0x70);
                EXPECT_EQ(vpc_screen_attr(46, 4), 0x7F);
                Script({kKeyDown});
            } else if (nStep == 1 && vpc_screen_attr(47, 4) == 0x07) {
                nStep = 2;
                EXPECT_EQ(vpc_screen_attr(46, 4), 0x0F);
                EXPECT_EQ(vpc_screen_attr(47, 3), 0x70);
                EXPECT_EQ(vpc_screen_attr(46, 3), 0x7F);
                Script({kKeyEscape});
            }
        }
    };
    g_pfPeek = Peek::Hook;
    EXPECT_EQ(pt_popup_menu("Quillet Menu", kQuilletMenu, 44, 2, 0, POPUP_ESCAPE_CANCELS), 0);
    EXPECT_EQ(Screen(), before);
}

// Which of the Quillet menu's items (0-based) the screen shows highlighted: -1 for none,
// -2 for more than one.
int Highlighted(void)
{
    int nShown = -1;
    for (int i = 0; i < 3; ++i)
        if (vpc_screen_attr(47, 3 + i) == 0x07)
            nShown = nShown == -1 ? i : -2;
    return nShown;
}

bool KeysAllTaken(void)
{
    return pc_keyboard_room() == pc_keyboard_capacity && !PTInQueueWaiting(hPTInputQueue);
}

// Two quick Downs, the second arriving while the first move is being drawn; then Enter,
// as the caller presses it, for what the menu shows highlighted at that moment.
int g_nStep;
int g_nShown;
void TwoQuickDownsThenEnter(void)
{
    if (nArrowUseCount == 0 || !KeysAllTaken())
        return;
    if (g_nStep == 0) {
        pc_keyboard_push(kKeyDown);
        g_nStep = 1;
    } else if (g_nStep == 1 && vpc_screen_attr(47, 3) != 0x07) {
        pc_keyboard_push(kKeyDown);
        g_nStep = 2;
    } else if (g_nStep == 2) {
        g_nShown = Highlighted();
        pc_keyboard_push(kKeyEnter);
        g_nStep = 3;
    }
}

// Enter once the keys typed ahead are taken and the frame is complete.
void EnterWhenDrawn(void)
{
    if (nArrowUseCount > 0 && g_nStep == 0 && KeysAllTaken()) {
        g_nShown = Highlighted();
        pc_keyboard_push(kKeyEnter);
        g_nStep = 1;
    }
}

TEST_F(PopupTest, TheHighlightedItemIsAlwaysTheOneChosen)
{
    struct Case {
        std::vector<uint16_t> typedAhead;
        void (*pfPeek)(void);
    } const aCases[] = {
        {{}, TwoQuickDownsThenEnter},
        {{Char('2'), Char('2')}, EnterWhenDrawn},   // keypad Downs, taken while the frame is drawn
    };
    for (const Case &c : aCases) {
        g_nStep = 0;
        g_nShown = -10;
        for (uint16_t key : c.typedAhead)
            ASSERT_TRUE(pc_keyboard_push(key));
        g_pfPeek = c.pfPeek;
        const int nResult = pt_popup_menu("Quillet Menu", kQuilletMenu, 44, 2, 0, POPUP_ESCAPE_CANCELS);
        EXPECT_EQ(nResult, 3);
        EXPECT_EQ(g_nShown + 1, nResult);
    }
    g_pfPeek = nullptr;
}

TEST_F(PopupTest, ItemsWithoutCaretUseTheirFirstLetter)
{
    Keys({Char('o')});
    EXPECT_EQ(pt_popup_menu(nullptr, "Open|Close", 1, 1, 0, 0), 1);
    Keys({Char('c')});
    EXPECT_EQ(pt_popup_menu(nullptr, "Open|Close", 1, 1, 0, 0), 2);
}

TEST_F(PopupTest, ArrowsAndKeypadDigitsWrapAround)
{
    struct Case {
        std::vector<uint16_t> keys;
        int nExpected;
    };
    const Case aCases[] = {
        {{kKeyUp, kKeyEnter}, 3},                         // from the first item to the last
        {{kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 1},   // from the last to the first
        {{Char('2'), kKeyEnter}, 2},                      // keypad 2 is Down
        {{Char('8'), kKeyEnter}, 3},                      // keypad 8 is Up
    };
    for (const Case &c : aCases) {
        Script(c.keys);
        EXPECT_EQ(pt_popup_menu(nullptr, "One|Two|Three", 10, 5, 1, 0), c.nExpected);
    }
}

TEST_F(PopupTest, EscapeOnlyCancelsWhenAskedTo)
{
    Script({kKeyEscape, kKeyLeft, Char('t')});
    EXPECT_EQ(pt_popup_menu(nullptr, "One|Two", 10, 5, 0, 0), 2);
    Script({kKeyLeft});
    EXPECT_EQ(pt_popup_menu(nullptr, "One|Two", 10, 5, 0, POPUP_ARROWS_LEAVE), -2);
    Keys({Char('6')});
    EXPECT_EQ(pt_popup_menu(nullptr, "One|Two", 10, 5, 0, POPUP_ARROWS_LEAVE), -3);
}

TEST_F(PopupTest, TwentyFiveItemsShowTwentyOne)
{
    std::string sItems;
    for (int i = 0; i < 25; ++i)
        sItems += std::string(i ? "|" : "") + "^" + (char)('A' + i) + " item";
    Keys({Char('u')});   // the 21st item is chosen
    EXPECT_EQ(pt_popup_menu(nullptr, sItems.c_str(), 1, 1, 0, 0), 21);
    Keys({Char('v'), kKeyEscape});   // the 22nd is not there
    EXPECT_EQ(pt_popup_menu(nullptr, sItems.c_str(), 1, 1, 0, POPUP_ESCAPE_CANCELS), 0);
}

TEST_F(PopupTest, RefusedMenusDrawNothingAndKeepTheLevelFree)
{
    vpc_screen_fill_pattern();
    const std::vector<uint8_t> before = Screen();
    struct Case {
        const char *pszItems;
        int nLeft, nTop, nLevel;
        int nError;
    };
    const Case aCases[] = {
        {"Send|Cancel", 72, 2, 0, 3},     // right edge at column 81
        {"One|Two|Three", 1, 22, 0, 3},   // bottom past row 25
        {"One", 0, 2, 0, 3},
        {nullptr, 1, 1, 0, 3},
        {"", 1, 1, 0, 3},
        {"One", 1, 1, 12, 5},
        {"One", 1, 1, -1, 5},
    };
    for (const Case &c : aCases) {
        pt_control.pt_error = 0;
        EXPECT_EQ(pt_popup_menu(nullptr, c.pszItems, c.nLeft, c.nTop, c.nLevel, 0), -1);
        EXPECT_EQ(pt_control.pt_error, c.nError) << (c.pszItems ? c.pszItems : "(null)");
        EXPECT_EQ(MenuLevelInfo[0].pSavedBlock, nullptr);
        EXPECT_EQ(MenuLevelInfo[0].pItems, nullptr);
    }
    EXPECT_EQ(Screen(), before);
}

TEST_F(PopupTest, NeitherAnsiNorAvatarIsRefused)
{
    pt_control.user_ansi = FALSE;
    pt_control.user_avatar = FALSE;
    EXPECT_EQ(pt_popup_menu(nullptr, "One", 1, 1, 0, 0), -1);
    EXPECT_EQ(pt_control.pt_error, 2);
}

TEST_F(PopupTest, AMenuThatStaysOpenIsTakenUpAgainAndClosed)
{
    vpc_screen_fill_pattern();
    const std::vector<uint8_t> before = Screen();
    Keys({Char('t')});
    EXPECT_EQ(pt_popup_menu("Kept", "One|Two|Three", 10, 5, 3, POPUP_STAY_OPEN), 2);
    ASSERT_NE(MenuLevelInfo[3].pSavedBlock, nullptr);
    EXPECT_NE(Screen(), before);   // still on the screen

    // Taken up again: the selection is where it was, and the menu string is not read.
    Script({kKeyDown, kKeyEnter});
    EXPECT_EQ(pt_popup_menu(nullptr, nullptr, 0, 0, 3, 0), 3);
    ASSERT_NE(MenuLevelInfo[3].pSavedBlock, nullptr);

    EXPECT_EQ(pt_popup_menu(nullptr, nullptr, 0, 0, 3, POPUP_CLOSE_KEPT), 0);
    EXPECT_EQ(MenuLevelInfo[3].pSavedBlock, nullptr);
    EXPECT_EQ(Screen(), before);
}

TEST_F(PopupTest, TheCallersColourIsSetAgain)
{
    pt_set_attrib(0x1E);
    Keys({kKeyEnter});
    EXPECT_EQ(pt_popup_menu(nullptr, "One|Two", 10, 5, 0, 0), 1);
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x1E);
}

}   // namespace
