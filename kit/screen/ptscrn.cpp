// Local screen driver (PTSCRN).
#include "kit/screen/ptscrn.h"

tPTScrnTextInfo PTTextInfo;

INT16 PTScrnInitialize(void) { return kPTRCSuccess; }
void PTScrnShutdown(void) {}
void PTScrnSetBoundary(BYTE, BYTE, BYTE, BYTE) {}
void PTScrnSetCursorPos(BYTE, BYTE) {}
void PTScrnSetAttribute(BYTE) {}
void PTScrnEnableScrolling(BOOL) {}
void PTScrnEnableCaret(BOOL) {}
void PTScrnGetTextInfo(tPTScrnTextInfo *p) { *p = tPTScrnTextInfo{1, 1, 80, 25, 7, 1, 1}; }
INT16 PTScrnPrintf(const char *, ...) { return 0; }
void PTScrnDisplayChar(BYTE) {}
void PTScrnDisplayString(const char *) {}
void PTScrnDisplayBuffer(const void *, WORD) {}
void PTScrnClear(void) {}
void PTScrnClearToEndOfLine(void) {}
BOOL PTScrnGetText(BYTE, BYTE, BYTE, BYTE, void *) { return TRUE; }
BOOL PTScrnPutText(BYTE, BYTE, BYTE, BYTE, const void *) { return TRUE; }
BOOL PTScrnCopyText(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) { return TRUE; }
tPTScrnWindow *PTScrnCreateWindow(BYTE, BYTE, BYTE, BYTE, BYTE, const char *, BYTE) { return nullptr; }
void PTScrnDestroyWindow(tPTScrnWindow *) {}
tPTScrnWindow *PTScrnShowMessage(const char *, WORD) { return nullptr; }
void PTScrnRemoveMessage(tPTScrnWindow *) {}
void PTScrnLocalInput(BYTE, BYTE, char *, BYTE) {}
