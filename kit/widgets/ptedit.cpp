// Multi-line editor (PTEDIT): the text, its index of screen lines, drawing with the
// least output, and the key loop.
#include <cstdlib>
#include <cstring>
#include <string>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptcore.h"
#include "kit/widgets/ptedit.h"

tPTEditOptions PTEditDefaultOptions = {1, 1, 80, 23, FORMAT_PARAGRAPH_BREAKS, nullptr,
                                       nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr};

// The break strings that learning picks from.
static const char szBreakCR[] = "\r";
static const char szBreakLF[] = "\n";
static const char szBreakLFCR[] = "\n\r";
static const char szBreakCRLF[] = "\r\n";
static const char szBreakEmpty[] = "";

constexpr WORD kLineIndexStep = 20;
constexpr DWORD kTextGrowStep = 4096;
constexpr DWORD kMaxTextSize = 0xFFFF;   // sizes are 16-bit
constexpr WORD kOutboundUnknown = 0xFFFF;
// Continuous input still shows its progress this often.
constexpr tPTMilliSec kDrawHoldMs = 100;

static BOOL PTEditLocalMode(void) { return pt_control.baud == 0; }

// An ANSI caller whose terminal can scroll the editing area itself (the area spans the
// screen's width).
static BOOL PTEditAnsiScrolls(const tPTEditOptions *pOptions)
{
    return PTTermScrollsRegions(pOptions->nAreaLeft, pOptions->nAreaRight);
}

static BOOL PTEditFTSC(const tPTEditState *pState)
{
    return pState->pOptions->TextFormat == FORMAT_FTSC_MESSAGE;
}

static inline bool PTEditBreakChar(char ch, BOOL bFTSC)
{
    return ch == '\0' || ch == '\r' || (ch == '\n' && !bFTSC);
}

BOOL PTEditIsBreak(const tPTEditState *pState, char ch)
{
    return PTEditBreakChar(ch, PTEditFTSC(pState));
}

// TRUE at a break that a hidden kludge line follows.
static BOOL PTEditKludgeFollows(const tPTEditState *pState, const char *pch)
{
    return PTEditFTSC(pState) && pch[0] == '\r' && pch[1] == 0x01;
}

static void PTEditLearnBreak(tPTEditState *pState, char chFirst, char chSecond)
{
    if (pState->pszPreferredBreak != nullptr && pState->pszFallbackBreak != nullptr) return;
    const char *pszFound;
    if (chFirst == '\r')
        pszFound = chSecond == '\n' ? szBreakCRLF : szBreakCR;
    else
        pszFound = chSecond == '\r' ? szBreakLFCR : szBreakLF;
    if (pState->pszPreferredBreak == nullptr) pState->pszPreferredBreak = pszFound;
    if (pState->pszFallbackBreak == nullptr) pState->pszFallbackBreak = pszFound;
}

// The editor's own changes to the text: at offset dwAt, dwRemoved characters were
// replaced by dwInserted ones.
void PTEditNoteChange(tPTEditState *pState, DWORD dwAt, DWORD dwRemoved, DWORD dwInserted)
{
    const INT32 nMove = static_cast<INT32>(dwInserted) - static_cast<INT32>(dwRemoved);
    DWORD dwTo = dwAt + dwInserted;
    if (pState->bChangeKnown) {
        // The end of the earlier change, where it is now.
        DWORD dwOldTo = pState->dwChangeTo;
        if (dwOldTo >= dwAt + dwRemoved)
            dwOldTo = static_cast<DWORD>(static_cast<INT32>(dwOldTo) + nMove);
        else if (dwOldTo > dwAt)
            dwOldTo = dwTo;
        if (dwOldTo > dwTo) dwTo = dwOldTo;
        if (pState->dwChangeFrom < dwAt) dwAt = pState->dwChangeFrom;
        pState->nChangeDelta += nMove;
    } else {
        pState->nChangeDelta = nMove;
    }
    pState->bChangeKnown = TRUE;
    pState->dwChangeFrom = dwAt;
    pState->dwChangeTo = dwTo;
}

// Makes room for line dwLine in a list of line starts, 20 entries at a time.
static BOOL PTEditLineSlot(char ***papchLines, WORD *punSlots, DWORD dwLine)
{
    while (*punSlots <= dwLine) {
        if (*punSlots > 0xFFFF - kLineIndexStep) return FALSE;
        const WORD unNewSlots = static_cast<WORD>(*punSlots + kLineIndexStep);
        void *pNew = realloc(*papchLines, sizeof(char *) * unNewSlots);
        if (pNew == nullptr) return FALSE;
        *papchLines = static_cast<char **>(pNew);
        *punSlots = unNewSlots;
    }
    return TRUE;
}

// Where a build has got to: the position, whether it follows a break, and the next
// character at or after it that is not plain text (a break, a space, a character the
// FTSC format removes), so that a run of plain text is cut into full lines at once.
struct tPTEditBuild {
    char *pch;
    BOOL bAfterBreak;
    char *pchNextSpecial;
    BOOL bPlainCut;   // the last line built was plain text cut at the area's width
};

// The cursor moves to the next line when its line wraps before the cursor's column.
static void PTEditCursorPastWrap(tPTEditState *pState, DWORD dwLine, WORD unCount)
{
    if (pState->unCursorLine == dwLine && pState->unCursorColumn > unCount) {
        ++pState->unCursorLine;
        pState->unCursorColumn = static_cast<WORD>(pState->unCursorColumn - unCount);
    }
}

// A line of plain text as wide as the area allows, cut there. Returns its start.
static char *PTEditCutPlainLine(tPTEditState *pState, tPTEditBuild *pBuild, DWORD dwLine)
{
    const WORD unFull = static_cast<WORD>(pState->unAreaWidth - 1);
    char *pchLineStart = pBuild->pch;
    pBuild->pch += unFull;
    pBuild->bAfterBreak = FALSE;
    pBuild->bPlainCut = TRUE;
    PTEditCursorPastWrap(pState, dwLine, unFull);
    return pchLineStart;
}

// The build stands at a run of plain text at least a line long.
static BOOL PTEditPlainLineAhead(const tPTEditState *pState, const tPTEditBuild *pBuild)
{
    return pBuild->pchNextSpecial != nullptr && pBuild->pchNextSpecial - pBuild->pch >= pState->unAreaWidth - 1;
}

// Where the first of nLength characters from pch is a break (a NUL is not looked for),
// or nLength.
static size_t PTEditBreakWithin(const tPTEditState *pState, const char *pch, size_t nLength)
{
    const char *pchBreak = static_cast<const char *>(memchr(pch, '\r', nLength));
    if (pchBreak != nullptr) nLength = static_cast<size_t>(pchBreak - pch);
    if (!PTEditFTSC(pState)) {
        pchBreak = static_cast<const char *>(memchr(pch, '\n', nLength));
        if (pchBreak != nullptr) nLength = static_cast<size_t>(pchBreak - pch);
    }
    return nLength;
}

// The line that starts at pch, from the characters the area has room for: it ends at the
// first break among them, or else is wrapped after the last space (cut when word wrap is
// off or there is none). Its length goes to *punCount. FALSE, with nothing set, when
// the FTSC format still has characters to remove among them.
static BOOL PTEditWindowLine(const tPTEditState *pState, const char *pch, WORD *punCount, BOOL *pbWrapped)
{
    const WORD unFull = static_cast<WORD>(pState->unAreaWidth - 1);
    const size_t nBreak = PTEditBreakWithin(pState, pch, strnlen(pch, unFull));
    if (PTEditFTSC(pState) && (memchr(pch, '\n', nBreak) != nullptr || memchr(pch, 0x8D, nBreak) != nullptr))
        return FALSE;
    if (nBreak < unFull) {
        *punCount = static_cast<WORD>(nBreak);
        *pbWrapped = FALSE;
        return TRUE;
    }
    size_t nLength = unFull;
    if (pState->bWordWrap) {
        size_t nSpace = unFull;
        while (nSpace > 0 && pch[nSpace - 1] != ' ') --nSpace;
        if (nSpace > 0) nLength = nSpace;
    }
    *punCount = static_cast<WORD>(nLength);
    *pbWrapped = TRUE;
    return TRUE;
}

// How many characters from pch are plain text (neither a break, a space nor one the
// format removes), looking at no more than nMost of them.
static size_t PTEditPlainLength(const tPTEditState *pState, const char *pch, size_t nMost = SIZE_MAX)
{
    const BOOL bFTSC = PTEditFTSC(pState);
    if (nMost == SIZE_MAX) return strcspn(pch, bFTSC ? " \r\n\x8D" : " \r\n");
    size_t n = 0;
    while (n < nMost && pch[n] != ' ' && !PTEditBreakChar(pch[n], FALSE) &&
           !(bFTSC && static_cast<BYTE>(pch[n]) == 0x8D))
        ++n;
    return n;
}

// The first character at or after pch that is not plain text; a long run found is kept
// for the next build.
static char *PTEditNextSpecial(tPTEditState *pState, char *pch)
{
    const DWORD dwAt = static_cast<DWORD>(pch - pState->pchText);
    if (dwAt >= pState->dwPlainFrom && dwAt < pState->dwPlainTo) return pState->pchText + pState->dwPlainTo;
    char *pchSpecial = pch + PTEditPlainLength(pState, pch);
    if (pchSpecial - pch >= pState->unAreaWidth) {
        pState->dwPlainFrom = dwAt;
        pState->dwPlainTo = static_cast<DWORD>(pchSpecial - pState->pchText);
    }
    return pchSpecial;
}

