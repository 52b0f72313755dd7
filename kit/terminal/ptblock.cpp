// Screen blocks, scrolling, saved screens (PTBLOCK).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <portico/portico.h>
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptcore.h"

// Reads, draws and scrolls rectangles of character and attribute cells on the local screen and the
// caller's terminal together, and saves and restores the whole text area. Coordinates count from 1
// inside the current boundary; remote sequences add the boundary's offset to get screen positions.
// pt_puttext is the centre: it draws locally, then sends the caller just the cells that differ
// from what was there. pt_scroll and pt_restore_screen build on it; they clear
// bPTRestoreCursorAfterPut around the call because they place the cursor themselves, and must set
// it again afterwards, since the flag is shared.
BOOL bPTRestoreCursorAfterPut = TRUE;

namespace {

// Scratch blocks come from malloc, so they must go back through free; unique_ptr's default deleter
// would call delete on them.
struct tFreeDeleter {
    void operator()(void *p) const { free(p); }
};
using tScratch = std::unique_ptr<BYTE, tFreeDeleter>;

tScratch PTBlockAlloc(size_t nBytes)
{
    // At least one byte is asked for, because malloc(0) may return null; a null result here
    // therefore means out of memory and nothing else.
    return tScratch(static_cast<BYTE *>(malloc(nBytes > 0 ? nBytes : 1)));
}

// Corners from 1, left <= right, top <= bottom, inside the current boundary.
BOOL PTBlockFits(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom,
                 const tPTScrnTextInfo &TextInfo)
{
    if (nLeft < 1 || nTop < 1 || nRight < 1 || nBottom < 1) return FALSE;
    if (nLeft > nRight || nTop > nBottom) return FALSE;
    // The limit is the boundary's size, not the screen's: with a boundary from column 11 to 70 the
    // width is 60, so nRight may be 60 but not 61.
    if (nRight > TextInfo.btRight - TextInfo.btLeft + 1) return FALSE;
    if (nBottom > TextInfo.btBottom - TextInfo.btTop + 1) return FALSE;
    return TRUE;
}

BOOL PTBlockCheck(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, const void *pBlock,
                  tPTScrnTextInfo *pTextInfo)
{
    // The text info is filled in before any test, and callers go on using it as their record of
    // the cursor, attribute and boundary from before they drew. Bad arguments give error 3 ahead
    // of error 2 for a terminal without codes.
    PTScrnGetTextInfo(pTextInfo);
    if (pBlock == nullptr || !PTBlockFits(nLeft, nTop, nRight, nBottom, *pTextInfo)) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    if (!PTTermHasCodes()) {
        pt_control.pt_error = 2;
        return FALSE;
    }
    return TRUE;
}

// Blank cells show only their background, so they compare by it alone.
bool PTCellsEqual(const BYTE *pbtOld, const BYTE *pbtNew)
{
    // For two spaces, 07h and 0Fh count as equal because only the foreground differs, while 07h
    // and 17h do not. The mask 70h leaves the blink bit out as well.
    if (pbtOld[0] == pbtNew[0] && pbtOld[1] == pbtNew[1]) return true;
    const bool bOldBlank = pbtOld[0] == ' ' || pbtOld[0] == 0;
    const bool bNewBlank = pbtNew[0] == ' ' || pbtNew[0] == 0;
    return bOldBlank && bNewBlank && pbtOld[0] == pbtNew[0] &&
           (pbtOld[1] & 0x70) == (pbtNew[1] & 0x70);
}

// The characters of one block row go out in runs between colour changes.
struct tRemoteRun {
    // Characters wait here until Flush, so the run must be flushed before a colour or cursor
    // sequence goes out; otherwise the sequence would overtake the text it should follow. A full
    // buffer flushes itself, so a run may be longer than 80 characters.
    char achBuffer[80];
    INT16 nLength = 0;
    void Add(BYTE chCell)
    {
        if (nLength == static_cast<INT16>(sizeof(achBuffer))) Flush();
        // A NUL cell is blank on the local screen; a terminal would not move for it.
        achBuffer[nLength++] = chCell == 0 ? ' ' : static_cast<char>(chCell);
    }
    void Flush()
    {
        if (nLength > 0) PTTermSendOnly(achBuffer, nLength);
        nLength = 0;
    }
};

void PTSendCursorMove(INT16 nRow, INT16 nColumn)
{
    char szMove[24];   // not the shared work string, which a kernel run may write
    const INT16 nLength = PTTermBuildCursorMove(szMove, nRow, nColumn);
    PTTermSendOnly(szMove, nLength);
}

// Blanks rows of a block on both screens in the current attribute.
void PTClearRows(INT16 nFirstRow, INT16 nRows, INT16 nLeft, INT16 nRight)
{
    for (INT16 nRow = nFirstRow; nRow < nFirstRow + nRows; ++nRow) {
        pt_set_cursor(nRow, nLeft);
        // A right edge of 80 means the block reaches the last screen column, so the rest of the
        // line can be cleared in one call. A narrower block must not touch its neighbours: columns
        // 10 to 20 get exactly 11 spaces.
        if (nRight == 80)
            pt_clr_line();
        else
            pt_repeat(' ', static_cast<BYTE>(nRight - nLeft + 1));
    }
}

// Saving and restoring the screen need a buffer and a boundary the full width of the
// screen; anything else is error 3.
bool PTFullWidthTextInfo(const void *pBuffer, tPTScrnTextInfo *pTextInfo)
{
    if (!bPTInitialized) pt_init();
    PTScrnGetTextInfo(pTextInfo);
    // The saved format has fixed rows of 160 bytes, 80 cells of two bytes each, so a narrower
    // boundary could not be stored or read back in it.
    if (pBuffer == nullptr || pTextInfo->btLeft != 1 || pTextInfo->btRight != 80) {
        pt_control.pt_error = 3;
        return false;
    }
    return true;
}

}   // namespace

