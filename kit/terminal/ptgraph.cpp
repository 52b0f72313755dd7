// Line clear and cursor (PTGRAPH).
#include "kit/session/portico.h"

void pt_clr_line(void) {}
void pt_set_cursor(INT16, INT16) {}
void pt_get_cursor(INT16 *, INT16 *) {}
