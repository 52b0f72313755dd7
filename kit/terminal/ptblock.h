// Screen blocks, scrolling, saved screens (PTBLOCK).
#pragma once

#include "kit/session/pttypes.h"

// pt_puttext puts the cursor back after sending cells while this is TRUE.
extern BOOL bPTRestoreCursorAfterPut;

// pt_scroll of a block from column nLeft to nRight (of the boundary) has the caller's
// terminal move the rows (AVATAR, or an ANSI terminal's scroll region), which leaves the
// uncovered rows blank on both screens whatever the flags.
BOOL PTBlockScrollBlanks(INT16 nLeft, INT16 nRight);