// The plain run the last build found, where it is after the change noted since: the
// part of it the change left, and the changed characters with it when they are plain.
static void PTEditMovePlainRun(tPTEditState *pState)
{
    const INT32 nDelta = pState->nChangeDelta;
    const DWORD dwFrom = pState->dwChangeFrom, dwTo = pState->dwChangeTo;
    const DWORD dwOldTo = static_cast<DWORD>(static_cast<INT32>(dwTo) - nDelta);   // in the old text
    const DWORD dwRunFrom = pState->dwPlainFrom, dwRunTo = pState->dwPlainTo;
    if (dwRunTo == 0 || dwFrom > dwRunTo) return;   // the change lies after the run
    pState->dwPlainTo = 0;
    if (dwOldTo > dwRunTo) return;   // it took the run's end away
    DWORD dwNewFrom = static_cast<DWORD>(static_cast<INT32>(dwOldTo > dwRunFrom ? dwOldTo : dwRunFrom) + nDelta);
    const DWORD dwNewTo = static_cast<DWORD>(static_cast<INT32>(dwRunTo) + nDelta);
    if (dwTo == dwNewFrom && PTEditPlainLength(pState, pState->pchText + dwFrom, dwTo - dwFrom) == dwTo - dwFrom)
        dwNewFrom = dwFrom < dwRunFrom ? dwFrom : dwRunFrom;
    if (dwNewFrom >= dwNewTo) return;
    pState->dwPlainFrom = dwNewFrom;
    pState->dwPlainTo = dwNewTo;
}

// FTSC line feeds and soft carriage returns leave the text as the index is built.
static void PTEditRemoveChar(tPTEditState *pState, tPTEditBuild *pBuild, char *pch)
{
    PTEditUndoNote(pState, static_cast<DWORD>(pch - pState->pchText), pch, 1, nullptr, 0);
    memmove(pch, pch + 1, strlen(pch));
    PTEditNoteChange(pState, static_cast<DWORD>(pch - pState->pchText), 1, 0);
    pBuild->pchNextSpecial = nullptr;   // the text moved under it
    pState->dwPlainTo = 0;
}

// Builds one screen line: hidden kludge lines first (after a break), then the line's
// characters up to a break or the wrap, moving the cursor down when its line wraps
// before it; then steps over the break and learns it. Returns the line's start and
// leaves the build where the next line begins, or at the NUL after the last line
// (*pbLast).
static char *PTEditBuildLine(tPTEditState *pState, tPTEditBuild *pBuild, DWORD dwLine, BOOL *pbLast)
{
    const BOOL bFTSC = PTEditFTSC(pState);
    const WORD unFull = static_cast<WORD>(pState->unAreaWidth - 1);
    char *pch = pBuild->pch;
    BOOL *pbAfterBreak = &pBuild->bAfterBreak;
    if (bFTSC && *pbAfterBreak) {
        // Kludge lines stay in the text but are never indexed. Only a line that follows
        // a break can be one: a 0x01 where a paragraph wraps is part of its text. Line
        // feeds and soft CRs go first, so a kludge after CR LF is still found.
        for (;;) {
            while (*pch == '\n' || static_cast<BYTE>(*pch) == 0x8D) PTEditRemoveChar(pState, pBuild, pch);
            if (*pch != 0x01) break;
            while (!PTEditIsBreak(pState, *pch)) ++pch;
            if (*pch == '\0') break;
            ++pch;
        }
    }

    pBuild->pch = pch;
    if (pBuild->pchNextSpecial == nullptr || pBuild->pchNextSpecial < pch)
        pBuild->pchNextSpecial = PTEditNextSpecial(pState, pch);
    if (PTEditPlainLineAhead(pState, pBuild)) {
        char *pchLineStart = PTEditCutPlainLine(pState, pBuild, dwLine);
        *pbLast = *pBuild->pch == '\0';
        return pchLineStart;
    }
    pBuild->bPlainCut = FALSE;

    char *pchLineStart = pch;
    WORD unCount = 0;
    char *pchLastSpace = nullptr;
    BOOL bWrapped = FALSE;
    BOOL bByCharacter = FALSE;
    if (PTEditWindowLine(pState, pch, &unCount, &bWrapped)) {
        pch += unCount;
    } else {
        bByCharacter = TRUE;   // with characters the FTSC format removes
    }
    while (bByCharacter && !PTEditBreakChar(*pch, bFTSC)) {
        if (bFTSC && (*pch == '\n' || static_cast<BYTE>(*pch) == 0x8D)) {
            PTEditRemoveChar(pState, pBuild, pch);
            continue;
        }
        if (*pch == ' ') pchLastSpace = pch;
        ++unCount;
        if (unCount < unFull) {
            ++pch;
            continue;
        }
        if (pState->bWordWrap && pchLastSpace != nullptr) {
            unCount = static_cast<WORD>(pchLastSpace - pchLineStart + 1);
            pch = pchLastSpace + 1;
        } else {
            ++pch;
        }
        bWrapped = TRUE;
        break;
    }
    if (bWrapped) PTEditCursorPastWrap(pState, dwLine, unCount);

    *pbLast = *pch == '\0';
    if (!*pbLast) {
        *pbAfterBreak = !bWrapped;
        if (!bWrapped) {
            const char chFirst = *pch++;
            char chSecond = '\0';
            if (*pch != chFirst && *pch != '\0' && PTEditIsBreak(pState, *pch)) chSecond = *pch++;
            PTEditLearnBreak(pState, chFirst, chSecond);
        }
    }
    pBuild->pch = pch;
    return pchLineStart;
}

// The whole index, from the start of the text.
static BOOL PTEditReflowAll(tPTEditState *pState)
{
    pState->dwPlainTo = 0;   // the text may have changed in any way
    tPTEditBuild Build = {pState->pchText, TRUE, nullptr, FALSE};
    for (DWORD dwLine = 0;; ++dwLine) {
        if (!PTEditLineSlot(&pState->apchLineStart, &pState->unLineSlots, dwLine)) return FALSE;
        BOOL bLast;
        pState->apchLineStart[dwLine] = PTEditBuildLine(pState, &Build, dwLine, &bLast);
        if (bLast) {
            pState->unLineCount = static_cast<WORD>(dwLine + 1);
            return TRUE;
        }
        if (dwLine == 0xFFFE) return FALSE;   // the count must stay 16-bit
    }
}

// A line of the index that ends where the next begins was wrapped.
static BOOL PTEditLineWrapped(const tPTEditState *pState, WORD unLine)
{
    const WORD unLength = PTEditLineLength(pState, unLine);
    if (unLine + 1 < pState->unLineCount)
        return pState->apchLineStart[unLine + 1] == pState->apchLineStart[unLine] + unLength;
    return unLength == pState->unAreaWidth - 1;
}

// The index after a change the editor noted: rebuilt from the line before the change
// (whose last word may now fit) until a line starts where an old one did, past the
// change; from there on the old lines stay, moved with the text. The result is the
// index the whole build gives.
static BOOL PTEditReflowChange(tPTEditState *pState)
{
    PTEditMovePlainRun(pState);
    char *const pchText = pState->pchText;
    const WORD unOldCount = pState->unLineCount;
    const INT32 nFrom = static_cast<INT32>(pState->dwChangeFrom);

    // The last line that starts before the change, and the one before it.
    WORD unLow = 0, unHigh = static_cast<WORD>(unOldCount - 1);
    while (unLow < unHigh) {
        const WORD unMid = static_cast<WORD>(unLow + (unHigh - unLow + 1) / 2);
        if (pState->apchLineStart[unMid] - pchText <= nFrom)
            unLow = unMid;
        else
            unHigh = static_cast<WORD>(unMid - 1);
    }
    WORD unFirst = unLow > 0 ? static_cast<WORD>(unLow - 1) : 0;
    // The cursor is moved by the build only on its own line and below.
    if (pState->unCursorLine < unFirst) unFirst = pState->unCursorLine;

    tPTEditBuild Build = {pchText, TRUE, nullptr, FALSE};
    if (unFirst > 0) {
        Build.pch = pState->apchLineStart[unFirst];
        Build.bAfterBreak = !PTEditLineWrapped(pState, static_cast<WORD>(unFirst - 1));
    }

    WORD unNew = 0;
    WORD unOld = unLow;      // the first old line that may still start past pch
    BOOL bNoMatch = FALSE;   // in a run of plain text where no old line can start
    for (;;) {
        const DWORD dwLine = static_cast<DWORD>(unFirst) + unNew;
        BOOL bLast;
        char *pchStart;
        if (bNoMatch && PTEditPlainLineAhead(pState, &Build)) {
            pchStart = PTEditCutPlainLine(pState, &Build, dwLine);
            bLast = *Build.pch == '\0';
        } else {
            pchStart = PTEditBuildLine(pState, &Build, dwLine, &bLast);
            const INT32 nStart = static_cast<INT32>(pchStart - pchText);
            bNoMatch = FALSE;
            if (nStart >= static_cast<INT32>(pState->dwChangeTo)) {
                const INT32 nOldStart = nStart - pState->nChangeDelta;
                while (unOld < unOldCount && pState->apchLineStart[unOld] - pchText < nOldStart) ++unOld;
                if (unOld < unOldCount && pState->apchLineStart[unOld] - pchText == nOldStart) break;
                // Past the change the text is the old text: an old line inside the plain
                // run that follows could only have started where this one starts.
                bNoMatch = Build.bPlainCut;
            }
        }
        if (unNew >= pState->unNewLineSlots &&
            !PTEditLineSlot(&pState->apchNewLines, &pState->unNewLineSlots, unNew))
            return FALSE;
        pState->apchNewLines[unNew++] = pchStart;
        if (bLast) {
            unOld = unOldCount;
            break;
        }
        if (dwLine == 0xFFFE) return FALSE;
    }

    // New lines, then the old ones that follow, moved as their text moved.
    const DWORD dwTail = static_cast<DWORD>(unOldCount - unOld);
    const DWORD dwCount = static_cast<DWORD>(unFirst) + unNew + dwTail;
    if (dwCount > 0xFFFF) return FALSE;
    if (!PTEditLineSlot(&pState->apchLineStart, &pState->unLineSlots, dwCount - 1)) return FALSE;
    char **apchLines = pState->apchLineStart;
    memmove(apchLines + unFirst + unNew, apchLines + unOld, dwTail * sizeof(char *));
    for (DWORD i = 0; i < dwTail; ++i) apchLines[unFirst + unNew + i] += pState->nChangeDelta;
    if (unNew > 0) memcpy(apchLines + unFirst, pState->apchNewLines, unNew * sizeof(char *));
    pState->unLineCount = static_cast<WORD>(dwCount);

    // The whole build would also move the cursor down the old lines it wraps before.
    const DWORD dwFirstKept = static_cast<DWORD>(unFirst) + unNew;
    for (WORD unLine = pState->unCursorLine;
         unLine >= dwFirstKept && unLine < dwCount && PTEditLineWrapped(pState, unLine); ++unLine) {
        PTEditCursorPastWrap(pState, unLine, PTEditLineLength(pState, unLine));
        if (pState->unCursorLine == unLine) break;
    }
    return TRUE;
}

