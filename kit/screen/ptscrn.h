// Local screen driver (PTSCRN): the sysop's 80 x 25 text screen.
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

INT16 PTScrnInitialize(void);
void PTScrnShutdown(void);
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