BOOL pt_gettext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, void *pBlock)
{
    if (!bPTInitialized) pt_init();
    tPTScrnTextInfo TextInfo;
    if (!PTBlockCheck(nLeft, nTop, nRight, nBottom, pBlock, &TextInfo)) return FALSE;
    return PTScrnGetText(static_cast<BYTE>(nLeft), static_cast<BYTE>(nTop),
                         static_cast<BYTE>(nRight), static_cast<BYTE>(nBottom), pBlock);
}

BOOL pt_puttext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, const void *pBlock)
{
    if (!bPTInitialized) pt_init();
    tPTScrnTextInfo TextInfo;
    if (!PTBlockCheck(nLeft, nTop, nRight, nBottom, pBlock, &TextInfo)) return FALSE;

    const BYTE btLeft = static_cast<BYTE>(nLeft), btTop = static_cast<BYTE>(nTop);
    const BYTE btRight = static_cast<BYTE>(nRight), btBottom = static_cast<BYTE>(nBottom);
    const INT16 nWidth = static_cast<INT16>(nRight - nLeft + 1);
    const INT16 nHeight = static_cast<INT16>(nBottom - nTop + 1);
    const BOOL bRemote = pt_control.baud != 0;

    tScratch pOld;
    // Only a remote session needs the old cells. If the memory for them cannot be had, the call
    // fails before anything is drawn, which leaves both screens as they were.
    if (bRemote) {
        pOld = PTBlockAlloc(static_cast<size_t>(nWidth) * nHeight * 2);
        if (!pOld) {
            pt_control.pt_error = 1;
            return FALSE;
        }
        // This must come before PTScrnPutText overwrites the cells: the old local contents stand
        // for what the caller's terminal now shows, and the comparison below rests on that.
        if (!PTScrnGetText(btLeft, btTop, btRight, btBottom, pOld.get())) {
            pt_control.pt_error = 3;
            return FALSE;
        }
    }
    if (!PTScrnPutText(btLeft, btTop, btRight, btBottom, pBlock)) {
        pt_control.pt_error = 3;
        return FALSE;
    }

    if (bRemote) {
        const BYTE *pbtNew = static_cast<const BYTE *>(pBlock);
        const BYTE *pbtOld = pOld.get();
        // About the length of a cursor move in bytes. A gap of unchanged cells up to this long is
        // sent again as text, since that costs no more than jumping over it.
        const INT16 nMoveCost = PTTermAvatar() ? 4 : 7;
        // No cell attribute equals -1, so the first cell sent sets its colour whatever the
        // terminal had before.
        INT16 nLastAttrib = -1;
        BOOL bSentAny = FALSE;
        tRemoteRun Run;
        for (INT16 nRow = 0; nRow < nHeight; ++nRow) {
            const BYTE *pbtNewRow = pbtNew + nRow * nWidth * 2;
            const BYTE *pbtOldRow = pbtOld + nRow * nWidth * 2;
            INT16 nSendPos = 0;
            BOOL bSentInRow = FALSE;
            for (;;) {
                INT16 nDiff = nSendPos;
                // pt_full_put stops the search at once, so each cell counts as changed and the
                // whole block is sent.
                while (nDiff < nWidth && !pt_control.pt_full_put &&
                       PTCellsEqual(pbtOldRow + nDiff * 2, pbtNewRow + nDiff * 2))
                    ++nDiff;
                if (nDiff >= nWidth) break;
                // The first change in a row needs a move, so rows never depend on the terminal
                // wrapping. After that the gap decides. On ANSI, with cells 3, 10 and 19 changed:
                // a move to 3 leaves nSendPos at 4; 10 is 6 further on, so cells 4 to 10 are sent;
                // 19 is 8 past 11, so the cursor moves again.
                if (!bSentInRow || nDiff - nSendPos > nMoveCost) {
                    Run.Flush();
                    // The remote screen is absolute; the block is relative to the boundary.
                    PTSendCursorMove(static_cast<INT16>(TextInfo.btTop - 1 + nTop + nRow),
                                     static_cast<INT16>(TextInfo.btLeft - 1 + nLeft + nDiff));
                    nSendPos = nDiff;
                }
                for (; nSendPos <= nDiff; ++nSendPos) {
                    const BYTE *pbtCell = pbtNewRow + nSendPos * 2;
                    if (pbtCell[1] != nLastAttrib) {
                        Run.Flush();
                        pt_set_attrib(pbtCell[1]);
                        nLastAttrib = pbtCell[1];
                    }
                    Run.Add(pbtCell[0]);
                }
                bSentInRow = TRUE;
                bSentAny = TRUE;
            }
            Run.Flush();
        }
        // Sending cells has left the caller's cursor after the last one. It goes back to its old
        // place, in screen coordinates for the terminal and boundary coordinates for the local
        // screen.
        if (bSentAny && bPTRestoreCursorAfterPut) {
            PTSendCursorMove(static_cast<INT16>(TextInfo.btTop - 1 + TextInfo.btCursorRow),
                             static_cast<INT16>(TextInfo.btLeft - 1 + TextInfo.btCursorColumn));
            PTScrnSetCursorPos(TextInfo.btCursorColumn, TextInfo.btCursorRow);
        }
    }
    // The loop above leaves the colour of the last cell sent, so the attribute from before the
    // call is set again.
    pt_set_attrib(TextInfo.btAttribute);
    return TRUE;
}

