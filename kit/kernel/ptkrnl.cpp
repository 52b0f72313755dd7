// Kernel: the periodic housekeeping run (caller's bytes, carrier, sysop keys, status
// line, inactivity, time limit), sysop chat, paging and the "Continue?" prompt.
#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/personality/ptstand.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptcore.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/env.h"
#include "pc/keyboard.h"
#include "pc/line.h"

BOOL bKernelActive;
tPTTimer RunKernelTimer;
INT32 nNextStatusUpdateTime;
BOOL bForceStatusUpdate;
BOOL bLastStatusOn = TRUE;
INT32 nNextTimeDeductTime;
INT16 nLastInactivitySetting;
BOOL bInactivityWarned;
WORD wChatRequest;
BOOL bShellChatActive;
BOOL bIsShell;
char chLastControlKey;
char szTimeWarningBuffer[80];
const BYTE btTextWindowTop = 1;
BYTE PTTextWindowBottom(void) { return static_cast<BYTE>(PTScrnRows() - 2); }
DWORD dwPTWindowChanges = 0;
// The line's count of changes of the caller's window when last looked at.
static uint32_t dwLineWindowChanges = 0;

BOOL bChatted;
BOOL bSysopColor;
INT16 nPreChatAttrib;

namespace {

// One screen cell as character and attribute, in the same 0x07 the cleared status rows get.
const BYTE abtBlackBlock[2] = {' ', 0x07};

// A key word holds the scan code in its high byte and the character in its low byte, which is 0
// for the arrow keys.
constexpr WORD kKeyUp = 0x4800;
constexpr WORD kKeyDown = 0x5000;
constexpr BYTE kLeftShift = 0x02;

// Runs before PTKrnlInitialize (output during start-up) must not count time or
// inactivity against clocks that are not set yet.
BOOL bKernelInitialized;
BOOL bHookSetsPace;   // the door's kernel hook asks for its own runs
// A forced shutdown returned (pt_noexit): the rest of the run must not touch the
// session that pt_exit has closed.
BOOL bShutdownForced;
// A chat loop runs; a second one is not started inside it.
BOOL bChatLoopRunning;
// The caller's last byte, read from the port.
BYTE btLastRemoteByte;

INT32 Now()
{
    return (INT32)pc_clock_unix_time();
}

// Times are compared as signed 32-bit seconds; the sum wraps rather than overflows.
INT32 AddSeconds(INT32 nTime, INT32 nSeconds)
{
    // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 gives -2147483648
    // here.
    return (INT32)((DWORD)nTime + (DWORD)nSeconds);
}

// A message function set by the program replaces the normal output entirely; a null text shows
// nothing.
void ShowText(const char *pszText)
{
    if (pszText == nullptr)
        return;
    if (pt_control.pt_time_msg_func != nullptr)
        pt_control.pt_time_msg_func(pszText);
    else
        pt_disp_str(pszText);
}

void LogWrite(INT16 nMessage)
{
    if (pfLogWrite != nullptr)
        pfLogWrite(nMessage);
}

// A key field of 0 is unassigned and matches nothing.
bool IsKey(WORD wKey, WORD wField)
{
    return wField != 0 && wKey == wField;
}

// The program's hook sees the key first but cannot swallow it, since the key is queued afterwards
// in either case.
void PassLocalKey(WORD wKey)
{
    if (pt_control.pt_local_input != nullptr)
        pt_control.pt_local_input(wKey);
    PTKrnlHandleLocalKey(wKey);
}

// A console with no room for the status line's two rows shows one: the time left, the
// key of the help page and the caller's name (which a narrow console cuts short).
void TellConsoleStatus()
{
    const tPTControl &c = pt_control;
    if (!c.pt_status_on || btCurrentStatusLine == kPTStatusLineNone) {
        pc_console_set_status(0, "");
        return;
    }
    char szRow[81];
    snprintf(szRow, sizeof szRow, "%d mins  (F9)=Help  %.35s", (int)c.user_timelimit, c.user_name);
    pc_console_set_status(2, szRow);
}

void StatusRefresh()
{
    nNextStatusUpdateTime = AddSeconds(Now(), 3);
    bForceStatusUpdate = FALSE;
    if (pt_control.pt_status_on && btCurrentStatusLine != kPTStatusLineNone &&
        pfCurrentPersonality != nullptr) {
        PTStoreTextInfo();
        PTScrnSetBoundary(1, 1, 80, PTScrnRows());
        PTScrnEnableCaret(FALSE);
        pfCurrentPersonality((BYTE)(kPersonalityUpdateBase + btCurrentStatusLine));
        PTRestoreTextInfo();
        PTScrnEnableCaret(TRUE);
    }
    TellConsoleStatus();
}

// The chat key: request, end or run a chat. The chat loop runs with the kernel free,
// so the kernel keeps watching the line inside it.
void ChatKey()
{
    if (bShellChatActive && !pt_control.pt_chat_active) {
        // A callback is running, so the request is only noted in bit 0 for ReadLocalKeys to serve
        // later. Pressing the key again flips the bit back and cancels it.
        wChatRequest ^= 0x0001;
    } else if (pt_control.pt_chat_active) {
        PTKrnlEndChatMode();
    } else {
        // With the flag still set, pt_kernel would return at once inside the chat. It is set again
        // afterwards because the run that read the key is not finished.
        bKernelActive = FALSE;
        PTKrnlChatLoop();
        bKernelActive = TRUE;
    }
}

// Runs a shell callback with a second shell or chat kept out of it.
void ShellCallback(tPTHookProc pfCallback)
{
    if (pfCallback == nullptr)
        return;
    bShellChatActive = TRUE;
    pfCallback();
    // Cleared rather than restored; this relies on ReadLocalKeys starting DosShell only while the
    // flag is clear.
    bShellChatActive = FALSE;
}

// The DOS-shell key: the command processor runs interactively with the sysop's
// terminal, the caller sees the before- and after-shell notices, and the time in the
// shell is not charged.
void DosShell()
{
    tPTControl &c = pt_control;
    LogWrite(6);
    ShellCallback(c.pt_cbefore_shell);
    if (c.pt_before_shell != nullptr)
        pt_disp_str(c.pt_before_shell);
    const char *pszShell = pc_dos_getenv("COMSPEC");
    if (pszShell == nullptr || pszShell[0] == '\0')
        pszShell = "COMMAND.COM";
    // Set around the spawn alone, so the notices and both callbacks run with it clear.
    bIsShell = TRUE;
    pt_spawnvpe(0, pszShell, nullptr, nullptr);
    bIsShell = FALSE;
    if (c.pt_after_shell != nullptr)
        pt_disp_str(c.pt_after_shell);
    ShellCallback(c.pt_cafter_shell);
    LogWrite(7);
}

// The earlier of two times in seconds, compared as the kernel compares them.
INT32 Earlier(INT32 nA, INT32 nB)
{
    return nB < nA ? nB : nA;
}

// A door that waits sleeps until the kernel's next run has work: the next minute (the
// status line's clock), the next minute of the caller's time, the inactivity warning or
// time-out. The status line is redrawn at that run, and at any run a key brings. A door's
// own kernel hook runs at the kernel's 250 ms pace unless it asks for its own runs.
void AskWakeForNextRun()
{
    tPTControl &c = pt_control;
    const INT32 nNow = Now();
    INT32 nDue = Earlier(AddSeconds(nNow, 60 - nNow % 60), nNextTimeDeductTime);
    if (c.pt_inactivity != 0 && !c.pt_disable_inactivity) {
        const INT32 nQuietEnd = AddSeconds(PTInQueueGetLastActivity(hPTInputQueue), c.pt_inactivity);
        nDue = Earlier(nDue, AddSeconds(nQuietEnd, 1));
        if (!bInactivityWarned)
            nDue = Earlier(nDue, AddSeconds(nQuietEnd, 1 - c.pt_inactive_warning));
    }
    tPTMilliSec Wait = pc_clock_ms_until_unix_time(nDue);
    if (c.pt_ker_exec != nullptr && !bHookSetsPace && Wait > 250)
        Wait = 250;
    // A run takes the sysop's time and status keys one at a time: what is left in the
    // keyboard buffer is taken at the next run, at once.
    if (!(c.pt_disable & PT_NO_LOCAL_KEYBOARD) && !c.pt_silent_mode && pc_int16_key_waiting(nullptr))
        Wait = 0;
    PTPlatWakeWithin(Wait);
}

// clang-format off
enum tLocalKeysResult { kKeysDone, kKeysRefreshNow, kKeysShutdown };
// clang-format on

tLocalKeysResult ReadLocalKeys()
{
    tPTControl &c = pt_control;
    for (;;) {
        if ((wChatRequest & 0x0001) && !bShellChatActive) {
            wChatRequest &= (WORD)~0x0001;
            ChatKey();
            if (bShutdownForced)
                return kKeysShutdown;
            continue;
        }
        if ((c.pt_disable & PT_NO_LOCAL_KEYBOARD) || c.pt_silent_mode ||
            !pc_int16_key_waiting(nullptr))
            return kKeysDone;

        WORD wKey = pc_int16_read_key();
        BYTE btShift = pc_int16_shift_state();

        if (nArrowUseCount > 0 && (wKey == kKeyUp || wKey == kKeyDown) &&
            !(btShift & kLeftShift)) {
            PassLocalKey(wKey);
            continue;
        }
        if (IsKey(wKey, c.key_hangup)) {
            PTKrnlForcePorticoShutdown(kPTExitSysopHangup);
            return kKeysShutdown;
        }
        if (IsKey(wKey, c.key_drop2bbs)) {
            PTKrnlForcePorticoShutdown(kPTExitDropToBBS);
            return kKeysShutdown;
        }
        if (IsKey(wKey, c.key_dosshell)) {
            if (!bShellChatActive) {
                DosShell();
                if (bShutdownForced)
                    return kKeysShutdown;
            }
            continue;
        }
        if (IsKey(wKey, c.key_chat)) {
            ChatKey();
            if (bShutdownForced)
                return kKeysShutdown;
            continue;
        }
        if (IsKey(wKey, c.key_sysopnext)) {
            c.sysop_next = !c.sysop_next;
            return kKeysRefreshNow;
        }
        if ((wKey & 0x00FF) == 27 && c.pt_chat_active) {
            c.pt_chat_active = FALSE;
            continue;
        }
        if (IsKey(wKey, c.key_lockout)) {
            c.user_security = 0;
            PTKrnlForcePorticoShutdown(kPTExitSysopHangup);
            return kKeysShutdown;
        }
        if (IsKey(wKey, c.key_keyboardoff)) {
            c.pt_user_keyboard_on = !c.pt_user_keyboard_on;
            return kKeysRefreshNow;
        }
        if (IsKey(wKey, c.key_moretime)) {
            if (c.user_timelimit < 1440)
                ++c.user_timelimit;
            return kKeysRefreshNow;
        }
        if (IsKey(wKey, c.key_lesstime)) {
            if (c.user_timelimit > 0)
                --c.user_timelimit;
            return kKeysRefreshNow;
        }

        bool bHandled = false;
        for (int i = 0; i <= 8 && !bHandled; ++i) {
            if (!IsKey(wKey, c.key_status[i]))
                continue;
            bHandled = true;
            if (btCurrentStatusLine != i && c.pt_status_on)
                pt_set_statusline((INT16)i);
        }
        int nHotKeys = c.pt_num_keys < kPTMaxHotKeys ? c.pt_num_keys : kPTMaxHotKeys;
        for (int i = 0; i < nHotKeys && !bHandled; ++i) {
            if (!IsKey(wKey, (WORD)c.pt_hot_key[i]))
                continue;
            bHandled = true;
            c.pt_last_hot = (INT16)wKey;
            if (pfCurrentPersonality != nullptr)
                pfCurrentPersonality(kPersonalityHotKey);
            if (c.pt_hot_function[i] != nullptr)
                c.pt_hot_function[i]();
            if (bShutdownForced)
                return kKeysShutdown;
        }
        if (!bHandled)
            PassLocalKey(wKey);
    }
}

}   // namespace