BOOL PTEditReflow(tPTEditState *pState)
{
    const BOOL bResult = pState->bChangeKnown && pState->unLineCount > 0 ? PTEditReflowChange(pState)
                                                                         : PTEditReflowAll(pState);
    pState->bChangeKnown = FALSE;
    if (!bResult) return FALSE;
    if (pState->unCursorLine >= pState->unLineCount) {
        // Keep the cursor on a real line: the end of the last one.
        pState->unCursorLine = static_cast<WORD>(pState->unLineCount - 1);
        pState->unCursorColumn = PTEditLineLength(pState, pState->unCursorLine);
    }
    return TRUE;
}

WORD PTEditLineLength(const tPTEditState *pState, WORD unLine)
{
    // A line ends at a break, or where the next line starts (a wrapped line): never
    // further than the area is wide.
    const char *pch = pState->apchLineStart[unLine];
    const size_t nToNext = unLine + 1 < pState->unLineCount
                               ? static_cast<size_t>(pState->apchLineStart[unLine + 1] - pch)
                               : strnlen(pch, pState->unAreaWidth);
    return static_cast<WORD>(PTEditBreakWithin(pState, pch, nToNext));
}

char *PTEditLineStart(const tPTEditState *pState, WORD unLine, WORD unColumn)
{
    return pState->apchLineStart[unLine] + unColumn;
}

// ---- Drawing -------------------------------------------------------------------------

// Sends characters of the text. Control bytes (DEL among them) are shown as spaces:
// passed on, they would be taken as terminal commands by the caller's terminal and the
// local screen alike, or take no cell at all.
static void PTEditSend(const char *pch, WORD unLength)
{
    char achOut[128];
    while (unLength > 0) {
        const WORD unPiece = unLength > sizeof achOut ? static_cast<WORD>(sizeof achOut) : unLength;
        for (WORD i = 0; i < unPiece; ++i) {
            const BYTE ch = static_cast<BYTE>(pch[i]);
            achOut[i] = ch < 0x20 || ch == 0x7F ? ' ' : pch[i];
        }
        pt_disp(achOut, static_cast<INT16>(unPiece), TRUE);
        pch += unPiece;
        unLength = static_cast<WORD>(unLength - unPiece);
    }
}

static void PTEditSendSpaces(WORD unCount)
{
    while (unCount > 0) {
        const BYTE btPiece = unCount > 255 ? 255 : static_cast<BYTE>(unCount);
        pt_repeat(' ', btPiece);
        unCount = static_cast<WORD>(unCount - btPiece);
    }
}

// Clears a row from the given column to the area's right edge.
static void PTEditClearRest(const tPTEditState *pState, WORD unFromColumn)
{
    if (pState->pOptions->nAreaRight == 80)
        pt_clr_line();
    else if (unFromColumn < pState->unAreaWidth)
        PTEditSendSpaces(static_cast<WORD>(pState->unAreaWidth - unFromColumn));
}

// Length of the line shown on an area row, 0 below the text.
static WORD PTEditRowLength(const tPTEditState *pState, WORD unRow)
{
    const DWORD dwLine = static_cast<DWORD>(pState->unFirstShownLine) + unRow;
    if (dwLine >= pState->unLineCount) return 0;
    return PTEditLineLength(pState, static_cast<WORD>(dwLine));
}

static const char *PTEditRowText(const tPTEditState *pState, WORD unRow)
{
    const DWORD dwLine = static_cast<DWORD>(pState->unFirstShownLine) + unRow;
    if (dwLine >= pState->unLineCount) return "";
    return pState->apchLineStart[dwLine];
}

static void PTEditCopyRow(tPTEditState *pState, WORD unRow)
{
    char *pchSlot = pState->pchScreenCopy + static_cast<size_t>(unRow) * (pState->unAreaWidth + 1);
    const WORD unLength = PTEditRowLength(pState, unRow);
    memcpy(pchSlot, PTEditRowText(pState, unRow), unLength);
    pchSlot[unLength] = '\0';
}

// Draws an area row; one that is blank on both screens already (the terminal's
// scrolling left it so) needs only its text.
static void PTEditDrawRowOver(tPTEditState *pState, WORD unRow, BOOL bBlank)
{
    const WORD unLength = PTEditRowLength(pState, unRow);
    if (!bBlank || unLength > 0)
        pt_set_cursor(static_cast<INT16>(pState->pOptions->nAreaTop + unRow), pState->pOptions->nAreaLeft);
    if (unLength > 0) PTEditSend(PTEditRowText(pState, unRow), unLength);
    if (!bBlank) PTEditClearRest(pState, unLength);
    // The snapshot always holds what the rows show now.
    PTEditCopyRow(pState, unRow);
}

void PTEditDrawRow(tPTEditState *pState, WORD unRow)
{
    PTEditDrawRowOver(pState, unRow, FALSE);
}

void PTEditDrawAll(tPTEditState *pState)
{
    pState->bDrawPending = FALSE;
    PTScrnEnableCaret(FALSE);
    if (!PTEditLocalMode() && hSerialPort != nullptr) PTComClearOutbound(hSerialPort);
    for (WORD unRow = 0; unRow < pState->unAreaHeight; ++unRow) PTEditDrawRow(pState, unRow);
    PTScrnEnableCaret(TRUE);
}

void PTEditPlaceCursor(tPTEditState *pState)
{
    pt_set_cursor(static_cast<INT16>(pState->pOptions->nAreaTop + pState->unCursorLine -
                                     pState->unFirstShownLine),
                  static_cast<INT16>(pState->pOptions->nAreaLeft + pState->unCursorColumn));
}

static BOOL PTEditLocalCursorAt(INT16 nRow, INT16 nColumn)
{
    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    return TextInfo.btCursorRow == nRow && TextInfo.btCursorColumn == nColumn;
}

void PTEditCheckCursor(tPTEditState *pState)
{
    const INT16 nRow = static_cast<INT16>(pState->pOptions->nAreaTop + pState->unCursorLine -
                                          pState->unFirstShownLine);
    const INT16 nColumn = static_cast<INT16>(pState->pOptions->nAreaLeft + pState->unCursorColumn);
    if (!PTEditLocalCursorAt(nRow, nColumn)) pt_set_cursor(nRow, nColumn);
}

DWORD PTEditDrawCost(const tPTEditState *pState, WORD unFirstRow, WORD unFirstColumn,
                     WORD unLastRow, WORD unLastColumn)
{
    if (unFirstRow == unLastRow)
        return unLastColumn > unFirstColumn ? static_cast<DWORD>(unLastColumn - unFirstColumn) : 0;
    DWORD dwCost = 0;
    for (WORD unRow = unFirstRow; unRow <= unLastRow; ++unRow) {
        const WORD unLength = PTEditRowLength(pState, unRow);
        if (unRow == unFirstRow)
            dwCost += unLength > unFirstColumn ? static_cast<DWORD>(unLength - unFirstColumn) : 0;
        else
            dwCost += unLength;
        dwCost += 7;
    }
    return dwCost;
}

BOOL PTEditPreferFullRedraw(const tPTEditState *pState, DWORD dwCost, BOOL bDefault)
{
    if (PTEditLocalMode() || hSerialPort == nullptr) return bDefault;
    WORD unOutbound = 0;
    if (PTComOutbound(hSerialPort, &unOutbound) != kPTRCSuccess || unOutbound == kOutboundUnknown)
        return bDefault;
    const DWORD dwFull = PTEditDrawCost(pState, 0, 0, static_cast<WORD>(pState->unAreaHeight - 1),
                                        pState->unAreaWidth);
    return dwCost + unOutbound > dwFull;
}

