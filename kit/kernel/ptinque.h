// Input event queue (PTINQUE).
#pragma once

#include "kit/session/pttypes.h"
