// The kernel on the virtual PC: carrier, time limit, inactivity, sysop keys, the arrow
// keys while a program part uses them, status refresh and the status-line selector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "support/vpc_kernel.h"
#include "support/vpc_screen.h"
#include "support/vpc_session.h"

using namespace std::string_literals;

namespace {

// Key words in BIOS form: the scan code is in the high byte, and the low byte, the ASCII code, is
// zero for keys that have none.
constexpr uint16_t kAltH = 0x2300, kAltD = 0x2000, kAltC = 0x2E00,
                   kAltN = 0x3100, kAltL = 0x2600, kAltK = 0x2500, kUp = 0x4800,
                   kDown = 0x5000, kF1 = 0x3B00, kF10 = 0x4400, kAltX = 0x2D00;

class RemoteKernel : public ::testing::Test {
protected:
    VLine line;
    void SetUp() override { vpc_kernel_start_remote(&line, vpc_kernel_recording_personality); }
    void TearDown() override { vpc_kernel_stop(); }
};

class LocalKernel : public ::testing::Test {
protected:
    void SetUp() override { vpc_kernel_start_local(vpc_kernel_recording_personality); }
    void TearDown() override { vpc_kernel_stop(); }
};

// Runs the kernel once a second for the given number of seconds.
void RunSeconds(int seconds)
{
    // Stops at the first recorded exit, so the later checks see the state in which the call ended
    // and the kernel is not run again after shutdown.
    for (int i = 0; i < seconds && vpc_kernel_exit().calls == 0; ++i) {
        vpc_kernel_advance_seconds(1);
        pt_kernel();
    }
}

}   // namespace

TEST_F(RemoteKernel, CarrierLossEndsTheCallWithoutHangingUp)
{
    // A run on a live line first, to show that the exit below comes from the loss of carrier.
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    vline_hang_up(&line);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_exit().code, 1);
    EXPECT_EQ(btExitReason, 1);
    // The caller has already gone, so DTR is left alone and there is nothing to hang up.
    EXPECT_EQ(line.dtr_lowered, 0);
}

TEST_F(RemoteKernel, ErrorlevelTableReplacesTheReasons)
{
    // Lost carrier has reason 1 but ends with 20, which is entry 2. The codes therefore sit one
    // place after the reason's own number.
    const BYTE abtTable[8] = {1, 10, 20, 30, 40, 50, 60, 70};
    memcpy(pt_control.pt_errorlevel, abtTable, sizeof abtTable);
    vline_hang_up(&line);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().code, 20);
}

TEST_F(RemoteKernel, NoCarrierCheckKeepsTheCallGoing)
{
    pt_control.pt_disable |= PT_NO_CARRIER_CHECK;
    vline_hang_up(&line);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
}

struct SysopExitCase {
    const char *name;
    uint16_t key;
    int errorlevel;
    bool hung_up;
    WORD security_after;
};

class SysopExitKeys : public RemoteKernel,
                      public ::testing::WithParamInterface<SysopExitCase> {};

TEST_P(SysopExitKeys, EndTheCallWithTheirErrorlevel)
{
    const SysopExitCase &c = GetParam();
    // Not zero, so the case where lock-out sets the security level to 0 can be told from the two
    // that leave it alone.
    pt_control.user_security = 100;
    vpc_kernel_key(c.key);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_exit().code, c.errorlevel);
    EXPECT_EQ(line.dtr_lowered > 0, c.hung_up);
    EXPECT_EQ(+pt_control.user_security, c.security_after);
}

