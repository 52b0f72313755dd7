// The configuration file reader: the keywords of pt_cfg_text into the control record
// and the start-up globals, a custom drop file described with the pt_cfg_lines words,
// and the settings applied once start-up is done.
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/session/ptinex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/line.h"

namespace {

// Indexes into pt_cfg_text.
// clang-format off
enum tCfgKeyword : int {
    // Apply receives the position of the matched entry, so the order here follows that table. The
    // paging days take seven values, 5 to 11, of which the first and last have names;
    // kCfgMaximumDoorTime goes on at 12.
    kCfgNode, kCfgBBSDir, kCfgDoorDir, kCfgLogFileName, kCfgDisableLogging,
    kCfgSundayPagingHours, kCfgSaturdayPagingHours = kCfgSundayPagingHours + 6,
    kCfgMaximumDoorTime, kCfgSysopName, kCfgSystemName, kCfgSwappingDisable,
    kCfgSwappingDir, kCfgSwappingNoEMS, kCfgLockedBPS, kCfgSerialPort, kCfgCustomFileName,
    kCfgCustomFileLine, kCfgInactivityTimeout, kCfgPageDuration, kCfgChatUserColour,
    kCfgChatSysopColour, kCfgFileListTitleColour, kCfgFileListNameColour,
    kCfgFileListSizeColour, kCfgFileListDescriptionColour, kCfgFileListOfflineColour,
    kCfgPersonality, kCfgNoFossil, kCfgPortAddress, kCfgPortIRQ, kCfgReceiveBuffer,
    kCfgTransmitBuffer, kCfgPagePromptColour, kCfgLocalMode, kCfgPopupMenuTitleColour,
    kCfgPopupMenuBorderColour, kCfgPopupMenuTextColour, kCfgPopupMenuKeyColour,
    kCfgPopupMenuHighlightColour, kCfgPopupMenuHighKeyColour, kCfgNoFIFO,
    kCfgFIFOTriggerSize, kCfgDisableDTR, kCfgNoDTRDisable, kCfgCallerWait,
};
// clang-format on
static_assert(kCfgCallerWait == kPTNumCfgText - 1);

// Indexes into pt_cfg_lines: what one line of a custom drop file holds.
// clang-format off
enum tCfgLineType : BYTE {
    // These values are kept as bytes in Cfg.abtCustomLines, one for each CustomFileLine.
    // kLineIgnore has no case in TakeCustomValue, so its line is read and dropped, which keeps the
    // lines after it in step.
    kLineIgnore, kLineComPort, kLineFossilPort, kLineModemBPS, kLineLocalMode,
    kLineUserName, kLineUserFirstName, kLineUserLastName, kLineAlias, kLineHoursLeft,
    kLineMinutesLeft, kLineSecondsLeft, kLineANSI, kLineAVATAR, kLinePagePausing,
    kLineScreenLength, kLineScreenClearing, kLineSecurity, kLineCity, kLineNode,
    kLineSysopName, kLineSysopFirstName, kLineSysopLastName, kLineSystemName, kLineRIP,
};
// clang-format on
static_assert(kLineRIP == kPTNumCfgLines - 1);

// 255 characters and the terminator. ReadFile's message quotes the 255 as text, so the two have to
// change together.
constexpr size_t kLineSize = 256;
constexpr int kMaxCustomLines = 64;
constexpr int kMaxWarnings = 16;
constexpr size_t kWarningSize = 400;
constexpr DWORD kCustomDefaultBPS = 38400;   // a custom file that names a port but no speed

// What reading the file leaves for later steps: the place Report names, the settings
// ApplyAfterStartUp copies once pt_init has returned, the description ReadCustomFile follows, and
// the warnings for the log. A flag beside a value tells whether a valid line gave one.
struct tCfgState {
    char szFile[120];
    int nLine;
    const char *pszKeyword;   // as written in the file

    // Settings start-up fixes itself, applied once it is done.
    BOOL bInactivity;
    INT16 nInactivity;
    BOOL abPaging[7];
    INT16 anPageStart[7];
    INT16 anPageEnd[7];
    BOOL bPageDuration;
    BYTE btPageDuration;
    BOOL bNoDTRDisable;
    BOOL bLogWanted;

    // Used after the end of the configuration file, so CustomFileName may stand before or after
    // the CustomFileLine lines. Entry i of abtCustomLines says what line i + 1 of the drop file
    // holds.
    char szCustomFile[80];
    BYTE abtCustomLines[kMaxCustomLines];
    int nCustomLines;

