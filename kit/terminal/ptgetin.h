// Remote input decoding (PTGETIN).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"

// PC scan codes of the extended keys that pt_get_input delivers.
enum : BYTE {
    kPTKeyF1       = 0x3B,
    kPTKeyF2       = 0x3C,
    kPTKeyF3       = 0x3D,
    kPTKeyF4       = 0x3E,
    kPTKeyF5       = 0x3F,
    kPTKeyF6       = 0x40,
    kPTKeyF7       = 0x41,
    kPTKeyF8       = 0x42,
    kPTKeyF9       = 0x43,
    kPTKeyF10      = 0x44,
    kPTKeyHome     = 0x47,
    kPTKeyUp       = 0x48,
    kPTKeyPageUp   = 0x49,
    kPTKeyLeft     = 0x4B,
    kPTKeyRight    = 0x4D,
    kPTKeyEnd      = 0x4F,
    kPTKeyDown     = 0x50,
    kPTKeyPageDown = 0x51,
    kPTKeyInsert   = 0x52,
    kPTKeyDelete   = 0x53,
    kPTKeyF11      = 0x85,
    kPTKeyF12      = 0x86,
};

// Flags of pt_get_input.
enum : WORD {
    kPTGetInRaw           = 1,  // hand out every queued event unchanged
    kPTGetInNoControlKeys = 2,  // Ctrl-E, Ctrl-X, Ctrl-S, Ctrl-D, Ctrl-G, Ctrl-V stay characters
};

struct tPTKeySequence {
    const char *pszSequence;
    BYTE chScanCode;
    BOOL bControlKey;
};
// The 54 classic sequences, then those today's terminals send for the same keys.
constexpr INT16 kPTKeySequenceCount = 79;
extern const tPTKeySequence aKeySequences[kPTKeySequenceCount];

// An ESC followed within the latency by a letter or digit (not one of the table's own
// ESC-letter keys) is that key with Alt: an extended key with the PC's Alt scan code.
BOOL pt_get_input(tPTInputEvent *pInputEvent, tPTMilliSec TimeToWait, WORD wFlags);
// The PC's scan code of Alt with the letter (either case) or digit; 0 for other characters.
BYTE PTAltScanCode(char ch);
void PTGetInputReset(void);
// Throws away input that was taken from the queue but not yet decoded again.
void PTGetInputDiscard(void);
