// Spell checking with the distribution's Hunspell dictionaries: finding the dictionary,
// the words of a message that are checked, the caller's own word list, and the message's
// code page 437 against the dictionary's character set.
#include "app/spell.h"
#include "app/draft.h"

#include <hunspell.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "kit/kernel/ptutil.h"
#include "pc/crt.h"
#include "pc/env.h"

// Finds words a dictionary does not know and keeps the caller's additions. ScanWords cuts the text
// into words, and SpellNextUnknown passes each to SpellKnows, which asks the ignored words and the
// caller's list before Hunspell. They share the one tSpellState, which SpellReady fills on first
// use; until then SpellKnows takes every word as known and SpellSuggest returns nothing. Words are
// code page 437 here, the dictionary's character set at Hunspell and UTF-8 in the list file, so
// each crossing goes through a tConverter. SpellAddWord rewrites the whole list file from the
// lines LoadWordList kept.
char szSpellDictionary[256] = "en_US";
char szSpellWordsDirectory[256];
BOOL bSpellCheckOnSend;

namespace {

constexpr size_t kMaxSuggestions = 8;
// A word list is a few thousand words at most; a file past this is no list of ours, and
// is neither read further nor written.
constexpr size_t kMaxListBytes = 1024 * 1024;
// Measured on the UTF-8 line of the list file. A longer line is not taken as a word, but it stays
// in asListLines and is written back.
constexpr size_t kMaxWordBytes = 100;
// The distribution's dictionary directories, searched after those DICPATH names.
constexpr const char *apszDictionaryDirs[] = {"/usr/share/hunspell", "/usr/share/myspell",
                                              "/usr/share/myspell/dicts"};

// One conversion between two character sets; closed with the state.
struct tConverter {
    // The value iconv_open returns on failure also stands for "not open", so Close can be called
    // on a converter that never opened, and more than once.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool Open(const char *pszTo, const char *pszFrom)
    {
        cd = iconv_open(pszTo, pszFrom);
        return cd != reinterpret_cast<iconv_t>(-1);
    }
    void Close()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
        cd = reinterpret_cast<iconv_t>(-1);
    }
    // Converts the whole string or returns false; after false *psOut may hold the part done so
    // far, so callers use it only on true. An empty string converts to an empty string.
    bool Convert(const std::string &sIn, std::string *psOut) const
    {
        psOut->clear();
        if (cd == reinterpret_cast<iconv_t>(-1))
            return false;
        // Puts the descriptor back in its initial state, so that a conversion that stopped halfway
        // leaves nothing behind for the next word.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a pointer to non-const input, so it works on a copy.
        std::string sIn2 = sIn;
        char *pchIn = sIn2.data();
        size_t nInLeft = sIn2.size();
        char achOut[256];
        while (nInLeft > 0) {
            char *pchOut = achOut;
            size_t nOutLeft = sizeof achOut;
            // E2BIG only means that achOut is full: what was written is appended and the loop goes
            // on with the rest of the input. Other errors are characters that are invalid, cut
            // short or absent from the target set.
            const size_t nResult = iconv(cd, &pchIn, &nInLeft, &pchOut, &nOutLeft);
            psOut->append(achOut, sizeof achOut - nOutLeft);
            if (nResult == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
            // A character that has only a stand-in on the other side is no match either.
            if (nResult != static_cast<size_t>(-1) && nResult > 0)
                return false;
        }
        return true;
    }
};

// All that lasts between calls. SpellUnload must destroy the handle and close the four converters
// by hand, as nothing here has a destructor that does it.
struct tSpellState {
    BOOL bTried = FALSE;
    Hunhandle *pHandle = nullptr;
    tConverter ToDictionary, FromDictionary, ToUtf8, FromUtf8;
    std::string sUnavailable;
    std::unordered_set<std::string> Ignored;   // code page 437
    std::unordered_set<std::string> Own;       // the caller's list, code page 437
    // Lines that are too long or cannot be converted are kept here too, so that rewriting the file
    // does not drop them.
    std::vector<std::string> asListLines;      // the list file's lines as they are (UTF-8)
    BOOL bListTooBig = FALSE;
};

tSpellState &State()
{
    static tSpellState &state = *new tSpellState;   // outlives exit and the kit's last output
    return state;
}

// ---- Settings ------------------------------------------------------------------------

bool SameWord(const char *pszA, const char *pszB)
{
    // Setting bit 0x20 makes the two cases of a letter equal, which is enough for keywords made of
    // letters. Both strings must end together: "SpellCheck" does not match "SpellCheckOnSend",
    // because the end of one meets the "O" of the other.
    for (; *pszA != '\0' && *pszB != '\0'; ++pszA, ++pszB)
        if ((*pszA | 0x20) != (*pszB | 0x20))
            return false;
    return *pszA == *pszB;
}

// N comes from the array itself, so the limit follows its size: 255 characters fit in a 256-byte
// setting, with the terminator. A refused value leaves the setting as it was.
template <size_t N> void TakePath(char (&szSetting)[N], const char *pszValue)
{
    if (pszValue[0] == '\0')
        pt_config_report("needs a value", nullptr);
    else if (strlen(pszValue) >= N)
        pt_config_report("is too long:", pszValue);
    else
        PTStringCopy(szSetting, pszValue, static_cast<INT16>(N));
}

// ---- Finding and loading the dictionary ------------------------------------------------

bool IsFile(const std::string &sPath)
{
    // With the error_code form a path that cannot be examined counts as no file instead of
    // throwing.
    std::error_code Error;
    return std::filesystem::is_regular_file(sPath, Error);
}

// The .aff and .dic pair the setting names; FALSE when either is missing.
bool FindDictionary(const char *pszSetting, std::string *psAff, std::string *psDic)
{
    // A slash makes the setting a path, which is the only candidate then; without one it is a name
    // tried in each directory in turn. The first candidate with both files wins, and the two must
    // stand side by side: an .aff in one directory is not joined with a .dic from another.
    std::string sBase = pszSetting;
    if (sBase.empty())
        return false;
    std::vector<std::string> asCandidates;
    if (sBase.find('/') != std::string::npos) {
        // The extension is cut so that either file of the pair can be named: "/srv/dict/en_GB.dic"
        // becomes "/srv/dict/en_GB", and both names are built from that again below.
        for (const char *pszExt : {".dic", ".aff"})
            if (sBase.size() > 4 && sBase.compare(sBase.size() - 4, 4, pszExt) == 0)
                sBase.resize(sBase.size() - 4);
        asCandidates.push_back(sBase);
    } else {
        if (const char *pszPath = pc_dos_getenv("DICPATH")) {
            const std::string sPath = pszPath;
            // Splits at the colons and passes over empty entries. With "/a:/b" the entries start
            // at 0 and 3; after the second, nStart is 6, past the size of 5, and the loop ends.
            for (size_t nStart = 0; nStart <= sPath.size();) {
                size_t nEnd = sPath.find(':', nStart);
                if (nEnd == std::string::npos)
                    nEnd = sPath.size();
                if (nEnd > nStart)
                    asCandidates.push_back(sPath.substr(nStart, nEnd - nStart) + "/" + sBase);
                nStart = nEnd + 1;
            }
        }
        for (const char *pszDir : apszDictionaryDirs)
            asCandidates.push_back(std::string(pszDir) + "/" + sBase);
    }
    for (const std::string &sCandidate : asCandidates) {
        if (IsFile(sCandidate + ".aff") && IsFile(sCandidate + ".dic")) {
            *psAff = sCandidate + ".aff";
            *psDic = sCandidate + ".dic";
            return true;
        }
    }
    return false;
}

// The dictionary's SET as the C library's converter names it.
std::string ConverterName(const char *pszSet)
{
    // A dictionary that names no set is taken as ISO8859-1, Hunspell's own default. The prefix cut
    // below is 10 characters long, so "microsoft-cp1251" becomes "cp1251".
    std::string sName = pszSet != nullptr && pszSet[0] != '\0' ? pszSet : "ISO8859-1";
    if (sName.rfind("microsoft-", 0) == 0)
        sName = sName.substr(10);
    if (sName == "TIS620-2533")
        sName = "TIS-620";
    return sName;
}

bool Load(tSpellState &s)
{
    std::string sAff, sDic;
    if (!FindDictionary(szSpellDictionary, &sAff, &sDic))
        return false;
    s.pHandle = Hunspell_create(sAff.c_str(), sDic.c_str());
    if (s.pHandle == nullptr)
        return false;
    const std::string sSet = ConverterName(Hunspell_get_dic_encoding(s.pHandle));
    // All four directions must open, or the dictionary is not used at all. The handle exists
    // already at this point, so SpellUnload is called to destroy it and to close the converters
    // that did open.
    if (!s.ToDictionary.Open(sSet.c_str(), "CP437") || !s.FromDictionary.Open("CP437", sSet.c_str()) ||
        !s.ToUtf8.Open("UTF-8", "CP437") || !s.FromUtf8.Open("CP437", "UTF-8")) {
        SpellUnload();
        return false;
    }
    return true;
}

// Needs a loaded handle. Own is filled first and without condition, so a word that the
// dictionary's character set cannot hold is still known; Hunspell gets the word only when it
// converts exactly.
void AddToDictionary(tSpellState &s, const std::string &sCp437)
{
    s.Own.insert(sCp437);
    std::string sDictionary;
    if (s.ToDictionary.Convert(sCp437, &sDictionary))
        Hunspell_add(s.pHandle, sDictionary.c_str());
}

// Runs after Load, since it needs the handle and the UTF-8 converter. A caller without a name or
// without a file simply starts with an empty list.
void LoadWordList(tSpellState &s)
{
    const std::string sPath = SpellWordListPath();
    if (sPath.empty())
        return;
    FILE *pFile = pc_crt_fopen(sPath.c_str(), "rb");
    if (pFile == nullptr)
        return;
    std::string sLine;
    size_t nRead = 0;
    // The second half of the condition lets a last line without a newline through: for "abc" at
    // the end of the file, EOF comes while sLine still holds it, so the body runs once more to
    // store it and then breaks.
    for (int nChar; (nChar = fgetc(pFile)) != EOF || !sLine.empty();) {
        // The words read up to here stay in use, but asListLines is now incomplete. bListTooBig
        // makes SpellAddWord refuse to write, which would otherwise cut the file down to this
        // part.
        if (++nRead > kMaxListBytes) {
            s.bListTooBig = TRUE;
            break;
        }
        if (nChar != EOF && nChar != '\n') {
            sLine.push_back(static_cast<char>(nChar));
            continue;
        }
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        s.asListLines.push_back(sLine);
        std::string sCp437;
        if (!sLine.empty() && sLine.size() <= kMaxWordBytes && s.FromUtf8.Convert(sLine, &sCp437))
            AddToDictionary(s, sCp437);
        sLine.clear();
        if (nChar == EOF)
            break;
    }
    fclose(pFile);
}

// ---- The words of the text ---------------------------------------------------------------

constexpr bool IsUpper(BYTE ch)
{
    // The codes from 0x80 up are the accented capitals of code page 437. They matter to
    // WordIsChecked, which passes over words without a lower-case letter.
    return (ch >= 'A' && ch <= 'Z') || ch == 0x80 || ch == 0x8E || ch == 0x8F || ch == 0x90 ||
           ch == 0x92 || ch == 0x99 || ch == 0x9A || ch == 0xA5;
}

constexpr bool IsLower(BYTE ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 0x81 && ch <= 0x8D) || ch == 0x91 ||
           (ch >= 0x93 && ch <= 0x98) || (ch >= 0xA0 && ch <= 0xA4) || ch == 0xE1;
}

