// Drop files: search, text formats, dispatch and write-back.
#include "kit/session/ptdropf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/session/portico.h"
#include "kit/session/ptexinfo.h"
#include "pc/crt.h"
#include "pc/env.h"
#include "pc/line.h"

char szDropFilePath[120];
char szExitinfoBBSPath[120];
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

// Continuation lines of DOOR.SYS line 24 (each line holding a ',' is followed by more),
// kept so that writing the file back loses none of them.
char szDoorSYSLine24Extra[1024];

FILE *pfDropFile;

// Reads one line into szDropFileLine: up to 254 characters and its line feed. The rest of
// a longer line is read and dropped, so that one over-long line never shifts the lines
// after it; NUL bytes are dropped. FALSE at the end of the file.
BOOL ReadLine()
{
    size_t nLength = 0;
    int nChar = EOF;
    BOOL bAny = FALSE;
    while ((nChar = std::fgetc(pfDropFile)) != EOF) {
        bAny = TRUE;
        if (nChar == '\n')
            break;
        if (nChar != '\0' && nLength < sizeof(szDropFileLine) - 2)
            szDropFileLine[nLength++] = static_cast<char>(nChar);
    }
    if (!bAny) {
        szDropFileLine[0] = '\0';
        return FALSE;
    }
    szDropFileLine[nLength++] = '\n';
    szDropFileLine[nLength] = '\0';
    return TRUE;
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

// A raw slot is printed as it was read; an empty one (a line that was missing) still
// makes a line, so later lines stay where the reader expects them.
void PutRaw(FILE *pf, int nSlot)
{
    if (RawEmpty(nSlot))
        std::fputs("\n", pf);
    else
        std::fputs(Raw(nSlot), pf);
}

void PutText(FILE *pf, const char *psz)
{
    std::fputs(psz, pf);
    std::fputs("\n", pf);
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

void WriteChainTxt(FILE *pf)
{
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_num));
    PutText(pf, pt_control.user_handle);
    PutText(pf, pt_control.user_name);
    PutText(pf, pt_control.user_callsign);
    PutRaw(pf, 0);
    if (pt_control.user_sex != 0)
        std::fprintf(pf, "%c\n", static_cast<char>(pt_control.user_sex));
    else
        std::fputs("\n", pf);
    PutRaw(pf, 1);
    PutText(pf, pt_control.user_lastdate);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_screenwidth));
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_screen_length));
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_security));
    std::fprintf(pf, "%d\n", static_cast<int>(bIsSysop));
    std::fprintf(pf, "%d\n", static_cast<int>(bIsCoSysop));
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_ansi));
    std::fputs(pt_control.baud == 0 ? "0\n" : "1\n", pf);
    // Seconds left: 32-bit, since minutes x 60 overflows 16 bits above 546 minutes.
    std::fprintf(pf, "    %ld.00\n", static_cast<long>(pt_control.user_timelimit) * 60L);
    PutRaw(pf, 3);
    PutRaw(pf, 4);
    PutRaw(pf, 5);
    if (pt_control.baud == 0)
        std::fputs("KB\n", pf);
    else
        std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.baud));
    std::fprintf(pf, "%d\n", pt_control.port + 1);
    PutRaw(pf, 6);
    PutText(pf, pt_control.user_password);
    PutRaw(pf, 2);
    for (int nSlot = 7; nSlot <= 12; ++nSlot)
        PutRaw(pf, nSlot);
}

// ---- SFDOORS.DAT ---------------------------------------------------------------------

BYTE TrueFlag()
{
    return FirstUpper() == 'T' ? 1 : 0;
}

void PutTrueFlag(FILE *pf, BYTE btFlag)
{
    std::fputs(btFlag ? "TRUE\n" : "FALSE\n", pf);
}

