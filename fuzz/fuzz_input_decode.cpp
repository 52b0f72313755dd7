// Feeds bytes from the caller's line to the remote input decoder: whatever arrives, every
// call returns, every event is a character or an extended key, and nothing is left behind.
//
// The first byte picks the decoder flags (bits 0-1) and how often the latency is let run
// out (bits 2-4); the rest arrives in bursts of up to 64 bytes.
#include <cstddef>
#include <cstdint>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptgetin.h"
#include "pc/clock.h"

namespace {

void SetUpOnce()
{
    static bool bDone = false;
    if (bDone) return;
    bDone = true;
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(5);
    bPTInitialized = TRUE;
    bKernelActive = TRUE;   // only the decoder runs; the bytes are queued here
    pt_control.baud = 0;
    PTInQueueAlloc(&hPTInputQueue, 128);
}

void CheckEvent(const tPTInputEvent &Event)
{
    if (Event.nType != kPTEventCharacter && Event.nType != kPTEventExtendedKey) __builtin_trap();
}

void Drain(WORD wFlags)
{
    // Each call takes at least one queued event, so this ends.
    for (int nCall = 0; nCall < 200 && PTInQueueWaiting(hPTInputQueue); ++nCall) {
        tPTInputEvent Event{};
        if (pt_get_input(&Event, 0, wFlags)) CheckEvent(Event);
    }
    if (PTInQueueWaiting(hPTInputQueue)) __builtin_trap();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SetUpOnce();
    PTInQueueEmpty(hPTInputQueue);
    PTGetInputDiscard();
    PTGetInputReset();
    if (size == 0) return 0;

    const WORD wFlags = data[0] & 0x03;
    const unsigned nLetRunEvery = ((data[0] >> 2) & 0x07) + 1;
    unsigned nBurst = 0;
    for (size_t nPos = 1; nPos < size; ++nBurst) {
        for (int n = 0; n < 64 && nPos < size; ++n, ++nPos) {
            tPTInputEvent Event{kPTEventCharacter, TRUE, data[nPos]};
            PTInQueueAddEvent(hPTInputQueue, &Event);
        }
        Drain(wFlags);
        if (nBurst % nLetRunEvery == 0) {
            pc_clock_advance_ms(300);
            tPTInputEvent Event{};
            if (pt_get_input(&Event, 60, wFlags)) CheckEvent(Event);
        }
    }
    // Once the latency is over, everything comes out in a bounded number of calls.
    pc_clock_advance_ms(300);
    int nCalls = 0;
    for (tPTInputEvent Event{}; pt_get_input(&Event, 0, wFlags); ++nCalls) {
        CheckEvent(Event);
        if (nCalls > 1000) __builtin_trap();
    }
    return 0;
}