tPTResult PTKrnlInitialize(void)
{
    INT32 nNow = Now();
    bKernelActive = FALSE;
    dwLineWindowChanges = 0;
    RunKernelTimer = tPTTimer{};
    nNextStatusUpdateTime = AddSeconds(nNow, 3);
    bForceStatusUpdate = FALSE;
    bLastStatusOn = TRUE;
    nNextTimeDeductTime = AddSeconds(nNow, 60);
    nLastInactivitySetting = 0;
    bInactivityWarned = FALSE;
    wChatRequest = 0;
    bShellChatActive = FALSE;
    bIsShell = FALSE;
    chLastControlKey = 0;
    pt_control.pt_status_on = TRUE;
    // The screen start-up has just set up carries no status line yet.
    btCurrentStatusLine = kPTStatusLineNone;
    bShutdownForced = FALSE;
    bHookSetsPace = FALSE;
    btLastRemoteByte = 0;
    bKernelInitialized = TRUE;
    return kPTRCSuccess;
}

void PTKrnlShutdown(void)
{
}

void pt_kernel_hook_wake_within(tPTMilliSec Duration)
{
    bHookSetsPace = TRUE;
    if (Duration != kPTNoTimeout)
        PTPlatWakeWithin(Duration);
}

void pt_kernel(void)
{
    if (!bPTInitialized)
        pt_init();
    if (bKernelActive || !bKernelInitialized)
        return;
    bKernelActive = TRUE;

    tPTControl &c = pt_control;
    if (c.pt_ker_exec != nullptr)
        c.pt_ker_exec();

    if (c.baud != 0 && hSerialPort != nullptr) {
        if (!(c.pt_disable & PT_NO_CARRIER_CHECK)) {
            BOOL bCarrier = FALSE;
            PTComCarrier(hSerialPort, &bCarrier);
            if (!bCarrier) {
                PTKrnlForcePorticoShutdown(kPTExitCarrierLost);
                return;
            }
        }
        // What does not fit in the queue stays in the port's receive buffer until the
        // program takes keys again; nothing typed or pasted is dropped.
        BYTE btByte;
        while (!PTInQueueFull(hPTInputQueue) &&
               PTComGetByte(hSerialPort, &btByte, FALSE) == kPTRCSuccess) {
            // A TELNET client's Enter is CR NUL, relayed as it is by a BBS that passes
            // the caller's bytes on: the NUL is no key.
            const BOOL bAfterCR = btLastRemoteByte == '\r';
            btLastRemoteByte = btByte;
            if (bAfterCR && btByte == 0)
                continue;
            // A VT-class terminal's Backspace key sends DEL; its Delete key sends ESC[3~.
            if (btByte == 0x7F && c.pt_term_vt)
                btByte = 8;
            PTKrnlQueueKey((char)btByte, TRUE);
        }
        // A TELNET client tells every change of its window.
        BYTE btRows = 0, btColumns = 0;
        uint32_t dwChanges = 0;
        if (pc_line_get_window(hSerialPort->btPort, &btRows, &btColumns, &dwChanges) &&
            (btRows != c.pt_term_rows || btColumns != c.pt_term_columns ||
             dwChanges != dwLineWindowChanges)) {
            dwLineWindowChanges = dwChanges;
            c.pt_term_rows = btRows;
            c.pt_term_columns = btColumns;
            ++dwPTWindowChanges;
            PTKrnlFollowWindow();
        }
    }

    tLocalKeysResult Keys = ReadLocalKeys();
    if (Keys == kKeysShutdown)
        return;

    bool bRefresh = Keys == kKeysRefreshNow;
    if (!bRefresh) {
        BOOL bStatusOn = c.pt_status_on ? TRUE : FALSE;
        if (bStatusOn != bLastStatusOn)
            pt_set_statusline(0);
        bLastStatusOn = bStatusOn;

        if (c.pt_update_status_now) {
            pt_set_statusline(btCurrentStatusLine);
            c.pt_update_status_now = FALSE;
        }
        bRefresh = Now() > nNextStatusUpdateTime || bForceStatusUpdate;
    }
    if (bRefresh)
        StatusRefresh();

    PTKrnlTimeCheck();
    if (bShutdownForced)
        return;

    AskWakeForNextRun();
    PTTimerStart(&RunKernelTimer, 250);
    bKernelActive = FALSE;
}

