// Timers, time slices, directories, files (PTPLAT).
#pragma once

#include "kit/session/pttypes.h"
