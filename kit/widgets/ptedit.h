// Multi-line editor (PTEDIT).
#pragma once

#include "kit/session/pttypes.h"
