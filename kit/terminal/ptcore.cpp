// Output primitives, colour attributes, keys (PTCORE).
#include "kit/session/portico.h"

char szPTWorkString[257];
BOOL bAnyColorChangeYet = FALSE;
const BYTE abtANSIColorTable[8] = {30, 34, 32, 36, 31, 35, 33, 37};
const char szBackspaceWithDelete[4] = "\b \b";

void pt_disp(const char *, INT16, BOOL) {}
void pt_disp_str(const char *) {}
void pt_putch(char) {}
void pt_repeat(char, BYTE) {}
void pt_clr_scr(void) {}
void pt_set_color(INT16 nForeground, INT16 nBackground) { pt_set_attrib(static_cast<INT16>(nForeground | (nBackground << 4))); }
void pt_set_attrib(INT16) {}
BOOL pt_carrier(void) { return FALSE; }
void pt_set_dtr(BOOL) {}
void PTWaitDrain(tPTMilliSec) {}
void PTStoreTextInfo(void) {}
void PTRestoreTextInfo(void) {}
char pt_get_key(BOOL) { return 0; }
void pt_input_str(char *, INT16, BYTE, BYTE) {}
char pt_get_answer(const char *) { return 0; }
void pt_clear_keybuffer(void) {}
