// The RemoteAccess-style personality: eight status pages on F1 to F7 and F9, F10 for none.
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pc/clock.h"

namespace {

// Draws a two-row status display on screen rows 24 and 25, one page at a time, from the caller and
// system data in pt_control. pdef_ra is the entry point: it reloads bE and btT, then sets the
// keys, refreshes the changing parts of page 0 or 3, or draws a whole page. A page draw lays down
// label text or blanks first and then writes values over it, so that order must stay. The
// availability tests decide which labels and values appear for the drop file in use. Text fields
// are mostly copied into local buffers before they are drawn.
constexpr BYTE kRAHighlight = 0x99;
constexpr BYTE kRAPageColor = 0x19;

// Set whenever "(Keyboard)" has been drawn, so a refresh blanks it once the keyboard is
// back on. Never cleared.
BOOL bKeyboardMarkerShown;

// Work buffer in which DrawPage5 cuts the chat reason. The copy is bounded by the size of
// user_reasonforchat, so this must be no smaller than that field.
char szStatusText[80];

// E and T of the availability tests: the extended record was read; the drop-file kind.
BOOL bE;
// Both are reloaded at each pdef_ra call, so the page functions depend on being reached through
// it.
BYTE btT;

bool TypeIs(std::initializer_list<BYTE> types)
{
    for (BYTE t : types)
        if (btT == t)
            return true;
    return false;
}

// A field's low 16 bits, as the status line's "%u" shows them.
unsigned Low16(DWORD dwValue)
{
    // 70000 shows as 4464.
    return (unsigned)(WORD)dwValue;
}

// MM-DD-YY shown as DD-Mon-YY at the status cursor; nothing when the text is not a date.
void WriteDate(const char *pchField, size_t nSize)
{
    char szDate[16];
    PTStringCopy(szDate, pchField, (INT16)(nSize < sizeof(szDate) ? nSize : sizeof(szDate)));
    // Only the length, the ranges and the year's digits are checked; the separators may be any
    // character that ends atoi's number. The month test also keeps the pt_month index within 0 to
    // 11.
    if (strlen(szDate) != 8)
        return;
    int nMonth = atoi(szDate);
    int nDay = atoi(szDate + 3);
    if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 ||
        !isdigit((unsigned char)szDate[6]) || !isdigit((unsigned char)szDate[7]))
        return;
    // A one-character string, reused for each digit. Copying digits straight from the field keeps
    // leading zeros.
    char szText[2] = {0, 0};
    szText[0] = szDate[3];
    PTStatWrite(szText);
    szText[0] = szDate[4];
    PTStatWrite(szText);
    PTStatWrite("-");
    PTStatWrite(pt_control.pt_month[nMonth - 1]);
    PTStatWrite("-");
    szText[0] = szDate[6];
    PTStatWrite(szText);
    szText[0] = szDate[7];
    PTStatWrite(szText);
}

// Takes the field's size from its array type, so the copy in WriteDate cannot read past the field
// even if it has no terminator.
template <size_t N>
void WriteDateAt(BYTE btColumn, BYTE btRow, const char (&achField)[N])
{
    PTStatGoto(btColumn, btRow);
    WriteDate(achField, N);
}

// Eight characters, bit 0 first: "X" set, "-" clear.
void WriteFlags(BYTE btColumn, BYTE btRow, BYTE btFlags)
{
    // 05h gives "X-X-----".
    char szFlags[9];
    for (int i = 0; i < 8; ++i)
        szFlags[i] = (btFlags & (1 << i)) ? 'X' : '-';
    szFlags[8] = '\0';
    PTStatWriteAt(btColumn, btRow, szFlags);
}

void WriteClock()
{
    // Always five cells wide, so a refresh fully covers the previous time between the brackets
    // drawn by DrawPage3.
    pc_dos_datetime Now = pc_dos_get_datetime();
    PTStatPrintfAt(74, 24, "%02d:%02d", (int)Now.hour, (int)Now.minute);
}

// Text in a colour of its own at the status cursor; the status attribute follows it.
void WriteInColour(BYTE btColour, const char *pszText)
{
    PTStatSetAttribute(btColour);
    PTStatWrite(pszText);
    PTStatSetAttribute(kPTStatusAttrib);
}

