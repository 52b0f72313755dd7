// ANSI/AVATAR emulation: one interpreter, drawing either on the local screen (through
// the local screen driver, sending to the caller as it goes) or on a separate cell array.
#include "kit/emulation/ptemu.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"

namespace {

// The layout used throughout: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink.
// 0x07 is thus light grey on black, and it is also what an SGR reset yields.
constexpr BYTE kDefaultAttribute = 0x07;
// Parameters beyond these are read and not acted on; a value stops growing at the
// largest.
constexpr int kMaxParameters = 16;
// Well below the INT16 limit, so that adding a parameter to a cursor position cannot overflow: at
// most 80 + 9999 = 10079.
constexpr INT16 kMaxParameterValue = 9999;
// A pattern length is masked to seven bits, so at most 127 characters are stored and the index
// stays inside the array.
constexpr size_t kPatternSize = 128;
// These two also fix the size of a separate cell array: 80 x 25 cells of two bytes each, 4000
// bytes in all.
constexpr INT16 kScreenColumns = 80;
constexpr INT16 kScreenRows = 25;

enum : BYTE {
    kAnsiNone = 0,
    kAnsiEscape = 1,
    kAnsiControl = 2,
    kAnsiEscapeTail = 3,     // ESC and intermediate bytes (20h-2Fh): the final byte ends it
    kAnsiString = 4,         // ESC ] (a window title and the like): BEL or ESC \ ends it
    kAnsiStringEscape = 5,   // an ESC inside that string
};

// Which byte of which AVATAR or RemoteAccess code comes next.
enum : BYTE {
    kAvtNormal = 0,
    kAvtRepeatChar,    // ^Y: the character
    kAvtRepeatCount,   // ^Y: the count
    kAvtCommand,       // ^V: the command
    kAvtAttribute,     // ^V^A: the attribute
    kAvtGotoRow,       // ^V^H: row, then column
    kAvtGotoColumn,
    kAvtArguments,       // ^V^J, ^V^K, ^V^L, ^V^M: a fixed number of argument bytes
    kAvtPatternLength,   // ^V^Y: length, characters, count
    kAvtPatternChars,
    kAvtPatternCount,
    kAvtUserInfo,     // ^F: the information code
    kAvtSystemInfo,   // ^K: the information code
};

// Everything remembered between two bytes, so a code may be split at any point across calls. The
// local screen has one such state and each cell screen its own. While btAnsiState is not
// kAnsiNone, btAvatarState is kAvtNormal, because an ESC starts a sequence only in that state. The
// initialiser of kFreshState goes by position: a field added or moved here must be added or moved
// there too.
struct tPTEmuState {
    BYTE btAnsiState;
    // The control sequence being read (ESC [, parameter bytes 30h-3Fh, intermediate bytes
    // 20h-2Fh, a final byte 40h-7Eh): the parameters stored, the one being read (-1 while
    // it has no digit), whether it has any byte yet and whether it is "?9".
    INT16 anParameters[kMaxParameters];
    int nParameters;
    INT16 nValue;
    int nParameterBytes;
    BOOL bQuestionNine;
    BOOL bPrivate;        // a private marker (< = > ?) or a sub-parameter (:)
    BOOL bIntermediate;   // intermediate bytes: no sequence the interpreter acts on
    BYTE btAvatarState;
    BYTE btCommand;   // the ^V command whose arguments are being collected
    // Shared by the codes that need to remember bytes: the repeated character, the row of a cursor
    // move, or the arguments of a scroll or fill. Only one code can be pending at a time, and the
    // longest takes five bytes.
    BYTE abtArguments[5];
    int nArguments;   // collected so far
    int nArgumentsWanted;
    char achPattern[kPatternSize];
    int nPatternLength;
    int nPatternCollected;
    // Kept by ESC [ s and used by ESC [ u. ESC 7 and ESC 8 have their own place below, so the two
    // pairs do not disturb each other.
    INT16 nSavedColumn;
    INT16 nSavedRow;
    BOOL bInsert;
    BYTE btDefaultAttribute;
    // ESC 7 keeps the cursor and the attribute, ESC 8 brings them back.
    INT16 nDecSavedColumn;
    INT16 nDecSavedRow;
    BYTE btDecSavedAttribute;
};

// clang-format off
constexpr tPTEmuState kFreshState = {kAnsiNone, {}, 0, -1, 0, FALSE, FALSE, FALSE,
                                     kAvtNormal, 0, {}, 0, 0, "", 0, 0,
                                     1, 1, FALSE, kDefaultAttribute, 1, 1, kDefaultAttribute};
// clang-format on

// What the interpreter draws on. Coordinates are 1-based; set-cursor clamps to the
// surface, which is at most 80 x 25.
struct tPTEmuSurface {
    // The tables kLocalSurface and kCellSurface fill these pointers by position, so the order here
    // must match both. The display function must also carry out control characters such as
    // carriage return and line feed, since the interpreter passes them on as they come.
    void (*pfDisplayChar)(void *pContext, BYTE btChar);
    void (*pfSetCursor)(void *pContext, INT16 nColumn, INT16 nRow);
    void (*pfGetCursor)(void *pContext, INT16 *pnColumn, INT16 *pnRow);
    void (*pfGetSize)(void *pContext, INT16 *pnWidth, INT16 *pnHeight);
    // clang-format off
    BYTE (*pfGetAttribute)(void *pContext);
    // clang-format on
    void (*pfSetAttribute)(void *pContext, BYTE btAttribute);
    void (*pfClear)(void *pContext);
    void (*pfClearToEndOfLine)(void *pContext);
    // Copies a rectangle inside the surface (overlap allowed).
    void (*pfCopyText)(void *pContext, INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom,
                       INT16 nDestLeft, INT16 nDestTop);
    // Switched off while the interpreter writes up to the last cell, where moving on to the next
    // cell would otherwise scroll the area.
    void (*pfEnableScrolling)(void *pContext, BOOL bEnable);
};

// One run of the interpreter: the surface, and whether the kit's own session is behind
// it (RemoteAccess codes, the control record's attribute, sending to the caller).
struct tPTEmuRun {
    tPTEmuState *pState;
    const tPTEmuSurface *pSurface;
    // The cell screen for kCellSurface; null for the local screen, whose functions ignore it.
    void *pContext;
    BOOL bKitSession;
};

INT16 Clamp(INT16 nValue, INT16 nLow, INT16 nHigh)
{
    return nValue < nLow ? nLow : (nValue > nHigh ? nHigh : nValue);
}

// ---- The local screen ----------------------------------------------------------------

BYTE ToByte(INT16 n)
{
    // The screen driver takes bytes, so a larger value is held at 255 rather than cut to its low
    // byte. ESC [ 300 C-style sums are clamped earlier, but ESC [ 300 ; 1 H arrives here as 300
    // and would otherwise become row 44.
    return static_cast<BYTE>(Clamp(n, 1, 255));
}

void LocalDisplayChar(void *, BYTE btChar) { PTScrnDisplayChar(btChar); }
void LocalSetCursor(void *, INT16 nColumn, INT16 nRow) { PTScrnSetCursorPos(ToByte(nColumn), ToByte(nRow)); }
void LocalGetCursor(void *, INT16 *pnColumn, INT16 *pnRow)
{
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    *pnColumn = Info.btCursorColumn;
    *pnRow = Info.btCursorRow;
}
// Measures the boundary now in force, so erasing and scrolling follow a window smaller than the
// screen. With rows 1 to 23, for example, the height is 23 - 1 + 1 = 23. The clamp keeps a size
// from being zero or larger than the interpreter allows for.
void LocalGetSize(void *, INT16 *pnWidth, INT16 *pnHeight)
{
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    *pnWidth = Clamp(static_cast<INT16>(Info.btRight - Info.btLeft + 1), 1, kScreenColumns);
    *pnHeight = Clamp(static_cast<INT16>(Info.btBottom - Info.btTop + 1), 1, kScreenRows);
}
BYTE LocalGetAttribute(void *)
{
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    return Info.btAttribute;
}
void LocalSetAttribute(void *, BYTE btAttribute)
{
    PTScrnSetAttribute(btAttribute);
    // The control record remembers the colour last set, so other output can tell whether a colour
    // needs sending. Code that wants it marked unknown has to do so after this call, not before.
    pt_control.pt_cur_attrib = btAttribute;
}
void LocalClear(void *) { PTScrnClear(); }
void LocalClearToEndOfLine(void *) { PTScrnClearToEndOfLine(); }
void LocalCopyText(void *, INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, INT16 nDestLeft, INT16 nDestTop)
{
    PTScrnCopyText(ToByte(nLeft), ToByte(nTop), ToByte(nRight), ToByte(nBottom), ToByte(nDestLeft), ToByte(nDestTop));
}
void LocalEnableScrolling(void *, BOOL bEnable) { PTScrnEnableScrolling(bEnable); }

// clang-format off
constexpr tPTEmuSurface kLocalSurface = {
    LocalDisplayChar, LocalSetCursor, LocalGetCursor,        LocalGetSize,  LocalGetAttribute,
    LocalSetAttribute, LocalClear,    LocalClearToEndOfLine, LocalCopyText, LocalEnableScrolling,
};
// clang-format on

tPTEmuState EmuState = kFreshState;

}   // namespace