// Hang-up and lock-out share errorlevel 2 and both drop the line; lock-out also takes the caller's
// security away. The drop to the BBS must keep the line up, since the BBS goes on with the same
// caller.
INSTANTIATE_TEST_SUITE_P(Keys, SysopExitKeys,
                         ::testing::Values(SysopExitCase{"HangUp", kAltH, 2, true, 100},
                                           SysopExitCase{"LockOut", kAltL, 2, true, 0},
                                           SysopExitCase{"DropToBBS", kAltD, 5, false, 100}),
                         [](const ::testing::TestParamInfo<SysopExitCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(RemoteKernel, TheCallersAltKeysAreNeverSysopKeys)
{
    // Alt-H hang-up, Alt-L lock-out, Alt-D back to the BBS, Alt-C chat, Alt-K keyboard off,
    // Alt-N sysop next, Alt-J shell: as ESC and the letter from a VT caller's Alt key.
    const struct {
        char chLetter;
        BYTE btScan;
    } aKeys[] = {{'h', 0x23}, {'l', 0x26}, {'d', 0x20}, {'c', 0x2E}, {'k', 0x25}, {'n', 0x31}, {'j', 0x24}};
    for (const auto &key : aKeys) {
        // The pair arrives as two bytes and comes out of pt_get_input as one extended-key event
        // with the scan code of that Alt key. It is marked as remote, and that mark is what keeps
        // it from acting as a sysop key.
        vline_type(&line, std::string("\x1b") + key.chLetter);
        tPTInputEvent Event{};
        ASSERT_TRUE(pt_get_input(&Event, 0, 0)) << key.chLetter;
        EXPECT_EQ(Event.nType, kPTEventExtendedKey);
        EXPECT_EQ(Event.chCode, key.btScan) << key.chLetter;
        EXPECT_TRUE(Event.bRemote);
    }
    // One more run after all the keys, so an action put off until a later run would show up too.
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    EXPECT_TRUE(pt_control.pt_user_keyboard_on);
    EXPECT_FALSE(pt_control.pt_chat_active);
    EXPECT_EQ(line.dtr_lowered, 0);
}

TEST_F(RemoteKernel, CallerBytesBecomeRemoteEventsUnlessTheKeyboardIsOff)
{
    vline_type(&line, "hi");
    pt_kernel();
    // The helper writes two characters per event: R for the caller or L for the sysop, then the
    // character code.
    EXPECT_EQ(vpc_kernel_take_events(), "RhRi");

    vpc_kernel_key(kAltK);
    pt_kernel();
    EXPECT_FALSE(pt_control.pt_user_keyboard_on);
    // Typed while the caller's keyboard is off, so it is dropped and not saved up: after the
    // keyboard comes back, y arrives alone.
    vline_type(&line, "x");
    vpc_kernel_key('a');
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "La");   // the sysop still types

    vpc_kernel_key(kAltK);
    pt_kernel();
    vline_type(&line, "y");
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "Ry");
}

TEST_F(RemoteKernel, APasteLargerThanTheQueueWaitsInThePortNotLost)
{
    std::string pasted;
    for (int i = 0; i < 1000; ++i) pasted.push_back(char('a' + i % 26));
    vline_type(&line, pasted);
    std::string got;
    // Each event adds two characters to got, hence twice the pasted size. The limit of 20 passes
    // makes a lost byte fail the test instead of hanging it.
    for (int pass = 0; pass < 20 && got.size() < 2 * pasted.size(); ++pass) {
        pt_kernel();
        got += vpc_kernel_take_events();
    }
    std::string expected;
    for (char ch : pasted) expected += std::string("R") + ch;
    EXPECT_EQ(got, expected);
}

TEST_F(RemoteKernel, AFullQueueLeavesTheCallersBytesOnTheLine)
{
    // 20,000 bytes pasted while the program takes no keys: the queue fills, the driver's
    // buffer fills, the rest stays on the line; then everything arrives, in order.
    std::string pasted;
    // Codes 33 to 122 leave out NUL, Escape, Enter and DEL, which the kernel treats specially, so
    // one byte should give exactly one event.
    for (int i = 0; i < 20000; ++i) pasted.push_back(static_cast<char>('!' + i % 90));
    vline_type(&line, pasted);
    // Nothing takes events during these runs. The kernel has to stop reading from the driver when
    // its queue is full, and not read bytes it would then have to drop.
    for (int nRun = 0; nRun < 50; ++nRun) pt_kernel();
    EXPECT_FALSE(line.typed.empty()) << "the line keeps what the driver has no room for";
    std::string got;
    for (int nRun = 0; nRun < 100000 && got.size() < pasted.size(); ++nRun) {
        pt_kernel();
        const std::string events = vpc_kernel_take_events();
        // Keeps the odd places, which hold the characters, and skips the R in front of each.
        for (size_t i = 1; i < events.size(); i += 2) got.push_back(events[i]);
    }
    EXPECT_EQ(got, pasted);
}