void PTKrnlFollowWindow(void)
{
    const BYTE btOld = PTScrnRows();
    if (!PTScrnSetRows(pt_control.pt_term_rows) || PTScrnRows() == btOld)
        return;
    const BYTE btNew = PTScrnRows();
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    const int nCursorRow = Info.btTop + Info.btCursorRow - 1;
    // The rows the status line leaves are text rows now, blank.
    PTScrnSetBoundary(1, 1, 80, btNew);
    if (btOld < btNew) {
        static constexpr BYTE abtBlanks[2 * 80 * 2] = {
#define PT_BLANK4  ' ', 7, ' ', 7, ' ', 7, ' ', 7
#define PT_BLANK40 PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4, PT_BLANK4
            PT_BLANK40,
            PT_BLANK40,
            PT_BLANK40,
            PT_BLANK40,
#undef PT_BLANK40
#undef PT_BLANK4
        };
        PTScrnPutText(1, static_cast<BYTE>(btOld - 1), 80, btOld, abtBlanks);
    }
    // A boundary that ended at the text area's last row ends at the new one.
    // clang-format off
    const BYTE btBottom = Info.btBottom == btOld - 2 || Info.btBottom > btNew - 2
                              ? static_cast<BYTE>(btNew - 2) : Info.btBottom;
    // clang-format on
    const BYTE btTop = Info.btTop > btBottom ? btBottom : Info.btTop;
    PTScrnSetBoundary(Info.btLeft, btTop, Info.btRight, btBottom);
    PTScrnSetAttribute(Info.btAttribute);
    const int nRow = nCursorRow > btBottom ? btBottom : nCursorRow;
    PTScrnSetCursorPos(Info.btCursorColumn, static_cast<BYTE>(nRow - btTop + 1));
    pt_control.pt_update_status_now = TRUE;
}

