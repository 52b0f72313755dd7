// List window (PTLIST): see <portico/portico.h>.
#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptcore.h"

namespace {

constexpr char kMarkChar = '\xFB';   // code page 437's check mark

// The title takes row nTop, so the items have the rows below it: nTop 5 and nBottom 15 give 10.
// pt_list_open refuses a window where this would be zero or less.
WORD Rows(const tPTListWindow &List)
{
    return static_cast<WORD>(List.nBottom - List.nTop);
}

// Columns of item text. A row is never written into the screen's last column, so that no
// terminal wraps or scrolls under the window.
WORD TextWidth(const tPTListWindow &List)
{
    // The mark takes the window's first column and the text gets the rest: columns 10 to 40 leave
    // 30, and the full width 1 to 80 leaves 78, as column 80 is given up.
    const INT16 nLast = List.nRight == 80 ? 79 : List.nRight;
    return static_cast<WORD>(nLast - List.nLeft);
}

// Blanks from the cursor to the window's right edge, in the current colour.
void ClearToRight(const tPTListWindow &List, WORD unWritten)
{
    // At the screen's edge the rest of the line is the rest of the window, so no blank has to be
    // written into column 80. Elsewhere the blanks are counted, which spares what lies to the
    // right: with columns 10 to 40 and 12 written, 19 follow.
    if (List.nRight == 80) {
        pt_clr_line();
        return;
    }
    const WORD unWidth = static_cast<WORD>(List.nRight - List.nLeft + 1);
    if (unWritten < unWidth) pt_repeat(' ', static_cast<BYTE>(unWidth - unWritten));
}

bool Marked(const tPTListWindow &List, DWORD dwItem)
{
    return dwItem < List.abtMarked.size() && List.abtMarked[dwItem] != 0;
}

void DrawTitle(const tPTListWindow &List)
{
    pt_set_cursor(List.nTop, List.nLeft);
    pt_set_attrib(List.btTitleColour);
    WORD unWritten = 0;
    if (List.pszTitle != nullptr) {
        const size_t nLength = strlen(List.pszTitle);
        const WORD unMost = static_cast<WORD>(TextWidth(List) + 1);
        unWritten = static_cast<WORD>(nLength < unMost ? nLength : unMost);
        if (unWritten > 0) pt_disp(List.pszTitle, static_cast<INT16>(unWritten), TRUE);
    }
    ClearToRight(List, unWritten);
}

// Draws the window row nRow (0 is the first below the title).
void DrawRow(const tPTListWindow &List, WORD unRow)
{
    pt_set_cursor(static_cast<INT16>(List.nTop + 1 + unRow), List.nLeft);
    const DWORD dwItem = List.dwFirstShown + unRow;
    if (dwItem >= List.dwItemCount) {
        pt_set_attrib(List.btTextColour);
        ClearToRight(List, 0);
        return;
    }
    const bool bMarked = Marked(List, dwItem);
    // The highlight's colour wins over the mark's, so a marked item under the highlight shows its
    // state by the check mark alone.
    pt_set_attrib(dwItem == List.dwCurrent ? List.btHighlightColour
                  : bMarked                ? List.btMarkColour
                                           : List.btTextColour);
    char achRow[81];
    achRow[0] = bMarked ? kMarkChar : ' ';
    size_t nLength = 0;
    const char *pchText = List.pfItem != nullptr ? List.pfItem(List.pContext, dwItem, &nLength) : nullptr;
    if (pchText == nullptr) nLength = 0;
    const WORD unWidth = TextWidth(List);
    // Cutting here also keeps the copy inside achRow: in a window that pt_list_open accepted, the
    // text is at most 78 characters, 79 with the mark.
    if (nLength > unWidth) nLength = unWidth;
    for (size_t i = 0; i < nLength; ++i) {
        const BYTE ch = static_cast<BYTE>(pchText[i]);
        achRow[1 + i] = ch < 0x20 || ch == 0x7F ? ' ' : static_cast<char>(ch);
    }
    pt_disp(achRow, static_cast<INT16>(nLength + 1), TRUE);
    ClearToRight(List, static_cast<WORD>(nLength + 1));
}

void DrawAllRows(const tPTListWindow &List)
{
    for (WORD unRow = 0; unRow < Rows(List); ++unRow) DrawRow(List, unRow);
}

// An item off the screen is skipped, so callers need not check where it stands. The first
// comparison must come before the subtraction, which is unsigned and would wrap for an item above
// the window.
void DrawItem(const tPTListWindow &List, DWORD dwItem)
{
    if (dwItem >= List.dwFirstShown && dwItem - List.dwFirstShown < Rows(List))
        DrawRow(List, static_cast<WORD>(dwItem - List.dwFirstShown));
}

void PlaceCursor(const tPTListWindow &List)
{
    DWORD dwRow = List.dwCurrent >= List.dwFirstShown ? List.dwCurrent - List.dwFirstShown : 0;
    if (dwRow >= Rows(List)) dwRow = 0;
    pt_set_cursor(static_cast<INT16>(List.nTop + 1 + dwRow), List.nLeft);
}

// The first item shown kept so that the highlighted one is on the screen and no row
// stays empty that an item could fill.
void KeepInView(tPTListWindow &List)
{
    const WORD unRows = Rows(List);
    if (List.dwItemCount == 0) {
        List.dwCurrent = List.dwFirstShown = 0;
        return;
    }
    // The highlight is brought into the list first, since the steps below measure from it. With 10
    // rows, dwFirstShown 0 and dwCurrent 10, the first item shown then becomes 1.
    if (List.dwCurrent >= List.dwItemCount) List.dwCurrent = List.dwItemCount - 1;
    if (List.dwCurrent < List.dwFirstShown) List.dwFirstShown = List.dwCurrent;
    if (List.dwCurrent - List.dwFirstShown >= unRows) List.dwFirstShown = List.dwCurrent - unRows + 1;
    const DWORD dwLastFirst = List.dwItemCount > unRows ? List.dwItemCount - unRows : 0;
    // When the list has shrunk, this fills the window again: 12 items in 10 rows allow a first
    // item of at most 2. The highlight stays in view, because the last row then shows the last
    // item.
    if (List.dwFirstShown > dwLastFirst) List.dwFirstShown = dwLastFirst;
}

}   // namespace

