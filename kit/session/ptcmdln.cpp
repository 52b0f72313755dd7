// Command line: the door's options.
#include "kit/session/portico.h"

char szCmdLineConfigFile[80];

void pt_parse_cmd_line(int nArgCount, char *papszArgs[])
{
    (void)nArgCount;
    if (papszArgs == nullptr) {
        pt_control.pt_error = 3;
        return;
    }
    bParsedCmdLine = TRUE;
}
