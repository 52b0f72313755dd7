// Pop-up menu: a framed list of items chosen with the arrows, keypad digits, Enter or a
// hot key. Twelve levels can each remember a menu left on the screen.
#include "kit/widgets/ptpopup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptwin.h"

// Shows a framed menu over the saved screen and returns the number of the item chosen.
// pt_popup_menu parses the menu string, saves the cells under the frame and draws it, while
// ReadKeys turns input into changes of btMenuSelection and nMenuResult, which the drawing then
// follows. Those variables hold the menu in use; this table holds what must last between calls, so
// that a menu left on the screen can be taken up again at its level. A level whose pSavedBlock is
// null is free, and CloseLevel makes it so after putting the screen back.
tPTMenuLevel MenuLevelInfo[kPTMenuLevels];

namespace {

// Must differ from each value a menu can end with: 0 for cancelled, -2 and -3 for left and right,
// and 1 upwards for an item.
constexpr int kResultPending = -10;

// The active menu.
int nMenuResult;
BYTE btMenuItemCount;
int nMenuLevel;
WORD wMenuFlags;
BYTE btMenuSelection;

// Splits the menu string into at most 21 items; returns the number read.
BYTE ParseItems(const char *pszText, tPTMenuItem *pItems)
{
    BYTE btCount = 0;
    const char *pch = pszText;
    while (*pch != '\0' && btCount < kPTMenuMaxItems) {
        tPTMenuItem &item = pItems[btCount];
        int nLength = 0;
        item.btHotKeyPos = 0;
        for (; *pch != '\0' && *pch != '|'; ++pch) {
            // The '^' is not stored; it notes the place of the character after it, so E^xit
            // becomes Exit with position 1. Without one the position stays 0, the first letter.
            if (*pch == '^') {
                if (nLength < kPTMenuMaxItemText)
                    item.btHotKeyPos = (BYTE)nLength;
            } else if (nLength < kPTMenuMaxItemText) {
                item.szItemText[nLength++] = *pch;
            }
        }
        item.szItemText[nLength] = '\0';
        ++btCount;
        if (*pch == '|')
            ++pch;   // a '|' at the very end adds no item
    }
    return btCount;
}

// An item fills its width plus two: a blank, the text and padding, so 4 letters in a width of 10
// are followed by 7 blanks. Without bPlaceCursor it is drawn where the cursor stands and leaves it
// just past the item, where the frame's right edge goes.
void DrawItem(const tPTMenuLevel &level, BYTE btItem, bool bHighlight, bool bPlaceCursor)
{
    const tPTMenuItem &item = level.pItems[btItem];
    const INT16 nRow = (INT16)(level.btTop + 1 + btItem);
    if (bPlaceCursor)
        pt_set_cursor(nRow, (INT16)(level.btLeft + 1));

    const INT16 nTextColor = bHighlight ? pt_control.pt_menu_highlight_col : pt_control.pt_menu_text_col;
    const INT16 nKeyColor = bHighlight ? pt_control.pt_menu_highkey_col : pt_control.pt_menu_key_col;

    pt_set_attrib(nTextColor);
    pt_putch(' ');
    int nSent = 0;
    for (; item.szItemText[nSent] != '\0' && nSent < level.btItemWidth; ++nSent) {
        const bool bHotKey = nSent == item.btHotKeyPos;
        if (bHotKey)
            pt_set_attrib(nKeyColor);
        pt_putch(item.szItemText[nSent]);
        if (bHotKey)
            pt_set_attrib(nTextColor);
    }
    pt_repeat(' ', (BYTE)(level.btItemWidth - nSent + 1));

    if (bPlaceCursor)
        pt_set_cursor(nRow, (INT16)(level.btLeft + 1));
}

// Wraps at both ends, so with 5 items a step up from 0 gives 4. The sum is an int because a BYTE
// could not go below zero.
void MoveSelection(int nDelta)
{
    int n = btMenuSelection + nDelta;
    if (n < 0)
        n = btMenuItemCount - 1;
    else if (n >= btMenuItemCount)
        n = 0;
    btMenuSelection = (BYTE)n;
}

void TakeCharacter(const tPTMenuLevel &level, BYTE ch)
{
    if (ch == '\r' || ch == '\n') {
        nMenuResult = btMenuSelection + 1;
        return;
    }
    if (ch == 27) {
        if (wMenuFlags & POPUP_ESCAPE_CANCELS)
            nMenuResult = 0;
        return;
    }
    // Hot keys come before the digits, so an item whose hot key is 8 is chosen by it instead of
    // the selection moving up. If two items share a key, the first is taken.
    for (BYTE i = 0; i < btMenuItemCount; ++i) {
        const tPTMenuItem &item = level.pItems[i];
        const BYTE btHot = (BYTE)item.szItemText[item.btHotKeyPos];
        // A zero is the end of the text, which an empty item or a '^' after the last letter points
        // to; such an item has no hot key.
        if (btHot != 0 && toupper(btHot) == toupper(ch)) {
            btMenuSelection = i;
            nMenuResult = i + 1;
            return;
        }
    }
    switch (ch) {
    case '8': MoveSelection(-1); break;
    case '2': MoveSelection(+1); break;
    // clang-format off
    case '4': if (wMenuFlags & POPUP_ARROWS_LEAVE) nMenuResult = -2; break;
    case '6': if (wMenuFlags & POPUP_ARROWS_LEAVE) nMenuResult = -3; break;
    // clang-format on
    default: break;
    }
}

// One pass over the input: waits for the first event only when asked to. The pass ends
// as soon as the selection moves, so that the move is drawn before a later key (Enter)
// can act on it: what Enter chooses is always the item shown highlighted.
void ReadKeys(const tPTMenuLevel &level, bool bWait)
{
    bool bFirst = true;
    const BYTE btBefore = btMenuSelection;
    while (nMenuResult == kResultPending && btMenuSelection == btBefore) {
        pt_kernel();
        tPTInputEvent event;
        const tPTMilliSec limit = (bWait && bFirst) ? kPTNoTimeout : 0;
        bFirst = false;
        if (!pt_get_input(&event, limit, 0))
            return;
        if (event.nType == kPTEventExtendedKey) {
            switch (event.chCode) {
            case kPTKeyUp: MoveSelection(-1); break;
            case kPTKeyDown: MoveSelection(+1); break;
            // clang-format off
            case kPTKeyLeft: if (wMenuFlags & POPUP_ARROWS_LEAVE) nMenuResult = -2; break;
            case kPTKeyRight: if (wMenuFlags & POPUP_ARROWS_LEAVE) nMenuResult = -3; break;
            // clang-format on
            default: break;
            }
        } else {
            TakeCharacter(level, (BYTE)event.chCode);
        }
    }
}

void CloseLevel(tPTMenuLevel &level)
{
    pt_puttext(level.btLeft, level.btTop, level.btRight, level.btBottom, level.pSavedBlock);
    free(level.pSavedBlock);
    free(level.pItems);
    level.pSavedBlock = nullptr;
    level.pItems = nullptr;
}

}   // namespace

