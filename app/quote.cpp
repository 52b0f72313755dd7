// Quoting: the lines of the original that a reply can quote, made ready once at start,
// and the quote window that inserts them into the text.
#include "app/quote.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kit/kernel/ptutil.h"
#include "pc/crt.h"

char szQuoteFile[80];
tQuoteStart QuoteStart = QUOTE_START_TEXT;
BOOL bQuoteReWrap = TRUE;
BYTE btQuoteTitleColor = 0x1F;       // bright white on blue
BYTE btQuoteTextColor = 0x17;        // grey on blue
BYTE btQuoteHighlightColor = 0x70;   // black on grey
BYTE btQuoteMarkColor = 0x1E;        // yellow on blue

namespace {

// The original as read at the start, made into the quote window's lines when they are
// first wanted (many calls never quote: the text alone is kept until then).
std::string sQuoteOriginal;
std::string sQuoteAuthor;
std::vector<std::string> asQuoteLines;
bool bQuoteLinesMade = true;

// Letters of code page 437: ASCII's and the accented ones from 80h to A5h.
bool IsLetter(unsigned char ch)
{
    return isalpha(ch) || (ch >= 0x80 && ch <= 0xA5);
}

char Upper(unsigned char ch)
{
    return ch < 0x80 ? static_cast<char>(toupper(ch)) : static_cast<char>(ch);
}

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// A line the original carries for the mail system, not for the reader.
bool IsControlLine(std::string_view sLine)
{
    if (!sLine.empty() && sLine[0] == '\x01') return true;             // kludge
    if (sLine == "---" || sLine.substr(0, 4) == "--- ") return true;   // tear line
    return sLine.substr(0, 10) == " * Origin:";
}

// The line with control characters as blanks and no blanks at its end.
std::string Cleaned(std::string_view sLine)
{
    std::string s(sLine);
    for (char &ch : s) {
        const unsigned char uch = static_cast<unsigned char>(ch);
        if (uch < 0x20 || uch == 0x7F) ch = ' ';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Words of the text, blank-separated.
std::vector<std::string_view> Words(std::string_view s)
{
    std::vector<std::string_view> asWords;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        const size_t nStart = i;
        while (i < s.size() && !IsBlank(s[i])) ++i;
        if (i > nStart) asWords.push_back(s.substr(nStart, i - nStart));
    }
    return asWords;
}

// A paragraph's words into lines of at most nWidth characters after the prefix; a word
// longer than that is cut.
void Wrap(const std::string &sPrefix, const std::vector<std::string_view> &asWords, size_t nWidth,
          std::vector<std::string> *pasOut)
{
    std::string sLine;
    auto Flush = [&] {
        pasOut->push_back(sPrefix + sLine);
        sLine.clear();
    };
    for (std::string_view sWord : asWords) {
        while (sWord.size() > nWidth) {
            if (!sLine.empty()) Flush();
            sLine.assign(sWord.substr(0, nWidth));
            Flush();
            sWord.remove_prefix(nWidth);
        }
        if (sWord.empty()) continue;
        if (!sLine.empty() && sLine.size() + 1 + sWord.size() > nWidth) Flush();
        if (!sLine.empty()) sLine += ' ';
        sLine += sWord;
    }
    if (!sLine.empty()) Flush();
}

// The key that keeps a paragraph together: its prefix without the blanks around it.
std::string_view PrefixKey(std::string_view sPrefix)
{
    while (!sPrefix.empty() && sPrefix.front() == ' ') sPrefix.remove_prefix(1);
    while (!sPrefix.empty() && sPrefix.back() == ' ') sPrefix.remove_suffix(1);
    return sPrefix;
}

const char *QuoteItem(void *, DWORD dwItem, size_t *pnLength)
{
    const std::string &sLine = asQuoteLines[dwItem];
    *pnLength = sLine.size();
    return sLine.data();
}

tPTListWindow QuoteList;

}   // namespace

std::string QuotePrefixFor(std::string_view sAuthor)
{
    std::vector<std::string_view> asNames;
    for (std::string_view sWord : Words(sAuthor))
        if (IsLetter(static_cast<unsigned char>(sWord[0]))) asNames.push_back(sWord);
    std::string sInitials;
    if (asNames.size() >= 2) {
        sInitials += Upper(static_cast<unsigned char>(asNames.front()[0]));
        sInitials += Upper(static_cast<unsigned char>(asNames.back()[0]));
    } else if (asNames.size() == 1) {
        for (char ch : asNames[0]) {
            if (sInitials.size() == 2) break;
            if (IsLetter(static_cast<unsigned char>(ch))) sInitials += Upper(static_cast<unsigned char>(ch));
        }
    }
    return " " + sInitials + "> ";
}

size_t QuotePrefixLength(std::string_view sLine)
{
    // Levels of quoting, each at most two blanks, up to three letters and '>'.
    size_t nEnd = 0;
    size_t i = 0;
    for (;;) {
        size_t j = i;
        while (j < sLine.size() && sLine[j] == ' ' && j - i < 2) ++j;
        size_t k = j;
        while (k < sLine.size() && k - j < 3 && IsLetter(static_cast<unsigned char>(sLine[k]))) ++k;
        if (k >= sLine.size() || sLine[k] != '>') break;
        i = nEnd = k + 1;
    }
    if (nEnd > 0 && nEnd < sLine.size() && sLine[nEnd] == ' ') ++nEnd;
    return nEnd;
}

std::vector<std::string> QuoteLinesFrom(std::string_view sOriginal, std::string_view sAuthor, BOOL bReWrap)
{
    const std::string sOwnPrefix = QuotePrefixFor(sAuthor);

    // The original's lines, as the reader sees them.
    std::vector<std::string> asLines;
    size_t nStart = 0;
    while (nStart < sOriginal.size()) {
        size_t nEnd = sOriginal.find('\n', nStart);
        if (nEnd == std::string_view::npos) nEnd = sOriginal.size();
        std::string_view sLine = sOriginal.substr(nStart, nEnd - nStart);
        if (!sLine.empty() && sLine.back() == '\r') sLine.remove_suffix(1);
        if (!IsControlLine(sLine)) asLines.push_back(Cleaned(sLine));
        nStart = nEnd + 1;
    }
    while (!asLines.empty() && asLines.back().empty()) asLines.pop_back();

    // Paragraphs: runs of lines that are not empty and carry the same prefix (none
    // counting as the one made for them).
    std::vector<std::string> asOut;
    asOut.reserve(asLines.size());
    size_t i = 0;
    while (i < asLines.size()) {
        if (asLines[i].empty()) {
            asOut.emplace_back();
            ++i;
            continue;
        }
        const size_t nOwn = QuotePrefixLength(asLines[i]);
        const std::string sPrefix = nOwn > 0 ? asLines[i].substr(0, nOwn) : sOwnPrefix;
        const std::string_view sKey = PrefixKey(nOwn > 0 ? std::string_view(asLines[i]).substr(0, nOwn) : "");
        size_t nLast = i;
        bool bTooLong = false;
        for (size_t j = i; j < asLines.size() && !asLines[j].empty(); ++j) {
            const size_t nThis = QuotePrefixLength(asLines[j]);
            if (PrefixKey(std::string_view(asLines[j]).substr(0, nThis)) != sKey) break;
            // A line that is nothing but its prefix is a blank line of the quote.
            if (nThis > 0 && nThis >= asLines[j].size()) {
                if (j == i) nLast = j;
                break;
            }
            nLast = j;
            const size_t nBody = asLines[j].size() - nThis;
            if (sPrefix.size() + nBody > kQuoteLineWidth) bTooLong = true;
        }
        if (bReWrap && bTooLong) {
            std::vector<std::string_view> asWords;
            for (size_t j = i; j <= nLast; ++j) {
                const std::string_view sLine(asLines[j]);
                for (std::string_view sWord : Words(sLine.substr(QuotePrefixLength(sLine)))) asWords.push_back(sWord);
            }
            const size_t nWidth = sPrefix.size() + 10 < kQuoteLineWidth ? kQuoteLineWidth - sPrefix.size() : 10;
            Wrap(sPrefix, asWords, nWidth, &asOut);
        } else {
            for (size_t j = i; j <= nLast; ++j)
                asOut.push_back(QuotePrefixLength(asLines[j]) > 0 ? asLines[j] : sOwnPrefix + asLines[j]);
        }
        i = nLast + 1;
    }
    return asOut;
}

// Reads a text file in text mode, up to the most a quote source takes; FALSE when it
// cannot be opened or read.
static BOOL ReadOriginal(const char *pszFilename, std::string *psText)
{
    psText->clear();
    FILE *pFile = pc_crt_fopen(pszFilename, "r");
    if (pFile == nullptr) return FALSE;
    // Room for the whole file at once, not twice its size from growing.
    if (fseek(pFile, 0, SEEK_END) == 0) {
        const long nSize = ftell(pFile);
        if (nSize > 0) psText->reserve(static_cast<size_t>(nSize) < kQuoteSourceMost ? static_cast<size_t>(nSize) : kQuoteSourceMost);
        rewind(pFile);
    }
    char achBuffer[8192];
    size_t nRead;
    while (psText->size() < kQuoteSourceMost && (nRead = fread(achBuffer, 1, sizeof achBuffer, pFile)) > 0)
        psText->append(achBuffer, nRead < kQuoteSourceMost - psText->size() ? nRead : kQuoteSourceMost - psText->size());
    const bool bFailed = ferror(pFile) != 0;
    fclose(pFile);
    return bFailed ? FALSE : TRUE;
}

void QuoteLoadSource(const char *pszMessageFile, std::string_view sAuthor)
{
    if (szQuoteFile[0] == '\0' || !ReadOriginal(szQuoteFile, &sQuoteOriginal)) ReadOriginal(pszMessageFile, &sQuoteOriginal);
    sQuoteAuthor = std::string(sAuthor);
    asQuoteLines.clear();
    bQuoteLinesMade = false;
    QuoteList = tPTListWindow{};
}

static const std::vector<std::string> &QuoteLines(void)
{
    if (!bQuoteLinesMade) {
        asQuoteLines = QuoteLinesFrom(sQuoteOriginal, sQuoteAuthor, bQuoteReWrap);
        std::string().swap(sQuoteOriginal);
        bQuoteLinesMade = true;
    }
    return asQuoteLines;
}

const std::vector<std::string> &QuoteSourceLines(void)
{
    return QuoteLines();
}

// Enter: the marked lines in order (their marks then cleared), or else the highlighted
// one, after which the highlight moves on. FALSE when the editor cannot go on.
static BOOL InsertChosen(tPTEditState *pEditor)
{
    std::string sLines;
    bool bFirst = true;
    const DWORD dwMarked = pt_list_marked_count(&QuoteList);
    for (DWORD dwItem = 0; dwItem < QuoteList.dwItemCount; ++dwItem) {
        if (dwMarked > 0 ? !pt_list_is_marked(&QuoteList, dwItem) : dwItem != QuoteList.dwCurrent) continue;
        if (!bFirst) sLines += '\n';
        bFirst = false;
        sLines += asQuoteLines[dwItem];
    }
    const INT16 nResult = pt_edit_insert_lines(pEditor, sLines.c_str());
    if (nResult == EDIT_FAILED) return FALSE;
    if (nResult != EDIT_INSERTED) {
        pt_list_move_to(&QuoteList, QuoteList.dwCurrent);   // the cursor back in the window
        return TRUE;
    }
    if (dwMarked > 0)
        pt_list_mark_all(&QuoteList, FALSE);
    else
        pt_list_move_to(&QuoteList, QuoteList.dwCurrent + 1);
    return TRUE;
}

void QuoteWindow(tPTEditState *pEditor, INT16 nAreaLeft, INT16 nAreaTop, INT16 nAreaRight, INT16 nAreaBottom)
{
    if (QuoteLines().empty()) {
        pt_show_notice("There is nothing to quote.");
        return;
    }
    // The lower part of the editing area, title row and all, leaving the upper part to
    // the text; sized from the area, whatever its rows.
    const INT16 nAreaRows = static_cast<INT16>(nAreaBottom - nAreaTop + 1);
    if (nAreaRows < 3) return;
    INT16 nWindowRows = static_cast<INT16>(nAreaRows / 2 + 1);
    if (nWindowRows > nAreaRows - 1) nWindowRows = static_cast<INT16>(nAreaRows - 1);

    QuoteList.nLeft = nAreaLeft;
    QuoteList.nRight = nAreaRight;
    QuoteList.nTop = static_cast<INT16>(nAreaBottom - nWindowRows + 1);
    QuoteList.nBottom = nAreaBottom;
    QuoteList.pszTitle = " Quote  [Enter] insert  [Space] mark  [A]ll  [N]one  [Esc] close";
    QuoteList.btTitleColour = btQuoteTitleColor;
    QuoteList.btTextColour = btQuoteTextColor;
    QuoteList.btHighlightColour = btQuoteHighlightColor;
    QuoteList.btMarkColour = btQuoteMarkColor;
    QuoteList.bMarking = TRUE;
    QuoteList.dwItemCount = static_cast<DWORD>(asQuoteLines.size());
    QuoteList.pfItem = QuoteItem;
    QuoteList.pContext = nullptr;

    const INT16 nAttrib = pt_control.pt_cur_attrib;
    pt_edit_limit_area(pEditor, static_cast<INT16>(QuoteList.nTop - 1));
    if (!pt_list_open(&QuoteList)) {
        pt_edit_limit_area(pEditor, 0);
        return;
    }
    BOOL bGoOn = TRUE;
    while (bGoOn) {
        tPTInputEvent Event;
        switch (pt_list_run(&QuoteList, &Event)) {
        case LIST_CHOOSE:
            pt_set_attrib(nAttrib);
            bGoOn = InsertChosen(pEditor);
            break;
        case LIST_CLOSE:
            bGoOn = FALSE;
            break;
        default:
            if (Event.nType == kPTEventCharacter && Event.chCode == 0x11) bGoOn = FALSE;   // Ctrl-Q
            break;
        }
    }
    pt_list_close(&QuoteList);
    pt_set_attrib(nAttrib);
    pt_edit_limit_area(pEditor, 0);
}

static bool SameText(const char *pszA, const char *pszB)
{
    for (; *pszA != '\0' && *pszB != '\0'; ++pszA, ++pszB)
        if (toupper(static_cast<unsigned char>(*pszA)) != toupper(static_cast<unsigned char>(*pszB))) return false;
    return *pszA == *pszB;
}

BOOL QuoteConfigKeyword(const char *pszKeyword, const char *pszValue)
{
    auto Is = [&](const char *pszName) { return SameText(pszKeyword, pszName); };
    if (Is("QuoteFile")) {
        if (strlen(pszValue) >= sizeof szQuoteFile)
            pt_config_report("is too long a file name:", pszValue);
        else
            PTStringCopy(szQuoteFile, pszValue, static_cast<INT16>(sizeof szQuoteFile));
    } else if (Is("QuoteStart")) {
        if (SameText(pszValue, "Text"))
            QuoteStart = QUOTE_START_TEXT;
        else if (SameText(pszValue, "Window"))
            QuoteStart = QUOTE_START_WINDOW;
        else
            pt_config_report("expects Text or Window, not", pszValue);
    } else if (Is("QuoteReWrap")) {
        pt_config_flag(pszValue, &bQuoteReWrap);
    } else if (Is("QuoteWindowTitleColour")) {
        pt_config_colour(pszValue, &btQuoteTitleColor);
    } else if (Is("QuoteWindowTextColour")) {
        pt_config_colour(pszValue, &btQuoteTextColor);
    } else if (Is("QuoteWindowHighlightColour")) {
        pt_config_colour(pszValue, &btQuoteHighlightColor);
    } else if (Is("QuoteWindowMarkColour")) {
        pt_config_colour(pszValue, &btQuoteMarkColor);
    } else {
        return FALSE;
    }
    return TRUE;
}
