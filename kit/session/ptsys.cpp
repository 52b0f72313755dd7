// The kit's start-up banner and the status-line text that names the kit.
#include "kit/session/ptsys.h"

const char szPTBanner[] = "Portico door kit, version 1.00\n\r";
const char szPTStatusBanner[] =
    "  Portico door kit, version 1.00      Alt-C chat  Alt-H hang up  F1-F10 status ";
static_assert(sizeof szPTStatusBanner - 1 == 79, "a status-line row less its last cell");