void PTKrnlTimeCheck(void)
{
    tPTControl &c = pt_control;
    INT32 nNow = Now();

    if (c.pt_inactivity != nLastInactivitySetting) {
        if (nLastInactivitySetting == 0)
            PTInQueueResetLastActivity(hPTInputQueue);
        nLastInactivitySetting = c.pt_inactivity;
    }

    INT32 nQuietEnd = AddSeconds(PTInQueueGetLastActivity(hPTInputQueue), c.pt_inactivity);
    bool bInactivityOn = c.pt_inactivity != 0 && !c.pt_disable_inactivity;
    if (nQuietEnd < nNow) {
        if (bInactivityOn) {
            ShowText(c.pt_inactivity_timeout);
            PTKrnlForcePorticoShutdown(kPTExitInactivity);
            return;
        }
    } else if (nQuietEnd < AddSeconds(nNow, c.pt_inactive_warning)) {
        if (!bInactivityWarned && bInactivityOn) {
            ShowText(c.pt_inactivity_warning);
            bInactivityWarned = TRUE;
        }
    } else {
        bInactivityWarned = FALSE;
    }

    // Chat time is not counted.
    if (c.pt_chat_active)
        nNextTimeDeductTime = AddSeconds(nNow, 60);

    bool bTimeLimitOn = !(c.pt_disable & PT_NO_TIME_LIMIT);
    if (nNow >= nNextTimeDeductTime) {
        nNextTimeDeductTime = AddSeconds(nNextTimeDeductTime, 60);
        bForceStatusUpdate = TRUE;
        --c.user_timelimit;
        if (c.user_timelimit >= 1 && c.user_timelimit <= 3 && bTimeLimitOn &&
            c.pt_time_warning != nullptr) {
            snprintf(szTimeWarningBuffer, sizeof(szTimeWarningBuffer), c.pt_time_warning,
                     (int)c.user_timelimit);
            ShowText(szTimeWarningBuffer);
        }
    }

    if (c.user_timelimit <= 0 && bTimeLimitOn) {
        ShowText(c.pt_no_time);
        PTKrnlForcePorticoShutdown(kPTExitTimeUsedUp);
    }
}