WORD pt_list_rows(const tPTListWindow *pList)
{
    return Rows(*pList);
}

BOOL pt_list_open(tPTListWindow *pList)
{
    if (!bPTInitialized) pt_init();
    if (pList == nullptr) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    tPTListWindow &List = *pList;
    if (!PTTermHasCodes()) {
        pt_control.pt_error = 2;
        return FALSE;
    }
    // The least window is three columns wide with one item row. The drawing functions rely on
    // these bounds and do not check them again.
    if (List.nLeft < 1 || List.nTop < 1 || List.nRight > 80 || List.nBottom > PTScrnRows() ||
        List.nRight - List.nLeft < 2 || List.nBottom <= List.nTop) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    const size_t nCells = static_cast<size_t>(List.nRight - List.nLeft + 1) * (List.nBottom - List.nTop + 1);
    List.pSavedCells = malloc(nCells * 2);
    if (List.pSavedCells == nullptr) {
        pt_control.pt_error = 1;
        return FALSE;
    }
    // A failure here leaves pSavedCells null, by which pt_list_close and pt_list_mark_all tell
    // that no window is open.
    if (!pt_gettext(List.nLeft, List.nTop, List.nRight, List.nBottom, List.pSavedCells)) {
        free(List.pSavedCells);
        List.pSavedCells = nullptr;
        return FALSE;
    }
    // The item count may differ from the last opening. Marks belong to positions, not to texts:
    // entries past the new end are dropped and added ones start unmarked.
    if (!List.abtMarked.empty()) List.abtMarked.resize(List.dwItemCount);
    KeepInView(List);
    PTScrnEnableCaret(FALSE);
    DrawTitle(List);
    DrawAllRows(List);
    PTScrnEnableCaret(TRUE);
    PlaceCursor(List);
    PTStatStartArrowUse();
    return TRUE;
}