BOOL PTEditShiftView(tPTEditState *pState, INT16 nDistance)
{
    if (nDistance == 0) return TRUE;
    const WORD unAbs = static_cast<WORD>(nDistance < 0 ? -nDistance : nDistance);
    const WORD unHeight = pState->unAreaHeight;
    BOOL bScroll;
    if (unAbs >= unHeight)
        bScroll = FALSE;   // nothing of the area would stay
    else if (PTEditLocalMode())
        bScroll = TRUE;
    else if (pt_control.user_avatar)
        bScroll = unHeight - unAbs > 1 &&
                  !PTEditPreferFullRedraw(pState, static_cast<DWORD>(pState->unAreaWidth + 4) * unAbs + 7,
                                          TRUE);
    else if (PTEditAnsiScrolls(pState->pOptions))
        // The region, the scrolling code and putting the cursor back cost about 20 bytes.
        bScroll = unHeight - unAbs > 1 &&
                  !PTEditPreferFullRedraw(pState, static_cast<DWORD>(pState->unAreaWidth + 7) * unAbs + 20,
                                          TRUE);
    else
        bScroll = FALSE;

    pState->unFirstShownLine = static_cast<WORD>(pState->unFirstShownLine + nDistance);
    if (!bScroll) {
        PTEditDrawAll(pState);
        return FALSE;
    }

    const tPTEditOptions *pOptions = pState->pOptions;
    pt_scroll(pOptions->nAreaLeft, pOptions->nAreaTop, pOptions->nAreaRight, pOptions->nAreaBottom,
              nDistance, 1);
    // Move the snapshot with the rows that the terminal moved.
    const size_t nSlot = pState->unAreaWidth + 1;
    const size_t nKept = static_cast<size_t>(unHeight - unAbs) * nSlot;
    if (nDistance > 0)
        memmove(pState->pchScreenCopy, pState->pchScreenCopy + unAbs * nSlot, nKept);
    else
        memmove(pState->pchScreenCopy + unAbs * nSlot, pState->pchScreenCopy, nKept);

    PTScrnEnableCaret(FALSE);
    const WORD unFrom = nDistance > 0 ? static_cast<WORD>(unHeight - unAbs) : 0;
    const WORD unTo = nDistance > 0 ? unHeight : unAbs;
    const BOOL bBlanked = PTBlockScrollBlanks(pOptions->nAreaLeft, pOptions->nAreaRight);
    for (WORD unRow = unFrom; unRow < unTo; ++unRow) PTEditDrawRowOver(pState, unRow, bBlanked);
    PTScrnEnableCaret(TRUE);
    return TRUE;
}

void PTEditTakeSnapshot(tPTEditState *pState)
{
    // What the terminal shows is still the copy taken before the drawing was held.
    if (pState->bDrawPending) return;
    for (WORD unRow = 0; unRow < pState->unAreaHeight; ++unRow) PTEditCopyRow(pState, unRow);
}

void PTEditRefresh(tPTEditState *pState, INT16 nFromRow, INT16 nToRow)
{
    if (nFromRow < 0 || nToRow < 0) {
        pState->bDrawPending = FALSE;
        nFromRow = 0;
        nToRow = static_cast<INT16>(pState->unAreaHeight);
    }
    if (nToRow > pState->unAreaHeight) nToRow = static_cast<INT16>(pState->unAreaHeight);

    // Find the span from the first to the last difference against the snapshot.
    BOOL bFound = FALSE;
    WORD unStartRow = 0, unStartColumn = 0, unEndRow = 0, unEndColumn = 0;
    const size_t nSlot = pState->unAreaWidth + 1;
    for (INT16 nRow = nFromRow; nRow < nToRow; ++nRow) {
        const WORD unRow = static_cast<WORD>(nRow);
        const char *pchOld = pState->pchScreenCopy + unRow * nSlot;
        const WORD unOld = static_cast<WORD>(strlen(pchOld));
        const char *pchNew = PTEditRowText(pState, unRow);
        const WORD unNew = PTEditRowLength(pState, unRow);
        const WORD unCommon = unOld < unNew ? unOld : unNew;
        BOOL bRowEnd = FALSE;
        WORD unRowEnd = 0;
        for (WORD unColumn = 0; unColumn <= unCommon; ++unColumn) {
            const BOOL bOldEnded = unColumn == unOld;
            const BOOL bNewEnded = unColumn == unNew;
            if (bOldEnded && bNewEnded) break;
            if (!bOldEnded && !bNewEnded && pchOld[unColumn] == pchNew[unColumn]) {
                if (bFound && unEndRow == unRow && !bRowEnd) {
                    bRowEnd = TRUE;
                    unRowEnd = unColumn;
                }
                continue;
            }
            // A difference.
            if (!bFound) {
                bFound = TRUE;
                unStartRow = unRow;
                unStartColumn = unColumn;
            }
            unEndRow = unRow;
            bRowEnd = FALSE;
            if (bOldEnded)
                bRowEnd = TRUE, unRowEnd = unNew;
            else if (bNewEnded)
                bRowEnd = TRUE, unRowEnd = unOld;
            if (bRowEnd) break;
        }
        if (bFound && unEndRow == unRow) unEndColumn = bRowEnd ? unRowEnd : unCommon;
    }

    if (!bFound) {
        PTEditCheckCursor(pState);
        return;
    }

    if (PTEditPreferFullRedraw(pState,
                               PTEditDrawCost(pState, unStartRow, unStartColumn, unEndRow, unEndColumn),
                               FALSE)) {
        PTEditDrawAll(pState);
        PTEditPlaceCursor(pState);
        return;
    }

    const tPTEditOptions *pOptions = pState->pOptions;
    for (WORD unRow = unStartRow; unRow <= unEndRow; ++unRow) {
        const WORD unFrom = unRow == unStartRow ? unStartColumn : 0;
        const INT16 nScreenRow = static_cast<INT16>(pOptions->nAreaTop + unRow);
        const INT16 nScreenColumn = static_cast<INT16>(pOptions->nAreaLeft + unFrom);
        if (!PTEditLocalCursorAt(nScreenRow, nScreenColumn)) pt_set_cursor(nScreenRow, nScreenColumn);
        const char *pchLine = PTEditRowText(pState, unRow);
        const WORD unLength = PTEditRowLength(pState, unRow);
        if (unRow == unEndRow && unEndColumn < pState->unAreaWidth) {
            const WORD unStop = unLength < unEndColumn ? unLength : unEndColumn;
            if (unStop > unFrom) PTEditSend(pchLine + unFrom, static_cast<WORD>(unStop - unFrom));
            const WORD unDone = unStop > unFrom ? unStop : unFrom;
            if (unEndColumn > unDone) PTEditSendSpaces(static_cast<WORD>(unEndColumn - unDone));
        } else {
            if (unLength > unFrom) PTEditSend(pchLine + unFrom, static_cast<WORD>(unLength - unFrom));
            PTEditClearRest(pState, unLength > unFrom ? unLength : unFrom);
        }
        PTEditCopyRow(pState, unRow);
    }
    PTEditCheckCursor(pState);
}

// ---- The text block ------------------------------------------------------------------

INT16 PTEditGrowText(tPTEditState *pState, DWORD dwNeeded)
{
    tPTEditReallocProc pfRealloc = pState->pOptions->pfBufferRealloc;
    if (pfRealloc == nullptr || dwNeeded > kMaxTextSize) return kPTEditNoRoom;
    DWORD dwNewSize = static_cast<DWORD>(pState->unTextSize) + kTextGrowStep;
    if (dwNewSize < dwNeeded) dwNewSize = dwNeeded;
    if (dwNewSize > kMaxTextSize) dwNewSize = kMaxTextSize;

    char *pchOld = pState->pchText;
    void *pNew = pfRealloc(pchOld, dwNewSize);
    if (pNew == nullptr) return kPTEditNoRoom;
    pState->pchText = static_cast<char *>(pNew);
    pState->unTextSize = static_cast<WORD>(dwNewSize);
    if (pState->pchText != pchOld) {
        // The index points into the old block; the text is the same, so is the cursor.
        const WORD unLine = pState->unCursorLine, unColumn = pState->unCursorColumn;
        pState->bChangeKnown = FALSE;
        if (!PTEditReflow(pState)) return kPTEditIndexFailed;
        pState->unCursorLine = unLine;
        pState->unCursorColumn = unColumn;
    }
    return kPTEditOK;
}

INT16 PTEditMakeRoom(tPTEditState *pState, WORD unLine, WORD unColumn, WORD unLength)
{
    const WORD unLineLength = PTEditLineLength(pState, unLine);
    DWORD dwGap = unLength;
    size_t nAt = static_cast<size_t>(pState->apchLineStart[unLine] - pState->pchText);
    if (unColumn > unLineLength) {
        nAt += unLineLength;
        dwGap += static_cast<DWORD>(unColumn - unLineLength);
    } else {
        nAt += unColumn;
    }
    const size_t nTextLength = strlen(pState->pchText);
    const size_t nRoom = pState->unTextSize > nTextLength + 1 ? pState->unTextSize - (nTextLength + 1) : 0;
    if (nRoom < dwGap) {
        const INT16 nGrow = PTEditGrowText(pState, static_cast<DWORD>(nTextLength + 1) + dwGap);
        if (nGrow != kPTEditOK) return nGrow;
    }
    char *pchAt = pState->pchText + nAt;
    memmove(pchAt + dwGap, pchAt, nTextLength - nAt + 1);
    memset(pchAt, ' ', dwGap);
    PTEditUndoNote(pState, static_cast<DWORD>(nAt), nullptr, 0, pchAt, dwGap);
    PTEditNoteChange(pState, static_cast<DWORD>(nAt), 0, dwGap);
    return kPTEditOK;
}

WORD PTEditLineOfOffset(const tPTEditState *pState, DWORD dwAt)
{
    const char *pchTarget = pState->pchText + dwAt;
    WORD unLow = 0, unHigh = static_cast<WORD>(pState->unLineCount - 1);
    while (unLow < unHigh) {
        const WORD unMid = static_cast<WORD>(unLow + (unHigh - unLow + 1) / 2);
        if (pState->apchLineStart[unMid] <= pchTarget)
            unLow = unMid;
        else
            unHigh = static_cast<WORD>(unMid - 1);
    }
    return unLow;
}

// Puts the cursor on the screen line that holds a text offset, keeping the line the
// index gave it when that line already holds the offset (the end of a wrapped line and
// the start of the next one are the same offset).
void PTEditCursorToOffset(tPTEditState *pState, size_t nOffset)
{
    const char *pchTarget = pState->pchText + nOffset;
    const WORD unLine = pState->unCursorLine;
    const char *pchStart = pState->apchLineStart[unLine];
    if (pchTarget >= pchStart && pchTarget <= pchStart + PTEditLineLength(pState, unLine)) {
        pState->unCursorColumn = static_cast<WORD>(pchTarget - pchStart);
        return;
    }
    const WORD unLow = PTEditLineOfOffset(pState, static_cast<DWORD>(nOffset));
    const WORD unLength = PTEditLineLength(pState, unLow);
    size_t nColumn = pchTarget >= pState->apchLineStart[unLow]
                         ? static_cast<size_t>(pchTarget - pState->apchLineStart[unLow])
                         : 0;
    if (nColumn > unLength) nColumn = unLength;
    pState->unCursorLine = unLow;
    pState->unCursorColumn = static_cast<WORD>(nColumn);
}

