// Spawning other programs (PTSPAWN).
#pragma once

#include "kit/session/pttypes.h"
