// Output primitives, colour attributes, keys (PTCORE).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptplat.h"

// The kit's shared work string.
extern char szPTWorkString[257];
// TRUE once the ANSI colour sequence being built has its first parameter.
extern BOOL bAnyColorChangeYet;
// ANSI foreground code of each colour index; background codes are these plus 10.
extern const BYTE abtANSIColorTable[8];

void PTWaitDrain(tPTMilliSec Limit);
void PTStoreTextInfo(void);
void PTRestoreTextInfo(void);

// Shared by the terminal modules: which codes the caller's terminal takes (AVATAR wins
// over ANSI), sending without a local echo, and the remote cursor-move sequence (4 bytes
// AVATAR, ESC [row;colH ANSI) built into pchOut, which holds at least 24 bytes.
BOOL PTTermAvatar(void);
BOOL PTTermAnsi(void);
// An ANSI caller whose terminal has scroll regions and line insertion and deletion, for
// rows from screen column nLeft to nRight (a region is always the screen's width).
BOOL PTTermScrollsRegions(INT16 nLeft, INT16 nRight);
BOOL PTTermHasCodes(void);
void PTTermSendOnly(const char *pchBuffer, INT16 nSize);
INT16 PTTermBuildCursorMove(char *pchOut, INT16 nRow, INT16 nColumn);

// "\b \b": erases the character left of the cursor.
extern const char szBackspaceWithDelete[4];
