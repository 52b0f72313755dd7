// Windows on both screens (PTWIN).
#pragma once

#include "kit/session/pttypes.h"

// The cells a window record covers, after its corners.
inline BYTE *PTWindowSavedCells(tPTWindowRecord *pWindow)
{
    return reinterpret_cast<BYTE *>(pWindow + 1);
}

// The frame pieces that windows and pop-up menus share. Box characters 6 and 7 (bottom and
// right edges) take those of 1 and 3 while they are 0.
void PTWinFillBoxChars(void);
// The top edge from (nLeft, nTop) with nInside edge cells, the title centred in them when
// it fits (cut to nInside - 4; none for an inside of 4 or fewer).
void PTWinDrawTopEdge(INT16 nLeft, INT16 nTop, INT16 nInside, const char *pszTitle,
                      BYTE btBorderCol, BYTE btTitleCol);
// The bottom edge, in the attribute that is current.
void PTWinDrawBottomEdge(INT16 nLeft, INT16 nBottom, INT16 nInside);
