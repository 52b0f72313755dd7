// Formatted output with colour codes (PTPRNTF).
#include "kit/session/portico.h"

void pt_printf(const char *, ...) {}
BYTE pt_color_config(const char *) { return 7; }