TEST_F(RemoteKernel, AVtCallersBackspaceKeyIsBackspace)
{
    vline_type(&line, "a\x7f\b");
    pt_kernel();
    // clang-format off
    EXPECT_EQ(vpc_kernel_take_events(), "Ra" "R\x7f" "R\b") << "a BBS terminal's DEL is Delete";
    // clang-format on
    pt_control.pt_term_vt = TRUE;
    vline_type(&line, "a\x7f\b");
    // Put straight into the queue as a sysop key, so it stands ahead of the caller's bytes, which
    // come in with the run below. It stays DEL, because the change to backspace is for the
    // caller's keys only.
    vpc_kernel_queue("\x7f", false);
    pt_kernel();
    // clang-format off
    EXPECT_EQ(vpc_kernel_take_events(), "L\x7f" "Ra" "R\b" "R\b");
    // clang-format on
}

// A TELNET client's Enter (CR NUL) relayed raw by the BBS: the NUL is dropped, also
// when the CR came in an earlier run; a NUL anywhere else still starts an extended key.
TEST_F(RemoteKernel, ANulRightAfterACarriageReturnIsNoKey)
{
    // The length is given because the NUL would otherwise end the string. The input ends with a CR
    // on purpose: the NUL that belongs to it comes first in the next batch, so the kernel must
    // remember the CR from one run to the next.
    vline_type(&line, std::string("a\r\0b\r", 5));
    pt_kernel();
    // clang-format off
    EXPECT_EQ(vpc_kernel_take_events(), "Ra" "R\r" "Rb" "R\r");
    // clang-format on
    vline_type(&line, std::string("\0\r\r\0\0H", 6));
    // Of the six bytes, the first NUL belongs to the CR of the earlier run and is dropped. Two CRs
    // follow, and the NUL after the second is dropped as well. The next NUL no longer follows a CR
    // directly, so it stays and starts an extended key with H.
    pt_kernel();
    // clang-format off
    EXPECT_EQ(vpc_kernel_take_events(), "R\r" "R\r" "R" + std::string(1, '\0') + "RH");
    // clang-format on
}

// Codes 3, 11 and 24 are Ctrl-C, Ctrl-K and Ctrl-X. They are remembered as s, the same as a typed
// S, while p in either case is remembered as p.
TEST_F(LocalKernel, StopAndPauseKeysAreRemembered)
{
    // clang-format off
    struct { char ch; char expected; } cases[] = {
        {'p', 'p'}, {3, 's'}, {'a', 's'}, {'P', 'p'}, {11, 's'}, {24, 's'}, {'S', 's'},
        // clang-format on
    };
    chLastControlKey = 'p';
    for (auto c : cases) {
        PTKrnlQueueKey(c.ch, TRUE);
        EXPECT_EQ(chLastControlKey, c.expected) << int(c.ch);
    }
}

TEST_F(LocalKernel, TimeRunsOutWithWarningsAtThreeTwoAndOneMinutes)
{
    // Four quiet minutes are longer than the usual 200-second inactivity limit, which would end
    // the call first.
    pt_control.pt_disable_inactivity = TRUE;
    pt_control.user_timelimit = 4;
    std::vector<int> limits;
    for (int minute = 0; minute < 6 && vpc_kernel_exit().calls == 0; ++minute) {
        RunSeconds(60);
        limits.push_back(pt_control.user_timelimit);
    }
    // Four entries although the loop allows six: the exit comes as the limit reaches 0, and the
    // loop stops there.
    EXPECT_EQ(limits, (std::vector<int>{3, 2, 1, 0}));
    const std::vector<std::string> expected = {
        "\n\rWARNING: You only have 3 minute(s) remaining for this session.\n\r\n\r",
        "\n\rWARNING: You only have 2 minute(s) remaining for this session.\n\r\n\r",
        "\n\rWARNING: You only have 1 minute(s) remaining for this session.\n\r\n\r",
        "\n\rSorry, you have used up your time for this session.\n\r\n\r",
    };
    EXPECT_EQ(vpc_kernel_messages(), expected);
    EXPECT_EQ(vpc_kernel_exit().code, 3);
}

TEST_F(RemoteKernel, TimeUsedUpDoesNotHangUp)
{
    pt_control.user_timelimit = 1;
    // One second more than the single minute allowed, so the run that takes the last minute is
    // certain to happen.
    RunSeconds(61);
    EXPECT_EQ(vpc_kernel_exit().code, 3);
    EXPECT_EQ(line.dtr_lowered, 0);
}

TEST_F(LocalKernel, OnlyOneMinuteIsTakenPerRun)
{
    pt_control.pt_disable_inactivity = TRUE;
    pt_control.user_timelimit = 30;
    // Three minutes and five seconds, so three minutes are due at once. Each run takes one, 30 to
    // 29, 28 and 27, and the fourth finds none left to take.
    vpc_kernel_advance_seconds(185);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 29);
    pt_kernel();
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 27);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 27);
}

