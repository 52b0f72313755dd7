// Multi-line editor (PTEDIT).
#include "kit/session/portico.h"

tPTEditOptions PTEditDefaultOptions = {1, 1, 80, 23, FORMAT_PARAGRAPH_BREAKS, nullptr,
                                       nullptr, 0, nullptr, 0};

BOOL PTEditIsBreak(const tPTEditState *pState, char ch)
{
    if (ch == '\0' || ch == '\r') return TRUE;
    return ch == '\n' && pState->pOptions->TextFormat != FORMAT_FTSC_MESSAGE;
}
BOOL PTEditReflow(tPTEditState *) { return FALSE; }
WORD PTEditLineLength(const tPTEditState *, WORD) { return 0; }
char *PTEditLineStart(const tPTEditState *pState, WORD unLine, WORD unColumn)
{
    return pState->apchLineStart[unLine] + unColumn;
}
void PTEditDrawRow(tPTEditState *, WORD) {}
void PTEditDrawAll(tPTEditState *) {}
void PTEditPlaceCursor(tPTEditState *) {}
void PTEditCheckCursor(tPTEditState *) {}
DWORD PTEditDrawCost(const tPTEditState *, WORD, WORD, WORD, WORD) { return 0; }
BOOL PTEditPreferFullRedraw(const tPTEditState *, DWORD, BOOL bDefault) { return bDefault; }
BOOL PTEditShiftView(tPTEditState *, INT16) { return TRUE; }
void PTEditTakeSnapshot(tPTEditState *) {}
void PTEditRefresh(tPTEditState *, INT16, INT16) {}
INT16 PTEditMakeRoom(tPTEditState *, WORD, WORD, WORD) { return kPTEditNoRoom; }
INT16 PTEditGrowText(tPTEditState *, DWORD) { return kPTEditNoRoom; }
INT16 PTEditPutText(tPTEditState *, const char *, BOOL) { return kPTEditNoRoom; }
INT16 PTEditDeleteAtCursor(tPTEditState *) { return kPTEditOK; }
INT16 PTEditDeleteLine(tPTEditState *) { return kPTEditOK; }
void PTEditLineUp(tPTEditState *) {}
void PTEditLineDown(tPTEditState *) {}
BOOL PTEditStepLeft(tPTEditState *) { return FALSE; }
INT16 PTEditHandleEvent(tPTEditState *, const tPTInputEvent *) { return 1; }
INT16 PTEditRun(tPTEditState *) { return 1; }

INT16 pt_multiline_edit(char *pszBufferToEdit, WORD unBufferSize, tPTEditOptions *pEditOptions)
{
    (void)pszBufferToEdit; (void)unBufferSize; (void)pEditOptions;
    pt_control.pt_error = 3;
    return 0;
}
