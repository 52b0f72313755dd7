// Windows on both screens (PTWIN).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptwin.h"

// Draws framed windows over what the screens show and later puts the old contents back.
// pt_window_create saves the covered cells behind its record in the same allocation, then draws
// the top edge, the sides with the inside, and the bottom edge; pt_window_remove restores the
// cells and frees the record. The edge helpers read the box characters straight from pt_control,
// so the unset ones must be filled in first. pt_show_notice builds on both calls and holds back
// the keys that do not dismiss it.
void PTWinFillBoxChars(void)
{
    BYTE *abtBox = pt_control.pt_box_chars;
    // A zero bottom or right edge takes the top or left character. The result is stored in
    // pt_control, so changing entry 1 or 3 afterwards no longer alters the other edge.
    if (abtBox[6] == 0) abtBox[6] = abtBox[1];
    if (abtBox[7] == 0) abtBox[7] = abtBox[3];
}

// The title is cut to nInside - 4, which leaves a blank and at least one edge character on both
// sides of it; with nInside of 4 or less it is left out. Both paths end with the border attribute
// set, which the code drawing the rest of the frame relies on.
void PTWinDrawTopEdge(INT16 nLeft, INT16 nTop, INT16 nInside, const char *pszTitle,
                      BYTE btBorderCol, BYTE btTitleCol)
{
    const BYTE *abtBox = pt_control.pt_box_chars;
    INT16 nTitle = 0;
    if (pszTitle != nullptr && nInside > 4) {
        size_t nLength = strlen(pszTitle);
        nTitle = static_cast<INT16>(nLength > static_cast<size_t>(nInside - 4) ? nInside - 4 : nLength);
    }

    const char chTop = static_cast<char>(abtBox[1]);
    pt_set_cursor(nTop, nLeft);
    pt_set_attrib(btBorderCol);
    pt_putch(static_cast<char>(abtBox[0]));
    if (nTitle == 0) {
        pt_repeat(chTop, static_cast<BYTE>(nInside));
    } else {
        // With nInside 20 and a title of 5, 6 edge characters go before and 7 after: 6 + 1 + 5 + 1
        // + 7 = 20. An odd cell falls to the right.
        const INT16 nBefore = static_cast<INT16>((nInside - nTitle - 2) / 2);
        pt_repeat(chTop, static_cast<BYTE>(nBefore));
        pt_set_attrib(btTitleCol);
        pt_putch(' ');
        pt_disp(pszTitle, nTitle, TRUE);
        pt_putch(' ');
        pt_set_attrib(btBorderCol);
        pt_repeat(chTop, static_cast<BYTE>(nInside - nBefore - nTitle - 2));
    }
    pt_putch(static_cast<char>(abtBox[2]));
}

// Sets no attribute of its own, so the caller must have the border attribute in force.
void PTWinDrawBottomEdge(INT16 nLeft, INT16 nBottom, INT16 nInside)
{
    const BYTE *abtBox = pt_control.pt_box_chars;
    pt_set_cursor(nBottom, nLeft);
    pt_putch(static_cast<char>(abtBox[4]));
    pt_repeat(static_cast<char>(abtBox[6]), static_cast<BYTE>(nInside));
    // A corner in the boundary's last cell would scroll the local screen under the frame.
    PTScrnEnableScrolling(FALSE);
    pt_putch(static_cast<char>(abtBox[5]));
    PTScrnEnableScrolling(TRUE);
}

