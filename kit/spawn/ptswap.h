// Swap engine and resident stub (PTSWAP): the program's memory image goes out to EMS or
// a swap file, a small stub takes its place while a child runs in the memory set free,
// and the image comes back byte for byte.
#pragma once

#include "kit/session/pttypes.h"

// One entry of the engine's vector table.
#pragma pack(push, 1)
struct tPTSwapVector {
    BYTE btVector;
    BYTE btKind;
    WORD wSegment;
    WORD wOffset;
};
#pragma pack(pop)
static_assert(sizeof(tPTSwapVector) == 6);

// Kinds: during the child's run the vector keeps its value from before the spawn (0) or
// points at an IRET (1); 2 is a free slot, 3 ends the table.
// clang-format off
enum : BYTE {
    kPTVectorFrozen = 0,
    kPTVectorIret   = 1,
    kPTVectorFree   = 2,
    kPTVectorEnd    = 3,
};
// clang-format on
inline constexpr int kPTSwapVectorEntries = 21;
// Built in: vectors 00h, 01h, 02h, 03h, 1Bh and 23h of kind 1, 14 free slots, the end.
extern tPTSwapVector aPTSwapVectors[kPTSwapVectorEntries];

// The stub: 3FDh bytes copied to PSP:0100h, over the start of the program's image.
inline constexpr WORD kPTStubSize = 0x3FD;
inline constexpr WORD kPTStubIret = 0x04FC;      // PSP offset of the stub's IRET
inline constexpr WORD kPTStubMessage = 0x026C;   // "spawn error\r\n"
inline constexpr WORD kPTStubSwapName = 0x01CF;
inline constexpr WORD kPTStubNameSize = 79;   // path and swap-file name, NUL included

// The engine's codes (0 to 13h) as errno values; 0 for 0, -1 for the codes with none.
int PTSwapCodeToErrno(WORD wCode);

// Memory: swap size (bytes the program owns above its PSP) and total (bytes from the PSP
// to the end of what a child may have); 0, or 7 for a broken chain.
WORD _xsize(WORD wPsp, DWORD *pdwSwapSize, DWORD *pdwTotal);
// 0 if expanded memory is usable (the device, status, version 3.2 or later, frame,
// page-map size), else 1.
WORD _chkems(const char *pszDevice, WORD *pwMapSize);
WORD _savemap(BYTE *pbtMapArea);
WORD _restmap(const BYTE *pbtMapArea);
WORD _getems(WORD wPages, WORD *pwHandle);
// 0, or FFFFh for a drive that is not there (0 = the current drive, 1 = A:).
WORD _dskspace(BYTE btDrive, WORD *pwBytesPerCluster, WORD *pwFreeClusters);
WORD _getrc(void);
WORD _create(const char *pszName, WORD *pwHandle);
// DOS's current directory of a drive (0 = the current drive), without drive or leading
// '\', in a buffer of kPTDosDirectorySize bytes.
inline constexpr WORD kPTDosDirectorySize = 64;
WORD _getcd(BYTE btDrive, char *pszBuffer);
BYTE _getdrv(void);
void _getvect(BYTE btVector, WORD *pwSegment, WORD *pwOffset);
void _setvect(const tPTSwapVector *pTable);
void _setdrvcd(BYTE btDrive, const char *pszDirectory);

// Runs the child: swapped out to EMS (an empty swap-file name) or to the open swap file
// (wHandle), or left in memory (bNoSwap). The environment copy is at wEnvSegment:
// wEnvOffset in conventional memory. Returns the engine code: 0 if the child ran.
WORD _xspawn(const char *pszPath, const BYTE *pbtTail, WORD wEnvSegment, WORD wEnvOffset,
             tPTSwapVector *pTable, BOOL bNoSwap, WORD wEnvSize, const char *pszSwapName,
             WORD wHandle);
