// Multi-line editor (PTEDIT).
#pragma once

#include <cstddef>

#include "kit/kernel/ptplat.h"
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
    struct tPTEditUndo *pUndo;   // the undo history; null when undo is off
    char szFind[61];             // the last text looked for, and what replaced it
    char szReplace[61];
    // A match shown highlighted until the next key: its text offset and length.
    BOOL bMatchShown;
    DWORD dwMatchAt;
    WORD unMatchLength;
    INT16 nFullAreaBottom;   // the area's last row as the door gave it (pt_edit_limit_area)
    BYTE btScreenRows;       // the screen's rows the area was laid out for
    DWORD dwWindowChanges;   // the caller's window's changes it was drawn after
    // While a remote caller's keys are already waiting (a paste), what text keys change is
    // not drawn: the terminal still shows pchScreenCopy, and the difference is drawn once
    // the input stops, or when DrawTimer runs out. bMayHoldDrawing: the key being handled
    // is such a key.
    BOOL bDrawPending;
    BOOL bMayHoldDrawing;
    tPTTimer DrawTimer;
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
// The screen's rows or the caller's window changed (a resize; a terminal made narrower
// may have lost what it showed, so the area is drawn again then too): an area that reached the
// text rows' last one reaches the new last one, the view keeps its first line unless the
// cursor would leave it, and the door's redraw callback and the area draw both screens
// again. FALSE without memory for the taller area (it keeps its rows then).
BOOL PTEditFollowScreen(tPTEditState *pState);

// Results of the text-changing operations.
enum : INT16 {
    kPTEditOK = 0,
    kPTEditNoRoom = 1,        // the keystroke is dropped with a BEL; editing goes on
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
// Where the cursor stands in the text (a column past the end of a line counts as the end);
// the cursor put at a text offset; the view brought to the cursor and what changed drawn.
DWORD PTEditCursorOffset(const tPTEditState *pState);
// The screen line that holds a text offset (the lower one where a wrapped line ends).
WORD PTEditLineOfOffset(const tPTEditState *pState, DWORD dwAt);
void PTEditCursorToOffset(tPTEditState *pState, size_t nOffset);
void PTEditShowChange(tPTEditState *pState);
// Notes for the index that at dwAt, dwRemoved characters were replaced by dwInserted.
void PTEditNoteChange(tPTEditState *pState, DWORD dwAt, DWORD dwRemoved, DWORD dwInserted);
// Replaces dwRemove characters at dwAt by dwInsert from pchInsert as one editing change
// (kept for undo, the index rebuilt; nothing drawn). kPTEditNoRoom when the text cannot
// grow to take it.
INT16 PTEditReplaceText(tPTEditState *pState, DWORD dwAt, DWORD dwRemove, const char *pchInsert,
                        DWORD dwInsert);

// ---- Undo and redo (PTEDUNDO) ---------------------------------------------------------
// A step is a run of typing or of deleting characters (ended by any other key, or by a
// pause of a second), one inserted or deleted line, or a compound change. Steps are kept
// up to kPTEditUndoLimit bytes; the oldest go first.
constexpr DWORD kPTEditUndoLimit = 1024 * 1024;
// clang-format off
enum : BYTE {
    kPTUndoTyping   = 1,
    kPTUndoErasing  = 2,
    kPTUndoLine     = 3,
    kPTUndoCompound = 4,
};
// clang-format on
BOOL PTEditUndoCreate(tPTEditState *pState);
void PTEditUndoFree(tPTEditState *pState);
// Before a change of this kind: it joins the run going on, or starts a step.
void PTEditUndoStart(tPTEditState *pState, BYTE btKind);
// A key that is not a change ends the run going on.
void PTEditUndoBreak(tPTEditState *pState);
// Every change to the text: called before the characters removed are gone and once the
// inserted ones can be read (both may be read at the call).
void PTEditUndoNote(tPTEditState *pState, DWORD dwAt, const char *pchRemoved, DWORD dwRemoved,
                    const char *pchInserted, DWORD dwInserted);
// Everything changed between these two (a quote inserted, a spelling corrected, a
// replace-all) is one undo step. They nest; with undo off they do nothing.
void PTEditBeginChange(tPTEditState *pState);
void PTEditEndChange(tPTEditState *pState);
// Ctrl-U and Ctrl-O: the text as before the last step (or after the next), drawn, the
// cursor where the change was. A BEL when there is nothing to undo or redo.
INT16 PTEditUndo(tPTEditState *pState);
INT16 PTEditRedo(tPTEditState *pState);
DWORD PTEditUndoBytes(const tPTEditState *pState);
WORD PTEditUndoSteps(const tPTEditState *pState);
WORD PTEditRedoSteps(const tPTEditState *pState);

// ---- Find, replace and the character window (PTEDFIND) --------------------------------
// The first match of pszNeedle (case ignored) at or after dwFrom and starting before
// dwStop, that the caller can see; FALSE when there is none.
BOOL PTEditFindFrom(const tPTEditState *pState, const char *pszNeedle, DWORD dwFrom, DWORD dwStop,
                    DWORD *pdwAt);
// The next match after the cursor, wrapping to the top once: the cursor goes there and
// the match is shown until the next key. FALSE ("Not found." told) when there is none.
BOOL PTEditFindNext(tPTEditState *pState);
INT16 PTEditFindCommand(tPTEditState *pState);      // Ctrl-F
INT16 PTEditReplaceCommand(tPTEditState *pState);   // Ctrl-R
void PTEditHideMatch(tPTEditState *pState);
// Ctrl-P: the character picked (128 to 255), or 0 when the window was closed.
BYTE PTEditPickCharacter(tPTEditState *pState);
// Prepares the state for a call (0, or the pt_error code of the failure) and releases
// the editor's own storage again; the text block stays the caller's.
INT16 PTEditBegin(tPTEditState *pState, char *pszBufferToEdit, WORD unBufferSize,
                  tPTEditOptions *pEditOptions);
void PTEditEnd(tPTEditState *pState);
