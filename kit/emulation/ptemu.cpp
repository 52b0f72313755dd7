// ANSI/AVATAR emulation.
#include "kit/emulation/ptemu.h"

#include <new>

struct tPTEmuCellScreen {
    BYTE *pabtCells;
    INT16 nColumn;
    INT16 nRow;
    BYTE btAttribute;
};

void pt_disp_emu(const char *pszToDisplay, BOOL bRemoteEcho)
{
    (void)pszToDisplay;
    (void)bRemoteEcho;
}

void pt_emulate(char chToEmulate)
{
    (void)chToEmulate;
}

void PTEmuInterpret(const char *pszToInterpret, BOOL bSend)
{
    (void)pszToInterpret;
    (void)bSend;
}

tPTEmuCellScreen *PTEmuCellScreenCreate(BYTE *pabtCells)
{
    tPTEmuCellScreen *pScreen = new (std::nothrow) tPTEmuCellScreen{pabtCells, 1, 1, 0x07};
    return pScreen;
}

void PTEmuCellScreenDestroy(tPTEmuCellScreen *pScreen)
{
    delete pScreen;
}

void PTEmuCellScreenInterpret(tPTEmuCellScreen *pScreen, const char *pchBytes, size_t nLength)
{
    (void)pScreen;
    (void)pchBytes;
    (void)nLength;
}

void PTEmuCellScreenGetCursor(const tPTEmuCellScreen *pScreen, INT16 *pnColumn, INT16 *pnRow)
{
    *pnColumn = pScreen->nColumn;
    *pnRow = pScreen->nRow;
}

BYTE PTEmuCellScreenGetAttribute(const tPTEmuCellScreen *pScreen)
{
    return pScreen->btAttribute;
}
