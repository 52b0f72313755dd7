// Output primitives, colour attributes, keys (PTCORE).
#include <cctype>
#include <cstdio>
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptgetin.h"

// Sends text, colours and clears to the caller's terminal and the local screen, and reads keys
// from the input queue. Output goes to the port only when the baud rate is nonzero and a port is
// open, so the same calls serve a local session. Text output also runs the kernel when its timer
// is due. pt_set_attrib keeps pt_cur_attrib as the record of the terminal's colour and sends only
// what changes. The string and answer prompts are loops around pt_get_key.
char szPTWorkString[257];
BOOL bAnyColorChangeYet = FALSE;
const BYTE abtANSIColorTable[8] = {30, 34, 32, 36, 31, 35, 33, 37};
const char szBackspaceWithDelete[4] = "\b \b";

static void PTEnsureInit(void)
{
    if (!bPTInitialized) pt_init();
}

static void PTRunKernelIfDue(void)
{
    // The kernel may write szPTWorkString, so text built there can change before it is sent;
    // callers should build sequences in buffers of their own.
    if (PTTimerElapsed(&RunKernelTimer)) pt_kernel();
}

static void PTSendToPort(const char *pchBuffer, WORD wCount)
{
    if (pt_control.baud != 0 && hSerialPort != nullptr && wCount > 0)
        PTComSendBuffer(hSerialPort, pchBuffer, wCount);
}

BOOL PTTermAvatar(void) { return pt_control.user_avatar != 0; }
BOOL PTTermAnsi(void) { return pt_control.user_avatar == 0 && pt_control.user_ansi != 0; }
BOOL PTTermScrollsRegions(INT16 nLeft, INT16 nRight)
{
    return PTTermAnsi() && pt_control.pt_term_can_scroll && nLeft == 1 && nRight == 80;
}
BOOL PTTermHasCodes(void) { return pt_control.user_avatar != 0 || pt_control.user_ansi != 0; }

void PTTermSendOnly(const char *pchBuffer, INT16 nSize)
{
    pt_disp(pchBuffer, nSize, FALSE);
}

INT16 PTTermBuildCursorMove(char *pchOut, INT16 nRow, INT16 nColumn)
{
    // Row 5, column 10 becomes 16h 08h 05h 0Ah in AVATAR and ESC [5;10H in ANSI. The AVATAR form
    // has no closing NUL, so callers must use the returned length.
    if (PTTermAvatar()) {
        pchOut[0] = 0x16;
        pchOut[1] = 0x08;
        pchOut[2] = static_cast<char>(nRow & 0xFF);
        pchOut[3] = static_cast<char>(nColumn & 0xFF);
        return 4;
    }
    return static_cast<INT16>(snprintf(pchOut, 24, "\x1b[%d;%dH", nRow, nColumn));
}

void pt_disp(const char *pchBuffer, INT16 nSize, BOOL bLocalEcho)
{
    PTEnsureInit();
    if (pchBuffer == nullptr || nSize <= 0) return;
    PTRunKernelIfDue();
    PTSendToPort(pchBuffer, static_cast<WORD>(nSize));
    if (bLocalEcho) PTScrnDisplayBuffer(pchBuffer, static_cast<WORD>(nSize));
}

void pt_disp_str(const char *pszToDisplay)
{
    PTEnsureInit();
    if (pszToDisplay == nullptr) return;
    PTRunKernelIfDue();
    // A string longer than one port write goes out in pieces.
    size_t nLength = strlen(pszToDisplay);
    for (size_t nSent = 0; nSent < nLength;) {
        // Forty thousand characters go out as 32767 and then 7233, so no piece is cut short by the
        // cast to WORD.
        size_t nPiece = nLength - nSent > 0x7FFF ? 0x7FFF : nLength - nSent;
        PTSendToPort(pszToDisplay + nSent, static_cast<WORD>(nPiece));
        nSent += nPiece;
    }
    PTScrnDisplayString(pszToDisplay);
}

void pt_putch(char chToDisplay)
{
    PTEnsureInit();
    // The character is on the local screen and handed to the port before the kernel may run, so
    // kernel output cannot come ahead of it.
    PTScrnDisplayChar(static_cast<BYTE>(chToDisplay));
    if (pt_control.baud != 0 && hSerialPort != nullptr)
        PTComSendByte(hSerialPort, static_cast<BYTE>(chToDisplay));
    PTRunKernelIfDue();
}

void pt_repeat(char chValue, BYTE btTimes)
{
    PTEnsureInit();
    if (btTimes == 0) return;
    // The run is built in a buffer of its own: the kernel that sending may run (a sysop
    // chat among its work) writes the shared work string.
    char achRun[256];
    memset(achRun, chValue, btTimes);
    // Shown by count, so a run of NULs is shown as the run it is.
    PTScrnDisplayBuffer(achRun, btTimes);
    if (PTTermAvatar()) {
        // Ten dashes cost three bytes here, 19h 2Dh 0Ah, against ten for other terminals. A count
        // is one byte, so the longest run of 255 also fits achRun.
        const char abtRepeat[3] = {0x19, chValue, static_cast<char>(btTimes)};
        PTTermSendOnly(abtRepeat, 3);
    } else {
        PTTermSendOnly(achRun, btTimes);
    }
}

