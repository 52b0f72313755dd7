// Personality interface and standard personality (PTSTAND).
#pragma once

#include "kit/session/pttypes.h"
