// Sysop chat, paging and the "Continue?" prompt on the virtual PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/fossil.h"
#include "pc/keyboard.h"
#include "support/vpc_kernel.h"
#include "support/vpc_screen.h"

using namespace std::string_literals;

namespace {

// Ends a chat as soon as everything queued for it has been read.
void EndChatWhenQueueEmpty()
{
    // As pt_ker_exec this runs inside the kernel runs that pt_chat makes while it waits, so a
    // scripted chat ends by itself after its last key. Without it pt_chat would go on waiting for
    // more input.
    if (pt_control.pt_chat_active && !PTInQueueWaiting(hPTInputQueue))
        pt_control.pt_chat_active = FALSE;
}

size_t Count(const std::string &text, char ch)
{
    return (size_t)std::count(text.begin(), text.end(), ch);
}

class RemoteChat : public ::testing::Test {
protected:
    // Holds the caller's end of the connection: what the kit transmits collects in line.sent,
    // which the tests search.
    VLine line;
    void SetUp() override
    {
        vpc_kernel_start_remote(&line, vpc_kernel_recording_personality);
        // Enough minutes that waits on the virtual clock do not use up the caller's time in the
        // middle of a test.
        pt_control.user_timelimit = 100;
    }
    void TearDown() override { vpc_kernel_stop(); }
};

}   // namespace

// The 55 x's and the space take 56 columns, so the twentieth w is the 76th character of the line.
// It is echoed where it stands, then the whole word is wiped out and typed again on the next line,
// and z follows it there.
TEST_F(RemoteChat, WordReachingColumn75MovesToTheNextLine)
{
    const std::string word(20, 'w');
    vpc_kernel_queue(std::string(55, 'x') + " " + word + "z", true);
    pt_control.pt_ker_exec = EndChatWhenQueueEmpty;
    pt_chat();

    // The wipe is 20 backspaces and then 20 spaces. The cursor need not go back a second time,
    // because the line break comes straight after.
    const std::string moved = std::string(20, '\b') + std::string(20, ' ') + "\n\r" + word;
    size_t at = line.sent.find(word + moved + "z");
    EXPECT_NE(at, std::string::npos) << line.sent;
    EXPECT_FALSE(pt_control.pt_chat_active);
}

TEST_F(RemoteChat, WordOfSeventyOrMoreIsNotMoved)
{
    // With no space in it, the whole line is one word of 76 letters. Moving it would only fill the
    // next line again, so the line is broken and r starts the new one.
    vpc_kernel_queue(std::string(76, 'q') + "r", true);
    pt_control.pt_ker_exec = EndChatWhenQueueEmpty;
    pt_chat();
    EXPECT_NE(line.sent.find(std::string(76, 'q') + "\n\rr"), std::string::npos);
    EXPECT_EQ(Count(line.sent, '\b'), 0u);
}

TEST_F(RemoteChat, EnterAndBackspaceMoveTheColumn)
{
    // A backspace and Enter start a fresh line; 75 characters fill it, and the 76th,
    // with the word already 70 long, only breaks the line.
    vpc_kernel_queue("abc\b\r" + std::string(75, 'b') + "cd", true);
    pt_control.pt_ker_exec = EndChatWhenQueueEmpty;
    pt_chat();
    // The backspace is echoed as back, space, back, which wipes the c from the caller's screen.
    // The Enter that follows puts the column back to zero, so the 75 b's start a full line of
    // their own.
    EXPECT_NE(line.sent.find("c\b \b\n\r" + std::string(75, 'b') + "c\n\rd"),
              std::string::npos);
    // Both come from wiping out the one c. More would mean that the long word had been moved.
    EXPECT_EQ(Count(line.sent, '\b'), 2u);
}

