// Kernel, sysop chat and paging (PTKRNL).
#pragma once

#include "kit/session/pttypes.h"