void PTKrnlQueueKey(char ch, BOOL bRemote)
{
    // With the caller's keyboard off, the key is dropped before it can change chLastControlKey as
    // well; the sysop's keys still pass.
    if (bRemote && !pt_control.pt_user_keyboard_on)
        return;
    tPTInputEvent Event;
    Event.nType = kPTEventCharacter;
    Event.bRemote = bRemote ? TRUE : FALSE;
    Event.chCode = (BYTE)ch;
    PTInQueueAddEvent(hPTInputQueue, &Event);

    // The key is both queued and remembered here, so a long output can look at chLastControlKey
    // without taking keys from the queue. Other keys leave the earlier value standing.
    switch (ch) {
    case 3:    // Ctrl-C
    case 11:   // Ctrl-K
    case 24:   // Ctrl-X
    case 'S':
    case 's':
        chLastControlKey = 's';
        break;
    case 'P':
    case 'p':
        chLastControlKey = 'p';
        break;
    default:
        break;
    }
}

void PTKrnlHandleLocalKey(WORD wKey)
{
    if (pt_control.pt_disable & PT_NO_LOCAL_INPUT)
        return;
    // A key without a character becomes two events, a 0 and then the scan code: Up, 0x4800, is
    // queued as 0 and 0x48.
    if ((wKey & 0x00FF) == 0) {
        PTKrnlQueueKey(0, FALSE);
        PTKrnlQueueKey((char)(wKey >> 8), FALSE);
    } else {
        PTKrnlQueueKey((char)(wKey & 0x00FF), FALSE);
    }
}

void PTKrnlForcePorticoShutdown(BYTE btReason)
{
    // Both flags are set before pt_exit, so whatever runs during the exit, or after it returns,
    // already finds the kernel closed.
    bKernelActive = TRUE;
    bShutdownForced = TRUE;
    BOOL bHangUp = (btReason == kPTExitSysopHangup || btReason == kPTExitInactivity);
    btExitReason = (BYTE)(btReason - 1);
    INT16 nErrorLevel;
    // A non-zero entry 0 switches the program's own table on. For a lost carrier, reason 2, the
    // error level is then entry 2; without the table it is 1.
    if (pt_control.pt_errorlevel[0] != 0 && btReason < sizeof(pt_control.pt_errorlevel))
        nErrorLevel = pt_control.pt_errorlevel[btReason];
    else
        nErrorLevel = (INT16)(btReason - 1);
    pt_exit(nErrorLevel, bHangUp);
}

