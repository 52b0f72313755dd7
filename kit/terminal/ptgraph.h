// Line clear and cursor (PTGRAPH).
#pragma once

#include "kit/session/pttypes.h"

void pt_clr_line(void);
void pt_set_cursor(INT16 nRow, INT16 nColumn);
void pt_get_cursor(INT16 *pnRow, INT16 *pnColumn);
