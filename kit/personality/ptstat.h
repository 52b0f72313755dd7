// Status-line helpers (PTSTAT).
#pragma once

#include "kit/session/pttypes.h"

void PTStatAddKey(WORD wKey);
void PTStatRemoveKey(WORD wKey);
// The caller's age as decimal text, or "?"; 8 bytes suffice.
void PTStatGetUserAge(char *pszAge);
void PTStatStartArrowUse(void);
void PTStatEndArrowUse(void);
