// Input event queue (PTINQUE).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptplat.h"

struct tPTInputQueue {
    tPTInputEvent* paEvents;
    INT16 nQueueSize;
    INT16 nInIndex;
    INT16 nOutIndex;
    INT32 LastActivityTime;   // seconds since 1970
};
typedef tPTInputQueue* tPTQueueHandle;

// The kit's one input queue, made by start-up and freed at exit.
extern tPTQueueHandle hPTInputQueue;

tPTResult PTInQueueAlloc(tPTQueueHandle* phQueue, INT16 nSize);
void PTInQueueFree(tPTQueueHandle hQueue);
tPTResult PTInQueueAddEvent(tPTQueueHandle hQueue, const tPTInputEvent* pEvent);
tPTResult PTInQueueGetNextEvent(tPTQueueHandle hQueue, tPTInputEvent* pEvent,
                                tPTMilliSec Timeout);
// Puts events taken from the queue back in front of those still waiting, in order; the
// queue grows when they do not fit.
tPTResult PTInQueuePutBack(tPTQueueHandle hQueue, const tPTInputEvent* paEvents, INT16 nCount);
BOOL PTInQueueWaiting(tPTQueueHandle hQueue);
// TRUE when one more event would not fit.
// clang-format off
BOOL      PTInQueueFull(tPTQueueHandle hQueue);
void      PTInQueueEmpty(tPTQueueHandle hQueue);
INT32     PTInQueueGetLastActivity(tPTQueueHandle hQueue);
void      PTInQueueResetLastActivity(tPTQueueHandle hQueue);
// clang-format on