// Both texts are ten characters long, so either one fully replaces the other. Values other than 0,
// 1 and 2 leave the cells as they are.
void WritePageIndicator()
{
    const tPTControl &c = pt_control;
    switch (c.pt_okaytopage) {
    case 0:
    case 1:
        PTStatGoto(60, 24);
        WriteInColour(kRAPageColor, c.pt_okaytopage ? "(PAGE ON) " : "(PAGE OFF)");
        break;
    case 2: {
        pc_dos_datetime Now = pc_dos_get_datetime();
        int nNow = Now.hour * 60 + Now.minute;
        bool bInside;
        // The start minute is inside the hours and the end minute is not. A start at or after the
        // end runs past midnight: with 1320 to 360 (22:00 to 06:00), 23:00 is 1380 and on, 07:00
        // is 420 and off. Equal values mean on all day.
        if (c.pt_pagestartmin < c.pt_pageendmin)
            bInside = nNow >= c.pt_pagestartmin && nNow < c.pt_pageendmin;
        else
            bInside = nNow >= c.pt_pagestartmin || nNow < c.pt_pageendmin;
        PTStatWriteAt(60, 24, bInside ? "(PAGE ON) " : "(PAGE OFF)");
        break;
    }
    default:
        break;
    }
}

void WriteKeyboardMarker()
{
    // Remembered for UpdatePage0, which has to blank these cells later. The ten characters fill
    // columns 49 to 58, just short of the page indicator at 60.
    bKeyboardMarkerShown = TRUE;
    PTStatGoto(49, 24);
    WriteInColour(kRAHighlight, "(Keyboard)");
}

void WriteTimeLeft()
{
    // The trailing spaces wipe digits left over when the number gets shorter, as from 100 to 99.
    PTStatPrintfAt(24, 25, "%d mins   ", (int)pt_control.user_timelimit);
}

void DrawPage0()
{
    const tPTControl &c = pt_control;
    char szName[sizeof(c.user_name)];
    char szLocation[sizeof(c.user_location)];
    PTStringCopy(szName, c.user_name, sizeof(szName));
    PTStringCopy(szLocation, c.user_location, sizeof(szLocation));

    // The blank part of this text also clears any keyboard marker or longer caller line from
    // before, so the optional markers below need no blanking of their own here.
    PTStatWriteAt(1, 24,
                  "                                                                     "
                  "(Node      ");
    if (szLocation[0] != '\0')
        PTStatPrintfAt(1, 24, "%s of %s at %lu BPS", szName, szLocation,
                       (unsigned long)c.pt_connect_speed);
    else
        PTStatPrintfAt(1, 24, "%s at %lu BPS", szName, (unsigned long)c.pt_connect_speed);
    // Comes after the caller line, so the marker wins where a long name and location reach column
    // 49.
    if (!c.pt_user_keyboard_on)
        WriteKeyboardMarker();
    WritePageIndicator();
    // Three digits and the bracket fill columns 76 to 79; a fourth digit would push the bracket
    // into the last column.
    if (c.pt_node < 1000)
        PTStatPrintfAt(76, 24, "%u)", (unsigned)c.pt_node);
    else
        PTStatWriteAt(76, 24, "?)");

    PTStatWriteAt(1, 25,
                  "Security:        Time:                                               "
                  "(F9)=Help ");
    PTStatBlankCorner();
    PTStatPrintfAt(11, 25, "%u", (unsigned)c.user_security);
    WriteTimeLeft();
    if (c.user_ansi)
        PTStatWriteAt(42, 25, "(ANSI)");
    if (c.user_avatar)
        PTStatWriteAt(48, 25, "(AVT)");
    if (c.sysop_next)
        PTStatWriteAt(53, 25, "(SN) ");
    if (c.user_wantchat) {
        PTStatGoto(57, 25);
        WriteInColour(kRAHighlight, "(Wants Chat)");
    }
}

