// Windows on both screens (PTWIN).
#include "kit/session/portico.h"

tPTWindowRecord *pt_window_create(INT16, INT16, INT16, INT16, const char *, BYTE, BYTE, BYTE,
                                  INT16) { return nullptr; }
BOOL pt_window_remove(tPTWindowRecord *) { return FALSE; }
