// Shutdown: time bookkeeping, the drop-file write-back, hang-up, and closing the kit.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptdropf.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptcore.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/video.h"
#include "pc/dos.h"

// clang-format off
BOOL  bExitInProgress = FALSE;
BOOL  bPreOrExit = FALSE;
BYTE  btExitReason = 0;
char *szOriginalDir = nullptr;
tPTLogWriteProc pfLogWrite = nullptr;
tPTLogCloseProc pfLogClose = nullptr;
// clang-format on

namespace {

std::vector<std::string> &ExitNotes(void)
{
    static std::vector<std::string> &notes = *new std::vector<std::string>;   // outlives exit
    return notes;
}

INT32 UnixTimeNow(void)
{
    return static_cast<INT32>(pc_clock_unix_time());
}

// Drops DTR and waits until the caller's carrier is gone, at most about 5 seconds.
void HangUp(void)
{
    PTWaitDrain(10000);
    PTComSetDTR(hSerialPort, FALSE);
    const INT32 nStart = UnixTimeNow();
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(hSerialPort, &bCarrier);
        if (!bCarrier || UnixTimeNow() > nStart + 5)
            break;
        PTPlatYield();
    }
    PTComSetDTR(hSerialPort, TRUE);
}

// The BBS's next text must not land on the door's screen, in the door's colours: the
// caller still on the line is left in plain colours on a new line below the last row,
// where the door's last words stay readable.
void LeaveCallerScreenClean(void)
{
    tPTControl &c = pt_control;
    if (c.baud == 0 || !bPTPortOpened)
        return;
    BOOL bCarrier = FALSE;
    PTComCarrier(hSerialPort, &bCarrier);
    if (!bCarrier)
        return;
    pt_set_attrib(0x07);
    if (c.user_ansi || c.pt_term_vt)
        PTTermSendOnly("\x1b[0m\x1b[255;1H\r\n", 15);   // the last row, whatever the caller's height
    else if (c.user_avatar)
        PTTermSendOnly("\x16\x08\x19\x01\r\n", 6);   // row 25, column 1
    else
        PTTermSendOnly("\r\n", 2);
}

}   // namespace

void pt_exit(INT16 nExitCode, BOOL bHangUp)
{
    tPTControl &c = pt_control;

    if (bExitInProgress)
        return;
    bExitInProgress = TRUE;

    if (!bPTInitialized)
        pt_init();

    // The minutes pt_maxtime held back go back to the caller. The sum is the BBS's
    // 16-bit arithmetic.
    c.user_timelimit = static_cast<INT16>(c.user_timelimit + c.pt_maxtime_deduction);
    const INT32 nMinutes = (UnixTimeNow() - nStartupUnixTime) / 60;
    c.user_time_used = static_cast<WORD>(
        c.user_time_used + (nInitialRemaining - c.user_timelimit - nMinutes));

    c.baud = dwFileBPS;

    if (c.pt_before_exit != nullptr)
        c.pt_before_exit();
    LeaveCallerScreenClean();

    tPTScrnWindow *pMessage = nullptr;
    const char *pszMessage = bHangUp ? c.pt_hanging_up : c.pt_exiting;
    if (pszMessage != nullptr)
        pMessage = PTScrnShowMessage(pszMessage, 0);

    if (szOriginalDir != nullptr) {
        pc_dos_set_current_dir(szOriginalDir);
        std::free(szOriginalDir);
        szOriginalDir = nullptr;
    }

    const BOOL bDropFileWritten = PTWriteDropFile(bHangUp);
    const int nWriteError = bDropFileWritten ? 0 : errno;

    for (char *&pszLine : apszDropFileInfo) {
        std::free(pszLine);
        pszLine = nullptr;
    }

    if (pfLogClose != nullptr)
        pfLogClose(nExitCode);

    if (c.baud != 0 && bHangUp && bPTPortOpened)
        HangUp();
    else if (bPTPortOpened)
        PTWaitDrain(10000);   // the last screen reaches the caller before the line goes back

    if (pMessage != nullptr)
        PTScrnRemoveMessage(pMessage);

    PTScrnSetBoundary(1, 1, 80, PTScrnRows());
    PTScrnSetAttribute(0x07);
    if (c.pt_clear_on_exit)
        PTScrnClear();
    else
        PTScrnSetCursorPos(1, 1);

    PTKrnlShutdown();
    PTScrnShutdown();

    // Said once the sysop's screen is given back, where it stays to be read.
    if (!ExitNotes().empty())
        pc_video_close_display();
    for (const std::string &sNote : ExitNotes())
        std::fprintf(stderr, "%s: %s\n", c.pt_prog_name, sNote.c_str());
    ExitNotes().clear();
    if (!bDropFileWritten) {
        pc_video_close_display();
        std::fprintf(stderr, "%s: Unable to write back the drop file: %s.\n",
                     c.pt_prog_name, pc_crt_error_text(nWriteError));
    }

    if (bPTPortOpened) {
        PTComClose(hSerialPort);
        PTComFree(hSerialPort);
        hSerialPort = nullptr;
        bPTPortOpened = FALSE;
    }

    PTInQueueFree(hPTInputQueue);
    hPTInputQueue = nullptr;

    bPTInitialized = FALSE;
    bExitInProgress = FALSE;

    if (!c.pt_noexit && !bPreOrExit)
        PTProcessExit(nExitCode);
}

void PTAtExitCallback(void)
{
    if (!bPTInitialized)
        return;
    bPreOrExit = TRUE;
    // A nonzero element 0 selects the level in element 7; otherwise the level is 6.
    pt_exit(pt_control.pt_errorlevel[0] ? pt_control.pt_errorlevel[7] : 6, FALSE);
}

void PTExitNote(const char *pszLine)
{
    if (pszLine == nullptr)
        return;
    std::vector<std::string> &notes = ExitNotes();
    if (std::find(notes.begin(), notes.end(), pszLine) == notes.end())
        notes.emplace_back(pszLine);
}
