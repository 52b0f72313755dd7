// Spawning other programs (PTSPAWN): run a program and come back to the door, with the
// door swapped out of memory while it runs (kit/spawn/ptswap.h).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/spawn/ptswap.h"

// Swap-engine settings, copied from the control record before every spawn.
extern const char *_swappath;   // ';'-separated directories for the swap file; null: the current one
extern INT16 _useems;           // non-zero: never swap to expanded memory
extern INT16 _swap;             // non-zero: run the child with the door left in memory
extern WORD _required;          // kilobytes the child needs; when free anyway, no swap (0: always swap)

// The same without the kit's bookkeeping; a name without a directory is searched for in
// PATH. -1 with errno on failure.
INT16 _spawnvpe(INT16 nMode, const char *pszPath, const char *const apszArgs[],
                const char *const apszEnv[]);
// The same without PATH search: a name with an extension must exist; one without is
// tried with ".com", then ".exe", then as it stands.
INT16 _spawnve(INT16 nMode, const char *pszPath, const char *const apszArgs[],
               const char *const apszEnv[]);
// Builds the child's environment and tail, chooses EMS, a swap file or no swap, and runs
// the swap engine.
INT16 swapspawn(const char *pszPath, const char *const apszArgs[], const char *const apszEnv[]);

// The child's environment copy (in conventional memory, where the resident stub can reach
// it) and its DOS command tail.
struct tPTEnvTail {
    WORD wSegment;       // the memory block of the copy (freed with pc_dos_free)
    WORD wOffset;        // where the copy starts in it: a paragraph boundary
    WORD wSize;          // bytes, the final NUL included
    BYTE abtTail[128];   // length byte, the arguments each after a space, 0Dh
};
inline constexpr WORD kPTMaxEnvironment = 32766;
inline constexpr BYTE kPTMaxTail = 125;
// 0, or -1 with errno E2BIG (environment over 32766 bytes, tail over 125) or ENOMEM.
INT16 buildenvtail(const char *const apszArgs[], const char *const apszEnv[], tPTEnvTail *pEnvTail);

// Makes the swap file for an image of dwSwapSize bytes in the first of _swappath's
// directories (or the current one) that has room: swp1, swp2, ... The name (at most 79
// bytes) and the open handle come back. 0, or -1 with errno EACCES.
INT16 makeswapfile(DWORD dwSwapSize, char *pszName, WORD *pwHandle);
// One directory: 0 when the file was made, 1 when this directory will not do, or the
// DOS error that ends the attempt.
WORD tryswapdir(const char *pszDirectory, DWORD dwSwapSize, char *pszName, WORD *pwHandle);

// Adds or changes an entry of the swap engine's vector table: kind 0 keeps the vector's
// value from before the spawn during the child's run, kind 1 points it at an IRET. 0, or
// -1 with errno EINVAL (vector not 0-255, kind not 0 or 1) or ENOMEM (table full).
INT16 addvect(INT16 nVector, INT16 nKind);
// The engine's table with each vector's value now.
void savevect(tPTSwapVector *pCopy);