// Rewrites only what can change while page 0 stays up. Unlike DrawPage0 it has no fresh
// background, so each marker that is off must be blanked explicitly.
void UpdatePage0()
{
    const tPTControl &c = pt_control;
    WriteTimeLeft();
    // One cursor move serves all four markers: widths of 6, 5, 4 and 12 put them at columns 42,
    // 48, 53 and 57, where DrawPage0 puts them. Changing one width moves those after it.
    PTStatGoto(42, 25);
    PTStatWriteOrBlank(c.user_ansi, "(ANSI)", 6);
    PTStatWriteOrBlank(c.user_avatar, "(AVT)", 5);
    PTStatWriteOrBlank(c.sysop_next, "(SN)", 4);
    if (c.user_wantchat)
        WriteInColour(kRAHighlight, "(Wants Chat)");
    else
        PTStatRepeat(' ', 12);
    WritePageIndicator();
    if (c.pt_user_keyboard_on) {
        // The caller line may run through these columns, so they are blanked only if a marker has
        // been drawn at some time.
        if (bKeyboardMarkerShown) {
            PTStatGoto(49, 24);
            PTStatRepeat(' ', 10);
        }
    } else {
        WriteKeyboardMarker();
    }
}

void DrawPage1()
{
    const tPTControl &c = pt_control;
    PTStatWriteAt(1, 24,
                  "Voice#:               Last Call   :                       First Call:"
                  "           ");
    PTStatWriteAt(1, 25,
                  "Data #:               Times Called:            Age:        Birthdate:"
                  "          ");
    // Sized for the home phone but used for the data phone too, which is cut to the same size.
    char szField[sizeof(c.user_homephone)];
    if (bE || TypeIs({INFO_SFDOORS_DAT, INFO_DOOR_SYS, INFO_DOOR_SYS_LONG})) {
        PTStringCopy(szField, c.user_homephone, sizeof(szField));
        // Pads on the left or cuts to exactly 13 characters, so a number stays within columns 8 to
        // 20.
        PTStatPrintfAt(8, 24, "%13.13s", szField);
    }
    if (bE || TypeIs({INFO_DOOR_SYS, INFO_DOOR_SYS_LONG})) {
        PTStringCopy(szField, c.user_dataphone, sizeof(szField));
        PTStatPrintfAt(8, 25, "%13.13s", szField);
    }
    if (bE || TypeIs({INFO_CHAIN_TXT, INFO_DOOR_SYS, INFO_DOOR_SYS_LONG}))
        WriteDateAt(37, 24, c.user_lastdate);
    if (bE || TypeIs({INFO_DOOR_SYS, INFO_DOOR_SYS_LONG}))
        PTStatPrintfAt(37, 25, "%lu", (unsigned long)c.user_numcalls);
    // A narrower test than the ones above: bE alone does not bring up the age and the two dates.
    if (TypeIs({INFO_EXITINFO_EXTENDED, INFO_DOOR_SYS_LONG, INFO_EXITINFO_RA2})) {
        char szAge[8];
        PTStatGetUserAge(szAge);
        PTStatWriteAt(53, 25, szAge);
        WriteDateAt(71, 24, c.user_firstcall);
        WriteDateAt(71, 25, c.user_birthday);
    }
}

void DrawPage2()
{
    const tPTControl &c = pt_control;
    if (bE || TypeIs({INFO_SFDOORS_DAT, INFO_DOOR_SYS, INFO_DOOR_SYS_LONG})) {
        PTStatWriteAt(1, 24,
                      "Uploads:                Downloads:               Tagged: 0k (0)"
                      "                 ");
        // This kind shows plain counts. The others put the amount first and the count in brackets:
        // 340 and 12 show as "340k (12)".
        if (btT == INFO_DOOR_SYS) {
            PTStatPrintfAt(10, 24, "%lu", (unsigned long)c.user_uploads);
            PTStatPrintfAt(36, 24, "%lu", (unsigned long)c.user_downloads);
        } else {
            PTStatPrintfAt(10, 24, "%luk (%lu)", (unsigned long)c.user_upk,
                           (unsigned long)c.user_uploads);
            PTStatPrintfAt(36, 24, "%luk (%lu)", (unsigned long)c.user_downk,
                           (unsigned long)c.user_downloads);
        }
    } else {
        PTStatBlankRow(24);
    }
    if (bE) {
        PTStatWriteAt(1, 25,
                      "Flags: (A):--------  (B):--------  (C):--------  (D):--------"
                      "                  ");
        // The columns are 14 apart, one group of eight flags plus the gap and the next label, and
        // land exactly on the dashes in the text above.
        WriteFlags(12, 25, c.user_flags[0]);
        WriteFlags(26, 25, c.user_flags[1]);
        WriteFlags(40, 25, c.user_flags[2]);
        WriteFlags(54, 25, c.user_flags[3]);
    } else {
        PTStatBlankRow(25);
    }
}