void pt_set_statusline(INT16 nPage)
{
    tPTControl &c = pt_control;
    if (!c.pt_status_on)
        return;
    if (nPage < 0 || nPage > kPTStatusLineNone)
        nPage = 0;
    if (!c.pt_update_status_now && nPage == btCurrentStatusLine)
        return;

    PTStoreTextInfo();
    PTScrnSetBoundary(1, 1, 80, PTScrnRows());

    // Absolute position of the cursor that was saved.
    int nColumn = PTTextInfo.btLeft + PTTextInfo.btCursorColumn - 1;
    int nRow = PTTextInfo.btTop + PTTextInfo.btCursorRow - 1;
    if (btCurrentStatusLine == kPTStatusLineNone && nRow > PTTextWindowBottom()) {
        // Keep the line the cursor is on visible above the status rows.
        int nShift = nRow - PTTextWindowBottom();
        PTScrnCopyText(1, (BYTE)(1 + nShift), 80, (BYTE)(PTTextWindowBottom() + nShift), 1, 1);
        nRow = PTTextWindowBottom();
    }

    btCurrentStatusLine = (BYTE)nPage;
    c.pt_current_statusline = (INT8)nPage;

    if (nPage == kPTStatusLineNone) {
        PTScrnSetAttribute(0x07);
        const BYTE btLast = PTScrnRows();
        PTScrnSetCursorPos(1, static_cast<BYTE>(btLast - 1));
        char szBlanks[81];
        memset(szBlanks, ' ', 80);
        szBlanks[80] = '\0';
        PTScrnDisplayString(szBlanks);
        PTScrnSetCursorPos(1, btLast);
        szBlanks[79] = '\0';
        PTScrnDisplayString(szBlanks);
        // The last cell is put, not written, so the screen does not scroll.
        PTScrnPutText(80, btLast, 80, btLast, abtBlackBlock);
    } else {
        PTScrnEnableCaret(FALSE);
        PTScrnEnableScrolling(FALSE);
        if (pfCurrentPersonality != nullptr)
            pfCurrentPersonality((BYTE)(kPersonalityDrawBase + nPage));
        PTScrnEnableCaret(TRUE);
        PTScrnEnableScrolling(TRUE);
        PTScrnSetBoundary(1, btTextWindowTop, 80, PTTextWindowBottom());
    }

    // The new boundary starts at (1, 1) either way, so absolute and relative agree.
    PTScrnSetAttribute(PTTextInfo.btAttribute);
    PTScrnSetCursorPos((BYTE)nColumn, (BYTE)nRow);
    TellConsoleStatus();
}

// ---- Sysop chat ---------------------------------------------------------------------

void PTKrnlEndChatMode(void)
{
    // Only asks for the end: the chat loop sees the flag at its next test and does the closing
    // itself.
    pt_control.pt_chat_active = FALSE;
}

void pt_chat(void)
{
    if (!bPTInitialized)
        pt_init();
    // Tested before the flag is set, so a nested call cannot revive a chat that has just been told
    // to end.
    if (bChatLoopRunning)
        return;
    pt_control.pt_chat_active = TRUE;
    PTKrnlChatLoop();
}

