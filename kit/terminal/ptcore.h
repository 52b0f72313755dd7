// Output primitives, colour attributes, keys (PTCORE).
#pragma once

#include "kit/session/pttypes.h"
