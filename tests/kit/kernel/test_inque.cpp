// The input event queue: ring limits, order, waits with and without a limit.
#include <gtest/gtest.h>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "support/vpc_plat.h"

namespace {

class QueueTest : public VpcPlatTest {
protected:
    void SetUp() override
    {
        VpcPlatTest::SetUp();
        bPTInitialized = TRUE;   // the kit is up; its kernel is not, so pt_kernel returns
        // Lets the virtual clock move 1 ms per idle call, so a wait with a limit can run out.
        pc_clock_set_idle_step_ms(1);
        ASSERT_EQ(PTInQueueAlloc(&hQueue, 128), kPTRCSuccess);
    }
    void TearDown() override
    {
        PTInQueueFree(hQueue);
        VpcPlatTest::TearDown();
    }
    tPTQueueHandle hQueue = nullptr;
};

tPTInputEvent Key(BYTE ch, BOOL bRemote = TRUE)
{
    return tPTInputEvent{kPTEventCharacter, bRemote, ch};
}

TEST_F(QueueTest, HoldsOneEventLessThanItsSlotsAndKeepsTheirOrder)
{
    // A ring of 128 slots keeps one free to tell full from empty, so it takes 127 events. The
    // caller and sysop flag alternates with i, to show that it travels with its own character.
    for (int i = 0; i < 127; ++i) {
        tPTInputEvent e = Key((BYTE)i, (BOOL)(i & 1));
        ASSERT_EQ(PTInQueueAddEvent(hQueue, &e), kPTRCSuccess) << i;
    }
    tPTInputEvent extra = Key('X');
    EXPECT_EQ(PTInQueueAddEvent(hQueue, &extra), kPTRCNoMemory);
    for (int i = 0; i < 127; ++i) {
        tPTInputEvent e{};
        ASSERT_EQ(PTInQueueGetNextEvent(hQueue, &e, 0), kPTRCSuccess);
        EXPECT_EQ(e.chCode, (BYTE)i);
        EXPECT_EQ(e.bRemote, (BOOL)(i & 1));
    }
    EXPECT_FALSE(PTInQueueWaiting(hQueue));
    // The ring goes on working after its indices wrap.
    for (int round = 0; round < 300; ++round) {
        // The 300 rounds of one add and one take carry both indices round the 128 slots more than
        // twice. The cast lets the character start again at 0 after 255.
        tPTInputEvent in = Key((BYTE)round), out{};
        ASSERT_EQ(PTInQueueAddEvent(hQueue, &in), kPTRCSuccess);
        ASSERT_EQ(PTInQueueGetNextEvent(hQueue, &out, 0), kPTRCSuccess);
        ASSERT_EQ(out.chCode, (BYTE)round);
    }
}

TEST_F(QueueTest, NullHandleOrEventIsUnsupported)
{
    tPTInputEvent e = Key('a');
    EXPECT_EQ(PTInQueueAddEvent(nullptr, &e), kPTRCUnsupported);
    EXPECT_EQ(PTInQueueAddEvent(hQueue, nullptr), kPTRCUnsupported);
    EXPECT_EQ(PTInQueueGetNextEvent(nullptr, &e, 0), kPTRCUnsupported);
    EXPECT_FALSE(PTInQueueWaiting(nullptr));
}

TEST_F(QueueTest, ActivityTimeIsRefreshedEvenByADroppedEvent)
{
    EXPECT_EQ(PTInQueueGetLastActivity(hQueue), (INT32)kVpcPlatEpoch);
    for (int i = 0; i < 127; ++i) {
        tPTInputEvent e = Key('k');
        PTInQueueAddEvent(hQueue, &e);
    }
    // The queue is full by now. The event added after these 30 seconds is refused, yet the
    // activity time still moves: a key that finds no room is a sign of life all the same.
    pc_clock_advance_ms(30000);
    tPTInputEvent e = Key('z');
    ASSERT_EQ(PTInQueueAddEvent(hQueue, &e), kPTRCNoMemory);
    EXPECT_EQ(PTInQueueGetLastActivity(hQueue), (INT32)kVpcPlatEpoch + 30);
    pc_clock_advance_ms(5000);
    PTInQueueResetLastActivity(hQueue);
    EXPECT_EQ(PTInQueueGetLastActivity(hQueue), (INT32)kVpcPlatEpoch + 35);
    PTInQueueEmpty(hQueue);
    EXPECT_FALSE(PTInQueueWaiting(hQueue));
}

// Adds a key once the idle call has run a number of times, as the kernel would
// when a byte arrives.
int g_idle_calls_until_key = 0;
void KeyArrivesLater()
{
    if (--g_idle_calls_until_key == 0) {
        tPTInputEvent e = Key('q');
        PTInQueueAddEvent(hPTInputQueue, &e);
    }
}

TEST_F(QueueTest, WaitWithoutLimitLastsUntilAnEventArrives)
{
    // 0 and kPTNoTimeout both mean a wait without end, so both must outlast the same 5000 idle
    // calls.
    for (tPTMilliSec limit : {tPTMilliSec(0), kPTNoTimeout}) {
        // The hook adds its key to the kit's global queue, so the global has to point at the queue
        // being waited on.
        hPTInputQueue = hQueue;
        g_idle_calls_until_key = 5000;   // far beyond any time limit
        pc_idle_add_hook(KeyArrivesLater);
        tPTInputEvent e{};
        ASSERT_EQ(PTInQueueGetNextEvent(hQueue, &e, limit), kPTRCSuccess);
        EXPECT_EQ(e.chCode, 'q');
        EXPECT_EQ(g_idle_calls_until_key, 0);
        pc_idle_remove_hook(KeyArrivesLater);
    }
}

TEST_F(QueueTest, WaitWithLimitTimesOutOnceMoreThanItsTicksHavePassed)
{
    // A BIOS tick is about 55 ms, so the first tick to pass here is a short one. That is why the
    // wait asks for more ticks than its limit: it may run long, but does not end early.
    pc_clock_advance_ms(20);   // start part-way through a tick
    uint32_t start = pc_bios_tick_count();
    tPTInputEvent e{};
    // 100 ms is 1 tick, elapsed when more than 1 tick has gone by.
    EXPECT_EQ(PTInQueueGetNextEvent(hQueue, &e, 100), kPTRCTimeout);
    EXPECT_EQ(pc_bios_tick_count() - start, 2u);
    // Under a tick: elapsed on the next tick.
    start = pc_bios_tick_count();
    // 54 ms is zero whole ticks, so the wait ends as soon as one tick has passed.
    EXPECT_EQ(PTInQueueGetNextEvent(hQueue, &e, 54), kPTRCTimeout);
    EXPECT_EQ(pc_bios_tick_count() - start, 1u);
}

TEST_F(QueueTest, AnEventWaitingIsTakenWithoutWaiting)
{
    tPTInputEvent in{kPTEventExtendedKey, FALSE, 0x48}, out{};
    PTInQueueAddEvent(hQueue, &in);
    pc_idle_reset_counts();
    ASSERT_EQ(PTInQueueGetNextEvent(hQueue, &out, 100), kPTRCSuccess);
    EXPECT_EQ(out.nType, kPTEventExtendedKey);
    EXPECT_EQ(out.bRemote, FALSE);
    EXPECT_EQ(out.chCode, 0x48);
    // No idle call was made, so the event was taken before the wait began.
    EXPECT_EQ(pc_idle_get_counts().dos_idle, 0u);
}

void ShutdownFreesTheQueue()
{
    PTInQueueFree(hPTInputQueue);
    hPTInputQueue = nullptr;
}

// The handle is passed by value, so the waiting call still holds it after the hook has freed the
// queue and cleared the global. It has to return kPTRCNothingWaiting instead of going on with a
// freed ring.
TEST(QueueShutdown, AWaitOnTheKitsQueueEndsWhenShutdownFreesIt)
{
    pc_clock_use_virtual(kVpcPlatEpoch);
    bPTInitialized = TRUE;
    ASSERT_EQ(PTInQueueAlloc(&hPTInputQueue, 16), kPTRCSuccess);
    pc_idle_add_hook(ShutdownFreesTheQueue);
    tPTInputEvent e{};
    EXPECT_EQ(PTInQueueGetNextEvent(hPTInputQueue, &e, kPTNoTimeout), kPTRCNothingWaiting);
    EXPECT_EQ(hPTInputQueue, nullptr);
    pc_idle_remove_hook(ShutdownFreesTheQueue);
    pc_clock_use_real();
}

TEST(QueueAlloc, SizesThatCannotHoldAnEventAreRefused)
{
    for (INT16 size : {INT16(1), INT16(0), INT16(-5)}) {
        // A handle that is not null to begin with, so the null found afterwards must have been
        // written by the refused call.
        tPTQueueHandle h = reinterpret_cast<tPTQueueHandle>(1);
        EXPECT_EQ(PTInQueueAlloc(&h, size), kPTRCNoMemory) << size;
        EXPECT_EQ(h, nullptr);
    }
    tPTQueueHandle h = nullptr;
    // Two slots are the smallest ring that works: one event fits and the second is refused.
    ASSERT_EQ(PTInQueueAlloc(&h, 2), kPTRCSuccess);
    tPTInputEvent e{kPTEventCharacter, TRUE, 'a'};
    EXPECT_EQ(PTInQueueAddEvent(h, &e), kPTRCSuccess);
    EXPECT_EQ(PTInQueueAddEvent(h, &e), kPTRCNoMemory);
    PTInQueueFree(h);
}

}   // namespace
