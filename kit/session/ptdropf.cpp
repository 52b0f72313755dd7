// Drop files: search, text formats, dispatch and write-back.
#include "kit/session/ptdropf.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/session/ptexinfo.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "pc/crt.h"
#include "pc/env.h"
#include "pc/line.h"

char szDropFilePath[kPTMaxPath];
char szExitinfoBBSPath[kPTMaxPath];
BYTE btDoorSYSLock;
BOOL bIsSysop;
BOOL bIsCoSysop;
char szDropFileLine[256];
BOOL bDropFileScreenLength;

namespace {

constexpr INT16 kIndexExitInfo = 0;
constexpr INT16 kIndexNodeDorinfo = 1;
constexpr INT16 kIndexDorinfo1 = 2;
constexpr INT16 kIndexChainTxt = 3;
constexpr INT16 kIndexSFDoorsDat = 4;
constexpr INT16 kIndexDoorSys = 5;
constexpr INT16 kIndexCallinfoBBS = 6;
constexpr INT16 kIndexSFSysopDat = 10;
constexpr INT16 kIndexTribbsSys = 11;
constexpr INT16 kIndexDoor32Sys = 12;

constexpr size_t kRawSlotSize = 81;
constexpr int kRawSlots = 25;
constexpr WORD kArchiveAttribute = 0x20;

char szNodeDorinfoName[13];

// clang-format off
const char *const apszCandidateNames[kPTDropFileCandidates] = {
    "EXITINFO.BBS", szNodeDorinfoName, "DORINFO1.DEF", "CHAIN.TXT",
    "SFDOORS.DAT",  "DOOR.SYS",        "CALLINFO.BBS", "SFMAIN.DAT",
    "SFFILE.DAT",   "SFMESS.DAT",      "SFSYSOP.DAT",  "TRIBBS.SYS",
    "DOOR32.SYS",
};
// clang-format on

// The text drop file as read: each line as it lies in the file, with its own line end,
// and what follows the last line (from a Ctrl-Z on, or CRs after the last line feed).
// Writing it back changes only the lines whose members the session changed: a line is
// written anew only where the writer makes it differently from when the file was read.
constexpr size_t kMaxDropFileBytes = 1 << 20;
std::vector<std::string> asFileLines;
std::string sFileTail;
BOOL bFileWhole;   // all of the file is held (one larger than any BBS writes is not)
size_t nNextFileLine;
std::vector<std::string> asWrittenAsRead;

void SplitFileLines(const std::string &sBytes);

// Takes the file's bytes in; its lines are those up to the first Ctrl-Z, where a DOS
// text file ends.
BOOL LoadFileLines(const char *pszPath)
{
    asFileLines.clear();
    sFileTail.clear();
    nNextFileLine = 0;
    if (PTDropFileLinkRefused(pszPath))
        return FALSE;
    FILE *pf = pc_crt_fopen(pszPath, "rb");
    if (pf == nullptr)
        return FALSE;
    std::string sBytes;
    char achChunk[4096];
    size_t nRead;
    while (sBytes.size() <= kMaxDropFileBytes && (nRead = std::fread(achChunk, 1, sizeof achChunk, pf)) > 0)
        sBytes.append(achChunk, nRead);
    std::fclose(pf);
    bFileWhole = sBytes.size() <= kMaxDropFileBytes;
    SplitFileLines(sBytes);
    return TRUE;
}

// The lines of a file's bytes, each with its own line end, and what follows the last.
void SplitFileLines(const std::string &sBytes)
{
    asFileLines.clear();
    size_t nEnd = sBytes.find('\x1A');
    if (nEnd == std::string::npos)
        nEnd = sBytes.size();
    size_t nStart = 0;
    while (nStart < nEnd) {
        size_t nFeed = sBytes.find('\n', nStart);
        if (nFeed == std::string::npos || nFeed >= nEnd) {
            // A last line without a line end; carriage returns alone make no line.
            if (sBytes.find_first_not_of('\r', nStart) >= nEnd)
                break;
            nFeed = nEnd - 1;
        }
        asFileLines.push_back(sBytes.substr(nStart, nFeed + 1 - nStart));
        nStart = nFeed + 1;
    }
    sFileTail = sBytes.substr(nStart);
}

// Reads the next line into szDropFileLine as a DOS text file delivers it (carriage
// returns dropped): up to 254 characters and its line feed. The rest of a longer line is
// dropped, so that one over-long line never shifts the lines after it; NUL bytes are
// dropped. FALSE at the end of the file.
BOOL ReadLine()
{
    if (nNextFileLine >= asFileLines.size()) {
        szDropFileLine[0] = '\0';
        return FALSE;
    }
    const std::string &sLine = asFileLines[nNextFileLine++];
    size_t nLength = 0;
    for (char ch : sLine) {
        if (ch == '\n')
            break;
        if (ch != '\0' && ch != '\r' && nLength < sizeof(szDropFileLine) - 2)
            szDropFileLine[nLength++] = ch;
    }
    szDropFileLine[nLength++] = '\n';
    szDropFileLine[nLength] = '\0';
    return TRUE;
}

// A line's own end: its line feed and the carriage returns before it ("" for a last
// line that has none).
std::string LineEndOf(const std::string &sLine)
{
    if (sLine.empty() || sLine.back() != '\n')
        return std::string();
    size_t nEnd = sLine.size() - 1;
    while (nEnd > 0 && sLine[nEnd - 1] == '\r')
        --nEnd;
    return sLine.substr(nEnd);
}

// The lines a writer makes, each without its line end.
typedef std::vector<std::string> tDropLines;

__attribute__((format(printf, 2, 3))) void Put(tDropLines &out, const char *pszFormat, ...)
{
    char szLine[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    va_end(args);
    out.emplace_back(szLine);
}

// The line without its line end.
size_t LineTextLength()
{
    size_t nLength = std::strlen(szDropFileLine);
    while (nLength > 0 && (szDropFileLine[nLength - 1] == '\n' || szDropFileLine[nLength - 1] == '\r'))
        --nLength;
    return nLength;
}

// text (n): the line without its line end, cut to at most nMax characters and to the
// member's nSize bytes with its terminator. What the BBS's users typed is drawn by
// doors: a control byte in it is taken as a space.
void TakeText(char *pszMember, size_t nSize, size_t nMax)
{
    size_t nLength = LineTextLength();
    if (nLength > nMax)
        nLength = nMax;
    if (nLength > nSize - 1)
        nLength = nSize - 1;
    std::memcpy(pszMember, szDropFileLine, nLength);
    pszMember[nLength] = '\0';
    PTStringShowable(pszMember, pszMember, static_cast<INT16>(nSize));
}

// A last name: the line cut to at most nMax characters and normalised as a name,
// appended after a blank when it is not empty.
void AppendName(char *pszMember, size_t nSize, size_t nMax)
{
    char szPart[sizeof szDropFileLine];
    TakeText(szPart, nSize < sizeof szPart ? nSize : sizeof szPart, nMax);
    PTStringToName(szPart);
    if (szPart[0] == '\0')
        return;
    size_t nUsed = strnlen(pszMember, nSize);
    if (nUsed + 1 < nSize) {
        pszMember[nUsed++] = ' ';
        PTStringCopy(pszMember + nUsed, szPart, static_cast<INT16>(nSize - nUsed));
    }
}

// number: the leading decimal number of the line (blanks skipped, an optional sign and
// digits), 0 without one. Saturated far beyond every member's range, then stored at the
// member's width.
long long LineNumber()
{
    const char *pch = szDropFileLine;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    bool bNegative = false;
    if (*pch == '-' || *pch == '+')
        bNegative = (*pch++ == '-');
    long long llValue = 0;
    while (*pch >= '0' && *pch <= '9') {
        if (llValue < 100000000000LL)
            llValue = llValue * 10 + (*pch - '0');
        ++pch;
    }
    return bNegative ? -llValue : llValue;
}

#define PT_TAKE_NUMBER(member) ((member) = static_cast<decltype(member)>(LineNumber()))

// A port from a "COMn" text: the character at nIndex minus '1' (COM1 is 0, COM0 is -1).
INT16 LinePort(size_t nIndex)
{
    if (nIndex >= LineTextLength())
        return -1;
    char ch = szDropFileLine[nIndex];
    if (ch < '0' || ch > '9')
        return -1;
    return static_cast<INT16>(ch - '1');
}

char FirstUpper()
{
    char ch = szDropFileLine[0];
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

void UpperCase(char *psz)
{
    for (; *psz; ++psz)
        if (*psz >= 'a' && *psz <= 'z')
            *psz = static_cast<char>(*psz - 'a' + 'A');
}

// A kept line: the line as read, up to 80 characters with its line end, in its raw slot. A
// longer line is cut so that the slot still ends with a line feed, and the writer keeps the
// line count.
void KeepRaw(int nSlot)
{
    char *pszSlot = apszDropFileInfo[nSlot];
    if (pszSlot == nullptr)
        return;
    size_t nLength = std::strlen(szDropFileLine);
    if (nLength > kRawSlotSize - 1)
        nLength = kRawSlotSize - 1;
    std::memcpy(pszSlot, szDropFileLine, nLength);
    if (nLength == 0 || pszSlot[nLength - 1] != '\n') {
        if (nLength == kRawSlotSize - 1)
            --nLength;
        pszSlot[nLength++] = '\n';
    }
    pszSlot[nLength] = '\0';
}

void ClearRawSlots()
{
    for (int i = 0; i < kRawSlots; ++i)
        if (apszDropFileInfo[i] != nullptr)
            apszDropFileInfo[i][0] = '\0';
}

const char *Raw(int nSlot)
{
    return apszDropFileInfo[nSlot] != nullptr ? apszDropFileInfo[nSlot] : "";
}

// A raw slot as it was read, without its line end; an empty one (a line that was
// missing) still makes a line, so later lines stay where the reader expects them.
void PutRaw(tDropLines &out, int nSlot)
{
    std::string sLine = Raw(nSlot);
    while (!sLine.empty() && (sLine.back() == '\n' || sLine.back() == '\r'))
        sLine.pop_back();
    out.push_back(sLine);
}

void PutText(tDropLines &out, const char *psz)
{
    out.emplace_back(psz);
}

// ---- The formats as tables of their lines --------------------------------------------
// Each text format is one table: for every line that holds something, what it holds,
// the member it goes to (and how many characters of it are taken) and how the line is
// written back. The reader and the writer walk the same table, so they cannot disagree
// about a line. A line the table does not name holds nothing the kit uses; it goes back
// as it was read, kept in the next free raw slot.

// A member of the control record: where it lies, its width, whether it is signed.
// clang-format off
struct tMember {
    size_t nOffset;
    BYTE btSize;
    bool bSigned;
};
#define PT_MEMBER(member)                                                              \
    tMember{offsetof(tPTControl, member), sizeof(tPTControl::member),                    \
            std::is_signed_v<decltype(tPTControl::member)>}
// clang-format on

BYTE *MemberAt(const tMember &Member)
{
    return reinterpret_cast<BYTE *>(&pt_control) + Member.nOffset;
}

// Stored at the member's width: the low bytes of the value, as a cast to it keeps them.
void StoreNumber(const tMember &Member, long long llValue)
{
    BYTE *pbt = MemberAt(Member);
    if (Member.btSize == 1) {
        const BYTE btValue = static_cast<BYTE>(llValue);
        std::memcpy(pbt, &btValue, 1);
    } else if (Member.btSize == 2) {
        const WORD wValue = static_cast<WORD>(llValue);
        std::memcpy(pbt, &wValue, 2);
    } else {
        const DWORD dwValue = static_cast<DWORD>(llValue);
        std::memcpy(pbt, &dwValue, 4);
    }
}

long long LoadNumber(const tMember &Member)
{
    const BYTE *pbt = MemberAt(Member);
    if (Member.btSize == 1) {
        BYTE btValue;
        std::memcpy(&btValue, pbt, 1);
        return Member.bSigned ? static_cast<INT8>(btValue) : btValue;
    }
    if (Member.btSize == 2) {
        WORD wValue;
        std::memcpy(&wValue, pbt, 2);
        return Member.bSigned ? static_cast<INT16>(wValue) : wValue;
    }
    DWORD dwValue;
    std::memcpy(&dwValue, pbt, 4);
    return Member.bSigned ? static_cast<INT32>(dwValue) : static_cast<long long>(dwValue);
}

// What a line holds, and how it is read.
enum tTakeKind : BYTE {
    kTakeNothing,      // nothing the kit uses
    kTakeText,         // text, cut to the width
    kTakeName,         // text cut to the width, then capitalised as a name
    kTakeLastName,     // a last name, added after a blank to the name the line before began
    kTakeNumber,       // the line's leading decimal number, at the member's width
    kTakeTrue,         // a flag: set when the line starts with T or t (TRUE, FALSE)
    kTakeYes,          // a flag: set when the line starts with Y (Y, N)
    kTakeYesAnyCase,   // a flag: set when the line starts with Y or y
    kTakeOwn,          // the line's own reader
};

// A line's own reader: FALSE when the line makes the file unusable.
typedef BOOL (*tTakeProc)(void);

struct tTake {
    tTakeKind Kind;
    tMember Member;
    BYTE btWidth;
    tTakeProc pfOwn;   // kTakeOwn
};

constexpr tTake Text(tMember Member, BYTE btWidth) { return {kTakeText, Member, btWidth, nullptr}; }
constexpr tTake Name(tMember Member, BYTE btWidth) { return {kTakeName, Member, btWidth, nullptr}; }
constexpr tTake LastName(tMember Member, BYTE btWidth) { return {kTakeLastName, Member, btWidth, nullptr}; }
constexpr tTake Number(tMember Member) { return {kTakeNumber, Member, 0, nullptr}; }
constexpr tTake TrueFlag(tMember Member) { return {kTakeTrue, Member, 0, nullptr}; }
constexpr tTake YesFlag(tMember Member) { return {kTakeYes, Member, 0, nullptr}; }
constexpr tTake YesFlagAnyCase(tMember Member) { return {kTakeYesAnyCase, Member, 0, nullptr}; }
// An own reader; with a member, the line is written back from it as a number.
constexpr tTake Own(tTakeProc pfOwn, tMember Member = {}) { return {kTakeOwn, Member, 0, pfOwn}; }
constexpr tTake Nothing = {kTakeNothing, {}, 0, nullptr};

// How a line is written back.
enum tPutKind : BYTE {
    kPutAsRead,     // as it was read
    kPutMember,     // the member: text as it stands, a number in decimal, a flag in its words
    kPutCapitals,   // the text member in capitals (the member keeps its case for the session)
    kPutOwn,        // the line's own writer
};

struct tPut {
    tPutKind Kind;
    void (*pfOwn)(tDropLines &out);
};

constexpr tPut AsRead = {kPutAsRead, nullptr};
constexpr tPut AsMember = {kPutMember, nullptr};
constexpr tPut InCapitals = {kPutCapitals, nullptr};
constexpr tPut Own(void (*pfOwn)(tDropLines &out)) { return {kPutOwn, pfOwn}; }

struct tDropLine {
    BYTE btLine;   // 1-based
    tTake Take;
    tPut Put = AsRead;   // read-only formats leave it so
};

struct tDropFormat {
    BYTE btInfoType;
    std::span<const tDropLine> Lines;
    BYTE btLines;       // lines the format has
    BYTE btMandatory;   // a file that ends before this many lines is not one of the format
    BYTE btShortForm;   // lines written when pfLongForm says the file has only those
    tTakeProc pfLongForm;
    BOOL bWrittenBack;
};

// The lines of a table are in order and within the format; a line written back from a
// member names one; those written back as read fit into the raw slots.
constexpr bool TableIsSound(std::span<const tDropLine> Lines, BYTE btLines, BOOL bWrittenBack)
{
    int nKept = 0;
    BYTE btLast = 0;
    for (const tDropLine &Line : Lines) {
        if (Line.btLine <= btLast || Line.btLine > btLines)
            return false;
        const bool bMember = Line.Take.Kind != kTakeNothing && Line.Take.Member.btSize != 0;
        if (bWrittenBack && (Line.Put.Kind == kPutMember || Line.Put.Kind == kPutCapitals) && !bMember)
            return false;
        if (Line.Put.Kind == kPutOwn && Line.Put.pfOwn == nullptr)
            return false;
        nKept += Line.btLine - btLast - 1 + (Line.Put.Kind == kPutAsRead ? 1 : 0);
        btLast = Line.btLine;
    }
    nKept += btLines - btLast;
    return !bWrittenBack || nKept <= kRawSlots;
}

size_t nLinesRead;   // of the file read, as far as its format goes

// ---- Reading and writing by the table --------------------------------------------------

BOOL TakeLine(const tTake &Take)
{
    char *psz = reinterpret_cast<char *>(MemberAt(Take.Member));
    switch (Take.Kind) {
    case kTakeNothing:
        break;
    case kTakeText:
        TakeText(psz, Take.Member.btSize, Take.btWidth);
        break;
    case kTakeName:
        TakeText(psz, Take.Member.btSize, Take.btWidth);
        PTStringToName(psz);
        break;
    case kTakeLastName:
        AppendName(psz, Take.Member.btSize, Take.btWidth);
        break;
    case kTakeNumber:
        StoreNumber(Take.Member, LineNumber());
        if (Take.Member.nOffset == offsetof(tPTControl, user_screen_length))
            bDropFileScreenLength = TRUE;
        break;
    case kTakeTrue:
        StoreNumber(Take.Member, FirstUpper() == 'T' ? 1 : 0);
        break;
    case kTakeYes:
        StoreNumber(Take.Member, szDropFileLine[0] == 'Y' ? 1 : 0);
        break;
    case kTakeYesAnyCase:
        StoreNumber(Take.Member, (szDropFileLine[0] == 'Y' || szDropFileLine[0] == 'y') ? 1 : 0);
        break;
    case kTakeOwn:
        return Take.pfOwn();
    }
    return TRUE;
}

void PutLine(tDropLines &out, const tDropLine &Line, int nSlot)
{
    const tTake &Take = Line.Take;
    const char *psz = reinterpret_cast<const char *>(MemberAt(Take.Member));
    switch (Line.Put.Kind) {
    case kPutAsRead:
        PutRaw(out, nSlot);
        return;
    case kPutOwn:
        Line.Put.pfOwn(out);
        return;
    case kPutCapitals: {
        std::string sUpper(psz, strnlen(psz, Take.Member.btSize));
        for (char &ch : sUpper)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        out.push_back(sUpper);
        return;
    }
    case kPutMember:
        break;
    }
    switch (Take.Kind) {
    case kTakeText:
    case kTakeName:
    case kTakeLastName:
        out.emplace_back(psz, strnlen(psz, Take.Member.btSize));
        break;
    case kTakeTrue:
        PutText(out, LoadNumber(Take.Member) != 0 ? "TRUE" : "FALSE");
        break;
    case kTakeYes:
    case kTakeYesAnyCase:
        PutText(out, LoadNumber(Take.Member) != 0 ? "Y" : "N");
        break;
    default:
        if (Take.Member.bSigned)
            Put(out, "%lld", LoadNumber(Take.Member));
        else
            Put(out, "%llu", static_cast<unsigned long long>(LoadNumber(Take.Member)));
        break;
    }
}

// Reads the format's lines from the file's first; FALSE when a mandatory line is missing
// or a line makes the file unusable.
BOOL ReadTable(const tDropFormat &Format)
{
    bDropFileScreenLength = FALSE;
    nNextFileLine = 0;
    nLinesRead = 0;
    size_t nRow = 0;
    int nSlot = 0;
    for (BYTE btLine = 1; btLine <= Format.btLines; ++btLine) {
        if (!ReadLine())
            return btLine > Format.btMandatory;
        ++nLinesRead;
        const tDropLine *pLine = nullptr;
        if (nRow < Format.Lines.size() && Format.Lines[nRow].btLine == btLine)
            pLine = &Format.Lines[nRow++];
        if (Format.bWrittenBack && (pLine == nullptr || pLine->Put.Kind == kPutAsRead))
            KeepRaw(nSlot++);
        if (pLine != nullptr && !TakeLine(pLine->Take))
            return FALSE;
    }
    return TRUE;
}

void WriteTable(const tDropFormat &Format, tDropLines &out)
{
    // clang-format off
    const BYTE btLines = (Format.pfLongForm == nullptr || Format.pfLongForm())
                             ? Format.btLines : Format.btShortForm;
    // clang-format on
    size_t nRow = 0;
    int nSlot = 0;
    for (BYTE btLine = 1; btLine <= btLines; ++btLine) {
        const tDropLine *pLine = nullptr;
        if (nRow < Format.Lines.size() && Format.Lines[nRow].btLine == btLine)
            pLine = &Format.Lines[nRow++];
        if (pLine == nullptr || pLine->Put.Kind == kPutAsRead)
            PutRaw(out, nSlot++);
        else
            PutLine(out, *pLine, nSlot);
    }
}

// ---- Lines of their own kind, shared by the formats ----------------------------------

BOOL StartsWithNoCase(const char *psz, const char *pszStart)
{
    for (; *pszStart; ++psz, ++pszStart) {
        char ch = *psz;
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch != *pszStart)
            return FALSE;
    }
    return TRUE;
}

// A port from "COMn" (COM1 is 0, COM0 is -1).
BOOL TakeComPort()
{
    pt_control.port = LinePort(3);
    return TRUE;
}
// The same from a line that must be "COMn", a number or empty: anything else (a damaged
// file) is no port to guess a local call from.
BOOL TakeCheckedComPort()
{
    std::string_view Line(szDropFileLine, LineTextLength());
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t'))
        Line.remove_suffix(1);
    const BOOL bCom = Line.size() > 3 && StartsWithNoCase(szDropFileLine, "COM");
    if (bCom)
        Line.remove_prefix(3);
    if (Line.find_first_not_of("0123456789") != std::string_view::npos)
        return FALSE;
    return TakeComPort();
}
// A port as its number (1 is COM1, 0 local).
BOOL TakePortNumber()
{
    pt_control.port = static_cast<INT16>(LineNumber() - 1);
    return TRUE;
}
void PutPortNumber(tDropLines &out) { Put(out, "%d", pt_control.port + 1); }
// The speed, 0 when the port is none.
BOOL TakeSpeedUnlessLocal()
{
    pt_control.baud = (pt_control.port == -1) ? 0 : static_cast<DWORD>(LineNumber());
    return TRUE;
}

// ---- DORINFOx.DEF (read only) --------------------------------------------------------

BOOL TakeDorinfoGraphics()
{
    pt_control.user_ansi = (szDropFileLine[0] == '0') ? 0 : 1;
    return TRUE;
}

constexpr tDropLine aDorinfoLines[] = {
    {1, Text(PT_MEMBER(system_name), 39)},
    {2, Name(PT_MEMBER(sysop_name), 19)},
    {3, LastName(PT_MEMBER(sysop_name), 19)},
    {4, Own(TakeCheckedComPort)},
    {5, Own(TakeSpeedUnlessLocal)},
    {7, Name(PT_MEMBER(user_name), 17)},
    {8, LastName(PT_MEMBER(user_name), 17)},
    {9, Name(PT_MEMBER(user_location), 25)},
    {10, Own(TakeDorinfoGraphics)},   // 0 ASCII, anything else ANSI
    {11, Number(PT_MEMBER(user_security))},
    {12, Number(PT_MEMBER(user_timelimit))},
};
constexpr tDropFormat kDorinfo = {INFO_DORINFO_DEF, aDorinfoLines, 12, 12, 12, nullptr, FALSE};

// ---- CHAIN.TXT -----------------------------------------------------------------------

BOOL TakeSex()
{
    pt_control.user_sex = LineTextLength() > 0 ? static_cast<INT8>(szDropFileLine[0]) : 0;
    return TRUE;
}
void PutSex(tDropLines &out)
{
    if (pt_control.user_sex != 0)
        Put(out, "%c", static_cast<char>(pt_control.user_sex));
    else
        PutText(out, "");
}
BOOL TakeSysop()
{
    PT_TAKE_NUMBER(bIsSysop);
    return TRUE;
}
void PutSysop(tDropLines &out) { Put(out, "%d", static_cast<int>(bIsSysop)); }
BOOL TakeCoSysop()
{
    PT_TAKE_NUMBER(bIsCoSysop);
    return TRUE;
}
void PutCoSysop(tDropLines &out) { Put(out, "%d", static_cast<int>(bIsCoSysop)); }
void PutRemote(tDropLines &out) { PutText(out, pt_control.baud == 0 ? "0" : "1"); }
BOOL TakeChainSeconds()
{
    pt_control.user_timelimit = static_cast<INT16>(LineNumber() / 60);
    return TRUE;
}
// Seconds left: 32-bit, since minutes x 60 overflows 16 bits above 546 minutes.
void PutChainSeconds(tDropLines &out)
{
    Put(out, "    %ld.00", static_cast<long>(pt_control.user_timelimit) * 60L);
}
BOOL TakeChainSpeed()
{
    PT_TAKE_NUMBER(pt_control.baud);
    return TRUE;
}
void PutChainSpeed(tDropLines &out)
{
    if (pt_control.baud == 0)
        PutText(out, "KB");
    else
        Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
}

constexpr tDropLine aChainLines[] = {
    {1, Number(PT_MEMBER(user_num)), AsMember},
    {2, Name(PT_MEMBER(user_handle), 34), AsMember},
    {3, Name(PT_MEMBER(user_name), 34), AsMember},
    {4, Name(PT_MEMBER(user_callsign), 11), AsMember},
    {6, Own(TakeSex), Own(PutSex)},
    {8, Text(PT_MEMBER(user_lastdate), 8), AsMember},
    {9, Number(PT_MEMBER(user_screenwidth)), AsMember},
    {10, Number(PT_MEMBER(user_screen_length)), AsMember},
    {11, Number(PT_MEMBER(user_security)), AsMember},
    {12, Own(TakeSysop), Own(PutSysop)},
    {13, Own(TakeCoSysop), Own(PutCoSysop)},
    {14, Number(PT_MEMBER(user_ansi)), AsMember},
    {15, Nothing, Own(PutRemote)},   // 1 remote, 0 local
    {16, Own(TakeChainSeconds), Own(PutChainSeconds)},
    {20, Own(TakeChainSpeed), Own(PutChainSpeed)},   // "KB" for a local call
    {21, Own(TakePortNumber), Own(PutPortNumber)},
    {23, Name(PT_MEMBER(user_password), 14), AsMember},
};
constexpr tDropFormat kChainTxt = {INFO_CHAIN_TXT, aChainLines, 30, 30, 30, nullptr, TRUE};

// ---- SFDOORS.DAT ---------------------------------------------------------------------

// Minutes since midnight, held as HH:MM.
BOOL TakeSFLoginTime()
{
    const long long llTime = LineNumber();
    char szTime[48];
    std::snprintf(szTime, sizeof(szTime), "%.2d:%.2d", static_cast<int>(llTime / 60),
                  static_cast<int>(llTime % 60));
    PTStringCopy(pt_control.user_logintime, szTime, static_cast<INT16>(sizeof(pt_control.user_logintime)));
    return TRUE;
}
// Lines 33 to 39 are written back only when the file had them.
BOOL SFDoorsHasItsLastLines() { return nLinesRead >= 33; }

constexpr tDropLine aSFDoorsLines[] = {
    {1, Number(PT_MEMBER(user_num)), AsMember},
    {2, Name(PT_MEMBER(user_name), 35), AsMember},
    {3, Name(PT_MEMBER(user_password), 15), AsMember},
    {5, Number(PT_MEMBER(baud)), AsMember},
    {6, Own(TakePortNumber), Own(PutPortNumber)},
    {7, Number(PT_MEMBER(user_timelimit)), AsMember},
    {10, TrueFlag(PT_MEMBER(user_ansi)), AsMember},
    {11, Number(PT_MEMBER(user_security)), AsMember},
    {12, Number(PT_MEMBER(user_uploads)), AsMember},
    {13, Number(PT_MEMBER(user_downloads)), AsMember},
    {15, Own(TakeSFLoginTime), AsRead},
    {17, TrueFlag(PT_MEMBER(sysop_next)), AsMember},
    {21, TrueFlag(PT_MEMBER(user_error_free)), AsMember},
    {22, Number(PT_MEMBER(user_msg_area)), AsMember},
    {23, Number(PT_MEMBER(user_file_area)), AsMember},
    {24, Number(PT_MEMBER(pt_node)), AsMember},
    {28, Number(PT_MEMBER(user_todayk)), AsMember},
    {29, Number(PT_MEMBER(user_upk)), AsMember},
    {30, Number(PT_MEMBER(user_downk)), AsMember},
    {31, Name(PT_MEMBER(user_homephone), 15), AsMember},
    {32, Name(PT_MEMBER(user_location), 25), AsMember},
    {34, TrueFlag(PT_MEMBER(user_rip)), AsMember},
    {35, TrueFlag(PT_MEMBER(user_wantchat)), AsMember},
    {37, Number(PT_MEMBER(pt_com_irq)), AsMember},
    {38, Number(PT_MEMBER(pt_com_address)), AsMember},
};
constexpr tDropFormat kSFDoorsDat = {INFO_SFDOORS_DAT, aSFDoorsLines, 39, 32, 32,
                                     SFDoorsHasItsLastLines, TRUE};

// ---- DOOR.SYS ------------------------------------------------------------------------

void PutDoorSysPort(tDropLines &out)
{
    if (pt_control.baud == 0)
        PutText(out, "COM0:");
    else
        Put(out, "COM%d:", pt_control.port + 1);
}
// Line 5, the locked speed: "N" (the line 2 speed), "Y" (19200) or the speed itself.
BOOL TakeDoorSysLockedSpeed()
{
    char szUpper[sizeof(szDropFileLine)];
    PTStringCopy(szUpper, szDropFileLine, static_cast<INT16>(sizeof(szUpper)));
    UpperCase(szUpper);
    if (std::strchr(szUpper, 'N') != nullptr) {
        btDoorSYSLock = 1;
        pt_control.baud = pt_control.pt_connect_speed;
    } else if (std::strchr(szUpper, 'Y') != nullptr) {
        btDoorSYSLock = 2;
        pt_control.baud = 19200;
    } else {
        btDoorSYSLock = 0;
        pt_control.baud = static_cast<DWORD>(LineNumber());
    }
    if (pt_control.port == -1)
        pt_control.baud = 0;
    return TRUE;
}
void PutDoorSysLockedSpeed(tDropLines &out)
{
    if (btDoorSYSLock == 1)
        PutText(out, "N");
    else if (btDoorSYSLock == 2)
        PutText(out, "Y");
    else
        Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
}
// Seconds left; the minutes may be negative once the time is used up.
void PutDoorSysSeconds(tDropLines &out)
{
    Put(out, "%ld", static_cast<long>(pt_control.user_timelimit) * 60L);
}
// Line 20: "RIP", "GR" (ANSI) or "NG".
BOOL TakeDoorSysGraphics()
{
    char szUpper[sizeof(szDropFileLine)];
    PTStringCopy(szUpper, szDropFileLine, static_cast<INT16>(sizeof(szUpper)));
    UpperCase(szUpper);
    if (std::strcmp(szUpper, "RIP\n") == 0 || std::strcmp(szUpper, "RIP") == 0) {
        pt_control.user_rip = 1;
        pt_control.user_ansi = 1;
    } else if (szUpper[0] == 'G') {
        pt_control.user_rip = 0;
        pt_control.user_ansi = 1;
    } else {
        pt_control.user_rip = 0;
        pt_control.user_ansi = 0;
    }
    return TRUE;
}
void PutDoorSysGraphics(tDropLines &out)
{
    if (pt_control.user_rip)
        PutText(out, "RIP");
    else
        PutText(out, pt_control.user_ansi ? "GR" : "NG");
}
// Lines 32 to 52 are written back only for the file that had all 52.
BOOL DoorSysIsLong() { return pt_control.pt_info_type == INFO_DOOR_SYS_LONG; }

constexpr tDropLine aDoorSysLines[] = {
    {1, Own(TakeComPort), Own(PutDoorSysPort)},
    {2, Number(PT_MEMBER(pt_connect_speed)), AsRead},
    {4, Number(PT_MEMBER(pt_node)), AsMember},
    {5, Own(TakeDoorSysLockedSpeed), Own(PutDoorSysLockedSpeed)},
    {10, Name(PT_MEMBER(user_name), 35), InCapitals},
    {11, Text(PT_MEMBER(user_location), 25), AsMember},
    {12, Name(PT_MEMBER(user_homephone), 15), AsMember},
    {13, Name(PT_MEMBER(user_dataphone), 15), AsMember},
    {14, Text(PT_MEMBER(user_password), 15), AsMember},
    {15, Number(PT_MEMBER(user_security)), AsMember},
    {16, Number(PT_MEMBER(user_numcalls)), AsMember},
    {17, Name(PT_MEMBER(user_lastdate), 8), AsMember},
    {18, Nothing, Own(PutDoorSysSeconds)},
    {19, Number(PT_MEMBER(user_timelimit)), AsMember},
    {20, Own(TakeDoorSysGraphics), Own(PutDoorSysGraphics)},
    {21, Number(PT_MEMBER(user_screen_length)), AsMember},
    // Line 24 is one line whatever it holds: a list with commas is one line of the file.
    {25, Name(PT_MEMBER(user_subdate), 8), AsMember},
    {26, Number(PT_MEMBER(user_num)), AsMember},
    {28, Number(PT_MEMBER(user_uploads)), AsMember},
    {29, Number(PT_MEMBER(user_downloads)), AsMember},
    {30, Number(PT_MEMBER(user_todayk)), AsMember},
    {32, Text(PT_MEMBER(user_birthday), 8), AsMember},
    {35, Name(PT_MEMBER(sysop_name), 39), AsMember},
    {36, Name(PT_MEMBER(user_handle), 35), InCapitals},
    {37, Text(PT_MEMBER(event_starttime), 5), AsMember},
    {38, YesFlagAnyCase(PT_MEMBER(user_error_free)), AsMember},
    {44, Text(PT_MEMBER(user_logintime), 5), AsMember},
    {45, Text(PT_MEMBER(user_lasttime), 5), AsMember},
    {48, Number(PT_MEMBER(user_upk)), AsMember},
    {49, Number(PT_MEMBER(user_downk)), AsMember},
    {50, Text(PT_MEMBER(user_comment), 79), AsMember},
    {52, Number(PT_MEMBER(user_messages)), AsMember},
};
constexpr tDropFormat kDoorSys = {INFO_DOOR_SYS, aDoorSysLines, 52, 31, 31, DoorSysIsLong, TRUE};

// The five-line form some BBSes write instead.
BOOL TakeDigitPort()
{
    pt_control.port = LinePort(0);
    return TRUE;
}
void PutDigitPort(tDropLines &out)
{
    if (pt_control.baud == 0)
        PutText(out, "-1");
    else
        Put(out, "%d", pt_control.port + 1);
}
BOOL TakeGraphicsG()
{
    pt_control.user_ansi = (szDropFileLine[0] == 'G') ? 1 : 0;
    return TRUE;
}
void PutGraphicsG(tDropLines &out) { PutText(out, pt_control.user_ansi ? "G" : "M"); }

constexpr tDropLine aDoorSysShortLines[] = {
    {1, Name(PT_MEMBER(user_name), 35), AsMember},
    {2, Own(TakeDigitPort), Own(PutDigitPort)},
    {3, Own(TakeSpeedUnlessLocal, PT_MEMBER(baud)), AsMember},
    {4, Number(PT_MEMBER(user_timelimit)), AsMember},
    {5, Own(TakeGraphicsG), Own(PutGraphicsG)},   // G ANSI, M plain
};
constexpr tDropFormat kDoorSysShort = {INFO_DOOR_SYS_SHORT, aDoorSysShortLines, 5, 5, 5, nullptr, TRUE};

// ---- CALLINFO.BBS (read only) --------------------------------------------------------

BOOL TakeCallinfoGraphics()
{
    pt_control.user_ansi = (szDropFileLine[0] == 'M') ? 0 : 1;
    return TRUE;
}

constexpr tDropLine aCallinfoLines[] = {
    {1, Name(PT_MEMBER(user_name), 35)},
    {3, Name(PT_MEMBER(user_location), 25)},
    {4, Number(PT_MEMBER(user_security))},
    {5, Number(PT_MEMBER(user_timelimit))},
    {6, Own(TakeCallinfoGraphics)},   // MONO plain, anything else ANSI
    {7, Name(PT_MEMBER(user_password), 15)},
    {17, Name(PT_MEMBER(user_homephone), 15)},
    {23, Number(PT_MEMBER(user_screen_length))},
    {29, Own(TakeComPort)},
    {31, Number(PT_MEMBER(baud))},
};
constexpr tDropFormat kCallinfoBBS = {INFO_CALLINFO_BBS, aCallinfoLines, 31, 31, 31, nullptr, FALSE};

// ---- TRIBBS.SYS ----------------------------------------------------------------------

// Sets the date separators (third and sixth characters) where the date has them.
void SetDateSeparators(char *pszDate, char chSeparator)
{
    size_t nLength = std::strlen(pszDate);
    if (nLength > 2)
        pszDate[2] = chSeparator;
    if (nLength > 5)
        pszDate[5] = chSeparator;
}
// The birthday travels with slashes and is held with dashes.
BOOL TakeTribbsBirthday()
{
    TakeText(pt_control.user_birthday, sizeof pt_control.user_birthday, 8);
    SetDateSeparators(pt_control.user_birthday, '-');
    return TRUE;
}
void PutTribbsBirthday(tDropLines &out)
{
    char szBirthday[sizeof pt_control.user_birthday];
    PTStringCopy(szBirthday, pt_control.user_birthday, static_cast<INT16>(sizeof szBirthday));
    SetDateSeparators(szBirthday, '/');
    PutText(out, szBirthday);
}
BOOL TakeTribbsConnectSpeed()
{
    pt_control.pt_connect_speed = (pt_control.port == -1) ? 0 : static_cast<DWORD>(LineNumber());
    return TRUE;
}
// The locked speed; 0, none, is the connection's.
BOOL TakeTribbsLockedSpeed()
{
    PT_TAKE_NUMBER(pt_control.baud);
    if (pt_control.baud == 0)
        pt_control.baud = pt_control.pt_connect_speed;
    return TRUE;
}
BOOL TakeTribbsFlowControl()
{
    pt_control.pt_com_flow_control = (szDropFileLine[0] == 'Y') ? 1 : 2;
    return TRUE;
}
void PutTribbsFlowControl(tDropLines &out) { PutText(out, pt_control.pt_com_flow_control == 1 ? "Y" : "N"); }

constexpr tDropLine aTribbsLines[] = {
    {1, Number(PT_MEMBER(user_num)), AsMember},
    {2, Name(PT_MEMBER(user_name), 34), AsMember},
    {3, Text(PT_MEMBER(user_password), 14), AsMember},
    {4, Number(PT_MEMBER(user_security)), AsMember},
    {5, YesFlag(PT_MEMBER(user_expert)), AsMember},
    {6, YesFlag(PT_MEMBER(user_ansi)), AsMember},
    {7, Number(PT_MEMBER(user_timelimit)), AsMember},
    {8, Name(PT_MEMBER(user_homephone), 15), AsMember},
    {9, Name(PT_MEMBER(user_location), 25), AsMember},
    {10, Own(TakeTribbsBirthday), Own(PutTribbsBirthday)},
    {11, Number(PT_MEMBER(pt_node)), AsMember},
    {12, Own(TakePortNumber), Own(PutPortNumber)},
    {13, Own(TakeTribbsConnectSpeed, PT_MEMBER(pt_connect_speed)), AsMember},
    {14, Own(TakeTribbsLockedSpeed, PT_MEMBER(baud)), AsMember},
    {15, Own(TakeTribbsFlowControl), Own(PutTribbsFlowControl)},   // Y RTS/CTS
    {16, YesFlag(PT_MEMBER(user_error_free)), AsMember},
    {17, Name(PT_MEMBER(system_name), 39), AsMember},
    {18, Name(PT_MEMBER(sysop_name), 39), AsMember},
    {19, Name(PT_MEMBER(user_handle), 34), AsMember},
    {20, YesFlag(PT_MEMBER(user_rip)), AsMember},
};
constexpr tDropFormat kTribbsSys = {INFO_TRIBBS_SYS, aTribbsLines, 20, 20, 20, nullptr, TRUE};

// ---- DOOR32.SYS (read only) ----------------------------------------------------------
// Eleven lines, all mandatory, and read only: the BBSes that write it do not read it
// back. Line 1 is the kind of line (0 local, 1 serial, 2 telnet), line 2 the host
// handle the BBS left open for it.

constexpr long long kDoor32Local = 0;
constexpr long long kDoor32Telnet = 2;   // 1, between them, is a serial device's handle
// A socket has no modem speed; a BBS that writes 0 for one still has a caller on it.
constexpr DWORD kDoor32SocketBPS = 115200;

long long llDoor32Type;
long long llDoor32Handle;

// The line holds a number and nothing else but blanks.
BOOL LineIsNumber()
{
    const char *pch = szDropFileLine;
    while (*pch == ' ' || *pch == '\t')
        ++pch;
    if (*pch == '-' || *pch == '+')
        ++pch;
    if (*pch < '0' || *pch > '9')
        return FALSE;
    while (*pch >= '0' && *pch <= '9')
        ++pch;
    while (*pch == ' ' || *pch == '\t' || *pch == '\r' || *pch == '\n')
        ++pch;
    return *pch == '\0';
}

BOOL TakeDoor32Type()
{
    llDoor32Type = LineNumber();
    return LineIsNumber() && llDoor32Type >= kDoor32Local && llDoor32Type <= kDoor32Telnet;
}
// -1 from a BBS that could not pass a socket: the line must come from elsewhere.
BOOL TakeDoor32Handle()
{
    llDoor32Handle = LineNumber();
    return LineIsNumber() && llDoor32Handle >= -1 && llDoor32Handle <= 65535;
}
// 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the best the door has (ANSI here).
BOOL TakeDoor32Emulation()
{
    const long long llEmulation = LineNumber();
    pt_control.user_ansi = llEmulation >= 1 ? 1 : 0;
    pt_control.user_avatar = llEmulation == 2 ? 1 : 0;
    pt_control.user_rip = llEmulation == 3 ? 1 : 0;
    return TRUE;
}

constexpr tDropLine aDoor32Lines[] = {
    {1, Own(TakeDoor32Type)},
    {2, Own(TakeDoor32Handle)},
    {3, Number(PT_MEMBER(baud))},
    {4, Text(PT_MEMBER(system_name), 39)},
    {5, Number(PT_MEMBER(user_num))},
    {6, Text(PT_MEMBER(user_name), 35)},
    {7, Text(PT_MEMBER(user_handle), 35)},
    {8, Number(PT_MEMBER(user_security))},
    {9, Number(PT_MEMBER(user_timelimit))},
    {10, Own(TakeDoor32Emulation)},
    {11, Number(PT_MEMBER(pt_node))},
};
constexpr tDropFormat kDoor32Sys = {INFO_DOOR32_SYS, aDoor32Lines, 11, 11, 11, nullptr, FALSE};

#define PT_SOUND(format) \
    static_assert(TableIsSound(format.Lines, format.btLines, format.bWrittenBack), #format)
PT_SOUND(kDorinfo);
PT_SOUND(kChainTxt);
PT_SOUND(kSFDoorsDat);
PT_SOUND(kDoorSys);
PT_SOUND(kDoorSysShort);
PT_SOUND(kCallinfoBBS);
PT_SOUND(kTribbsSys);
PT_SOUND(kDoor32Sys);
#undef PT_SOUND

// ---- Reading a format ----------------------------------------------------------------

BOOL ReadFormat(const tDropFormat &Format)
{
    pt_control.pt_info_type = Format.btInfoType;
    return ReadTable(Format);
}

BOOL ReadDoorSys()
{
    if (!ReadLine())
        return FALSE;
    // The long form is told by its length: a Linux BBS writes line 1 as "COM1", without
    // the colon. A shorter file is the long form only when line 1 reads "COMn:".
    const BOOL bComColon = std::strncmp(szDropFileLine, "COM", 3) == 0 &&
                           szDropFileLine[3] != '\0' && szDropFileLine[4] == ':';
    if (asFileLines.size() < kDoorSys.btMandatory && !bComColon)
        return ReadFormat(kDoorSysShort);
    if (!ReadFormat(kDoorSys))
        return FALSE;
    if (nLinesRead == kDoorSys.btLines)
        pt_control.pt_info_type = INFO_DOOR_SYS_LONG;
    return TRUE;
}

BOOL ReadDoor32Sys()
{
    if (!ReadFormat(kDoor32Sys))
        return FALSE;
    const BOOL bNoHandle = llDoor32Handle < 0;
    pt_control.pt_open_handle = bNoHandle ? 0 : static_cast<DWORD>(llDoor32Handle);
    // A local call, unless the sysop named a line for it: -P, -B or PORTICO_COM1.
    if (llDoor32Type == kDoor32Local && (wPreSetInfo & (kPTPreSetPort | kPTPreSetBPS)) == 0 &&
        pc_line_get(0) == nullptr) {
        pt_control.port = -1;
        pt_control.baud = 0;
        return TRUE;
    }
    if (pt_control.baud == 0)
        pt_control.baud = kDoor32SocketBPS;
    pt_control.pt_connect_speed = pt_control.baud;
    // COM1 is the handle, unless the sysop named a port on the command line, or the
    // environment names what is plugged into COM1.
    if (!(wPreSetInfo & kPTPreSetPort)) {
        pt_control.port = 0;
        if (llDoor32Type == kDoor32Local) {
            // The line the sysop named, not a handle of the BBS's.
        } else if (bNoHandle) {
            if (pc_line_get(0) == nullptr) {
                PTStartUpNote("DOOR32.SYS names handle -1; set PORTICO_COM1");
                return FALSE;
            }
        } else {
            pc_line_offer_handle(0, static_cast<int>(llDoor32Handle), llDoor32Type == kDoor32Telnet);
        }
    }
    return TRUE;
}

// ---- Dispatch ------------------------------------------------------------------------

// Opens szDropFilePath as a DOS text file and runs one reader over it.
BOOL ReadWith(BOOL (*pfReader)())
{
    if (!LoadFileLines(szDropFilePath))
        return FALSE;
    return pfReader();
}

BOOL ReadDorinfoFile()
{
    return ReadFormat(kDorinfo);
}

// DORINFO1.DEF from the directory EXITINFO.BBS came from; pt_info_type keeps the
// EXITINFO value.
BOOL ReadDorinfoAfterExitInfo()
{
    if (PTMakeFilename(szDropFilePath, szExitinfoBBSPath, "DORINFO1.DEF", sizeof(szDropFilePath)) != kPTRCSuccess)
        return FALSE;
    return ReadWith([] { return ReadTable(kDorinfo); });
}


// The candidate that info_path names itself, or -1.
INT16 IndexFromInfoPath()
{
    const char *pszPath = pt_control.info_path;
    size_t nLength = std::strlen(pszPath);
    if (nLength == 0 || PTFileAccessMode(pszPath, 4))
        return -1;
    INT16 nIndex = -1;
    if (nLength >= 12 && PTStringHasTail(pszPath, ".DEF") &&
        StartsWithNoCase(pszPath + nLength - 12, "DORINFO")) {
        nIndex = kIndexNodeDorinfo;
    } else {
        for (INT16 i = 0; i < kPTDropFileCandidates; ++i) {
            if (PTStringHasTail(pszPath, apszCandidateNames[i])) {
                nIndex = i;
                break;
            }
        }
    }
    if (nIndex == -1)
        return -1;
    PTStringCopy(szDropFilePath, pszPath, static_cast<INT16>(sizeof(szDropFilePath)));
    if (nIndex == kIndexExitInfo) {
        // EXITINFO.BBS named itself: its DORINFO1.DEF is looked for beside it.
        size_t nDirectory = nLength - std::strlen(apszCandidateNames[kIndexExitInfo]);
        if (nDirectory >= sizeof(szExitinfoBBSPath))
            nDirectory = 0;
        std::memcpy(szExitinfoBBSPath, pszPath, nDirectory);
        szExitinfoBBSPath[nDirectory] = '\0';
    }
    return nIndex;
}

// The best candidate in one directory: the first found, replaced by a later one only
// when that was written more than 10 seconds after it.
INT16 SearchDirectory(const char *const *papszNames, INT16 nCount, const char *pszDirectory,
                      char *pszPath, char *pszFoundDirectory)
{
    INT16 nBest = -1;
    INT32 lBestTime = 0;
    char szFull[kPTMaxPath];
    for (INT16 i = 0; i < nCount; ++i) {
        if (i == kIndexDorinfo1 && nBest == kIndexNodeDorinfo)
            continue;
        if (PTMakeFilename(szFull, pszDirectory, papszNames[i], sizeof szFull) != kPTRCSuccess)
            continue;
        tPTDirHandle hDir = nullptr;
        if (PTDirOpen(szFull, kArchiveAttribute, &hDir) != kPTRCSuccess)
            continue;
        tPTDirEntry Entry;
        if (PTDirRead(hDir, &Entry) == kPTRCSuccess &&
            (nBest == -1 || static_cast<INT32>(Entry.LastWriteTime) > lBestTime + 10) &&
            !PTFileAccessMode(szFull, 4)) {
            nBest = i;
            lBestTime = static_cast<INT32>(Entry.LastWriteTime);
        }
        PTDirClose(hDir);
    }
    if (nBest == -1)
        return -1;
    PTMakeFilename(pszPath, pszDirectory, papszNames[nBest], kPTMaxPath);
    if (pszFoundDirectory != nullptr)
        PTStringCopy(pszFoundDirectory, pszDirectory, kPTMaxPath);
    return nBest;
}

}   // namespace

void PTMakeDorinfoName(char *pszName, WORD wNode)
{
    char chNode = '1';
    if (wNode <= 9)
        chNode = static_cast<char>('0' + wNode);
    else if (wNode <= 35)
        chNode = static_cast<char>('A' + (wNode - 10));
    std::memcpy(pszName, "DORINFO?.DEF", 13);
    pszName[7] = chNode;
}

INT16 PTSearchForDropFile(const char *const *papszNames, INT16 nCount, char *pszPath,
                          char *pszDirectory)
{
    static const char *const apszVariables[] = {"RA", "QUICK", "PCB", "BBS"};
    INT16 nFound = -1;
    if (pt_control.info_path[0] != '\0') {
        nFound = SearchDirectory(papszNames, nCount, pt_control.info_path, pszPath, pszDirectory);
        if (nFound != -1)
            return nFound;
    }
    nFound = SearchDirectory(papszNames, nCount, ".\\", pszPath, pszDirectory);
    if (nFound != -1)
        return nFound;
    for (const char *pszVariable : apszVariables) {
        const char *pszValue = pc_dos_getenv(pszVariable);
        if (pszValue == nullptr)
            continue;
        nFound = SearchDirectory(papszNames, nCount, pszValue, pszPath, pszDirectory);
        if (nFound != -1)
            return nFound;
    }
    return -1;
}

namespace {

BOOL ReadByIndex(INT16 nIndex)
{
    switch (nIndex) {
    case kIndexExitInfo:
        if (!PTReadExitInfo())
            return FALSE;
        return ReadDorinfoAfterExitInfo();
    case kIndexNodeDorinfo:
    case kIndexDorinfo1:
        return ReadWith(ReadDorinfoFile);
    case kIndexChainTxt:
        return ReadWith([] { return ReadFormat(kChainTxt); });
    case kIndexDoorSys:
        return ReadWith(ReadDoorSys);
    case kIndexCallinfoBBS:
        return ReadWith([] { return ReadFormat(kCallinfoBBS); });
    case kIndexTribbsSys:
        return ReadWith([] { return ReadFormat(kTribbsSys); });
    case kIndexDoor32Sys:
        return ReadWith(ReadDoor32Sys);
    default:
        if (nIndex == kIndexSFDoorsDat || (nIndex > kIndexCallinfoBBS && nIndex <= kIndexSFSysopDat))
            return ReadWith([] { return ReadFormat(kSFDoorsDat); });
        return FALSE;
    }
}

}   // namespace

BOOL PTReadDropFile(void)
{
    PTMakeDorinfoName(szNodeDorinfoName, pt_control.pt_node);
    ClearRawSlots();
    szExitinfoBBSPath[0] = '\0';

    INT16 nIndex = IndexFromInfoPath();
    if (nIndex == -1)
        nIndex = PTSearchForDropFile(apszCandidateNames, kPTDropFileCandidates, szDropFilePath,
                                     szExitinfoBBSPath);

    const BYTE btInfoType = pt_control.pt_info_type;
    if (ReadByIndex(nIndex)) {
        // What a write-back killed in the middle left beside the file.
        pc_crt_remove_stale_temporaries(szDropFilePath);
        PTDropFileMarkUnchanged();
        return TRUE;
    }
    // A reader sets the type as soon as its file opens; a failed reading leaves it as
    // start-up had it, and an EXITINFO.BBS record read without its DORINFO1.DEF is not
    // written back.
    pt_control.pt_info_type = btInfoType;
    pt_control.pt_extended_info = FALSE;
    pt_control.pt_ra_info = FALSE;
    PTFreeExitInfo();
    return FALSE;
}

namespace {

// The text format of the file read, by pt_info_type; null for one that is not written
// back.
const tDropFormat *WrittenFormat(void)
{
    switch (pt_control.pt_info_type) {
    case INFO_CHAIN_TXT: return &kChainTxt;
    case INFO_SFDOORS_DAT: return &kSFDoorsDat;
    case INFO_DOOR_SYS:
    case INFO_DOOR_SYS_LONG: return &kDoorSys;
    case INFO_DOOR_SYS_SHORT: return &kDoorSysShort;
    case INFO_TRIBBS_SYS: return &kTribbsSys;
    default: return nullptr;
    }
}

// The file as it goes back: every line the session did not change as it was read, with
// its own line end; a changed line written anew with that line's end (the file's own,
// for a line the file did not have); the lines after those the format knows, and what
// followed the last line, as they were.
std::string MergedFile(const tDropLines &asNow)
{
    auto Changed = [&](size_t i) { return i >= asWrittenAsRead.size() || asNow[i] != asWrittenAsRead[i]; };
    std::string sEnd = "\r\n";
    for (const std::string &sLine : asFileLines) {
        if (!LineEndOf(sLine).empty()) {
            sEnd = LineEndOf(sLine);
            break;
        }
    }
    // Lines the file did not have are added only up to the last one the session changed.
    size_t nLines = asFileLines.size();
    for (size_t i = asFileLines.size(); i < asNow.size(); ++i)
        if (Changed(i))
            nLines = i + 1;

    std::string sOut;
    for (size_t i = 0; i < nLines; ++i) {
        if (i < asFileLines.size() && (i >= asNow.size() || !Changed(i))) {
            sOut += asFileLines[i];
            continue;
        }
        if (i > 0 && (sOut.empty() || sOut.back() != '\n'))
            sOut += sEnd;   // the line before had no line end of its own
        sOut += asNow[i];
        sOut += i < asFileLines.size() ? LineEndOf(asFileLines[i]) : sEnd;
    }
    return sOut + sFileTail;
}

std::string FileAsRead(void)
{
    std::string sRead;
    for (const std::string &sLine : asFileLines)
        sRead += sLine;
    return sRead + sFileTail;
}

}   // namespace

void PTDropFileMarkUnchanged(void)
{
    asWrittenAsRead.clear();
    if (const tDropFormat *pFormat = WrittenFormat())
        WriteTable(*pFormat, asWrittenAsRead);
}

BOOL PTWriteDropFile(BOOL bHangUp)
{
    BOOL bWritten = TRUE;
    if (pt_control.pt_extended_info)
        bWritten = PTWriteExitInfo(bHangUp);

    const tDropFormat *pFormat = WrittenFormat();
    if (pFormat == nullptr || !bFileWhole)
        return bWritten;
    tDropLines asNow;
    WriteTable(*pFormat, asNow);
    const std::string sFile = MergedFile(asNow);
    if (sFile == FileAsRead())
        return bWritten;   // nothing changed: the BBS's file is left alone

    // The file is replaced as a whole (through a temporary beside it, or in place where a
    // new file could not keep its links or owner), so the BBS never reads half of it.
    FILE *pf = pc_crt_fopen_atomic(szDropFilePath, "wb");
    if (pf == nullptr)
        return FALSE;
    std::fwrite(sFile.data(), 1, sFile.size(), pf);
    if (std::fclose(pf) != 0)
        return FALSE;
    // Written: that is now what the file says.
    SplitFileLines(sFile);
    asWrittenAsRead = asNow;
    return bWritten;
}

BOOL PTDropFileLinkRefused(const char *pszPath)
{
    const char *pszWhy = pc_crt_link_refusal(pszPath);
    if (pszWhy == nullptr)
        return FALSE;
    const char *pszName = pszPath;
    for (const char *pch = pszPath; *pch != '\0'; ++pch)
        if (*pch == '\\' || *pch == '/' || *pch == ':')
            pszName = pch + 1;
    const std::string sNote = std::string(pszName) + " is " + pszWhy + "; refused";
    PTStartUpNote(sNote.c_str());
    return TRUE;
}
