// Remote input decoding (PTGETIN).
#pragma once

#include "kit/session/pttypes.h"