void DrawPage3()
{
    const tPTControl &c = pt_control;
    PTStatWriteAt(1, 24,
                  "                                                                   "
                  "(Time      ) ");
    if (bE) {
        char szLastCaller[sizeof(c.system_last_caller)];
        PTStringCopy(szLastCaller, c.system_last_caller, sizeof(szLastCaller));
        PTStatPrintfAt(1, 24, "Last Caller: %s    Total System Calls: %lu", szLastCaller,
                       (unsigned long)(DWORD)c.system_calls);
    }
    // Drawn for every drop-file kind, and after the last-caller text so that a long line cannot
    // cover the clock.
    WriteClock();
    if (bE || btT == INFO_DOOR_SYS_LONG) {
        PTStatWriteAt(1, 25,
                      "(Printer OFF)      (Local Screen ON )        Next Event"
                      "                        ");
        // For INFO_DOOR_SYS_LONG the event is shown whatever event_status holds; the other kinds
        // need a status of 1.
        if (c.event_status == 1 || btT == INFO_DOOR_SYS_LONG) {
            char szStart[sizeof(c.event_starttime)];
            PTStringCopy(szStart, c.event_starttime, sizeof(szStart));
            PTStatPrintfAt(57, 25, "(%s, errorlevel %u)", szStart,
                           (unsigned)c.event_errorlevel);
        } else {
            PTStatWriteAt(57, 25, "none, errorlevel 0");
        }
    } else {
        PTStatBlankRow(25);
    }
}

void DrawPage4()
{
    const tPTControl &c = pt_control;
    if (bE || btT == INFO_DOOR_SYS_LONG) {
        PTStatWriteAt(1, 24,
                      "Msgs posted    :           Highread :                              "
                      "  Group 1    ");
        // Values are written over the spaces after their labels. The "1" after "Group" is part of
        // the label text and stays unless the test below allows the real group number to replace
        // it.
        PTStatPrintfAt(18, 24, "%u", (unsigned)c.user_messages);
        PTStatPrintfAt(39, 24, "%u", Low16(c.user_lastread));
        if (TypeIs({INFO_EXITINFO_EXTENDED, INFO_EXITINFO_RA2}))
            PTStatPrintfAt(76, 24, "%u", (unsigned)c.user_group);
    } else {
        PTStatBlankRow(24);
    }
    if (bE || TypeIs({INFO_CHAIN_TXT, INFO_DOOR_SYS_LONG})) {
        PTStatWriteAt(1, 25,
                      "Credit         :           Handle   :                              "
                      "            ");
        // The ".00" is fixed text: the credit is shown as a whole number, and only its low 16
        // bits.
        if (TypeIs({INFO_EXITINFO_BASIC, INFO_EXITINFO_EXTENDED, INFO_EXITINFO_RA2}))
            PTStatPrintfAt(18, 25, "%u.00", Low16(c.user_net_credit));
        // Not the same list as for the credit: INFO_CHAIN_TXT and INFO_DOOR_SYS_LONG show a handle
        // but no credit, INFO_EXITINFO_BASIC a credit but no handle.
        if (TypeIs({INFO_EXITINFO_EXTENDED, INFO_CHAIN_TXT, INFO_DOOR_SYS_LONG,
                    INFO_EXITINFO_RA2})) {
            char szHandle[sizeof(c.user_handle)];
            PTStringCopy(szHandle, c.user_handle, sizeof(szHandle));
            PTStatWriteAt(39, 25, szHandle);
        }
    } else {
        PTStatBlankRow(25);
    }
}

