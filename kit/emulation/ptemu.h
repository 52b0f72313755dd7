// ANSI/AVATAR emulation (PTEMU): shows text holding ANSI escape sequences, AVATAR codes
// and the RemoteAccess ^A, ^F and ^K codes on the local screen as a terminal would, and
// sends the same bytes to the caller. The interpreter keeps its state between calls, so
// a sequence may be split across them.
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

// Shows pszToDisplay on the local screen; with bRemoteEcho also sends it to the caller.
void pt_disp_emu(const char *pszToDisplay, BOOL bRemoteEcho);

// Interprets one character and sends it to the caller.
void pt_emulate(char chToEmulate);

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

// Shows a display file to the caller and the sysop. A name without an extension is a
// base name: NAME.RIP, .AVT, .ANS and .ASC are tried in that order, each only when the
// caller's terminal takes it (.ASC always); a RIP caller's sysop sees the best other
// version. A name with an extension is opened as it is. The display pauses at each
// screenful (pt_page_pausing, user_screen_length) and the caller may pause or stop it
// with the list keys. TRUE when a file was shown; FALSE with pt_error 3 for a null name,
// 4 when no file could be opened.
BOOL pt_send_file(const char *pszFileName);
// Shows a display file as a menu: a key of pszHotKeys (letter case ignored) ends the
// display at once and is returned as the string writes it. When the display ends
// without one, bWait waits for one of them; else 0. 0 also when the file cannot be
// shown, or with pt_error 3 for a null hot-key string.
char pt_hotkey_menu(const char *pszFileName, const char *pszHotKeys, BOOL bWait);