// Runs a chat in which sysop and caller type into the same text, told apart by pt_last_input.
// nColumn and szWord follow the current line so that a word crossing its end can be moved down
// whole.
void PTKrnlChatLoop(void)
{
    tPTControl &c = pt_control;
    if (bChatLoopRunning)
        return;
    bChatLoopRunning = TRUE;
    BOOL bWasShellChatActive = bShellChatActive;
    bShellChatActive = TRUE;

    int nColumn = 0;
    int nWordLength = 0;
    char szWord[71];
    szWord[0] = '\0';

    nPreChatAttrib = c.pt_cur_attrib;
    bChatted = TRUE;
    c.user_wantchat = 0;
    LogWrite(9);
    bForceStatusUpdate = TRUE;
    pt_kernel();
    // Set after the kernel run, so keys handled in that run cannot leave the flag wrong; a closed
    // session gets no chat.
    c.pt_chat_active = bShutdownForced ? FALSE : TRUE;

    if (c.pt_cbefore_chat != nullptr && c.pt_chat_active)
        c.pt_cbefore_chat();

    if (c.pt_chat_active && !bShutdownForced) {
        pt_set_attrib(c.pt_chat_color1);
        if (c.pt_before_chat != nullptr)
            pt_disp_str(c.pt_before_chat);
        bSysopColor = TRUE;
        tPTTimer IdleTimer;
        PTTimerStart(&IdleTimer, 25);

        while (c.pt_chat_active) {
            BYTE chKey = (BYTE)pt_get_key(FALSE);
            // The chat or the session may have ended while the key was fetched, and the key is
            // then dropped.
            if (!c.pt_chat_active || bShutdownForced)
                break;
            BOOL bFromSysop = c.pt_last_input ? TRUE : FALSE;
            if (bFromSysop != bSysopColor) {
                pt_set_attrib(bFromSysop ? c.pt_chat_color1 : c.pt_chat_color2);
                bSysopColor = bFromSysop;
            }

            if (chKey >= 32) {
                pt_putch((char)chKey);
                if (chKey == ' ')
                    nWordLength = 0;
                else if (nWordLength < 70)
                    szWord[nWordLength++] = (char)chKey;
                if (nColumn < 75) {
                    ++nColumn;
                } else {
                    // Move the word being typed to the next line.
                    if (nWordLength >= 1 && nWordLength <= 69) {
                        // If the character that passes column 75 makes a five-letter word, five
                        // backspaces and five blanks wipe it, and it is written again on the next
                        // line with nColumn at 5. A blank, or a word of 70 letters, just starts a
                        // new line.
                        memset(szPTWorkString, '\b', nWordLength);
                        memset(szPTWorkString + nWordLength, ' ', nWordLength);
                        szPTWorkString[nWordLength * 2] = '\0';
                        pt_disp_str(szPTWorkString);
                        pt_disp_str("\n\r");
                        szWord[nWordLength] = '\0';
                        pt_disp_str(szWord);
                        nColumn = nWordLength;
                    } else {
                        pt_disp_str("\n\r");
                        nColumn = 0;
                    }
                    nWordLength = 0;
                }
            } else if (chKey == 8) {
                pt_disp_str(szBackspaceWithDelete);
                if (nWordLength > 0)
                    --nWordLength;
                if (nColumn > 0)
                    --nColumn;
            } else if (chKey == 13) {
                pt_disp_str("\n\r");
                nWordLength = 0;
                nColumn = 0;
            } else if (chKey == 27 && bFromSysop) {
                // The caller's Escape does not end the chat and is not shown.
                break;
            } else if (chKey == 0 || PTTimerElapsed(&IdleTimer)) {
                // Nothing typed: give up the time slice now rather than spin until the
                // timer runs out, so a chat does not keep a processor busy.
                pt_sleep(0);
                PTTimerStart(&IdleTimer, 25);
            }
        }
    }

    // A session that the kernel closed meanwhile (pt_exit returned) is not written to.
    if (bShutdownForced)
        c.pt_chat_active = FALSE;
    else
        PTKrnlChatEnd();
    // Put back after PTKrnlChatEnd, so the closing text and callback still count as part of the
    // chat.
    bShellChatActive = bWasShellChatActive;
    bChatLoopRunning = FALSE;
}

void PTKrnlChatEnd(void)
{
    tPTControl &c = pt_control;
    pt_set_attrib(c.pt_chat_color1);
    if (c.pt_after_chat != nullptr)
        pt_disp_str(c.pt_after_chat);
    if (c.pt_cafter_chat != nullptr) {
        BOOL bWasShellChatActive = bShellChatActive;
        bShellChatActive = TRUE;
        c.pt_cafter_chat();
        bShellChatActive = bWasShellChatActive;
    }
    pt_set_attrib(nPreChatAttrib);
    // Still set when the loop was left by the sysop's Escape, so it is cleared here.
    c.pt_chat_active = FALSE;
    LogWrite(10);
}

// ---- Paging -------------------------------------------------------------------------

namespace {

// The end minute is already outside. Hours may cross midnight: with a start of 1320 and an end of
// 120, minute 60 is inside and minute 600 outside. Equal values set no limit.
bool OutsidePagingHours(int nMinute)
{
    int nStart = pt_control.pt_pagestartmin;
    int nEnd = pt_control.pt_pageendmin;
    if (nStart < nEnd)
        return nMinute < nStart || nMinute >= nEnd;
    if (nStart > nEnd)
        return nMinute >= nEnd && nMinute < nStart;
    return false;
}

void ShowIfSet(const char *pszText)
{
    if (pszText != nullptr)
        pt_disp_str(pszText);
}

}   // namespace

