// Remote input decoding (PTGETIN).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"

struct tPTKeySequence {
    const char *pszSequence;
    BYTE chScanCode;
    BOOL bControlKey;
};
// The 54 classic sequences, then those today's terminals send for the same keys.
constexpr INT16 kPTKeySequenceCount = 79;
extern const tPTKeySequence aKeySequences[kPTKeySequenceCount];

// The PC's scan code of Alt with the letter (either case) or digit; 0 for other characters.
BYTE PTAltScanCode(char ch);
void PTGetInputReset(void);
// Throws away input that was taken from the queue but not yet decoded again.
void PTGetInputDiscard(void);
