// Serial port (PTCOM).
#pragma once

#include "kit/session/pttypes.h"