constexpr bool IsLetter(BYTE ch) { return IsUpper(ch) || IsLower(ch); }
constexpr bool IsDigit(BYTE ch) { return ch >= '0' && ch <= '9'; }
constexpr bool IsBreak(BYTE ch) { return ch == '\r' || ch == '\n'; }
// 0x8D is also in the range IsLower takes. ScanWords splits at blanks before it looks at letters,
// so there it always separates words and is never part of one.
constexpr bool IsBlank(BYTE ch) { return ch == ' ' || ch == '\t' || ch == 0x8D || ch == 0xFF; }

// Plain char may be signed, and codes from 0x80 up would then be negative and miss every
// comparison with the letter ranges.
BYTE At(const char *psz, size_t n) { return static_cast<BYTE>(psz[n]); }

// A line that is not the caller's prose: a quote ("CB> ", "> "), a kludge (^A), or a
// control line the mail system writes (SEEN-BY, the tear line, the origin line).
bool LineIsSkipped(const char *pszLine)
{
    // pszLine points into the whole text and is not ended at the line break, so the prefixes are
    // compared by length.
    if (pszLine[0] == 0x01 || strncmp(pszLine, "SEEN-BY:", 8) == 0 || strncmp(pszLine, "--- ", 4) == 0 ||
        strcmp(pszLine, "---") == 0 || strncmp(pszLine, " * Origin:", 10) == 0)
        return true;
    size_t n = 0;
    while (At(pszLine, n) == ' ' || At(pszLine, n) == '\t')
        ++n;
    // Up to five letters or digits may stand before the '>'. "CB> " is a quote with the '>' at the
    // third place, while "Hello world" stops at the blank after five letters and is prose.
    for (int nInitials = 0; nInitials <= 5; ++nInitials, ++n) {
        if (At(pszLine, n) == '>')
            return true;
        if (!IsLetter(At(pszLine, n)) && !IsDigit(At(pszLine, n)))
            return false;
    }
    return false;
}

