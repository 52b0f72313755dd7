// Shutdown: time bookkeeping, the drop-file write-back, hang-up, and closing the kit.
#include "kit/session/portico.h"

BOOL  bExitInProgress = FALSE;
BOOL  bPreOrExit = FALSE;
BYTE  btExitReason = 0;
char *szOriginalDir = nullptr;
tPTLogWriteProc pfLogWrite = nullptr;
tPTLogCloseProc pfLogClose = nullptr;

void pt_exit(INT16 nExitCode, BOOL bHangUp)
{
    (void)nExitCode;
    (void)bHangUp;
    bPTInitialized = FALSE;
}

void PTAtExitCallback(void)
{
}
