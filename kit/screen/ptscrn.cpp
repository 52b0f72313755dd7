// Local screen driver (PTSCRN): writes straight into the 80-column text screen (25 rows,
// or as many as the caller's window has), or in
// silent mode into an invisible copy of one, and keeps its own boundary, cursor,
// attribute and scrolling flag. The BIOS is used only for the video mode, the display
// page and the hardware cursor.
#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptcore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/video.h"

// Keeps a text screen of character and attribute pairs and offers terminal-like output, block
// copies, saved windows, message boxes and a line editor on it. PTScrnInitialize comes first: it
// points pScrnBuffer at video memory or at an allocated silent copy. Characters go through PutOne
// or the fast path in PTScrnDisplayBuffer, at a cursor relative to the boundary; ReadCaret before
// and WriteCaret after keep the hardware cursor in step. Block routines copy cells without moving
// that cursor, and windows use them to save and restore what they cover.
tPTScrnTextInfo PTTextInfo;

namespace {

constexpr int kScreenColumns = 80;
// A cell is two bytes, character then attribute, so a row takes 160.
constexpr int kRowStride = kScreenColumns * 2;
// The caller's window's rows, 25 at least.
int nScreenRows = 25;
// Follows nScreenRows, so a caller that changes the row count must store it before asking: 25 rows
// give 4000 bytes, 50 give 8000.
int ScreenBytes() { return kRowStride * nScreenRows; }
// clang-format off
int RowsFor(int nWindowRows) { return nWindowRows < 25 ? 25 : nWindowRows > 255 ? 255 : nWindowRows; }
// clang-format on

constexpr BYTE kFieldBlock = 0xB1;

// Null before PTScrnInitialize and after a silent-mode shutdown. In silent mode it aliases
// pSilentCopy, which is the pointer that owns the memory.
BYTE *pScrnBuffer = nullptr;
BYTE *pSilentCopy = nullptr;   // the screen itself in silent mode
// The boundary and cursor are 0-based; the cursor is relative to the boundary.
BYTE btLeft = 0;
BYTE btTop = 0;
BYTE btRight = kScreenColumns - 1;
BYTE btBottom = nScreenRows - 1;
BYTE btCursorColumn = 0;
BYTE btCursorRow = 0;
BYTE btAttribute = 0x07;
BOOL bScrollEnabled = TRUE;
BOOL bCaretEnabled = FALSE;
BYTE btDisplayPage = 0;
char szScrnWorkString[81];

BYTE BoundaryWidth() { return static_cast<BYTE>(btRight - btLeft + 1); }
BYTE BoundaryHeight() { return static_cast<BYTE>(btBottom - btTop + 1); }

// Takes absolute 0-based cells and checks nothing; callers must have clamped the position and made
// sure that pScrnBuffer is set.
BYTE *CellAt(int nRow, int nColumn)
{
    return pScrnBuffer + nRow * kRowStride + nColumn * 2;
}

// Testing the upper ends is enough because the cursor bytes are unsigned: a position that went
// below zero has wrapped to a high value and ends on the far edge.
void ClampCursor()
{
    if (btCursorColumn > btRight - btLeft)
        btCursorColumn = static_cast<BYTE>(btRight - btLeft);
    if (btCursorRow > btBottom - btTop)
        btCursorRow = static_cast<BYTE>(btBottom - btTop);
}

// While the caret is on, the hardware cursor is authoritative: something else may have
// moved it through the BIOS since the last call.
void ReadCaret()
{
    if (!bCaretEnabled)
        return;
    pc_video_cursor_info Cursor = pc_int10_get_cursor(btDisplayPage);
    // A hardware cursor above or left of the boundary wraps. Row 2 with btTop at 5 gives -3,
    // stored as 253, and ClampCursor makes that the last row.
    btCursorRow = static_cast<BYTE>(Cursor.row - btTop);
    btCursorColumn = static_cast<BYTE>(Cursor.column - btLeft);
    ClampCursor();
}

void WriteCaret()
{
    if (!bCaretEnabled)
        return;
    pc_int10_set_cursor_pos(btDisplayPage, static_cast<BYTE>(btTop + btCursorRow),
                            static_cast<BYTE>(btLeft + btCursorColumn));
}

void FillCells(BYTE *pCell, int nCount, BYTE btChar, BYTE btAttr)
{
    for (int i = 0; i < nCount; ++i) {
        pCell[i * 2] = btChar;
        pCell[i * 2 + 1] = btAttr;
    }
}

void ScrollBoundary()
{
    if (pScrnBuffer == nullptr)
        return;
    const int nBytes = BoundaryWidth() * 2;
    // Going from the top down, each row is read before it is overwritten. Only the boundary's
    // columns move, so anything beside it stays.
    for (int nRow = btTop; nRow < btBottom; ++nRow)
        std::memmove(CellAt(nRow, btLeft), CellAt(nRow + 1, btLeft), nBytes);
    FillCells(CellAt(btBottom, btLeft), BoundaryWidth(), ' ', btAttribute);
}

// Column 0 of the next row; from the last row the boundary scrolls instead.
void AdvanceLine()
{
    btCursorColumn = 0;
    if (btCursorRow >= btBottom - btTop) {
        btCursorRow = static_cast<BYTE>(btBottom - btTop);
        if (bScrollEnabled)
            ScrollBoundary();
    } else {
        ++btCursorRow;
    }
}

// One byte of output at the driver's own cursor; the hardware cursor is not touched.
void PutOne(BYTE chOut)
{
    switch (chOut) {
    case 7:
        // The bell goes out through DOS and moves no cursor; silent mode swallows it.
        if (!pt_control.pt_silent_mode)
            pc_dos_display_output(7);
        return;
    // Backspace only moves left. It erases nothing and stops at column 0 instead of climbing to
    // the row above.
    case 8:
        if (btCursorColumn != 0)
            --btCursorColumn;
        return;
    case 9:
        // Tab stops every 8 columns; 8-bit on purpose like the rest of the cursor.
        btCursorColumn = static_cast<BYTE>((btCursorColumn / 8 + 1) * 8);
        // Tab stops count from the boundary's left edge. At a width of 80, column 3 goes to 8,
        // while column 75 goes to 80, which is past 79 and so starts the next row.
        if (btCursorColumn > btRight - btLeft)
            AdvanceLine();
        return;
    // Line feed keeps the column; a carriage return is needed as well to reach the start of the
    // next row.
    case 10:
        if (btCursorRow >= btBottom - btTop) {
            if (bScrollEnabled)
                ScrollBoundary();
        } else {
            ++btCursorRow;
        }
        return;
    case 13:
        btCursorColumn = 0;
        return;
    default:
        // Without a buffer nothing is stored, but the cursor still moves as if it were.
        if (pScrnBuffer != nullptr) {
            BYTE *pCell = CellAt(btTop + btCursorRow, btLeft + btCursorColumn);
            pCell[0] = chOut;
            pCell[1] = btAttribute;
        }
        // The wrap happens as soon as the last column is filled, not before the next character.
        // Filling the boundary's bottom right cell therefore scrolls it when scrolling is enabled.
        if (++btCursorColumn > btRight - btLeft)
            AdvanceLine();
        return;
    }
}

// The rectangle (relative, 1-based, corners inclusive) as absolute 0-based cells, when
// it lies on the screen with its corners in order.
bool AbsoluteRect(BYTE btL, BYTE btT, BYTE btR, BYTE btB, int *pnLeft, int *pnTop,
                  int *pnWidth, int *pnHeight)
{
    const int nLeft = btLeft + btL - 1;
    const int nTop = btTop + btT - 1;
    const int nRight = btLeft + btR - 1;
    const int nBottom = btTop + btB - 1;
    if (btL < 1 || btT < 1 || nLeft > nRight || nTop > nBottom)
        return false;
    // The far corner is held to the screen, not to the boundary, so a block may reach beyond the
    // boundary's right or bottom edge.
    if (nRight >= kScreenColumns || nBottom >= nScreenRows)
        return false;
    *pnLeft = nLeft;
    *pnTop = nTop;
    *pnWidth = nRight - nLeft + 1;
    *pnHeight = nBottom - nTop + 1;
    return true;
}

// A zero or negative count draws nothing.
void DrawRepeated(BYTE chOut, int nTimes)
{
    for (int i = 0; i < nTimes; ++i)
        PTScrnDisplayChar(chOut);
}

}   // namespace

