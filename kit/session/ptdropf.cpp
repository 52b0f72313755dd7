// Drop files: search, text formats, dispatch and write-back.
#include "kit/session/ptdropf.h"

#include "kit/session/ptexinfo.h"

char szDropFilePath[120];
char szExitinfoBBSPath[120];
BYTE btDoorSYSLock;
BOOL bIsSysop;
BOOL bIsCoSysop;
char szDropFileLine[256];

BOOL PTReadDropFile(void)
{
    return FALSE;
}

void PTWriteDropFile(BOOL bHangUp)
{
    (void)bHangUp;
}

INT16 PTSearchForDropFile(const char *const *papszNames, INT16 nCount, char *pszPath,
                          char *pszDirectory)
{
    (void)papszNames;
    (void)nCount;
    (void)pszPath;
    (void)pszDirectory;
    return -1;
}

BOOL PTReadSFDoorsDat(void)
{
    return FALSE;
}

void PTMakeDorinfoName(char *pszName, WORD wNode)
{
    (void)wNode;
    pszName[0] = '\0';
}