// The queued literal is split after \x1B because b is a hex digit and would otherwise be read as
// part of the escape sequence.
TEST_F(RemoteChat, CallerEscapeDoesNotEndTheChatSysopEscapeDoes)
{
    // A lambda without captures is needed for the plain function pointer, so its state is static.
    // It is set again on the next line because a static keeps its value if the test is repeated in
    // one process.
    static bool bPushed;
    bPushed = false;
    // clang-format off
    vpc_kernel_queue("a\x1B" "b", true);
    // clang-format on
    pt_control.pt_ker_exec = [] {
        // Waits until a, the caller's Escape and b have all been taken. If the caller's Escape had
        // ended the chat, this condition would not be met and bPushed would stay false.
        if (!bPushed && pt_control.pt_chat_active && !PTInQueueWaiting(hPTInputQueue)) {
            // A key word as the BIOS gives it, scan code 01 above ASCII 1B. It goes in through the
            // PC's keyboard, which is what makes it the sysop's Escape and not the caller's.
            pc_keyboard_push(0x011B);
            bPushed = true;
        }
    };
    pt_chat();
    EXPECT_TRUE(bPushed);
    EXPECT_FALSE(pt_control.pt_chat_active);
    size_t before = line.sent.find("\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r");
    size_t after = line.sent.find("\n\rChat mode ended.\n\r\n\r");
    // ASSERT, because the substr below would throw or give nonsense if either text had not been
    // found.
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    const std::string between = line.sent.substr(before, after - before);
    EXPECT_NE(between.find('a'), std::string::npos);
    EXPECT_NE(between.find('b'), std::string::npos);
}

// A hook can hold the chat itself and clear pt_chat_active before it returns. pt_chat then leaves
// out its own announcement and typing loop, but still sends the closing text, calls the after hook
// and clears the caller's request.
TEST_F(RemoteChat, BeforeChatHookThatHoldsTheChatSkipsTheLineChat)
{
    static int nAfter;
    static BOOL bShellChatDuringHook;
    nAfter = 0;
    pt_control.pt_cbefore_chat = [] {
        // Copied while the hook runs, since the flag is down again by the time pt_chat returns.
        bShellChatDuringHook = bShellChatActive;
        pt_control.pt_chat_active = FALSE;
    };
    pt_control.pt_cafter_chat = [] { ++nAfter; };
    pt_control.user_wantchat = TRUE;
    // Drops the calls recorded during start-up, so the count at the end covers pt_chat alone.
    vpc_kernel_personality_calls().clear();

    pt_chat();

    EXPECT_TRUE(bShellChatDuringHook);
    EXPECT_EQ(nAfter, 1);
    EXPECT_EQ(line.sent.find("placed you in chat mode"), std::string::npos);
    EXPECT_NE(line.sent.find("\n\rChat mode ended.\n\r\n\r"), std::string::npos);
    EXPECT_FALSE(pt_control.pt_chat_active);
    EXPECT_FALSE(pt_control.user_wantchat);
    EXPECT_TRUE(bChatted);
    EXPECT_FALSE(bShellChatActive);
    EXPECT_EQ(vpc_kernel_count_calls(10), 1);   // the status line refreshed at once
}

TEST(LocalChat, EachSideTypesInItsOwnColour)
{
    vpc_kernel_start_local(vpc_kernel_recording_personality);
    // Null, so that no opening text moves the cursor before the first key: S is expected exactly
    // where the cursor is put below.
    pt_control.pt_before_chat = nullptr;
    pt_control.pt_after_chat = nullptr;
    PTScrnSetCursorPos(1, 5);
    // The order sysop, caller, sysop makes the colour change twice. The second argument tells
    // whether the event counts as the caller's, and the colour follows from that: 0x0C for the
    // sysop, 0x0F for the caller.
    vpc_kernel_queue("S", false);
    vpc_kernel_queue("c", true);
    vpc_kernel_queue("T", false);
    pt_control.pt_ker_exec = EndChatWhenQueueEmpty;
    // Unlike both chat colours, so the check at the end can tell a restored colour from one left
    // over from the chat.
    pt_set_attrib(0x1E);
    pt_chat();

    EXPECT_EQ(vpc_screen_text(1, 5, 3), "ScT");
    EXPECT_EQ(vpc_screen_attr(1, 5), 0x0C);
    EXPECT_EQ(vpc_screen_attr(2, 5), 0x0F);
    EXPECT_EQ(vpc_screen_attr(3, 5), 0x0C);
    EXPECT_EQ(+pt_control.pt_cur_attrib, 0x1E);   // the colour from before the chat
    vpc_kernel_stop();
}