BOOL PTBlockScrollBlanks(INT16 nLeft, INT16 nRight)
{
    // The caller's terminal moves the rows itself: AVATAR's scroll code, or an ANSI
    // terminal's scroll region and line deletion or insertion over the screen's width.
    tPTScrnTextInfo TextInfo;
    // Regions are judged in screen columns. With a boundary starting at column 11, block column 1
    // is screen column 11, so an ANSI caller gets FALSE and pt_scroll redraws the block instead.
    PTScrnGetTextInfo(&TextInfo);
    return PTTermAvatar() || PTTermScrollsRegions(static_cast<INT16>(TextInfo.btLeft - 1 + nLeft),
                                                  static_cast<INT16>(TextInfo.btLeft - 1 + nRight));
}

BOOL pt_scroll(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, INT16 nDistance,
               WORD nFlags)
{
    if (!bPTInitialized) pt_init();
    tPTScrnTextInfo TextInfo;
    // PTBlockCheck rejects a null block pointer; a scroll has no block, so it passes the address
    // of this dummy.
    const BYTE btAnyBlock = 0;
    if (!PTBlockCheck(nLeft, nTop, nRight, nBottom, &btAnyBlock, &TextInfo)) return FALSE;
    if (nDistance == 0) return TRUE;

    const INT16 nWidth = static_cast<INT16>(nRight - nLeft + 1);
    const INT16 nHeight = static_cast<INT16>(nBottom - nTop + 1);
    const BOOL bUp = nDistance > 0;
    INT16 nLines = static_cast<INT16>(bUp ? nDistance : -nDistance);
    // A distance beyond the height just blanks the block. For rows 5 to 20 and a distance of 3,
    // nKept is 13 and the uncovered rows start at 18; for -3 they start at 5.
    if (nLines > nHeight) nLines = nHeight;
    const INT16 nKept = static_cast<INT16>(nHeight - nLines);
    // The rows left blank: the last ones after an upward move, the first after a downward.
    const INT16 nFirstUncovered = static_cast<INT16>(bUp ? nBottom - nLines + 1 : nTop);
    if (PTBlockScrollBlanks(nLeft, nRight)) {
        // This moves the local copy only; the terminal does its own move from the sequence sent
        // below.
        if (nKept > 0) {
            if (bUp)
                PTScrnCopyText(static_cast<BYTE>(nLeft), static_cast<BYTE>(nTop + nLines),
                               static_cast<BYTE>(nRight), static_cast<BYTE>(nBottom),
                               static_cast<BYTE>(nLeft), static_cast<BYTE>(nTop));
            else
                PTScrnCopyText(static_cast<BYTE>(nLeft), static_cast<BYTE>(nTop),
                               static_cast<BYTE>(nRight), static_cast<BYTE>(nBottom - nLines),
                               static_cast<BYTE>(nLeft), static_cast<BYTE>(nTop + nLines));
        }
        const INT16 nScreenTop = static_cast<INT16>(TextInfo.btTop - 1 + nTop);
        const INT16 nScreenBottom = static_cast<INT16>(TextInfo.btTop - 1 + nBottom);
        if (PTTermAvatar()) {
            // Scrolling rows 5 to 20, columns 1 to 40, up by 3 on a full-screen boundary sends 16h
            // 0Ah 03h 05h 01h 14h 28h.
            const char abtScroll[7] = {
                0x16, static_cast<char>(bUp ? 0x0A : 0x0B), static_cast<char>(nLines),
                static_cast<char>(nScreenTop), static_cast<char>(TextInfo.btLeft - 1 + nLeft),
                static_cast<char>(nScreenBottom), static_cast<char>(TextInfo.btLeft - 1 + nRight)};
            PTTermSendOnly(abtScroll, 7);
        } else {
            // Cursor saved, region; one line: a line feed at its bottom (up) or a reverse
            // line feed at its top (down); more: lines deleted (up) or inserted (down) at
            // its top; the whole screen again (which homes the cursor), cursor restored.
            char szMove[32];
            if (nLines == 1 && bUp)
                snprintf(szMove, sizeof szMove, "\x1b[%dH\n", nScreenBottom);
            else if (nLines == 1)
                snprintf(szMove, sizeof szMove, "\x1b[%dH\x1bM", nScreenTop);
            else
                snprintf(szMove, sizeof szMove, "\x1b[%dH\x1b[%d%c", nScreenTop, nLines, bUp ? 'M' : 'L');
            char szScroll[64];
            // clang-format off
            const int nLength = snprintf(szScroll, sizeof szScroll, "\x1b" "7\x1b[%d;%dr%s\x1b[r\x1b" "8",
                                         // clang-format on
                                         nScreenTop, nScreenBottom, szMove);
            PTTermSendOnly(szScroll, static_cast<INT16>(nLength));
        }
        // Lines a terminal inserts may take its own background rather than the current
        // one: rows that are to be blank in a colour are cleared in it.
        if (!PTTermAvatar() && !(nFlags & 0x0001) && (TextInfo.btAttribute & 0x70) != 0) {
            PTClearRows(nFirstUncovered, nLines, nLeft, nRight);
            pt_set_cursor(TextInfo.btCursorRow, TextInfo.btCursorColumn);
        }

        // The uncovered rows are blanked on the local screen alone, in the current attribute, to
        // match what the terminal's own scroll leaves.
        tScratch pBlank = PTBlockAlloc(static_cast<size_t>(nWidth) * nLines * 2);
        if (pBlank) {
            for (INT16 n = 0; n < nWidth * nLines; ++n) {
                pBlank.get()[n * 2] = ' ';
                pBlank.get()[n * 2 + 1] = TextInfo.btAttribute;
            }
            PTScrnPutText(static_cast<BYTE>(nLeft), static_cast<BYTE>(nFirstUncovered),
                          static_cast<BYTE>(nRight),
                          static_cast<BYTE>(nFirstUncovered + nLines - 1), pBlank.get());
        }
        PTScrnSetCursorPos(TextInfo.btCursorColumn, TextInfo.btCursorRow);
        return TRUE;
    }

    if (nKept > 0) {
        tScratch pRows = PTBlockAlloc(static_cast<size_t>(nWidth) * nKept * 2);
        if (!pRows) {
            pt_control.pt_error = 1;
            return FALSE;
        }
        // Without terminal support the kept rows are read and put back in their new place. Up by 3
        // in rows 5 to 20 reads 8 to 20 and writes 5 to 17; the copy in pRows makes the overlap
        // harmless.
        const INT16 nFromTop = static_cast<INT16>(bUp ? nTop + nLines : nTop);
        const INT16 nToTop = static_cast<INT16>(bUp ? nTop : nTop + nLines);
        pt_gettext(nLeft, nFromTop, nRight, static_cast<INT16>(nFromTop + nKept - 1), pRows.get());
        bPTRestoreCursorAfterPut = FALSE;
        pt_puttext(nLeft, nToTop, nRight, static_cast<INT16>(nToTop + nKept - 1), pRows.get());
        bPTRestoreCursorAfterPut = TRUE;
    }
    if (!(nFlags & 0x0001)) PTClearRows(nFirstUncovered, nLines, nLeft, nRight);
    pt_set_cursor(TextInfo.btCursorRow, TextInfo.btCursorColumn);
    return TRUE;
}