void DrawPage5()
{
    const tPTControl &c = pt_control;
    // Both rows are cleared first because either text below may be absent or shorter than what was
    // there.
    PTStatBlankRow(24);
    PTStatBlankRow(25);
    if (TypeIs({INFO_EXITINFO_EXTENDED, INFO_DOOR_SYS_LONG, INFO_EXITINFO_RA2})) {
        char szComment[sizeof(c.user_comment)];
        PTStringCopy(szComment, c.user_comment, sizeof(szComment));
        PTStatWriteAt(1, 24, szComment);
    }
    if (c.user_wantchat && c.user_reasonforchat[0] != '\0') {
        char szName[sizeof(c.user_name)];
        PTStringCopy(szName, c.user_name, sizeof(szName));
        PTStringCopy(szStatusText, c.user_reasonforchat, sizeof(c.user_reasonforchat));
        // Cut so that the whole line ends by column 78.
        int nKeep = 69 - (int)strlen(szName);
        // "Chat (" and "): " take 9 cells, and 9 + 69 is 78, so a name of 20 leaves 49 for the
        // reason. The result is used as an index below, so it must not go negative.
        if (nKeep < 0)
            nKeep = 0;
        if ((int)strlen(szStatusText) > nKeep)
            szStatusText[nKeep] = '\0';
        PTStatPrintfAt(1, 25, "Chat (%s): %s", szName, szStatusText);
    }
}

void DrawPage7()
{
    PTStatWriteAt(1, 24,
                  "ALT: (C)hat (H)angup (J)Shell (L)ockOut (K)eyboard (N)extOn (D)rop To BBS"
                  "       ");
    // Shift held: a program that uses the plain arrows (an editor) keeps them.
    PTStatGoto(1, 25);
    // 22 spaces and the 57 characters after them fill columns 1 to 79, which sets the text against
    // the right edge. Codes 18h and 19h are the up and down arrows of the PC character set.
    PTStatRepeat(' ', 22);
    PTStatWrite("Shift+\x18 Inc Time  Shift+\x19 Dec Time  (F1)-(F7)=Extra Stats");
}

void SetRAKeys()
{
    tPTControl &c = pt_control;
    bRAStatus = TRUE;
    PTStatSetSysopKeys();
    // Extended key codes, with the scan code in the high byte: 3B00h is F1 and 4100h is F7. 4200h,
    // F8, is left out, so F9 lands at index 7, the help page, and F10 at index 8.
    static const WORD awStatusKeys[9] = {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00,
                                         0x4000, 0x4100, 0x4300, 0x4400};
    for (int i = 0; i < 9; ++i)
        c.key_status[i] = awStatusKeys[i];
    // Page 5 is the one on which DrawPage5 shows the caller's reason for chat.
    c.pt_page_statusline = 5;
}

}   // namespace

// Entry point of the personality. The set-up and refresh operations are handled first and return
// early; what remains is a full page draw, and operations above the last page are ignored.
void pdef_ra(BYTE btOperation)
{
    bE = pt_control.pt_extended_info;
    btT = pt_control.pt_info_type;

    if (btOperation == kPersonalityInitialize) {
        SetRAKeys();
        return;
    }
    // Refreshes set the status attribute themselves because they return before the common set-up
    // further down.
    if (btOperation == kPersonalityUpdateBase + 0) {
        PTStatSetAttribute(kPTStatusAttrib);
        UpdatePage0();
        return;
    }
    if (btOperation == kPersonalityUpdateBase + 3) {
        PTStatSetAttribute(kPTStatusAttrib);
        WriteClock();
        return;
    }
    if (btOperation > kPersonalityDrawBase + 7)
        return;

    PTStatSetAttribute(kPTStatusAttrib);
    // The cases compare with the operation itself, not with its distance from
    // kPersonalityDrawBase.
    switch (btOperation) {
    case 0:
        DrawPage0();
        break;
    case 1:
        DrawPage1();
        break;
    case 2:
        DrawPage2();
        break;
    case 3:
        DrawPage3();
        break;
    case 4:
        DrawPage4();
        break;
    case 5:
        DrawPage5();
        break;
    case 6:
        // Page 6 has no content of its own, but it must still wipe the page shown before it.
        PTStatBlankRow(24);
        PTStatBlankRow(25);
        break;
    case 7:
        DrawPage7();
        break;
    }
    PTStatSetAttribute(kPTStatusAttrib);
    PTStatBlankCorner();
}
