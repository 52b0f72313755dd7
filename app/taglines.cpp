// Taglines and the signature that Quillet adds to a message on Send: the two files its
// configuration names, what is read from them, the question and the list window, and the
// message as it is saved.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "app/quillet.h"
#include <portico/portico.h>
#include "pc/clock.h"
#include "pc/crt.h"

// Turns the editor's text into the text to save, adding a signature and a tagline only where it
// does not already end in them. MessageToSend drives it: it loads the signature, and when the text
// has no tagline and the file offers some, it asks, then takes one from the list or by the clock.
// ComposeMessage then puts the parts in their fixed order: body, signature, tagline. The two file
// names are shared state that TaglineConfigKeyword fills, so the configuration must be read before
// the first MessageToSend. A file that is unnamed or cannot be opened counts as an empty one.
std::string sTaglineFile;
std::string sSignatureFile;

namespace {

constexpr size_t kMaxTaglines = 5000;
constexpr size_t kMaxTaglineLength = 76;   // "... " and the tagline fill a screen line
constexpr size_t kMaxSignatureLines = 10;
constexpr size_t kMaxSignatureLength = 79;
constexpr long kMaxBytesRead = 4L * 1024 * 1024;   // however big the file, no more is looked at
// Written by ComposeMessage and looked for by SplitTagline. If the two differed, a text that
// already has its tagline would be given a second one.
constexpr const char *kTaglineMark = "... ";

// A character that may stand in the text: control characters (and DEL) never do; a tab is
// a space.
int Cleaned(int nChar)
{
    if (nChar == '\t') return ' ';
    if (nChar < 0x20 || nChar == 0x7F) return -1;
    return nChar;
}

// The file's lines, control characters taken out and each cut to nMaxLength, until
// nMaxLines are read or the file or the byte budget ends. Lines left empty are kept
// (with bKeepBlank) or skipped.
std::vector<std::string> ReadCleanLines(const std::string &sFile, size_t nMaxLines, size_t nMaxLength,
                                        bool bKeepBlank)
{
    std::vector<std::string> asLines;
    if (sFile.empty()) return asLines;
    FILE *pFile = pc_crt_fopen(sFile.c_str(), "r");
    if (pFile == nullptr) return asLines;
    std::string sLine;
    long lRead = 0;
    // Ends the current line. Trailing spaces go in both modes, leading ones only when blank lines
    // are skipped, so a signature keeps its indentation. A line of spaces alone counts as blank.
    auto Finish = [&] {
        while (!sLine.empty() && sLine.back() == ' ') sLine.pop_back();
        size_t nLead = 0;
        while (!bKeepBlank && nLead < sLine.size() && sLine[nLead] == ' ') ++nLead;
        sLine.erase(0, nLead);
        if (!sLine.empty() || bKeepBlank) asLines.push_back(sLine);
        sLine.clear();
    };
    // Both limits are tested before a character is read. Dropped characters count towards the byte
    // budget too, so one endless line cannot keep the loop going. nChar is an int so that EOF
    // stays distinct from the character 0xFF.
    for (int nChar; asLines.size() < nMaxLines && lRead < kMaxBytesRead && (nChar = fgetc(pFile)) != EOF; ++lRead) {
        if (nChar == '\n') {
            Finish();
            continue;
        }
        const int nKept = Cleaned(nChar);
        // The rest of an overlong line is read and dropped, not carried into a next line. The
        // carriage return of a CR LF pair is already gone, as a control character.
        if (nKept >= 0 && sLine.size() < nMaxLength) sLine.push_back(static_cast<char>(nKept));
    }
    // A last line without a line break still counts. After a final line break sLine is empty, and
    // no extra blank line is made.
    if (!sLine.empty() && asLines.size() < nMaxLines) Finish();
    fclose(pFile);
    return asLines;
}

std::string TrimEndBreaks(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The text without its last line when that line is a tagline.
bool SplitTagline(const std::string &sText, std::string *psBody)
{
    // Trimming first makes the last line one with text in it. "Hi\n\n... Bye\n" loses its final
    // break, the last line starts at 4, and the body becomes "Hi". A bare "... " is trimmed to
    // "..." and so is not taken for a tagline. *psBody is set only on TRUE.
    const std::string sTrimmed = TrimEndBreaks(sText);
    const size_t nBreak = sTrimmed.find_last_of("\r\n");
    const size_t nLineStart = nBreak == std::string::npos ? 0 : nBreak + 1;
    if (sTrimmed.compare(nLineStart, strlen(kTaglineMark), kTaglineMark) != 0) return false;
    *psBody = TrimEndBreaks(sTrimmed.substr(0, nLineStart));
    return true;
}

bool EndsWith(const std::string &s, const std::string &sEnd)
{
    // The size test must come first, as the subtraction would wrap round for a shorter s.
    return s.size() >= sEnd.size() && s.compare(s.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

}   // namespace

BOOL TaglineConfigKeyword(const char *pszKeyword, const char *pszValue)
{
    static const struct {
        const char *pszName;
        std::string *psValue;
    } aKeywords[] = {{"TaglineFile", &sTaglineFile}, {"SignatureFile", &sSignatureFile}};
    for (const auto &Keyword : aKeywords) {
        if (strcasecmp(pszKeyword, Keyword.pszName) == 0) {
            *Keyword.psValue = pszValue;
            return TRUE;
        }
    }
    return FALSE;
}

std::vector<std::string> LoadTaglines(const std::string &sFile)
{
    return ReadCleanLines(sFile, kMaxTaglines, kMaxTaglineLength, false);
}

std::string LoadSignature(const std::string &sFile, const char *pszName)
{
    // Blank lines before the signature do not count among its ten.
    std::vector<std::string> asLines = ReadCleanLines(sFile, 64, kMaxSignatureLength, true);
    while (!asLines.empty() && asLines.front().empty()) asLines.erase(asLines.begin());
    if (asLines.size() > kMaxSignatureLines) asLines.resize(kMaxSignatureLines);
    while (!asLines.empty() && asLines.back().empty()) asLines.pop_back();
    std::string sName;
    // pszName must not be null. Without the cast, a character above 0x7F could be negative where
    // char is signed, and would be dropped as a control character.
    for (const char *pch = pszName; *pch != '\0'; ++pch)
        if (Cleaned(static_cast<unsigned char>(*pch)) >= 0) sName += *pch;
    std::string sSignature;
    for (const std::string &sLine : asLines) {
        if (!sSignature.empty()) sSignature += '\n';
        std::string sFilled = sLine;
        // The search goes on behind the inserted name, so a name that itself holds %NAME% is not
        // filled in again and the loop ends. The line was cut to its length before this, so a long
        // name can make it longer than that.
        for (size_t n = sFilled.find("%NAME%"); n != std::string::npos; n = sFilled.find("%NAME%", n + sName.size()))
            sFilled.replace(n, 6, sName);
        sSignature += sFilled;
    }
    return sSignature;
}

bool HasTagline(const std::string &sText)
{
    std::string sBody;
    return SplitTagline(sText, &sBody);
}

bool HasSignature(const std::string &sText, const std::string &sSignature)
{
    if (sSignature.empty()) return false;
    std::string sBody;
    // The signature stands before a tagline, so the comparison is made with the tagline taken off.
    if (!SplitTagline(sText, &sBody)) sBody = TrimEndBreaks(sText);
    return EndsWith(sBody, TrimEndBreaks(sSignature));
}

std::string ComposeMessage(const std::string &sText, const std::string &sSignature, const std::string &sTagline)
{
    const bool bSign = !sSignature.empty() && !HasSignature(sText, sSignature);
    const bool bTag = !sTagline.empty() && !HasTagline(sText);
    // With nothing to add the text is returned unchanged, its trailing breaks included. Otherwise
    // it is trimmed and ends in exactly one line break.
    if (!bSign && !bTag) return sText;
    std::string sOut = TrimEndBreaks(sText);
    if (bSign) {
        // Before a tagline the text already has.
        std::string sBody;
        std::string sOldTag;
        // The old tagline is lifted off and put back behind the signature: "Hi\n... Old" signed
        // "Ann" becomes "Hi\n\nAnn\n\n... Old\n". When the tagline is the whole text, find_last_of
        // gives npos, and npos + 1 is 0, the start.
        if (SplitTagline(sText, &sBody)) {
            sOldTag = sOut.substr(sOut.find_last_of("\r\n") + 1);
            sOut = sBody;
        }
        sOut += (sOut.empty() ? "" : "\n\n") + sSignature;
        if (!sOldTag.empty()) sOut += "\n\n" + sOldTag;
    }
    if (bTag) sOut += (sOut.empty() ? "" : "\n\n") + std::string(kTaglineMark) + sTagline;
    return sOut + "\n";
}

// ---- Asking on Send ----------------------------------------------------------------------

char AskAddTagline(void)
{
    static const char szQuestion[] = "Add a tagline? [Y/n/R]";
    // sizeof counts the terminating zero, hence the - 1; the 4 leaves two columns on each side.
    // The question's 22 characters give a width of 26 and a left edge of 28, so the window covers
    // columns 28 to 53 of 80.
    constexpr INT16 nWidth = sizeof szQuestion - 1 + 4;
    constexpr INT16 nLeft = (80 - nWidth) / 2 + 1;
    const INT16 nTop = 13;
    const INT16 nOldAttrib = pt_control.pt_cur_attrib;
    tPTWindowRecord *pWindow = pt_window_create(nLeft, nTop, nLeft + nWidth - 1, nTop + 2, nullptr,
                                                pt_control.pt_menu_border_col, pt_control.pt_menu_title_col,
                                                pt_control.pt_menu_text_col, 0);
    pt_set_attrib(pt_control.pt_menu_text_col);
    pt_set_cursor(nTop + 1, nLeft + 2);
    pt_disp_str(szQuestion);
    const char chAnswer = pt_get_answer("YyNnRr\r\x1b");
    if (pWindow != nullptr) pt_window_remove(pWindow);
    if (nOldAttrib >= 0) pt_set_attrib(static_cast<BYTE>(nOldAttrib));
    // Escape declines, while Enter falls through to the capital Y of the question.
    if (chAnswer == 'n' || chAnswer == 'N' || chAnswer == '\x1b') return 'N';
    if (chAnswer == 'r' || chAnswer == 'R') return 'R';
    return 'Y';
}

// Returns the index of the chosen tagline, or -1 when the list is empty, cannot be opened or is
// left without a choice.
int PickTagline(const std::vector<std::string> &asTaglines)
{
    if (asTaglines.empty()) return -1;
    const INT16 nOldAttrib = pt_control.pt_cur_attrib;
    // Across the screen's width (so that the caller's terminal can scroll it), as many
    // rows of the editing area as the list needs, above the status line.
    const INT16 nAreaTop = 7, nAreaBottom = static_cast<INT16>(pt_screen_rows() - 2);
    tPTListWindow List{};
    List.nLeft = 1;
    List.nRight = 80;
    List.nBottom = nAreaBottom;
    // On 25 rows the area runs from 7 to 23: 16 or more taglines fill it, and 5 start it at row
    // 18, one row more than the items need. Comparing as size_t first means that only a small
    // count is narrowed to INT16.
    List.nTop = asTaglines.size() >= static_cast<size_t>(nAreaBottom - nAreaTop)
                    ? nAreaTop
                    : static_cast<INT16>(nAreaBottom - static_cast<INT16>(asTaglines.size()));
    List.pszTitle = " Taglines: [Enter] picks one, [Esc] none ";
    List.btTitleColour = pt_control.pt_menu_title_col;
    List.btTextColour = pt_control.pt_menu_text_col;
    List.btHighlightColour = pt_control.pt_menu_highlight_col;
    List.btMarkColour = pt_control.pt_menu_highlight_col;
    List.dwItemCount = static_cast<DWORD>(asTaglines.size());
    // A lambda without captures can serve as a plain function pointer, so the vector comes in
    // through pContext. The returned text belongs to the vector, which must stay unchanged until
    // the list is closed.
    List.pfItem = [](void *pContext, DWORD dwItem, size_t *pnLength) {
        const std::string &s = (*static_cast<const std::vector<std::string> *>(pContext))[dwItem];
        *pnLength = s.size();
        return s.c_str();
    };
    List.pContext = const_cast<std::vector<std::string> *>(&asTaglines);
    if (!pt_list_open(&List)) return -1;
    int nPicked = -1;
    for (;;) {
        tPTInputEvent Event;
        const tPTListAction Action = pt_list_run(&List, &Event);
        if (Action == LIST_CHOOSE) {
            nPicked = static_cast<int>(List.dwCurrent);
            break;
        }
        if (Action == LIST_CLOSE) break;
    }
    pt_list_close(&List);
    if (nOldAttrib >= 0) pt_set_attrib(static_cast<BYTE>(nOldAttrib));
    return nPicked;
}

std::string MessageToSend(const char *pszText)
{
    // pszText must not be null.
    const std::string sText = pszText;
    const std::string sSignature = LoadSignature(sSignatureFile, pt_control.user_name);
    std::string sTagline;
    if (!HasTagline(sText)) {
        const std::vector<std::string> asTaglines = LoadTaglines(sTaglineFile);
        if (!asTaglines.empty()) {
            const char chAnswer = AskAddTagline();
            if (chAnswer == 'R') {
                // Any tagline will do: the clock's low bits pick it.
                const uint64_t uNow = pc_clock_ms();
                // The multiplication spreads neighbouring clock values over the list: with 10
                // taglines, clock values 1 and 2 pick entries 9 and 8. The remainder keeps the
                // index in range, and the list is known not to be empty here.
                sTagline = asTaglines[static_cast<size_t>(uNow * 2654435761u >> 7) % asTaglines.size()];
            } else if (chAnswer == 'Y') {
                const int nPicked = PickTagline(asTaglines);
                // Leaving the list without a choice keeps sTagline empty; the message still goes
                // on, with its signature.
                if (nPicked >= 0) sTagline = asTaglines[static_cast<size_t>(nPicked)];
            }
        }
    }
    return ComposeMessage(sText, sSignature, sTagline);
}
