// Input event queue (PTINQUE): a ring of events filled by the kernel and emptied by
// the input operations.
#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/session/pttypes.h"
#include "kit/kernel/ptinque.h"

#include <cstdlib>

#include "pc/clock.h"

// Events are copied in at nInIndex and out at nOutIndex, and both indices wrap at nQueueSize.
// Equal indices mean an empty ring, so one slot stays unused to tell a full ring from an empty
// one. Reading from an empty ring runs the kernel until an event arrives, the time runs out or the
// kit's own queue goes away. Adding an event also stamps the last activity time, which reading
// leaves alone.
tPTQueueHandle hPTInputQueue = nullptr;

static INT32 PTInQueueNow(void)
{
    return (INT32)pc_clock_unix_time();
}

tPTResult PTInQueueAlloc(tPTQueueHandle* phQueue, INT16 nSize)
{
    *phQueue = nullptr;
    // A ring needs two slots to hold one event.
    if (nSize < 2) return kPTRCNoMemory;
    tPTInputQueue* pQueue = (tPTInputQueue*)calloc(1, sizeof(tPTInputQueue));
    if (pQueue == nullptr) return kPTRCNoMemory;
    pQueue->paEvents = (tPTInputEvent*)calloc((size_t)nSize, sizeof(tPTInputEvent));
    if (pQueue->paEvents == nullptr) {
        free(pQueue);
        return kPTRCNoMemory;
    }
    pQueue->nQueueSize = nSize;
    pQueue->nInIndex = 0;
    pQueue->nOutIndex = 0;
    pQueue->LastActivityTime = PTInQueueNow();
    *phQueue = pQueue;
    return kPTRCSuccess;
}

void PTInQueueFree(tPTQueueHandle hQueue)
{
    if (hQueue == nullptr) return;
    // The array goes first, as its pointer is lost with the header.
    free(hQueue->paEvents);
    free(hQueue);
}

tPTResult PTInQueueAddEvent(tPTQueueHandle hQueue, const tPTInputEvent* pEvent)
{
    if (hQueue == nullptr || pEvent == nullptr) return kPTRCUnsupported;
    // A key that is then dropped still counts as activity.
    hQueue->LastActivityTime = PTInQueueNow();
    // With nQueueSize 4 and nInIndex 3, nNext is 0; if nOutIndex is also 0, three events are held
    // and the new one is refused, leaving the older ones intact.
    INT16 nNext = (INT16)((hQueue->nInIndex + 1) % hQueue->nQueueSize);
    if (nNext == hQueue->nOutIndex) return kPTRCNoMemory;
    hQueue->paEvents[hQueue->nInIndex] = *pEvent;
    hQueue->nInIndex = nNext;
    return kPTRCSuccess;
}

tPTResult PTInQueueGetNextEvent(tPTQueueHandle hQueue, tPTInputEvent* pEvent,
                                tPTMilliSec Timeout)
{
    if (hQueue == nullptr || pEvent == nullptr) return kPTRCUnsupported;
    if (hQueue->nInIndex == hQueue->nOutIndex) {
        tPTTimer Timer;
        // A Timeout of 0 waits without limit, just as kPTNoTimeout does; it is not a poll. A
        // caller that must not block checks PTInQueueWaiting first.
        BOOL bTimed = (Timeout != 0 && Timeout != kPTNoTimeout);
        if (bTimed) PTTimerStart(&Timer, Timeout);
        // The kernel may end the session while we wait (carrier lost with pt_noexit
        // set), and shutdown frees the kit's queue: then stop before touching it.
        BOOL bKitQueue = (hQueue == hPTInputQueue);
        for (;;) {
            pt_kernel();
            // Only the handles are compared, so a freed queue is not read.
            if (bKitQueue && hPTInputQueue != hQueue) return kPTRCNothingWaiting;
            // Tested before the timer, so an event arriving as the time runs out is still
            // returned.
            if (hQueue->nInIndex != hQueue->nOutIndex) break;
            if (bTimed && PTTimerElapsed(&Timer)) return kPTRCTimeout;
            if (bTimed) PTTimerWake(&Timer);
            pt_sleep(0);
            if (bKitQueue && hPTInputQueue != hQueue) return kPTRCNothingWaiting;
        }
    }
    *pEvent = hQueue->paEvents[hQueue->nOutIndex];
    hQueue->nOutIndex = (INT16)((hQueue->nOutIndex + 1) % hQueue->nQueueSize);
    return kPTRCSuccess;
}

tPTResult PTInQueuePutBack(tPTQueueHandle hQueue, const tPTInputEvent* paEvents, INT16 nCount)
{
    if (hQueue == nullptr || nCount < 0 || (nCount > 0 && paEvents == nullptr)) return kPTRCUnsupported;
    if (nCount == 0) return kPTRCSuccess;
    const INT32 nWaiting =
        (hQueue->nInIndex - hQueue->nOutIndex + hQueue->nQueueSize) % hQueue->nQueueSize;
    const INT32 nTotal = nWaiting + nCount;
    // The ring grows to hold them all rather than drop what the caller typed.
    const INT32 nSize = nTotal + 1 > hQueue->nQueueSize ? nTotal + 1 : hQueue->nQueueSize;
    if (nSize > 0x7FFF) return kPTRCNoMemory;
    tPTInputEvent* paNew = (tPTInputEvent*)calloc((size_t)nSize, sizeof(tPTInputEvent));
    if (paNew == nullptr) return kPTRCNoMemory;
    for (INT16 i = 0; i < nCount; ++i) paNew[i] = paEvents[i];
    for (INT32 i = 0; i < nWaiting; ++i)
        paNew[nCount + i] = hQueue->paEvents[(hQueue->nOutIndex + i) % hQueue->nQueueSize];
    free(hQueue->paEvents);
    hQueue->paEvents = paNew;
    hQueue->nQueueSize = (INT16)nSize;
    hQueue->nOutIndex = 0;
    hQueue->nInIndex = (INT16)nTotal;
    return kPTRCSuccess;
}

BOOL PTInQueueWaiting(tPTQueueHandle hQueue)
{
    if (hQueue == nullptr) return FALSE;
    return hQueue->nInIndex != hQueue->nOutIndex;
}

BOOL PTInQueueFull(tPTQueueHandle hQueue)
{
    // Null reports full here and nothing waiting in PTInQueueWaiting.
    if (hQueue == nullptr) return TRUE;
    return (hQueue->nInIndex + 1) % hQueue->nQueueSize == hQueue->nOutIndex;
}

void PTInQueueEmpty(tPTQueueHandle hQueue)
{
    // Each read follows a successful PTInQueueWaiting, so the 0 timeout never starts a wait.
    if (hQueue == nullptr) return;
    tPTInputEvent Dummy;
    while (PTInQueueWaiting(hQueue)) PTInQueueGetNextEvent(hQueue, &Dummy, 0);
}

INT32 PTInQueueGetLastActivity(tPTQueueHandle hQueue)
{
    if (hQueue == nullptr) return 0;
    return hQueue->LastActivityTime;
}

void PTInQueueResetLastActivity(tPTQueueHandle hQueue)
{
    if (hQueue == nullptr) return;
    hQueue->LastActivityTime = PTInQueueNow();
}