void WriteSFDoorsDat(FILE *pf)
{
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_num));
    PutText(pf, pt_control.user_name);
    PutText(pf, pt_control.user_password);
    PutRaw(pf, 0);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.baud));
    std::fprintf(pf, "%d\n", pt_control.port + 1);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_timelimit));
    PutRaw(pf, 13);
    PutRaw(pf, 14);
    PutTrueFlag(pf, pt_control.user_ansi);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_security));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_uploads));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_downloads));
    PutRaw(pf, 1);
    PutRaw(pf, 2);
    PutRaw(pf, 3);
    PutTrueFlag(pf, pt_control.sysop_next);
    PutRaw(pf, 4);
    PutRaw(pf, 5);
    PutRaw(pf, 6);
    PutTrueFlag(pf, pt_control.user_error_free);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_msg_area));
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_file_area));
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.pt_node));
    PutRaw(pf, 10);
    PutRaw(pf, 11);
    PutRaw(pf, 12);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_todayk));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_upk));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_downk));
    PutText(pf, pt_control.user_homephone);
    PutText(pf, pt_control.user_location);
    if (RawEmpty(15))
        return;
    PutRaw(pf, 15);
    PutTrueFlag(pf, pt_control.user_rip);
    PutTrueFlag(pf, pt_control.user_wantchat);
    PutRaw(pf, 17);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.pt_com_irq));
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.pt_com_address));
    PutRaw(pf, 18);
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
    szDoorSYSLine24Extra[0] = '\0';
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
        case 24:
            KeepRaw(10);
            while (std::strchr(szDropFileLine, ',') != nullptr) {
                size_t nUsed = std::strlen(szDoorSYSLine24Extra);
                size_t nSlot = std::strlen(Raw(10));
                if (nUsed + nSlot < sizeof(szDoorSYSLine24Extra))
                    std::memcpy(szDoorSYSLine24Extra + nUsed, Raw(10), nSlot + 1);
                if (!ReadLine())
                    return FALSE;
                KeepRaw(10);
            }
            break;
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

void WriteDoorSysShort(FILE *pf)
{
    PutText(pf, pt_control.user_name);
    if (pt_control.baud == 0)
        std::fputs("-1\n", pf);
    else
        std::fprintf(pf, "%d\n", pt_control.port + 1);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.baud));
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_timelimit));
    std::fputs(pt_control.user_ansi ? "G\n" : "M\n", pf);
}

void WriteDoorSysLong(FILE *pf)
{
    if (pt_control.baud == 0)
        std::fputs("COM0:\n", pf);
    else
        std::fprintf(pf, "COM%d:\n", pt_control.port + 1);
    PutRaw(pf, 0);
    PutRaw(pf, 1);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.pt_node));
    if (btDoorSYSLock == 1)
        std::fputs("N\n", pf);
    else if (btDoorSYSLock == 2)
        std::fputs("Y\n", pf);
    else
        std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.baud));
    PutRaw(pf, 3);
    PutRaw(pf, 4);
    PutRaw(pf, 5);
    PutRaw(pf, 22);
    UpperCase(pt_control.user_name);
    PutText(pf, pt_control.user_name);
    PutText(pf, pt_control.user_location);
    PutText(pf, pt_control.user_homephone);
    PutText(pf, pt_control.user_dataphone);
    PutText(pf, pt_control.user_password);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_security));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_numcalls));
    PutText(pf, pt_control.user_lastdate);
    // Seconds left; the minutes may be negative once the time is used up.
    std::fprintf(pf, "%ld\n", static_cast<long>(pt_control.user_timelimit) * 60L);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_timelimit));
    if (pt_control.user_rip)
        std::fputs("RIP\n", pf);
    else
        std::fputs(pt_control.user_ansi ? "GR\n" : "NG\n", pf);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_screen_length));
    PutRaw(pf, 8);
    PutRaw(pf, 9);
    std::fputs(szDoorSYSLine24Extra, pf);
    PutRaw(pf, 10);
    PutText(pf, pt_control.user_subdate);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_num));
    PutRaw(pf, 6);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_uploads));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_downloads));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_todayk));
    PutRaw(pf, 21);
    if (pt_control.pt_info_type != INFO_DOOR_SYS_LONG)
        return;
    PutText(pf, pt_control.user_birthday);
    PutRaw(pf, 11);
    PutRaw(pf, 12);
    PutText(pf, pt_control.sysop_name);
    UpperCase(pt_control.user_handle);
    PutText(pf, pt_control.user_handle);
    PutText(pf, pt_control.event_starttime);
    std::fputs(pt_control.user_error_free ? "Y\n" : "N\n", pf);
    PutRaw(pf, 7);
    PutRaw(pf, 13);
    PutRaw(pf, 14);
    PutRaw(pf, 15);
    PutRaw(pf, 16);
    PutText(pf, pt_control.user_logintime);
    PutText(pf, pt_control.user_lasttime);
    PutRaw(pf, 18);
    PutRaw(pf, 19);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_upk));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.user_downk));
    PutText(pf, pt_control.user_comment);
    PutRaw(pf, 20);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_messages));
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