INT16 PTScrnInitialize(void)
{
    // Cleared in the branches that set a video mode, since setting a mode already blanks the
    // screen.
    bool bClearNeeded = true;

    if (pt_control.pt_silent_mode) {
        nScreenRows = RowsFor(pt_control.pt_term_rows);
        BYTE *pCopy = static_cast<BYTE *>(std::malloc(ScreenBytes()));
        if (pCopy == nullptr)
            return kPTRCNoMemory;
        // On a repeated call this releases the earlier copy; on the first the pointer is null,
        // which free accepts. The new block is uninitialised until PTScrnClear fills it below.
        std::free(pSilentCopy);
        pSilentCopy = pCopy;
        pScrnBuffer = pCopy;
        btDisplayPage = 0;
    } else {
        WORD wSegment = 0xB800;
        WORD wOffset = 0;
        // The top bit of a BIOS mode number only asks for memory not to be cleared, so it is
        // masked off. Modes 2 and 3 are colour text at B800, mode 7 is monochrome text at B000,
        // and an unlisted mode is replaced by 3.
        switch (pc_int10_get_mode().mode & 0x7F) {
        case 2:
        case 3:
            break;
        case 7:
            wSegment = 0xB000;
            break;
        case 0x21:
            wSegment = 0xB000;
            pc_int10_set_mode(7);
            bClearNeeded = false;
            break;
        default:
            pc_int10_set_mode(3);
            bClearNeeded = false;
            break;
        }
        btDisplayPage = pc_int10_get_mode().page;
        // Display pages follow one another in memory, so page 2 starts two page sizes in.
        if (btDisplayPage != 0)
            wOffset = static_cast<WORD>(wOffset + btDisplayPage * pc_video_text_bytes());

        if (PTMultitasker == kPTTaskerDESQview) {
            uint16_t wBX = 0;
            uint16_t wDX = 0x5351;
            pc_desqview_shadow_buffer(&wBX, &wDX);
            // Only this answer makes wDX the segment to write to; otherwise the address worked out
            // above stands. The page offset is dropped because it belonged to the other segment.
            if (wBX == 0x1950) {
                wSegment = wDX;
                wOffset = 0;
            }
        }
        // A window taller than 25 rows gets a text mode as tall.
        nScreenRows = RowsFor(pt_control.pt_term_rows);
        // The mode is changed only when the height differs. After that the driver works on page 0,
        // so a page offset found earlier must not survive.
        if (nScreenRows != pc_video_text_rows()) {
            pc_video_set_text_rows(nScreenRows);
            btDisplayPage = 0;
            wOffset = 0;
        }
        pScrnBuffer = pc_video_address(wSegment, wOffset);
        // Falls back to colour text memory when the chosen address cannot be mapped.
        if (pScrnBuffer == nullptr)
            pScrnBuffer = pc_video_address(0xB800, 0);
        pc_video_open_display();
    }

    btLeft = 0;
    btTop = 0;
    btRight = kScreenColumns - 1;
    btBottom = nScreenRows - 1;
    btCursorColumn = 0;
    btCursorRow = 0;
    btAttribute = 0x07;
    bScrollEnabled = TRUE;
    if (bClearNeeded) {
        // With the caret marked off, the clear does not move the hardware cursor.
        bCaretEnabled = FALSE;
        PTScrnClear();
    }
    // PTScrnEnableCaret returns at once when the state is unchanged, so the flag is forced off to
    // make the next call really set the shape and position.
    bCaretEnabled = FALSE;
    PTScrnEnableCaret(TRUE);
    return kPTRCSuccess;
}