    // The first 16 messages. Report still prints further ones on standard error but does not keep
    // them for the log.
    char aszWarnings[kMaxWarnings][kWarningSize];
    int nWarnings;
};

// Report takes the current line and keyword from here, not as arguments, so nLine and pszKeyword
// must be right whenever a value is being checked.
tCfgState Cfg;

// Changes a to z and nothing else, whatever the locale, so accented characters have to match
// exactly.
char UpperCase(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The loop stops at the first difference or at the end of pszA. Both strings must then be at their
// end, so "Node" does not match "NodeX".
BOOL SameText(const char *pszA, const char *pszB)
{
    for (; *pszA != '\0' && UpperCase(*pszA) == UpperCase(*pszB); ++pszA, ++pszB) {
    }
    return *pszA == '\0' && *pszB == '\0';
}

BOOL IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// The value as it may be shown back to the sysop: printable, and cut when long.
void Shown(const char *pszValue, char *pszOut, size_t nSize)
{
    size_t nUsed = 0;
    const char *pch = pszValue;
    // Stops while there is room for "..." and the terminator. Report passes 101, so a value of 97
    // characters is shown whole, and one of 98 as its first 97 and the dots.
    for (; *pch != '\0' && nUsed + 4 < nSize; ++pch) {
        // Unsigned, because a code page character above 7Fh would be negative in a signed char and
        // come out as a question mark.
        const unsigned char ch = static_cast<unsigned char>(*pch);
        pszOut[nUsed++] = (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
    }
    if (*pch != '\0') {
        std::memcpy(pszOut + nUsed, "...", 3);
        nUsed += 3;
    }
    pszOut[nUsed] = '\0';
}

// A problem with the file: told on standard error, and kept for the log file. The value
// (when there is one) is shown in quotes after the text.
void Report(const char *pszWhat, const char *pszValue = nullptr)
{
    char szValue[104] = "";
    if (pszValue != nullptr && pszValue[0] != '\0') {
        szValue[0] = ' ';
        szValue[1] = '"';
        // The 3 bytes held back are the blank and opening quote already stored and the closing
        // quote still to come; 2 + 101 + 1 fills the 104 exactly, terminator included.
        Shown(pszValue, szValue + 2, sizeof szValue - 3);
        std::strcat(szValue, "\"");
    }
    // Room for the longest file name, keyword, text and value together.
    char szMessage[kWarningSize];
    int nLength;
    if (Cfg.nLine == 0)
        nLength = std::snprintf(szMessage, sizeof szMessage, "%s%s", pszWhat, szValue);
    else if (Cfg.pszKeyword == nullptr)
        nLength = std::snprintf(szMessage, sizeof szMessage, "%s, line %d: %s%s; line ignored",
                                Cfg.szFile, Cfg.nLine, pszWhat, szValue);
    else
        nLength = std::snprintf(szMessage, sizeof szMessage, "%s, line %d: %s: %s%s; line ignored",
                                Cfg.szFile, Cfg.nLine, Cfg.pszKeyword, pszWhat, szValue);
    if (nLength < 0)
        return;
    std::fprintf(stderr, "%s: %s\n", pt_control.pt_prog_name, szMessage);
    if (Cfg.nWarnings < kMaxWarnings)
        PTStringCopy(Cfg.aszWarnings[Cfg.nWarnings++], szMessage, kWarningSize);
}

// ---- Values --------------------------------------------------------------------------

// A decimal (or, with nBase 16, hexadecimal: "0x" and a trailing 'h' allowed) whole
// number and nothing else, from lMin to lMax.
BOOL ParseNumber(const char *pszValue, long lMin, long lMax, long *plValue, int nBase = 10)
{
    const char *pch = pszValue;
    BOOL bNegative = FALSE;
    if (*pch == '-' || *pch == '+')
        bNegative = (*pch++ == '-');
    if (nBase == 16 && pch[0] == '0' && (pch[1] == 'x' || pch[1] == 'X'))
        pch += 2;
    long lValue = 0;
    BOOL bDigits = FALSE;
    for (;; ++pch) {
        const char ch = UpperCase(*pch);
        int nDigit;
        if (ch >= '0' && ch <= '9')
            nDigit = ch - '0';
        else if (nBase == 16 && ch >= 'A' && ch <= 'F')
            nDigit = ch - 'A' + 10;
        else
            break;
        bDigits = TRUE;
        // Tested before multiplying, so the result is at most 16 * 100000000 + 15, which fits a
        // 32-bit long. It also means that a decimal number above 1000000009 is refused whatever
        // lMax allows.
        if (lValue > 100000000L)
            return FALSE;
        lValue = lValue * nBase + nDigit;
    }
    // One trailing h is skipped, so 3F8, 0x3F8 and 3F8h all give 1016.
    if (nBase == 16 && UpperCase(*pch) == 'H')
        ++pch;
    // The number must reach the end of the string: "12 34", "5x" and an empty value are refused,
    // and *plValue keeps what it had.
    if (!bDigits || *pch != '\0')
        return FALSE;
    if (bNegative)
        lValue = -lValue;
    if (lValue < lMin || lValue > lMax)
        return FALSE;
    *plValue = lValue;
    return TRUE;
}

// Yes (1), No (0), or neither (-1). No value at all says yes.
int ParseYesNo(const char *pszValue)
{
    static constexpr const char *apszYes[] = {"", "YES", "Y", "TRUE", "ON", "1"};
    static constexpr const char *apszNo[] = {"NO", "N", "FALSE", "OFF", "0"};
    for (const char *psz : apszYes)
        if (SameText(pszValue, psz))
            return 1;
    for (const char *psz : apszNo)
        if (SameText(pszValue, psz))
            return 0;
    return -1;
}

// A colour in the words of pt_color_names; "on" may stand between the two colours.
BOOL ParseColour(const char *pszValue, BYTE *pbtColour)
{
    BOOL bColourWord = FALSE;
    const char *pch = pszValue;
    // Each word is checked before pt_color_config is given the whole value, so one unknown word,
    // as in "bright whit", refuses the line and leaves *pbtColour alone.
    while (*pch != '\0') {
        while (*pch == ' ' || *pch == '\t')
            ++pch;
        char szWord[kPTCfgEntryLength];
        size_t nLength = 0;
        for (; *pch != '\0' && *pch != ' ' && *pch != '\t'; ++pch)
            if (nLength + 1 < sizeof szWord)
                szWord[nLength++] = *pch;
        szWord[nLength] = '\0';
        if (nLength == 0 || SameText(szWord, "ON"))
            continue;
        BOOL bKnown = FALSE;
        for (int i = 0; i < kPTNumColorNames && !bKnown; ++i)
            if (SameText(szWord, pt_control.pt_color_names[i]))
                bKnown = TRUE;
        if (!bKnown)
            return FALSE;
        bColourWord = TRUE;
    }
    if (!bColourWord)
        return FALSE;
    *pbtColour = pt_color_config(pszValue);
    return TRUE;
}

// A time of day, H, HH:MM or H:MM; 24:00 only as the end of a window. Minutes after
// midnight.
BOOL ParseTimeOfDay(const char **ppch, BOOL bEnd, INT16 *pnMinutes)
{
    const char *pch = *ppch;
    int nHour = 0, nMinute = 0, nDigits = 0;
    // A third digit is read just so that it can be refused: "800" ends with nDigits at 3, while
    // "8" gives 480 minutes and "08:30" gives 510.
    for (; *pch >= '0' && *pch <= '9' && nDigits < 3; ++pch, ++nDigits)
        nHour = nHour * 10 + (*pch - '0');
    if (nDigits == 0 || nDigits > 2)
        return FALSE;
    if (*pch == ':') {
        ++pch;
        if (!(pch[0] >= '0' && pch[0] <= '5' && pch[1] >= '0' && pch[1] <= '9'))
            return FALSE;
        nMinute = (pch[0] - '0') * 10 + (pch[1] - '0');
        pch += 2;
    }
    const int nTotal = nHour * 60 + nMinute;
    // 1440 is the midnight that ends the day, so 24:00 can close a window but not open one. An
    // hour of 25 gives 1500 and is refused.
    if (nTotal > 1440 || (nTotal == 1440 && !bEnd) || (nHour == 24 && nMinute != 0))
        return FALSE;
    *pnMinutes = static_cast<INT16>(nTotal);
    *ppch = pch;
    return TRUE;
}

// "HH:MM HH:MM" or "HH:MM-HH:MM": the start and end of the paging window.
BOOL ParseHours(const char *pszValue, INT16 *pnStart, INT16 *pnEnd)
{
    const char *pch = pszValue;
    // ParseTimeOfDay moves pch past what it has read, so the same parser takes both ends. "08:00 -
    // 22:00" gives 480 and 1320; text after the end time refuses the value.
    if (!ParseTimeOfDay(&pch, FALSE, pnStart))
        return FALSE;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (*pch == '-')
        ++pch;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    return ParseTimeOfDay(&pch, TRUE, pnEnd) && *pch == '\0';
}

// A serial port as -P takes it: COMn (COM1 is port 0), or the port number itself.
BOOL ParsePort(const char *pszValue, INT16 *pnPort)
{
    long lPort;
    if (UpperCase(pszValue[0]) == 'C' && UpperCase(pszValue[1]) == 'O' &&
        UpperCase(pszValue[2]) == 'M') {
        // COM1 to COM8 become 0 to 7, the range a bare number may have, so COM2 and 1 are the same
        // port.
        if (!ParseNumber(pszValue + 3, 1, 8, &lPort))
            return FALSE;
        --lPort;
    } else if (!ParseNumber(pszValue, 0, 7, &lPort)) {
        return FALSE;
    }
    *pnPort = static_cast<INT16>(lPort);
    return TRUE;
}

// ---- The keywords --------------------------------------------------------------------

template <size_t N> void TakeText(char (&szMember)[N], const char *pszValue)
{
    // The text is taken whole or not at all: an empty value, or one that does not fit, is reported
    // and the member keeps its content. N counts the terminator, so a char[80] takes 79
    // characters.
    if (pszValue[0] == '\0') {
        Report("needs a value");
        return;
    }
    if (std::strlen(pszValue) >= N) {
        char szWhat[48];
        std::snprintf(szWhat, sizeof szWhat, "is longer than %u characters:",
                      static_cast<unsigned>(N - 1));
        Report(szWhat, pszValue);
        return;
    }
    PTStringCopy(szMember, pszValue, static_cast<INT16>(N));
}

void TakeFlag(BOOL *pbMember, const char *pszValue)
{
    const int nYes = ParseYesNo(pszValue);
    if (nYes < 0)
        Report("expects Yes or No, not", pszValue);
    else if (nYes)
        *pbMember = TRUE;   // No leaves what the command line (or nothing) set
}

// A number for a member; FALSE (reported) when it is not one in the range.
BOOL TakeNumber(const char *pszValue, long lMin, long lMax, long *plValue, int nBase = 10)
{
    if (ParseNumber(pszValue, lMin, lMax, plValue, nBase))
        return TRUE;
    char szWhat[80];
    std::snprintf(szWhat, sizeof szWhat, "expects a %snumber from %ld to %ld, not",
                  nBase == 16 ? "hexadecimal " : "", lMin, lMax);
    Report(szWhat, pszValue);
    return FALSE;
}

void TakeColour(BYTE *pbtMember, const char *pszValue)
{
    if (!ParseColour(pszValue, pbtMember))
        Report("expects a colour such as \"bright white on blue\", not", pszValue);
}

// Null for a keyword that is no colour is how Apply tells colour lines from the rest. A new colour
// keyword therefore needs a case here and none in Apply's switch.
BYTE *ColourMember(int nKeyword)
{
    tPTControl &c = pt_control;
    switch (nKeyword) {
    case kCfgChatUserColour: return &c.pt_chat_color2;
    case kCfgChatSysopColour: return &c.pt_chat_color1;
    case kCfgFileListTitleColour: return &c.pt_list_title_col;
    case kCfgFileListNameColour: return &c.pt_list_name_col;
    case kCfgFileListSizeColour: return &c.pt_list_size_col;
    case kCfgFileListDescriptionColour: return &c.pt_list_comment_col;
    case kCfgFileListOfflineColour: return &c.pt_list_offline_col;
    case kCfgPagePromptColour: return &c.pt_continue_col;
    case kCfgPopupMenuTitleColour: return &c.pt_menu_title_col;
    case kCfgPopupMenuBorderColour: return &c.pt_menu_border_col;
    case kCfgPopupMenuTextColour: return &c.pt_menu_text_col;
    case kCfgPopupMenuKeyColour: return &c.pt_menu_key_col;
    case kCfgPopupMenuHighlightColour: return &c.pt_menu_highlight_col;
    case kCfgPopupMenuHighKeyColour: return &c.pt_menu_highkey_col;
    default: return nullptr;
    }
}

// The directory the door runs in; pt_exit changes back to the one it started in.
void ChangeToDoorDir(const char *pszValue)
{
    if (pszValue[0] == '\0') {
        Report("needs a value");
        return;
    }
    char szCurrent[256];
    // A second DoorDir line finds szOriginalDir set and skips the query, since the current
    // directory is by then the first line's target and not the place to return to.
    if (szOriginalDir == nullptr) {
        // Asked before the change, because afterwards the old directory could no longer be found
        // out. DOS gives the path without its leading backslash, so it is read in from the second
        // byte and the backslash put in front.
        if (pc_dos_get_current_dir(0, szCurrent + 1, sizeof szCurrent - 1) != kPcDosOk) {
            Report("cannot tell the current directory, so the door stays in it; not changing to",
                   pszValue);
            return;
        }
        szCurrent[0] = '\\';
    }
    if (pc_dos_set_current_dir(pszValue) != kPcDosOk) {
        Report("no such directory", pszValue);
        return;
    }
    // Stored after the change has succeeded, so a directory that does not exist leaves nothing to
    // undo at exit.
    if (szOriginalDir == nullptr) {
        szOriginalDir = static_cast<char *>(std::malloc(std::strlen(szCurrent) + 1));
        if (szOriginalDir != nullptr)
            std::strcpy(szOriginalDir, szCurrent);
    }
}

void TakeCustomLine(const char *pszValue)
{
    // The position in pt_cfg_lines becomes the line type, added behind the earlier ones. The
    // CustomFileLine lines must therefore follow the order of the drop file, with Ignore for a
    // line of no use.
    for (int i = 0; i < kPTNumCfgLines; ++i) {
        if (!SameText(pszValue, pt_control.pt_cfg_lines[i]))
            continue;
        if (Cfg.nCustomLines >= kMaxCustomLines) {
            Report("too many lines for the custom drop file at", pszValue);
            return;
        }
        Cfg.abtCustomLines[Cfg.nCustomLines++] = static_cast<BYTE>(i);
        return;
    }
    Report("is not a kind of drop-file line (such as UserName or MinutesLeft):", pszValue);
}

void TakePersonality(const char *pszValue)
{
    // clang-format off
    static constexpr struct {
        const char *pszName;
        PT_PERSONALITY_PROC pfPersonality;
    } aPersonalities[] = {
        {"Standard", pdef_portico}, {"Portico", pdef_portico},
        {"RemoteAccess", pdef_ra},  {"RA", pdef_ra},
    };
    // clang-format on
    for (const auto &Entry : aPersonalities) {
        if (SameText(pszValue, Entry.pszName)) {
            pt_control.pt_default_personality = Entry.pfPersonality;
            return;
        }
    }
    Report("expects Standard or RemoteAccess, not", pszValue);
}

// Colours and paging hours are settled first, since one rule serves several keywords; the switch
// takes the rest. Most values go straight into the record or a start-up global, while those that
// pt_init would fix itself wait in Cfg for ApplyAfterStartUp.
void Apply(int nKeyword, const char *pszValue)
{
    tPTControl &c = pt_control;
    long lValue = 0;

    if (BYTE *pbtColour = ColourMember(nKeyword)) {
        TakeColour(pbtColour, pszValue);
        return;
    }
    if (nKeyword >= kCfgSundayPagingHours && nKeyword <= kCfgSaturdayPagingHours) {
        const int nDay = nKeyword - kCfgSundayPagingHours;
        if (ParseHours(pszValue, &Cfg.anPageStart[nDay], &Cfg.anPageEnd[nDay]))
            Cfg.abPaging[nDay] = TRUE;
        else
            Report("expects a start and end time such as \"08:00 22:00\", not", pszValue);
        return;
    }

    switch (nKeyword) {
    // The number is checked before pt_node is looked at, so a bad value is reported even when it
    // would not be used. MaximumDoorTime, LockedBPS, PortAddress and PortIRQ keep the same order.
    case kCfgNode:
        // -N (pt_node) wins; the TASK variable wins over both.
        if (TakeNumber(pszValue, 0, 65534, &lValue) && c.pt_node == 0)
            wPTNodeNumber = static_cast<WORD>(lValue);
        break;
    case kCfgBBSDir:
        // A path that is already set is kept, and the value is then not even checked.
        if (c.info_path[0] == '\0')
            TakeText(c.info_path, pszValue);
        break;
    case kCfgDoorDir:
        ChangeToDoorDir(pszValue);
        break;
    case kCfgLogFileName:
        TakeText(c.pt_logfile_name, pszValue);
        // Set even when the name was refused: the line still turns logging on, and pt_logfile_name
        // keeps what it held.
        Cfg.bLogWanted = TRUE;
        break;
    case kCfgDisableLogging:
        TakeFlag(&c.pt_logfile_disable, pszValue);
        break;
    case kCfgMaximumDoorTime:
        if (TakeNumber(pszValue, 0, 1440, &lValue) && c.pt_maxtime == 0)
            c.pt_maxtime = static_cast<WORD>(lValue);
        break;
    case kCfgSysopName:
        TakeText(szForcedSysopName, pszValue);
        // Judged by the stored text and not by this line, so a refused value leaves an earlier
        // valid name in force.
        bSysopNameSet = szForcedSysopName[0] != '\0';
        break;
    case kCfgSystemName:
        TakeText(szForcedSystemName, pszValue);
        bSystemNameSet = szForcedSystemName[0] != '\0';
        break;
    case kCfgSwappingDisable:
        TakeFlag(&c.pt_swapping_disable, pszValue);
        break;
    case kCfgSwappingDir:
        TakeText(c.pt_swapping_path, pszValue);
        break;
    case kCfgSwappingNoEMS:
        TakeFlag(&c.pt_swapping_noems, pszValue);
        break;
    // dwForcedBPS holds 1 until a speed is forced. A value of 0 passes the range check but changes
    // nothing.
    case kCfgLockedBPS:
        // -B wins.
        if (TakeNumber(pszValue, 0, 4000000L, &lValue) && dwForcedBPS == 1 && lValue != 0)
            dwForcedBPS = static_cast<DWORD>(lValue);
        break;
    // A valid port is dropped without a message when one was set beforehand, or when an earlier
    // SerialPort line was stored, since nForcedPort is then no longer -1.
    case kCfgSerialPort: {
        INT16 nPort;
        if (!ParsePort(pszValue, &nPort))
            Report("expects a port such as COM1 (or 0 for COM1), not", pszValue);
        else if (!(wPreSetInfo & kPTPreSetPort) && nForcedPort == -1)
            nForcedPort = nPort;   // -P wins
        break;
    }
    case kCfgCallerWait:
        // A telnet: or listen: line gives up after this many seconds without a caller.
        if (TakeNumber(pszValue, 0, 86400L, &lValue))
            pc_line_set_caller_wait(static_cast<uint32_t>(lValue));
        break;
    case kCfgCustomFileName:
        TakeText(Cfg.szCustomFile, pszValue);
        break;
    case kCfgCustomFileLine:
        TakeCustomLine(pszValue);
        break;
    case kCfgInactivityTimeout:
        if (TakeNumber(pszValue, 0, 32767, &lValue)) {
            // The flag is needed because 0 is a valid timeout and has to be told apart from having
            // no such line.
            Cfg.bInactivity = TRUE;
            Cfg.nInactivity = static_cast<INT16>(lValue);
        }
        break;
    case kCfgPageDuration:
        if (TakeNumber(pszValue, 1, 255, &lValue)) {
            Cfg.bPageDuration = TRUE;
            Cfg.btPageDuration = static_cast<BYTE>(lValue);
        }
        break;
    case kCfgPersonality:
        TakePersonality(pszValue);
        break;
    case kCfgNoFossil:
        TakeFlag(&c.pt_no_fossil, pszValue);
        break;
    case kCfgPortAddress:
        // Read as hexadecimal with or without 0x or h, so 2F8 is 760. 0 is refused, since in
        // pt_com_address it stands for not set.
        if (TakeNumber(pszValue, 1, 0xFFFF, &lValue, 16) && c.pt_com_address == 0)
            c.pt_com_address = static_cast<INT16>(static_cast<WORD>(lValue));
        break;
    case kCfgPortIRQ:
        if (TakeNumber(pszValue, 1, 15, &lValue) && c.pt_com_irq == 0)
            c.pt_com_irq = static_cast<BYTE>(lValue);
        break;
    case kCfgReceiveBuffer:
        if (TakeNumber(pszValue, 1, 65535, &lValue))
            c.pt_com_rx_buf = static_cast<WORD>(lValue);
        break;
    case kCfgTransmitBuffer:
        if (TakeNumber(pszValue, 1, 65535, &lValue))
            c.pt_com_tx_buf = static_cast<WORD>(lValue);
        break;
    case kCfgLocalMode:
        TakeFlag(&c.pt_force_local, pszValue);
        break;
    case kCfgNoFIFO:
        TakeFlag(&c.pt_com_no_fifo, pszValue);
        break;
    case kCfgFIFOTriggerSize:
        // ParseNumber is called directly, not through TakeNumber, so that a single message names
        // the four accepted sizes; a range of 1 to 14 would suggest that 5 is allowed.
        if (!ParseNumber(pszValue, 1, 14, &lValue) ||
            (lValue != 1 && lValue != 4 && lValue != 8 && lValue != 14))
            Report("expects 1, 4, 8 or 14, not", pszValue);
        else
            c.pt_com_fifo_trigger = static_cast<BYTE>(lValue);
        break;
    case kCfgDisableDTR:
        TakeText(c.pt_disable_dtr, pszValue);
        break;
    case kCfgNoDTRDisable: {
        // A local flag, because TakeFlag writes nothing for No. Starting from FALSE on each line
        // lets a later No take back an earlier Yes, which flags written straight into the record
        // do not allow.
        BOOL bSet = FALSE;
        TakeFlag(&bSet, pszValue);
        Cfg.bNoDTRDisable = bSet;
        break;
    }
    default:
        break;
    }
}

// ---- Reading a text file -------------------------------------------------------------

// One line without its line end into pszLine; a longer one is cut there and the rest
// of it read and dropped (*pbTooLong). FALSE at the end of the file.
BOOL ReadTextLine(FILE *pf, char *pszLine, size_t nSize, BOOL *pbTooLong)
{
    size_t nLength = 0;
    int nChar;
    BOOL bAny = FALSE;
    *pbTooLong = FALSE;
    while ((nChar = std::fgetc(pf)) != EOF) {
        // Tells an empty line from the end of the file: the line end itself sets it, so an empty
        // line returns TRUE, as does a last line without a line end.
        bAny = TRUE;
        if (nChar == '\n')
            break;
        // Without its carriage return a CR LF file reads like an LF one. A zero byte is dropped
        // because it would end the string early.
        if (nChar == '\0' || nChar == '\r')
            continue;
        // Characters past the limit are consumed but not stored, so the next call begins at a real
        // line start and the line count stays right.
        if (nLength + 1 < nSize)
            pszLine[nLength++] = static_cast<char>(nChar);
        else
            *pbTooLong = TRUE;
    }
    pszLine[nLength] = '\0';
    return bAny;
}

// Blanks off both ends, in place.
char *Trim(char *psz)
{
    while (*psz != '\0' && IsBlank(*psz))
        ++psz;
    size_t nLength = std::strlen(psz);
    while (nLength > 0 && IsBlank(psz[nLength - 1]))
        psz[--nLength] = '\0';
    return psz;
}

void ReadLineOfFile(char *pszLine)
{
    // A comment: the whole line after a leading ';', or the rest after " ;".
    for (char *pch = pszLine; *pch != '\0'; ++pch) {
        // A ';' inside a word belongs to the value. "Node 2 ; second line" is cut to "Node 2 ",
        // and Trim then takes the last blank off.
        if (*pch == ';' && (pch == pszLine || IsBlank(pch[-1]))) {
            *pch = '\0';
            break;
        }
    }
    char *pszKeyword = Trim(pszLine);
    if (*pszKeyword == '\0')
        return;
    char *pszValue = pszKeyword;
    while (*pszValue != '\0' && !IsBlank(*pszValue))
        ++pszValue;
    // Splits in place: the blank behind the keyword becomes its terminator and the value begins
    // after it. A keyword alone is left with an empty value, which ParseYesNo counts as Yes.
    if (*pszValue != '\0')
        *pszValue++ = '\0';
    pszValue = Trim(pszValue);

    for (int i = 0; i < kPTNumCfgText; ++i) {
        if (SameText(pszKeyword, pt_control.pt_cfg_text[i])) {
            // Set for the length of Apply so that Report can name the keyword. It must be null
            // again before the next line, or a message about that line would carry the wrong one.
            Cfg.pszKeyword = pt_control.pt_cfg_text[i];
            Apply(i, pszValue);
            Cfg.pszKeyword = nullptr;
            return;
        }
    }
    if (pt_control.pt_config_function != nullptr) {
        // The hook runs with its keyword set, so that pt_config_report and the typed helpers can
        // name it in their messages.
        Cfg.pszKeyword = pszKeyword;
        pt_control.pt_config_function(pszKeyword, pszValue);
        Cfg.pszKeyword = nullptr;
    } else {
        Report("not a keyword:", pszKeyword);
    }
}

void ReadFile(FILE *pf)
{
    char szLine[kLineSize];
    BOOL bTooLong = FALSE;
    for (Cfg.nLine = 1; ReadTextLine(pf, szLine, sizeof szLine, &bTooLong); ++Cfg.nLine) {
        if (bTooLong)
            Report("longer than 255 characters:", szLine);
        else
            ReadLineOfFile(szLine);
    }
    // Back to 0, so that later messages, such as those about the custom drop file, do not carry
    // the number of the last line.
    Cfg.nLine = 0;
}

// ---- Finding the file ----------------------------------------------------------------

// Opened rather than looked up: a program's name need not be a DOS 8.3 name.
BOOL Readable(const char *pszPath)
{
    FILE *pf = pc_crt_fopen(pszPath, "r");
    if (pf == nullptr)
        return FALSE;
    std::fclose(pf);
    return TRUE;
}

// <program>.cfg beside the program, else in the current directory; FALSE when neither
// is there.
BOOL FindDefaultFile(char *pszPath, size_t nSize)
{
    char szProgram[120];
    const char *pszBase = nullptr;
    size_t nDirectory = 0;
    if (pc_dos_program_name(szProgram, sizeof szProgram)) {
        pszBase = szProgram;
        for (const char *pch = szProgram; *pch != '\0'; ++pch)
            if (*pch == '/' || *pch == '\\')
                pszBase = pch + 1;
        nDirectory = static_cast<size_t>(pszBase - szProgram);
    }
    char szName[48];
    size_t nName = 0;
    // When the program's path is unknown or ends in a slash, the name comes from pt_prog_name.
    const char *pszFrom = (pszBase != nullptr && *pszBase != '\0') ? pszBase : pt_control.pt_prog_name;
    // Cut at the first dot and held to 43 characters, which leaves 5 bytes for ".cfg" and its
    // terminator: MYDOOR.EXE becomes mydoor.cfg.
    for (; *pszFrom != '\0' && *pszFrom != '.' && nName + 5 < sizeof szName; ++pszFrom) {
        const char ch = *pszFrom;
        szName[nName++] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    std::memcpy(szName + nName, ".cfg", 5);

    // Without a program path, or with one too long for pszPath, the search goes straight to the
    // current directory.
    if (pszBase != nullptr && nDirectory + std::strlen(szName) < nSize) {
        std::memcpy(pszPath, szProgram, nDirectory);
        PTStringCopy(pszPath + nDirectory, szName, static_cast<INT16>(nSize - nDirectory));
        if (Readable(pszPath))
            return TRUE;
    }
    PTStringCopy(pszPath, szName, static_cast<INT16>(nSize));
    return Readable(pszPath);
}

// ---- The custom drop file ------------------------------------------------------------

BOOL YesLine(const char *pszLine)
{
    const char ch = UpperCase(pszLine[0]);
    // Words are judged by their first letter, and otherwise a number other than 0 says yes: "Yes",
    // "T" and "1" are yes; "No", "0" and an empty line are no.
    return ch == 'Y' || ch == 'T' || ch == 'G' || std::atol(pszLine) != 0;
}

template <size_t N> void AppendWord(char (&szMember)[N], const char *pszWord)
{
    if (pszWord[0] == '\0')
        return;
    const size_t nUsed = std::strlen(szMember);
    if (nUsed + 1 < N) {
        if (nUsed > 0)
            szMember[nUsed] = ' ';
        // The size passed on is what remains after the text and the blank: in the 36 bytes of
        // user_name, a first name of 4 letters leaves 31.
        PTStringCopy(szMember + nUsed + (nUsed > 0 ? 1 : 0), pszWord,
                     static_cast<INT16>(N - nUsed - (nUsed > 0 ? 1 : 0)));
    }
}

INT16 Minutes(long lMinutes)
{
    // clang-format off
    return static_cast<INT16>(lMinutes < 0 ? 0 : lMinutes > 32767 ? 32767 : lMinutes);
    // clang-format on
}

void TakeCustomValue(BYTE btType, const char *pszLine)
{
    tPTControl &c = pt_control;
    const long lNumber = std::atol(pszLine);
    switch (btType) {
    case kLineComPort:
        // Counted from 1, so "COM2" and "2" both give port 1, while a FossilPort line is taken as
        // it stands. A 0 gives -1, the value for local mode.
        if (UpperCase(pszLine[0]) == 'C' && UpperCase(pszLine[1]) == 'O' && UpperCase(pszLine[2]) == 'M')
            c.port = static_cast<INT16>(std::atol(pszLine + 3) - 1);
        else
            c.port = static_cast<INT16>(lNumber - 1);
        break;
    case kLineFossilPort: c.port = static_cast<INT16>(lNumber); break;
    case kLineModemBPS: c.baud = lNumber > 0 ? static_cast<DWORD>(lNumber) : 0; break;
    case kLineLocalMode:
        if (YesLine(pszLine))
            c.port = -1;
        break;
    case kLineUserName: PTStringCopy(c.user_name, pszLine, sizeof c.user_name); break;
    // This replaces the whole field and the last name is added to it, so a definition has to put
    // the first name ahead of the last, or the last name is lost.
    case kLineUserFirstName: PTStringCopy(c.user_name, pszLine, sizeof c.user_name); break;
    case kLineUserLastName: AppendWord(c.user_name, pszLine); break;
    case kLineAlias: PTStringCopy(c.user_handle, pszLine, sizeof c.user_handle); break;
    // 546 hours are 32760 minutes and 547 would be 32820, too many for an INT16. Larger counts go
    // to 32767 without being multiplied, so a huge one cannot overflow.
    case kLineHoursLeft: c.user_timelimit = Minutes(lNumber > 546 ? 32767 : lNumber * 60); break;
    case kLineMinutesLeft: c.user_timelimit = Minutes(lNumber); break;
    case kLineSecondsLeft: c.user_timelimit = Minutes(lNumber / 60); break;
    case kLineANSI: c.user_ansi = YesLine(pszLine); break;
    case kLineAVATAR: c.user_avatar = YesLine(pszLine); break;
    case kLinePagePausing: c.pt_page_pausing = YesLine(pszLine); break;
    // A length that is 0, negative or not a number becomes 23.
    case kLineScreenLength: c.user_screen_length = static_cast<WORD>(lNumber > 0 ? lNumber : 23); break;
    case kLineScreenClearing:
        if (YesLine(pszLine))
            c.user_attribute |= 0x02;
        else
            c.user_attribute &= static_cast<BYTE>(~0x02);
        break;
    case kLineSecurity: c.user_security = static_cast<WORD>(lNumber); break;
    case kLineCity: PTStringCopy(c.user_location, pszLine, sizeof c.user_location); break;
    case kLineNode:
        // A number out of range is passed over without a message. A valid one replaces what the
        // Node keyword stored, because the drop file is read after the configuration.
        if (lNumber >= 0 && lNumber <= 65534)
            wPTNodeNumber = static_cast<WORD>(lNumber);
        break;
    case kLineSysopName: PTStringCopy(c.sysop_name, pszLine, sizeof c.sysop_name); break;
    case kLineSysopFirstName: PTStringCopy(c.sysop_name, pszLine, sizeof c.sysop_name); break;
    case kLineSysopLastName: AppendWord(c.sysop_name, pszLine); break;
    case kLineSystemName: PTStringCopy(c.system_name, pszLine, sizeof c.system_name); break;
    case kLineRIP: c.user_rip = YesLine(pszLine); break;
    default: break;
    }
}

// Reads the custom drop file line by line as its definition says; on success it is the
// call's drop file (INFO_CUSTOM_FILE) and the usual search is skipped.
void ReadCustomFile()
{
    tPTControl &c = pt_control;
    // Tested after the whole configuration file, so a LocalMode line keeps the drop file from
    // being read wherever it stands.
    if (Cfg.szCustomFile[0] == '\0' || c.pt_force_local || (c.pt_disable & PT_NO_DROP_FILE))
        return;
    if (Cfg.nCustomLines == 0) {
        Report("the custom drop file has no CustomFileLine lines; not read:", Cfg.szCustomFile);
        return;
    }
    FILE *pf = pc_crt_fopen(Cfg.szCustomFile, "r");
    if (pf == nullptr) {
        Report("cannot read the custom drop file", Cfg.szCustomFile);
        return;
    }
    // Done once the file is open, so a file that cannot be opened leaves the record as it was, and
    // before the loop, so that the lines overwrite the defaults.
    PTSetCallerDefaults();
    // A definition without a port line therefore leaves the call on COM1.
    c.port = 0;
    c.baud = 0;
    BOOL bSpeedGiven = FALSE;
    char szLine[kLineSize];
    BOOL bTooLong = FALSE;
    for (int i = 0; i < Cfg.nCustomLines; ++i) {
        if (!ReadTextLine(pf, szLine, sizeof szLine, &bTooLong)) {
            std::fclose(pf);
            char szWhat[96];
            std::snprintf(szWhat, sizeof szWhat, "the custom drop file ends before its line %d:", i + 1);
            Report(szWhat, Cfg.szCustomFile);
            return;
        }
        // Notes that a ModemBPS line was there, whatever it held, so that a speed of 0 given by
        // the file is not replaced by 38400 below.
        bSpeedGiven |= Cfg.abtCustomLines[i] == kLineModemBPS;
        TakeCustomValue(Cfg.abtCustomLines[i], Trim(szLine));
    }
    std::fclose(pf);
    if (c.port >= 0 && c.baud == 0 && !bSpeedGiven)
        c.baud = kCustomDefaultBPS;
    c.pt_info_type = INFO_CUSTOM_FILE;
}

// ---- After start-up ------------------------------------------------------------------

void ApplyAfterStartUp()
{
    tPTControl &c = pt_control;
    if (Cfg.bInactivity)
        c.pt_inactivity = Cfg.nInactivity;
    // Entry 0 is Sunday, so this relies on the clock counting weekdays from Sunday as 0.
    const int nToday = pc_dos_get_datetime().weekday % 7;
    if (Cfg.abPaging[nToday]) {
        c.pt_pagestartmin = Cfg.anPageStart[nToday];
        c.pt_pageendmin = Cfg.anPageEnd[nToday];
    }
    if (Cfg.bPageDuration)
        c.pt_page_len = Cfg.btPageDuration;
    // Copied after pt_init, so the configured names win over those a custom drop file put into the
    // record.
    if (bSysopNameSet)
        PTStringCopy(c.sysop_name, szForcedSysopName, sizeof c.sysop_name);
    if (bSystemNameSet)
        PTStringCopy(c.system_name, szForcedSystemName, sizeof c.system_name);
    if (Cfg.bNoDTRDisable)
        c.pt_disable_dtr[0] = '\0';
    c.pt_update_status_now = TRUE;
    for (int i = 0; i < Cfg.nWarnings; ++i)
        pt_logfile_write(Cfg.aszWarnings[i]);
}

}   // namespace

void pt_read_config_file(void)
{
    std::memset(&Cfg, 0, sizeof Cfg);

    const char *pszNamed = pt_control.pt_config_filename;
    BOOL bFound;
    if (pszNamed != nullptr && pszNamed[0] != '\0') {
        PTStringCopy(Cfg.szFile, pszNamed, sizeof Cfg.szFile);
        bFound = TRUE;
    } else {
        bFound = FindDefaultFile(Cfg.szFile, sizeof Cfg.szFile);
    }

    if (bFound) {
        FILE *pf = pc_crt_fopen(Cfg.szFile, "r");
        if (pf == nullptr) {
            Report("cannot read the configuration file", Cfg.szFile);
        } else {
            ReadFile(pf);
            std::fclose(pf);
        }
    }
    // Has to follow the configuration file, which gives the name and the line types. A DoorDir
    // line has changed the directory by now, so a relative name is looked up in the new one.
    ReadCustomFile();

    if (Cfg.bLogWanted && pt_control.pt_logfile == nullptr)
        pt_control.pt_logfile = pt_logfile_open;

    // Set before the call so that pt_init can see it. ApplyAfterStartUp must come after pt_init,
    // since it replaces settings that start-up fixes itself.
    bCalledFromConfig = TRUE;
    pt_init();
    ApplyAfterStartUp();
}

// ---- For a door's keyword hook -------------------------------------------------------

void pt_config_report(const char *pszWhat, const char *pszValue)
{
    // The door's hook is told the keyword; an unknown one is reported without it.
    if (pszValue != nullptr && Cfg.pszKeyword != nullptr && std::strcmp(pszValue, Cfg.pszKeyword) == 0) {
        const char *pszKeyword = Cfg.pszKeyword;
        // Taken away for this one message, which would otherwise name the keyword twice, and put
        // back because the hook may go on to report something else.
        Cfg.pszKeyword = nullptr;
        Report(pszWhat, pszValue);
        Cfg.pszKeyword = pszKeyword;
        return;
    }
    Report(pszWhat, pszValue);
}

BOOL pt_config_flag(const char *pszValue, BOOL *pbValue)
{
    // Unlike TakeFlag, No is stored as FALSE here; a value that is neither leaves *pbValue alone.
    const int nYes = ParseYesNo(pszValue);
    if (nYes < 0) {
        Report("expects Yes or No, not", pszValue);
        return FALSE;
    }
    *pbValue = nYes ? TRUE : FALSE;
    return TRUE;
}

BOOL pt_config_colour(const char *pszValue, BYTE *pbtColour)
{
    if (ParseColour(pszValue, pbtColour)) return TRUE;
    Report("expects a colour such as \"bright white on blue\", not", pszValue);
    return FALSE;
}

BOOL pt_config_number(const char *pszValue, long lMin, long lMax, long *plValue)
{
    // The base stays at 10, so "0x10" is refused. Both limits are included: with 1 to 10, the
    // values 1 and 10 pass.
    if (ParseNumber(pszValue, lMin, lMax, plValue)) return TRUE;
    char szWhat[80];
    std::snprintf(szWhat, sizeof szWhat, "expects a number from %ld to %ld, not", lMin, lMax);
    Report(szWhat, pszValue);
    return FALSE;
}
