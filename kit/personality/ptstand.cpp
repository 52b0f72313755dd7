// Personality interface and the standard personality.
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"

#include <cstring>

// Paints and refreshes the standard two-row status line and installs its sysop keys. pdef_portico
// turns an operation code into a call of one local routine: initialising sets the keys, a draw
// paints a whole page, and an update repaints just the fields of page 0 that change. The values
// come from pt_control and go out through the PTStat writers, which share one attribute and one
// cursor, so the order of calls inside each routine matters.
PT_PERSONALITY_PROC pfCurrentPersonality;
BYTE btCurrentStatusLine = kPTStatusLineNone;
BOOL bRAStatus;
INT16 nArrowUseCount;

namespace {

constexpr BYTE kPTStatusHighlight = 0xF0;

void SetStandardKeys()
{
    PTStatSetSysopKeys();
    tPTControl &c = pt_control;
    c.key_status[0] = 0x3B00;   // F1
    // Slots 1 to 6 get no key, in line with pdef_portico, which draws nothing for those pages;
    // slot 7 is the help page.
    for (int i = 1; i <= 6; ++i)
        c.key_status[i] = 0;
    c.key_status[7] = 0x4300;   // F9
    c.key_status[8] = 0x4400;   // F10
    c.pt_page_statusline = -1;
}

// The caller's name and location are bounded copies: a drop file need not have
// terminated them.
void DrawPageZero()
{
    tPTControl &c = pt_control;
    char szName[sizeof(c.user_name)];
    char szLocation[sizeof(c.user_location)];
    PTStringCopy(szName, c.user_name, sizeof(szName));
    PTStringCopy(szLocation, c.user_location, sizeof(szLocation));

    PTStatSetAttribute(kPTStatusAttrib);
    PTStatWriteAt(1, 24, c.pt_status_line[0]);
    // "Jane Caller at 38400 BPS" when the BBS gave no location.
    if (szLocation[0] == '\0' && std::strcmp(c.pt_status_line[1], kPTStatusCaller) == 0)
        PTStatPrintfAt(1, 24, "%s at %lu BPS", szName, (unsigned long)c.pt_connect_speed);
    else
        PTStatPrintfAt(1, 24, c.pt_status_line[1], szName, szLocation,
                       (unsigned long)c.pt_connect_speed);
    // Columns 77 to 80 hold three digits and the bracket, so a node of 1000 or more is shown as a
    // question mark.
    if (c.pt_node < 1000)
        PTStatPrintfAt(77, 24, "%d]", (int)c.pt_node);
    else
        PTStatWriteAt(77, 24, "?]");

    PTStatWriteAt(1, 25, c.pt_status_line[2]);
    PTStatBlankCorner();
    PTStatPrintfAt(11, 25, "%u", (unsigned)c.user_security);
    PTStatPrintfAt(24, 25, c.pt_time_left, (int)c.user_timelimit);
    if (c.user_ansi)
        PTStatWriteAt(40, 25, "[ANSI]");
    if (c.user_avatar)
        PTStatWriteAt(47, 25, "[AVT]");
    if (c.sysop_next)
        PTStatWriteAt(35, 25, c.pt_sysop_next);
    // The highlighted fields come last because nothing in this routine sets the normal attribute
    // again.
    if (c.user_wantchat) {
        PTStatSetAttribute(kPTStatusHighlight);
        PTStatWriteAt(57, 25, c.pt_want_chat);
    }
    if (!c.pt_user_keyboard_on) {
        PTStatSetAttribute(kPTStatusHighlight);
        PTStatWriteAt(58, 24, c.pt_no_keyboard);
    }
}

void UpdatePageZero()
{
    tPTControl &c = pt_control;
    PTStatSetAttribute(kPTStatusAttrib);
    PTStatPrintfAt(24, 25, c.pt_time_left, (int)c.user_timelimit);

    // One goto serves three fields, as each write moves the cursor on: 35 + 5 = 40 for [ANSI], 40
    // + 7 = 47 for [AVT]. This matches DrawPageZero only while pt_sysop_next is 5 characters long.
    PTStatGoto(35, 25);
    PTStatWriteOrBlank(c.sysop_next, c.pt_sysop_next, 5);
    PTStatWriteOrBlank(c.user_ansi, "[ANSI] ", 7);
    PTStatWriteOrBlank(c.user_avatar, "[AVT] ", 6);

    if (c.pt_user_keyboard_on) {
        PTStatGoto(58, 24);
        PTStatRepeat(' ', 10);
    } else {
        PTStatSetAttribute(kPTStatusHighlight);
        PTStatWriteAt(58, 24, c.pt_no_keyboard);
    }

    if (c.user_wantchat) {
        PTStatSetAttribute(kPTStatusHighlight);
        PTStatWriteAt(57, 25, c.pt_want_chat);
    } else {
        // In whatever attribute the keyboard field left.
        PTStatGoto(57, 25);
        PTStatRepeat(' ', 11);
    }
}

void DrawHelpPage()
{
    PTStatSetAttribute(kPTStatusAttrib);
    PTStatBlankCorner();
    PTStatWriteAt(1, 24, pt_control.pt_help_text);
    PTStatWriteAt(1, 25, pt_control.pt_help_text2);
}

}   // namespace

void pdef_portico(BYTE btOperation)
{
    // Pages 1 to 6 and the hot-key operation fall through to the default. So does 17, an update of
    // page 7.
    switch (btOperation) {
    case kPersonalityInitialize:
        SetStandardKeys();
        break;
    case kPersonalityDrawBase + 0:
        DrawPageZero();
        break;
    case kPersonalityUpdateBase + 0:
        UpdatePageZero();
        break;
    case kPersonalityDrawBase + 7:
        DrawHelpPage();
        break;
    default:
        break;
    }
}