TEST_F(LocalKernel, NoTimeLimitCountsButNeitherWarnsNorEnds)
{
    pt_control.pt_disable_inactivity = TRUE;
    pt_control.pt_disable |= PT_NO_TIME_LIMIT;
    pt_control.user_timelimit = 2;
    RunSeconds(240);
    // Two minutes less the four that passed: the count goes on below zero, and neither the
    // warnings nor the end at zero happen.
    EXPECT_EQ(+pt_control.user_timelimit, -2);
    EXPECT_TRUE(vpc_kernel_messages().empty());
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
}

TEST_F(LocalKernel, ChatTimeIsNotCounted)
{
    pt_control.pt_disable_inactivity = TRUE;
    pt_control.user_timelimit = 20;
    pt_control.pt_chat_active = TRUE;
    // Ten minutes of chat leave the limit alone and must not be charged afterwards either. The
    // current minute starts again from the end of the chat: 59 seconds later nothing is taken, and
    // at 61 seconds the first minute is.
    RunSeconds(600);
    EXPECT_EQ(+pt_control.user_timelimit, 20);
    pt_control.pt_chat_active = FALSE;
    RunSeconds(59);
    EXPECT_EQ(+pt_control.user_timelimit, 20);
    RunSeconds(2);
    EXPECT_EQ(+pt_control.user_timelimit, 19);
}

TEST_F(RemoteKernel, InactivityWarnsOnceThenHangsUp)
{
    pt_control.user_timelimit = 100;
    ASSERT_EQ(+pt_control.pt_inactivity, 200);
    ASSERT_EQ(+pt_control.pt_inactive_warning, 10);
    pt_kernel();   // the check switches on and the quiet spell starts now
    // The warning is due once more than 200 - 10 = 190 seconds have been quiet. Second 190 is
    // still silent, and the next one warns.
    RunSeconds(190);
    EXPECT_TRUE(vpc_kernel_messages().empty());
    RunSeconds(1);
    // Five more seconds in the same quiet spell, to show that the warning is not repeated on later
    // runs.
    RunSeconds(5);
    const std::string warning =
        "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\n\r\n\r";
    EXPECT_EQ(vpc_kernel_messages(), std::vector<std::string>{warning});

    vline_type(&line, "k");   // a key re-arms the warning
    pt_kernel();
    // Counted from the key just typed: 191 seconds bring the second warning, and ten more make
    // 201, past the limit of 200.
    RunSeconds(191);
    EXPECT_EQ(vpc_kernel_messages(), (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(vpc_kernel_exit().calls, 0);

    RunSeconds(10);
    ASSERT_EQ(vpc_kernel_exit().calls, 1);
    EXPECT_EQ(vpc_kernel_messages().back(),
              "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r");
    EXPECT_EQ(vpc_kernel_exit().code, 4);
    // Here the caller may still be connected, so the line is dropped, unlike the exits for lost
    // carrier and used-up time.
    EXPECT_GT(line.dtr_lowered, 0);
}

TEST_F(LocalKernel, SwitchingInactivityOnStartsTheQuietSpellThen)
{
    pt_control.user_timelimit = 100;
    // 0 turns the check off. The 500 quiet seconds that follow would exceed the new limit of 30 at
    // once if they were counted when it is turned on.
    pt_control.pt_inactivity = 0;
    RunSeconds(500);
    pt_control.pt_inactivity = 30;
    RunSeconds(30);
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    RunSeconds(2);
    EXPECT_EQ(vpc_kernel_exit().code, 4);
}

TEST_F(LocalKernel, DisabledInactivityNeverEndsTheCall)
{
    pt_control.user_timelimit = 100;
    pt_control.pt_disable_inactivity = TRUE;
    RunSeconds(400);
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    EXPECT_TRUE(vpc_kernel_messages().empty());
}

TEST_F(LocalKernel, OtherLocalKeysGoToTheProgram)
{
    static std::vector<WORD> seen;
    seen.clear();
    pt_control.pt_local_input = [](WORD wKey) { seen.push_back(wKey); };
    vpc_kernel_key('a' | 0x1E00);
    vpc_kernel_key(kAltX);
    pt_kernel();
    // The hook gets whole key words, scan code included. The queue gets the ASCII code, and for a
    // key that has none, a NUL event followed by the scan code.
    EXPECT_EQ(seen, (std::vector<WORD>{0x1E61, kAltX}));
    // clang-format off
    EXPECT_EQ(vpc_kernel_take_events(), "La" "L\0"s "L\x2D");
    // clang-format on

    pt_control.pt_disable |= PT_NO_LOCAL_INPUT;
    vpc_kernel_key('b');
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "");
    // The third key was kept out of the queue but still reached the hook: PT_NO_LOCAL_INPUT blocks
    // the event, not the call.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(LocalKernel, NoLocalKeyboardLeavesTheKeysInTheBuffer)
{
    pt_control.pt_disable |= PT_NO_LOCAL_KEYBOARD;
    vpc_kernel_key(kAltH);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_exit().calls, 0);
    // The key was not even read, so it is still there for a program that reads the keyboard
    // itself.
    EXPECT_TRUE(pc_int16_key_waiting(nullptr));
}

TEST_F(LocalKernel, TimeKeysAndTheArrowsInUse)
{
    pt_control.user_timelimit = 10;
    vpc_kernel_key(kUp);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 11);

    // From here until PTStatEndArrowUse, plain arrows go to the program as NUL and scan code, H
    // for up and P for down. The sysop can still change the time by holding the left Shift key.
    PTStatStartArrowUse();
    vpc_kernel_key(kUp);
    vpc_kernel_key(kDown);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 11);
    EXPECT_EQ(vpc_kernel_take_events(), "L\0LHL\0LP"s);

    vpc_kernel_key(kUp, pc_shift_left);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 12);
    vpc_kernel_key(kDown, pc_shift_right);   // only the left Shift counts
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 12);
    EXPECT_EQ(vpc_kernel_take_events(), "L\0LP"s);
    PTStatEndArrowUse();

    vpc_kernel_key(kDown);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 11);
}

