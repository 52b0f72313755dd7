// Status-line helpers.
#include "kit/session/portico.h"

void PTStatAddKey(WORD) {}
void PTStatRemoveKey(WORD) {}
void PTStatGetUserAge(char *pszAge) { pszAge[0] = '?'; pszAge[1] = '\0'; }
void PTStatStartArrowUse(void) {}
void PTStatEndArrowUse(void) {}
