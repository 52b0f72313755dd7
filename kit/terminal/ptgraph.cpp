// Line clear and cursor (PTGRAPH).
#include <cstring>

#include "kit/session/portico.h"

void pt_clr_line(void)
{
    if (!bPTInitialized) pt_init();
    // A local record: the single PTTextInfo slot may be holding a caller's saved state.
    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    INT16 nCount = static_cast<INT16>(80 - TextInfo.btCursorColumn);
    if (nCount < 0) nCount = 0;

    if (PTTermHasCodes()) {
        PTScrnEnableScrolling(FALSE);
        memset(szPTWorkString, ' ', static_cast<size_t>(nCount + 1));
        PTScrnDisplayBuffer(szPTWorkString, static_cast<WORD>(nCount + 1));
        PTScrnEnableScrolling(TRUE);
        PTScrnSetCursorPos(TextInfo.btCursorColumn, TextInfo.btCursorRow);
        if (PTTermAvatar())
            PTTermSendOnly("\x16\x07", 2);
        else
            PTTermSendOnly("\x1b[K", 3);
    } else {
        memset(szPTWorkString, ' ', static_cast<size_t>(nCount));
        memset(szPTWorkString + nCount, '\b', static_cast<size_t>(nCount));
        szPTWorkString[nCount * 2] = '\0';
        pt_disp(szPTWorkString, static_cast<INT16>(nCount * 2), TRUE);
    }
}

void pt_set_cursor(INT16 nRow, INT16 nColumn)
{
    if (!bPTInitialized) pt_init();
    if (nRow < 1 || nColumn < 1) {
        pt_control.pt_error = 3;
        return;
    }
    if (!PTTermHasCodes()) {
        pt_control.pt_error = 2;
        return;
    }
    // The local screen clamps to its boundary; keep a large value large, not wrapped.
    const BYTE btLocalRow = static_cast<BYTE>(nRow > 255 ? 255 : nRow);
    const BYTE btLocalColumn = static_cast<BYTE>(nColumn > 255 ? 255 : nColumn);
    char szSequence[24];
    INT16 nLength = PTTermBuildCursorMove(szSequence, nRow, nColumn);
    if (PTTermAvatar()) {
        PTScrnSetCursorPos(btLocalColumn, btLocalRow);
        PTTermSendOnly(szSequence, nLength);
    } else {
        PTTermSendOnly(szSequence, nLength);
        PTScrnSetCursorPos(btLocalColumn, btLocalRow);
    }
}

void pt_get_cursor(INT16 *pnRow, INT16 *pnColumn)
{
    if (!bPTInitialized) pt_init();
    if (pnRow == nullptr && pnColumn == nullptr) {
        pt_control.pt_error = 3;
        return;
    }
    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    if (pnRow != nullptr) *pnRow = TextInfo.btCursorRow;
    if (pnColumn != nullptr) *pnColumn = TextInfo.btCursorColumn;
}
