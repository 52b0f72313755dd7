// Formatted field editor (PTEDSTR).
#include <portico/portico.h>
#include "kit/personality/ptstat.h"
#include "kit/session/ptinex.h"

#include <array>
#include <cstring>

namespace {

constexpr int kMaxPositions = kPTFieldMaxPositions;

// One field being edited.
struct tPTField {
    char *pszText;
    INT16 nRow;
    INT16 nColumn;
    WORD wFlags;
    char chBlank;
    char chFill;   // shown in empty positions
    int nPositions;
    std::array<char, kMaxPositions> achCode;   // format code, or the literal's character
    std::array<bool, kMaxPositions> abLiteral;
    int nLength;
    int nCursor;
    bool bInsertAllowed;
    bool bInsert;
    char szOriginal[kMaxPositions + 1];   // for Escape
};

bool Has(const tPTField &F, WORD wFlag)
{
    return (F.wFlags & wFlag) != 0;
}

// Reads the format into the position tables; the number of positions, or -1 when there
// are more than the field can hold.
int ParseFormat(const char *pszFormat, tPTField &F)
{
    int nPositions = 0;
    char chQuote = 0;
    for (const char *pch = pszFormat; *pch != '\0'; ++pch) {
        const char ch = *pch;
        bool bLiteral;
        if (chQuote != 0) {
            if (ch == chQuote) {
                chQuote = 0;
                continue;
            }
            bLiteral = true;
        } else if (ch == '\'' || ch == '"') {
            chQuote = ch;
            continue;
        } else if (ch == ' ') {
            continue;
        } else {
            bLiteral = false;
        }
        if (nPositions == kMaxPositions)
            return -1;
        F.achCode[nPositions] = ch;
        F.abLiteral[nPositions] = bLiteral;
        ++nPositions;
    }
    return nPositions;
}

// ---- Format codes --------------------------------------------------------------------

bool IsDigit(BYTE ch) { return ch >= '0' && ch <= '9'; }
bool IsUpper(BYTE ch) { return ch >= 'A' && ch <= 'Z'; }
bool IsLower(BYTE ch) { return ch >= 'a' && ch <= 'z'; }
bool IsLetter(BYTE ch) { return IsUpper(ch) || IsLower(ch); }
char ToUpper(char ch) { return IsLower(static_cast<BYTE>(ch)) ? static_cast<char>(ch - 'a' + 'A') : ch; }
char ToLower(char ch) { return IsUpper(static_cast<BYTE>(ch)) ? static_cast<char>(ch - 'A' + 'a') : ch; }
bool OneOf(BYTE ch, const char *pszSet) { return ch != 0 && std::strchr(pszSet, ch) != nullptr; }

// Whether a format code takes the character. Control characters are refused by every
// code: echoed, they would act on both screens (a form feed clears them, ^Y starts an
// AVATAR repeat) instead of being shown. Bytes 0x80 to 0xFF (code page 437's accented
// letters and graphics) are characters only for '*' and the codes outside the table;
// the letter codes mean A to Z.
bool CodeAccepts(char chCode, BYTE ch)
{
    if (ch < 0x20)
        return false;
    switch (chCode) {
    case '#': return IsDigit(ch);
    case '%': return IsDigit(ch) || ch == ' ';
    case '9': return IsDigit(ch) || OneOf(ch, ".+-");
    case '*': return true;
    // clang-format off
    case 'A': case 'a':
    case 'U': case 'u':
    case 'L': case 'l':
    case 'M': case 'm': return IsLetter(ch) || ch == ' ';
    case 'C': case 'c': return IsLetter(ch) || OneOf(ch, " ,.*?");
    case 'D': case 'd': return IsDigit(ch) || OneOf(ch, "-/");
    case 'F': case 'f': return IsLetter(ch) || IsDigit(ch) || OneOf(ch, "!#$&'(*-.:>?@\\_{}~");
    case 'H': case 'h': return IsDigit(ch) || OneOf(ch, "ABCDEFabcdef");
    case 'T': case 't': return IsDigit(ch) || OneOf(ch, "-() +");
    case 'W': case 'w': return IsLetter(ch) || OneOf(ch, ":.\\*?");
    case 'X': case 'x': return IsLetter(ch) || IsDigit(ch) || ch == ' ';
    case 'Y': case 'y': return OneOf(ch, "YyNn");
    // clang-format on
    default: return true;
    }
}

bool Accepts(const tPTField &F, int p, char ch)
{
    if (F.abLiteral[p])
        return ch == F.achCode[p];
    return CodeAccepts(F.achCode[p], static_cast<BYTE>(ch));
}

// The character as position p keeps it, given the text before it.
char Convert(const tPTField &F, int p, char ch)
{
    if (F.abLiteral[p])
        return F.achCode[p];
    switch (F.achCode[p]) {
    // clang-format off
    case 'U': case 'u':
    case 'C': case 'c':
    case 'F': case 'f':
    case 'Y': case 'y': return ToUpper(ch);
    case 'L': case 'l': return ToLower(ch);
    case 'M': case 'm': {
        // clang-format on
        const bool bWordStart = p == 0 || F.abLiteral[p - 1] || OneOf(static_cast<BYTE>(F.pszText[p - 1]), " .,-");
        return bWordStart ? ToUpper(ch) : ToLower(ch);
    }
    default: return ch;
    }
}

// ---- Drawing -------------------------------------------------------------------------

// Cells are drawn through a small buffer, so a run goes out as one write.
struct tPTCells {
    char ach[kMaxPositions + 1];
    INT16 n = 0;
    void Add(char ch) { ach[n++] = ch; }
    void Show() const { pt_disp(ach, n, TRUE); }
};

void Goto(const tPTField &F, int p)
{
    pt_set_cursor(F.nRow, static_cast<INT16>(F.nColumn + p));
}

char Shown(const tPTField &F, int p)
{
    return Has(F, FIELD_MASKED) ? F.chBlank : F.pszText[p];
}

// An empty position: the fill character, or with fixed literals the literal itself.
char EmptyShown(const tPTField &F, int p)
{
    return Has(F, FIELD_FIXED_LITERALS) && F.abLiteral[p] ? F.achCode[p] : F.chFill;
}

// Positions from..to-1 as they stand.
void DrawRange(const tPTField &F, int nFrom, int nTo)
{
    if (nFrom >= nTo)
        return;
    tPTCells Cells;
    for (int p = nFrom; p < nTo; ++p)
        Cells.Add(p < F.nLength ? Shown(F, p) : EmptyShown(F, p));
    Goto(F, nFrom);
    Cells.Show();
}

// The whole field as it is shown at the start.
void DrawField(const tPTField &F)
{
    DrawRange(F, 0, F.nPositions);
    if (!Has(F, FIELD_EXACT_WIDTH))
        pt_putch(F.chFill);
}

// The field in its final form: the text, then the empty positions as the flags say.
void DrawFinal(const tPTField &F, BYTE btColour)
{
    pt_set_attrib(btColour);
    const bool bKeepFill = Has(F, FIELD_KEEP_FILL);
    tPTCells Cells;
    for (int p = 0; p < F.nPositions; ++p) {
        if (p < F.nLength)
            Cells.Add(Shown(F, p));
        else
            Cells.Add(bKeepFill ? EmptyShown(F, p) : ' ');
    }
    // An exact-width field may have its neighbour's text right after it.
    if (!Has(F, FIELD_EXACT_WIDTH))
        Cells.Add(bKeepFill ? F.chFill : ' ');
    Goto(F, 0);
    Cells.Show();
}

// Before each key: the cursor where the next character goes, sent only when the screen's
// cursor is elsewhere.
void PlaceCursor(const tPTField &F)
{
    INT16 nRow = 0, nColumn = 0;
    pt_get_cursor(&nRow, &nColumn);
    if (nRow != F.nRow || nColumn != F.nColumn + F.nCursor)
        Goto(F, F.nCursor);
}

// ---- Editing -------------------------------------------------------------------------

void SetLength(tPTField &F, int nLength)
{
    F.nLength = nLength;
    F.pszText[nLength] = '\0';
}

// Puts one character at the cursor (steps 3 and 4 of typing); false when there was no
// room for it.
bool Put(tPTField &F, char ch)
{
    const int p = F.nCursor;
    if (p < F.nLength) {
        if (F.bInsert) {
            if (F.nLength >= F.nPositions)
                return false;
            std::memmove(F.pszText + p + 1, F.pszText + p, static_cast<size_t>(F.nLength - p));
            F.pszText[p] = ch;
            SetLength(F, F.nLength + 1);
            if (Has(F, FIELD_MASKED))
                DrawRange(F, F.nLength - 1, F.nLength);
            else
                DrawRange(F, p, F.nLength);
        } else {
            F.pszText[p] = ch;
            DrawRange(F, p, p + 1);
        }
    } else {
        if (F.nLength >= F.nPositions)
            return false;
        F.pszText[p] = ch;
        SetLength(F, F.nLength + 1);
        DrawRange(F, p, p + 1);
    }
    F.nCursor = p + 1;
    return true;
}

// The character at the cursor, converted again in the light of what is now before it.
void Reconvert(tPTField &F)
{
    const int p = F.nCursor;
    if (p >= F.nLength)
        return;
    const char ch = Convert(F, p, F.pszText[p]);
    if (ch == F.pszText[p])
        return;
    F.pszText[p] = ch;
    if (!Has(F, FIELD_MASKED))
        DrawRange(F, p, p + 1);
}

void Type(tPTField &F, char ch)
{
    for (;;) {
        const int p = F.nCursor;
        if (p >= F.nPositions)
            return;   // a full field drops further characters
        if (F.abLiteral[p] && ch != F.achCode[p]) {
            // Not this literal: step over it where the text holds it, else put it in
            // first; either way the character is tried at the next position, so a run
            // of literals comes in before it.
            if (p < F.nLength && F.pszText[p] == F.achCode[p])
                F.nCursor = p + 1;
            else if (!Put(F, F.achCode[p]))
                return;
            continue;
        }
        if (!Accepts(F, p, ch))
            return;
        if (!Put(F, Convert(F, p, ch)))
            return;
        break;
    }
    Reconvert(F);
}

void DeleteAtCursor(tPTField &F)
{
    const int p = F.nCursor;
    if (!F.bInsertAllowed || p >= F.nLength)
        return;
    std::memmove(F.pszText + p, F.pszText + p + 1, static_cast<size_t>(F.nLength - p - 1));
    SetLength(F, F.nLength - 1);
    DrawRange(F, p, F.nLength + 1);
    Reconvert(F);
}

void Backspace(tPTField &F)
{
    if (F.nCursor < F.nLength) {
        if (F.bInsertAllowed && F.nCursor > 0) {
            --F.nCursor;
            DeleteAtCursor(F);
        }
        return;
    }
    if (F.nLength == 0)
        return;
    if (Has(F, FIELD_FIXED_LITERALS)) {
        // The literals the cursor came past go with the character before them.
        int nNewLength = F.nLength;
        while (nNewLength > 0 && F.abLiteral[nNewLength - 1])
            --nNewLength;
        if (nNewLength == 0)
            return;
        SetLength(F, nNewLength - 1);
        DrawRange(F, F.nLength, F.nCursor);
    } else {
        SetLength(F, F.nLength - 1);
        DrawRange(F, F.nLength, F.nLength + 1);
    }
    F.nCursor = F.nLength;
}

// Ctrl-Y: the field emptied, as at the start.
void Clear(tPTField &F)
{
    const int nShown = F.nLength;
    SetLength(F, 0);
    DrawRange(F, 0, nShown);
    F.nCursor = 0;
}

// Accept, previous or next: FALSE (editing goes on) when the text may not leave yet.
bool Finish(tPTField &F, BYTE btColour)
{
    if (Has(F, FIELD_MUST_FILL) && F.nLength < F.nPositions)
        return false;
    for (int p = 0; p < F.nLength; ++p)
        if (!Accepts(F, p, F.pszText[p]))
            return false;
    bool bChanged = false;
    for (int p = 0; p < F.nLength; ++p) {
        const char ch = Convert(F, p, F.pszText[p]);
        bChanged |= ch != F.pszText[p];
        F.pszText[p] = ch;
    }
    if (Has(F, FIELD_EMPTY_IF_LITERALS) && F.nLength > 0) {
        bool bOnlyLiterals = true;
        for (int p = 0; p < F.nLength; ++p)
            bOnlyLiterals &= F.abLiteral[p];
        if (bOnlyLiterals) {
            SetLength(F, 0);
            bChanged = true;
        }
    }
    if (!Has(F, FIELD_NO_DRAW) || bChanged)
        DrawFinal(F, btColour);
    return true;
}

}   // namespace