// An address (mail, web, a file or host name), whose parts are not words.
bool TokenIsAddress(const char *pch, size_t nLength)
{
    // Punctuation at the end belongs to the sentence and is cut first: "end." has no dot left and
    // is a word, while "file.txt," still has one inside and is an address. A dot counts only with
    // something on both sides of it.
    while (nLength > 0 && strchr(".,;:!?)]}\"'", pch[nLength - 1]) != nullptr)
        --nLength;
    const std::string_view Token(pch, nLength);
    if (Token.find('@') != std::string_view::npos || Token.find("://") != std::string_view::npos)
        return true;
    const size_t nDot = Token.find('.');
    return nDot != std::string_view::npos && nDot > 0 && nDot + 1 < Token.size();
}

// One digit anywhere rules the word out. It then needs two letters and a lower-case one: "BBS" and
// "I" are passed over, "don't" is checked.
bool WordIsChecked(const char *pch, size_t nLength)
{
    size_t nLetters = 0;
    bool bLower = false;
    for (size_t i = 0; i < nLength; ++i) {
        const BYTE ch = static_cast<BYTE>(pch[i]);
        if (IsDigit(ch))
            return false;
        if (IsLetter(ch))
            ++nLetters;
        bLower |= IsLower(ch);
    }
    return nLetters > 1 && bLower;
}

