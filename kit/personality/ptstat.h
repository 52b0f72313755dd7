// Status-line helpers (PTSTAT).
#pragma once

#include "kit/session/pttypes.h"
