// The port's output history (PTCOMSEQ): where the control sequences in what was handed to
// the driver end, so that throwing away waiting output never cuts one in half. A cut
// ESC[ would swallow the text after it; a cut AVATAR attribute code would eat a
// character.
#pragma once

#include "kit/session/pttypes.h"

// Every byte handed to the driver, in order.
void PTComSeqRecord(const BYTE *pbtBytes, WORD nCount);
// Forgets everything: a port just opened starts between sequences.
void PTComSeqReset(void);
// The last nPending recorded bytes are being thrown away. Copies into pbtKeep the first
// of them that end a sequence begun before them (none when the cut falls between
// sequences) and returns how many; those are to be sent again. The history forgets the
// thrown-away bytes, so that the ones sent again are recorded anew.
WORD PTComSeqCut(WORD nPending, BYTE *pbtKeep, WORD nKeepSize);
