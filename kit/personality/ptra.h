// RemoteAccess personality (PTRA).
#pragma once

#include "kit/session/pttypes.h"

void pdef_ra(BYTE btOperation);