constexpr bool IsWordChar(BYTE ch) { return IsLetter(ch) || IsDigit(ch) || ch == '\''; }

// Walks the words to be checked from the start of the line that holds nFrom; the first
// at or after nFrom that bAccept takes is the answer.
template <typename F> BOOL ScanWords(const char *pszText, size_t nFrom, tSpellWord *pWord, F bAccept)
{
    const size_t nTextLength = strlen(pszText);
    if (nFrom > nTextLength)
        return FALSE;
    // Goes back to the start of the line even when nFrom is in the middle of it, because
    // LineIsSkipped can tell a quote or a kludge only from the beginning.
    size_t nLine = nFrom;
    while (nLine > 0 && !IsBreak(At(pszText, nLine - 1)))
        --nLine;
    while (nLine < nTextLength) {
        size_t nEnd = nLine;
        while (nEnd < nTextLength && !IsBreak(At(pszText, nEnd)))
            ++nEnd;
        if (!LineIsSkipped(pszText + nLine)) {
            for (size_t nToken = nLine; nToken < nEnd;) {
                if (IsBlank(At(pszText, nToken))) {
                    ++nToken;
                    continue;
                }
                size_t nTokenEnd = nToken;
                while (nTokenEnd < nEnd && !IsBlank(At(pszText, nTokenEnd)))
                    ++nTokenEnd;
                // A token that ends at or before nFrom cannot hold an answer. The address test
                // needs the whole token, so it comes before the token is cut into words.
                if (nTokenEnd > nFrom && !TokenIsAddress(pszText + nToken, nTokenEnd - nToken)) {
                    for (size_t n = nToken; n < nTokenEnd;) {
                        if (!IsWordChar(At(pszText, n))) {
                            ++n;
                            continue;
                        }
                        size_t nWordEnd = n;
                        while (nWordEnd < nTokenEnd && IsWordChar(At(pszText, nWordEnd)))
                            ++nWordEnd;
                        size_t nStart = n;
                        // The scan moves on from the untrimmed end. Apostrophes are then cut from
                        // both ends, so 'hello' in single quotes is checked as hello, while the
                        // one inside "don't" stays.
                        n = nWordEnd;
                        while (nStart < nWordEnd && pszText[nStart] == '\'')
                            ++nStart;
                        while (nWordEnd > nStart && pszText[nWordEnd - 1] == '\'')
                            --nWordEnd;
                        // The start of the word decides: with "teh cat" and nFrom 3 the answer is
                        // "cat" at 4, and a word that nFrom falls inside is not returned.
                        if (nStart >= nFrom && WordIsChecked(pszText + nStart, nWordEnd - nStart)) {
                            const tSpellWord Word = {nStart, nWordEnd - nStart};
                            if (bAccept(Word)) {
                                *pWord = Word;
                                return TRUE;
                            }
                        }
                    }
                }
                nToken = nTokenEnd;
            }
        }
        nLine = nEnd;
        while (nLine < nTextLength && IsBreak(At(pszText, nLine)))
            ++nLine;
    }
    return FALSE;
}

}   // namespace

