// Start-up: defaults, caller information, the serial port, the local screen, the kernel
// and the personality.
#include "kit/session/portico.h"

BOOL  bPTInitialized = FALSE;
BOOL  bCalledFromConfig = FALSE;
DWORD dwForcedBPS = 1;
INT16 nForcedPort = -1;
WORD  wPTNodeNumber = 0xFFFF;
BOOL  bParsedCmdLine = FALSE;
WORD  wPreSetInfo = 0;
BOOL  bSysopNameSet = FALSE;
char  szForcedSysopName[40];
BOOL  bSystemNameSet = FALSE;
char  szForcedSystemName[40];
BOOL  bPromptForUserName = FALSE;
INT32 nStartupUnixTime = 0;
DWORD dwFileBPS = 0;
INT16 nInitialRemaining = 0;
BYTE  btInitialStatusLine = 0;
BOOL  bAtExitPending = TRUE;
BOOL  bPTPortOpened = FALSE;
char *apszDropFileInfo[kPTDropFileLines];
tPTSetPersonalityProc pfSetPersonality = nullptr;
char szDesiredPersonality[33];

void pt_init(void)
{
    if (bPTInitialized)
        return;
    bPTInitialized = TRUE;
}

void PTInitError(const char *pszMessage)
{
    (void)pszMessage;
}
