// Drop files: search, text formats, dispatch and write-back.
#include "kit/session/ptdropf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

const char *const apszCandidateNames[kPTDropFileCandidates] = {
    "EXITINFO.BBS", szNodeDorinfoName, "DORINFO1.DEF", "CHAIN.TXT",
    "SFDOORS.DAT",  "DOOR.SYS",        "CALLINFO.BBS", "SFMAIN.DAT",
    "SFFILE.DAT",   "SFMESS.DAT",      "SFSYSOP.DAT",  "TRIBBS.SYS",
    "DOOR32.SYS",
};

// The text drop file as read: each line as it lies in the file, with its own line end,
// and what follows the last line (from a Ctrl-Z on, or CRs after the last line feed).
// Writing it back changes only the lines whose members the session changed: a line is
// written anew only where the writer makes it differently from when the file was read.
constexpr size_t kMaxDropFileBytes = 1 << 20;
std::vector<std::string> asFileLines;
std::string sFileTail;
BOOL bFileWhole;         // all of the file is held (one larger than any BBS writes is not)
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

// text (n): the line without its line end, cut to at most nMax characters.
template <size_t N> void TakeText(char (&szMember)[N], size_t nMax)
{
    size_t nLength = LineTextLength();
    if (nLength > nMax)
        nLength = nMax;
    if (nLength > N - 1)
        nLength = N - 1;
    std::memcpy(szMember, szDropFileLine, nLength);
    szMember[nLength] = '\0';
}

// name (n): the line cut to at most nMax characters, then normalised as a name.
template <size_t N> void TakeName(char (&szMember)[N], size_t nMax)
{
    TakeText(szMember, nMax);
    PTStringToName(szMember);
}

