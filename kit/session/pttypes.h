// The result codes of the kit's internal operations; the width names (BYTE, WORD, ...)
// come with the public header.
#pragma once

#include <portico/portico.h>

// Result codes of the kit's internal operations.
// clang-format off
enum : INT16 {
    kPTRCSuccess        = 0,
    kPTRCGeneralFailure = 1,
    kPTRCNoMemory       = 2,
    kPTRCNothingWaiting = 3,
    kPTRCNotFound       = 4,
    kPTRCNoMoreEntries  = 5,
    kPTRCNoPortAddress  = 6,
    kPTRCNoUART         = 7,
    kPTRCUnsupported    = 8,
    kPTRCTooLong        = 10,
    kPTRCTimeout        = 11,
};
// clang-format on
typedef INT16 tPTResult;
