// Line clear and cursor (PTGRAPH).
#include <cstring>

#include <portico/portico.h>
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptcore.h"

void pt_clr_line(void)
{
    if (!bPTInitialized) pt_init();
    // A local record: the single PTTextInfo slot may be holding a caller's saved state.
    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    INT16 nCount = static_cast<INT16>(80 - TextInfo.btCursorColumn);
    if (nCount < 0) nCount = 0;
    // Built here rather than in the shared work string, which a kernel run may write.
    char achLine[2 * 80 + 1];

    if (PTTermHasCodes()) {
        // The local blanks stop at the boundary's right edge rather than run into the
        // next line of a narrower boundary.
        INT16 nLocal = static_cast<INT16>(nCount + 1);
        const INT16 nToEdge =
            static_cast<INT16>(TextInfo.btRight - TextInfo.btLeft + 2 - TextInfo.btCursorColumn);
        if (nLocal > nToEdge) nLocal = nToEdge < 0 ? 0 : nToEdge;
        PTScrnEnableScrolling(FALSE);
        memset(achLine, ' ', static_cast<size_t>(nLocal));
        PTScrnDisplayBuffer(achLine, static_cast<WORD>(nLocal));
        PTScrnEnableScrolling(TRUE);
        PTScrnSetCursorPos(TextInfo.btCursorColumn, TextInfo.btCursorRow);
        if (PTTermAvatar())
            PTTermSendOnly("\x16\x07", 2);
        else
            PTTermSendOnly("\x1b[K", 3);
    } else {
        memset(achLine, ' ', static_cast<size_t>(nCount));
        memset(achLine + nCount, '\b', static_cast<size_t>(nCount));
        pt_disp(achLine, static_cast<INT16>(nCount * 2), TRUE);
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