// A last name: appended after a blank when the line is not empty.
template <size_t N> void AppendName(char (&szMember)[N], size_t nMax)
{
    char szPart[N];
    TakeName(szPart, nMax);
    if (szPart[0] == '\0')
        return;
    size_t nUsed = std::strlen(szMember);
    if (nUsed + 1 < N) {
        szMember[nUsed++] = ' ';
        PTStringCopy(szMember + nUsed, szPart, static_cast<INT16>(N - nUsed));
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

// raw k: the line kept as read, up to 80 characters with its line end. A longer line is
// cut so that the slot still ends with a line feed, and the writer keeps the line count.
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

BOOL RawEmpty(int nSlot)
{
    return Raw(nSlot)[0] == '\0';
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

// A member upper-cased on the way out; the member keeps its own case for the session.
template <size_t N> void PutUpper(tDropLines &out, const char (&szMember)[N])
{
    char szUpper[N];
    PTStringCopy(szUpper, szMember, static_cast<INT16>(N));
    UpperCase(szUpper);
    PutText(out, szUpper);
}

// ---- DORINFOx.DEF --------------------------------------------------------------------

BOOL ReadDorinfo()
{
    if (!ReadLine()) return FALSE;
    TakeText(pt_control.system_name, 39);
    if (!ReadLine()) return FALSE;
    TakeName(pt_control.sysop_name, 19);
    if (!ReadLine()) return FALSE;
    AppendName(pt_control.sysop_name, 19);
    if (!ReadLine()) return FALSE;
    pt_control.port = LinePort(3);
    if (!ReadLine()) return FALSE;
    KeepRaw(0);
    pt_control.baud = (pt_control.port == -1) ? 0 : static_cast<DWORD>(LineNumber());
    if (!ReadLine()) return FALSE;
    KeepRaw(1);
    if (!ReadLine()) return FALSE;
    TakeName(pt_control.user_name, 17);
    if (!ReadLine()) return FALSE;
    AppendName(pt_control.user_name, 17);
    if (!ReadLine()) return FALSE;
    TakeName(pt_control.user_location, 25);
    if (!ReadLine()) return FALSE;
    pt_control.user_ansi = (szDropFileLine[0] == '0') ? 0 : 1;
    if (!ReadLine()) return FALSE;
    PT_TAKE_NUMBER(pt_control.user_security);
    if (!ReadLine()) return FALSE;
    PT_TAKE_NUMBER(pt_control.user_timelimit);
    return TRUE;
}

// ---- CHAIN.TXT -----------------------------------------------------------------------

BOOL ReadChainTxt()
{
    pt_control.pt_info_type = INFO_CHAIN_TXT;
    for (int nLine = 1; nLine <= 30; ++nLine) {
        if (!ReadLine())
            return FALSE;
        switch (nLine) {
        case 1: PT_TAKE_NUMBER(pt_control.user_num); break;
        case 2: TakeName(pt_control.user_handle, 34); break;
        case 3: TakeName(pt_control.user_name, 34); break;
        case 4: TakeName(pt_control.user_callsign, 11); break;
        case 5: KeepRaw(0); break;
        case 6: pt_control.user_sex = LineTextLength() > 0 ? static_cast<INT8>(szDropFileLine[0]) : 0; break;
        case 7: KeepRaw(1); break;
        case 8: TakeText(pt_control.user_lastdate, 8); break;
        case 9: PT_TAKE_NUMBER(pt_control.user_screenwidth); break;
        case 10: PT_TAKE_NUMBER(pt_control.user_screen_length); break;
        case 11: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 12: PT_TAKE_NUMBER(bIsSysop); break;
        case 13: PT_TAKE_NUMBER(bIsCoSysop); break;
        case 14: PT_TAKE_NUMBER(pt_control.user_ansi); break;
        case 15: break;
        case 16: pt_control.user_timelimit = static_cast<INT16>(LineNumber() / 60); break;
        case 17: KeepRaw(3); break;
        case 18: KeepRaw(4); break;
        case 19: KeepRaw(5); break;
        case 20: PT_TAKE_NUMBER(pt_control.baud); break;
        case 21: pt_control.port = static_cast<INT16>(LineNumber() - 1); break;
        case 22: KeepRaw(6); break;
        case 23: TakeName(pt_control.user_password, 14); break;
        case 24: KeepRaw(2); break;
        default: KeepRaw(nLine - 18); break;   // lines 25 to 30: raw 7 to raw 12
        }
    }
    return TRUE;
}

void WriteChainTxt(tDropLines &out)
{
    Put(out, "%d", static_cast<int>(pt_control.user_num));
    PutText(out, pt_control.user_handle);
    PutText(out, pt_control.user_name);
    PutText(out, pt_control.user_callsign);
    PutRaw(out, 0);
    if (pt_control.user_sex != 0)
        Put(out, "%c", static_cast<char>(pt_control.user_sex));
    else
        Put(out, "%s", "");
    PutRaw(out, 1);
    PutText(out, pt_control.user_lastdate);
    Put(out, "%d", static_cast<int>(pt_control.user_screenwidth));
    Put(out, "%d", static_cast<int>(pt_control.user_screen_length));
    Put(out, "%d", static_cast<int>(pt_control.user_security));
    Put(out, "%d", static_cast<int>(bIsSysop));
    Put(out, "%d", static_cast<int>(bIsCoSysop));
    Put(out, "%d", static_cast<int>(pt_control.user_ansi));
    PutText(out, pt_control.baud == 0 ? "0" : "1");
    // Seconds left: 32-bit, since minutes x 60 overflows 16 bits above 546 minutes.
    Put(out, "    %ld.00", static_cast<long>(pt_control.user_timelimit) * 60L);
    PutRaw(out, 3);
    PutRaw(out, 4);
    PutRaw(out, 5);
    if (pt_control.baud == 0)
        PutText(out, "KB");
    else
        Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
    Put(out, "%d", pt_control.port + 1);
    PutRaw(out, 6);
    PutText(out, pt_control.user_password);
    PutRaw(out, 2);
    for (int nSlot = 7; nSlot <= 12; ++nSlot)
        PutRaw(out, nSlot);
}

// ---- SFDOORS.DAT ---------------------------------------------------------------------

BYTE TrueFlag()
{
    return FirstUpper() == 'T' ? 1 : 0;
}

void PutTrueFlag(tDropLines &out, BYTE btFlag)
{
    PutText(out, btFlag ? "TRUE" : "FALSE");
}

void WriteSFDoorsDat(tDropLines &out)
{
    Put(out, "%u", static_cast<unsigned>(pt_control.user_num));
    PutText(out, pt_control.user_name);
    PutText(out, pt_control.user_password);
    PutRaw(out, 0);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
    Put(out, "%d", pt_control.port + 1);
    Put(out, "%d", static_cast<int>(pt_control.user_timelimit));
    PutRaw(out, 13);
    PutRaw(out, 14);
    PutTrueFlag(out, pt_control.user_ansi);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_security));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_uploads));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_downloads));
    PutRaw(out, 1);
    PutRaw(out, 2);
    PutRaw(out, 3);
    PutTrueFlag(out, pt_control.sysop_next);
    PutRaw(out, 4);
    PutRaw(out, 5);
    PutRaw(out, 6);
    PutTrueFlag(out, pt_control.user_error_free);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_msg_area));
    Put(out, "%u", static_cast<unsigned>(pt_control.user_file_area));
    Put(out, "%u", static_cast<unsigned>(pt_control.pt_node));
    PutRaw(out, 10);
    PutRaw(out, 11);
    PutRaw(out, 12);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_todayk));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_upk));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_downk));
    PutText(out, pt_control.user_homephone);
    PutText(out, pt_control.user_location);
    if (RawEmpty(15))
        return;
    PutRaw(out, 15);
    PutTrueFlag(out, pt_control.user_rip);
    PutTrueFlag(out, pt_control.user_wantchat);
    PutRaw(out, 17);
    Put(out, "%d", static_cast<int>(pt_control.pt_com_irq));
    Put(out, "%d", static_cast<int>(pt_control.pt_com_address));
    PutRaw(out, 18);
}

