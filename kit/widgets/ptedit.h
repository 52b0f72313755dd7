// Multi-line editor (PTEDIT).
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

// How line breaks are written and whether words wrap.
enum tPTEditTextFormat : INT16 {
    FORMAT_PARAGRAPH_BREAKS = 0,
    FORMAT_LINE_BREAKS      = 1,
    FORMAT_FTSC_MESSAGE     = 2,
    FORMAT_NO_WORDWRAP      = 3,
};

// What the menu callback asks the editor to do.
enum tPTEditMenuResult : INT16 {
    EDIT_MENU_DO_NOTHING  = 0,
    EDIT_MENU_EXIT_EDITOR = 1,
};

struct tPTEditState;
struct tPTInputEvent;

// The menu callback's argument is the editor that called it (a tPTEditState), for the
// pt_edit_ operations below.
typedef tPTEditMenuResult (*tPTEditMenuProc)(void *pEditor);
// A key the editor has no use for itself (a control character or an extended key it does
// not take), offered to the door; EDIT_MENU_EXIT_EDITOR ends the editor.
typedef tPTEditMenuResult (*tPTEditKeyProc)(tPTEditState *pEditor, const tPTInputEvent *pEvent);
// Called once the text is on the screen, before the first key is read.
typedef void (*tPTEditStartProc)(tPTEditState *pEditor);
// Takes the run time's own reallocation function; the editor never asks for more
// than 65,535 bytes.
typedef void *(*tPTEditReallocProc)(void *pOriginalBuffer, size_t unNewSize);

struct tPTEditOptions {
    INT16 nAreaLeft;     // 1-based screen column; 0 means 1
    INT16 nAreaTop;      // 0 means 1
    INT16 nAreaRight;    // inclusive; 0 means 80
    INT16 nAreaBottom;   // inclusive; 0 means 23
    tPTEditTextFormat TextFormat;
    tPTEditMenuProc pfMenuCallback;       // Escape and Ctrl-Z; null ends the editor at once
    tPTEditReallocProc pfBufferRealloc;   // null: the text can never grow
    DWORD dwEditFlags;
    char *pszFinalBuffer;                 // written on return
    WORD unFinalBufferSize;               // written on return: the size passed in
    tPTEditKeyProc pfKeyCallback;         // null: such keys are dropped
    tPTEditStartProc pfStartCallback;     // null: none
};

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

// Returns 1 when the user ended the editor, 0 on failure (pt_control.pt_error set).
INT16 pt_multiline_edit(char *pszBufferToEdit, WORD unBufferSize, tPTEditOptions *pEditOptions);

// Inserts whole lines at the cursor, each a line of its own, as one change: pszLines
// holds them separated by '\n'. At the start of a paragraph they go before it and the
// cursor stays at its start; elsewhere they go after the cursor's paragraph and the
// cursor ends at the end of the last one, so lines inserted one after the other keep
// their order. kPTEditOK; kPTEditNoRoom when the text cannot take them (the caller is
// told, nothing changes); kPTEditIndexFailed.
INT16 pt_edit_insert_lines(tPTEditState *pEditor, const char *pszLines);
// Keeps the editor to the area's rows down to screen row nBottom, so that a window can
// cover the rest while the text above it follows the cursor; 0 gives it the whole area
// again and draws what changed in the rows it gets back (against what they showed when
// they were taken away, which is what a window that covered them puts back).
void pt_edit_limit_area(tPTEditState *pEditor, INT16 nBottom);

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
INT16 PTEditHandleEvent(tPTEditState *pState, const tPTInputEvent *pEvent);
INT16 PTEditRun(tPTEditState *pState);
// Prepares the state for a call (0, or the pt_error code of the failure) and releases
// the editor's own storage again; the text block stays the caller's.
INT16 PTEditBegin(tPTEditState *pState, char *pszBufferToEdit, WORD unBufferSize,
                  tPTEditOptions *pEditOptions);
void PTEditEnd(tPTEditState *pState);