BYTE PTScrnRows(void)
{
    return static_cast<BYTE>(nScreenRows);
}

BYTE pt_screen_rows(void)
{
    return PTScrnRows();
}

BOOL PTScrnSetRows(BYTE btWindowRows)
{
    const int nRows = RowsFor(btWindowRows);
    // Asking for the current height succeeds even before initialisation; any other height then
    // fails.
    if (nRows == nScreenRows || pScrnBuffer == nullptr)
        return nRows == nScreenRows;
    // The bytes of the rows both heights share. Growing from 25 to 50 keeps 4000 and leaves (8000
    // - 4000) / 2 = 2000 cells to blank; shrinking leaves none.
    const int nKept = (nRows < nScreenRows ? nRows : nScreenRows) * kRowStride;
    if (pSilentCopy != nullptr) {
        BYTE *pCopy = static_cast<BYTE *>(std::malloc(static_cast<size_t>(nRows) * kRowStride));
        // The old copy is still in place here, so a failed allocation changes nothing.
        if (pCopy == nullptr)
            return FALSE;
        std::memcpy(pCopy, pSilentCopy, static_cast<size_t>(nKept));
        std::free(pSilentCopy);
        pSilentCopy = pCopy;
        pScrnBuffer = pCopy;
        // Must be stored before the fill below, whose length comes from ScreenBytes.
        nScreenRows = nRows;
        FillCells(pCopy + nKept, (ScreenBytes() - nKept) / 2, ' ', 0x07);
    } else {
        pc_video_set_text_rows(nRows);
        // The height is read back instead of being assumed to equal nRows, as the later bounds
        // checks depend on the real one.
        nScreenRows = pc_video_text_rows();
        btDisplayPage = 0;
        pScrnBuffer = pc_video_address(0xB800, 0);
    }
    // The boundary is only pulled in, never widened. After the screen has grown, the new rows stay
    // outside it until PTScrnSetBoundary is called.
    if (btBottom >= nScreenRows)
        btBottom = static_cast<BYTE>(nScreenRows - 1);
    if (btTop > btBottom)
        btTop = btBottom;
    ClampCursor();
    WriteCaret();
    return TRUE;
}