void pt_list_close(tPTListWindow *pList)
{
    // After a failed open or an earlier close there is nothing to put back, and the arrow use must
    // not be ended again. The window's four edges must still be those of the opening, as the saved
    // block was sized for them.
    if (pList == nullptr || pList->pSavedCells == nullptr) return;
    PTStatEndArrowUse();
    pt_puttext(pList->nLeft, pList->nTop, pList->nRight, pList->nBottom, pList->pSavedCells);
    free(pList->pSavedCells);
    pList->pSavedCells = nullptr;
}

void pt_list_move_to(tPTListWindow *pList, DWORD dwItem)
{
    tPTListWindow &List = *pList;
    if (List.dwItemCount == 0) return;
    if (dwItem >= List.dwItemCount) dwItem = List.dwItemCount - 1;
    const DWORD dwOld = List.dwCurrent;
    const DWORD dwOldFirst = List.dwFirstShown;
    List.dwCurrent = dwItem;
    KeepInView(List);
    if (List.dwFirstShown == dwOldFirst) {
        if (dwOld != dwItem) {
            DrawItem(List, dwOld);
            DrawItem(List, dwItem);
        }
    } else {
        const WORD unRows = Rows(List);
        const DWORD dwShift = List.dwFirstShown > dwOldFirst ? List.dwFirstShown - dwOldFirst
                                                             : dwOldFirst - List.dwFirstShown;
        // A shift of one row (or a few) is the caller's terminal's to make where it can
        // move a block of rows; the rows it brings in and the highlight's are drawn.
        if (dwShift < unRows && unRows > 1 && PTBlockScrollBlanks(List.nLeft, List.nRight)) {
            const INT16 nDistance = List.dwFirstShown > dwOldFirst ? static_cast<INT16>(dwShift)
                                                                   : static_cast<INT16>(-static_cast<INT16>(dwShift));
            pt_scroll(List.nLeft, static_cast<INT16>(List.nTop + 1), List.nRight, List.nBottom, nDistance, 1);
            // Going from first item 0 to 1 with 10 rows moves the block up by one and leaves row 9
            // to draw; going from 5 to 4 moves it down and leaves row 0.
            const WORD unFrom = nDistance > 0 ? static_cast<WORD>(unRows - dwShift) : 0;
            const WORD unTo = nDistance > 0 ? unRows : static_cast<WORD>(dwShift);
            for (WORD unRow = unFrom; unRow < unTo; ++unRow) DrawRow(List, unRow);
            const DWORD dwNewRow = dwItem - List.dwFirstShown;
            if (dwNewRow < unFrom || dwNewRow >= unTo) DrawItem(List, dwItem);
            // The scrolled copy of the old row still has the highlight's colour, so it is drawn
            // again; if it went off the screen, DrawItem skips it.
            DrawItem(List, dwOld);
        } else {
            DrawAllRows(List);
        }
    }
    PlaceCursor(List);
}

BOOL pt_list_is_marked(const tPTListWindow *pList, DWORD dwItem)
{
    return Marked(*pList, dwItem);
}

DWORD pt_list_marked_count(const tPTListWindow *pList)
{
    DWORD dwCount = 0;
    for (BYTE bt : pList->abtMarked) dwCount += bt != 0;
    return dwCount;
}

