// Formatted field editor (PTEDSTR): one line of text in a fixed-size field, position by
// position under a format string, left with a result that lets a caller chain fields
// into a form.
#pragma once

#include "kit/session/pttypes.h"

// Flags of pt_edit_str.
enum : WORD {
    FIELD_NO_DRAW           = 0x0001,  // not drawn at the start; at the end only if converted
    FIELD_NAVIGATION        = 0x0002,  // Up / Shift-Tab: previous field; Down / Tab: next
    FIELD_EDIT_EXISTING     = 0x0004,  // start with the buffer's text, cursor at its end
    FIELD_OVERWRITE_ONLY    = 0x0008,  // no insert mode, no Delete, no Backspace inside
    FIELD_MASKED            = 0x0010,  // typed characters shown as the blank character
    FIELD_ESCAPE_CANCELS    = 0x0020,  // Escape restores the text and cancels
    FIELD_MUST_FILL         = 0x0040,  // left only when every position is filled
    FIELD_AUTO_ACCEPT       = 0x0080,  // accepted as soon as it is full
    FIELD_FIRST_KEY_CLEARS  = 0x0100,  // a character as the first key starts a new text
    FIELD_KEEP_FILL         = 0x0200,  // empty positions keep the blank character at the end
    FIELD_FIXED_LITERALS    = 0x0400,  // literals shown, filled in and skipped by the cursor
    FIELD_EMPTY_IF_LITERALS = 0x0800,  // a text of literals alone becomes ""
    FIELD_EXACT_WIDTH       = 0x1000,  // no blank cell after the field
};

// How the field was left.
enum : INT16 {
    FIELD_RESULT_ERROR    = 0,
    FIELD_RESULT_CANCEL   = 1,
    FIELD_RESULT_ACCEPT   = 2,
    FIELD_RESULT_PREVIOUS = 3,
    FIELD_RESULT_NEXT     = 4,
};

// A field holds at most this many positions.
constexpr int kPTFieldMaxPositions = 80;

// Edits pszInput (at least positions + 1 bytes; NUL-terminated throughout) in place at
// (nRow, nColumn), 1-based. Each format character outside quotes is one position and
// its code (spaces outside quotes are ignored); each character between a pair of ' or "
// is a literal position. btNormalColour is the field's colour after editing,
// btHighlightColour while editing; chBlank is shown in empty positions (and for every
// character with FIELD_MASKED). Returns a FIELD_RESULT_ value; FIELD_RESULT_ERROR with
// pt_error 3 for a null buffer or format, a row or column below 1, or a format of no
// positions or more than 80.
INT16 pt_edit_str(char *pszInput, const char *pszFormat, INT16 nRow, INT16 nColumn,
                  BYTE btNormalColour, BYTE btHighlightColour, char chBlank, WORD wFlags);
