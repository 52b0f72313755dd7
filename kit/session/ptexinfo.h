// EXITINFO.BBS: the binary drop file in its four record forms (basic, long, basic with
// the extended part, and the RemoteAccess 2 record), told apart by the file's size.
#pragma once

#include <cstdio>

#include "kit/session/pttypes.h"

// clang-format off
constexpr INT16 kPTExitInfoBasicSize    = 476;
constexpr INT16 kPTExitInfoMinimumSize  = 452;
constexpr INT16 kPTExitInfoLongMaxSize  = 902;
constexpr INT16 kPTExitInfoExtendedSize = 1017;
constexpr INT16 kPTExitInfoRA2Size      = 2363;
// clang-format on

extern BYTE *pExitInfoRecord;      // 902 bytes: the basic or long record
extern BYTE *pExtendedExitInfo;    // 1017 bytes: the part after a 476-byte basic record
extern BYTE *pRA2ExitInfoRecord;   // 2363 bytes: the RemoteAccess 2 record

// Allocates pExitInfoRecord (zero-filled), reads nCount bytes into it and fills the
// members of the basic record. TRUE when allocated and exactly nCount bytes were read.
BOOL PTReadExitInfoPrimitive(FILE *pfFile, INT16 nCount);

// Patches the members of the basic record (with the time-limit adjustment) into
// pExitInfoRecord, writes nCount bytes at the current position and frees the buffer.
BOOL PTWriteExitInfoPrimitive(FILE *pfFile, INT16 nCount);

// Opens szExitinfoBBSPath + EXITINFO.BBS, picks the form by size and reads it.
// On success pt_info_type holds the form's value; otherwise it is left alone.
BOOL PTReadExitInfo(void);

// Writes the record read at start-up back over EXITINFO.BBS in place. bHangUp is stored
// in the long form's hang-up byte.
BOOL PTWriteExitInfo(BOOL bHangUp);   // FALSE when the file could not be written

// Frees whichever record buffers are still held.
void PTFreeExitInfo(void);
