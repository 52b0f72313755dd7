// Start-up, shutdown, drop files and EXITINFO.BBS (PTINEX1, PTINEX2).
#pragma once

#include "kit/session/pttypes.h"
