// The kit's width names and the result codes of its internal operations.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t  BYTE;
typedef int8_t   INT8;
typedef uint8_t  BOOL;   // a byte flag: 0 false, anything else true
typedef uint16_t WORD;
typedef int16_t  INT16;
typedef uint32_t DWORD;
typedef int32_t  INT32;

// The longest path the platform takes, with its terminator.
constexpr size_t kPTMaxPath = 4096;

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

// Result codes of the kit's internal operations.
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
typedef INT16 tPTResult;
