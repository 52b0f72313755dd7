// Kernel, sysop chat and paging (PTKRNL).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptplat.h"

// ---- Kernel state -------------------------------------------------------------------
extern BOOL bKernelActive;            // a run is under way; a nested call returns at once
extern tPTTimer RunKernelTimer;       // output operations run the kernel once it has elapsed
extern INT32 nNextStatusUpdateTime;   // seconds since 1970
extern BOOL bForceStatusUpdate;       // refresh the status line at the next run
extern BOOL bLastStatusOn;
extern INT32 nNextTimeDeductTime;   // seconds since 1970
extern INT16 nLastInactivitySetting;
extern BOOL bInactivityWarned;
extern WORD wChatRequest;       // bit 0: the sysop asked for chat while a callback ran
extern BOOL bShellChatActive;   // a shell or chat callback, or the chat itself, runs
extern BOOL bIsShell;           // the kernel's DOS shell runs
extern char chLastControlKey;   // 's' or 'p': the last stop or pause key seen
extern char szTimeWarningBuffer[80];
extern const BYTE btTextWindowTop;   // the text area the status line leaves: rows 1 to
BYTE PTTextWindowBottom(void);       // two rows above the screen's last
extern DWORD dwPTWindowChanges;      // the caller's window changed (counts up)
// The caller's window (pt_term_rows) changed: the sysop's screen takes as many rows (25
// at least), the rows the status line leaves become blank text rows, an output boundary
// that ended at the text area's last row ends at the new one, and the status line is
// drawn on the new last two rows at the kernel's next run. The caller's screen is the
// door's to draw again.
void PTKrnlFollowWindow(void);

// Exit reasons of a forced shutdown.
enum : BYTE {
    kPTExitCarrierLost = 2,
    kPTExitSysopHangup = 3,
    kPTExitTimeUsedUp = 4,
    kPTExitInactivity = 5,
    kPTExitDropToBBS = 6,
};

// ---- Kernel -------------------------------------------------------------------------
tPTResult PTKrnlInitialize(void);
void PTKrnlShutdown(void);
// Ends the session through pt_exit; returns only when pt_exit does (pt_noexit), and
// then leaves bKernelActive set so no further run starts until the kit is initialised
// again.
void PTKrnlForcePorticoShutdown(BYTE btReason);
void PTKrnlHandleLocalKey(WORD wKey);
void PTKrnlQueueKey(char ch, BOOL bRemote);
void PTKrnlTimeCheck(void);

// ---- Sysop chat and paging ----------------------------------------------------------
extern BOOL bChatted;      // set when a chat begins, so a running page stops
extern BOOL bSysopColor;   // the chat colour in use is the sysop's
extern INT16 nPreChatAttrib;

void PTKrnlEndChatMode(void);
void PTKrnlChatLoop(void);
void PTKrnlChatEnd(void);
// The "Continue?" prompt at the end of a screen page; TRUE if the caller wants the
// output stopped. '=' clears *pbPausing.
BOOL PTPagePrompt(BOOL *pbPausing);
