// RemoteAccess personality (PTRA).
#pragma once

#include "kit/session/pttypes.h"