TEST_F(RemoteChat, LogHookHearsChatAndPaging)
{
    static std::vector<int> logged;
    logged.clear();
    pfLogWrite = [](INT16 n) { logged.push_back(n); };
    // Ends the chat at once, which leaves just the two log entries for its start and end, 9 and
    // 10.
    pt_control.pt_cbefore_chat = [] { pt_control.pt_chat_active = FALSE; };
    pt_chat();
    EXPECT_EQ(logged, (std::vector<int>{9, 10}));

    logged.clear();
    pt_control.pt_okaytopage = 1;
    pt_control.pt_page_len = 1;
    // The first Enter ends the reason x, and the second answers the prompt that closes an
    // unanswered page.
    vpc_kernel_queue("x\r\r", true);
    pt_page();
    EXPECT_EQ(logged, std::vector<int>{8});
    // The pointer is a global that outlives the test, so it is taken out before later code can log
    // through this lambda.
    pfLogWrite = nullptr;
}

TEST_F(RemoteChat, CarrierLostDuringChatEndsIt)
{
    // Turns the carrier check back on once the chat is running, so the loss is found by a kernel
    // run inside pt_chat and not before it.
    pt_control.pt_ker_exec = [] {
        if (pt_control.pt_chat_active)
            pt_control.pt_disable &= (WORD)~PT_NO_CARRIER_CHECK;
    };
    // Must come before the line drops. Otherwise a kernel run ahead of the chat could end the
    // call, and the test would not reach the case it is about.
    pt_control.pt_disable |= PT_NO_CARRIER_CHECK;
    vline_hang_up(&line);
    pt_chat();
    // The exit is recorded and control comes back here, so pt_chat has to leave its loop by itself
    // after the kit has shut down beneath it.
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_exit().code, 1);
    EXPECT_FALSE(pt_control.pt_chat_active);
    EXPECT_FALSE(bPTInitialized);
}

TEST_F(RemoteChat, CarrierLostDuringAPageEndsIt)
{
    pt_control.pt_okaytopage = 1;
    vpc_kernel_queue("x\r", true);
    pt_control.pt_ker_exec = [] {
        // The count goes to 1 when the page is accepted, so the check comes back on during the
        // ringing and not while the reason is typed.
        if (pt_control.user_numpages == 1)
            pt_control.pt_disable &= (WORD)~PT_NO_CARRIER_CHECK;
    };
    pt_control.pt_disable |= PT_NO_CARRIER_CHECK;
    line.carrier = false;   // the bytes already queued still count; the line is gone
    pt_page();
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_FALSE(bPTInitialized);
}

// ---- Paging -------------------------------------------------------------------------

struct PageHoursCase {
    int okay;
    int start;
    int end;
    int hour;
    int minute;
    bool accepted;
};

// The kernel is not started in a SetUp here, because the time of day it starts at is part of the
// case.
class PageHours : public ::testing::TestWithParam<PageHoursCase> {
protected:
    VLine line;
    void TearDown() override { vpc_kernel_stop(); }
};

TEST_P(PageHours, FollowTheWindowAndTheSetting)
{
    const PageHoursCase &c = GetParam();
    // The start time is given in seconds after midnight: 7:59 is 28740, which is minute 479, one
    // short of a window that opens at 480.
    vpc_kernel_start_remote(&line, vpc_kernel_recording_personality,
                            c.hour * 3600 + c.minute * 60);
    pt_control.user_timelimit = 100;
    pt_control.pt_okaytopage = (INT8)c.okay;
    pt_control.pt_pagestartmin = (INT16)c.start;
    pt_control.pt_pageendmin = (INT16)c.end;
    pt_control.pt_page_len = 1;
    // Serves both outcomes: one Enter ends the reason, the other answers the closing prompt, which
    // a refused page shows too.
    vpc_kernel_queue("help me\r\r", true);

    pt_page();

    EXPECT_STREQ(pt_control.user_reasonforchat, "help me");
    // The wish to chat is kept even when the page is refused; the number of pages goes up only
    // when it is accepted.
    EXPECT_TRUE(pt_control.user_wantchat);
    // The unary plus turns the field into an int temporary, so the macro does not bind a reference
    // to the field and a failure prints a number.
    EXPECT_EQ(+pt_control.user_numpages, c.accepted ? 1 : 0);
    const bool bRefused =
        line.sent.find("\n\r\n\rSorry, the system operator is not available at this time.\n\r"
                       "Press [Enter] to continue") != std::string::npos;
    EXPECT_EQ(bRefused, !c.accepted);
    EXPECT_EQ(line.sent.find("\n\rPaging system operator for chat") != std::string::npos,
              c.accepted);
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
}

