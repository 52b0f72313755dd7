// Remote input decoding (PTGETIN).
#include "kit/session/portico.h"

const tPTKeySequence aKeySequences[kPTKeySequenceCount] = {};
BOOL pt_get_input(tPTInputEvent *, tPTMilliSec, WORD) { return FALSE; }
void PTGetInputReset(void) {}