// ---- A separate cell array -----------------------------------------------------------

struct tPTEmuCellScreen {
    // Borrowed from the caller: character and attribute bytes alternate, row by row. It must hold
    // 4000 bytes and outlive the screen.
    BYTE *pabtCells;
    // Column and row stay within 1 to 80 and 1 to 25 after each operation. Cell() computes
    // addresses from them without a check, so code that moves the cursor must keep to this.
    INT16 nColumn;   // 1-based
    INT16 nRow;
    BYTE btAttribute;
    // When off, moving past the last row leaves the cursor on that row and the contents where they
    // are.
    BOOL bScrolling;
    tPTEmuState State;
};

namespace {

tPTEmuCellScreen *Cells(void *pContext)
{
    return static_cast<tPTEmuCellScreen *>(pContext);
}

BYTE *Cell(tPTEmuCellScreen *p, INT16 nColumn, INT16 nRow)
{
    // Two bytes to a cell: column 1, row 1 is offset 0, and column 80, row 25 is (24 * 80 + 79) *
    // 2 = 3998, the last pair. Nothing is checked here, so coordinates must already be in range.
    return p->pabtCells + ((nRow - 1) * kScreenColumns + (nColumn - 1)) * 2;
}

// Blanks from nFrom to the end of the row in the current attribute, so erased cells take the
// current background colour.
void CellBlankRow(tPTEmuCellScreen *p, INT16 nRow, INT16 nFrom)
{
    for (INT16 nColumn = nFrom; nColumn <= kScreenColumns; ++nColumn) {
        BYTE *pbt = Cell(p, nColumn, nRow);
        pbt[0] = ' ';
        pbt[1] = p->btAttribute;
    }
}

void CellScroll(tPTEmuCellScreen *p)
{
    // Rows 2 to 25 move up over rows 1 to 24. Source and destination overlap, which is why this
    // needs memmove and not memcpy. The freed last row is then blanked in the current attribute.
    std::memmove(p->pabtCells, p->pabtCells + kScreenColumns * 2, (kScreenRows - 1) * kScreenColumns * 2);
    CellBlankRow(p, kScreenRows, 1);
}

// Goes to the start of the next row. On the last row it scrolls if allowed; otherwise the cursor
// returns to column 1 of the same row, and later characters overwrite that row.
void CellNewLine(tPTEmuCellScreen *p)
{
    p->nColumn = 1;
    if (p->nRow < kScreenRows)
        ++p->nRow;
    else if (p->bScrolling)
        CellScroll(p);
}

// Carries out bell, backspace, tab, line feed and carriage return, and stores any other byte as a
// character, including the remaining control codes.
void CellDisplayChar(void *pContext, BYTE btChar)
{
    tPTEmuCellScreen *p = Cells(pContext);
    switch (btChar) {
    // The bell has no effect on the cells and must not be stored as a character.
    case 7:
        break;
    case 8:
        // Backspace stops at column 1 and erases nothing; it does not go back to the row above.
        if (p->nColumn > 1)
            --p->nColumn;
        break;
    case 9: {
        // Tab stops are eight columns apart, at 1, 9, 17 and so on. From column 8 this gives (7 /
        // 8 + 1) * 8 + 1 = 9, and from column 9 it gives 17. From column 73 on it gives 81, past
        // the edge, so the cursor goes to a new line instead.
        INT16 nNext = static_cast<INT16>(((p->nColumn - 1) / 8 + 1) * 8 + 1);
        if (nNext > kScreenColumns)
            CellNewLine(p);
        else
            p->nColumn = nNext;
        break;
    }
    // A line feed keeps the column; only a carriage return brings it back to 1.
    case 10:
        if (p->nRow < kScreenRows)
            ++p->nRow;
        else if (p->bScrolling)
            CellScroll(p);
        break;
    case 13:
        p->nColumn = 1;
        break;
    default: {
        BYTE *pbt = Cell(p, p->nColumn, p->nRow);
        pbt[0] = btChar;
        pbt[1] = p->btAttribute;
        // The cursor wraps as soon as column 80 is written, not when the next character comes. A
        // character in the last cell of the screen therefore scrolls at once while scrolling is
        // on.
        if (p->nColumn < kScreenColumns)
            ++p->nColumn;
        else
            CellNewLine(p);
        break;
    }
    }
}

void CellSetCursor(void *pContext, INT16 nColumn, INT16 nRow)
{
    tPTEmuCellScreen *p = Cells(pContext);
    // The interpreter passes on coordinates as large as 9999 and relies on this clamp to keep the
    // cursor inside the array.
    p->nColumn = Clamp(nColumn, 1, kScreenColumns);
    p->nRow = Clamp(nRow, 1, kScreenRows);
}
void CellGetCursor(void *pContext, INT16 *pnColumn, INT16 *pnRow)
{
    *pnColumn = Cells(pContext)->nColumn;
    *pnRow = Cells(pContext)->nRow;
}
void CellGetSize(void *, INT16 *pnWidth, INT16 *pnHeight)
{
    *pnWidth = kScreenColumns;
    *pnHeight = kScreenRows;
}
BYTE CellGetAttribute(void *pContext) { return Cells(pContext)->btAttribute; }
void CellSetAttribute(void *pContext, BYTE btAttribute) { Cells(pContext)->btAttribute = btAttribute; }
void CellClear(void *pContext)
{
    tPTEmuCellScreen *p = Cells(pContext);
    for (INT16 nRow = 1; nRow <= kScreenRows; ++nRow)
        CellBlankRow(p, nRow, 1);
    // Clearing also brings the cursor home, which ESC [ 2 J, ESC c and the form feed get from here
    // without a move of their own.
    p->nColumn = 1;
    p->nRow = 1;
}
void CellClearToEndOfLine(void *pContext)
{
    tPTEmuCellScreen *p = Cells(pContext);
    CellBlankRow(p, p->nRow, p->nColumn);
}
void CellCopyText(void *pContext, INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, INT16 nDestLeft, INT16 nDestTop)
{
    tPTEmuCellScreen *p = Cells(pContext);
    INT16 nWidth = static_cast<INT16>(nRight - nLeft + 1);
    INT16 nHeight = static_cast<INT16>(nBottom - nTop + 1);
    // A rectangle that does not fit, at its source or its destination, is refused as a whole and
    // not clipped. An empty one, with right before left or bottom above top, ends here too.
    if (nLeft < 1 || nTop < 1 || nWidth < 1 || nHeight < 1 || nRight > kScreenColumns || nBottom > kScreenRows ||
        nDestLeft < 1 || nDestTop < 1 || nDestLeft + nWidth - 1 > kScreenColumns || nDestTop + nHeight - 1 > kScreenRows)
        return;
    // Rows are moved in the order that never overwrites a row still to be read.
    bool bDown = nDestTop > nTop;
    for (INT16 i = 0; i < nHeight; ++i) {
        // Moving down starts with the lowest row. Copying rows 1-24 to row 2, for example, begins
        // with 24 to 25; starting at the top would spread row 1 over the whole area. Overlap
        // within one row is left to memmove.
        INT16 nOffset = bDown ? static_cast<INT16>(nHeight - 1 - i) : i;
        std::memmove(Cell(p, nDestLeft, static_cast<INT16>(nDestTop + nOffset)),
                     Cell(p, nLeft, static_cast<INT16>(nTop + nOffset)), static_cast<size_t>(nWidth) * 2);
    }
}
void CellEnableScrolling(void *pContext, BOOL bEnable) { Cells(pContext)->bScrolling = bEnable; }

// clang-format off
constexpr tPTEmuSurface kCellSurface = {
    CellDisplayChar, CellSetCursor, CellGetCursor,        CellGetSize,  CellGetAttribute,
    CellSetAttribute, CellClear,    CellClearToEndOfLine, CellCopyText, CellEnableScrolling,
};
// clang-format on

// ---- The interpreter -----------------------------------------------------------------

void DisplayChar(const tPTEmuRun &Run, BYTE btChar)
{
    Run.pSurface->pfDisplayChar(Run.pContext, btChar);
}

void GetCursor(const tPTEmuRun &Run, INT16 *pnColumn, INT16 *pnRow)
{
    Run.pSurface->pfGetCursor(Run.pContext, pnColumn, pnRow);
}

void SetCursor(const tPTEmuRun &Run, INT16 nColumn, INT16 nRow)
{
    Run.pSurface->pfSetCursor(Run.pContext, nColumn, nRow);
}

void GetSize(const tPTEmuRun &Run, INT16 *pnWidth, INT16 *pnHeight)
{
    Run.pSurface->pfGetSize(Run.pContext, pnWidth, pnHeight);
}

BYTE GetAttribute(const tPTEmuRun &Run)
{
    return Run.pSurface->pfGetAttribute(Run.pContext);
}

void SetAttribute(const tPTEmuRun &Run, BYTE btAttribute)
{
    Run.pSurface->pfSetAttribute(Run.pContext, btAttribute);
}

// An ordinary byte; in insert mode the rest of the line moves right first.
void ShowOrdinary(const tPTEmuRun &Run, BYTE btChar)
{
    if (Run.pState->bInsert) {
        INT16 nColumn, nRow, nWidth, nHeight;
        GetCursor(Run, &nColumn, &nRow);
        GetSize(Run, &nWidth, &nHeight);
        // Moves the cells from the cursor to the last but one column right by one, so the last
        // cell of the row is lost; the new character then overwrites the one at the cursor. With
        // the cursor at column 10 of 80, columns 10-79 go to 11-80. In the last column there is
        // nothing to move.
        if (nColumn < nWidth)
            Run.pSurface->pfCopyText(Run.pContext, nColumn, nRow, static_cast<INT16>(nWidth - 1), nRow,
                                     static_cast<INT16>(nColumn + 1), nRow);
    }
    DisplayChar(Run, btChar);
}

// Fills whole rows of a rectangle (clipped to the surface) with a character in the
// current attribute, with scrolling off, and puts the cursor back.
void FillRectangle(const tPTEmuRun &Run, INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, BYTE btChar)
{
    INT16 nWidth, nHeight, nColumn, nRow;
    GetSize(Run, &nWidth, &nHeight);
    if (nLeft < 1)
        nLeft = 1;
    if (nTop < 1)
        nTop = 1;
    if (nRight > nWidth)
        nRight = nWidth;
    if (nBottom > nHeight)
        nBottom = nHeight;
    // Callers rely on an empty rectangle being ignored. Erasing below the cursor on the last row,
    // for example, asks for rows 26 to 25.
    if (nLeft > nRight || nTop > nBottom)
        return;
    GetCursor(Run, &nColumn, &nRow);
    // Filling the bottom right cell moves the cursor past the end; with scrolling on, the area
    // would shift while it is being filled. Scrolling is left on afterwards, whatever it was
    // before.
    Run.pSurface->pfEnableScrolling(Run.pContext, FALSE);
    for (INT16 nY = nTop; nY <= nBottom; ++nY) {
        // Set for each row, because a rectangle narrower than the surface does not lead from the
        // end of one row to the start of the next.
        SetCursor(Run, nLeft, nY);
        for (INT16 nX = nLeft; nX <= nRight; ++nX)
            DisplayChar(Run, btChar);
    }
    Run.pSurface->pfEnableScrolling(Run.pContext, TRUE);
    SetCursor(Run, nColumn, nRow);
}

// Scrolls a rectangle by a number of lines and blanks the rows set free. The five arguments arrive
// in the order lines, top, left, bottom, right. The corners are clipped to the surface first; a
// rectangle left empty by that is ignored.
void ScrollArea(const tPTEmuRun &Run, BOOL bUp)
{
    const BYTE *pbt = Run.pState->abtArguments;
    INT16 nLines = pbt[0];
    INT16 nWidth, nHeight;
    GetSize(Run, &nWidth, &nHeight);
    INT16 nTop = pbt[1] < 1 ? 1 : pbt[1];
    INT16 nLeft = pbt[2] < 1 ? 1 : pbt[2];
    INT16 nBottom = pbt[3] > nHeight ? nHeight : pbt[3];
    INT16 nRight = pbt[4] > nWidth ? nWidth : pbt[4];
    if (nTop > nBottom || nLeft > nRight)
        return;
    // Zero lines, or as many as the area has rows or more, clears it all. In rows 5 to 10 the
    // difference is 5: five lines still keep one row, while six leave nothing to copy.
    if (nLines == 0 || nLines > nBottom - nTop) {
        FillRectangle(Run, nLeft, nTop, nRight, nBottom, ' ');
        return;
    }
    // Scrolling rows 5-10 up by 2 copies rows 7-10 to row 5 and blanks rows 9-10. Scrolling down
    // by 2 copies rows 5-8 to row 7 and blanks rows 5-6. The copy has to come first, since the
    // blanking may destroy rows that it still needs.
    if (bUp) {
        Run.pSurface->pfCopyText(Run.pContext, nLeft, static_cast<INT16>(nTop + nLines), nRight, nBottom, nLeft, nTop);
        FillRectangle(Run, nLeft, static_cast<INT16>(nBottom - nLines + 1), nRight, nBottom, ' ');
    } else {
        Run.pSurface->pfCopyText(Run.pContext, nLeft, nTop, nRight, static_cast<INT16>(nBottom - nLines), nLeft,
                                 static_cast<INT16>(nTop + nLines));
        FillRectangle(Run, nLeft, nTop, nRight, static_cast<INT16>(nTop + nLines - 1), ' ');
    }
}

// ^V^L and ^V^M: rows x columns from the cursor, in the given attribute without blink.
void FillFromCursor(const tPTEmuRun &Run, BYTE btAttribute, BYTE btChar, BYTE btRows, BYTE btColumns)
{
    // The attribute is set even when the size is zero, and it stays in force after the fill.
    SetAttribute(Run, static_cast<BYTE>(btAttribute & 0x7F));
    if (btRows == 0 || btColumns == 0)
        return;
    INT16 nColumn, nRow;
    GetCursor(Run, &nColumn, &nRow);
    // The far corner may lie outside the surface; FillRectangle clips it. Twenty columns from
    // column 70 end at 89, which becomes 80.
    FillRectangle(Run, nColumn, nRow, static_cast<INT16>(nColumn + btColumns - 1),
                  static_cast<INT16>(nRow + btRows - 1), btChar);
}

// Pulls the rest of the row left by one over the character at the cursor and blanks the last cell
// in the current attribute. The blank is written with scrolling off, since on the last row it
// would otherwise push the screen up. The cursor ends where it was.
void DeleteChar(const tPTEmuRun &Run)
{
    INT16 nColumn, nRow, nWidth, nHeight;
    GetCursor(Run, &nColumn, &nRow);
    GetSize(Run, &nWidth, &nHeight);
    if (nColumn < nWidth)
        Run.pSurface->pfCopyText(Run.pContext, static_cast<INT16>(nColumn + 1), nRow, nWidth, nRow, nColumn, nRow);
    SetCursor(Run, nWidth, nRow);
    Run.pSurface->pfEnableScrolling(Run.pContext, FALSE);
    DisplayChar(Run, ' ');
    Run.pSurface->pfEnableScrolling(Run.pContext, TRUE);
    SetCursor(Run, nColumn, nRow);
}

// ---- ANSI ----------------------------------------------------------------------------

// The caller's terminal has taken a colour that the kit cannot be sure it knows (its own
// default colours, an underline, a colour the PC has not): the next colour the kit sets
// is sent in full.
void MarkColourUnknown(const tPTEmuRun &Run)
{
    if (Run.bKitSession)
        pt_control.pt_cur_attrib = -1;
}

void StoreParameter(tPTEmuState &State)
{
    INT16 nValue = State.nValue;
    // "?9" is stored as -2, a value no digits can give, so that it differs from a plain 9 and from
    // the -1 of an empty parameter.
    if (State.bQuestionNine && nValue == 9)
        nValue = -2;
    // Parameters past the sixteenth are dropped, but the reading state below is still reset, so
    // the sequence is followed to its end.
    if (State.nParameters < kMaxParameters)
        State.anParameters[State.nParameters++] = nValue;
    State.nValue = -1;
    State.nParameterBytes = 0;
    State.bQuestionNine = FALSE;
}

void StartControlSequence(tPTEmuState &State)
{
    State.btAnsiState = kAnsiControl;
    State.nParameters = 0;
    State.nValue = -1;
    State.nParameterBytes = 0;
    State.bQuestionNine = FALSE;
    State.bPrivate = FALSE;
    State.bIntermediate = FALSE;
}

// The SGR codes the PC attribute can follow exactly from a known colour; after any other
// the caller's colour is no longer certain.
bool SgrIsExact(INT16 nCode)
{
    // A reset (0) is not among them: it brings back the terminal's own default colours, which need
    // not be 0x07.
    return nCode == 1 || nCode == 5 || (nCode >= 30 && nCode <= 37) || (nCode >= 40 && nCode <= 47);
}

BYTE ApplySgr(BYTE btAttribute, INT16 nCode)
{
    // ANSI counts red as 1 and blue as 4, whereas the PC attribute has blue as bit 0 and red as
    // bit 2. From 0x07, code 31 gives 0x04, then 44 gives 0x14, and then 1 gives 0x1C.
    static constexpr BYTE abtColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    switch (nCode) {
    case -1:
    case 0: return kDefaultAttribute;
    case 1: return static_cast<BYTE>(btAttribute | 0x08);
    case 2:
    case 22: return static_cast<BYTE>(btAttribute & ~0x08);
    // The PC colour attribute has no underline, so foreground colour 1 stands in for it; the
    // bright bit is kept.
    case 4: return static_cast<BYTE>((btAttribute & ~0x07) | 0x01);
    case 5: return static_cast<BYTE>(btAttribute | 0x80);
    case 25: return static_cast<BYTE>(btAttribute & ~0x80);
    // Swaps the two halves, so 0x1E becomes 0xE1: the bright bit turns into blink and blink into
    // bright.
    case 7: return static_cast<BYTE>((btAttribute << 4) | (btAttribute >> 4));
    // Hidden text takes the background as its foreground, without the bright bit: 0x17 becomes
    // 0x11.
    case 8: return static_cast<BYTE>((btAttribute & 0xF0) | ((btAttribute >> 4) & 0x07));
    case 39: return static_cast<BYTE>((btAttribute & ~0x07) | 0x07);
    case 49: return static_cast<BYTE>(btAttribute & 0x8F);
    default: break;
    }
    if (nCode >= 30 && nCode <= 37)
        return static_cast<BYTE>((btAttribute & ~0x07) | abtColours[nCode - 30]);
    if (nCode >= 90 && nCode <= 97)
        return static_cast<BYTE>((btAttribute & ~0x07) | abtColours[nCode - 90] | 0x08);
    if (nCode >= 40 && nCode <= 47)
        return static_cast<BYTE>((btAttribute & 0x8F) | (abtColours[nCode - 40] << 4));
    // Bit 7 means blink here, so a bright background is drawn in its normal shade.
    if (nCode >= 100 && nCode <= 107)
        return static_cast<BYTE>((btAttribute & 0x8F) | (abtColours[nCode - 100] << 4));
    return btAttribute;
}

// Applies the codes from left to right, each to the result of the one before, starting from the
// attribute now on the surface.
void SelectGraphicRendition(const tPTEmuRun &Run)
{
    const tPTEmuState &State = *Run.pState;
    // ESC[m is ESC[0m.
    static constexpr INT16 anReset[1] = {0};
    const INT16 *pn = State.nParameters == 0 ? anReset : State.anParameters;
    const int nCount = State.nParameters == 0 ? 1 : State.nParameters;
    BYTE btAttribute = GetAttribute(Run);
    bool bExact = true;
    for (int i = 0; i < nCount; ++i) {
        const INT16 nCode = pn[i];
        // In 1;38;5;196;44 the 38 skips two more values, so the next code read is 44; 38;2;r;g;b
        // skips four. Without this, 5 would be taken as blink and a colour value could pass for
        // another code. If neither 5 nor 2 follows, only the 38 itself is passed over.
        if (nCode == 38 || nCode == 48) {
            // A colour of 256 or of millions, which the PC has not: its values are skipped.
            if (i + 1 < nCount)
                i += pn[i + 1] == 5 ? 2 : (pn[i + 1] == 2 ? 4 : 0);
            bExact = false;
            continue;
        }
        bExact = bExact && SgrIsExact(nCode);
        btAttribute = ApplySgr(btAttribute, nCode);
        SetAttribute(Run, btAttribute);
    }
    // This comes after the loop because SetAttribute on the local screen records each colour as
    // known and would undo the mark.
    if (!bExact)
        MarkColourUnknown(Run);
}

// Fills a part of the area with spaces in the current attribute; the cursor stays.
void EraseColumns(const tPTEmuRun &Run, INT16 nRow, INT16 nFrom, INT16 nTo)
{
    FillRectangle(Run, nFrom, nRow, nTo, nRow, ' ');
}

void EraseInDisplay(const tPTEmuRun &Run, INT16 nHow, INT16 nColumn, INT16 nRow, INT16 nWidth, INT16 nHeight)
{
    switch (nHow) {
    case 0:
        // Mode 0 clears from the cursor, inclusive, to the end of its row and then all rows below.
        // Mode 1 is the mirror image and includes the cursor cell too. Both fill in the current
        // attribute.
        EraseColumns(Run, nRow, nColumn, nWidth);
        FillRectangle(Run, 1, static_cast<INT16>(nRow + 1), nWidth, nHeight, ' ');
        break;
    case 1:
        FillRectangle(Run, 1, 1, nWidth, static_cast<INT16>(nRow - 1), ' ');
        EraseColumns(Run, nRow, 1, nColumn);
        break;
    case 2:
        Run.pSurface->pfClear(Run.pContext);
        break;
    default:
        break;
    }
}

void EraseInLine(const tPTEmuRun &Run, INT16 nHow, INT16 nColumn, INT16 nRow, INT16 nWidth)
{
    switch (nHow) {
    case 0: Run.pSurface->pfClearToEndOfLine(Run.pContext); break;
    case 1: EraseColumns(Run, nRow, 1, nColumn); break;
    case 2: EraseColumns(Run, nRow, 1, nWidth); break;
    default: break;
    }
}

void AnsiFinal(const tPTEmuRun &Run, BYTE btFinal)
{
    tPTEmuState &State = *Run.pState;
    const INT16 *pn = State.anParameters;
    const int nCount = State.nParameters;
    INT16 nColumn, nRow, nWidth, nHeight;
    GetCursor(Run, &nColumn, &nRow);
    GetSize(Run, &nWidth, &nHeight);
    // For movements, a missing or empty count means 1, while an explicit 0 stays 0 and moves
    // nothing. The erase codes use nFirst instead, where a missing value means 0.
    INT16 n = (nCount == 0 || pn[0] < 0) ? 1 : pn[0];
    const INT16 nFirst = (nCount == 0 || pn[0] < 0) ? 0 : pn[0];
    switch (btFinal) {
    case 'A': SetCursor(Run, nColumn, Clamp(static_cast<INT16>(nRow - n), 1, nHeight)); break;
    case 'B': SetCursor(Run, nColumn, Clamp(static_cast<INT16>(nRow + n), 1, nHeight)); break;
    case 'C': SetCursor(Run, Clamp(static_cast<INT16>(nColumn + n), 1, nWidth), nRow); break;
    case 'D': SetCursor(Run, Clamp(static_cast<INT16>(nColumn - n), 1, nWidth), nRow); break;
    case 'H':
    case 'f': {
        // Coordinates below 1 are taken as 1, as a terminal takes them.
        INT16 nToRow = 1, nToColumn = 1;
        // ESC [ ; 5 H stores -1 and 5, which gives row 1, column 5. ESC [ 5 ; H stores only the 5,
        // as nothing follows the semicolon, and goes to row 5, column 1. A single 0 or empty
        // parameter keeps the current row and goes to column 1.
        if (nCount >= 2) {
            nToRow = pn[0] < 1 ? 1 : pn[0];
            nToColumn = pn[1] < 1 ? 1 : pn[1];
        } else if (nCount == 1) {
            nToRow = pn[0] <= 0 ? nRow : pn[0];
        }
        // The lower limit is dealt with above; the upper one is left to the surface, so ESC [ 999
        // ; 999 H ends in the bottom right corner.
        SetCursor(Run, nToColumn, nToRow);
        break;
    }
    case 'J': EraseInDisplay(Run, nFirst, nColumn, nRow, nWidth, nHeight); break;
    case 'K': EraseInLine(Run, nFirst, nColumn, nRow, nWidth); break;
    case 'm': SelectGraphicRendition(Run); break;
    // The position is kept in the interpreter's state, not in the surface. Before the first save
    // it is 1, 1, so an early restore goes home.
    case 's':
        State.nSavedColumn = nColumn;
        State.nSavedRow = nRow;
        break;
    case 'u':
        SetCursor(Run, State.nSavedColumn, State.nSavedRow);
        break;
    default:
        break;
    }
}

// ESC and one byte from 30h to 7Eh: the few the caller's terminal acts on are done here
// as well; the others change nothing that the screens show.
void EscapeFinal(const tPTEmuRun &Run, BYTE btFinal)
{
    tPTEmuState &State = *Run.pState;
    INT16 nColumn, nRow, nWidth, nHeight;
    GetCursor(Run, &nColumn, &nRow);
    GetSize(Run, &nWidth, &nHeight);
    switch (btFinal) {
    case '7':
        State.nDecSavedColumn = nColumn;
        State.nDecSavedRow = nRow;
        State.btDecSavedAttribute = GetAttribute(Run);
        break;
    case '8':
        SetCursor(Run, State.nDecSavedColumn, State.nDecSavedRow);
        SetAttribute(Run, State.btDecSavedAttribute);
        // SetAttribute has just noted the colour as known, but the caller's terminal restores
        // whatever it had saved itself, which may differ.
        MarkColourUnknown(Run);
        break;
    // Done as carriage return and line feed, so on the last row the area scrolls as it does for
    // ordinary text.
    case 'E':
        DisplayChar(Run, 13);
        DisplayChar(Run, 10);
        break;
    case 'D':
        DisplayChar(Run, 10);
        break;
    case 'M':
        if (nRow > 1) {
            SetCursor(Run, nColumn, static_cast<INT16>(nRow - 1));
        } else {
            // At the top the area moves down a row.
            Run.pSurface->pfCopyText(Run.pContext, 1, 1, nWidth, static_cast<INT16>(nHeight - 1), 1, 2);
            FillRectangle(Run, 1, 1, nWidth, 1, ' ');
        }
        break;
    case 'c':
        // The attribute is set before the clear, so that a clear which uses the current attribute
        // leaves default colours.
        SetAttribute(Run, kDefaultAttribute);
        Run.pSurface->pfClear(Run.pContext);
        MarkColourUnknown(Run);
        break;
    default:
        break;
    }
}

BOOL ParameterByte(BYTE b) { return b >= 0x30 && b <= 0x3F; }
BOOL IntermediateByte(BYTE b) { return b >= 0x20 && b <= 0x2F; }

// A byte inside an escape or control sequence. Every well-formed sequence is read
// whole; a C0 control inside one is carried out as a terminal does, CAN and SUB cancel
// it, ESC begins a new one, and any other byte ends it and is shown.
void AnsiByte(const tPTEmuRun &Run, BYTE btByte)
{
    tPTEmuState &State = *Run.pState;
    if (State.btAnsiState == kAnsiString || State.btAnsiState == kAnsiStringEscape) {
        if (btByte == 0x07 || (State.btAnsiState == kAnsiStringEscape && btByte == '\\'))
            State.btAnsiState = kAnsiNone;
        else
            State.btAnsiState = btByte == 0x1B ? kAnsiStringEscape : kAnsiString;
        return;
    }
    if (btByte == 0x18 || btByte == 0x1A) {
        State.btAnsiState = kAnsiNone;
        return;
    }
    if (btByte == 0x1B) {
        State.btAnsiState = kAnsiEscape;
        return;
    }
    // Only the display function sees these, so a byte such as 16h inside a sequence does not begin
    // an AVATAR code. The sequence goes on: ESC [ 3, a carriage return, then 1 m still sets colour
    // 31.
    if (btByte < 0x20) {
        DisplayChar(Run, btByte);
        return;
    }
    if (btByte == 0x7F)
        return;
    if (btByte > 0x7F) {
        State.btAnsiState = kAnsiNone;
        ShowOrdinary(Run, btByte);
        return;
    }
    switch (State.btAnsiState) {
    case kAnsiEscape:
        if (btByte == '[') {
            StartControlSequence(State);
        } else if (btByte == ']') {
            State.btAnsiState = kAnsiString;
        } else if (IntermediateByte(btByte)) {
            // ESC ( B, for instance, picks a character set. The tail state swallows the B, which
            // would otherwise appear as text.
            State.btAnsiState = kAnsiEscapeTail;
        } else {
            // The state is back to normal before the code is carried out, so the next byte is read
            // afresh.
            State.btAnsiState = kAnsiNone;
            EscapeFinal(Run, btByte);
        }
        return;
    case kAnsiEscapeTail:
        if (!IntermediateByte(btByte))
            State.btAnsiState = kAnsiNone;
        return;
    default:
        break;
    }
    if (ParameterByte(btByte) && !State.bIntermediate) {
        if (btByte >= '0' && btByte <= '9') {
            const INT16 nDigit = static_cast<INT16>(btByte - '0');
            const INT16 nValue = State.nValue < 0 ? 0 : State.nValue;
            // The test comes before the multiplication, so the INT16 cannot overflow. 999 followed
            // by 9 gives 9999; 1000 followed by any digit is held at 9999.
            State.nValue = nValue > (kMaxParameterValue - nDigit) / 10
                               ? kMaxParameterValue
                               : static_cast<INT16>(nValue * 10 + nDigit);
            // Stays true only for a 9 directly after the question mark. In "?99" the second 9
            // finds two bytes already read and clears it; in "?7" the digit itself does.
            State.bQuestionNine = State.bQuestionNine && State.nParameterBytes == 1 && btByte == '9';
        } else if (btByte == ';') {
            StoreParameter(State);
            return;
        } else {
            State.bPrivate = TRUE;
            State.bQuestionNine = btByte == '?' && State.nParameterBytes == 0 && State.nParameters == 0;
        }
        ++State.nParameterBytes;
        return;
    }
    // After an intermediate byte, further parameter bytes land here as well and are swallowed
    // until the final byte, which then has no effect.
    if (IntermediateByte(btByte) || ParameterByte(btByte)) {
        State.bIntermediate = TRUE;
        return;
    }
    // The final byte.
    if (State.nParameterBytes > 0)
        StoreParameter(State);
    // A last parameter counts only if it has at least one byte: ESC [ m therefore has none, and
    // ESC [ 1 ; m has one.
    State.btAnsiState = kAnsiNone;
    if (State.bIntermediate)
        return;
    if (State.bPrivate) {
        // Of the private sequences only "?9h" has a meaning here: the cursor goes home.
        if (btByte == 'h' && State.nParameters >= 1 && State.anParameters[0] == -2)
            SetCursor(Run, 1, 1);
        return;
    }
    AnsiFinal(Run, btByte);
}

// ---- RemoteAccess information codes --------------------------------------------------

const char *OnOff(bool bOn)
{
    return bOn ? "ON" : "OFF";
}

// Information goes to both screens, or to the local one alone when the text around it
// is not being sent either.
BOOL bInfoToCaller;

// The caller's record comes from the BBS's files: no byte of it is a command.
void Show(const char *pszText)
{
    char szShown[256];
    PTStringShowable(szShown, pszText, sizeof szShown);
    if (bInfoToCaller)
        pt_disp_str(szShown);
    else
        PTScrnDisplayString(szShown);
}

void ShowNumber(unsigned long ulValue)
{
    // Large enough for the 20 digits of a 64-bit value and the terminating zero.
    char szNumber[24];
    std::snprintf(szNumber, sizeof(szNumber), "%lu", ulValue);
    Show(szNumber);
}

// Shows one field of the control record for the code after ^F. An unknown code shows nothing, but
// it has been consumed and is not sent.
void UserInfo(BYTE btCode)
{
    const tPTControl &C = pt_control;
    switch (btCode) {
    case '0': Show(OnOff(C.user_attribute & 0x40)); break;
    case '1': Show(OnOff(C.user_attribute & 0x80)); break;
    case '2': Show(OnOff(C.user_attrib2 & 0x01)); break;
    case '3': Show(C.user_handle); break;
    case '4': Show(C.user_firstcall); break;
    case '5': Show(C.user_birthday); break;
    case '6': Show(C.user_subdate); break;
    case '8': Show(OnOff(C.user_attrib2 & 0x02)); break;
    case '9':
        ShowNumber(C.user_uploads);
        Show(":");
        ShowNumber(C.user_downloads);
        break;
    case ':':
        ShowNumber(C.user_upk);
        Show(":");
        ShowNumber(C.user_downk);
        break;
    case ';': Show(OnOff(C.user_attrib2 & 0x04)); break;
    case 'A': Show(C.user_name); break;
    case 'B': Show(C.user_location); break;
    case 'C': Show(C.user_password); break;
    case 'D': Show(C.user_dataphone); break;
    case 'E': Show(C.user_homephone); break;
    case 'F': Show(C.user_lastdate); break;
    case 'G': Show(C.user_lasttime); break;
    case 'H':
    case 'I':
    case 'J':
    case 'K': {
        BYTE btFlags = C.user_flags[btCode - 'H'];
        char szFlags[9];
        // The lowest bit comes first: flags of 0x05 are shown as X-X-----.
        for (int nBit = 0; nBit < 8; ++nBit)
            szFlags[nBit] = (btFlags & (1 << nBit)) ? 'X' : '-';
        szFlags[8] = '\0';
        Show(szFlags);
        break;
    }
    case 'L': ShowNumber(C.user_net_credit); break;
    case 'M': ShowNumber(C.user_messages); break;
    case 'N': ShowNumber(C.user_lastread); break;
    case 'O': ShowNumber(C.user_security); break;
    case 'P': ShowNumber(C.user_numcalls); break;
    case 'Q': ShowNumber(C.user_uploads); break;
    case 'R': ShowNumber(C.user_upk); break;
    case 'S': ShowNumber(C.user_downloads); break;
    case 'T': ShowNumber(C.user_downk); break;
    case 'U': ShowNumber(C.user_time_used); break;
    case 'V': ShowNumber(C.user_screen_length); break;
    case 'W': {
        // The name is cut at its first space in a copy, because the control record must keep the
        // full name. "Fuzz Caller" is shown as "Fuzz"; a name without a space is shown whole.
        char szFirst[sizeof(C.user_name)];
        PTStringCopy(szFirst, C.user_name, static_cast<INT16>(sizeof(szFirst)));
        char *pchSpace = std::strchr(szFirst, ' ');
        if (pchSpace != nullptr)
            *pchSpace = '\0';
        Show(szFirst);
        break;
    }
    case 'X': Show(OnOff(C.user_ansi)); break;
    case 'Y': Show(OnOff(C.user_attribute & 0x04)); break;
    case 'Z': Show(OnOff(C.user_attribute & 0x02)); break;
    default: break;
    }
}

void SystemInfo(BYTE btCode)
{
    const tPTControl &C = pt_control;
    switch (btCode) {
    case 'A': ShowNumber(static_cast<DWORD>(C.system_calls)); break;
    case 'B': Show(C.system_last_caller); break;
    case 'M': ShowNumber(C.user_time_used); break;
    case 'N': Show("00"); break;
    case 'O': {
        char szMinutes[8];
        std::snprintf(szMinutes, sizeof(szMinutes), "%d", static_cast<int>(C.user_timelimit));
        Show(szMinutes);
        break;
    }
    case 'Q':
    case 'R': Show("0"); break;
    case 'V': PTScrnDisplayString(C.event_starttime); break;
    case 'X': pt_exit(2, TRUE); break;
    default: break;
    }
}

// ---- AVATAR --------------------------------------------------------------------------

void AvatarCommand(const tPTEmuRun &Run, BYTE btCommand)
{
    tPTEmuState &State = *Run.pState;
    // The command is finished by default; those that need more bytes set their own state in the
    // switch below.
    State.btAvatarState = kAvtNormal;
    if (btCommand != 0x09)
        State.bInsert = FALSE;
    INT16 nColumn, nRow, nWidth, nHeight;
    GetCursor(Run, &nColumn, &nRow);
    GetSize(Run, &nWidth, &nHeight);
    switch (btCommand) {
    case 0x01: State.btAvatarState = kAvtAttribute; break;
    case 0x02: SetAttribute(Run, static_cast<BYTE>(GetAttribute(Run) | 0x80)); break;
    case 0x03:
        // The four one-step moves stop at the edges of the area: they neither wrap nor scroll.
        if (nRow > 1)
            SetCursor(Run, nColumn, static_cast<INT16>(nRow - 1));
        break;
    case 0x04:
        if (nRow < nHeight)
            SetCursor(Run, nColumn, static_cast<INT16>(nRow + 1));
        break;
    case 0x05:
        if (nColumn > 1)
            SetCursor(Run, static_cast<INT16>(nColumn - 1), nRow);
        break;
    case 0x06:
        if (nColumn < nWidth)
            SetCursor(Run, static_cast<INT16>(nColumn + 1), nRow);
        break;
    case 0x07: Run.pSurface->pfClearToEndOfLine(Run.pContext); break;
    case 0x08: State.btAvatarState = kAvtGotoRow; break;
    case 0x09: State.bInsert = TRUE; break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
        State.btCommand = btCommand;
        State.nArguments = 0;
        // Scrolls take lines, top, left, bottom and right; ^L takes attribute, rows and columns;
        // ^M has the character as well, after the attribute. A count above five would overrun
        // abtArguments.
        State.nArgumentsWanted = (btCommand <= 0x0B) ? 5 : (btCommand == 0x0C ? 3 : 4);
        State.btAvatarState = kAvtArguments;
        break;
    case 0x0E: DeleteChar(Run); break;
    case 0x19: State.btAvatarState = kAvtPatternLength; break;
    default: break;
    }
}

void AvatarArgumentsComplete(const tPTEmuRun &Run)
{
    tPTEmuState &State = *Run.pState;
    const BYTE *pbt = State.abtArguments;
    switch (State.btCommand) {
    case 0x0A: ScrollArea(Run, TRUE); break;
    case 0x0B: ScrollArea(Run, FALSE); break;
    case 0x0C: FillFromCursor(Run, pbt[0], ' ', pbt[1], pbt[2]); break;
    case 0x0D: FillFromCursor(Run, pbt[0], pbt[1], pbt[2], pbt[3]); break;
    default: break;
    }
}

// One byte outside an ANSI sequence; clears bSend for codes that are not sent.
void AvatarByte(const tPTEmuRun &Run, BYTE btByte, BOOL &bSend)
{
    tPTEmuState &State = *Run.pState;
    // The RemoteAccess codes need the kit's session and can be turned off there. On a cell screen,
    // or with them off, the bytes 01h, 06h and 0Bh are shown as ordinary characters.
    const BOOL bRACodes = Run.bKitSession && !pt_control.pt_no_ra_codes;
    switch (State.btAvatarState) {
    case kAvtNormal:
        switch (btByte) {
        case 0x01:
            if (bRACodes) {
                bSend = FALSE;
                // Waits for Enter. The byte itself is kept from the caller, whose terminal would
                // not know it as a pause.
                pt_get_answer("\n\r");
                return;
            }
            break;
        case 0x06:
        case 0x0B:
            if (bRACodes) {
                bSend = FALSE;
                State.btAvatarState = (btByte == 0x06) ? kAvtUserInfo : kAvtSystemInfo;
                return;
            }
            break;
        case 0x0C:
            // A BBS terminal clears its screen on a form feed but keeps its colour.
            State.bInsert = FALSE;
            // The colour is set before the clear and marked unknown after it: the local screen
            // goes back to the default, while the caller's terminal keeps its colour, so the two
            // may now differ.
            SetAttribute(Run, State.btDefaultAttribute);
            Run.pSurface->pfClear(Run.pContext);
            MarkColourUnknown(Run);
            return;
        case 0x16:
            State.btAvatarState = kAvtCommand;
            return;
        case 0x19:
            State.bInsert = FALSE;
            State.btAvatarState = kAvtRepeatChar;
            return;
        default:
            break;
        }
        ShowOrdinary(Run, btByte);
        return;
    case kAvtRepeatChar:
        State.abtArguments[0] = btByte;
        State.btAvatarState = kAvtRepeatCount;
        return;
    case kAvtRepeatCount:
        State.btAvatarState = kAvtNormal;
        // The count is a plain byte from 0 to 255; zero shows nothing. The ^Y has already ended
        // insert mode, so the characters go straight to the surface. With sending on, the caller
        // gets the three bytes of the code and not the repeated text.
        for (int i = 0; i < btByte; ++i)
            DisplayChar(Run, State.abtArguments[0]);
        return;
    case kAvtCommand:
        AvatarCommand(Run, btByte);
        return;
    case kAvtAttribute:
        State.btAvatarState = kAvtNormal;
        SetAttribute(Run, btByte);
        return;
    case kAvtGotoRow:
        State.abtArguments[0] = btByte;
        State.btAvatarState = kAvtGotoColumn;
        return;
    case kAvtGotoColumn:
        State.btAvatarState = kAvtNormal;
        // The row arrives first, but SetCursor takes the column first. A zero in either is taken
        // as 1.
        SetCursor(Run, btByte < 1 ? 1 : btByte, State.abtArguments[0] < 1 ? 1 : State.abtArguments[0]);
        return;
    case kAvtArguments:
        State.abtArguments[State.nArguments++] = btByte;
        if (State.nArguments >= State.nArgumentsWanted) {
            // Cleared before the command runs. nArguments needs no reset here, as AvatarCommand
            // sets it to zero for each new command.
            State.btAvatarState = kAvtNormal;
            AvatarArgumentsComplete(Run);
        }
        return;
    case kAvtPatternLength:
        State.nPatternLength = btByte & 0x7F;
        State.nPatternCollected = 0;
        // With a length of zero there are no characters to read, but the count still follows and
        // must be consumed, or it would be shown as text.
        State.btAvatarState = State.nPatternLength > 0 ? kAvtPatternChars : kAvtPatternCount;
        return;
    case kAvtPatternChars:
        State.achPattern[State.nPatternCollected++] = static_cast<char>(btByte);
        if (State.nPatternCollected >= State.nPatternLength)
            State.btAvatarState = kAvtPatternCount;
        return;
    case kAvtPatternCount:
        State.btAvatarState = kAvtNormal;
        for (int nTimes = 0; nTimes < btByte; ++nTimes)
            for (int i = 0; i < State.nPatternLength; ++i)
                DisplayChar(Run, static_cast<BYTE>(State.achPattern[i]));
        return;
    case kAvtUserInfo:
        State.btAvatarState = kAvtNormal;
        // Remembers whether this byte would have been sent, since bSend is cleared next: the
        // caller gets the information itself in place of the code.
        bInfoToCaller = bSend;
        bSend = FALSE;
        UserInfo(btByte);
        return;
    case kAvtSystemInfo:
        State.btAvatarState = kAvtNormal;
        bInfoToCaller = bSend;
        bSend = FALSE;
        SystemInfo(btByte);
        return;
    default:
        State.btAvatarState = kAvtNormal;
        return;
    }
}

// Interprets one byte; FALSE in bSend when it is not to go to the caller.
void InterpretByte(const tPTEmuRun &Run, BYTE btByte, BOOL &bSend)
{
    tPTEmuState &State = *Run.pState;
    // A sequence already begun takes every byte until it ends. Otherwise an ESC starts one only
    // when no AVATAR code is waiting for a byte: after ^V^A, the value 27 is an attribute (0x1B)
    // and not an escape.
    if (State.btAnsiState != kAnsiNone) {
        AnsiByte(Run, btByte);
    } else if (btByte == 27 && State.btAvatarState == kAvtNormal) {
        State.btAnsiState = kAnsiEscape;
    } else {
        AvatarByte(Run, btByte, bSend);
    }
}

// The local-screen interpreter over nLength bytes, with the modem speed simulation and
// sending to the caller.
void InterpretLocal(const char *pchBytes, size_t nLength, BOOL bSend)
{
    const tPTEmuRun Run = {&EmuState, &kLocalSurface, nullptr, TRUE};
    tPTTimer Slice;
    DWORD dwPerSlice = 0;
    DWORD dwCount = 0;
    const BOOL bSimulate = pt_control.pt_emu_simulate_modem;
    if (bSimulate) {
        // 64-bit, so that no connection speed can overflow the product.
        unsigned long long ullRate = pt_control.baud == 0 ? 960 : pt_control.pt_connect_speed / 10;
        // The bytes that fit in 54 ms at ten bits a byte. Local mode counts as 960 bytes a second:
        // 960 * 54 / 1000 = 51. At 2400 it is 240 * 54 / 1000 = 12. Very slow speeds would round
        // to zero, so at least one byte is let through.
        dwPerSlice = static_cast<DWORD>(ullRate * 54 / 1000);
        if (dwPerSlice == 0)
            dwPerSlice = 1;
        PTTimerStart(&Slice, 54);
    }
    for (size_t i = 0; i < nLength; ++i) {
        BYTE btByte = static_cast<BYTE>(pchBytes[i]);
        // A fresh copy for each byte, because the interpreter clears it for codes that are not to
        // be sent, and that must not silence the bytes after them.
        BOOL bSendThis = bSend;
        InterpretByte(Run, btByte, bSendThis);
        if (bSendThis && pt_control.baud != 0 && hSerialPort != nullptr)
            PTComSendByte(hSerialPort, btByte);
        // Once a slice's share is used up, this waits for the rest of the 54 ms. Bytes that are
        // not sent count too, and a last, partly filled slice is not waited for.
        if (bSimulate && ++dwCount >= dwPerSlice) {
            PTTimerWaitForElapse(&Slice);
            PTTimerStart(&Slice, 54);
            dwCount = 0;
        }
    }
}

}   // namespace

