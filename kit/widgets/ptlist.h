// List window (PTLIST): a list of text items, one a row, in a window across part of the
// screen, on both screens. The caller moves a highlight with Up, Down, PgUp, PgDn, Home
// and End, and (where the door allows it) marks items with Space, A (all) and N (none).
// What Enter, Escape and other keys do is the door's: pt_list_key hands them back.
//
// The window is a title row and the item rows below it, without side borders, so that a
// window across the whole width can scroll on the caller's terminal; moving the
// highlight draws only the rows that change. The record remembers the highlight and the
// marks between openings.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/session/pttypes.h"

struct tPTInputEvent;

// The text of item dwItem and its length (it need not end in a NUL). Control bytes in
// it are shown as blanks.
typedef const char *(*tPTListItemProc)(void *pContext, DWORD dwItem, size_t *pnLength);

enum tPTListAction : INT16 {
    LIST_NONE = 0,        // the key moved or marked (or did nothing)
    LIST_CHOOSE = 1,      // Enter
    LIST_CLOSE = 2,       // Escape
    LIST_OTHER_KEY = 3,   // a key the list does not take: the door's
};

struct tPTListWindow {
    // Set by the door before pt_list_open.
    INT16 nLeft, nTop, nRight, nBottom;   // the window, its title row at nTop
    const char *pszTitle;
    BYTE btTitleColour;
    BYTE btTextColour;
    BYTE btHighlightColour;
    BYTE btMarkColour;      // marked items
    BOOL bMarking;          // Space, A and N mark items
    DWORD dwItemCount;
    tPTListItemProc pfItem;
    void *pContext;
    // Kept between openings; the door may set them.
    DWORD dwCurrent;        // the highlighted item
    DWORD dwFirstShown;     // the item on the first row
    std::vector<BYTE> abtMarked;   // one entry an item once anything was marked
    // While the window is open: what it covers.
    void *pSavedCells;
};

// Shows the window (what it covers is kept to put back). FALSE when it cannot be shown
// (pt_error: 2 no colour codes, 3 a window off the screen or without rows, 1 no memory).
BOOL pt_list_open(tPTListWindow *pList);
// Puts back what the window covered.
void pt_list_close(tPTListWindow *pList);
// One key for the open window.
tPTListAction pt_list_key(tPTListWindow *pList, const tPTInputEvent *pEvent);
// Waits for keys until one that is not LIST_NONE; *pEvent is that key.
tPTListAction pt_list_run(tPTListWindow *pList, tPTInputEvent *pEvent);
// Moves the highlight to an item (kept in the list), scrolling as little as it can.
void pt_list_move_to(tPTListWindow *pList, DWORD dwItem);
BOOL pt_list_is_marked(const tPTListWindow *pList, DWORD dwItem);
DWORD pt_list_marked_count(const tPTListWindow *pList);
// Marks every item (TRUE) or none, drawing the rows that change.
void pt_list_mark_all(tPTListWindow *pList, BOOL bMarked);
// Rows of items shown (the window's rows below its title).
WORD pt_list_rows(const tPTListWindow *pList);