void pt_clr_scr(void)
{
    PTEnsureInit();
    if (!pt_control.pt_always_clear && (pt_control.user_attribute & 0x02) == 0 &&
        (pt_control.pt_extended_info || pt_control.pt_info_type == INFO_CUSTOM_FILE))
        return;
    if (pt_control.user_rip) {
        PTTermSendOnly("!|*", 3);
        if (!pt_control.pt_default_rip_win) PTTermSendOnly("!|w0000270M12", 13);
    }
    PTTermSendOnly("\x0c", 1);
    // A VT-class terminal takes a form feed as a line feed, and a caller the line asked
    // nothing may be one: every ANSI caller is cleared and homed by the sequence too.
    if (pt_control.pt_term_vt || PTTermAnsi())
        PTTermSendOnly("\x1b[2J\x1b[H", 7);
    PTScrnClear();
    INT16 nOldAttrib = pt_control.pt_cur_attrib;
    pt_control.pt_cur_attrib = -1;
    pt_set_attrib(nOldAttrib);
}

void pt_set_color(INT16 nForeground, INT16 nBackground)
{
    // The values are combined without masking: 14 on 1 gives 1Eh, and a background of 8 or more
    // reaches the blink bit.
    pt_set_attrib(static_cast<INT16>(nForeground | (nBackground << 4)));
}

static void PTAddColorParameter(char *pszSequence, size_t nSize, int nParameter)
{
    size_t nUsed = strlen(pszSequence);
    // The first parameter opens the sequence and later ones follow a semicolon. The caller must
    // first clear bAnyColorChangeYet and empty the string, and must add the closing m.
    if (!bAnyColorChangeYet) {
        snprintf(pszSequence + nUsed, nSize - nUsed, "\x1b[%d", nParameter);
        bAnyColorChangeYet = TRUE;
    } else {
        snprintf(pszSequence + nUsed, nSize - nUsed, ";%d", nParameter);
    }
}

void pt_set_attrib(INT16 nColor)
{
    PTEnsureInit();
    if (nColor == -1) return;

    if (PTTermAvatar()) {
        // AVATAR carries the whole attribute in one byte, so there is nothing to work out bit by
        // bit; an unchanged colour is skipped unless pt_full_color is set.
        if (nColor == pt_control.pt_cur_attrib && !pt_control.pt_full_color) return;
        pt_control.pt_cur_attrib = nColor;
        PTScrnSetAttribute(static_cast<BYTE>(nColor));
        const char abtSequence[3] = {0x16, 0x01, static_cast<char>(nColor & 0xFF)};
        PTTermSendOnly(abtSequence, 3);
        return;
    }

    // A plain terminal gets error 2, and neither the recorded colour nor the local attribute
    // changes.
    if (!pt_control.user_ansi) {
        pt_control.pt_error = 2;
        return;
    }

    char szSequence[40] = "";
    bAnyColorChangeYet = FALSE;
    INT16 nCurrent = pt_control.pt_cur_attrib;
    const BOOL bFull = pt_control.pt_full_color;

    // ANSI can switch blink and bright on but not off: such a change starts afresh.
    if (nCurrent != -1 && !bFull) {
        if (((nCurrent & 0x80) && !(nColor & 0x80)) || ((nCurrent & 0x08) && !(nColor & 0x08)))
            nCurrent = -1;
    }

    // From 07h to 1Eh this sends ESC [1;33;44m. Going back, bright must go off, so the sequence
    // starts from 0: ESC [0;37;40m. In the other branch blink and bright can differ only by being
    // switched on.
    if (nCurrent == -1 || bFull) {
        PTAddColorParameter(szSequence, sizeof(szSequence), 0);
        if (nColor & 0x80) PTAddColorParameter(szSequence, sizeof(szSequence), 5);
        if (nColor & 0x08) PTAddColorParameter(szSequence, sizeof(szSequence), 1);
    } else {
        if ((nColor & 0x80) != (nCurrent & 0x80))
            PTAddColorParameter(szSequence, sizeof(szSequence), 5);
        if ((nColor & 0x08) != (nCurrent & 0x08))
            PTAddColorParameter(szSequence, sizeof(szSequence), 1);
    }
    // The test for -1 is needed because all its bits are set: white would look unchanged, yet the
    // reset has just cleared the colours.
    if ((nColor & 0x07) != (nCurrent & 0x07) || nCurrent == -1 || bFull)
        PTAddColorParameter(szSequence, sizeof(szSequence), abtANSIColorTable[nColor & 0x07]);
    if ((nColor & 0x70) != (nCurrent & 0x70) || nCurrent == -1 || bFull)
        PTAddColorParameter(szSequence, sizeof(szSequence),
                            abtANSIColorTable[(nColor & 0x70) >> 4] + 10);

    if (bAnyColorChangeYet) {
        size_t nUsed = strlen(szSequence);
        snprintf(szSequence + nUsed, sizeof(szSequence) - nUsed, "m");
        PTTermSendOnly(szSequence, static_cast<INT16>(strlen(szSequence)));
    }
    pt_control.pt_cur_attrib = nColor;
    PTScrnSetAttribute(static_cast<BYTE>(nColor));
}

