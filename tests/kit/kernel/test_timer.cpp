// Timers, sleeping and giving up time slices on the virtual clock.
#include <gtest/gtest.h>

#include <climits>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/idle.h"
#include "support/vpc_plat.h"

namespace {

class TimerTest : public VpcPlatTest {
protected:
    void SetUp() override
    {
        VpcPlatTest::SetUp();
        bPTInitialized = TRUE;
    }
};

TEST_F(TimerTest, DurationsAreWholeFiftyFiveMillisecondTicks)
{
    // clang-format off
    struct Case { tPTMilliSec ms; INT32 ticks; tPTMilliSec left; };
    const Case cases[] = {{0, 0, 0}, {54, 0, 0}, {55, 1, 55}, {100, 1, 55}, {1000, 18, 990},
                          {60000, 1090, 59950}};
    // clang-format on
    for (const Case& c : cases) {
        tPTTimer t;
        PTTimerStart(&t, c.ms);
        EXPECT_EQ(t.lDurationTicks, c.ticks) << c.ms;
        EXPECT_EQ(PTTimerLeft(&t), c.left) << c.ms;
    }
}

TEST_F(TimerTest, ElapsesOnlyWhenMoreThanItsTicksHaveGoneBy)
{
    tPTTimer t;
    PTTimerStart(&t, 1000);
    pc_clock_advance_ticks(18);
    EXPECT_FALSE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 0u);
    pc_clock_advance_ticks(1);
    EXPECT_TRUE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 0u);

    PTTimerStart(&t, 0);
    EXPECT_FALSE(PTTimerElapsed(&t));
    pc_clock_advance_ticks(1);
    EXPECT_TRUE(PTTimerElapsed(&t));
}

TEST_F(TimerTest, AClockThatGoesBackEndsRunningTimers)
{
    pc_clock_set_tick_count(5000);
    tPTTimer t;
    PTTimerStart(&t, 60000);
    EXPECT_FALSE(PTTimerElapsed(&t));
    pc_clock_set_tick_count(4999);
    EXPECT_TRUE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 0u);
}

TEST_F(TimerTest, TickCountWrappingPastTheTopOfItsRangeEndsTheTimer)
{
    pc_clock_set_tick_count(INT_MAX - 10);
    tPTTimer t;
    PTTimerStart(&t, 55 * 5);
    pc_clock_advance_ticks(3);
    EXPECT_FALSE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 2u * 55);
    pc_clock_advance_ticks(20);   // the signed reading wraps to a large negative count
    EXPECT_TRUE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 0u);

    // A long timer whose end lies past the top of the range still counts down.
    pc_clock_set_tick_count(INT_MAX - 10);
    PTTimerStart(&t, 55 * 100);
    EXPECT_FALSE(PTTimerElapsed(&t));
    EXPECT_EQ(PTTimerLeft(&t), 100u * 55);
}

TEST_F(TimerTest, WaitForElapseYieldsUntilDone)
{
    pc_clock_set_idle_step_ms(55);
    tPTTimer t;
    PTTimerStart(&t, 550);
    uint32_t start = pc_bios_tick_count();
    PTTimerWaitForElapse(&t);
    EXPECT_TRUE(PTTimerElapsed(&t));
    EXPECT_EQ(pc_bios_tick_count() - start, 11u);
}

TEST_F(TimerTest, SleepYieldsForItsDuration)
{
    pc_clock_set_idle_step_ms(5);
    pc_idle_reset_counts();
    pt_sleep(0);
    EXPECT_EQ(pc_idle_get_counts().dos_idle, 1u);

    pc_idle_reset_counts();
    uint32_t start = pc_bios_tick_count();
    pt_sleep(1000);
    EXPECT_EQ(pc_bios_tick_count() - start, 19u);
    EXPECT_GT(pc_idle_get_counts().dos_idle, 150u);
}

TEST_F(TimerTest, EveryWaitOnATimerSleepsUntilItElapsesAtMost)
{
    pc_clock_set_idle_step_ms(100);
    // 1000 ms is 18 ticks; the timer elapses at tick 19, the 1044th millisecond.
    pt_sleep(1000);
    EXPECT_EQ(pc_clock_ms(), 1100u);
    EXPECT_EQ(pc_idle_last_wait().limit_ms, 44u);   // the last wait, at 1000 ms

    tPTTimer t;
    PTTimerStart(&t, 550);   // 10 ticks from tick 20: elapsed at tick 31, at 1703 ms
    PTTimerWaitForElapse(&t);
    EXPECT_EQ(pc_idle_last_wait().limit_ms, 1703u - 1700u);   // the last wait, at 1700 ms
}

TEST_F(TimerTest, NoMultitaskerIsFoundAndYieldIsTheDosIdleCall)
{
    PTMultitasker = kPTTaskerWindows;
    PTPlatInit();
    EXPECT_EQ(PTMultitasker, kPTTaskerNone);
    pc_idle_reset_counts();
    PTPlatYield();
    EXPECT_EQ(pc_idle_get_counts().dos_idle, 1u);

    // clang-format off
    struct Case { INT16 tasker; uint32_t dos, windows, desqview; };
    const Case cases[] = {{kPTTaskerDESQview, 0, 0, 1}, {kPTTaskerWindows, 0, 1, 0},
                          {kPTTaskerOS2, 1, 0, 0}, {kPTTaskerNone, 1, 0, 0}};
    // clang-format on
    for (const Case& c : cases) {
        PTMultitasker = c.tasker;
        pc_idle_reset_counts();
        PTPlatYield();
        pc_idle_counts n = pc_idle_get_counts();
        EXPECT_EQ(n.dos_idle, c.dos) << c.tasker;
        EXPECT_EQ(n.windows_release, c.windows) << c.tasker;
        EXPECT_EQ(n.desqview_pause, c.desqview) << c.tasker;
    }
}

TEST(ProcessExit, EndsWithTheCodeAfterTheExitHandlers)
{
    EXPECT_EXIT(
        {
            pc_dos_add_exit_handler([] { fputs("first added\n", stderr); });
            pc_dos_add_exit_handler([] { fputs("last added\n", stderr); });
            PTProcessExit(3);
        },
        ::testing::ExitedWithCode(3), "last added\nfirst added\n");
}

}   // namespace
