// Command line (PTCMDLN).
#pragma once

#include "kit/session/pttypes.h"

// The file named by -C; pt_config_filename points here.
extern char szCmdLineConfigFile[80];