// ---- DOOR.SYS ------------------------------------------------------------------------

BOOL ReadDoorSysShort()
{
    pt_control.pt_info_type = INFO_DOOR_SYS_SHORT;
    TakeName(pt_control.user_name, 35);   // the first line, already read
    if (!ReadLine()) return FALSE;
    pt_control.port = LinePort(0);
    if (!ReadLine()) return FALSE;
    pt_control.baud = (pt_control.port == -1) ? 0 : static_cast<DWORD>(LineNumber());
    if (!ReadLine()) return FALSE;
    PT_TAKE_NUMBER(pt_control.user_timelimit);
    if (!ReadLine()) return FALSE;
    pt_control.user_ansi = (szDropFileLine[0] == 'G') ? 1 : 0;
    return TRUE;
}

BOOL ReadDoorSysLong()
{
    pt_control.pt_info_type = INFO_DOOR_SYS;
    DWORD dwLine2Speed = 0;
    pt_control.port = LinePort(3);
    for (int nLine = 2; nLine <= 52; ++nLine) {
        if (!ReadLine())
            return nLine > 31;   // lines 1 to 31 are mandatory; the rest may be missing
        switch (nLine) {
        case 2:
            KeepRaw(0);
            dwLine2Speed = static_cast<DWORD>(LineNumber());
            pt_control.pt_connect_speed = dwLine2Speed;
            break;
        case 3: KeepRaw(1); break;
        case 4: PT_TAKE_NUMBER(pt_control.pt_node); break;
        case 5: {
            char szUpper[sizeof(szDropFileLine)];
            PTStringCopy(szUpper, szDropFileLine, static_cast<INT16>(sizeof(szUpper)));
            UpperCase(szUpper);
            if (std::strchr(szUpper, 'N') != nullptr) {
                btDoorSYSLock = 1;
                pt_control.baud = dwLine2Speed;
            } else if (std::strchr(szUpper, 'Y') != nullptr) {
                btDoorSYSLock = 2;
                pt_control.baud = 19200;
            } else {
                btDoorSYSLock = 0;
                pt_control.baud = static_cast<DWORD>(LineNumber());
            }
            if (pt_control.port == -1)
                pt_control.baud = 0;
            break;
        }
        case 6: KeepRaw(3); break;
        case 7: KeepRaw(4); break;
        case 8: KeepRaw(5); break;
        case 9: KeepRaw(22); break;
        case 10: TakeName(pt_control.user_name, 35); break;
        case 11: TakeText(pt_control.user_location, 25); break;
        case 12: TakeName(pt_control.user_homephone, 15); break;
        case 13: TakeName(pt_control.user_dataphone, 15); break;
        case 14: TakeText(pt_control.user_password, 15); break;
        case 15: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 16: PT_TAKE_NUMBER(pt_control.user_numcalls); break;
        case 17: TakeName(pt_control.user_lastdate, 8); break;
        case 18: break;
        case 19: PT_TAKE_NUMBER(pt_control.user_timelimit); break;
        case 20: {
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
            break;
        }
        case 21: PT_TAKE_NUMBER(pt_control.user_screen_length); break;
        case 22: KeepRaw(8); break;
        case 23: KeepRaw(9); break;
        // One line whatever it holds: a list with commas here is one line of the file.
        case 24: KeepRaw(10); break;
        case 25: TakeName(pt_control.user_subdate, 8); break;
        case 26: PT_TAKE_NUMBER(pt_control.user_num); break;
        case 27: KeepRaw(6); break;
        case 28: PT_TAKE_NUMBER(pt_control.user_uploads); break;
        case 29: PT_TAKE_NUMBER(pt_control.user_downloads); break;
        case 30: PT_TAKE_NUMBER(pt_control.user_todayk); break;
        case 31: KeepRaw(21); break;
        case 32: KeepRaw(7); TakeText(pt_control.user_birthday, 8); break;
        case 33: KeepRaw(11); break;
        case 34: KeepRaw(12); break;
        case 35: KeepRaw(13); TakeName(pt_control.sysop_name, 39); break;
        case 36:
            KeepRaw(14);
            TakeName(pt_control.user_handle, 35);
            break;
        case 37: TakeText(pt_control.event_starttime, 5); break;
        case 38: pt_control.user_error_free = (szDropFileLine[0] == 'Y' || szDropFileLine[0] == 'y') ? 1 : 0; break;
        case 39: KeepRaw(7); break;
        case 40: KeepRaw(13); break;
        case 41: KeepRaw(14); break;
        case 42: KeepRaw(15); break;
        case 43: KeepRaw(16); break;
        case 44: TakeText(pt_control.user_logintime, 5); break;
        case 45: TakeText(pt_control.user_lasttime, 5); break;
        case 46: KeepRaw(18); break;
        case 47: KeepRaw(19); break;
        case 48: PT_TAKE_NUMBER(pt_control.user_upk); break;
        case 49: PT_TAKE_NUMBER(pt_control.user_downk); break;
        case 50: TakeText(pt_control.user_comment, 79); break;
        case 51: KeepRaw(20); break;
        case 52:
            PT_TAKE_NUMBER(pt_control.user_messages);
            pt_control.pt_info_type = INFO_DOOR_SYS_LONG;
            break;
        }
    }
    return TRUE;
}

