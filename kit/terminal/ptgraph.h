// Line clear and cursor (PTGRAPH).
#pragma once

#include "kit/session/pttypes.h"
