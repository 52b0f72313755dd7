// Pop-up menu (PTPOPUP).
#pragma once

#include "kit/session/pttypes.h"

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
    // Null while the level is free; otherwise the cells under a menu still on the screen. The
    // level owns this block and pItems, and CloseLevel frees both.
    void *pSavedBlock;
} tPTMenuLevel;

extern tPTMenuLevel MenuLevelInfo[kPTMenuLevels];