BOOL ReadDoorSys()
{
    if (!ReadLine())
        return FALSE;
    if (std::strncmp(szDropFileLine, "COM", 3) == 0 && szDropFileLine[3] != '\0' &&
        szDropFileLine[4] == ':')
        return ReadDoorSysLong();
    return ReadDoorSysShort();
}

void WriteDoorSysShort(tDropLines &out)
{
    PutText(out, pt_control.user_name);
    if (pt_control.baud == 0)
        PutText(out, "-1");
    else
        Put(out, "%d", pt_control.port + 1);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
    Put(out, "%d", static_cast<int>(pt_control.user_timelimit));
    PutText(out, pt_control.user_ansi ? "G" : "M");
}

void WriteDoorSysLong(tDropLines &out)
{
    if (pt_control.baud == 0)
        PutText(out, "COM0:");
    else
        Put(out, "COM%d:", pt_control.port + 1);
    PutRaw(out, 0);
    PutRaw(out, 1);
    Put(out, "%u", static_cast<unsigned>(pt_control.pt_node));
    if (btDoorSYSLock == 1)
        PutText(out, "N");
    else if (btDoorSYSLock == 2)
        PutText(out, "Y");
    else
        Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
    PutRaw(out, 3);
    PutRaw(out, 4);
    PutRaw(out, 5);
    PutRaw(out, 22);
    PutUpper(out, pt_control.user_name);
    PutText(out, pt_control.user_location);
    PutText(out, pt_control.user_homephone);
    PutText(out, pt_control.user_dataphone);
    PutText(out, pt_control.user_password);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_security));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_numcalls));
    PutText(out, pt_control.user_lastdate);
    // Seconds left; the minutes may be negative once the time is used up.
    Put(out, "%ld", static_cast<long>(pt_control.user_timelimit) * 60L);
    Put(out, "%d", static_cast<int>(pt_control.user_timelimit));
    if (pt_control.user_rip)
        PutText(out, "RIP");
    else
        PutText(out, pt_control.user_ansi ? "GR" : "NG");
    Put(out, "%d", static_cast<int>(pt_control.user_screen_length));
    PutRaw(out, 8);
    PutRaw(out, 9);
    PutRaw(out, 10);
    PutText(out, pt_control.user_subdate);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_num));
    PutRaw(out, 6);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_uploads));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_downloads));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_todayk));
    PutRaw(out, 21);
    if (pt_control.pt_info_type != INFO_DOOR_SYS_LONG)
        return;
    PutText(out, pt_control.user_birthday);
    PutRaw(out, 11);
    PutRaw(out, 12);
    PutText(out, pt_control.sysop_name);
    PutUpper(out, pt_control.user_handle);
    PutText(out, pt_control.event_starttime);
    PutText(out, pt_control.user_error_free ? "Y" : "N");
    PutRaw(out, 7);
    PutRaw(out, 13);
    PutRaw(out, 14);
    PutRaw(out, 15);
    PutRaw(out, 16);
    PutText(out, pt_control.user_logintime);
    PutText(out, pt_control.user_lasttime);
    PutRaw(out, 18);
    PutRaw(out, 19);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_upk));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.user_downk));
    PutText(out, pt_control.user_comment);
    PutRaw(out, 20);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_messages));
}