// Returns a record the caller owns and hands to pt_window_remove, or null with nothing drawn.
tPTWindowRecord *pt_window_create(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom,
                                  const char *pszTitle, BYTE btBorderCol, BYTE btTitleCol,
                                  BYTE btInsideCol, INT16 nReserved)
{
    (void)nReserved;   // reserved: always taken as 0
    if (!bPTInitialized) pt_init();

    PTWinFillBoxChars();
    const BYTE *abtBox = pt_control.pt_box_chars;

    if (!PTTermHasCodes()) {
        pt_control.pt_error = 2;
        return nullptr;
    }
    // The smallest window is 3 by 3, a frame around one inside cell.
    if (nLeft < 1 || nTop < 1 || nRight > 80 || nBottom > PTScrnRows() || nRight - nLeft < 2 ||
        nBottom - nTop < 2) {
        pt_control.pt_error = 3;
        return nullptr;
    }

    // Two bytes are kept for each cell, so a window of 80 by 25 needs 4000 bytes after the record.
    const size_t nCells = static_cast<size_t>(nRight - nLeft + 1) * (nBottom - nTop + 1);
    tPTWindowRecord *pWindow =
        static_cast<tPTWindowRecord *>(malloc(sizeof(tPTWindowRecord) + nCells * 2));
    if (pWindow == nullptr) {
        pt_control.pt_error = 1;
        return nullptr;
    }
    // Must come before any drawing, or the frame itself would be saved as the background.
    if (!pt_gettext(nLeft, nTop, nRight, nBottom, PTWindowSavedCells(pWindow))) {
        free(pWindow);
        return nullptr;
    }
    pWindow->btLeft = static_cast<BYTE>(nLeft);
    pWindow->btTop = static_cast<BYTE>(nTop);
    pWindow->btRight = static_cast<BYTE>(nRight);
    pWindow->btBottom = static_cast<BYTE>(nBottom);

    const INT16 nInside = static_cast<INT16>(nRight - nLeft - 1);
    PTWinDrawTopEdge(nLeft, nTop, nInside, pszTitle, btBorderCol, btTitleCol);

    const char chLeftEdge = static_cast<char>(abtBox[3]);
    const char chRightEdge = static_cast<char>(abtBox[7]);
    if (PTTermAvatar()) {
        // The clear starts at the cursor, so the first row's left edge is drawn beforehand to
        // leave the cursor on the first inside cell. Rows 10 to 14 give a height of 14 - 10 - 1 =
        // 3.
        pt_set_cursor(static_cast<INT16>(nTop + 1), nLeft);
        pt_putch(chLeftEdge);
        const char abtClearArea[5] = {0x16, 0x0C, static_cast<char>(btInsideCol),
                                      static_cast<char>(nBottom - nTop - 1),
                                      static_cast<char>(nInside)};
        for (char chCode : abtClearArea) pt_emulate(chCode);
        // The clear-area code leaves its own attribute set on both screens.
        pt_control.pt_cur_attrib = -1;
        pt_set_attrib(btBorderCol);
        pt_set_cursor(static_cast<INT16>(nTop + 1), nRight);
        pt_putch(chRightEdge);
        // The first inside row already has both edges, so this begins one row lower.
        for (INT16 nRow = static_cast<INT16>(nTop + 2); nRow < nBottom; ++nRow) {
            pt_set_cursor(nRow, nLeft);
            pt_putch(chLeftEdge);
            pt_set_cursor(nRow, nRight);
            pt_putch(chRightEdge);
        }
    } else {
        // Each row is written left to right after a single cursor move and ends in the border
        // attribute, as the bottom edge needs.
        for (INT16 nRow = static_cast<INT16>(nTop + 1); nRow < nBottom; ++nRow) {
            pt_set_cursor(nRow, nLeft);
            pt_set_attrib(btBorderCol);
            pt_putch(chLeftEdge);
            pt_set_attrib(btInsideCol);
            pt_repeat(' ', static_cast<BYTE>(nInside));
            pt_set_attrib(btBorderCol);
            pt_putch(chRightEdge);
        }
    }

    PTWinDrawBottomEdge(nLeft, nBottom, nInside);
    return pWindow;
}

// The record is freed even when the restore fails, so the pointer is dead after the call.
// Overlapping windows have to be removed newest first, because each puts back what lay beneath it
// when it was created.
BOOL pt_window_remove(tPTWindowRecord *pWindow)
{
    if (!bPTInitialized) pt_init();
    if (pWindow == nullptr) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    BOOL bResult = pt_puttext(pWindow->btLeft, pWindow->btTop, pWindow->btRight,
                              pWindow->btBottom, PTWindowSavedCells(pWindow));
    free(pWindow);
    return bResult;
}

