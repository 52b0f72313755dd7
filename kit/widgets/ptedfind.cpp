// Find, replace and the character window of the multi-line editor (PTEDFIND): the
// questions on the editor's prompt row, a match shown highlighted, and a window of the
// code page 437 characters that a terminal may have no key for.
#include <cstdio>
#include <cstring>

#include <portico/portico.h>

#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptgetin.h"
#include "kit/widgets/ptedit.h"

namespace {

// Code page 437's letters in both cases: ASCII, and the accented pairs it has.
// clang-format off
constexpr BYTE abtUpperPairs[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
    {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};
// clang-format on

constexpr BYTE Fold(BYTE ch)
{
    if (ch >= 'a' && ch <= 'z') return static_cast<BYTE>(ch - 'a' + 'A');
    for (const auto &Pair : abtUpperPairs)
        if (ch == Pair[0]) return Pair[1];
    return ch;
}

// The table is worked out by the compiler, so folding a character while searching costs one lookup
// instead of a walk through the pairs. Characters without a pair map to themselves.
struct tFoldTable {
    BYTE abt[256];
    constexpr tFoldTable() : abt{}
    {
        for (int i = 0; i < 256; ++i) abt[i] = Fold(static_cast<BYTE>(i));
    }
};
constexpr tFoldTable FoldTable;

// The cast comes first because char may be signed: 0x81 would otherwise index the table with a
// negative number.
inline BYTE Folded(char ch) { return FoldTable.abt[static_cast<BYTE>(ch)]; }

// This also bounds the buffers: PromptAsk may write its NUL at index 60, so an answer buffer needs
// at least 61 bytes.
constexpr size_t kAskPositions = 60;   // the find and replace texts' fields

// The attribute that shows a match: the text's colours swapped.
BYTE MatchAttribute(void)
{
    const INT16 nText = pt_control.pt_cur_attrib;
    if (nText < 0) return 0x70;
    const BYTE btText = static_cast<BYTE>(nText);
    // Foreground and background trade places, and the bright and blink bits are dropped: 0x1F
    // gives 0x71.
    const BYTE btSwapped = static_cast<BYTE>(((btText & 0x07) << 4) | ((btText >> 4) & 0x07));
    // A swap that changes nothing would leave the match invisible. With 0x19 the swap gives 0x11,
    // the same as the text's own colours without the bright bit, so 0x70 is used instead.
    return btSwapped == (btText & 0x77) ? static_cast<BYTE>(0x70) : btSwapped;
}

// The prompt row while the editor asks: kept and put back when it lies outside the area
// (the door's own row), drawn again from the text when it is an area row.
struct tPromptRow {
    INT16 nRow;
    INT16 nLeft, nRight;
    BOOL bInArea;
    BOOL bShown;
    INT16 nTextAttrib;
    // Room for a full row of 80 cells, a character and an attribute each.
    BYTE abtSaved[160];
};

// Only takes notes; nothing is read from or written to the screen until PromptShow. The attribute
// must be noted here because PromptShow changes it and PromptClose needs the text's own colour.
void PromptOpen(const tPTEditState *pState, tPromptRow *pPrompt)
{
    const tPTEditOptions *pOptions = pState->pOptions;
    pPrompt->nRow = pOptions->nPromptRow;
    pPrompt->nLeft = pOptions->nAreaLeft;
    pPrompt->nRight = pOptions->nAreaRight;
    pPrompt->bInArea = pPrompt->nRow >= pOptions->nAreaTop && pPrompt->nRow <= pOptions->nAreaBottom;
    pPrompt->bShown = FALSE;
    pPrompt->nTextAttrib = pt_control.pt_cur_attrib;
}

// Shows the label alone on the row; the cursor follows it.
void PromptShow(tPromptRow *pPrompt, const char *pszLabel)
{
    // Only the first showing saves the row. A second save would store the prompt itself, and
    // PromptClose would then put that back.
    if (!pPrompt->bShown && !pPrompt->bInArea)
        pt_gettext(pPrompt->nLeft, pPrompt->nRow, pPrompt->nRight, pPrompt->nRow, pPrompt->abtSaved);
    pPrompt->bShown = TRUE;
    pt_set_attrib(pt_control.pt_menu_text_col);
    pt_set_cursor(pPrompt->nRow, pPrompt->nLeft);
    const INT16 nWidth = static_cast<INT16>(pPrompt->nRight - pPrompt->nLeft + 1);
    INT16 nLabel = static_cast<INT16>(strlen(pszLabel));
    // A label wider than the row is cut so that it cannot run past the area's right edge.
    if (nLabel > nWidth) nLabel = nWidth;
    pt_disp(pszLabel, nLabel, TRUE);
    // The screen's last column is never written: at the bottom row it would scroll.
    if (pPrompt->nRight == 80)
        pt_clr_line();
    else if (nWidth > nLabel)
        pt_repeat(' ', static_cast<BYTE>(nWidth - nLabel));
    pt_set_cursor(pPrompt->nRow, static_cast<INT16>(pPrompt->nLeft + nLabel));
}

// Does nothing when the prompt is not on the screen, so a caller may close it on any way out, even
// if it was never shown.
void PromptClose(tPTEditState *pState, tPromptRow *pPrompt)
{
    if (!pPrompt->bShown) return;
    pPrompt->bShown = FALSE;
    // The colour goes back before the row is drawn, since PTEditDrawRow sends text in whatever
    // attribute is current.
    if (pPrompt->nTextAttrib >= 0) pt_set_attrib(static_cast<BYTE>(pPrompt->nTextAttrib));
    if (pPrompt->bInArea) {
        // Rows of the area count from 0, so a prompt on screen row 23 of an area that starts at
        // row 1 is area row 22.
        PTEditDrawRow(pState, static_cast<WORD>(pPrompt->nRow - pState->pOptions->nAreaTop));
    } else {
        pt_puttext(pPrompt->nLeft, pPrompt->nRow, pPrompt->nRight, pPrompt->nRow, pPrompt->abtSaved);
        if (pPrompt->nTextAttrib >= 0) pt_set_attrib(static_cast<BYTE>(pPrompt->nTextAttrib));
    }
    PTEditPlaceCursor(pState);
}

// Asks for a text on the prompt row; FALSE when the caller escapes (or gives nothing where
// something is needed). The answer offered first is the last one.
BOOL PromptAsk(tPTEditState *pState, const char *pszLabel, char *pszAnswer, BOOL bEmptyTaken)
{
    tPromptRow Prompt;
    PromptOpen(pState, &Prompt);
    PromptShow(&Prompt, pszLabel);
    // The field starts right after the label. It stops one column short of the right edge: with an
    // area of columns 1 to 40 and "Find: ", it starts at column 7 and has 33 positions, the last
    // in column 39.
    const INT16 nColumn = static_cast<INT16>(Prompt.nLeft + strlen(pszLabel));
    size_t nPositions = static_cast<size_t>(Prompt.nRight - nColumn);
    if (nPositions > kAskPositions) nPositions = kAskPositions;
    if (nPositions < 1) nPositions = 1;
    char szFormat[kAskPositions + 1];
    memset(szFormat, '*', nPositions);
    szFormat[nPositions] = '\0';
    // The answer offered may come from a wider field. Find and Replace share szFind, and in a
    // 40-column area "Find: " leaves 33 positions but "Replace: " only 30, so a longer text is cut
    // here.
    pszAnswer[nPositions] = '\0';
    const INT16 nResult =
        pt_edit_str(pszAnswer, szFormat, Prompt.nRow, nColumn, pt_control.pt_menu_text_col,
                    pt_control.pt_menu_highlight_col, ' ',
                    FIELD_ESCAPE_CANCELS | FIELD_EDIT_EXISTING | FIELD_FIRST_KEY_CLEARS | FIELD_EXACT_WIDTH);
    PromptClose(pState, &Prompt);
    // An empty answer counts only where the caller allows it: nothing to find is useless, but
    // replacing with nothing deletes the matches.
    return nResult == FIELD_RESULT_ACCEPT && (bEmptyTaken || pszAnswer[0] != '\0');
}

// Draws the match's characters where they are on the area, highlighted or not.
void DrawMatch(tPTEditState *pState, BOOL bHighlight)
{
    // An attribute never set is the screen's plain one.
    if (pt_control.pt_cur_attrib < 0) pt_set_attrib(0x07);
    const INT16 nTextAttrib = pt_control.pt_cur_attrib;
    // The match is the half-open range from dwFrom up to, but not including, dwTo.
    const DWORD dwFrom = pState->dwMatchAt, dwTo = pState->dwMatchAt + pState->unMatchLength;
    if (bHighlight) pt_set_attrib(MatchAttribute());
    for (WORD unRow = 0; unRow < pState->unAreaHeight; ++unRow) {
        const DWORD dwLine = static_cast<DWORD>(pState->unFirstShownLine) + unRow;
        if (dwLine >= pState->unLineCount) break;
        const DWORD dwStart = static_cast<DWORD>(pState->apchLineStart[dwLine] - pState->pchText);
        const DWORD dwEnd = dwStart + PTEditLineLength(pState, static_cast<WORD>(dwLine));
        // Each visible line draws only its overlap with the match, so a match that a wrap divides
        // comes out in pieces. With lines at offsets 0 to 10 and 10 to 20, a match at 8 of length
        // 5 is drawn as 8 to 10 and then 10 to 13.
        const DWORD dwPieceFrom = dwFrom > dwStart ? dwFrom : dwStart;
        const DWORD dwPieceTo = dwTo < dwEnd ? dwTo : dwEnd;
        if (dwPieceFrom >= dwPieceTo) continue;
        pt_set_cursor(static_cast<INT16>(pState->pOptions->nAreaTop + unRow),
                      static_cast<INT16>(pState->pOptions->nAreaLeft + dwPieceFrom - dwStart));
        pt_disp(pState->pchText + dwPieceFrom, static_cast<INT16>(dwPieceTo - dwPieceFrom), TRUE);
    }
    if (bHighlight) pt_set_attrib(static_cast<BYTE>(nTextAttrib));
    PTEditCheckCursor(pState);
}

// The cursor to a match, the view to the cursor, the match highlighted.
void ShowMatch(tPTEditState *pState, DWORD dwAt, WORD unLength)
{
    // The cursor is set first because PTEditShowChange scrolls to the cursor's line. The highlight
    // comes last: DrawMatch works out its rows from the view, which must have settled by then.
    const WORD unLine = PTEditLineOfOffset(pState, dwAt);
    pState->unCursorLine = unLine;
    pState->unCursorColumn = static_cast<WORD>(pState->pchText + dwAt - pState->apchLineStart[unLine]);
    PTEditShowChange(pState);
    // The offsets are kept so that PTEditHideMatch can find the same characters again.
    pState->bMatchShown = TRUE;
    pState->dwMatchAt = dwAt;
    pState->unMatchLength = unLength;
    DrawMatch(pState, TRUE);
}

}   // namespace

// Draws the remembered range again in the current attribute. It has to run before the text
// changes, because the stored offsets would then cover other characters; PTEditHandleEvent
// therefore calls it before acting on a key.
void PTEditHideMatch(tPTEditState *pState)
{
    if (!pState->bMatchShown) return;
    pState->bMatchShown = FALSE;
    DrawMatch(pState, FALSE);
}

// Looks for the first match that starts at dwFrom or later and before dwStop, ignoring case.
// dwStop limits only the start: a match may run past it, and a caller that minds must check.
// *pdwAt is written only on success.
BOOL PTEditFindFrom(const tPTEditState *pState, const char *pszNeedle, DWORD dwFrom, DWORD dwStop,
                    DWORD *pdwAt)
{
    const size_t nNeedle = strlen(pszNeedle);
    const size_t nText = strlen(pState->pchText);
    // Besides refusing an empty needle, this keeps the subtraction below from wrapping round when
    // the needle is longer than the text.
    if (nNeedle == 0 || nNeedle > nText) return FALSE;
    const size_t nLast = nText - nNeedle;   // the last place a match can start
    const BYTE btFirst = Folded(pszNeedle[0]);
    const char *pchText = pState->pchText;
    for (size_t nAt = dwFrom; nAt <= nLast && nAt < dwStop; ++nAt) {
        // Comparing the first character alone rejects a position before the inner loop is set up.
        if (Folded(pchText[nAt]) != btFirst) continue;
        size_t i = 1;
        while (i < nNeedle && Folded(pchText[nAt + i]) == Folded(pszNeedle[i])) ++i;
        if (i < nNeedle) continue;
        // A hidden kludge line of a FidoNet message is not the caller's to find: its
        // characters lie before the start of the line they precede.
        if (pState->pOptions->TextFormat == FORMAT_FTSC_MESSAGE) {
            const WORD unLine = PTEditLineOfOffset(pState, static_cast<DWORD>(nAt));
            const char *pchStart = pState->apchLineStart[unLine];
            // PTEditLineOfOffset gives the last line starting at or before the offset. A hidden
            // character therefore falls past that line's end, or before the very first line when
            // the text opens with a kludge. The search then goes on from the next character.
            if (pchText + nAt < pchStart || pchText + nAt >= pchStart + PTEditLineLength(pState, unLine))
                continue;
        }
        *pdwAt = static_cast<DWORD>(nAt);
        return TRUE;
    }
    return FALSE;
}

// Searches from just after the cursor to the end, then from the top up to and including the
// cursor. With the cursor at 10, that is 11 onwards, then 0 to 10, so a sole match under the
// cursor is found again instead of being reported missing. The cursor lands on the match, which
// makes a repeated call move on.
BOOL PTEditFindNext(tPTEditState *pState)
{
    const DWORD dwCursor = PTEditCursorOffset(pState);
    DWORD dwAt = 0;
    if (!PTEditFindFrom(pState, pState->szFind, dwCursor + 1, 0xFFFFFFFF, &dwAt) &&
        !PTEditFindFrom(pState, pState->szFind, 0, dwCursor + 1, &dwAt)) {
        pt_show_notice("Not found.");
        PTEditPlaceCursor(pState);
        return FALSE;
    }
    ShowMatch(pState, dwAt, static_cast<WORD>(strlen(pState->szFind)));
    return TRUE;
}

// An escaped prompt and a failed search both return kPTEditOK, since neither is a reason to leave
// the editor.
INT16 PTEditFindCommand(tPTEditState *pState)
{
    if (PromptAsk(pState, "Find: ", pState->szFind, FALSE)) PTEditFindNext(pState);
    return kPTEditOK;
}

// Makes two passes over the text, asking at each match until the answer is All. An escape at
// either question leaves the text untouched.
INT16 PTEditReplaceCommand(tPTEditState *pState)
{
    if (!PromptAsk(pState, "Replace: ", pState->szFind, FALSE)) return kPTEditOK;
    if (!PromptAsk(pState, "With: ", pState->szReplace, TRUE)) return kPTEditOK;

    const char *pszNeedle = pState->szFind;
    const DWORD dwNeedle = static_cast<DWORD>(strlen(pszNeedle));
    const DWORD dwWith = static_cast<DWORD>(strlen(pState->szReplace));
    const DWORD dwStart = PTEditCursorOffset(pState);
    // From the cursor to the end, then from the top to where the cursor was.
    BOOL bWrapped = FALSE, bAll = FALSE, bAny = FALSE;
    // The first pass has no upper bound. Its replacements lie at or after dwStart, so dwStart is
    // still right when it becomes the second pass's stop.
    DWORD dwFrom = dwStart, dwStop = 0xFFFFFFFF;
    unsigned uReplaced = 0;
    INT16 nResult = kPTEditOK;
    tPromptRow Prompt;
    PromptOpen(pState, &Prompt);
    for (;;) {
        DWORD dwAt = 0;
        // On the second pass a match must also end by the stop. With a start of 10 and a needle of
        // three, a match at 8 would reach 11, into text the first pass has dealt with.
        if (!PTEditFindFrom(pState, pszNeedle, dwFrom, dwStop, &dwAt) || (bWrapped && dwAt + dwNeedle > dwStop)) {
            if (bWrapped) break;
            bWrapped = TRUE;
            dwFrom = 0;
            dwStop = dwStart;
            continue;
        }
        bAny = TRUE;
        if (!bAll) {
            ShowMatch(pState, dwAt, static_cast<WORD>(dwNeedle));
            PromptShow(&Prompt, "Replace? [Y]es [N]o [A]ll [Q]uit ");
            const char chAnswer = pt_get_answer("YyNnAaQq\x1b");
            if (Prompt.bInArea) PromptClose(pState, &Prompt);
            PTEditHideMatch(pState);
            if (chAnswer == 'N' || chAnswer == 'n') {
                // A refused match is passed by one character only, so overlapping ones are still
                // offered: refusing the first "aa" in "aaa" leads to the second.
                dwFrom = dwAt + 1;
                continue;
            }
            // Q and Escape both end here; replacements already made stay.
            if (chAnswer != 'Y' && chAnswer != 'y' && chAnswer != 'A' && chAnswer != 'a') break;
            if (chAnswer == 'A' || chAnswer == 'a') {
                // From here on no more questions are asked, and the change opened here stays open
                // until PTEditEndChange after the loop. A Yes instead starts a step of its own,
                // which PTEditUndoBreak ends.
                bAll = TRUE;
                PTEditBeginChange(pState);
            } else {
                PTEditUndoStart(pState, kPTUndoCompound);
            }
            // The snapshot must be taken before the text changes, because PTEditShowChange draws
            // only what differs from it. After All, this one serves the remaining replacements,
            // which are drawn together at the end.
            PTEditTakeSnapshot(pState);
        }
        nResult = PTEditReplaceText(pState, dwAt, dwNeedle, pState->szReplace, dwWith);
        if (nResult != kPTEditOK) {
            // A lack of room is found before the text is altered, so this match stays as it was
            // and the earlier replacements are still counted and reported.
            if (nResult == kPTEditNoRoom) pt_putch('\a');
            break;
        }
        ++uReplaced;
        // The stop moves with the text before it: with a stop at 100, replacing "cat" with "tiger"
        // moves it to 102.
        if (bWrapped) dwStop = dwStop + dwWith - dwNeedle;
        // Going on after the inserted text keeps the loop finite: replacing "a" with "aa" would
        // otherwise find its own result for ever.
        dwFrom = dwAt + dwWith;
        const WORD unLine = PTEditLineOfOffset(pState, dwFrom);
        pState->unCursorLine = unLine;
        pState->unCursorColumn = static_cast<WORD>(pState->pchText + dwFrom - pState->apchLineStart[unLine]);
        if (!bAll) {
            PTEditShowChange(pState);
            PTEditUndoBreak(pState);
        }
    }
    PromptClose(pState, &Prompt);
    if (bAll) {
        PTEditEndChange(pState);
        // Drawing relies on the line index, so nothing is drawn when rebuilding it failed. That
        // result is passed on and ends the key loop.
        if (nResult != kPTEditIndexFailed) PTEditShowChange(pState);
    }
    if (nResult == kPTEditIndexFailed) return nResult;
    char szTold[40];
    // Matches that were all refused give "0 replaced."; "Not found." is only for a text without a
    // match.
    if (bAny)
        snprintf(szTold, sizeof szTold, "%u replaced.", uReplaced);
    else
        PTStringCopy(szTold, "Not found.", sizeof szTold);
    pt_show_notice(szTold);
    PTEditPlaceCursor(pState);
    return kPTEditOK;
}

// ---- The character window --------------------------------------------------------------

namespace {

constexpr INT16 kGridColumns = 16;
constexpr INT16 kGridRows = 8;
constexpr INT16 kCellWidth = 4;
// The frame adds a column on each side, giving 16 * 4 + 2 = 66. The height is 8 rows of
// characters, the number line and two edges, 11 in all.
constexpr INT16 kWindowWidth = kGridColumns * kCellWidth + 2;
constexpr INT16 kWindowHeight = kGridRows + 3;
constexpr BYTE kFirstCharacter = 128;

struct tPicker {
    INT16 nLeft, nTop;
    INT16 nSelected;   // 0 to 127: the character 128 + it
    INT16 nNumber;     // the digits typed, -1 for none
};

// Where a window of this size goes: in the middle of the editing area when it fits there,
// else in the middle of the screen above the status rows.
void PlaceWindow(const tPTEditOptions *pOptions, INT16 nWidth, INT16 nHeight, INT16 *pnLeft, INT16 *pnTop)
{
    // Each direction is decided on its own, so a wide but low area still centres the window across
    // it. For an area of columns 1 to 80 and rows 1 to 23, the 66 by 11 window goes to column 8,
    // row 7.
    const INT16 nAreaWidth = static_cast<INT16>(pOptions->nAreaRight - pOptions->nAreaLeft + 1);
    const INT16 nAreaHeight = static_cast<INT16>(pOptions->nAreaBottom - pOptions->nAreaTop + 1);
    *pnLeft = nAreaWidth >= nWidth ? static_cast<INT16>(pOptions->nAreaLeft + (nAreaWidth - nWidth) / 2)
                                   : static_cast<INT16>((80 - nWidth) / 2 + 1);
    *pnTop = nAreaHeight >= nHeight ? static_cast<INT16>(pOptions->nAreaTop + (nAreaHeight - nHeight) / 2)
                                    : static_cast<INT16>(nHeight >= 23 ? 1 : (23 - nHeight) / 2 + 1);
}

// Draws three of a cell's four columns; the fourth stays as a gap, so the highlight does not touch
// the next cell. Index 17 is the second cell of the second row, at nTop + 2 and nLeft + 5.
void DrawCell(const tPicker *pPicker, INT16 nIndex, BOOL bSelected)
{
    const char szCell[4] = {' ', static_cast<char>(kFirstCharacter + nIndex), ' ', '\0'};
    pt_set_attrib(bSelected ? pt_control.pt_menu_highlight_col : pt_control.pt_menu_text_col);
    pt_set_cursor(static_cast<INT16>(pPicker->nTop + 1 + nIndex / kGridColumns),
                  static_cast<INT16>(pPicker->nLeft + 1 + (nIndex % kGridColumns) * kCellWidth));
    pt_disp(szCell, 3, TRUE);
}

void DrawNumberLine(const tPicker *pPicker)
{
    char szLine[kWindowWidth];
    char szNumber[8] = "";
    if (pPicker->nNumber >= 0) snprintf(szNumber, sizeof szNumber, "%d", pPicker->nNumber);
    // The padded fields give the line the same length each time, so a new one covers the old
    // without clearing: both numbers have at most three digits.
    snprintf(szLine, sizeof szLine, " %3d  Number: %-3s   Enter types it, Esc closes",
             kFirstCharacter + pPicker->nSelected, szNumber);
    pt_set_attrib(pt_control.pt_menu_text_col);
    pt_set_cursor(static_cast<INT16>(pPicker->nTop + 1 + kGridRows), static_cast<INT16>(pPicker->nLeft + 1));
    pt_disp(szLine, static_cast<INT16>(strlen(szLine)), TRUE);
}

// Keeps the index within 0 to 127 and redraws just the two cells that change. The number line is
// drawn even when the selection stays, because the digits typed may have changed.
void Select(tPicker *pPicker, INT16 nIndex)
{
    if (nIndex < 0) nIndex = 0;
    if (nIndex >= kGridColumns * kGridRows) nIndex = kGridColumns * kGridRows - 1;
    if (nIndex != pPicker->nSelected) {
        DrawCell(pPicker, pPicker->nSelected, FALSE);
        pPicker->nSelected = nIndex;
        DrawCell(pPicker, pPicker->nSelected, TRUE);
    }
    DrawNumberLine(pPicker);
}

}   // namespace

// Returns the character picked, or 0 when the caller escapes or the window cannot be made. The two
// cannot be confused, as a picked character is 128 to 255.
BYTE PTEditPickCharacter(tPTEditState *pState)
{
    const INT16 nTextAttrib = pt_control.pt_cur_attrib;
    tPicker Picker{0, 0, 0, -1};
    PlaceWindow(pState->pOptions, kWindowWidth, kWindowHeight, &Picker.nLeft, &Picker.nTop);
    tPTWindowRecord *pWindow = pt_window_create(
        Picker.nLeft, Picker.nTop, static_cast<INT16>(Picker.nLeft + kWindowWidth - 1),
        static_cast<INT16>(Picker.nTop + kWindowHeight - 1), " Any character ", pt_control.pt_menu_border_col,
        pt_control.pt_menu_title_col, pt_control.pt_menu_text_col, 0);
    if (pWindow == nullptr) return 0;
    for (INT16 nRow = 0; nRow < kGridRows; ++nRow) {
        // A grid row is built and sent as one run of 64 characters, which needs a single cursor
        // move instead of one for each cell.
        char achRow[kGridColumns * kCellWidth];
        for (INT16 nColumn = 0; nColumn < kGridColumns; ++nColumn) {
            char *pchCell = achRow + nColumn * kCellWidth;
            pchCell[0] = pchCell[2] = pchCell[3] = ' ';
            pchCell[1] = static_cast<char>(kFirstCharacter + nRow * kGridColumns + nColumn);
        }
        pt_set_attrib(pt_control.pt_menu_text_col);
        pt_set_cursor(static_cast<INT16>(Picker.nTop + 1 + nRow), static_cast<INT16>(Picker.nLeft + 1));
        pt_disp(achRow, static_cast<INT16>(sizeof achRow), TRUE);
    }
    DrawCell(&Picker, 0, TRUE);
    DrawNumberLine(&Picker);

    BYTE chPicked = 0;
    for (;;) {
        tPTInputEvent Event;
        if (!pt_get_input(&Event, kPTNoTimeout, 0)) continue;
        const INT16 nAt = Picker.nSelected;
        if (Event.nType == kPTEventExtendedKey) {
            switch (Event.chCode) {
            // Left and Right run on across row ends: Right from index 15 goes to 16. At the first
            // and last cell, Select holds them in place.
            case kPTKeyLeft: Select(&Picker, static_cast<INT16>(nAt - 1)); break;
            case kPTKeyRight: Select(&Picker, static_cast<INT16>(nAt + 1)); break;
            case kPTKeyUp:
                // Without this test, Up from index 5 would give -11, which Select would turn into
                // 0, jumping to another column. Down is guarded for the same reason.
                if (nAt >= kGridColumns) Select(&Picker, static_cast<INT16>(nAt - kGridColumns));
                break;
            case kPTKeyDown:
                if (nAt + kGridColumns < kGridColumns * kGridRows) Select(&Picker, static_cast<INT16>(nAt + kGridColumns));
                break;
            // Home and End keep the row, PageUp and PageDown the column. From index 37 (row 2,
            // column 5) they lead to 32, 47, 5 and 117.
            case kPTKeyHome: Select(&Picker, static_cast<INT16>(nAt - nAt % kGridColumns)); break;
            case kPTKeyEnd: Select(&Picker, static_cast<INT16>(nAt - nAt % kGridColumns + kGridColumns - 1)); break;
            case kPTKeyPageUp: Select(&Picker, static_cast<INT16>(nAt % kGridColumns)); break;
            case kPTKeyPageDown:
                Select(&Picker, static_cast<INT16>((kGridRows - 1) * kGridColumns + nAt % kGridColumns));
                break;
            default: break;
            }
            continue;
        }
        if (Event.nType != kPTEventCharacter) continue;
        const BYTE ch = Event.chCode;
        if (ch == '\r') {
            // Enter takes the highlighted cell, not the number typed: an unfinished 16 has no
            // effect on the result.
            chPicked = static_cast<BYTE>(kFirstCharacter + Picker.nSelected);
            break;
        }
        if (ch == 0x1B) break;
        if (ch >= '0' && ch <= '9') {
            // The digits typed name a character once they make 128 to 255; a digit that
            // would go past 255 starts a new number.
            INT16 nNumber = Picker.nNumber < 0 ? 0 : Picker.nNumber;
            // Typing 1, 6, 5 gives 1, 16 and then 165, which selects index 37. A further 0 would
            // make 1650, so the number starts again at 0. The largest value possible here, 2559,
            // fits in 16 bits.
            nNumber = static_cast<INT16>(nNumber * 10 + (ch - '0'));
            if (nNumber > 255) nNumber = static_cast<INT16>(ch - '0');
            Picker.nNumber = nNumber;
            if (nNumber >= kFirstCharacter)
                Select(&Picker, static_cast<INT16>(nNumber - kFirstCharacter));
            else
                DrawNumberLine(&Picker);
        } else if (ch == '\b' && Picker.nNumber >= 0) {
            // Takes the last digit away: 165 becomes 16, then 1, then none. The highlight stays on
            // the cell last selected.
            Picker.nNumber = Picker.nNumber >= 10 ? static_cast<INT16>(Picker.nNumber / 10) : -1;
            DrawNumberLine(&Picker);
        }
    }
    pt_window_remove(pWindow);
    // The picker drew in the menu colours, so the text's attribute is put back before the caller
    // types the character.
    if (nTextAttrib >= 0) pt_set_attrib(static_cast<BYTE>(nTextAttrib));
    return chPicked;
}