// ---- CALLINFO.BBS --------------------------------------------------------------------

BOOL ReadCallinfoBBS()
{
    pt_control.pt_info_type = INFO_CALLINFO_BBS;
    for (int nLine = 1; nLine <= 31; ++nLine) {
        if (!ReadLine())
            return FALSE;
        switch (nLine) {
        case 1: TakeName(pt_control.user_name, 35); break;
        case 3: TakeName(pt_control.user_location, 25); break;
        case 4: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 5: PT_TAKE_NUMBER(pt_control.user_timelimit); break;
        case 6: pt_control.user_ansi = (szDropFileLine[0] == 'M') ? 0 : 1; break;
        case 7: TakeName(pt_control.user_password, 15); break;
        case 17: TakeName(pt_control.user_homephone, 15); break;
        case 23: PT_TAKE_NUMBER(pt_control.user_screen_length); break;
        case 29: pt_control.port = LinePort(3); break;
        case 31: PT_TAKE_NUMBER(pt_control.baud); break;
        default: break;
        }
    }
    return TRUE;
}

// ---- TRIBBS.SYS ----------------------------------------------------------------------

BYTE YFlag()
{
    return szDropFileLine[0] == 'Y' ? 1 : 0;
}

void PutYFlag(tDropLines &out, int nFlag)
{
    Put(out, "%c", nFlag ? 'Y' : 'N');
}