// Setting 0 refuses and 1 accepts whatever the hour; 2 follows the window. The start minute is
// inside and the end minute outside, so 480 to 1320 takes 8:00 and refuses 22:00. A start later
// than the end runs over midnight, and equal ends mean the whole day.
INSTANTIATE_TEST_SUITE_P(
    Window, PageHours,
    ::testing::Values(PageHoursCase{2, 480, 1320, 7, 59, false},
                      PageHoursCase{2, 480, 1320, 8, 0, true},
                      PageHoursCase{2, 480, 1320, 22, 0, false},
                      PageHoursCase{2, 1320, 480, 22, 0, true},
                      PageHoursCase{2, 1320, 480, 7, 59, true},
                      PageHoursCase{2, 1320, 480, 8, 0, false},
                      PageHoursCase{2, 600, 600, 3, 0, true},
                      PageHoursCase{0, 480, 1320, 12, 0, false},
                      PageHoursCase{1, 480, 1320, 3, 0, true}),
    [](const ::testing::TestParamInfo<PageHoursCase> &info) {
        const PageHoursCase &c = info.param;
        // GoogleTest wants unique names of letters, digits and underscores. The first case becomes
        // Okay2_480to1320_At0759.
        char szName[64];
        std::snprintf(szName, sizeof szName, "Okay%d_%dto%d_At%02d%02d", c.okay, c.start,
                      c.end, c.hour, c.minute);
        return std::string(szName);
    });

TEST_F(RemoteChat, PageRingsFifteenTimesThenGivesUp)
{
    pt_control.user_ansi = TRUE;
    vpc_kernel_queue("hello\r\r", true);
    const int64_t nStart = pc_clock_unix_time();
    pt_page();

    size_t paging = line.sent.find("\n\rPaging system operator for chat");
    ASSERT_NE(paging, std::string::npos);
    const std::string rings = line.sent.substr(paging);
    std::string expected;
    for (int i = 0; i < 15; ++i)
        expected += ".\a";
    EXPECT_NE(rings.find(expected + " No response.\n\r\n\rPress [Enter] to continue"),
              std::string::npos);
    EXPECT_EQ(rings.substr(rings.size() - 4), "\n\r\n\r");
    // Cut off before " No response", since that text ends in a full stop that would be counted as
    // a sixteenth ring.
    EXPECT_EQ(Count(rings.substr(0, rings.find(" No response")), '.'), 15u);
    // One less than the 15 rounds, because the clock is read in whole seconds.
    EXPECT_GE(pc_clock_unix_time() - nStart, 14);   // about a second per round
    EXPECT_EQ(+pt_control.user_numpages, 1);
    // The two brackets and 77 line characters make 79 columns, one short of the edge of an
    // 80-column screen.
    EXPECT_NE(line.sent.find("[" + std::string(77, '\xC4') + "]\n\r "), std::string::npos);
}

TEST_F(RemoteChat, PlainCallerGetsHyphensAndAnEmptyReasonCancels)
{
    pt_control.user_ansi = FALSE;
    pt_control.user_avatar = FALSE;
    // An Enter with nothing before it is an empty reason: the page is dropped before it is counted
    // or announced.
    vpc_kernel_queue("\r", true);
    pt_page();
    EXPECT_NE(line.sent.find("[" + std::string(77, '-') + "]\n\r "), std::string::npos);
    EXPECT_EQ(+pt_control.user_numpages, 0);
    EXPECT_FALSE(pt_control.user_wantchat);
    EXPECT_EQ(line.sent.find("Paging"), std::string::npos);
}