// Keys already waiting: the kit's input queue, the port's receive buffer.
static BOOL PTEditInputWaiting(void)
{
    if (PTInQueueWaiting(hPTInputQueue)) return TRUE;
    WORD unInbound = 0;
    return hSerialPort != nullptr && PTComInbound(hSerialPort, &unInbound) == kPTRCSuccess &&
           unInbound > 0;
}

// Whether what was held still waits: keys are still there and the hold has not run out.
static BOOL PTEditStillHeld(const tPTEditState *pState)
{
    return !PTTimerElapsed(&pState->DrawTimer) && PTEditInputWaiting();
}

// Whether the drawing of a text key's change waits for the keys already there: for a
// remote caller only, and for at most kDrawHoldMs at a time.
static BOOL PTEditHoldDrawing(tPTEditState *pState)
{
    if (!pState->bMayHoldDrawing || PTEditLocalMode()) return FALSE;
    if (pState->bDrawPending) return PTEditStillHeld(pState);
    if (!PTEditInputWaiting()) return FALSE;
    pState->bDrawPending = TRUE;
    PTTimerStart(&pState->DrawTimer, kDrawHoldMs);
    return TRUE;
}

// Draws what was held back.
static void PTEditDrawHeld(tPTEditState *pState)
{
    if (!pState->bDrawPending) return;
    PTEditRefresh(pState, -1, -1);
}

// Text, Enter, Backspace and Tab may leave their drawing to a later key; any other key (a
// command, the menu, the way out) finds the screen drawn.
static BOOL PTEditMayHoldFor(const tPTInputEvent *pEvent)
{
    if (pEvent->nType != kPTEventCharacter) return FALSE;
    const BYTE ch = pEvent->chCode;
    return ch == 0x08 || ch == 0x09 || ch == 0x0D || (ch >= 0x20 && ch <= 0x7E) ||
           (ch >= 0x80 && ch <= 0xFE);
}

// After a change: bring the cursor's line into view, then draw what changed (unless the
// drawing is held: the view then only moves, and the next draw compares against what
// the terminal still shows).
void PTEditShowChange(tPTEditState *pState)
{
    const BOOL bHold = PTEditHoldDrawing(pState);
    const INT32 nRow = static_cast<INT32>(pState->unCursorLine) - pState->unFirstShownLine;
    const INT32 nHeight = pState->unAreaHeight;
    INT32 nShift = 0;
    if (nRow >= nHeight) {
        nShift = nRow - nHeight + 1;
        if (nShift < pState->unScrollStep) nShift = pState->unScrollStep;
    } else if (nRow < 0) {
        nShift = nRow;
    }
    if (bHold) {
        pState->unFirstShownLine = static_cast<WORD>(pState->unFirstShownLine + nShift);
        return;
    }
    if (nShift != 0) PTEditShiftView(pState, static_cast<INT16>(nShift));
    PTEditRefresh(pState, -1, -1);
}

// The text can take no more: the first time, the caller is told why in words; after
// that, a bell.
static void PTEditRefuseFull(tPTEditState *pState)
{
    if (pState->bToldFull || pt_control.pt_text_full == nullptr) {
        pt_putch('\a');
        return;
    }
    pState->bToldFull = TRUE;
    pt_show_notice(pt_control.pt_text_full);
    PTEditPlaceCursor(pState);
}

INT16 PTEditPutText(tPTEditState *pState, const char *pszText, BOOL bOpenRoom)
{
    PTEditTakeSnapshot(pState);
    const WORD unLineLength = PTEditLineLength(pState, pState->unCursorLine);
    if (pState->unCursorColumn > unLineLength) bOpenRoom = TRUE;
    char szWithBreak[16];
    if (PTEditFTSC(pState) && pState->unCursorColumn <= unLineLength) {
        const char *pchAt = PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn);
        // The break before a kludge line is never overwritten: the kludge would become text.
        if (PTEditKludgeFollows(pState, pchAt)) bOpenRoom = TRUE;
        // After a kludge line that has no break of its own, the typed text first gets one,
        // so that it does not vanish into the hidden line.
        if (pchAt[0] == '\0' && pState->unCursorColumn == 0 && pchAt > pState->pchText &&
            !PTEditIsBreak(pState, pchAt[-1]) &&
            strlen(pszText) + 2 <= sizeof szWithBreak) {
            szWithBreak[0] = '\r';
            PTStringCopy(szWithBreak + 1, pszText, static_cast<INT16>(sizeof szWithBreak - 1));
            pszText = szWithBreak;
        }
    }
    const WORD unLength = static_cast<WORD>(strlen(pszText));
    if (!bOpenRoom && *PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn) == '\0')
        bOpenRoom = TRUE;   // the terminating NUL is never overwritten
    if (bOpenRoom) {
        const INT16 nResult = PTEditMakeRoom(pState, pState->unCursorLine, pState->unCursorColumn, unLength);
        if (nResult != kPTEditOK) {
            if (nResult == kPTEditNoRoom) PTEditRefuseFull(pState);
            return nResult;
        }
    }

    char *pchAt = PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn);
    PTEditUndoNote(pState, static_cast<DWORD>(pchAt - pState->pchText), pchAt, unLength, pszText, unLength);
    memcpy(pchAt, pszText, unLength);
    PTEditNoteChange(pState, static_cast<DWORD>(pchAt - pState->pchText), unLength, unLength);
    const size_t nAfter = static_cast<size_t>(pchAt - pState->pchText) + unLength;

    for (WORD i = 0; i < unLength; ++i) {
        const char ch = pszText[i];
        if (ch == '\r' || ch == '\n') {
            ++pState->unCursorLine;
            pState->unCursorColumn = 0;
            const char chNext = pszText[i + 1];
            if ((chNext == '\r' || chNext == '\n') && chNext != ch) ++i;
        } else {
            ++pState->unCursorColumn;
        }
    }

    if (!PTEditReflow(pState)) return kPTEditIndexFailed;
    PTEditCursorToOffset(pState, nAfter);
    PTEditShowChange(pState);
    return kPTEditOK;
}

// Removes the character at a text offset and shows the change against the snapshot
// already taken.
static INT16 PTEditDeleteAtOffset(tPTEditState *pState, size_t nOffset)
{
    char *pchAt = pState->pchText + nOffset;
    if (*pchAt == '\0') return kPTEditOK;
    if (PTEditKludgeFollows(pState, pchAt)) {
        // Joining across a kludge line would turn it into text of the line above.
        pt_putch('\a');
        return kPTEditOK;
    }
    PTEditUndoNote(pState, static_cast<DWORD>(nOffset), pchAt, 1, nullptr, 0);
    memmove(pchAt, pchAt + 1, strlen(pchAt));
    PTEditNoteChange(pState, static_cast<DWORD>(nOffset), 1, 0);
    if (!PTEditReflow(pState)) return kPTEditIndexFailed;
    PTEditCursorToOffset(pState, nOffset);
    PTEditShowChange(pState);
    return kPTEditOK;
}

INT16 PTEditDeleteAtCursor(tPTEditState *pState)
{
    PTEditTakeSnapshot(pState);
    if (pState->unCursorColumn > PTEditLineLength(pState, pState->unCursorLine)) return kPTEditOK;
    const char *pchAt = PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn);
    return PTEditDeleteAtOffset(pState, static_cast<size_t>(pchAt - pState->pchText));
}

INT16 PTEditDeleteLine(tPTEditState *pState)
{
    PTEditTakeSnapshot(pState);
    const WORD unLine = pState->unCursorLine;
    char *pchStart = pState->apchLineStart[unLine];
    const DWORD dwStart = static_cast<DWORD>(pchStart - pState->pchText);
    if (unLine + 1 >= pState->unLineCount) {
        const DWORD dwLength = static_cast<DWORD>(strlen(pchStart));
        PTEditUndoNote(pState, dwStart, pchStart, dwLength, nullptr, 0);
        PTEditNoteChange(pState, dwStart, dwLength, 0);
        *pchStart = '\0';
    } else {
        // Up to the end of the line's own break, so that hidden kludge lines after it stay.
        char *pchEnd = pchStart + PTEditLineLength(pState, unLine);
        // Where a wrapped paragraph ends in a break that a kludge line follows, the break
        // stays: without it the kludge would join the text of the line above.
        const BOOL bKludgeNext = PTEditKludgeFollows(pState, pchEnd) && pchStart > pState->pchText &&
                                 !PTEditIsBreak(pState, pchStart[-1]);
        if (pchEnd != pState->apchLineStart[unLine + 1] && PTEditIsBreak(pState, *pchEnd) &&
            *pchEnd != '\0' && !bKludgeNext) {
            const char chFirst = *pchEnd++;
            if (*pchEnd != chFirst && *pchEnd != '\0' && PTEditIsBreak(pState, *pchEnd)) ++pchEnd;
        }
        PTEditUndoNote(pState, dwStart, pchStart, static_cast<DWORD>(pchEnd - pchStart), nullptr, 0);
        memmove(pchStart, pchEnd, strlen(pchEnd) + 1);
        PTEditNoteChange(pState, dwStart, static_cast<DWORD>(pchEnd - pchStart), 0);
    }
    const size_t nOffset = static_cast<size_t>(pchStart - pState->pchText);
    pState->unCursorColumn = 0;
    if (!PTEditReflow(pState)) return kPTEditIndexFailed;
    PTEditCursorToOffset(pState, nOffset);
    PTEditShowChange(pState);
    return kPTEditOK;
}

