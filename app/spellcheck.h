// The spell check of the message: Ctrl-W, the menu's Spell check, and Send.
#pragma once

#include <portico/portico.h>

extern BYTE btSpellMarkColor, btSpellWindowColor, btSpellTitleColor, btSpellFieldColor;

// Checks the text from the top, a window for each unknown word; TRUE when it went to the
// end, FALSE when the caller ended it (or no dictionary could be loaded, which is told).
BOOL SpellCheck(tPTEditState *pEditor);
// Send with SpellCheckOnSend, unknown words in the text: asks, and checks when the caller
// wants it. TRUE to go on sending; FALSE to go back to the editor (Escape, or the check
// ended by the caller).
BOOL SpellCheckBeforeSend(tPTEditState *pEditor);