void PutYFlag(FILE *pf, int nFlag)
{
    std::fprintf(pf, "%c\n", nFlag ? 'Y' : 'N');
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

void WriteTribbsSys(FILE *pf)
{
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_num));
    PutText(pf, pt_control.user_name);
    PutText(pf, pt_control.user_password);
    std::fprintf(pf, "%u\n", static_cast<unsigned>(pt_control.user_security));
    PutYFlag(pf, pt_control.user_expert);
    PutYFlag(pf, pt_control.user_ansi);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.user_timelimit));
    PutText(pf, pt_control.user_homephone);
    PutText(pf, pt_control.user_location);
    SetDateSeparators(pt_control.user_birthday, '/');
    PutText(pf, pt_control.user_birthday);
    std::fprintf(pf, "%d\n", static_cast<int>(pt_control.pt_node));
    std::fprintf(pf, "%d\n", pt_control.port + 1);
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.pt_connect_speed));
    std::fprintf(pf, "%lu\n", static_cast<unsigned long>(pt_control.baud));
    std::fputs(pt_control.pt_com_flow_control == 1 ? "Y\n" : "N\n", pf);
    PutYFlag(pf, pt_control.user_error_free);
    PutText(pf, pt_control.system_name);
    PutText(pf, pt_control.sysop_name);
    PutText(pf, pt_control.user_handle);
    PutYFlag(pf, pt_control.user_rip);
}

// ---- DOOR32.SYS ----------------------------------------------------------------------
// Eleven lines, all mandatory, and read only: the BBSes that write it do not read it
// back. Line 1 is the kind of line (0 local, 1 serial, 2 telnet), line 2 the host
// handle the BBS left open for it.

constexpr long long kDoor32Local = 0;
constexpr long long kDoor32Serial = 1;
constexpr long long kDoor32Telnet = 2;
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
            llHandle = LineNumber();
            if (!LineIsNumber() || llHandle < 0 || llHandle > 65535)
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

    pt_control.pt_open_handle = static_cast<DWORD>(llHandle);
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
        pc_line_offer_handle(0, static_cast<int>(llHandle), llType == kDoor32Telnet);
    }
    return TRUE;
}

// ---- Dispatch ------------------------------------------------------------------------

// Opens szDropFilePath as a DOS text file and runs one reader over it.
BOOL ReadWith(BOOL (*pfReader)())
{
    pfDropFile = pc_crt_fopen(szDropFilePath, "r");
    if (pfDropFile == nullptr)
        return FALSE;
    BOOL bResult = pfReader();
    std::fclose(pfDropFile);
    pfDropFile = nullptr;
    return bResult;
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
    char szFull[120];
    for (INT16 i = 0; i < nCount; ++i) {
        if (i == kIndexDorinfo1 && nBest == kIndexNodeDorinfo)
            continue;
        if (PTMakeFilename(szFull, pszDirectory, papszNames[i], 80) != kPTRCSuccess)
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
    PTMakeFilename(pszPath, pszDirectory, papszNames[nBest], 120);
    if (pszFoundDirectory != nullptr)
        PTStringCopy(pszFoundDirectory, pszDirectory, 120);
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
    if (ReadByIndex(nIndex))
        return TRUE;
    // A reader sets the type as soon as its file opens; a failed reading leaves it as
    // start-up had it, and an EXITINFO.BBS record read without its DORINFO1.DEF is not
    // written back.
    pt_control.pt_info_type = btInfoType;
    pt_control.pt_extended_info = FALSE;
    pt_control.pt_ra_info = FALSE;
    PTFreeExitInfo();
    return FALSE;
}

void PTWriteDropFile(BOOL bHangUp)
{
    if (pt_control.pt_extended_info)
        PTWriteExitInfo(bHangUp);

    void (*pfWriter)(FILE *) = nullptr;
    switch (pt_control.pt_info_type) {
    case INFO_CHAIN_TXT: pfWriter = WriteChainTxt; break;
    case INFO_SFDOORS_DAT: pfWriter = WriteSFDoorsDat; break;
    case INFO_DOOR_SYS:
    case INFO_DOOR_SYS_LONG: pfWriter = WriteDoorSysLong; break;
    case INFO_DOOR_SYS_SHORT: pfWriter = WriteDoorSysShort; break;
    case INFO_TRIBBS_SYS: pfWriter = WriteTribbsSys; break;
    default: return;
    }
    // Written to a temporary beside the file and renamed over it once complete, so a
    // door that dies while writing never leaves the BBS a truncated drop file.
    FILE *pf = pc_crt_fopen_atomic(szDropFilePath, "w");
    if (pf == nullptr)
        return;
    pfWriter(pf);
    std::fclose(pf);
}
