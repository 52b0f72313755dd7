// Kernel, sysop chat and paging.
#include "kit/session/portico.h"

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
const BYTE btTextWindowBottom = 23;

BOOL bChatted;
BOOL bSysopColor;
INT16 nPreChatAttrib;

void pt_kernel(void) {}
tPTResult PTKrnlInitialize(void) { return kPTRCSuccess; }
void PTKrnlShutdown(void) {}
void PTKrnlForcePorticoShutdown(BYTE) {}
void PTKrnlHandleLocalKey(WORD) {}
void PTKrnlQueueKey(char, BOOL) {}
void PTKrnlTimeCheck(void) {}
void pt_set_statusline(INT16) {}
void pt_chat(void) {}
void PTKrnlEndChatMode(void) {}
void PTKrnlChatLoop(void) {}
void PTKrnlChatEnd(void) {}
void pt_page(void) {}
BOOL PTPagePrompt(BOOL *) { return FALSE; }
