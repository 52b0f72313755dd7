// Screen blocks, scrolling, saved screens (PTBLOCK).
#pragma once

#include "kit/session/pttypes.h"

// A saved screen: cursor column, cursor row, attribute, row count, then the rows'
// cells (80 columns, character then attribute).
constexpr int kPTSavedScreenHeader = 4;
constexpr int kPTSavedScreenSize = kPTSavedScreenHeader + 25 * 160;

// pt_puttext puts the cursor back after sending cells while this is TRUE.
extern BOOL bPTRestoreCursorAfterPut;

BOOL pt_gettext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, void *pBlock);
BOOL pt_puttext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, const void *pBlock);
// nDistance > 0 moves the contents up; flag bit 0 leaves the uncovered rows as they are.
BOOL pt_scroll(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, INT16 nDistance,
               WORD nFlags);
// pt_scroll of a block from column nLeft to nRight (of the boundary) has the caller's
// terminal move the rows (AVATAR, or an ANSI terminal's scroll region), which leaves the
// uncovered rows blank on both screens whatever the flags.
BOOL PTBlockScrollBlanks(INT16 nLeft, INT16 nRight);
BOOL pt_save_screen(void *pBuffer);
BOOL pt_restore_screen(const void *pBuffer);
