// Pop-up menu (PTPOPUP).
#pragma once

#include "kit/session/pttypes.h"

enum : WORD {
    POPUP_ESCAPE_CANCELS = 0x0001,
    POPUP_ARROWS_LEAVE = 0x0002,
    POPUP_STAY_OPEN = 0x0004,
    POPUP_CLOSE_KEPT = 0x0008,
};

constexpr int kPTMenuMaxItems = 21;
constexpr int kPTMenuMaxItemText = 76;
constexpr int kPTMenuLevels = 12;

typedef struct {
    char szItemText[kPTMenuMaxItemText + 1];
    BYTE btHotKeyPos;
} tPTMenuItem;

typedef struct {
    tPTMenuItem *pItems;
    BYTE btItemCount;
    BYTE btItemWidth;
    BYTE btRight;
    BYTE btBottom;
    BYTE btSelection;
    BYTE btLeft;
    BYTE btTop;
    WORD wFlags;
    void *pSavedBlock;
} tPTMenuLevel;

extern tPTMenuLevel MenuLevelInfo[kPTMenuLevels];

// Shows a framed menu of up to 21 items separated by '|' ('^' marks an item's hot key)
// with its top-left corner at (nLeft, nTop), and returns the chosen item's number, 0 for
// Escape or a closed remembered menu, -1 on failure, -2 / -3 for Left / Right.
int pt_popup_menu(const char *pszTitle, const char *pszText, int nLeft, int nTop, int nLevel,
                  WORD uFlags);