void PTScrnShutdown(void)
{
    // Only silent mode owns memory. On a real screen the buffer pointer is kept and output goes on
    // working.
    if (pSilentCopy == nullptr)
        return;
    std::free(pSilentCopy);
    pSilentCopy = nullptr;
    // Cleared with the copy, so that later output stores nothing instead of writing into freed
    // memory.
    pScrnBuffer = nullptr;
}

void PTScrnSetBoundary(BYTE btNewLeft, BYTE btNewTop, BYTE btNewRight, BYTE btNewBottom)
{
    // Kept on the screen with its corners in order, so no output can leave the 4000 bytes.
    auto Clamp = [](int nValue, int nLow, int nHigh) {
        // clang-format off
        return static_cast<BYTE>(nValue < nLow ? nLow : nValue > nHigh ? nHigh : nValue);
        // clang-format on
    };
    // The arithmetic is done in int, so a 0 becomes -1 and is clamped to the first column. The
    // right edge is clamped against the new left one: left 60 with right 20 gives a boundary one
    // column wide at 60.
    btLeft = Clamp(btNewLeft - 1, 0, kScreenColumns - 1);
    btTop = Clamp(btNewTop - 1, 0, nScreenRows - 1);
    btRight = Clamp(btNewRight - 1, btLeft, kScreenColumns - 1);
    btBottom = Clamp(btNewBottom - 1, btTop, nScreenRows - 1);
    // The cursor is relative, so it shifts on the screen with the boundary's top left corner and
    // may need pulling in.
    ClampCursor();
    WriteCaret();
}

void PTScrnSetCursorPos(BYTE btColumn, BYTE btRow)
{
    // A 0 coordinate wraps to 255 and so lands on the last column or row.
    btCursorColumn = static_cast<BYTE>(btColumn - 1);
    btCursorRow = static_cast<BYTE>(btRow - 1);
    ClampCursor();
    WriteCaret();
}

void PTScrnSetAttribute(BYTE btNewAttribute)
{
    btAttribute = btNewAttribute;
}

void PTScrnEnableScrolling(BOOL bEnable)
{
    bScrollEnabled = bEnable ? TRUE : FALSE;
}

void PTScrnEnableCaret(BOOL bEnable)
{
    // Reduced to TRUE or FALSE so that another non-zero value still compares equal to the stored
    // flag.
    const BOOL bOn = bEnable ? TRUE : FALSE;
    if (bOn == bCaretEnabled)
        return;
    bCaretEnabled = bOn;

    pc_video_cursor_info Cursor = pc_int10_get_cursor(btDisplayPage);
    // The low five bits are the cursor's first scan line. Bit 0x20 hides a text cursor, so masking
    // it off and setting it again only when needed keeps the shape through hiding and showing.
    BYTE btStart = static_cast<BYTE>(Cursor.start_line & 0x1F);
    if (!bOn)
        btStart |= 0x20;
    pc_int10_set_cursor_shape(pc_int10_get_mode().mode, btStart, Cursor.end_line);

    if (bOn)
        WriteCaret();
    else
        pc_int10_set_cursor_pos(btDisplayPage, nScreenRows, kScreenColumns);
}

