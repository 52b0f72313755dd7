// Personality interface and standard personality (PTSTAND).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/personality/ptstat.h"

enum : BYTE {
    kPersonalityDrawBase = 0,      // + page 0-7: draw the page completely
    kPersonalityUpdateBase = 10,   // + page 0-7: refresh the changing fields
    kPersonalityInitialize = 20,   // once at start-up: install the keys
    kPersonalityHotKey = 21,       // a key of pt_hot_key was pressed (in pt_last_hot)
};

constexpr BYTE kPTStatusLineNone = 8;

extern PT_PERSONALITY_PROC pfCurrentPersonality;
extern BYTE btCurrentStatusLine;   // 0-7 a page, 8 none
extern BOOL bRAStatus;             // page numbers travel through the RA 2 EXITINFO.BBS
extern INT16 nArrowUseCount;       // nested program parts using the arrow keys
