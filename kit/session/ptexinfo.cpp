// EXITINFO.BBS records.
#include "kit/session/ptexinfo.h"

BYTE *pExitInfoRecord;
BYTE *pExtendedExitInfo;
BYTE *pRA2ExitInfoRecord;

BOOL PTReadExitInfoPrimitive(FILE *pfFile, INT16 nCount)
{
    (void)pfFile;
    (void)nCount;
    return FALSE;
}

BOOL PTWriteExitInfoPrimitive(FILE *pfFile, INT16 nCount)
{
    (void)pfFile;
    (void)nCount;
    return FALSE;
}

BOOL PTReadExitInfo(void)
{
    return FALSE;
}

void PTWriteExitInfo(BOOL bHangUp)
{
    (void)bHangUp;
}

void PTFreeExitInfo(void)
{
}