TEST_F(LocalKernel, TimeKeysStopAtTheirLimitsButStillRefresh)
{
    // 1440 minutes, a whole day, is the most the key can reach. The key is still taken and the
    // status line refreshed, though the value stays as it is.
    pt_control.user_timelimit = 1440;
    vpc_kernel_personality_calls().clear();
    vpc_kernel_key(kUp);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 1440);
    EXPECT_EQ(vpc_kernel_count_calls(10), 1);

    // Without this, a limit of 0 would end the call in the run below before the lower bound could
    // be checked.
    pt_control.pt_disable |= PT_NO_TIME_LIMIT;
    pt_control.user_timelimit = 0;
    vpc_kernel_key(kDown);
    pt_kernel();
    EXPECT_EQ(+pt_control.user_timelimit, 0);
    EXPECT_EQ(vpc_kernel_count_calls(10), 2);
}

TEST_F(LocalKernel, KeysThatRefreshLeaveTheRestForTheNextRun)
{
    vpc_kernel_key(kAltN);
    vpc_kernel_key('z');
    // Alt-N changes what the status line shows, so the run stops reading keys after it and leaves
    // z in the keyboard buffer for the next run.
    pt_kernel();
    EXPECT_TRUE(pt_control.sysop_next);
    EXPECT_EQ(vpc_kernel_take_events(), "");
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "Lz");
    vpc_kernel_key(kAltN);
    pt_kernel();
    EXPECT_FALSE(pt_control.sysop_next);
}

TEST_F(LocalKernel, StatusRefreshIsThrottledUnlessForced)
{
    vpc_kernel_personality_calls().clear();
    std::vector<int> refreshed_at;
    for (int second = 1; second <= 12; ++second) {
        vpc_kernel_advance_seconds(1);
        int before = vpc_kernel_count_calls(10);
        pt_kernel();
        // A second run within the same second, which must not refresh again; the count may go up
        // by one at most.
        pt_kernel();
        if (vpc_kernel_count_calls(10) > before)
            refreshed_at.push_back(second);
        EXPECT_LE(vpc_kernel_count_calls(10), before + 1);
    }
    for (size_t i = 1; i < refreshed_at.size(); ++i)
        EXPECT_GT(refreshed_at[i] - refreshed_at[i - 1], 3);
    EXPECT_GE(refreshed_at.size(), 2u);

    int before = vpc_kernel_count_calls(10);
    // Asks for a refresh without waiting for the interval to pass. It updates the page in place,
    // whereas pt_update_status_now draws the whole page again.
    bForceStatusUpdate = TRUE;
    pt_kernel();
    EXPECT_EQ(vpc_kernel_count_calls(10), before + 1);

    pt_control.pt_update_status_now = TRUE;
    pt_kernel();
    EXPECT_EQ(vpc_kernel_count_calls(0), 1);   // page 0 drawn again
    EXPECT_FALSE(pt_control.pt_update_status_now);
}

