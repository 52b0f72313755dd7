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
