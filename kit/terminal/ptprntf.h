// Formatted output with colour codes (PTPRNTF).
#pragma once

#include "kit/session/pttypes.h"