INT16 PTEditReplaceText(tPTEditState *pState, DWORD dwAt, DWORD dwRemove, const char *pchInsert,
                        DWORD dwInsert)
{
    const size_t nLength = strlen(pState->pchText);
    if (dwAt > nLength) dwAt = static_cast<DWORD>(nLength);
    if (dwRemove > nLength - dwAt) dwRemove = static_cast<DWORD>(nLength - dwAt);
    dwInsert = static_cast<DWORD>(strnlen(pchInsert, dwInsert));   // a NUL would end the text
    const size_t nNeeded = nLength - dwRemove + dwInsert + 1;
    if (nNeeded > pState->unTextSize) {
        const INT16 nGrow = PTEditGrowText(pState, static_cast<DWORD>(nNeeded));
        if (nGrow != kPTEditOK) return nGrow;
    }
    char *pchAt = pState->pchText + dwAt;
    PTEditUndoNote(pState, dwAt, pchAt, dwRemove, pchInsert, dwInsert);
    memmove(pchAt + dwInsert, pchAt + dwRemove, nLength - dwAt - dwRemove + 1);
    memcpy(pchAt, pchInsert, dwInsert);
    PTEditNoteChange(pState, dwAt, dwRemove, dwInsert);
    return PTEditReflow(pState) ? kPTEditOK : kPTEditIndexFailed;
}

DWORD PTEditCursorOffset(const tPTEditState *pState)
{
    const WORD unLength = PTEditLineLength(pState, pState->unCursorLine);
    const WORD unColumn = pState->unCursorColumn < unLength ? pState->unCursorColumn : unLength;
    return static_cast<DWORD>(pState->apchLineStart[pState->unCursorLine] + unColumn - pState->pchText);
}

// ---- Cursor movement -----------------------------------------------------------------

void PTEditLineUp(tPTEditState *pState)
{
    if (pState->unCursorLine == 0) return;
    if (pState->unCursorLine == pState->unFirstShownLine) {
        const WORD unShift = pState->unScrollStep < pState->unCursorLine ? pState->unScrollStep
                                                                         : pState->unCursorLine;
        PTEditShiftView(pState, static_cast<INT16>(-static_cast<INT16>(unShift)));
    }
    --pState->unCursorLine;
}

void PTEditLineDown(tPTEditState *pState)
{
    if (pState->unCursorLine + 1 >= pState->unLineCount) return;
    if (pState->unCursorLine - pState->unFirstShownLine + 1 == pState->unAreaHeight) {
        const WORD unLeft = static_cast<WORD>(pState->unLineCount - pState->unCursorLine);
        const WORD unShift = pState->unScrollStep < unLeft ? pState->unScrollStep : unLeft;
        PTEditShiftView(pState, static_cast<INT16>(unShift));
    }
    ++pState->unCursorLine;
}

BOOL PTEditStepLeft(tPTEditState *pState)
{
    const WORD unLength = PTEditLineLength(pState, pState->unCursorLine);
    if (pState->bWordWrap && pState->unCursorColumn > unLength) {
        pState->unCursorColumn = unLength;
        return TRUE;
    }
    if (pState->unCursorColumn > 0) {
        --pState->unCursorColumn;
        return TRUE;
    }
    if (pState->bWordWrap && pState->unCursorLine > 0) {
        PTEditLineUp(pState);
        pState->unCursorColumn = PTEditLineLength(pState, pState->unCursorLine);
        return TRUE;
    }
    return FALSE;
}

// ---- The key loop --------------------------------------------------------------------

static const char *PTEditBreakString(const tPTEditState *pState)
{
    if (pState->pszPreferredBreak != nullptr && *pState->pszPreferredBreak != '\0')
        return pState->pszPreferredBreak;
    if (pState->pszFallbackBreak != nullptr && *pState->pszFallbackBreak != '\0')
        return pState->pszFallbackBreak;
    return szBreakLF;
}

static INT16 PTEditLoopResult(INT16 nEdit)
{
    return nEdit == kPTEditIndexFailed ? 0 : -1;
}

// A key the editor does not take goes to the door's key callback, when there is one.
static INT16 PTEditOfferKey(tPTEditState *pState, const tPTInputEvent *pEvent)
{
    if (pState->pOptions->pfKeyCallback == nullptr) return -1;
    if (pState->pOptions->pfKeyCallback(pState, pEvent) == EDIT_MENU_EXIT_EDITOR) return 1;
    PTEditPlaceCursor(pState);
    return -1;
}

static INT16 PTEditExtendedKey(tPTEditState *pState, const tPTInputEvent *pEvent)
{
    const BYTE chCode = pEvent->chCode;
    const WORD unLast = static_cast<WORD>(pState->unLineCount - 1);
    const WORD unLength = PTEditLineLength(pState, pState->unCursorLine);
    switch (chCode) {
    case kPTKeyHome:
        pState->unCursorColumn = 0;
        break;
    case kPTKeyUp:
        PTEditLineUp(pState);
        break;
    case kPTKeyPageUp:
        if (pState->unFirstShownLine > 0) {
            const WORD unHeightLess = static_cast<WORD>(pState->unAreaHeight - 1);
            WORD unMove = pState->unFirstShownLine < unHeightLess ? pState->unFirstShownLine : unHeightLess;
            if (unMove == 0) unMove = 1;   // an area one row high
            PTEditShiftView(pState, static_cast<INT16>(-static_cast<INT16>(unMove)));
            pState->unCursorLine = static_cast<WORD>(pState->unCursorLine - unMove);
        } else {
            pState->unCursorLine = 0;
        }
        break;
    case kPTKeyLeft:
        PTEditStepLeft(pState);
        break;
    case kPTKeyRight:
        if (pState->bWordWrap) {
            if (pState->unCursorColumn < unLength) {
                ++pState->unCursorColumn;
            } else if (pState->unCursorLine < unLast) {
                PTEditLineDown(pState);
                pState->unCursorColumn = 0;
            }
        } else if (pState->unCursorColumn + 1 < pState->unAreaWidth) {
            ++pState->unCursorColumn;
        }
        break;
    case kPTKeyEnd:
        pState->unCursorColumn = unLength;
        break;
    case kPTKeyDown:
        PTEditLineDown(pState);
        break;
    case kPTKeyPageDown:
        if (pState->unFirstShownLine < unLast) {
            const WORD unHeightLess = static_cast<WORD>(pState->unAreaHeight - 1);
            const WORD unRest = static_cast<WORD>(unLast - pState->unFirstShownLine);
            WORD unMove = unRest < unHeightLess ? unRest : unHeightLess;
            if (unMove == 0) unMove = 1;   // an area one row high
            PTEditShiftView(pState, static_cast<INT16>(unMove));
            const DWORD dwLine = static_cast<DWORD>(pState->unCursorLine) + unMove;
            pState->unCursorLine = dwLine < unLast ? static_cast<WORD>(dwLine) : unLast;
        }
        break;
    case kPTKeyInsert:
        pState->bInsertMode = !pState->bInsertMode;
        break;
    case kPTKeyDelete:
        if (pState->unCursorColumn > unLength) {
            if (PTEditKludgeFollows(pState, PTEditLineStart(pState, pState->unCursorLine, unLength))) {
                pt_putch('\a');
                return -1;
            }
            PTEditTakeSnapshot(pState);
            const INT16 nRoom = PTEditMakeRoom(pState, pState->unCursorLine, pState->unCursorColumn, 0);
            if (nRoom != kPTEditOK) {
                if (nRoom == kPTEditNoRoom) pt_putch('\a');
                return PTEditLoopResult(nRoom);
            }
            // The line's start is still right after the gap opened; the rest of the index
            // is rebuilt by the deletion.
            const char *pchAt = PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn);
            return PTEditLoopResult(PTEditDeleteAtOffset(pState, static_cast<size_t>(pchAt - pState->pchText)));
        }
        return PTEditLoopResult(PTEditDeleteAtCursor(pState));
    default:
        return PTEditOfferKey(pState, pEvent);
    }
    return -1;
}

// Which kind of undo step a key's change belongs to; 0 for a key that changes nothing.
static BYTE PTEditChangeKind(const tPTEditState *pState, const tPTInputEvent *pEvent)
{
    const BYTE chCode = pEvent->chCode;
    if (pEvent->nType == kPTEventExtendedKey) return chCode == kPTKeyDelete ? kPTUndoErasing : 0;
    if (pEvent->nType != kPTEventCharacter) return 0;
    switch (chCode) {
    case 0x19:   // Ctrl-Y
    case 0x0D:   // Enter
        return kPTUndoLine;
    case 0x08:
        return kPTUndoErasing;
    case 0x09:
        return pState->bInsertMode ? kPTUndoTyping : 0;
    default:
        return (chCode >= 0x20 && chCode <= 0x7E) || (chCode >= 0x80 && chCode <= 0xFE) ? kPTUndoTyping : 0;
    }
}

static BOOL PTEditFlag(const tPTEditState *pState, DWORD dwFlag)
{
    return (pState->pOptions->dwEditFlags & dwFlag) != 0;
}

// Ctrl-P: the character picked is typed as a key would type it.
static INT16 PTEditTypePicked(tPTEditState *pState)
{
    const BYTE chPicked = PTEditPickCharacter(pState);
    if (chPicked == 0) {
        PTEditPlaceCursor(pState);
        return -1;
    }
    PTEditUndoStart(pState, kPTUndoTyping);
    const char szText[2] = {static_cast<char>(chPicked), '\0'};
    const INT16 nResult = PTEditPutText(pState, szText, pState->bInsertMode);
    PTEditPlaceCursor(pState);
    return PTEditLoopResult(nResult);
}

