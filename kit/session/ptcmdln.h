// Command line (PTCMDLN).
#pragma once

#include "kit/session/pttypes.h"