int pt_popup_menu(const char *pszTitle, const char *pszText, int nLeft, int nTop, int nLevel,
                  WORD uFlags)
{
    if (!bPTInitialized)
        pt_init();
    PTWinFillBoxChars();
    const INT16 nOldAttrib = pt_control.pt_cur_attrib;

    if (nLevel < 0 || nLevel >= kPTMenuLevels) {
        pt_control.pt_error = 5;
        return -1;
    }
    tPTMenuLevel &level = MenuLevelInfo[nLevel];
    nMenuLevel = nLevel;
    nMenuResult = kResultPending;

    if (level.pSavedBlock != nullptr) {
        // Take up the menu this level remembers; its own flags stay in force.
        wMenuFlags = level.wFlags;
        btMenuItemCount = level.btItemCount;
        btMenuSelection = level.btSelection;
        if (uFlags & POPUP_CLOSE_KEPT) {
            CloseLevel(level);
            pt_set_attrib(nOldAttrib);
            return 0;
        }
        // The kept menu still shows its highlight, so only the cursor is placed. The title, text
        // and position passed in are not used on this path.
        pt_set_cursor((INT16)(level.btTop + 1 + btMenuSelection), (INT16)(level.btLeft + 1));
    } else {
        wMenuFlags = uFlags;
        if (pszText == nullptr) {
            pt_control.pt_error = 3;
            return -1;
        }
        tPTMenuItem *pItems = (tPTMenuItem *)calloc(kPTMenuMaxItems, sizeof(tPTMenuItem));
        if (pItems == nullptr) {
            pt_control.pt_error = 3;
            return -1;
        }
        const BYTE btCount = ParseItems(pszText, pItems);
        // Every failure from here on leaves the level free and nothing allocated.
        auto fail = [&](BYTE btError) {
            free(pItems);
            if (btError != 0)
                pt_control.pt_error = btError;
            return -1;
        };
        if (btCount == 0)
            return fail(3);

        size_t unWidth = 0;
        for (BYTE i = 0; i < btCount; ++i)
            unWidth = std::max(unWidth, strlen(pItems[i].szItemText));
        const size_t unTitleLength = pszTitle != nullptr ? strlen(pszTitle) : 0;
        // The title needs two columns beyond its own length, within the same limit as an item: a
        // title of 10 over items of 6 makes the width 12.
        if (pszTitle != nullptr && unTitleLength + 2 > unWidth)
            unWidth = std::min<size_t>(unTitleLength + 2, kPTMenuMaxItemText);

        // Each side adds a border and a blank. Width 12 from column 5 ends at column 20, and 4
        // items from row 3 end at row 8.
        const int nRight = nLeft + (int)unWidth + 3;
        const int nBottom = nTop + btCount + 1;
        const int nInsideWidth = (int)unWidth + 2;
        if (!PTTermHasCodes())
            return fail(2);
        if (nLeft < 1 || nTop < 1 || nRight > 80 || nBottom > PTScrnRows() || nRight - nLeft < 2 ||
            nBottom - nTop < 2)
            return fail(3);

        void *pBlock = malloc((size_t)(nRight - nLeft + 1) * (size_t)(nBottom - nTop + 1) * 2);
        if (pBlock == nullptr)
            return fail(1);
        if (!pt_gettext((INT16)nLeft, (INT16)nTop, (INT16)nRight, (INT16)nBottom, pBlock)) {
            free(pBlock);
            // Zero leaves pt_error as it stands.
            return fail(0);
        }

        // From here the level owns both blocks, so the way out is CloseLevel and no longer fail.
        level.pItems = pItems;
        level.btItemCount = btCount;
        level.btItemWidth = (BYTE)unWidth;
        level.btLeft = (BYTE)nLeft;
        level.btTop = (BYTE)nTop;
        level.btRight = (BYTE)nRight;
        level.btBottom = (BYTE)nBottom;
        level.btSelection = 0;
        level.wFlags = uFlags;
        level.pSavedBlock = pBlock;
        btMenuItemCount = btCount;
        btMenuSelection = 0;

        const BYTE *abtBox = pt_control.pt_box_chars;
        PTWinDrawTopEdge((INT16)nLeft, (INT16)nTop, (INT16)nInsideWidth, pszTitle,
                         pt_control.pt_menu_border_col, pt_control.pt_menu_title_col);

        // Keys typed ahead move the selection, or choose, while the frame is drawn. An
        // item already drawn highlighted is drawn plain again when the selection leaves it.
        int nHighlighted = -1;
        // The pass with i equal to btCount draws no new row; it lets keys read after the last one
        // still move the highlight.
        for (BYTE i = 0; i <= btCount; ++i) {
            ReadKeys(level, false);
            // A choice made early takes the unfinished menu off at once, before any arrow use was
            // started. A menu that is to stay is drawn to the end first, and the key loop below is
            // then skipped.
            if (nMenuResult != kResultPending && !(wMenuFlags & POPUP_STAY_OPEN)) {
                CloseLevel(level);
                pt_set_attrib(nOldAttrib);
                return nMenuResult;
            }
            if (nHighlighted >= 0 && nHighlighted != btMenuSelection) {
                DrawItem(level, (BYTE)nHighlighted, false, true);
                nHighlighted = -1;
            }
            // Only a row already drawn needs this; a selection further down gets its highlight
            // when the loop reaches it. If Up is typed early in a menu of 5, item 0 ends up plain
            // and item 4 is highlighted as the last row is drawn.
            if (btMenuSelection < i && nHighlighted < 0) {
                DrawItem(level, btMenuSelection, true, true);
                nHighlighted = btMenuSelection;
            }
            if (i == btCount)
                break;
            pt_set_cursor((INT16)(nTop + 1 + i), (INT16)nLeft);
            pt_set_attrib(pt_control.pt_menu_border_col);
            pt_putch((char)abtBox[3]);
            DrawItem(level, i, i == btMenuSelection, false);
            if (i == btMenuSelection)
                nHighlighted = i;
            pt_set_attrib(pt_control.pt_menu_border_col);
            pt_putch((char)abtBox[7]);
        }
        pt_set_attrib(pt_control.pt_menu_border_col);
        PTWinDrawBottomEdge((INT16)nLeft, (INT16)nBottom, (INT16)nInsideWidth);
        pt_set_cursor((INT16)(nTop + 1), (INT16)(nLeft + 1));
    }

    PTStatStartArrowUse();
    while (nMenuResult == kResultPending) {
        const BYTE btBefore = btMenuSelection;
        ReadKeys(level, true);
        // ReadKeys stops at the first change, so the old and the new row are the only ones to
        // draw. An item chosen by its hot key is also shown highlighted before the menu ends.
        if (btMenuSelection != btBefore) {
            DrawItem(level, btBefore, false, true);
            DrawItem(level, btMenuSelection, true, true);
            PTWaitDrain(25);
        }
    }
    level.btSelection = btMenuSelection;

    // Only a choice leaves the menu on the screen; cancelling or leaving with an arrow closes it
    // even with POPUP_STAY_OPEN.
    if ((wMenuFlags & POPUP_STAY_OPEN) && nMenuResult >= 1) {
        level.wFlags = wMenuFlags;
    } else {
        CloseLevel(level);
    }
    pt_set_attrib(nOldAttrib);
    PTStatEndArrowUse();
    return nMenuResult;
}
