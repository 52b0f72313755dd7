// Local screen driver (PTSCRN): the sysop's text screen, 80 columns and as many rows as
// the caller's window (25 at least; PTScrnRows).
//
// PTScrnSetBoundary takes absolute 1-based coordinates; every other operation takes
// 1-based coordinates relative to the boundary's top-left cell. Nothing clips: callers
// keep rectangles inside the screen.
#pragma once

#include "kit/session/pttypes.h"

// Boundary (1-based, absolute), attribute and cursor (1-based, relative to the boundary).
struct tPTScrnTextInfo {
    BYTE btLeft;
    BYTE btTop;
    BYTE btRight;
    BYTE btBottom;
    BYTE btAttribute;
    BYTE btCursorColumn;
    BYTE btCursorRow;
};

// A framed window's record: its corners (relative to the boundary current when it was
// made) and the cells that were under it, row by row, 2 bytes a cell. One heap block of
// 4 + 2 x width x height bytes.
struct tPTScrnWindow {
    BYTE btLeft;
    BYTE btTop;
    BYTE btRight;
    BYTE btBottom;
    BYTE abtSavedCells[];
};

// The single saved text-info slot (PTStoreTextInfo / PTRestoreTextInfo).
extern tPTScrnTextInfo PTTextInfo;

// Takes as many rows as pt_control.pt_term_rows (25 to 255).
INT16 PTScrnInitialize(void);
void PTScrnShutdown(void);
// The screen's rows.
BYTE PTScrnRows(void);
// The caller's window changed: the screen gets as many rows (25 to 255), keeping the
// cells of the rows it had; the boundary and cursor are kept inside. FALSE without
// memory (silent mode), the screen as it was.
BOOL PTScrnSetRows(BYTE btWindowRows);
void PTScrnSetBoundary(BYTE btLeft, BYTE btTop, BYTE btRight, BYTE btBottom);
void PTScrnSetCursorPos(BYTE btColumn, BYTE btRow);
void PTScrnSetAttribute(BYTE btAttribute);
void PTScrnEnableScrolling(BOOL bEnable);
void PTScrnEnableCaret(BOOL bEnable);
void PTScrnGetTextInfo(tPTScrnTextInfo *pTextInfo);
INT16 PTScrnPrintf(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
void PTScrnDisplayChar(BYTE chOut);
void PTScrnDisplayString(const char *pszString);
void PTScrnDisplayBuffer(const void *pBuffer, WORD wCount);
void PTScrnClear(void);
void PTScrnClearToEndOfLine(void);
BOOL PTScrnGetText(BYTE btLeft, BYTE btTop, BYTE btRight, BYTE btBottom, void *pBlock);
BOOL PTScrnPutText(BYTE btLeft, BYTE btTop, BYTE btRight, BYTE btBottom, const void *pBlock);
BOOL PTScrnCopyText(BYTE btLeft, BYTE btTop, BYTE btRight, BYTE btBottom,
                    BYTE btDestLeft, BYTE btDestTop);
tPTScrnWindow *PTScrnCreateWindow(BYTE btLeft, BYTE btTop, BYTE btRight, BYTE btBottom,
                                  BYTE btBorderAttr, const char *pszTitle, BYTE btTitleAttr);
void PTScrnDestroyWindow(tPTScrnWindow *pWindow);
// wUnused is passed as 0 by every caller and has no effect.
tPTScrnWindow *PTScrnShowMessage(const char *pszMessage, WORD wUnused);
void PTScrnRemoveMessage(tPTScrnWindow *pWindow);
void PTScrnLocalInput(BYTE btColumn, BYTE btRow, char *pszString, BYTE btMaxLength);