void PTScrnGetTextInfo(tPTScrnTextInfo *pTextInfo)
{
    if (pTextInfo == nullptr)
        return;
    // Values go out 1-based, as PTScrnSetBoundary and PTScrnSetCursorPos take them. The cursor is
    // the driver's own: a move made through the BIOS since the last output is not seen here.
    pTextInfo->btLeft = static_cast<BYTE>(btLeft + 1);
    pTextInfo->btTop = static_cast<BYTE>(btTop + 1);
    pTextInfo->btRight = static_cast<BYTE>(btRight + 1);
    pTextInfo->btBottom = static_cast<BYTE>(btBottom + 1);
    pTextInfo->btAttribute = btAttribute;
    pTextInfo->btCursorColumn = static_cast<BYTE>(btCursorColumn + 1);
    pTextInfo->btCursorRow = static_cast<BYTE>(btCursorRow + 1);
}

INT16 PTScrnPrintf(const char *pszFormat, ...)
{
    va_list Args;
    va_start(Args, pszFormat);
    // Bounded: a longer result is cut to the 80 characters the work string holds.
    int nLength = std::vsnprintf(szScrnWorkString, sizeof(szScrnWorkString), pszFormat, Args);
    va_end(Args);
    if (nLength < 0) {
        szScrnWorkString[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text would have had, so a 100-character result is
    // reported as the 80 actually shown.
    if (nLength > static_cast<int>(sizeof(szScrnWorkString)) - 1)
        nLength = sizeof(szScrnWorkString) - 1;
    PTScrnDisplayString(szScrnWorkString);
    return static_cast<INT16>(nLength);
}

void PTScrnDisplayChar(BYTE chOut)
{
    ReadCaret();
    PutOne(chOut);
    WriteCaret();
}

void PTScrnDisplayString(const char *pszString)
{
    if (pszString == nullptr)
        return;
    // The count is a WORD, so the string must be shorter than 65536 characters.
    PTScrnDisplayBuffer(pszString, static_cast<WORD>(std::strlen(pszString)));
}

void PTScrnDisplayBuffer(const void *pBuffer, WORD wCount)
{
    if (pBuffer == nullptr)
        return;
    const BYTE *pbtNext = static_cast<const BYTE *>(pBuffer);
    // The hardware cursor is read once here and written once at the end, so the BIOS is not called
    // for each character.
    ReadCaret();

    // Glyphs go through a running pointer along the row; everything that can change the
    // line goes through PutOne, after which the pointer is recomputed.
    BYTE *pCell = nullptr;
    for (WORD w = 0; w < wCount; ++w) {
        const BYTE chOut = pbtNext[w];
        const bool bPlain = chOut != 7 && chOut != 8 && chOut != 9 && chOut != 10 && chOut != 13;
        // The last column is left to PutOne because filling it wraps the line: at a width of 80,
        // columns 0 to 78 take this path and 79 does not.
        if (bPlain && pScrnBuffer != nullptr && btCursorColumn < btRight - btLeft) {
            if (pCell == nullptr)
                pCell = CellAt(btTop + btCursorRow, btLeft + btCursorColumn);
            pCell[0] = chOut;
            pCell[1] = btAttribute;
            pCell += 2;
            ++btCursorColumn;
            continue;
        }
        PutOne(chOut);
        pCell = nullptr;
    }

    WriteCaret();
}

void PTScrnClear(void)
{
    if (pScrnBuffer != nullptr) {
        // Only the boundary is blanked, in the current attribute; the rest of the screen stays.
        for (int nRow = btTop; nRow <= btBottom; ++nRow)
            FillCells(CellAt(nRow, btLeft), BoundaryWidth(), ' ', btAttribute);
    }
    btCursorColumn = 0;
    btCursorRow = 0;
    WriteCaret();
}

void PTScrnClearToEndOfLine(void)
{
    // Through the right edge, as a terminal's erase-to-end-of-line does.
    if (pScrnBuffer == nullptr)
        return;
    // With a width of 80 and the cursor at column 70 this blanks the 10 cells from 70 to 79. The
    // cursor stays where it is.
    FillCells(CellAt(btTop + btCursorRow, btLeft + btCursorColumn),
              BoundaryWidth() - btCursorColumn, ' ', btAttribute);
}

BOOL PTScrnGetText(BYTE btL, BYTE btT, BYTE btR, BYTE btB, void *pBlock)
{
    int nLeft, nTop, nWidth, nHeight;
    if (pBlock == nullptr || pScrnBuffer == nullptr ||
        !AbsoluteRect(btL, btT, btR, btB, &nLeft, &nTop, &nWidth, &nHeight))
        return FALSE;
    // The caller's block must hold two bytes for each cell, row after row without gaps: 10 by 3
    // cells need 60 bytes.
    BYTE *pbtOut = static_cast<BYTE *>(pBlock);
    for (int nRow = 0; nRow < nHeight; ++nRow) {
        std::memcpy(pbtOut, CellAt(nTop + nRow, nLeft), nWidth * 2);
        pbtOut += nWidth * 2;
    }
    return TRUE;
}

BOOL PTScrnPutText(BYTE btL, BYTE btT, BYTE btR, BYTE btB, const void *pBlock)
{
    int nLeft, nTop, nWidth, nHeight;
    if (pBlock == nullptr || pScrnBuffer == nullptr ||
        !AbsoluteRect(btL, btT, btR, btB, &nLeft, &nTop, &nWidth, &nHeight))
        return FALSE;
    const BYTE *pbtIn = static_cast<const BYTE *>(pBlock);
    for (int nRow = 0; nRow < nHeight; ++nRow) {
        // Cells are copied raw, so codes such as 7 or 13 appear as glyphs and nothing wraps or
        // scrolls.
        std::memcpy(CellAt(nTop + nRow, nLeft), pbtIn, nWidth * 2);
        pbtIn += nWidth * 2;
    }
    return TRUE;
}

BOOL PTScrnCopyText(BYTE btL, BYTE btT, BYTE btR, BYTE btB, BYTE btDestLeft, BYTE btDestTop)
{
    const BYTE btWidth = BoundaryWidth();
    const BYTE btHeight = BoundaryHeight();
    auto InColumns = [btWidth](BYTE bt) { return bt >= 1 && bt <= btWidth; };
    auto InRows = [btHeight](BYTE bt) { return bt >= 1 && bt <= btHeight; };
    // The source and the destination's first corner must lie inside the boundary, which is
    // stricter than PTScrnGetText. The destination's far corner is tested only by PTScrnPutText,
    // against the screen, and if it fails nothing is copied.
    if (!InColumns(btL) || !InColumns(btR) || !InColumns(btDestLeft) || !InRows(btT) ||
        !InRows(btB) || !InRows(btDestTop))
        return FALSE;
    if (btR < btL || btB < btT)
        return FALSE;

    const int nWidth = btR - btL + 1;
    const int nHeight = btB - btT + 1;
    // Through a copy, so overlapping source and destination come out right.
    BYTE *pBlock = static_cast<BYTE *>(std::malloc(2 * nWidth * nHeight));
    if (pBlock == nullptr)
        return FALSE;
    BOOL bResult = PTScrnGetText(btL, btT, btR, btB, pBlock);
    if (bResult)
        bResult = PTScrnPutText(btDestLeft, btDestTop, static_cast<BYTE>(btDestLeft + nWidth - 1),
                                static_cast<BYTE>(btDestTop + nHeight - 1), pBlock);
    std::free(pBlock);
    return bResult;
}

tPTScrnWindow *PTScrnCreateWindow(BYTE btL, BYTE btT, BYTE btR, BYTE btB, BYTE btBorderAttr,
                                  const char *pszTitle, BYTE btTitleAttr)
{
    int nLeft, nTop, nWidth, nHeight;
    if (!AbsoluteRect(btL, btT, btR, btB, &nLeft, &nTop, &nWidth, &nHeight))
        return nullptr;
    // The header and the saved cells share one block, so a single free in PTScrnDestroyWindow
    // releases both.
    tPTScrnWindow *pWindow =
        static_cast<tPTScrnWindow *>(std::malloc(sizeof(tPTScrnWindow) + 2 * nWidth * nHeight));
    if (pWindow == nullptr)
        return nullptr;
    pWindow->btLeft = btL;
    pWindow->btTop = btT;
    pWindow->btRight = btR;
    pWindow->btBottom = btB;
    // The cells have to be saved before the first border character is drawn.
    if (!PTScrnGetText(btL, btT, btR, btB, pWindow->abtSavedCells)) {
        std::free(pWindow);
        return nullptr;
    }

    // The columns between the two side borders. A full-width window has 78, and with both borders
    // and the terminator that exactly fills the 81 bytes of szScrnWorkString.
    const int nInner = btR - btL - 1;
    // A title wider than the frame would be drawn past the corner and left behind when
    // the window goes, so it is cut to leave a rule on each side.
    int nTitleLength = pszTitle == nullptr ? 0 : static_cast<int>(std::strlen(pszTitle));
    if (nTitleLength > nInner - 2)
        nTitleLength = nInner - 2 > 0 ? nInner - 2 : 0;
    // A title takes two extra cells, one blank on each side; an empty one takes none and leaves
    // the rule unbroken.
    const int nTitleCells = nTitleLength > 0 ? nTitleLength + 2 : 0;
    const int nRule = nInner - nTitleCells;

    PTScrnSetCursorPos(btL, btT);
    PTScrnSetAttribute(btBorderAttr);
    // The frame uses code page 437 box characters, with double vertical and single horizontal
    // lines.
    PTScrnDisplayChar(0xD6);
    DrawRepeated(0xC4, nRule / 2);
    if (nTitleCells > 0) {
        PTScrnSetAttribute(btTitleAttr);
        PTScrnDisplayChar(' ');
        PTScrnDisplayBuffer(pszTitle, static_cast<WORD>(nTitleLength));
        PTScrnDisplayChar(' ');
        PTScrnSetAttribute(btBorderAttr);
    }
    // The right part takes the odd cell. With 28 inner columns and a 5-letter title the rule is 21
    // long, 10 on the left and 11 on the right.
    DrawRepeated(0xC4, nRule - nRule / 2);
    PTScrnDisplayChar(0xB7);

    if (nInner >= 0) {
        szScrnWorkString[0] = static_cast<char>(0xBA);
        std::memset(szScrnWorkString + 1, ' ', nInner);
        szScrnWorkString[nInner + 1] = static_cast<char>(0xBA);
        szScrnWorkString[nInner + 2] = '\0';
    } else {
        szScrnWorkString[0] = '\0';
    }
    for (int nRow = btT + 1; nRow < btB; ++nRow) {
        // Each row is positioned afresh because a window touching the boundary's right edge has
        // wrapped the cursor.
        PTScrnSetCursorPos(btL, static_cast<BYTE>(nRow));
        PTScrnDisplayString(szScrnWorkString);
    }

    // A window one row high consists of its top edge alone.
    if (btB > btT) {
        PTScrnSetCursorPos(btL, btB);
        PTScrnDisplayChar(0xD3);
        DrawRepeated(0xC4, nInner);
        PTScrnDisplayChar(0xBD);
    }
    // The caller owns the window and hands it to PTScrnDestroyWindow. The cursor and attribute are
    // left as the drawing set them.
    return pWindow;
}

void PTScrnDestroyWindow(tPTScrnWindow *pWindow)
{
    if (pWindow == nullptr)
        return;
    // The stored corners are relative, so the boundary must be the one in force at creation for
    // the cells to land where they came from. Overlapping windows have to be removed in reverse
    // order, or an older image covers a newer one.
    PTScrnPutText(pWindow->btLeft, pWindow->btTop, pWindow->btRight, pWindow->btBottom,
                  pWindow->abtSavedCells);
    std::free(pWindow);
}

tPTScrnWindow *PTScrnShowMessage(const char *pszMessage, WORD wUnused)
{
    (void)wUnused;
    if (pt_control.pt_silent_mode)
        return nullptr;

    // Cuts the message to 73 characters, which keeps the box at 77 columns or fewer.
    char szMessage[74];
    PTStringCopy(szMessage, pszMessage == nullptr ? "" : pszMessage, sizeof(szMessage));
    PTStoreTextInfo();

    // The 4 extra columns are a border and a blank on each side. A 10-character message gives a
    // width of 14, a box from column 33 to 46 and text starting at 42 - 7 = 35.
    const int nBoxWidth = static_cast<int>(std::strlen(szMessage)) + 4;
    const BYTE btBoxLeft = static_cast<BYTE>(40 - nBoxWidth / 2);
    tPTScrnWindow *pWindow =
        PTScrnCreateWindow(btBoxLeft, 10, static_cast<BYTE>(btBoxLeft + nBoxWidth - 1), 14,
                           pt_control.pt_local_win_col, "", pt_control.pt_local_win_col);
    if (pWindow == nullptr)
        return nullptr;
    PTScrnSetCursorPos(static_cast<BYTE>(42 - nBoxWidth / 2), 12);
    PTScrnDisplayString(szMessage);

    PTRestoreTextInfo();
    // The caret stays hidden while the message is up; PTScrnRemoveMessage turns it on again.
    PTScrnEnableCaret(FALSE);
    return pWindow;
}

void PTScrnRemoveMessage(tPTScrnWindow *pWindow)
{
    // Accepts the null that PTScrnShowMessage returns in silent mode or when no window could be
    // made.
    if (pt_control.pt_silent_mode || pWindow == nullptr)
        return;
    PTStoreTextInfo();
    PTScrnDestroyWindow(pWindow);
    PTRestoreTextInfo();
    PTScrnEnableCaret(TRUE);
}

// Edits pszString in place until Enter is pressed or the queue returns no event. The text is kept
// terminated after each change, so whatever has been typed stands at either exit.
void PTScrnLocalInput(BYTE btColumn, BYTE btRow, char *pszString, BYTE btMaxLength)
{
    if (pszString == nullptr || hPTInputQueue == nullptr)
        return;
    // The buffer holds btMaxLength + 1 bytes: a longer default is cut to fit.
    if (std::strlen(pszString) > btMaxLength)
        pszString[btMaxLength] = '\0';
    int nPosition = static_cast<int>(std::strlen(pszString));

    // The field is one cell wider than the text may be, leaving room for the cursor after the last
    // character. With a maximum of 10 and nFrom at 4 it draws 7 blocks.
    auto DrawEmptyField = [&](int nFrom) {
        PTScrnSetCursorPos(static_cast<BYTE>(btColumn + nFrom), btRow);
        DrawRepeated(kFieldBlock, btMaxLength + 1 - nFrom);
    };
    PTScrnSetCursorPos(btColumn, btRow);
    PTScrnDisplayString(pszString);
    DrawEmptyField(nPosition);

    bool bFirstEvent = true;
    for (;;) {
        PTScrnSetCursorPos(static_cast<BYTE>(btColumn + nPosition), btRow);
        tPTInputEvent Event;
        if (PTInQueueGetNextEvent(hPTInputQueue, &Event, 0) != kPTRCSuccess)
            return;
        const BYTE chKey = Event.chCode;
        // Remembers whether this is the first key, since a printable first key replaces the
        // default text. Backspace or an extended key pressed first keeps the default for editing.
        const bool bWasFirst = bFirstEvent;
        bFirstEvent = false;

        if (chKey == 13 || chKey == 10)
            return;
        // An extended key arrives as a 0 followed by a second code, which is read and dropped here
        // so that it is not taken for typed text.
        if (chKey == 0) {
            if (PTInQueueGetNextEvent(hPTInputQueue, &Event, 0) != kPTRCSuccess)
                return;
        } else if (chKey == 8) {
            if (nPosition != 0) {
                --nPosition;
                PTScrnSetCursorPos(static_cast<BYTE>(btColumn + nPosition), btRow);
                PTScrnDisplayChar(kFieldBlock);
                pszString[nPosition] = '\0';
            }
        } else if (chKey >= 32 && chKey <= 127) {
            if (bWasFirst) {
                pszString[0] = '\0';
                nPosition = 0;
                DrawEmptyField(0);
            }
            // A full field ignores further characters. The clearing above comes first, so a
            // default that fills the field can still be typed over.
            if (nPosition < btMaxLength) {
                PTScrnSetCursorPos(static_cast<BYTE>(btColumn + nPosition), btRow);
                PTScrnDisplayChar(chKey);
                pszString[nPosition] = static_cast<char>(chKey);
                pszString[++nPosition] = '\0';
            }
        }
    }
}