void pt_list_mark_all(tPTListWindow *pList, BOOL bMarked)
{
    tPTListWindow &List = *pList;
    if (!bMarked && List.abtMarked.empty()) return;
    List.abtMarked.resize(List.dwItemCount);
    const WORD unRows = Rows(List);
    for (DWORD dwItem = 0; dwItem < List.dwItemCount; ++dwItem) {
        const BYTE btNew = bMarked ? 1 : 0;
        if (List.abtMarked[dwItem] == btNew) continue;
        List.abtMarked[dwItem] = btNew;
        // With the window closed only the marks change, and the next opening draws them.
        if (dwItem >= List.dwFirstShown && dwItem - List.dwFirstShown < unRows && List.pSavedCells != nullptr)
            DrawRow(List, static_cast<WORD>(dwItem - List.dwFirstShown));
    }
    if (List.pSavedCells != nullptr) PlaceCursor(List);
}

tPTListAction pt_list_key(tPTListWindow *pList, const tPTInputEvent *pEvent)
{
    tPTListWindow &List = *pList;
    const WORD unRows = Rows(List);
    // A page is one row less than the window, so one item stays in sight: 10 rows move by 9. A
    // window of a single row still moves by 1.
    const DWORD dwPage = unRows > 1 ? unRows - 1u : 1u;
    if (pEvent->nType == kPTEventExtendedKey) {
        switch (pEvent->chCode) {
        case kPTKeyUp:
            if (List.dwCurrent > 0) pt_list_move_to(pList, List.dwCurrent - 1);
            return LIST_NONE;
        case kPTKeyDown:
            pt_list_move_to(pList, List.dwCurrent + 1);
            return LIST_NONE;
        case kPTKeyPageUp:
            // Compared before subtracting, as the unsigned result would wrap: from item 5 with a
            // page of 9 the highlight goes to 0.
            pt_list_move_to(pList, List.dwCurrent > dwPage ? List.dwCurrent - dwPage : 0);
            return LIST_NONE;
        case kPTKeyPageDown:
            pt_list_move_to(pList, List.dwCurrent + dwPage);
            return LIST_NONE;
        case kPTKeyHome:
            pt_list_move_to(pList, 0);
            return LIST_NONE;
        case kPTKeyEnd:
            pt_list_move_to(pList, List.dwItemCount > 0 ? List.dwItemCount - 1 : 0);
            return LIST_NONE;
        default:
            return LIST_OTHER_KEY;
        }
    }
    if (pEvent->nType != kPTEventCharacter) return LIST_NONE;
    switch (pEvent->chCode) {
    case '\r':
        return LIST_CHOOSE;
    case 0x1B:
        return LIST_CLOSE;
    default:
        break;
    }
    // Without marking, Space, A and N go back to the door like other keys.
    if (!List.bMarking) return LIST_OTHER_KEY;
    switch (pEvent->chCode) {
    case ' ':
        if (List.dwCurrent < List.dwItemCount) {
            List.abtMarked.resize(List.dwItemCount);
            List.abtMarked[List.dwCurrent] ^= 1;
            // Marking moves on, so that a run of lines is marked with Space alone.
            if (List.dwCurrent + 1 < List.dwItemCount) {
                // The move also draws the item it leaves, so the new mark appears without a
                // separate draw.
                pt_list_move_to(pList, List.dwCurrent + 1);
            } else {
                DrawItem(List, List.dwCurrent);
                PlaceCursor(List);
            }
        }
        return LIST_NONE;
    case 'A':
    case 'a':
        pt_list_mark_all(pList, TRUE);
        return LIST_NONE;
    case 'N':
    case 'n':
        pt_list_mark_all(pList, FALSE);
        return LIST_NONE;
    default:
        return LIST_OTHER_KEY;
    }
}

tPTListAction pt_list_run(tPTListWindow *pList, tPTInputEvent *pEvent)
{
    for (;;) {
        // A call that brings no event is simply repeated, so the loop ends only on a key that
        // pt_list_key hands back.
        if (!pt_get_input(pEvent, kPTNoTimeout, 0)) continue;
        const tPTListAction Action = pt_list_key(pList, pEvent);
        if (Action != LIST_NONE) return Action;
    }
}