BOOL pt_save_screen(void *pBuffer)
{
    tPTScrnTextInfo TextInfo;
    if (!PTFullWidthTextInfo(pBuffer, &TextInfo)) return FALSE;
    BYTE *pbtBuffer = static_cast<BYTE *>(pBuffer);
    const BYTE btRows = static_cast<BYTE>(TextInfo.btBottom - TextInfo.btTop + 1);
    // The cursor and attribute go in the header so that pt_restore_screen can set them after
    // drawing. The buffer must hold 4 + 160 bytes for each boundary row, 4004 for 25 rows.
    pbtBuffer[0] = TextInfo.btCursorColumn;
    pbtBuffer[1] = TextInfo.btCursorRow;
    pbtBuffer[2] = TextInfo.btAttribute;
    pbtBuffer[3] = btRows;
    return PTScrnGetText(1, 1, 80, btRows, pbtBuffer + kPTSavedScreenHeader);
}

BOOL pt_restore_screen(const void *pBuffer)
{
    tPTScrnTextInfo TextInfo;
    if (!PTFullWidthTextInfo(pBuffer, &TextInfo)) return FALSE;
    const BYTE *pbtBuffer = static_cast<const BYTE *>(pBuffer);
    const INT16 nBoundaryRows = static_cast<INT16>(TextInfo.btBottom - TextInfo.btTop + 1);
    const INT16 nSavedRows = pbtBuffer[3];
    // If the boundary now has fewer rows than were saved, the top ones are dropped. With 25 saved
    // and 20 available, 5 are skipped, the cells start at offset 804, and a cursor on row 23 lands
    // on 18.
    const INT16 nSkipped = nSavedRows > nBoundaryRows ? static_cast<INT16>(nSavedRows - nBoundaryRows) : 0;
    const INT16 nRows = static_cast<INT16>(nSavedRows - nSkipped);
    const BYTE *pbtCells = pbtBuffer + kPTSavedScreenHeader + nSkipped * 160;
    // The cursor row counts from the first saved row; skipped rows move it up.
    INT16 nCursorRow = static_cast<INT16>(pbtBuffer[1] - nSkipped);
    if (nCursorRow < 1) nCursorRow = 1;
    const INT16 nCursorColumn = pbtBuffer[0] < 1 ? 1 : pbtBuffer[0];

    // Clearing first also spares traffic: pt_puttext then compares with the cleared screen and
    // sends only what differs from it.
    pt_clr_scr();

    if (PTTermHasCodes()) {
        BOOL bResult = TRUE;
        if (nRows > 0) {
            bPTRestoreCursorAfterPut = FALSE;
            bResult = pt_puttext(1, 1, 80, nRows, pbtCells);
            bPTRestoreCursorAfterPut = TRUE;
        }
        // The cursor and colour come last, because pt_puttext leaves the cursor behind its output
        // and puts back the attribute it found.
        pt_set_cursor(nCursorRow, nCursorColumn);
        pt_set_attrib(pbtBuffer[2]);
        return bResult;
    }

    for (INT16 nRow = 1; nRow <= nRows; ++nRow) {
        const BYTE *pbtRow = pbtCells + (nRow - 1) * 160;
        INT16 nLength = 80;
        // Trailing blanks are not sent to a plain terminal, but one character always stays, so an
        // empty row still prints a space.
        while (nLength > 1 && (pbtRow[(nLength - 1) * 2] == ' ' || pbtRow[(nLength - 1) * 2] == 0))
            --nLength;
        const BOOL bCursorRow = nRow == nCursorRow;
        // Nothing can move a plain terminal's cursor back, so printing stops just before it. With
        // the cursor at column 10 and 30 characters in the row, 9 are printed; later rows are left
        // out.
        if (bCursorRow && nLength >= nCursorColumn) nLength = static_cast<INT16>(nCursorColumn - 1);
        for (INT16 nColumn = 0; nColumn < nLength; ++nColumn) {
            const BYTE chCell = pbtRow[nColumn * 2];
            pt_putch(chCell == 0 ? ' ' : static_cast<char>(chCell));
        }
        if (bCursorRow) break;
        // A full row gets no line break, as the 80th character is expected to wrap the cursor by
        // itself and a break would add an empty line.
        if (nLength < 80) pt_disp_str("\n\r");
    }
    return TRUE;
}
