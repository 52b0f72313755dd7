// Formatted output with colour codes (PTPRNTF).
#pragma once

#include "kit/session/pttypes.h"

void pt_printf(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
// A colour in words ("bright yellow on blue") as a colour attribute.
BYTE pt_color_config(const char *pszColorDesc);
