// Windows on both screens (PTWIN).
#pragma once

#include "kit/session/pttypes.h"