// How long the idle call after a kernel run may sleep: until the run that has work.
uint32_t SleepAfterRun()
{
    // The kernel run works out when it is next needed, and the idle call after it uses that as its
    // limit. A run left out here would give the limit of an earlier state.
    pt_kernel();
    pc_dos_idle();
    return pc_idle_last_wait().limit_ms;
}

TEST_F(LocalKernel, AWaitingDoorSleepsUntilTheKernelHasWork)
{
    pt_control.user_timelimit = 100;
    pt_control.pt_inactivity = 0;
    bForceStatusUpdate = TRUE;
    // Refreshed now: the next run with work is at the next minute, the status line's
    // clock (the caller's next minute is later).
    const uint32_t unToRefresh = SleepAfterRun();
    EXPECT_GT(unToRefresh, 3000u);
    EXPECT_LE(unToRefresh, 60000u);
    // The present time plus the sleep falls on a whole minute, which is when the clock in the
    // status line changes.
    EXPECT_EQ((pc_clock_unix_time() * 1000 + unToRefresh) % 60000, 0u);

    // The inactivity warning, due sooner, wakes it first: 3 seconds of quiet allowed,
    // warned 2 seconds before the end.
    pt_control.pt_inactivity = 3;
    pt_control.pt_inactive_warning = 2;
    // A fresh key starts the quiet spell at this moment. It is then taken out of the queue so that
    // it does not count as input still waiting.
    vpc_kernel_queue("k", false);
    vpc_kernel_take_events();
    const uint32_t unToWarning = SleepAfterRun();
    // The warning is due when more than 3 - 2 = 1 second has been quiet. Activity is kept in whole
    // seconds, so that is more than one and at most two seconds away.
    EXPECT_GT(unToWarning, 1000u);
    EXPECT_LE(unToWarning, 2000u);

    // A door's own kernel hook keeps the kernel's 250 ms pace, unless it asks for its own
    // runs: then it sleeps until the hook's run, or the kernel's.
    pt_control.pt_inactivity = 0;
    pt_control.pt_ker_exec = [] {};
    EXPECT_EQ(SleepAfterRun(), 250u);
    pt_control.pt_ker_exec = [] { pt_kernel_hook_wake_within(900); };
    EXPECT_EQ(SleepAfterRun(), 900u);
    // The hook asks for no run of its own, so only the kernel's next piece of work limits the
    // sleep.
    pt_control.pt_ker_exec = [] { pt_kernel_hook_wake_within(kPTNoTimeout); };
    EXPECT_GT(SleepAfterRun(), 250u);
    pt_control.pt_ker_exec = nullptr;

    // A run takes one time key; the second, left in the keyboard buffer, wakes the next
    // run at once.
    pt_control.user_timelimit = 100;
    vpc_kernel_key(kUp);
    vpc_kernel_key(kUp);
    EXPECT_EQ(SleepAfterRun(), 0u);
    EXPECT_EQ(+pt_control.user_timelimit, 101);
    EXPECT_GT(SleepAfterRun(), 250u);
    EXPECT_EQ(+pt_control.user_timelimit, 102);

    // Woken on time, the run has its work to do.
    vpc_kernel_personality_calls().clear();
    // Moves the clock by just the sleep that was asked for. The refresh must then be due, for a
    // wake-up too early would be a run for nothing.
    pc_clock_advance_ms(SleepAfterRun());
    pt_kernel();
    EXPECT_EQ(vpc_kernel_count_calls(10), 1);
}

TEST_F(LocalKernel, StatusKeysSelectPagesOnce)
{
    pt_control.key_status[3] = 0x3E00;   // F4 to page 3
    vpc_kernel_personality_calls().clear();
    vpc_kernel_key(kF1);   // page 0 is shown already
    pt_kernel();
    // Choosing the page that is already shown draws nothing. Personality calls 0 to 8 carry the
    // page number, so a count for call 3 is a drawing of page 3.
    EXPECT_EQ(vpc_kernel_count_calls(0), 0);

    vpc_kernel_key(0x3E00);
    pt_kernel();
    EXPECT_EQ(vpc_kernel_count_calls(3), 1);
    EXPECT_EQ(btCurrentStatusLine, 3);
    EXPECT_EQ(+pt_control.pt_current_statusline, 3);

    // Page 8 is the blank one: both status rows are cleared to the plain colour and given back.
    vpc_kernel_key(kF10);
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 8);
    EXPECT_EQ(vpc_screen_text(1, 24, 80), std::string(80, ' '));
    EXPECT_EQ(vpc_screen_text(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(vpc_screen_attr(80, 25), 0x07);

    // With the status line switched off, the page keys change nothing, so page 8 stays selected.
    pt_control.pt_status_on = FALSE;
    vpc_kernel_key(kF1);
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 8);
}

