// Screen blocks, scrolling, saved screens (PTBLOCK).
#include "kit/session/portico.h"

BOOL bPTRestoreCursorAfterPut = TRUE;
BOOL pt_gettext(INT16, INT16, INT16, INT16, void *) { return FALSE; }
BOOL pt_puttext(INT16, INT16, INT16, INT16, const void *) { return FALSE; }
BOOL pt_scroll(INT16, INT16, INT16, INT16, INT16, WORD) { return FALSE; }
BOOL pt_save_screen(void *) { return FALSE; }
BOOL pt_restore_screen(const void *) { return FALSE; }
