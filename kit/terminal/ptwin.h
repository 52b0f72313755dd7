// Windows on both screens (PTWIN).
#pragma once

#include "kit/session/pttypes.h"

// Heap block: the four corners, then the cells the window covers (w x h x 2 bytes).
struct tPTWindowRecord {
    BYTE btLeft;
    BYTE btTop;
    BYTE btRight;
    BYTE btBottom;
};
inline BYTE *PTWindowSavedCells(tPTWindowRecord *pWindow)
{
    return reinterpret_cast<BYTE *>(pWindow + 1);
}

tPTWindowRecord *pt_window_create(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom,
                                  const char *pszTitle, BYTE btBorderCol, BYTE btTitleCol,
                                  BYTE btInsideCol, INT16 nReserved);
BOOL pt_window_remove(tPTWindowRecord *pWindow);

// Tells the caller and the sysop something they must see: the text (one line, cut to 76
// characters) and pt_press_key in a window across the middle of the screen, until Enter
// or Escape; then what the window covered and the colour are put back.
void pt_show_notice(const char *pszText);

// The frame pieces that windows and pop-up menus share. Box characters 6 and 7 (bottom and
// right edges) take those of 1 and 3 while they are 0.
void PTWinFillBoxChars(void);
// The top edge from (nLeft, nTop) with nInside edge cells, the title centred in them when
// it fits (cut to nInside - 4; none for an inside of 4 or fewer).
void PTWinDrawTopEdge(INT16 nLeft, INT16 nTop, INT16 nInside, const char *pszTitle,
                      BYTE btBorderCol, BYTE btTitleCol);
// The bottom edge, in the attribute that is current.
void PTWinDrawBottomEdge(INT16 nLeft, INT16 nBottom, INT16 nInside);
