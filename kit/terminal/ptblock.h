// Screen blocks, scrolling, saved screens (PTBLOCK).
#pragma once

#include "kit/session/pttypes.h"