INT16 PTEditHandleEvent(tPTEditState *pState, const tPTInputEvent *pEvent)
{
    if (pState->bMatchShown) PTEditHideMatch(pState);
    if (pState->pUndo != nullptr) PTEditUndoStart(pState, PTEditChangeKind(pState, pEvent));
    if (pEvent->nType == kPTEventExtendedKey) return PTEditExtendedKey(pState, pEvent);
    if (pEvent->nType != kPTEventCharacter) return -1;

    const BYTE chCode = pEvent->chCode;
    const WORD unLast = static_cast<WORD>(pState->unLineCount - 1);
    switch (chCode) {
    // The commands a door switched on; otherwise the keys are the door's, as other
    // control characters are.
    case 0x06:   // Ctrl-F
        if (!PTEditFlag(pState, EDIT_FLAG_FIND)) return PTEditOfferKey(pState, pEvent);
        return PTEditLoopResult(PTEditFindCommand(pState));
    case 0x0E:   // Ctrl-N
        if (!PTEditFlag(pState, EDIT_FLAG_FIND)) return PTEditOfferKey(pState, pEvent);
        if (pState->szFind[0] == '\0') return PTEditLoopResult(PTEditFindCommand(pState));
        PTEditFindNext(pState);
        return -1;
    case 0x12:   // Ctrl-R
        if (!PTEditFlag(pState, EDIT_FLAG_FIND)) return PTEditOfferKey(pState, pEvent);
        return PTEditLoopResult(PTEditReplaceCommand(pState));
    case 0x15:   // Ctrl-U
        if (!PTEditFlag(pState, EDIT_FLAG_UNDO)) return PTEditOfferKey(pState, pEvent);
        return PTEditLoopResult(PTEditUndo(pState));
    case 0x0F:   // Ctrl-O
        if (!PTEditFlag(pState, EDIT_FLAG_UNDO)) return PTEditOfferKey(pState, pEvent);
        return PTEditLoopResult(PTEditRedo(pState));
    case 0x10:   // Ctrl-P
        if (!PTEditFlag(pState, EDIT_FLAG_CHARACTERS)) return PTEditOfferKey(pState, pEvent);
        return PTEditTypePicked(pState);
    case 0x19:   // Ctrl-Y
        return PTEditLoopResult(PTEditDeleteLine(pState));
    case 0x1A:   // Ctrl-Z
    case 0x1B:   // Escape
        if (pState->pOptions->pfMenuCallback == nullptr) return 1;
        if (pState->pOptions->pfMenuCallback(pState) == EDIT_MENU_EXIT_EDITOR) return 1;
        PTEditPlaceCursor(pState);
        return -1;
    case 0x08: {   // Backspace
        const BOOL bPastEnd = pState->unCursorColumn > PTEditLineLength(pState, pState->unCursorLine);
        const WORD unFromLine = pState->unCursorLine;
        if (!PTEditStepLeft(pState) || bPastEnd) return -1;
        // Backspace at the start of a line after a CR LF (or LF CR) break takes the pair's
        // first character only; the lines stay apart, so the cursor stays where it was and
        // the next Backspace joins them instead of eating a character of the upper line.
        BOOL bHalfPair = FALSE;
        if (pState->unCursorLine != unFromLine) {
            const char *pchAt = PTEditLineStart(pState, pState->unCursorLine, pState->unCursorColumn);
            bHalfPair = (pchAt[0] == '\r' || pchAt[0] == '\n') && pchAt[1] != pchAt[0] &&
                        pchAt[1] != '\0' && PTEditIsBreak(pState, pchAt[1]) && PTEditIsBreak(pState, pchAt[0]);
        }
        const INT16 nResult = PTEditDeleteAtCursor(pState);
        if (nResult == kPTEditOK && bHalfPair) {
            PTEditLineDown(pState);
            pState->unCursorColumn = 0;
        }
        return PTEditLoopResult(nResult);
    }
    case 0x09: {   // Tab
        const WORD unStop = static_cast<WORD>((pState->unCursorColumn / pState->unTabWidth + 1) *
                                              pState->unTabWidth);
        if (pState->bInsertMode) {
            char szSpaces[17];
            WORD unCount = static_cast<WORD>(unStop - pState->unCursorColumn);
            if (unCount >= sizeof szSpaces) unCount = sizeof szSpaces - 1;
            memset(szSpaces, ' ', unCount);
            szSpaces[unCount] = '\0';
            return PTEditLoopResult(PTEditPutText(pState, szSpaces, TRUE));
        }
        const WORD unLimit = pState->bWordWrap ? PTEditLineLength(pState, pState->unCursorLine)
                                               : pState->unAreaWidth;
        if (unStop < unLimit) {
            pState->unCursorColumn = unStop;
        } else if (pState->unCursorLine < unLast) {
            PTEditLineDown(pState);
            pState->unCursorColumn = 0;
        }
        return -1;
    }
    case 0x0D:   // Enter
        if (!pState->bInsertMode && pState->unCursorLine < unLast) {
            PTEditLineDown(pState);
            pState->unCursorColumn = 0;
            return -1;
        }
        if (!pState->bInsertMode)
            pState->unCursorColumn = PTEditLineLength(pState, pState->unCursorLine);
        return PTEditLoopResult(PTEditPutText(pState, PTEditBreakString(pState), TRUE));
    default:
        // Code page 437 letters and signs are text as well; DEL never is.
        if ((chCode >= 0x20 && chCode <= 0x7E) || (chCode >= 0x80 && chCode <= 0xFE)) {
            const char szText[2] = {static_cast<char>(chCode), '\0'};
            return PTEditLoopResult(PTEditPutText(pState, szText, pState->bInsertMode));
        }
        if (chCode < 0x20) return PTEditOfferKey(pState, pEvent);
        return -1;
    }
}

INT16 PTEditRun(tPTEditState *pState)
{
    for (;;) {
        // What waiting keys changed is drawn once they are all taken (or the hold ends).
        if (pState->bDrawPending && !PTEditStillHeld(pState)) PTEditDrawHeld(pState);
        // The cursor sequence goes out only when the cursor is not already in place, so
        // that typing at the end of a line costs one byte a character.
        if (!pState->bDrawPending) PTEditCheckCursor(pState);
        tPTInputEvent Event;
        // With drawing held, the wait is bounded: what was waiting may turn out to be no
        // key at all (a control sequence the kit ignores), and the drawing must not wait
        // for the caller's next key.
        if (!pt_get_input(&Event, pState->bDrawPending ? kDrawHoldMs : kPTNoTimeout, 0)) continue;
        pState->bMayHoldDrawing = PTEditMayHoldFor(&Event);
        if (!pState->bMayHoldDrawing) PTEditDrawHeld(pState);
        if (PTScrnRows() != pState->btScreenRows || dwPTWindowChanges != pState->dwWindowChanges) {
            PTEditDrawHeld(pState);
            PTEditFollowScreen(pState);
        }
        const INT16 nResult = PTEditHandleEvent(pState, &Event);
        pState->bMayHoldDrawing = FALSE;
        if (nResult >= 0) {
            PTEditDrawHeld(pState);
            return nResult;
        }
    }
}

// ---- The public operation ------------------------------------------------------------

static void PTEditSetScrollStep(tPTEditState *pState);

BOOL PTEditFollowScreen(tPTEditState *pState)
{
    tPTEditOptions *pOptions = pState->pOptions;
    const INT16 nOldTextBottom = static_cast<INT16>(pState->btScreenRows - 2);
    const INT16 nNewTextBottom = static_cast<INT16>(PTScrnRows() - 2);
    INT16 nFull = pState->nFullAreaBottom;
    if (nFull == nOldTextBottom || nFull > nNewTextBottom) nFull = nNewTextBottom;
    if (nFull < pOptions->nAreaTop) nFull = pOptions->nAreaTop;
    const BOOL bLimited = pOptions->nAreaBottom != pState->nFullAreaBottom;
    const INT16 nBottom = bLimited && pOptions->nAreaBottom < nFull ? pOptions->nAreaBottom : nFull;
    const WORD unHeight = static_cast<WORD>(nBottom - pOptions->nAreaTop + 1);
    BOOL bDone = TRUE;
    if (unHeight > pState->unAreaHeight) {
        char *pchCopy = static_cast<char *>(
            calloc(static_cast<size_t>(pState->unAreaWidth + 1) * unHeight, 1));
        if (pchCopy == nullptr) {
            bDone = FALSE;
        } else {
            free(pState->pchScreenCopy);
            pState->pchScreenCopy = pchCopy;
        }
    }
    pState->btScreenRows = PTScrnRows();
    pState->dwWindowChanges = dwPTWindowChanges;
    if (bDone) {
        if (pOptions->nPromptRow == pOptions->nAreaBottom || pOptions->nPromptRow > PTScrnRows())
            pOptions->nPromptRow = nBottom;
        pState->nFullAreaBottom = nFull;
        pOptions->nAreaBottom = nBottom;
        pState->unAreaHeight = unHeight;
        PTEditSetScrollStep(pState);
        // The cursor stays on its character: the view moves only to keep it in sight.
        const INT32 nRow = static_cast<INT32>(pState->unCursorLine) - pState->unFirstShownLine;
        if (nRow >= pState->unAreaHeight)
            pState->unFirstShownLine = static_cast<WORD>(pState->unCursorLine - pState->unAreaHeight + 1);
    }
    if (pOptions->pfRedrawCallback != nullptr) pOptions->pfRedrawCallback(pState);
    PTEditDrawAll(pState);
    PTEditPlaceCursor(pState);
    return bDone;
}

static void PTEditSetScrollStep(tPTEditState *pState)
{
    if (PTEditLocalMode() || pt_control.user_avatar) {
        pState->unScrollStep = 1;
        return;
    }
    WORD unStep = static_cast<WORD>(pState->unAreaHeight - 1);
    if (unStep > 7) unStep = 7;
    if (unStep == 0) unStep = 1;   // an area one row high still follows the cursor
    pState->unScrollStep = unStep;
}