BOOL SpellConfigKeyword(const char *pszKeyword, const char *pszValue)
{
    if (SameWord(pszKeyword, "SpellDictionary")) {
        TakePath(szSpellDictionary, pszValue);
    } else if (SameWord(pszKeyword, "SpellWordsDirectory")) {
        TakePath(szSpellWordsDirectory, pszValue);
    } else if (SameWord(pszKeyword, "SpellCheckOnSend")) {
        pt_config_flag(pszValue, &bSpellCheckOnSend);
    } else {
        return FALSE;
    }
    return TRUE;
}

BOOL SpellReady(void)
{
    tSpellState &s = State();
    // A dictionary that was looked for and not found gives FALSE here without another search, as
    // pHandle is still null.
    if (s.bTried)
        return s.pHandle != nullptr;
    s.bTried = TRUE;
    if (!Load(s)) {
        s.sUnavailable = std::string("Spell checking is not available: no dictionary ") + szSpellDictionary +
                         " is installed.";
        pt_logfile_write(s.sUnavailable.c_str());
        return FALSE;
    }
    LoadWordList(s);
    return TRUE;
}

const char *SpellUnavailableText(void)
{
    return State().sUnavailable.c_str();
}

void SpellUnload(void)
{
    tSpellState &s = State();
    if (s.pHandle != nullptr)
        Hunspell_destroy(s.pHandle);
    // Cleared at once, since SpellKnows, SpellSuggest and SpellAddWord take a non-null handle as a
    // loaded dictionary. Words given to Hunspell_add went with the handle; those in the list file
    // come back with the next LoadWordList.
    s.pHandle = nullptr;
    for (tConverter *p : {&s.ToDictionary, &s.FromDictionary, &s.ToUtf8, &s.FromUtf8})
        p->Close();
    s.bTried = FALSE;
    s.sUnavailable.clear();
    s.Ignored.clear();
    s.Own.clear();
    s.asListLines.clear();
}

BOOL SpellNextWord(const char *pszText, size_t nFrom, tSpellWord *pWord)
{
    return ScanWords(pszText, nFrom, pWord, [](const tSpellWord &) { return true; });
}

BOOL SpellNextUnknown(const char *pszText, size_t nFrom, tSpellWord *pWord)
{
    if (!SpellReady())
        return FALSE;
    // The word is copied out because the text has no terminator after it. SpellReady comes first
    // so that the dictionary is loaded by the time SpellKnows is asked.
    return ScanWords(pszText, nFrom, pWord, [pszText](const tSpellWord &Word) {
        return !SpellKnows(std::string(pszText + Word.nAt, Word.nLength));
    });
}

BOOL SpellKnows(const std::string &sWord)
{
    tSpellState &s = State();
    if (s.pHandle == nullptr)
        return TRUE;
    // Asked before the conversion, so that a word the dictionary's character set cannot hold is
    // known once the caller has ignored or added it. The match is byte for byte: "Teh" is not
    // covered by "teh".
    if (s.Ignored.count(sWord) != 0 || s.Own.count(sWord) != 0)
        return TRUE;
    std::string sDictionary;
    // A word the dictionary's character set cannot even spell is not one of its words.
    if (!s.ToDictionary.Convert(sWord, &sDictionary))
        return FALSE;
    return Hunspell_spell(s.pHandle, sDictionary.c_str()) != 0;
}

