// Multi-line editor (PTEDIT).
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

// Used when pt_multiline_edit is given no options record; receives the results then.
extern tPTEditOptions PTEditDefaultOptions;

// The state of one pt_multiline_edit call.
struct tPTEditState {
    char *pchText;
    WORD unTextSize;
    tPTEditOptions *pOptions;
    WORD unCursorLine;
    WORD unCursorColumn;
    WORD unFirstShownLine;
    WORD unAreaWidth;
    WORD unAreaHeight;
    char **apchLineStart;
    WORD unLineSlots;
    WORD unLineCount;
    BOOL bInsertMode;
    WORD unTabWidth;
    WORD unScrollStep;
    const char *pszPreferredBreak;
    const char *pszFallbackBreak;
    BOOL bWordWrap;
    char *pchScreenCopy;
    BOOL bToldFull;   // the caller has been told once that the text can take no more
    // What changed in the text since the index was last built, so that the next build
    // starts at the change and stops where the index matches again. Offsets are in the
    // text as it is now; the text from dwChangeTo on is the old text moved by
    // nChangeDelta. Without bChangeKnown the whole index is built.
    BOOL bChangeKnown;
    DWORD dwChangeFrom;
    DWORD dwChangeTo;
    INT32 nChangeDelta;
    char **apchNewLines;   // the lines of a partial build, before they go into the index
    WORD unNewLineSlots;
    // A long run of plain text (no break, space or character the format removes) that
    // the last build found, from dwPlainFrom to the one at dwPlainTo that is not plain;
    // dwPlainTo 0 when none is known. A change inside it is looked at, not the run.
    DWORD dwPlainFrom;
    DWORD dwPlainTo;
    INT16 nFullAreaBottom;   // the area's last row as the door gave it (pt_edit_limit_area)
};

// ---- Internal operations shared by the editor's display and key loop ----------------
BOOL PTEditIsBreak(const tPTEditState *pState, char ch);
BOOL PTEditReflow(tPTEditState *pState);
WORD PTEditLineLength(const tPTEditState *pState, WORD unLine);
char *PTEditLineStart(const tPTEditState *pState, WORD unLine, WORD unColumn);
void PTEditDrawRow(tPTEditState *pState, WORD unRow);
void PTEditDrawAll(tPTEditState *pState);
void PTEditPlaceCursor(tPTEditState *pState);
void PTEditCheckCursor(tPTEditState *pState);
DWORD PTEditDrawCost(const tPTEditState *pState, WORD unFirstRow, WORD unFirstColumn,
                     WORD unLastRow, WORD unLastColumn);
BOOL PTEditPreferFullRedraw(const tPTEditState *pState, DWORD dwCost, BOOL bDefault);
BOOL PTEditShiftView(tPTEditState *pState, INT16 nDistance);
void PTEditTakeSnapshot(tPTEditState *pState);
void PTEditRefresh(tPTEditState *pState, INT16 nFromRow, INT16 nToRow);

// Results of the text-changing operations.
enum : INT16 {
    kPTEditOK          = 0,
    kPTEditNoRoom      = 1,   // the keystroke is dropped with a BEL; editing goes on
    kPTEditIndexFailed = 2,   // the line index could not be rebuilt; the editor ends
};
INT16 PTEditMakeRoom(tPTEditState *pState, WORD unLine, WORD unColumn, WORD unLength);
INT16 PTEditGrowText(tPTEditState *pState, DWORD dwNeeded);
INT16 PTEditPutText(tPTEditState *pState, const char *pszText, BOOL bOpenRoom);
INT16 PTEditDeleteAtCursor(tPTEditState *pState);
INT16 PTEditDeleteLine(tPTEditState *pState);
void PTEditLineUp(tPTEditState *pState);
void PTEditLineDown(tPTEditState *pState);
BOOL PTEditStepLeft(tPTEditState *pState);
// One keystroke of the key loop: 1 ends the editor, 0 the index failed, -1 go on.
struct tPTInputEvent;
INT16 PTEditHandleEvent(tPTEditState *pState, const tPTInputEvent *pEvent);
INT16 PTEditRun(tPTEditState *pState);
// Prepares the state for a call (0, or the pt_error code of the failure) and releases
// the editor's own storage again; the text block stays the caller's.
INT16 PTEditBegin(tPTEditState *pState, char *pszBufferToEdit, WORD unBufferSize,
                  tPTEditOptions *pEditOptions);
void PTEditEnd(tPTEditState *pState);