INT16 PTEditBegin(tPTEditState *pState, char *pszBufferToEdit, WORD unBufferSize,
                  tPTEditOptions *pEditOptions)
{
    memset(pState, 0, sizeof *pState);
    if (pszBufferToEdit == nullptr || unBufferSize == 0) return 3;
    if (!pt_control.user_ansi && !pt_control.user_avatar) return 2;

    pState->pchText = pszBufferToEdit;
    pState->unTextSize = unBufferSize;
    tPTEditOptions *pOptions = pEditOptions != nullptr ? pEditOptions : &PTEditDefaultOptions;
    pState->pOptions = pOptions;
    if (pOptions->nAreaLeft == 0) pOptions->nAreaLeft = 1;
    if (pOptions->nAreaTop == 0) pOptions->nAreaTop = 1;
    if (pOptions->nAreaRight == 0) pOptions->nAreaRight = 80;
    if (pOptions->nAreaBottom == 0) pOptions->nAreaBottom = static_cast<INT16>(PTScrnRows() - 2);
    if (pOptions->nPromptRow == 0) pOptions->nPromptRow = pOptions->nAreaBottom;
    // An area off the screen (80 columns, PTScrnRows rows), or too narrow to hold a
    // character, is refused.
    if (pOptions->TextFormat < FORMAT_PARAGRAPH_BREAKS || pOptions->TextFormat > FORMAT_NO_WORDWRAP ||
        pOptions->nAreaLeft < 1 || pOptions->nAreaTop < 1 || pOptions->nAreaRight > 80 ||
        pOptions->nAreaBottom > PTScrnRows() || pOptions->nAreaRight <= pOptions->nAreaLeft ||
        pOptions->nAreaBottom < pOptions->nAreaTop || pOptions->nPromptRow < 1 ||
        pOptions->nPromptRow > PTScrnRows())
        return 3;
    pState->unAreaWidth = static_cast<WORD>(pOptions->nAreaRight - pOptions->nAreaLeft + 1);
    pState->unAreaHeight = static_cast<WORD>(pOptions->nAreaBottom - pOptions->nAreaTop + 1);
    pState->bInsertMode = TRUE;
    pState->unTabWidth = 8;
    switch (pOptions->TextFormat) {
    case FORMAT_PARAGRAPH_BREAKS:
        pState->pszPreferredBreak = szBreakEmpty;
        break;
    case FORMAT_FTSC_MESSAGE:
        pState->pszPreferredBreak = szBreakEmpty;
        pState->pszFallbackBreak = szBreakCR;
        break;
    default:
        pState->pszFallbackBreak = szBreakEmpty;
        break;
    }
    pState->bWordWrap = pOptions->TextFormat != FORMAT_NO_WORDWRAP;

    const size_t nCopySize = static_cast<size_t>(pState->unAreaWidth + 1) * pState->unAreaHeight;
    pState->pchScreenCopy = static_cast<char *>(calloc(nCopySize, 1));
    if (pState->pchScreenCopy == nullptr) return 1;

    pState->nFullAreaBottom = pOptions->nAreaBottom;
    pState->btScreenRows = PTScrnRows();
    pState->dwWindowChanges = dwPTWindowChanges;
    PTEditSetScrollStep(pState);

    // What the first build removed from the text is no change of the caller's to undo.
    if (!PTEditReflow(pState) || ((pOptions->dwEditFlags & EDIT_FLAG_UNDO) && !PTEditUndoCreate(pState))) {
        PTEditEnd(pState);
        return 1;
    }
    return 0;
}

void PTEditEnd(tPTEditState *pState)
{
    free(pState->apchLineStart);
    free(pState->pchScreenCopy);
    free(pState->apchNewLines);
    PTEditUndoFree(pState);
    pState->apchLineStart = nullptr;
    pState->pchScreenCopy = nullptr;
    pState->apchNewLines = nullptr;
    pState->unLineSlots = 0;
    pState->unNewLineSlots = 0;
}

INT16 pt_multiline_edit(char *pszBufferToEdit, WORD unBufferSize, tPTEditOptions *pEditOptions)
{
    if (!bPTInitialized) pt_init();

    tPTEditState State;
    const INT16 nError = PTEditBegin(&State, pszBufferToEdit, unBufferSize, pEditOptions);
    if (nError != 0) {
        pt_control.pt_error = nError;
        return 0;
    }

    PTStatStartArrowUse();
    PTWaitDrain(10000);
    PTEditDrawAll(&State);
    if (State.pOptions->pfStartCallback != nullptr) {
        State.pOptions->pfStartCallback(&State);
        PTEditPlaceCursor(&State);
    }
    const INT16 nResult = PTEditRun(&State);
    PTStatEndArrowUse();

    State.pOptions->nAreaBottom = State.nFullAreaBottom;
    State.pOptions->pszFinalBuffer = State.pchText;
    State.pOptions->unFinalBufferSize = unBufferSize;
    PTEditEnd(&State);
    if (nResult == 0) pt_control.pt_error = 1;
    return nResult;
}

// ---- Operations for the door's callbacks ---------------------------------------------

INT16 pt_edit_insert_lines(tPTEditState *pState, const char *pszLines)
{
    if (pState == nullptr || pszLines == nullptr) return kPTEditOK;
    const WORD unLine = pState->unCursorLine;
    const WORD unLength = PTEditLineLength(pState, unLine);
    const WORD unColumn = pState->unCursorColumn < unLength ? pState->unCursorColumn : unLength;
    size_t nAt = static_cast<size_t>(PTEditLineStart(pState, unLine, unColumn) - pState->pchText);
    const BOOL bParagraphStart =
        unColumn == 0 && (nAt == 0 || PTEditIsBreak(pState, pState->pchText[nAt - 1]));

    const char *pszBreak = PTEditBreakString(pState);
    std::string sInsert;
    if (!bParagraphStart) {
        while (!PTEditIsBreak(pState, pState->pchText[nAt])) ++nAt;
        sInsert = pszBreak;
    }
    for (const char *pch = pszLines; *pch != '\0'; ++pch) {
        if (*pch == '\n')
            sInsert += pszBreak;
        else
            sInsert += *pch;
    }
    if (bParagraphStart) sInsert += pszBreak;
    if (sInsert.empty()) return kPTEditOK;

    PTEditCursorToOffset(pState, nAt);
    PTEditBeginChange(pState);
    const INT16 nResult = PTEditPutText(pState, sInsert.c_str(), TRUE);
    PTEditEndChange(pState);
    return nResult;
}

void pt_edit_limit_area(tPTEditState *pState, INT16 nBottom)
{
    if (pState == nullptr) return;
    tPTEditOptions *pOptions = pState->pOptions;
    INT16 nNewBottom = nBottom <= 0 || nBottom > pState->nFullAreaBottom ? pState->nFullAreaBottom : nBottom;
    if (nNewBottom < pOptions->nAreaTop) nNewBottom = pOptions->nAreaTop;
    if (nNewBottom == pOptions->nAreaBottom) return;
    const BOOL bGrows = nNewBottom > pOptions->nAreaBottom;
    pOptions->nAreaBottom = nNewBottom;
    pState->unAreaHeight = static_cast<WORD>(nNewBottom - pOptions->nAreaTop + 1);
    PTEditSetScrollStep(pState);
    if (bGrows) {
        // The rows given back hold in the snapshot what they showed when they were taken.
        PTEditRefresh(pState, -1, -1);
    } else {
        const INT32 nRow = static_cast<INT32>(pState->unCursorLine) - pState->unFirstShownLine;
        if (nRow >= pState->unAreaHeight)
            PTEditShiftView(pState, static_cast<INT16>(nRow - pState->unAreaHeight + 1));
    }
    PTEditPlaceCursor(pState);
}

INT16 pt_edit_replace(tPTEditState *pState, DWORD dwAt, DWORD dwRemove, const char *pszInsert)
{
    if (pState == nullptr || pszInsert == nullptr) return kPTEditOK;
    PTEditTakeSnapshot(pState);
    const size_t nLength = strlen(pState->pchText);
    if (dwAt > nLength) dwAt = static_cast<DWORD>(nLength);
    const DWORD dwInsert = static_cast<DWORD>(strlen(pszInsert));
    // One step for undo, whatever the editor was doing before.
    PTEditBeginChange(pState);
    const INT16 nResult = PTEditReplaceText(pState, dwAt, dwRemove, pszInsert, dwInsert);
    PTEditEndChange(pState);
    if (nResult == kPTEditNoRoom) PTEditRefuseFull(pState);
    if (nResult != kPTEditOK) return nResult;
    PTEditCursorToOffset(pState, dwAt + dwInsert);
    PTEditShowChange(pState);
    return kPTEditOK;
}

void pt_edit_mark(tPTEditState *pState, DWORD dwAt, WORD unLength, INT16 nColor)
{
    if (pState == nullptr) return;
    const size_t nLength = strlen(pState->pchText);
    if (dwAt > nLength) dwAt = static_cast<DWORD>(nLength);
    PTEditCursorToOffset(pState, dwAt);
    PTEditShowChange(pState);
    // Only the part on the cursor's line: a word is never wrapped inside.
    const WORD unLine = pState->unCursorLine;
    const WORD unRest = static_cast<WORD>(PTEditLineLength(pState, unLine) - pState->unCursorColumn);
    if (unLength > unRest) unLength = unRest;
    if (unLength > 0) {
        const INT16 nTextColor = pt_control.pt_cur_attrib;
        PTEditPlaceCursor(pState);
        if (nColor != kPTNoColor) pt_set_attrib(nColor);
        PTEditSend(PTEditLineStart(pState, unLine, pState->unCursorColumn), unLength);
        if (nColor != kPTNoColor && nTextColor != kPTNoColor) pt_set_attrib(nTextColor);
    }
    PTEditPlaceCursor(pState);
}

const char *pt_edit_text(const tPTEditState *pState)
{
    return pState != nullptr ? pState->pchText : "";
}