TEST_F(LocalKernel, HotKeysCallThePersonalityAndTheirFunction)
{
    static int nCalls;
    nCalls = 0;
    PTStatAddKey(kAltX);
    pt_control.pt_hot_function[0] = [] { ++nCalls; };
    vpc_kernel_personality_calls().clear();
    vpc_kernel_key(kAltX);
    pt_kernel();
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ((WORD)pt_control.pt_last_hot, kAltX);
    EXPECT_EQ(vpc_kernel_count_calls(21), 1);
    // A hot key is used up by its function and does not also reach the program as input.
    EXPECT_EQ(vpc_kernel_take_events(), "");
}

TEST_F(LocalKernel, NestedRunReturnsAtOnce)
{
    static int nRuns;
    nRuns = 0;
    pt_control.pt_ker_exec = [] {
        ++nRuns;
        // Output from a hook can run the kernel again. The inner call must return at once, or this
        // hook would call itself without end.
        pt_kernel();
    };
    pt_kernel();
    EXPECT_EQ(nRuns, 1);
    EXPECT_FALSE(bKernelActive);
    // The run has set its timer going again, so the next run is not due yet.
    EXPECT_FALSE(PTTimerElapsed(&RunKernelTimer));
}

TEST_F(LocalKernel, ChatKeyDuringAShellCallbackIsRemembered)
{
    static int nChats;
    nChats = 0;
    pt_control.pt_cbefore_chat = [] {
        ++nChats;
        pt_control.pt_chat_active = FALSE;
    };

    // Stands for a shell or chat callback in progress, during which a chat cannot start. The key
    // flips bit 0 of wChatRequest, so two presses cancel out and a third leaves a request
    // standing.
    bShellChatActive = TRUE;
    vpc_kernel_key(kAltC);
    vpc_kernel_key(kAltC);
    pt_kernel();
    EXPECT_EQ(wChatRequest & 1, 0);   // a second press cancels the request

    vpc_kernel_key(kAltC);
    pt_kernel();
    EXPECT_EQ(wChatRequest & 1, 1);
    EXPECT_EQ(nChats, 0);

    bShellChatActive = FALSE;
    // The first run after the callback finds the bit set, holds the chat and clears the bit, so
    // the request is served once.
    pt_kernel();
    EXPECT_EQ(nChats, 1);
    EXPECT_EQ(wChatRequest & 1, 0);
}

TEST_F(LocalKernel, ChatKeyAndEscapeEndARunningChat)
{
    pt_control.pt_chat_active = TRUE;
    vpc_kernel_key(kAltC);
    pt_kernel();
    EXPECT_FALSE(pt_control.pt_chat_active);

    pt_control.pt_chat_active = TRUE;
    vpc_kernel_key(0x011B);
    pt_kernel();
    EXPECT_FALSE(pt_control.pt_chat_active);
    // An Escape that ends a chat is used up and is not passed on to the program.
    EXPECT_EQ(vpc_kernel_take_events(), "");

    vpc_kernel_key(0x011B);   // outside chat, Escape is an ordinary key
    pt_kernel();
    EXPECT_EQ(vpc_kernel_take_events(), "L\x1B");
}

TEST_F(LocalKernel, StatusLineComingBackKeepsTheCursorLineVisible)
{
    // Page 8 gives the program all 25 rows. The text below fills them and leaves the cursor on the
    // last one, which the returning status line needs.
    pt_set_statusline(8);
    PTScrnSetBoundary(1, 1, 80, 25);
    PTScrnSetCursorPos(1, 25);
    PTScrnDisplayString("bottom");
    PTScrnSetCursorPos(7, 25);
    for (int row = 1; row <= 24; ++row) {
        PTScrnSetCursorPos(1, (BYTE)row);
        PTScrnPrintf("row %d", row);
    }
    PTScrnSetCursorPos(7, 25);

    // The status line takes rows 24 and 25. The cursor is on row 25, so the text moves up by two
    // rows: row 3 becomes the top line, and the cursor stays with its text on row 23.
    pt_set_statusline(0);
    EXPECT_EQ(vpc_screen_row(1), "row 3");
    EXPECT_EQ(vpc_screen_row(22), "row 24");
    EXPECT_EQ(vpc_screen_row(23), "bottom");
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btTop, 1);
    EXPECT_EQ(Info.btBottom, 23);
    EXPECT_EQ(Info.btCursorRow, 23);
    EXPECT_EQ(Info.btCursorColumn, 7);
}

