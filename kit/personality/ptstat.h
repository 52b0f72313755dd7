// Status-line helpers (PTSTAT).
#pragma once

#include "kit/session/pttypes.h"

void PTStatAddKey(WORD wKey);
void PTStatRemoveKey(WORD wKey);
// The caller's age as decimal text, or "?"; 8 bytes suffice.
void PTStatGetUserAge(char *pszAge);
void PTStatStartArrowUse(void);
void PTStatEndArrowUse(void);
// The sysop's Alt and arrow keys, the same in both personalities.
void PTStatSetSysopKeys(void);

// ---- Writing the status rows (for personalities) ------------------------------------
// Text goes into the cells as it stands, in the status attribute: a control character
// from a drop file is shown as its glyph, never acted on, and nothing wraps past
// column 80 or scrolls the screen. Coordinates are (column, row) on the whole screen;
// rows 24 and 25 are the status line's two rows, the screen's last two however many
// rows it has.
constexpr BYTE kPTStatusAttrib = 0x70;

void PTStatSetAttribute(BYTE btAttribute);
BYTE PTStatGetAttribute(void);
void PTStatGoto(BYTE btColumn, BYTE btRow);
// Writes at the status cursor and moves it on, as the character display would.
void PTStatWrite(const char *pszText);
void PTStatWriteAt(BYTE btColumn, BYTE btRow, const char *pszText);
void PTStatRepeat(char ch, BYTE btCount);
// A field a refresh shows or clears: the text when bShown, else btWidth blanks.
void PTStatWriteOrBlank(BOOL bShown, const char *pszText, BYTE btWidth);
// The format is one of the kit's or the application's status texts, never caller data.
void PTStatPrintfAt(BYTE btColumn, BYTE btRow, const char *pszFormat, ...)
    __attribute__((format(printf, 3, 4)));
// The screen's last cell (column 80 of row 25, the last row) as a blank in attribute 70h.
void PTStatBlankCorner(void);
// Row 24 as 80 blanks, or row 25 as 79 blanks, in the status attribute.
void PTStatBlankRow(BYTE btRow);