TEST_F(RemoteChat, SysopChatStopsTheRinging)
{
    static int nChats;
    static bool bPushed;
    nChats = 0;
    bPushed = false;
    pt_control.pt_cbefore_chat = [] {
        ++nChats;
        pt_control.pt_chat_active = FALSE;
    };
    pt_control.pt_ker_exec = [] {
        // Waits for an accepted page and for more than three seconds past noon, so some rings have
        // sounded before the sysop presses the chat key, Alt-C.
        if (!bPushed && pt_control.user_numpages == 1 &&
            pc_clock_unix_time() > kVpcKernelMidnight + 12 * 3600 + 3) {
            pc_keyboard_push(0x2E00);
            bPushed = true;
        }
    };
    // No second Enter is queued, since a page that the sysop answers is not expected to reach the
    // No response prompt.
    vpc_kernel_queue("hello\r", true);
    pt_page();

    EXPECT_EQ(nChats, 1);
    EXPECT_TRUE(bChatted);
    size_t paging = line.sent.find("\n\rPaging system operator for chat");
    ASSERT_NE(paging, std::string::npos);
    EXPECT_LT(Count(line.sent.substr(paging), '.'), 15u);
    EXPECT_EQ(line.sent.find("No response"), std::string::npos);
}

// ---- The "Continue?" prompt ----------------------------------------------------------

struct PromptCase {
    const char *name;
    std::string keys;
    BOOL stop;
    BOOL pausing_after;
};

// RemoteChat already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class PagePrompt : public RemoteChat, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PagePrompt, AnswersAndErasesItself)
{
    const PromptCase &c = GetParam();
    vpc_kernel_queue(c.keys, true);
    pt_set_attrib(0x07);
    // Cleared after the colour is set, so what follows is the prompt's own output.
    line.sent.clear();
    pc_fossil_trace_enable(true);
    BOOL bPausing = TRUE;

    BOOL bStop = PTPagePrompt(&bPausing);

    EXPECT_EQ(bStop, c.stop);
    EXPECT_EQ(bPausing, c.pausing_after);
    EXPECT_NE(line.sent.find("Continue? [Y/n/=]"), std::string::npos);
    std::string erase;
    // "Continue? [Y/n/=]" is 17 characters long, and each is wiped with back, space, back. The
    // comparison with the end of the output also shows that nothing is sent after the wipe.
    for (int i = 0; i < 17; ++i)
        erase += "\b \b";
    EXPECT_EQ(line.sent.substr(line.sent.size() - erase.size()), erase);
    bool bPurged = false;
    // Function 9 of a FOSSIL driver throws away output not yet sent. A stop answer uses it so that
    // text already buffered does not keep scrolling past the caller; the other answers must leave
    // the buffer alone.
    for (size_t i = 0; i < pc_fossil_trace_count(); ++i)
        bPurged |= pc_fossil_trace_at(i).function == 0x09;
    EXPECT_EQ(bPurged, (bool)c.stop);
    EXPECT_EQ(+pt_control.pt_cur_attrib, 0x07);
}

// Keys that are no answer, such as x, ? and q, are passed over until one that counts arrives. The
// = goes on like a yes but also turns pausing off, so it is the one case where pausing_after is
// FALSE.
INSTANTIATE_TEST_SUITE_P(Keys, PagePrompt,
                         ::testing::Values(PromptCase{"LowerYes", "y", FALSE, TRUE},
                                           PromptCase{"UpperYes", "Y", FALSE, TRUE},
                                           PromptCase{"Enter", "\r", FALSE, TRUE},
                                           PromptCase{"Space", " ", FALSE, TRUE},
                                           PromptCase{"NonstopAfterOthers", "x?=", FALSE, FALSE},
                                           PromptCase{"LowerNo", "n", TRUE, TRUE},
                                           PromptCase{"UpperNo", "N", TRUE, TRUE},
                                           PromptCase{"Stop", "S", TRUE, TRUE},
                                           PromptCase{"CtrlC", "\x03", TRUE, TRUE},
                                           PromptCase{"CtrlK", "\x0B", TRUE, TRUE},
                                           PromptCase{"CtrlXAfterOther", "q\x18", TRUE, TRUE}),
                         [](const ::testing::TestParamInfo<PromptCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(RemoteChat, PromptWithoutPausingShowsNothing)
{
    BOOL bPausing = FALSE;
    // No key is queued, so this also shows that the call returns without asking.
    EXPECT_FALSE(PTPagePrompt(&bPausing));
    EXPECT_EQ(line.sent, "");
}
