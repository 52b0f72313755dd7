// ANSI/AVATAR emulation (PTEMU): shows text holding ANSI escape sequences, AVATAR codes
// and the RemoteAccess ^A, ^F and ^K codes on the local screen as a terminal would, and
// sends the same bytes to the caller. The interpreter keeps its state between calls, so
// a sequence may be split across them.
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

// The interpreter working on the local screen: NUL ends the text.
void PTEmuInterpret(const char *pszToInterpret, BOOL bSend);

// The same interpreter over a separate 80 x 25 cell array (4000 bytes, character then
// attribute), with its own cursor, attribute and interpreter state; nothing is sent and
// the RemoteAccess codes are shown as ordinary bytes. Used to rebuild what a caller's
// terminal shows from the bytes it received.
struct tPTEmuCellScreen;

// Makes a cell screen over pabtCells (which must outlive it); the cells are left as they
// are, the cursor is at column 1, row 1, the attribute 0x07. Null when out of memory.
tPTEmuCellScreen *PTEmuCellScreenCreate(BYTE *pabtCells);
void PTEmuCellScreenDestroy(tPTEmuCellScreen *pScreen);
// Interprets nLength bytes (a NUL is shown as the glyph 0, which a PC shows blank).
void PTEmuCellScreenInterpret(tPTEmuCellScreen *pScreen, const char *pchBytes, size_t nLength);
// The cursor (1-based) and the current attribute.
void PTEmuCellScreenGetCursor(const tPTEmuCellScreen *pScreen, INT16 *pnColumn, INT16 *pnRow);
BYTE PTEmuCellScreenGetAttribute(const tPTEmuCellScreen *pScreen);

// ---- Display files and hot-key menus ------------------------------------------------

// Readies the interpreter for a new file: no sequence or code open, insert mode off,
// 0x07 as the attribute ^L sets.
void PTEmuReset(void);
// The local-screen interpreter over nLength bytes; a NUL is a byte like any other (an
// AVATAR attribute or count may be 0).
void PTEmuInterpretBuffer(const char *pchBytes, size_t nLength, BOOL bSend);