// Sets the date separators (third and sixth characters) where the date has them.
void SetDateSeparators(char *pszDate, char chSeparator)
{
    size_t nLength = std::strlen(pszDate);
    if (nLength > 2)
        pszDate[2] = chSeparator;
    if (nLength > 5)
        pszDate[5] = chSeparator;
}

BOOL ReadTribbsSys()
{
    pt_control.pt_info_type = INFO_TRIBBS_SYS;
    for (int nLine = 1; nLine <= 20; ++nLine) {
        if (!ReadLine())
            return FALSE;
        switch (nLine) {
        case 1: PT_TAKE_NUMBER(pt_control.user_num); break;
        case 2: TakeName(pt_control.user_name, 34); break;
        case 3: TakeText(pt_control.user_password, 14); break;
        case 4: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 5: pt_control.user_expert = static_cast<INT8>(YFlag()); break;
        case 6: pt_control.user_ansi = YFlag(); break;
        case 7: PT_TAKE_NUMBER(pt_control.user_timelimit); break;
        case 8: TakeName(pt_control.user_homephone, 15); break;
        case 9: TakeName(pt_control.user_location, 25); break;
        case 10:
            TakeText(pt_control.user_birthday, 8);
            SetDateSeparators(pt_control.user_birthday, '-');
            break;
        case 11: PT_TAKE_NUMBER(pt_control.pt_node); break;
        case 12: pt_control.port = static_cast<INT16>(LineNumber() - 1); break;
        case 13:
            pt_control.pt_connect_speed = (pt_control.port == -1) ? 0 : static_cast<DWORD>(LineNumber());
            break;
        case 14:
            PT_TAKE_NUMBER(pt_control.baud);
            if (pt_control.baud == 0)
                pt_control.baud = pt_control.pt_connect_speed;
            break;
        case 15: pt_control.pt_com_flow_control = (szDropFileLine[0] == 'Y') ? 1 : 2; break;
        case 16: pt_control.user_error_free = YFlag(); break;
        case 17: TakeName(pt_control.system_name, 39); break;
        case 18: TakeName(pt_control.sysop_name, 39); break;
        case 19: TakeName(pt_control.user_handle, 34); break;
        case 20: pt_control.user_rip = YFlag(); break;
        }
    }
    return TRUE;
}

void WriteTribbsSys(tDropLines &out)
{
    Put(out, "%u", static_cast<unsigned>(pt_control.user_num));
    PutText(out, pt_control.user_name);
    PutText(out, pt_control.user_password);
    Put(out, "%u", static_cast<unsigned>(pt_control.user_security));
    PutYFlag(out, pt_control.user_expert);
    PutYFlag(out, pt_control.user_ansi);
    Put(out, "%d", static_cast<int>(pt_control.user_timelimit));
    PutText(out, pt_control.user_homephone);
    PutText(out, pt_control.user_location);
    char szBirthday[sizeof pt_control.user_birthday];
    PTStringCopy(szBirthday, pt_control.user_birthday, static_cast<INT16>(sizeof szBirthday));
    SetDateSeparators(szBirthday, '/');
    PutText(out, szBirthday);
    Put(out, "%d", static_cast<int>(pt_control.pt_node));
    Put(out, "%d", pt_control.port + 1);
    Put(out, "%lu", static_cast<unsigned long>(pt_control.pt_connect_speed));
    Put(out, "%lu", static_cast<unsigned long>(pt_control.baud));
    PutText(out, pt_control.pt_com_flow_control == 1 ? "Y" : "N");
    PutYFlag(out, pt_control.user_error_free);
    PutText(out, pt_control.system_name);
    PutText(out, pt_control.sysop_name);
    PutText(out, pt_control.user_handle);
    PutYFlag(out, pt_control.user_rip);
}

// ---- DOOR32.SYS ----------------------------------------------------------------------
// Eleven lines, all mandatory, and read only: the BBSes that write it do not read it
// back. Line 1 is the kind of line (0 local, 1 serial, 2 telnet), line 2 the host
// handle the BBS left open for it.

