// Personality interface and the standard personality.
#include "kit/session/portico.h"

PT_PERSONALITY_PROC pfCurrentPersonality;
BYTE btCurrentStatusLine = kPTStatusLineNone;
BOOL bRAStatus;
INT16 nArrowUseCount;

void pdef_portico(BYTE) {}
