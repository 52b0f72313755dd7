// Shutdown: the caller's time, the message, hang-up, closing down, pt_noexit, the
// at-exit road and the errorlevels of the exit reasons.
#include <cstring>
#include <filesystem>
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "session_fixture.h"

namespace {

// Rows are searched one at a time, so a text that wraps over two rows is not found. The hooks
// below call this while pt_exit is still running, the moment at which the message can be seen.
bool ScreenShows(const char* pszText)
{
    for (int nRow = 1; nRow <= 25; ++nRow)
        if (session_screen_row(nRow).find(pszText) != std::string::npos)
            return true;
    return false;
}

}   // namespace

class Shutdown : public SessionTest {};

TEST_F(Shutdown, LocalExitShowsItsMessageAndEndsWithTheCode)
{
    // Here pt_exit ends the process, so it runs in a child and the parent judges the exit code and
    // the output.
    SessionChild r = session_run_child([] {
        StartLocal();
        // The log-close hook runs while the message is up.
        pfLogClose = [](INT16 nCode) {
            // The hook prints the code it was handed and then 1 or 0 for the message, so "0 1|"
            // proves both at once.
            std::printf("%d %d|", nCode, ScreenShows("Program is exiting...") ? 1 : 0);
        };
        pt_exit(0, FALSE);
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "0 1|");

    r = session_run_child([] {
        StartLocal();
        pt_exit(7, FALSE);
    });
    EXPECT_EQ(r.exit_code, 7);
}

TEST_F(Shutdown, TimeHeldBackComesBackAndTheSysopsChangesCountAsUsed)
{
    // 60 minutes, at most 30 in the door, 10 minutes spent; the kernel has counted the
    // 30 down to 20, and the sysop may have added or taken minutes.
    struct Case {
        INT16 nLimitAtExit;
        INT16 nLimitAfter;
        WORD wUsedAfter;
    };
    // At the start 60 - 30 = 30 minutes are held back, and the exit adds them again: 20 + 30 = 50.
    // The used time moves only by the gap to the 20 minutes that the clock alone would leave: 25
    // is five more, so 100 becomes 95, and 17 is three less, so it becomes 103.
    for (const Case& c : {Case{20, 50, 100}, Case{25, 55, 95}, Case{17, 47, 103}}) {
        SessionChild r = session_run_child([&] {
            pt_control.pt_maxtime = 30;
            pt_control.user_time_used = 100;
            StartLocal();
            // The 30 seconds on top must not count as a minute: 20 left still has to give 100
            // used.
            pc_clock_advance_ms(10 * 60 * 1000 + 30 * 1000);
            // Written directly once start-up has applied the maximum; it stands for the countdown
            // and the sysop's changes together.
            pt_control.user_timelimit = c.nLimitAtExit;
            pt_control.pt_noexit = TRUE;
            pt_exit(0, FALSE);
            std::printf("%d %u", pt_control.user_timelimit, pt_control.user_time_used);
        });
        EXPECT_EQ(r.out, std::to_string(c.nLimitAfter) + ' ' + std::to_string(c.wUsedAfter));
    }
}

TEST_F(Shutdown, HangUpDrainsDropsDtrAndRaisesItAgain)
{
    StartRemote();
    // A lambda without captures can reach a static but not an ordinary local, so this is how the
    // result gets out of the hook.
    static bool bMessageShown = false;
    pfLogClose = [](INT16) { bMessageShown = ScreenShows("Ending call..."); };
    pt_control.pt_noexit = TRUE;
    // With pt_noexit set the call returns, and the closed state can be checked in this same
    // process.
    pt_exit(2, TRUE);

    EXPECT_TRUE(bMessageShown);
    EXPECT_EQ(line.dtr_lowered, 1);
    EXPECT_FALSE(line.carrier);
    EXPECT_FALSE(bPTInitialized);
    EXPECT_EQ(hSerialPort, nullptr);
    EXPECT_EQ(hPTInputQueue, nullptr);
}

TEST_F(Shutdown, CallerWhoKeepsCarrierIsLeftAfterFiveSeconds)
{
    // The line ignores the drop of DTR, so carrier never goes away and the wait for it has to end
    // on its own limit.
    line.hang_up_on_dtr_low = false;
    StartRemote();
    pt_control.pt_noexit = TRUE;
    const uint64_t nStart = pc_clock_ms();
    pt_exit(2, TRUE);
    const uint64_t nWaited = pc_clock_ms() - nStart;   // virtual time only
    EXPECT_GE(nWaited, 5000u);
    EXPECT_LE(nWaited, 7000u);
    EXPECT_EQ(line.dtr_lowered, 1);
    EXPECT_TRUE(line.carrier);
}

TEST_F(Shutdown, NoHangUpTextStillHangsUp)
{
    StartRemote();
    pt_control.pt_hanging_up = nullptr;
    // Starts as true, so that a hook that never ran fails the test instead of passing it.
    static bool bBox = true;
    // Both messages are looked for: a null hang-up text must not bring up the ordinary exit
    // message in its place.
    pfLogClose = [](INT16) { bBox = ScreenShows("Ending call...") || ScreenShows("exiting"); };
    pt_control.pt_noexit = TRUE;
    pt_exit(2, TRUE);
    EXPECT_FALSE(bBox);
    EXPECT_EQ(line.dtr_lowered, 1);
}

TEST_F(Shutdown, WithoutHangUpTheLineStaysUp)
{
    StartRemote();
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    // The second argument decides: with TRUE the tests above count one drop of DTR, with FALSE
    // none.
    EXPECT_EQ(line.dtr_lowered, 0);
    EXPECT_TRUE(line.carrier);
}

// The line's own buffer (TELNET escaping, UTF-8) holds the last screen for a slow
// caller: the exit waits for it as for the driver's, within the same limit.
VLine* g_pDraining;
int g_nPassesOn;
TEST_F(Shutdown, ExitWaitsForWhatTheLineItselfStillHolds)
{
    StartRemote();
    g_pDraining = &line;
    g_nPassesOn = 0;
    // The far end takes one byte while the door sleeps.
    pc_idle_add_before_wait_hook([] {
        // The test against zero keeps the count from wrapping below it, and the null test lets the
        // second half switch the hook off.
        if (g_pDraining != nullptr && g_pDraining->unsent > 0) {
            --g_pDraining->unsent;
            ++g_nPassesOn;
        }
    });
    // At one byte a wait, five bytes need five waits; a count of 5 with nothing unsent shows that
    // the exit stayed until the last byte had gone.
    line.unsent = 5;
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_EQ(line.unsent, 0u);
    EXPECT_EQ(g_nPassesOn, 5);

    // A line that never passes it on is given up after the limit, as the driver is.
    StartRemote();
    // The hook stays registered, but with a null pointer it does nothing, so the five bytes never
    // move.
    g_pDraining = nullptr;
    line.unsent = 5;
    const uint64_t uStart = pc_clock_ms();
    pt_exit(0, FALSE);
    EXPECT_GE(pc_clock_ms() - uStart, 10000u);
    EXPECT_LT(pc_clock_ms() - uStart, 12000u);
}

TEST_F(Shutdown, NoExitReturnsAndASecondExitRunsAWholeSessionAgain)
{
    static int nBeforeExit = 0;
    StartLocal();
    pt_control.pt_before_exit = [] { ++nBeforeExit; };
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_FALSE(bPTInitialized);
    EXPECT_EQ(hPTInputQueue, nullptr);
    for (char* pszLine : apszDropFileInfo)
        EXPECT_EQ(pszLine, nullptr);

    // The session is already closed here, yet the before-exit hook has to run again, which makes
    // the count 2, and the state must end up closed once more.
    pt_exit(0, FALSE);
    EXPECT_EQ(nBeforeExit, 2);
    EXPECT_FALSE(bPTInitialized);
    EXPECT_EQ(hPTInputQueue, nullptr);
}

TEST_F(Shutdown, NestedExitReturnsAtOnce)
{
    static int nLogCloses = 0;
    StartLocal();
    pt_control.pt_noexit = TRUE;
    // The hook calls pt_exit from inside pt_exit. If the inner call did not return at once, it
    // would run this hook again without end; one log close shows that only the outer call did the
    // work.
    pt_control.pt_before_exit = [] { pt_exit(5, TRUE); };
    pfLogClose = [](INT16) { ++nLogCloses; };
    pt_exit(0, FALSE);
    EXPECT_EQ(nLogCloses, 1);
    EXPECT_FALSE(bExitInProgress);
}

TEST_F(Shutdown, ForcedSpeedIsNotWrittenBack)
{
    vline_attach(&line, 0);
    pt_control.pt_disable = PT_NO_DROP_FILE;
    pt_control.baud = 2400;   // as a drop file would leave it
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    // Set by hand after pt_init, because no drop file is read here. The session ran at 2400, and
    // the exit leaves 1200 in baud.
    dwFileBPS = 1200;   // the drop file's own speed, before the forced one
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_EQ(+pt_control.baud, 1200u);
}

TEST_F(Shutdown, ProgramEndingByAnotherRoadClosesTheSessionButKeepsItsExitCode)
{
    struct Case {
        BYTE btEnable;
        BYTE btLevel7;
        const char* pszPassed;
    };
    // Without custom errorlevels the log hook is handed 6; with them it gets entry 7 of the table,
    // here 17. The process itself ends with 42 both times.
    for (const Case& c : {Case{0, 17, "6"}, Case{1, 17, "17"}}) {
        SessionChild r = session_run_child([&] {
            pt_control.pt_errorlevel[0] = c.btEnable;
            pt_control.pt_errorlevel[7] = c.btLevel7;
            StartLocal();
            pfLogClose = [](INT16 nCode) { std::printf("%d", nCode); };
            // std::exit runs the registered at-exit functions, and the session is closed from
            // there, without a call to pt_exit by the door.
            std::exit(42);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 42);
        EXPECT_EQ(r.out, c.pszPassed);
    }
}

TEST_F(Shutdown, AtExitCallbackDoesNothingAfterANormalExit)
{
    SessionChild r = session_run_child([] {
        StartLocal();
        // The brackets set each call apart: a second close from the at-exit road would add another
        // pair after "[3]".
        pfLogClose = [](INT16 nCode) { std::printf("[%d]", nCode); };
        pt_exit(3, FALSE);
    });
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "[3]");
}

TEST_F(Shutdown, ExitReasonsGiveTheirErrorlevels)
{
    struct Case {
        BYTE btReason;
        BYTE btEnable;
        int nCode;
    };
    for (const Case& c : {Case{kPTExitCarrierLost, 0, 1}, Case{kPTExitCarrierLost, 1, 10},
                          Case{kPTExitSysopHangup, 0, 2}, Case{kPTExitTimeUsedUp, 0, 3},
                          Case{kPTExitInactivity, 1, 13}, Case{kPTExitDropToBBS, 0, 5}}) {
        SessionChild r = session_run_child([&] {
            pt_control.pt_errorlevel[0] = c.btEnable;
            // Entries 2 to 6 become 10 to 14. Carrier loss then gives entry 2, which is 10, and
            // inactivity entry 5, which is 13; with entry 0 at zero the built-in codes 1, 2, 3 and
            // 5 apply.
            for (int i = 2; i <= 6; ++i)
                pt_control.pt_errorlevel[i] = static_cast<BYTE>(8 + i);
            StartRemote();
            PTKrnlForcePorticoShutdown(c.btReason);
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, c.nCode) << int(c.btReason);
    }
}

TEST_F(Shutdown, ReturnsToTheOriginalDirectoryAndFreesItsName)
{
    StartLocal();
    std::filesystem::create_directory("WORK");
    std::filesystem::current_path("WORK");
    // A heap copy, because the exit frees the name and leaves the pointer null. It is set after
    // the move into WORK, so the return is a real change of directory.
    szOriginalDir = strdup(session_dir().c_str());
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_EQ(szOriginalDir, nullptr);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(session_dir()));
}
