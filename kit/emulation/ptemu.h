// ANSI/AVATAR emulation (PTEMU).
#pragma once

#include "kit/session/pttypes.h"