// Waits for Enter or Escape. Every other key that comes meanwhile (a paste, say) stays
// queued, in order, for whatever reads the keys once the notice is gone. The caller's ESC
// is the Escape key only when nothing follows it within the key latency; otherwise it
// begins a key's sequence (an arrow, an Alt key), which is kept with the rest.
static void PTWinWaitForDismissal(void)
{
    std::vector<tPTInputEvent> aHeld;
    // The handle is compared again after the wait, since the session can end or the queue change
    // while this blocks.
    const auto Take = [](tPTInputEvent *pEvent, tPTMilliSec Timeout) {
        const tPTQueueHandle hQueue = hPTInputQueue;
        return hQueue != nullptr && PTInQueueGetNextEvent(hQueue, pEvent, Timeout) == kPTRCSuccess &&
               hPTInputQueue == hQueue;
    };
    // The event read to see what follows an ESC; the next round handles it as if newly taken.
    tPTInputEvent Next{};
    BOOL bNextTaken = FALSE;
    for (;;) {
        tPTInputEvent Event = Next;
        if (!bNextTaken && !Take(&Event, kPTNoTimeout)) return;   // the session ended meanwhile
        bNextTaken = FALSE;
        pt_control.pt_last_input = Event.bRemote ? 0 : 1;
        if (Event.nType == kPTEventCharacter && (Event.chCode == '\r' || Event.chCode == '\n')) break;
        if (Event.nType == kPTEventCharacter && Event.chCode == 0x1B) {
            const tPTMilliSec Latency =
                pt_control.pt_max_key_latency != 0 ? pt_control.pt_max_key_latency : 250;
            // A local ESC dismisses at once. For a remote ESC [ A, the ESC is held, [ arrives as
            // Next, and all three end up held in order. After ESC and then Enter, the Enter
            // dismisses and the ESC is put back.
            if (!Event.bRemote || !Take(&Next, Latency)) break;
            bNextTaken = TRUE;
        }
        // The cap keeps the count within the INT16 passed to PTInQueuePutBack.
        if (aHeld.size() < 0x7FFE) aHeld.push_back(Event);
    }
    PTInQueuePutBack(hPTInputQueue, aHeld.data(), static_cast<INT16>(aHeld.size()));
}

void pt_show_notice(const char *pszText)
{
    if (!bPTInitialized) pt_init();
    if (pszText == nullptr) {
        pt_control.pt_error = 3;
        return;
    }
    constexpr INT16 kTop = 10;
    // 76 characters plus two edges and two blanks fill the 80 columns.
    constexpr size_t kMaxText = 76;
    const INT16 nOldAttrib = pt_control.pt_cur_attrib;
    const char *pszKey = pt_control.pt_press_key != nullptr ? pt_control.pt_press_key : "";
    const INT16 nText = static_cast<INT16>(std::min(strlen(pszText), kMaxText));
    const INT16 nKey = static_cast<INT16>(std::min(strlen(pszKey), kMaxText));
    const INT16 nWidth = std::max(nText, nKey);
    // Centres the frame: a width of 30 gives (80 - 34) / 2 + 1 = 24 and a right edge at 57, with
    // 23 columns free on both sides.
    const INT16 nLeft = static_cast<INT16>((80 - (nWidth + 4)) / 2 + 1);
    tPTWindowRecord *pWindow =
        pt_window_create(nLeft, kTop, static_cast<INT16>(nLeft + nWidth + 3), kTop + 4, nullptr,
                         pt_control.pt_menu_border_col, pt_control.pt_menu_title_col,
                         pt_control.pt_menu_text_col, 0);
    // Reached even when no window could be made; a caller without terminal codes then gets the
    // texts without a frame or positioning, and the wait still follows.
    pt_set_attrib(pt_control.pt_menu_text_col);
    pt_set_cursor(kTop + 1, static_cast<INT16>(nLeft + 2));
    pt_disp(pszText, nText, TRUE);
    pt_set_cursor(kTop + 3, static_cast<INT16>(nLeft + 2 + (nWidth - nKey) / 2));
    pt_disp(pszKey, nKey, TRUE);
    PTWinWaitForDismissal();
    if (pWindow != nullptr) pt_window_remove(pWindow);
    pt_set_attrib(nOldAttrib);
}