void PTEmuInterpret(const char *pszToInterpret, BOOL bSend)
{
    if (pszToInterpret == nullptr)
        return;
    // A zero byte ends the text here. Codes with a zero argument must come through
    // PTEmuInterpretBuffer or pt_emulate.
    InterpretLocal(pszToInterpret, std::strlen(pszToInterpret), bSend);
}

void pt_disp_emu(const char *pszToDisplay, BOOL bRemoteEcho)
{
    if (!bPTInitialized)
        pt_init();
    if (pszToDisplay == nullptr)
        return;
    // With the RemoteAccess codes off, no byte has to be held back, so the text can be sent in
    // bulk first and then drawn locally without sending. With them on, the interpreter decides
    // byte by byte what goes out.
    if (bRemoteEcho && pt_control.pt_no_ra_codes) {
        // pt_disp takes a 16-bit size: a long text goes out in pieces.
        size_t nLength = std::strlen(pszToDisplay);
        for (size_t nDone = 0; nDone < nLength;) {
            // 16384 fits the INT16 size of pt_disp. A text of 40000 bytes goes out as 16384, 16384
            // and 7232.
            size_t nPiece = nLength - nDone > 16384 ? 16384 : nLength - nDone;
            pt_disp(pszToDisplay + nDone, static_cast<INT16>(nPiece), FALSE);
            nDone += nPiece;
        }
        PTEmuInterpret(pszToDisplay, FALSE);
    } else {
        PTEmuInterpret(pszToDisplay, bRemoteEcho);
    }
}