void pt_page(void)
{
    if (!bPTInitialized)
        pt_init();
    tPTControl &c = pt_control;

    INT16 nOriginalAttrib = c.pt_cur_attrib;
    pt_clr_scr();
    pt_set_attrib(c.pt_chat_color1);
    ShowIfSet(c.pt_chat_reason);
    pt_set_attrib(c.pt_chat_color2);
    pt_disp_str("[");
    pt_repeat((c.user_ansi || c.user_avatar) ? (char)0xC4 : '-', 77);
    pt_disp_str("]\n\r ");

    pt_input_str(c.user_reasonforchat, 77, 32, 255);
    // An empty reason calls the page off before user_wantchat is set.
    if (c.user_reasonforchat[0] == '\0') {
        pt_set_attrib(nOriginalAttrib);
        return;
    }

    c.user_wantchat = TRUE;
    pc_dos_datetime Now = pc_dos_get_datetime();
    int nMinute = Now.hour * 60 + Now.minute;
    // A pt_okaytopage of 1 pages at any hour and 0 never does; other values go by the paging
    // hours.
    if (c.pt_okaytopage != 1 && (c.pt_okaytopage == 0 || OutsidePagingHours(nMinute))) {
        pt_disp_str("\n\r");
        ShowIfSet(c.pt_no_sysop);
        ShowIfSet(c.pt_press_key);
        pt_get_answer("\r\n");
        pt_set_attrib(nOriginalAttrib);
        return;
    }

    LogWrite(8);
    bForceStatusUpdate = TRUE;
    pt_kernel();
    if (bShutdownForced)
        return;
    pt_set_attrib(c.pt_chat_color1);
    ShowIfSet(c.pt_paging);
    if (c.pt_page_statusline != -1 && btCurrentStatusLine != kPTStatusLineNone)
        pt_set_statusline(c.pt_page_statusline);
    ++c.user_numpages;
    // Cleared just before the rounds, so that only a chat begun from here on counts as an answer.
    bChatted = FALSE;

    for (int nRound = 0; nRound < c.pt_page_len; ++nRound) {
        tPTTimer RoundTimer;
        PTTimerStart(&RoundTimer, 1000);
        pt_putch('.');
        // Output can run the kernel, and the sysop may have chatted in that time, so this is
        // tested after both characters.
        if (bChatted)
            break;
        pt_putch(7);
        if (bChatted)
            break;
        // Give up the time slice while the round runs out, as every kit wait does.
        do {
            pt_kernel();
            if (bChatted || bShutdownForced)
                break;
            PTTimerWake(&RoundTimer);
            pt_sleep(0);
        } while (!PTTimerElapsed(&RoundTimer));
        if (bShutdownForced)
            return;
    }

    if (!bChatted) {
        ShowIfSet(c.pt_no_response);
        ShowIfSet(c.pt_press_key);
        pt_get_answer("\r\n");
        pt_disp_str("\n\r\n\r");
    }
    pt_set_attrib(nOriginalAttrib);
}

BOOL PTPagePrompt(BOOL *pbPausing)
{
    if (pbPausing == nullptr || !*pbPausing)
        return FALSE;
    tPTControl &c = pt_control;

    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    pt_set_attrib(c.pt_continue_col);
    ShowIfSet(c.pt_continue);
    pt_set_attrib(TextInfo.btAttribute);

    auto Same = [](BYTE chKey, INT8 chWanted) {
        return chWanted != 0 && tolower(chKey) == tolower((BYTE)chWanted);
    };
    BOOL bStop;
    for (;;) {
        BYTE chKey = (BYTE)pt_get_key(TRUE);
        if (bShutdownForced)
            return TRUE;   // the call is gone: the rest of the output with it
        if (Same(chKey, c.pt_continue_yes) || chKey == 13 || chKey == ' ') {
            bStop = FALSE;
            break;
        }
        if (Same(chKey, c.pt_continue_nonstop)) {
            *pbPausing = FALSE;
            bStop = FALSE;
            break;
        }
        if (Same(chKey, c.pt_continue_no) || chKey == 's' || chKey == 'S' || chKey == 3 ||
            chKey == 11 || chKey == 24) {
            if (c.baud != 0 && hSerialPort != nullptr)
                PTComClearOutbound(hSerialPort);
            bStop = TRUE;
            break;
        }
    }

    if (c.pt_continue != nullptr)
        for (size_t i = strlen(c.pt_continue); i > 0; --i)
            pt_disp_str(szBackspaceWithDelete);
    return bStop;
}
