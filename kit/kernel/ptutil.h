// String, file-name and number helpers (PTUTIL).
#pragma once

#include "kit/session/pttypes.h"