void pt_emulate(char chToEmulate)
{
    if (!bPTInitialized)
        pt_init();
    // One byte, NUL included: a zero is a valid AVATAR argument (an attribute or count).
    InterpretLocal(&chToEmulate, 1, TRUE);
}

tPTEmuCellScreen *PTEmuCellScreenCreate(BYTE *pabtCells)
{
    if (pabtCells == nullptr)
        return nullptr;
    // The initialiser follows the order of the fields. The cells are left as they are, so existing
    // contents stay visible until they are overwritten. A null array or a failed allocation gives
    // a null pointer, which the caller must check for.
    return new (std::nothrow) tPTEmuCellScreen{pabtCells, 1, 1, kDefaultAttribute, TRUE, kFreshState};
}

void PTEmuCellScreenDestroy(tPTEmuCellScreen *pScreen)
{
    // Frees the screen only; the cell array still belongs to the caller.
    delete pScreen;
}

void PTEmuCellScreenInterpret(tPTEmuCellScreen *pScreen, const char *pchBytes, size_t nLength)
{
    if (pScreen == nullptr || pchBytes == nullptr)
        return;
    // Without the kit's session this touches neither the control record nor the line. The state
    // belongs to the screen, so a sequence cut off at the end of one call goes on in the next.
    const tPTEmuRun Run = {&pScreen->State, &kCellSurface, pScreen, FALSE};
    for (size_t i = 0; i < nLength; ++i) {
        BOOL bSend = FALSE;
        InterpretByte(Run, static_cast<BYTE>(pchBytes[i]), bSend);
    }
}

// Unlike the interpret call, this one and the next do not check the screen for null.
void PTEmuCellScreenGetCursor(const tPTEmuCellScreen *pScreen, INT16 *pnColumn, INT16 *pnRow)
{
    *pnColumn = pScreen->nColumn;
    *pnRow = pScreen->nRow;
}

BYTE PTEmuCellScreenGetAttribute(const tPTEmuCellScreen *pScreen)
{
    return pScreen->btAttribute;
}

// Drops a half-read sequence or code on the local screen, so that text to come is not taken as its
// remainder. Leftover parameters and arguments need no clearing, as each new sequence sets its
// own. The saved cursor positions and the colour on the screen stay as they are.
void PTEmuReset(void)
{
    EmuState.btAnsiState = kAnsiNone;
    EmuState.btAvatarState = kAvtNormal;
    EmuState.bInsert = FALSE;
    EmuState.btDefaultAttribute = kDefaultAttribute;
}

// Takes a length rather than a terminated string, so zero bytes reach the interpreter as
// arguments.
void PTEmuInterpretBuffer(const char *pchBytes, size_t nLength, BOOL bSend)
{
    if (pchBytes != nullptr)
        InterpretLocal(pchBytes, nLength, bSend);
}