INT16 pt_edit_str(char *pszInput, const char *pszFormat, INT16 nRow, INT16 nColumn,
                  BYTE btNormalColour, BYTE btHighlightColour, char chBlank, WORD wFlags)
{
    if (!bPTInitialized)
        pt_init();
    tPTField F{};
    if (pszInput == nullptr || pszFormat == nullptr || nRow < 1 || nColumn < 1) {
        pt_control.pt_error = 3;
        return FIELD_RESULT_ERROR;
    }
    F.nPositions = ParseFormat(pszFormat, F);
    if (F.nPositions < 1) {
        pt_control.pt_error = 3;
        return FIELD_RESULT_ERROR;
    }
    F.pszText = pszInput;
    F.nRow = nRow;
    F.nColumn = nColumn;
    F.wFlags = wFlags;
    F.chBlank = chBlank;

    if (Has(F, FIELD_EDIT_EXISTING)) {
        int nLength = 0;
        while (nLength < F.nPositions && pszInput[nLength] != '\0')
            ++nLength;
        SetLength(F, nLength);
    } else {
        SetLength(F, 0);
    }
    F.nCursor = F.nLength;
    std::memcpy(F.szOriginal, pszInput, static_cast<size_t>(F.nLength) + 1);

    pt_set_attrib(btHighlightColour);
    F.chFill = Has(F, FIELD_MASKED) ? ' ' : chBlank;
    F.bInsertAllowed = !Has(F, FIELD_OVERWRITE_ONLY) && !Has(F, FIELD_FIXED_LITERALS);
    F.bInsert = F.bInsertAllowed;
    if (!Has(F, FIELD_NO_DRAW))
        DrawField(F);
    PTStatStartArrowUse();
    Goto(F, F.nCursor);

    INT16 nResult = FIELD_RESULT_ERROR;
    bool bFirstPass = true;
    bool bFirstKey = true;   // no key read and no literal filled in yet
    auto Leave = [&](INT16 nWanted) {
        if (Finish(F, btNormalColour))
            nResult = nWanted;
    };
    while (nResult == FIELD_RESULT_ERROR) {
        if (!bFirstPass && Has(F, FIELD_AUTO_ACCEPT) && F.nLength >= F.nPositions) {
            Leave(FIELD_RESULT_ACCEPT);
            if (nResult != FIELD_RESULT_ERROR)
                break;
        }
        bFirstPass = false;
        if (Has(F, FIELD_FIXED_LITERALS) && F.nCursor < F.nPositions && F.abLiteral[F.nCursor]) {
            if (F.nLength > F.nCursor) {
                ++F.nCursor;
            } else {
                Type(F, F.achCode[F.nCursor]);
                bFirstKey = false;
            }
            continue;
        }

        PlaceCursor(F);
        tPTInputEvent Event;
        if (!pt_get_input(&Event, kPTNoTimeout, 0))
            continue;
        const bool bWasFirstKey = bFirstKey;
        bFirstKey = false;
        const bool bNavigation = Has(F, FIELD_NAVIGATION);

        if (Event.nType == kPTEventExtendedKey) {
            switch (Event.chCode) {
            case kPTKeyUp:
            case 0x0F:   // Shift-Tab
                if (bNavigation)
                    Leave(FIELD_RESULT_PREVIOUS);
                break;
            case kPTKeyDown:
                if (bNavigation)
                    Leave(FIELD_RESULT_NEXT);
                break;
            case kPTKeyHome: F.nCursor = 0; break;
            case kPTKeyEnd: F.nCursor = F.nLength; break;
            case kPTKeyLeft:
                if (F.nCursor > 0)
                    --F.nCursor;
                if (Has(F, FIELD_FIXED_LITERALS))
                    while (F.nCursor > 0 && F.abLiteral[F.nCursor])
                        --F.nCursor;
                break;
            case kPTKeyRight:
                if (F.nCursor < F.nLength)
                    ++F.nCursor;
                break;
            case kPTKeyInsert:
                if (F.bInsertAllowed)
                    F.bInsert = !F.bInsert;
                break;
            case kPTKeyDelete: DeleteAtCursor(F); break;
            default: break;
            }
            continue;
        }

        const char ch = static_cast<char>(Event.chCode);
        switch (ch) {
        case 27:
            if (Has(F, FIELD_ESCAPE_CANCELS)) {
                std::strcpy(F.pszText, F.szOriginal);
                F.nLength = static_cast<int>(std::strlen(F.pszText));
                if (!Has(F, FIELD_NO_DRAW))
                    DrawFinal(F, btNormalColour);
                nResult = FIELD_RESULT_CANCEL;
            }
            break;
        case 13:
        case 26:   // Ctrl-Z
            Leave(FIELD_RESULT_ACCEPT);
            break;
        case 9:
            if (bNavigation)
                Leave(FIELD_RESULT_NEXT);
            break;
        case 8:
            Backspace(F);
            break;
        case 25:   // Ctrl-Y
            Clear(F);
            Type(F, ch);
            break;
        default:
            if (bWasFirstKey && Has(F, FIELD_FIRST_KEY_CLEARS))
                Clear(F);
            Type(F, ch);
            break;
        }
    }
    PTStatEndArrowUse();
    return nResult;
}
