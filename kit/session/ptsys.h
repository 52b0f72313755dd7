// Start-up banner (PTSYS).
#pragma once

#include "kit/session/pttypes.h"

// One-line banner shown at start-up unless pt_nocopyright is set (ends in LF CR).
extern const char szPTBanner[];
// The 79-character status-line banner the kit names itself with (pt_help_text2).
extern const char szPTStatusBanner[];
