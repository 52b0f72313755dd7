// Command line (PTCMDLN).
#pragma once

#include "kit/session/pttypes.h"

// The file named by -C; pt_config_filename points here.
extern char szCmdLineConfigFile[80];

// Reads the door's options into the control record. May end the program (help, a
// missing value). A null argv sets pt_error 3 and does nothing else.
void pt_parse_cmd_line(int nArgCount, char *papszArgs[]);