BOOL pt_carrier(void)
{
    PTEnsureInit();
    // FALSE with error 7 means there is no port to ask, not that the caller hung up.
    if (pt_control.baud == 0 || hSerialPort == nullptr) {
        pt_control.pt_error = 7;
        return FALSE;
    }
    BOOL bCarrier = FALSE;
    PTComCarrier(hSerialPort, &bCarrier);
    return bCarrier ? TRUE : FALSE;
}

void pt_set_dtr(BOOL bHigh)
{
    PTEnsureInit();
    if (pt_control.baud == 0 || hSerialPort == nullptr) {
        pt_control.pt_error = 7;
        return;
    }
    PTComSetDTR(hSerialPort, bHigh);
}

void PTWaitDrain(tPTMilliSec Limit)
{
    // Not the speed: pt_exit puts the drop file's back first, which may be 0.
    if (hSerialPort == nullptr) return;
    tPTTimer Timer;
    PTTimerStart(&Timer, Limit);
    for (;;) {
        WORD wOutbound = 0;
        PTComOutbound(hSerialPort, &wOutbound);
        if (wOutbound == 0) return;
        if (PTTimerElapsed(&Timer)) return;
        PTTimerWake(&Timer);
        pt_sleep(0);
        pt_kernel();
    }
}

void PTStoreTextInfo(void)
{
    // There is one slot, so a second store before the restore replaces the first.
    PTScrnGetTextInfo(&PTTextInfo);
}

void PTRestoreTextInfo(void)
{
    // The boundary comes first because the cursor position is counted from it. Only the local
    // screen is restored; the terminal and pt_cur_attrib are not touched.
    PTScrnSetBoundary(PTTextInfo.btLeft, PTTextInfo.btTop, PTTextInfo.btRight,
                      PTTextInfo.btBottom);
    PTScrnSetAttribute(PTTextInfo.btAttribute);
    PTScrnSetCursorPos(PTTextInfo.btCursorColumn, PTTextInfo.btCursorRow);
}

// ---- Keys ----------------------------------------------------------------------------

char pt_get_key(BOOL bWait)
{
    PTEnsureInit();
    pt_kernel();
    // Without bWait an empty queue returns 0 here, so the read below does not block. A NUL
    // character in the queue also comes back as 0.
    if (!bWait && !PTInQueueWaiting(hPTInputQueue)) return 0;
    tPTInputEvent Event{};
    if (PTInQueueGetNextEvent(hPTInputQueue, &Event, kPTNoTimeout) != kPTRCSuccess) return 0;
    pt_control.pt_last_input = Event.bRemote ? 0 : 1;
    return static_cast<char>(Event.chCode);
}

void pt_input_str(char *pszInput, INT16 nMaxLength, BYTE btMinValue, BYTE btMaxValue)
{
    PTEnsureInit();
    if (pszInput == nullptr || nMaxLength < 1 || btMinValue > btMaxValue) {
        pt_control.pt_error = 3;
        return;
    }
    INT16 nLength = 0;
    for (;;) {
        BYTE chKey = static_cast<BYTE>(pt_get_key(TRUE));
        if (chKey == 13 || chKey == 10) {
            // The text is terminated only here, so pszInput needs nMaxLength + 1 bytes: 9 for a
            // limit of 8.
            pszInput[nLength] = '\0';
            pt_disp_str("\n\r");
            return;
        }
        if (chKey == 8) {
            if (nLength > 0) {
                pt_disp_str(szBackspaceWithDelete);
                --nLength;
            }
        } else if (chKey >= btMinValue && chKey <= btMaxValue && nLength < nMaxLength) {
            pt_putch(static_cast<char>(chKey));
            pszInput[nLength++] = static_cast<char>(chKey);
        }
    }
}

char pt_get_answer(const char *pszAnswers)
{
    PTEnsureInit();
    // No accepted key would leave the caller waiting for ever.
    if (pszAnswers == nullptr || pszAnswers[0] == '\0') {
        pt_control.pt_error = 3;
        return 0;
    }
    for (;;) {
        int chKey = tolower(static_cast<BYTE>(pt_get_key(TRUE)));
        for (const char *pch = pszAnswers; *pch != '\0'; ++pch) {
            // Case is ignored, but the answer comes back as the list spells it: pressing y against
            // "Yn" returns Y. Nothing is echoed.
            if (tolower(static_cast<BYTE>(*pch)) == chKey) return *pch;
        }
    }
}

void pt_clear_keybuffer(void)
{
    PTEnsureInit();
    // Typed-ahead keys are dropped before the kernel runs, so a prompt that follows does not take
    // an old key as its answer.
    PTInQueueEmpty(hPTInputQueue);
    PTGetInputDiscard();
    if (pt_control.baud != 0 && hSerialPort != nullptr) PTComClearInbound(hSerialPort);
    pt_kernel();
}
