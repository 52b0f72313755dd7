// Pop-up menu (PTPOPUP).
#pragma once

#include "kit/session/pttypes.h"