constexpr long long kDoor32Local = 0;
constexpr long long kDoor32Telnet = 2;   // 1, between them, is a serial device's handle
// A socket has no modem speed; a BBS that writes 0 for one still has a caller on it.
constexpr DWORD kDoor32SocketBPS = 115200;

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

BOOL ReadDoor32Sys()
{
    pt_control.pt_info_type = INFO_DOOR32_SYS;
    long long llType = kDoor32Local;
    long long llHandle = 0;
    for (int nLine = 1; nLine <= 11; ++nLine) {
        if (!ReadLine())
            return FALSE;
        switch (nLine) {
        case 1:
            llType = LineNumber();
            if (!LineIsNumber() || llType < kDoor32Local || llType > kDoor32Telnet)
                return FALSE;
            break;
        case 2:
            // -1 from a BBS that could not pass a socket: the line must come from elsewhere.
            llHandle = LineNumber();
            if (!LineIsNumber() || llHandle < -1 || llHandle > 65535)
                return FALSE;
            break;
        case 3: PT_TAKE_NUMBER(pt_control.baud); break;
        case 4: TakeText(pt_control.system_name, 39); break;
        case 5: PT_TAKE_NUMBER(pt_control.user_num); break;
        case 6: TakeText(pt_control.user_name, 35); break;
        case 7: TakeText(pt_control.user_handle, 35); break;
        case 8: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 9: PT_TAKE_NUMBER(pt_control.user_timelimit); break;
        case 10: {
            // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 the best the door has (ANSI here).
            const long long llEmulation = LineNumber();
            pt_control.user_ansi = llEmulation >= 1 ? 1 : 0;
            pt_control.user_avatar = llEmulation == 2 ? 1 : 0;
            pt_control.user_rip = llEmulation == 3 ? 1 : 0;
            break;
        }
        case 11: PT_TAKE_NUMBER(pt_control.pt_node); break;
        }
    }

    const BOOL bNoHandle = llHandle < 0;
    pt_control.pt_open_handle = bNoHandle ? 0 : static_cast<DWORD>(llHandle);
    if (llType == kDoor32Local) {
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
        if (bNoHandle) {
            if (pc_line_get(0) == nullptr) {
                PTStartUpNote("DOOR32.SYS names handle -1; set PORTICO_COM1");
                return FALSE;
            }
        } else {
            pc_line_offer_handle(0, static_cast<int>(llHandle), llType == kDoor32Telnet);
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
    pt_control.pt_info_type = INFO_DORINFO_DEF;
    return ReadDorinfo();
}

// DORINFO1.DEF from the directory EXITINFO.BBS came from; pt_info_type keeps the
// EXITINFO value.
BOOL ReadDorinfoAfterExitInfo()
{
    if (PTMakeFilename(szDropFilePath, szExitinfoBBSPath, "DORINFO1.DEF", sizeof(szDropFilePath)) != kPTRCSuccess)
        return FALSE;
    return ReadWith(ReadDorinfo);
}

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

} // namespace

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

BOOL PTReadSFDoorsDat(void)
{
    pt_control.pt_info_type = INFO_SFDOORS_DAT;
    for (int nLine = 1; nLine <= 39; ++nLine) {
        if (!ReadLine())
            return nLine > 32;   // lines 33 to 39 are optional
        switch (nLine) {
        case 1: PT_TAKE_NUMBER(pt_control.user_num); break;
        case 2: TakeName(pt_control.user_name, 35); break;
        case 3: TakeName(pt_control.user_password, 15); break;
        case 4: KeepRaw(0); break;
        case 5: PT_TAKE_NUMBER(pt_control.baud); break;
        case 6: pt_control.port = static_cast<INT16>(LineNumber() - 1); break;
        case 7: PT_TAKE_NUMBER(pt_control.user_timelimit); break;
        case 8: KeepRaw(13); break;
        case 9: KeepRaw(14); break;
        case 10: pt_control.user_ansi = TrueFlag(); break;
        case 11: PT_TAKE_NUMBER(pt_control.user_security); break;
        case 12: PT_TAKE_NUMBER(pt_control.user_uploads); break;
        case 13: PT_TAKE_NUMBER(pt_control.user_downloads); break;
        case 14: KeepRaw(1); break;
        case 15: {
            KeepRaw(2);
            long long llTime = LineNumber();
            char szTime[48];
            std::snprintf(szTime, sizeof(szTime), "%.2d:%.2d",
                          static_cast<int>(llTime / 60), static_cast<int>(llTime % 60));
            PTStringCopy(pt_control.user_logintime, szTime, static_cast<INT16>(sizeof(pt_control.user_logintime)));
            break;
        }
        case 16: KeepRaw(3); break;
        case 17: pt_control.sysop_next = TrueFlag(); break;
        case 18: KeepRaw(4); break;
        case 19: KeepRaw(5); break;
        case 20: KeepRaw(6); break;
        case 21: pt_control.user_error_free = TrueFlag(); break;
        case 22: PT_TAKE_NUMBER(pt_control.user_msg_area); break;
        case 23: PT_TAKE_NUMBER(pt_control.user_file_area); break;
        case 24: PT_TAKE_NUMBER(pt_control.pt_node); break;
        case 25: KeepRaw(10); break;
        case 26: KeepRaw(11); break;
        case 27: KeepRaw(12); break;
        case 28: PT_TAKE_NUMBER(pt_control.user_todayk); break;
        case 29: PT_TAKE_NUMBER(pt_control.user_upk); break;
        case 30: PT_TAKE_NUMBER(pt_control.user_downk); break;
        case 31: TakeName(pt_control.user_homephone, 15); break;
        case 32: TakeName(pt_control.user_location, 25); break;
        case 33: KeepRaw(15); break;
        case 34: pt_control.user_rip = TrueFlag(); break;
        case 35: pt_control.user_wantchat = TrueFlag(); break;
        case 36: KeepRaw(17); break;
        case 37: PT_TAKE_NUMBER(pt_control.pt_com_irq); break;
        case 38: PT_TAKE_NUMBER(pt_control.pt_com_address); break;
        case 39: KeepRaw(18); break;
        }
    }
    return TRUE;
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
        return ReadWith(ReadChainTxt);
    case kIndexDoorSys:
        return ReadWith(ReadDoorSys);
    case kIndexCallinfoBBS:
        return ReadWith(ReadCallinfoBBS);
    case kIndexTribbsSys:
        return ReadWith(ReadTribbsSys);
    case kIndexDoor32Sys:
        return ReadWith(ReadDoor32Sys);
    default:
        if (nIndex == kIndexSFDoorsDat || (nIndex > kIndexCallinfoBBS && nIndex <= kIndexSFSysopDat))
            return ReadWith(PTReadSFDoorsDat);
        return FALSE;
    }
}

} // namespace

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

// The writer of the file read, by pt_info_type; null for one that is not written back.
void (*DropFileWriter(void))(tDropLines &)
{
    switch (pt_control.pt_info_type) {
    case INFO_CHAIN_TXT: return WriteChainTxt;
    case INFO_SFDOORS_DAT: return WriteSFDoorsDat;
    case INFO_DOOR_SYS:
    case INFO_DOOR_SYS_LONG: return WriteDoorSysLong;
    case INFO_DOOR_SYS_SHORT: return WriteDoorSysShort;
    case INFO_TRIBBS_SYS: return WriteTribbsSys;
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

} // namespace

void PTDropFileMarkUnchanged(void)
{
    asWrittenAsRead.clear();
    if (void (*pfWriter)(tDropLines &) = DropFileWriter())
        pfWriter(asWrittenAsRead);
}

BOOL PTWriteDropFile(BOOL bHangUp)
{
    BOOL bWritten = TRUE;
    if (pt_control.pt_extended_info)
        bWritten = PTWriteExitInfo(bHangUp);

    void (*pfWriter)(tDropLines &) = DropFileWriter();
    if (pfWriter == nullptr || !bFileWhole)
        return bWritten;
    tDropLines asNow;
    pfWriter(asNow);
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