std::vector<std::string> SpellSuggest(const std::string &sWord)
{
    tSpellState &s = State();
    std::vector<std::string> asSuggestions;
    std::string sDictionary;
    if (s.pHandle == nullptr || !s.ToDictionary.Convert(sWord, &sDictionary))
        return asSuggestions;
    char **ppszList = nullptr;
    const int nCount = Hunspell_suggest(s.pHandle, &ppszList, sDictionary.c_str());
    // The limit counts the suggestions kept, so one that is left out makes room for a later one.
    for (int i = 0; i < nCount && asSuggestions.size() < kMaxSuggestions; ++i) {
        std::string sCp437;
        if (!s.FromDictionary.Convert(ppszList[i], &sCp437) || sCp437.empty())
            continue;
        // What a dictionary holds is shown to the caller: never a control byte.
        const bool bPrintable = std::all_of(sCp437.begin(), sCp437.end(), [](char ch) {
            return static_cast<BYTE>(ch) >= 0x20 && static_cast<BYTE>(ch) != 0x7F && ch != '\xFF';
        });
        if (bPrintable)
            asSuggestions.push_back(sCp437);
    }
    // Hunspell allocated the list, and it is freed with the full nCount even when the loop stopped
    // at eight.
    if (ppszList != nullptr)
        Hunspell_free_list(s.pHandle, &ppszList, nCount);
    return asSuggestions;
}

void SpellIgnore(const std::string &sWord)
{
    State().Ignored.insert(sWord);
}

std::string SpellWordListPath(void)
{
    // A name without a letter or a digit gets no list.
    BOOL bNamed = FALSE;
    // Only ASCII letters and digits count. A name of nothing else would become all underscores in
    // the file name, and different callers could then share one list.
    for (const char *pch = pt_control.user_name; *pch != '\0'; ++pch)
        bNamed = bNamed || IsDigit(static_cast<BYTE>(*pch)) ||
                 ((*pch | 0x20) >= 'a' && (*pch | 0x20) <= 'z');
    if (!bNamed)
        return "";
    const std::string sName = CallerFileName(pt_control.user_name);
    std::string sDir = szSpellWordsDirectory;
    if (sDir.empty()) {
        const char *pszState = pc_dos_getenv("XDG_STATE_HOME");
        const char *pszHome = pc_dos_getenv("HOME");
        // A relative XDG_STATE_HOME is passed over and HOME is tried. With HOME as /home/bbs the
        // directory is /home/bbs/.local/state/quillet/words.
        if (pszState != nullptr && pszState[0] == '/')
            sDir = std::string(pszState) + "/quillet/words";
        else if (pszHome != nullptr && pszHome[0] != '\0')
            sDir = std::string(pszHome) + "/.local/state/quillet/words";
        else
            return "";
    }
    return sDir + "/" + sName;
}

BOOL SpellAddWord(const std::string &sWord)
{
    tSpellState &s = State();
    if (s.pHandle == nullptr)
        return FALSE;
    // Done before anything that can fail, so the word is known for the rest of the call whether or
    // not it reaches the file.
    AddToDictionary(s, sWord);
    const std::string sPath = SpellWordListPath();
    std::string sUtf8;
    if (sPath.empty() || !s.ToUtf8.Convert(sWord, &sUtf8)) {
        errno = EINVAL;
        return FALSE;
    }
    if (s.bListTooBig) {
        errno = EFBIG;
        return FALSE;
    }
    // Made for the caller alone: a new directory 0700, a new file 0600; one that is there
    // keeps its mode, owner and links (the file is replaced as the message files are).
    std::error_code Error;
    const std::filesystem::path Dir = std::filesystem::path(sPath).parent_path();
    if (!std::filesystem::exists(Dir, Error)) {
        std::filesystem::create_directories(Dir, Error);
        if (Error) {
            errno = Error.value();
            return FALSE;
        }
        std::filesystem::permissions(Dir, std::filesystem::perms::owner_all, Error);
    }
    if (!std::filesystem::exists(sPath, Error)) {
        // The file is made empty first, so that its mode is already narrowed before any words are
        // written to it.
        std::ofstream(sPath, std::ios::app).close();
        std::filesystem::permissions(sPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     Error);
        if (Error) {
            errno = Error.value();
            return FALSE;
        }
    }
    // The line stays in memory if the writing below fails, so the next word added writes both.
    s.asListLines.push_back(sUtf8);
    errno = 0;
    FILE *pFile = pc_crt_fopen_atomic(sPath.c_str(), "wb");
    if (pFile == nullptr)
        return FALSE;
    for (const std::string &sLine : s.asListLines) {
        fwrite(sLine.data(), 1, sLine.size(), pFile);
        fputc('\n', pFile);
    }
    if (ferror(pFile)) {
        // Abandoning the file may change errno, and the caller is to see the error of the write.
        const int nError = errno;
        pc_crt_abandon(pFile);
        errno = nError;
        return FALSE;
    }
    // Buffered output may reach the disk only at fclose, so its result decides whether the word
    // was saved.
    return fclose(pFile) == 0;
}