TEST_F(LocalKernel, PageOutsideTheRangeBecomesPageZero)
{
    // Starts from another page, so that falling back to page 0 is a real change and has to be
    // drawn.
    pt_set_statusline(3);
    vpc_kernel_personality_calls().clear();
    pt_set_statusline(42);
    EXPECT_EQ(btCurrentStatusLine, 0);
    EXPECT_EQ(vpc_kernel_personality_calls(), std::vector<int>{0});
}

TEST(KernelStartUp, RunsBeforeTheKernelIsInitialisedDoNothing)
{
    // Output during start-up runs the kernel before its clocks are set; such a run must
    // neither count time nor end the call.
    static int nExits;
    nExits = 0;
    pfLogClose = [](INT16) { ++nExits; };
    bPTInitialized = TRUE;
    // A limit of 0 would end the call if this run got as far as the time check, so the exit count
    // shows whether it did.
    pt_control.user_timelimit = 0;
    pt_kernel();
    EXPECT_EQ(nExits, 0);
    EXPECT_EQ(+pt_control.user_timelimit, 0);
    EXPECT_FALSE(bKernelActive);
}

TEST_F(LocalKernel, ASecondSessionDrawsItsStatusLineAgain)
{
    pt_exit(0, FALSE);
    EXPECT_EQ(vpc_kernel_exit().calls, 1);
    // Cleared between the sessions, so the one drawing of page 0 counted below is the second
    // session's own.
    vpc_kernel_personality_calls().clear();
    pt_init();
    EXPECT_EQ(vpc_kernel_count_calls(0), 1);
    EXPECT_EQ(btCurrentStatusLine, 0);
}

TEST_F(LocalKernel, UnassignedKeyFieldsMatchNothing)
{
    ASSERT_EQ(+pt_control.key_status[1], 0);   // the standard keys leave pages 1-6 unset
    // A key word of 0 equals an unset key_status field. If unset fields were compared, this key
    // would choose page 1; instead it goes to the program as NUL and scan code 0.
    vpc_kernel_key(0x0000);
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 0);
    EXPECT_EQ(vpc_kernel_take_events(), "L\0L\0"s);
}

TEST_F(LocalKernel, StatusLineSwitchedBackOnShowsPageZero)
{
    pt_set_statusline(3);
    pt_control.pt_status_on = FALSE;
    // The kernel notices the switch by comparing from run to run, so it needs a run while the line
    // is off. The page number stays at 3 meanwhile, but switching on again starts at page 0.
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 3);
    vpc_kernel_personality_calls().clear();
    pt_control.pt_status_on = TRUE;
    pt_kernel();
    EXPECT_EQ(btCurrentStatusLine, 0);
    EXPECT_EQ(vpc_kernel_count_calls(0), 1);
}

// The real way out: the process ends with the errorlevel.
TEST(KernelExit, ProcessEndsWithTheErrorlevel)
{
    // clang-format off
    struct { uint16_t key; bool carrier_lost; int code; } cases[] = {
        {0, true, 1}, {kAltH, false, 2}, {kAltD, false, 5},
        // clang-format on
    };
    // EXPECT_EXIT runs its block in a child process, so the kit can really end the process there.
    // pt_noexit is cleared after start-up for this. If pt_kernel came back after all, the child
    // would end with 99, which matches none of the cases.
    for (auto c : cases) {
        EXPECT_EXIT(
            {
                static VLine line;
                std::atexit(session_leave_dir);   // the child's scratch directory
                vpc_kernel_start_remote(&line, pdef_portico);
                pt_control.pt_noexit = FALSE;
                if (c.carrier_lost)
                    vline_hang_up(&line);
                else
                    vpc_kernel_key(c.key);
                pt_kernel();
                std::exit(99);
            },
            ::testing::ExitedWithCode(c.code), "")
            << c.code;
    }
}
