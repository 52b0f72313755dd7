// Local screen driver (PTSCRN).
#pragma once

#include "kit/session/pttypes.h"
