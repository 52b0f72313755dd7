// The PC's clocks on the virtual clock, and the DOS idle call.
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/idle.h"
#include "support/vpc_plat.h"

namespace {

// Drives the tick count, wall time and DOS time from one virtual clock, then checks that the idle
// call moves that clock and calls its hooks. Each fixture test expects to start at zero
// milliseconds and kVpcPlatEpoch, advances the clock by hand, and reads it back through the
// different views. The idle test leaves its results in plain globals, because hooks are bare
// functions without a context argument.
class ClockTest : public VpcPlatTest {};

TEST_F(ClockTest, TicksRunAtEighteenPointTwoHertzFromProgramStart)
{
    EXPECT_EQ(pc_bios_tick_count(), 0u);
    pc_clock_advance_ms(54);
    EXPECT_EQ(pc_bios_tick_count(), 0u);   // a tick is 54.9 ms
    pc_clock_advance_ms(1);
    EXPECT_EQ(pc_bios_tick_count(), 1u);
    pc_clock_advance_ms(1000 - 55);
    EXPECT_EQ(pc_bios_tick_count(), 18u);
    // The count carries on across midnight instead of starting the day again.
    pc_clock_advance_ms(24ull * 3600 * 1000 - 1000);
    EXPECT_EQ(pc_bios_tick_count(), 1573042u);
    // Twice 1573042 is 3146084; the extra tick comes from the fraction of a tick left over after
    // the first day, which must be carried and not dropped.
    pc_clock_advance_ms(24ull * 3600 * 1000);
    EXPECT_EQ(pc_bios_tick_count(), 3146085u);
}

TEST_F(ClockTest, AdvanceTicksMovesByWholeTicksExactly)
{
    for (uint32_t i = 1; i <= 400; ++i) {
        pc_clock_advance_ticks(1);
        ASSERT_EQ(pc_bios_tick_count(), i);
    }
    pc_clock_advance_ms(20);   // part of a tick
    // The 20 ms stay short of a 54.9 ms tick, so only the three whole ticks add to the 400.
    pc_clock_advance_ticks(3);
    EXPECT_EQ(pc_bios_tick_count(), 403u);
}

TEST_F(ClockTest, TickCountCanBeMadeToJumpAndGoBack)
{
    pc_clock_advance_ticks(100);
    pc_clock_set_tick_count(0xFFFFFFFEu);
    EXPECT_EQ(pc_bios_tick_count(), 0xFFFFFFFEu);
    pc_clock_advance_ticks(3);
    EXPECT_EQ(pc_bios_tick_count(), 1u);   // wraps
    pc_clock_set_tick_count(5);
    EXPECT_EQ(pc_bios_tick_count(), 5u);
}

TEST_F(ClockTest, TimeUntilATickOrASecondIsExactAndNeverNegative)
{
    pc_clock_advance_ms(30);
    EXPECT_EQ(pc_clock_ms_until_tick(1), 25u);      // tick 1 comes at 55 ms
    EXPECT_EQ(pc_clock_ms_until_tick(19), 1014u);   // 18.2 a second: tick 19 at 1044 ms
    EXPECT_EQ(pc_clock_ms_until_tick(0), 0u);       // reached
    pc_clock_set_tick_count(0xFFFFFFFFu);
    EXPECT_EQ(pc_clock_ms_until_tick(0xFFFFFFF0u), 0u);   // gone by, not 2^32 ahead
    // Setting the count keeps the 30 ms already spent in the current tick: three ticks last 164.8
    // ms, rounded up to 165, less 30 leaves 135.
    EXPECT_EQ(pc_clock_ms_until_tick(2), 135u);           // 3 ticks ahead, across the wrap

    EXPECT_EQ(pc_clock_ms_until_unix_time(kVpcPlatEpoch + 2), 1970u);
    EXPECT_EQ(pc_clock_ms_until_unix_time(kVpcPlatEpoch), 0u);
    EXPECT_EQ(pc_clock_ms_until_unix_time(kVpcPlatEpoch - 100), 0u);
}

TEST_F(ClockTest, WallClockAndLocalTimeFollowTheVirtualClock)
{
    EXPECT_EQ(pc_clock_unix_time(), kVpcPlatEpoch);
    pc_clock_advance_ms(61500);
    // 61500 ms is 61 whole seconds; the other 500 ms appear only as the 50 hundredths below.
    EXPECT_EQ(pc_clock_unix_time(), kVpcPlatEpoch + 61);

    pc_dos_datetime local{};
    ASSERT_TRUE(pc_clock_local(pc_clock_unix_time(), &local));
    pc_dos_datetime now = pc_dos_get_datetime();
    EXPECT_EQ(now.year, local.year);
    EXPECT_EQ(now.minute, local.minute);
    EXPECT_EQ(now.second, local.second);
    EXPECT_EQ(now.hundredths, 50);
    EXPECT_EQ(pc_clock_make_time(&now), pc_clock_unix_time());
}

TEST_F(ClockTest, RealClockIsBackAfterUseReal)
{
    pc_clock_advance_ms(3600 * 1000);
    pc_clock_use_real();
    EXPECT_FALSE(pc_clock_is_virtual());
    pc_clock_advance_ms(3600 * 1000);   // ignored by the real clock
    // One hour holds about 65543 ticks, so a count below that shows that neither virtual hour
    // reached the real clock.
    EXPECT_LT(pc_bios_tick_count(), 65543u);
}

int g_hook_calls = 0;
uint64_t g_ms_seen_by_hook = 0;
void CountingHook()
{
    ++g_hook_calls;
    g_ms_seen_by_hook = pc_clock_ms();
}
int g_before_calls = 0;
void BeforeHook() { ++g_before_calls; }
void SelfRemovingHook()
{
    ++g_hook_calls;
    // Removes itself while the idle call is going through the hooks, so the list must stand being
    // changed in mid-run.
    pc_idle_remove_hook(SelfRemovingHook);
}

TEST_F(ClockTest, IdleCallStepsTheVirtualClockAndRunsHooksOnce)
{
    pc_idle_add_hook(CountingHook);
    pc_idle_add_hook(CountingHook);   // a second add is harmless
    pc_idle_add_before_wait_hook(BeforeHook);
    pc_dos_idle();
    EXPECT_EQ(pc_clock_ms(), 0u);   // no step set: the clock stands
    pc_clock_set_idle_step_ms(10);
    pc_dos_idle();
    EXPECT_EQ(pc_clock_ms(), 10u);
    EXPECT_EQ(g_ms_seen_by_hook, 10u);   // hooks run after the step
    EXPECT_EQ(g_hook_calls, 2);
    EXPECT_EQ(g_before_calls, 2);
    EXPECT_EQ(pc_idle_get_counts().dos_idle, 2u);

    pc_idle_remove_hook(CountingHook);
    pc_idle_add_hook(SelfRemovingHook);
    pc_dos_idle();
    pc_dos_idle();
    // Two from CountingHook and one from SelfRemovingHook: a single removal undid the double add,
    // and the second idle call found no hook left.
    EXPECT_EQ(g_hook_calls, 3);
}

TEST(MultitaskerServices, NoMultitaskerAnswers)
{
    EXPECT_EQ(pc_desqview_get_version(), 0xFF);
    uint8_t windows = pc_windows_enhanced_check();
    EXPECT_TRUE(windows == 0x00 || windows == 0x80);
}

}   // namespace
