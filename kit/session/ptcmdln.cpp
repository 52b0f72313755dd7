// Command line: the door's options.
#include <cstdio>
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/session/ptcmdln.h"
#include "kit/session/ptinex.h"
#include "kit/session/ptsys.h"

// Turns the program's arguments into settings in pt_control. pt_parse_cmd_line walks the
// arguments, has ClassifyArgument name each one, and stores the value that follows through
// ParseLong, a bounded copy or TakeWords. Whichever helper takes a value also moves the caller's
// argument index past it, so the walk never sees that value as an option. Help, version and a
// missing value end the process from inside the walk, leaving later arguments unread. This buffer
// has static storage because pt_config_filename is left pointing at it after parsing returns.
char szCmdLineConfigFile[80];

namespace {

// kOptNone covers both plain words and options not in the table. TakeWords relies on that to
// decide which arguments still belong to a name or location.
enum tCmdOption : INT16 {
    kOptNone = -1,
    kOptConfig,
    kOptLocal,
    kOptBPS,
    kOptPort,
    kOptNode,
    kOptHelp,
    kOptPersonality,
    kOptMaxTime,
    kOptAddress,
    kOptIRQ,
    kOptNoFossil,
    kOptNoFIFO,
    kOptDropFile,
    kOptUserName,
    kOptTimeLeft,
    kOptSecurity,
    kOptLocation,
    kOptGraphics,
    kOptBBSName,
    kOptHandle,
    kOptSilent,
    kOptVersion,
};

// Several entries may carry the same option. Names are stored without their leading '-' or '/',
// and compared whole, so the order of the table does not matter: "C" cannot catch "CONFIG".
struct tCmdOptionName {
    const char *pszName;
    tCmdOption nOption;
};

// clang-format off
constexpr tCmdOptionName aOptionNames[] = {
    {"C", kOptConfig}, {"CONFIG", kOptConfig}, {"CONFIGFILE", kOptConfig},
    {"CFGFILE", kOptConfig}, {"CFG", kOptConfig},
    {"L", kOptLocal}, {"LOCAL", kOptLocal},
    {"B", kOptBPS}, {"BPS", kOptBPS}, {"BAUD", kOptBPS},
    {"P", kOptPort}, {"PORT", kOptPort},
    {"N", kOptNode}, {"NODE", kOptNode},
    {"?", kOptHelp}, {"H", kOptHelp}, {"HELP", kOptHelp},
    {"PERSONALITY", kOptPersonality},
    {"MAXTIME", kOptMaxTime},
    {"ADDRESS", kOptAddress},
    {"IRQ", kOptIRQ},
    {"NOFOSSIL", kOptNoFossil},
    {"NOFIFO", kOptNoFIFO},
    {"D", kOptDropFile}, {"DROPFILE", kOptDropFile},
    {"USERNAME", kOptUserName},
    {"TIMELEFT", kOptTimeLeft},
    {"SECURITY", kOptSecurity},
    {"LOCATION", kOptLocation},
    {"G", kOptGraphics}, {"GRAPHICS", kOptGraphics},
    {"BBSNAME", kOptBBSName},
    {"HANDLE", kOptHandle},
    {"SILENT", kOptSilent},
    {"VERSION", kOptVersion},
};
// clang-format on

constexpr const char *apszHelpLines[] = {
    "(Some can be overridden by config/drop file)\n",
    " -C or -CONFIG    - Specifies configuration filename.\n",
    " -L or -LOCAL     - Causes door to operate in local mode, without requiring a\n",
    "                    door information (drop) file.\n",
    " -D or -DROPFILE  - Door information file directory and/or filename.\n",
    " -N x or -NODE x  - Sets the node number to use.\n",
    " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to use.\n",
    " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P COM1, for\n",
    "                    COM2: use -P 1 or -P COM2, etc.\n",
    " -ADDRESS x       - Sets serial port address in HEXADECIMAL (if no FOSSIL).\n",
    " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not used).\n",
    " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n",
    " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no FOSSIL).\n",
    " -MAXTIME x       - Sets the maximum number of minutes that any user will be\n",
    "                    permitted to access the door, regardless of time left.\n",
    " -SILENT          - Operate in silent mode, with no local display.\n",
    " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display mode.\n",
    " -BBSNAME x       - Name of BBS.\n",
    " -USERNAME x      - Name of user who is currently online.\n",
    " -TIMELEFT x      - User's time remaining online.\n",
    " -SECURITY x      - User's security level.\n",
    " -LOCATION x      - Location from which user is calling.\n",
    " -VERSION         - Shows the program's version and exits.\n",
    " -?, -H or -HELP  - Displays command-line help and exits.\n",
};

// Changes only a to z, whatever the locale. Other bytes, accented letters included, come back as
// they are and so must match exactly.
char UpperCase(char ch)
{
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Compares without regard to letter case. The walk stops at the first difference or at the end of
// pszA, and the words are equal only if both have ended there: "CFG" against "CFGFILE" stops with
// "FILE" left over and fails. A shorter pszB stops it too, so neither string is read past its end.
BOOL SameWord(const char *pszA, const char *pszB)
{
    while (*pszA != '\0' && UpperCase(*pszA) == UpperCase(*pszB)) {
        ++pszA;
        ++pszB;
    }
    return *pszA == '\0' && *pszB == '\0';
}

// Accepts '-' or '/' before a name from the table. Anything else yields kOptNone: an empty string,
// a lone "-", a number such as "-5", or a path such as "/home/door".
tCmdOption ClassifyArgument(const char *pszArg)
{
    // The two long options every Linux program understands.
    if (pszArg[0] == '-' && pszArg[1] == '-') {
        if (SameWord(pszArg + 2, "HELP"))
            return kOptHelp;
        if (SameWord(pszArg + 2, "VERSION"))
            return kOptVersion;
        // Double-dash words never reach the table, so "--LOCAL" is a plain word although "-LOCAL"
        // is an option.
        return kOptNone;
    }
    if (pszArg[0] != '-' && pszArg[0] != '/')
        return kOptNone;
    for (const tCmdOptionName &Entry : aOptionNames)
        if (SameWord(pszArg + 1, Entry.pszName))
            return Entry.nOption;
    return kOptNone;   // an unknown option is a plain word
}

BOOL IsSpace(char ch)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// A long integer as the run time reads one: leading blanks, a sign, digits; whatever
// follows ends it. The arithmetic wraps at 32 bits rather than overflowing.
INT32 ParseLong(const char *psz, BYTE btBase)
{
    while (IsSpace(*psz))
        ++psz;
    BOOL bNegative = FALSE;
    if (*psz == '+' || *psz == '-')
        bNegative = (*psz++ == '-');
    // The prefix is optional in base 16: "0x3F8" and "3F8" both give 1016.
    if (btBase == 16 && psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X'))
        psz += 2;
    // Accumulates unsigned, where wrapping is well defined. Text with no digits leaves 0, so a
    // caller cannot tell "abc" from "0".
    DWORD dwValue = 0;
    for (;; ++psz) {
        DWORD dwDigit;
        const char ch = UpperCase(*psz);
        if (ch >= '0' && ch <= '9')
            dwDigit = static_cast<DWORD>(ch - '0');
        else if (btBase == 16 && ch >= 'A' && ch <= 'F')
            dwDigit = static_cast<DWORD>(ch - 'A' + 10);
        else
            break;
        // For "3F8" in base 16 the value goes 3, then 3 * 16 + 15 = 63, then 63 * 16 + 8 = 1016.
        dwValue = dwValue * btBase + dwDigit;
    }
    if (bNegative)
        dwValue = 0u - dwValue;
    return static_cast<INT32>(dwValue);
}

// A door that set its errorlevel table has an errorlevel of its own for a door that
// could not start; 1 would tell its BBS that the caller dropped carrier.
BYTE StartUpFailureLevel(void)
{
    // Entry 0 serves only as the sign that the table is set. Entry 1 is the level that
    // ShowErrorLevels lists as "could not start".
    return pt_control.pt_errorlevel[0] != 0 ? pt_control.pt_errorlevel[1] : 1;
}

// Must not return: both NextValue and TakeWords go straight on to use the argument whose absence
// they have just reported.
[[noreturn]] void MissingParameter(const char *pszOption)
{
    std::fprintf(stderr, "Missing parameter for option: %s\n", pszOption);
    std::fflush(stderr);
    PTProcessExit(StartUpFailureLevel());
}

// With the errorlevel table set, the kit's help also says what each errorlevel means.
void ShowErrorLevels(void)
{
    if (pt_control.pt_errorlevel[0] == 0)
        return;
    static constexpr const char *apszReasons[8] = {
        nullptr,
        "The door could not start (no drop file, no line, ...)",
        "The caller dropped carrier",
        "The sysop hung up or locked the caller out",
        "The caller's time ran out",
        "The caller was inactive too long",
        "The sysop returned the caller to the BBS",
        "The program ended without closing the session",
    };
    std::fputs("ERRORLEVELS (a door that ends by itself gives its own, usually 0)\n", stdout);
    std::fputs("   0              - This help or the version was shown.\n", stdout);
    // Starts at 1 because entry 0 is the table's switch and has no reason text; a null there must
    // not reach printf.
    for (int nReason = 1; nReason < 8; ++nReason)
        std::printf(" %3u              - %s.\n", static_cast<unsigned>(pt_control.pt_errorlevel[nReason]),
                    apszReasons[nReason]);
}

[[noreturn]] void ShowHelp(void)
{
    // The title has no line end of its own. The first line of the kit's list, or the door's own
    // help text, completes it.
    std::fputs("AVAILABLE COMMAND LINE OPTIONS ", stdout);
    // A door's own text replaces the whole option list, and the errorlevel list is then left out
    // as well.
    if (pt_control.pt_cmd_line_help != nullptr) {
        std::fputs(pt_control.pt_cmd_line_help, stdout);
    } else {
        for (const char *pszLine : apszHelpLines)
            std::fputs(pszLine, stdout);
        ShowErrorLevels();
    }
    std::fflush(stdout);
    PTProcessExit(0);   // help was asked for: no failure
}

// The program's name and version, its copyright line and the kit it is built on; the
// drop file is not looked for.
[[noreturn]] void ShowVersion(void)
{
    const tPTControl &c = pt_control;
    const char *pszName = c.pt_prog_name[0] != '\0' ? c.pt_prog_name : "Portico";
    // The precision caps each field at 39 characters, and the blank is printed only when there is
    // a version to follow it.
    std::printf("%.39s%s%.39s\n", pszName, c.pt_prog_version[0] != '\0' ? " " : "",
                c.pt_prog_version);
    if (c.pt_prog_copyright[0] != '\0')
        std::printf("%.39s\n", c.pt_prog_copyright);
    // Cuts the banner at its first line break, so that only its first line follows "Built on the".
    const size_t nBanner = std::strcspn(szPTBanner, "\r\n");
    std::printf("Built on the %.*s\n", static_cast<int>(nBanner), szPTBanner);
    std::fflush(stdout);
    PTProcessExit(0);
}

// Appends within a field of nSize bytes in total. Capping the used length at nSize - 1 keeps the
// remaining room at 1 or more, so the subtraction cannot reach zero or wrap. pszDest must already
// hold a string.
void AppendBounded(char *pszDest, const char *pszSource, size_t nSize)
{
    const size_t nUsed = strnlen(pszDest, nSize - 1);
    PTStringCopy(pszDest + nUsed, pszSource, static_cast<INT16>(nSize - nUsed));
}

// Takes the plain words after the option at *pnArg into the field, one blank between
// them, cut to the field's size. Once the field is full the next word is used up.
void TakeWords(int nArgCount, char *papszArgs[], int *pnArg, char *pszField,
               size_t nFieldSize)
{
    // Only a missing argument is an error here. If an option follows at once, the loop below takes
    // nothing and the field stays empty.
    if (*pnArg + 1 >= nArgCount || papszArgs[*pnArg + 1] == nullptr)
        MissingParameter(papszArgs[*pnArg]);
    // Drops an earlier value, so a repeated option replaces rather than extends, and gives the
    // length checks below a string to measure.
    pszField[0] = '\0';
    BOOL bFirst = TRUE;
    // Stops in front of the next known option and leaves it for the main loop: in "-USERNAME Jane
    // Doe -L" the field becomes "Jane Doe" and -L is still handled.
    while (*pnArg + 1 < nArgCount && papszArgs[*pnArg + 1] != nullptr &&
           ClassifyArgument(papszArgs[*pnArg + 1]) == kOptNone) {
        ++*pnArg;
        // The index has already moved, so this word is dropped. Further plain words go back to the
        // main loop, which ignores them.
        if (std::strlen(pszField) >= nFieldSize - 1)
            break;
        if (!bFirst)
            AppendBounded(pszField, " ", nFieldSize);
        AppendBounded(pszField, papszArgs[*pnArg], nFieldSize);
        bFirst = FALSE;
    }
}

}   // namespace

// Later options win over earlier ones, since each simply overwrites its field. A null array sets
// pt_error to 3 and changes nothing else.
void pt_parse_cmd_line(int nArgCount, char *papszArgs[])
{
    if (papszArgs == nullptr) {
        pt_control.pt_error = 3;
        return;
    }

    bParsedCmdLine = TRUE;
    // These defaults must come before the loop, or they would undo -GRAPHICS and -TIMELEFT.
    pt_control.user_ansi = TRUE;
    pt_control.user_timelimit = 60;

    for (int nArg = 1; nArg < nArgCount; ++nArg) {
        const char *pszArg = papszArgs[nArg];
        if (pszArg == nullptr)
            break;
        const tCmdOption nOption = ClassifyArgument(pszArg);

        // The single value of an option that takes one: the next argument, whatever it is.
        auto NextValue = [&]() -> const char * {
            // Captures nArg by reference, so taking a value also advances the for loop. The value
            // is not classified: "-D -L" makes "-L" the drop file path and does not select local
            // mode.
            if (nArg + 1 >= nArgCount || papszArgs[nArg + 1] == nullptr)
                MissingParameter(pszArg);
            return papszArgs[++nArg];
        };

        switch (nOption) {
        // Plain words and unknown options are passed over without a message, so they do not stop
        // the door.
        case kOptNone:
        case kOptPersonality:
            break;
        case kOptConfig:
            PTStringCopy(szCmdLineConfigFile, NextValue(), sizeof szCmdLineConfigFile);
            pt_control.pt_config_filename = szCmdLineConfigFile;
            break;
        case kOptLocal:
            pt_control.pt_force_local = TRUE;
            break;
        case kOptBPS:
            // Going through INT32 and back to DWORD keeps all 32 bits, so rates above the signed
            // range survive.
            pt_control.baud = static_cast<DWORD>(ParseLong(NextValue(), 10));
            wPreSetInfo |= kPTPreSetBPS;
            break;
        case kOptPort: {
            const char *pszValue = NextValue();
            // The tests run left to right and stop at the first mismatch, so a value shorter than
            // three characters is not read past its end. COM names count from 1 and the port field
            // from 0: "COM2" gives 2 - 1 = 1, the same as "1".
            if (UpperCase(pszValue[0]) == 'C' && UpperCase(pszValue[1]) == 'O' &&
                UpperCase(pszValue[2]) == 'M')
                pt_control.port = static_cast<INT16>(ParseLong(pszValue + 3, 10) - 1);
            else
                pt_control.port = static_cast<INT16>(ParseLong(pszValue, 10));
            wPreSetInfo |= kPTPreSetPort;
            break;
        }
        case kOptNode:
            pt_control.pt_node = static_cast<WORD>(ParseLong(NextValue(), 10));
            break;
        case kOptHelp:
            // No break is needed, because ShowHelp does not return and control cannot run on into
            // the next case. ShowVersion at the end of the switch works the same way.
            ShowHelp();
        case kOptMaxTime:
            pt_control.pt_maxtime = static_cast<WORD>(ParseLong(NextValue(), 10));
            break;
        case kOptAddress:
            pt_control.pt_com_address = static_cast<INT16>(ParseLong(NextValue(), 16));
            break;
        case kOptIRQ:
            pt_control.pt_com_irq = static_cast<BYTE>(ParseLong(NextValue(), 10));
            break;
        case kOptNoFossil:
            pt_control.pt_no_fossil = TRUE;
            break;
        case kOptNoFIFO:
            pt_control.pt_com_no_fifo = TRUE;
            break;
        case kOptDropFile:
            PTStringCopy(pt_control.info_path, NextValue(), sizeof pt_control.info_path);
            break;
        case kOptUserName:
            TakeWords(nArgCount, papszArgs, &nArg, pt_control.user_name,
                      sizeof pt_control.user_name);
            break;
        case kOptTimeLeft:
            pt_control.user_timelimit = static_cast<INT16>(ParseLong(NextValue(), 10));
            break;
        case kOptSecurity:
            pt_control.user_security = static_cast<WORD>(ParseLong(NextValue(), 10));
            break;
        case kOptLocation:
            TakeWords(nArgCount, papszArgs, &nArg, pt_control.user_location,
                      sizeof pt_control.user_location);
            break;
        case kOptGraphics:
            if (nArg + 1 >= nArgCount || papszArgs[nArg + 1] == nullptr) {
                pt_control.user_ansi = TRUE;
            } else if (ParseLong(papszArgs[nArg + 1], 10) == 0) {
                pt_control.user_ansi = FALSE;
                ++nArg;
            } else {
                // A non-zero number is only looked at, not consumed: in "-G 1" the next pass meets
                // "1" as a plain word and ignores it.
                pt_control.user_ansi = TRUE;
            }
            break;
        case kOptBBSName:
            TakeWords(nArgCount, papszArgs, &nArg, pt_control.system_name,
                      sizeof pt_control.system_name);
            break;
        case kOptHandle:
            pt_control.pt_open_handle = static_cast<DWORD>(ParseLong(NextValue(), 10));
            break;
        case kOptSilent:
            pt_control.pt_silent_mode = TRUE;
            break;
        case kOptVersion:
            ShowVersion();
        }
    }
}
