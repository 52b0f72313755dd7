// Status-line helpers: the hot-key list, the caller's age, the arrow-use count and the
// cell writer the personalities draw with.
#include <portico/portico.h>
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/clock.h"

namespace {

// Holds the status line's own attribute and cursor and turns text into character and attribute
// cells for the screen driver. Positions go through PTStatGoto, text through PTStatWrite, and the
// other writers are built on these two, so clipping at column 80 is decided in one place. The rest
// keeps the hot-key list in pt_control, the arrow-use count and the sysop keys, and works out the
// caller's age.
BYTE btStatAttribute = kPTStatusAttrib;
BYTE btStatColumn = 1;
BYTE btStatRow = 1;

}   // namespace

void PTStatAddKey(WORD wKey)
{
    // With the table full the key is dropped without any sign to the caller.
    if (pt_control.pt_num_keys < kPTMaxHotKeys)
        pt_control.pt_hot_key[pt_control.pt_num_keys++] = (INT16)wKey;
}

void PTStatRemoveKey(WORD wKey)
{
    // The count is capped first so that the scan cannot run past pt_hot_key.
    int nCount = pt_control.pt_num_keys;
    if (nCount > kPTMaxHotKeys)
        nCount = kPTMaxHotKeys;
    for (int i = 0; i < nCount; ++i) {
        if ((WORD)pt_control.pt_hot_key[i] != wKey)
            continue;
        // The last entry fills the gap; pt_hot_function stays as it is.
        if (i != nCount - 1)
            pt_control.pt_hot_key[i] = pt_control.pt_hot_key[nCount - 1];
        pt_control.pt_num_keys = (BYTE)(nCount - 1);
        // Just the first match goes; a key added twice stays active until it is removed twice.
        return;
    }
}

void PTStatGetUserAge(char *pszAge)
{
    // The text must be eight characters with the month at 0, the day at 3 and a two-digit year at
    // 6. The separators are not checked, and a failed test gives "?".
    const char *pszBirthday = pt_control.user_birthday;
    BYTE btType = pt_control.pt_info_type;
    if ((btType != INFO_DOOR_SYS_LONG && btType != INFO_EXITINFO_RA2) ||
        strnlen(pszBirthday, sizeof(pt_control.user_birthday)) != 8 ||
        atoi(pszBirthday) > 12 ||
        !isdigit((unsigned char)pszBirthday[6]) || !isdigit((unsigned char)pszBirthday[7]) ||
        pszBirthday[3] < '0' || pszBirthday[3] > '3' ||
        !isdigit((unsigned char)pszBirthday[4])) {
        strcpy(pszAge, "?");
        return;
    }

    int nBirthMonth = atoi(pszBirthday);
    int nBirthDay = atoi(pszBirthday + 3);
    int nBirthYear = (pszBirthday[6] - '0') * 10 + (pszBirthday[7] - '0');

    pc_dos_datetime Now = pc_dos_get_datetime();
    // Both years are taken modulo 100. With a current year ending in 24 and a birth year of 90 the
    // difference is -66, which becomes 34, or 33 while this year's birthday is still to come.
    int nAge = Now.year % 100 - nBirthYear;
    if (nAge < 0)
        nAge += 100;
    if (Now.month < nBirthMonth || (Now.month == nBirthMonth && Now.day < nBirthDay))
        --nAge;
    snprintf(pszAge, 8, "%d", nAge);
}

void PTStatStartArrowUse(void)
{
    ++nArrowUseCount;
}

void PTStatEndArrowUse(void)
{
    --nArrowUseCount;
}

void PTStatSetSysopKeys(void)
{
    tPTControl &c = pt_control;
    c.key_hangup = 0x2300;        // Alt-H
    c.key_drop2bbs = 0x2000;      // Alt-D
    c.key_dosshell = 0x2400;      // Alt-J
    c.key_chat = 0x2E00;          // Alt-C
    c.key_sysopnext = 0x3100;     // Alt-N
    c.key_lockout = 0x2600;       // Alt-L
    c.key_keyboardoff = 0x2500;   // Alt-K
    c.key_moretime = 0x4800;      // Up arrow
    c.key_lesstime = 0x5000;      // Down arrow
}

void PTStatSetAttribute(BYTE btAttribute)
{
    // PTStatWrite builds its cells from this copy; the call below also changes the attribute the
    // driver uses for ordinary output.
    btStatAttribute = btAttribute;
    PTScrnSetAttribute(btAttribute);
}

BYTE PTStatGetAttribute(void)
{
    return btStatAttribute;
}

// On a 50-row screen row 24 becomes 24 - 25 + 50 = 49 and row 25 becomes 50; smaller row numbers
// are used as given.
void PTStatGoto(BYTE btColumn, BYTE btRow)
{
    btStatColumn = btColumn;
    // Rows 24 and 25 name the status line's rows: the screen's last two.
    btStatRow = btRow >= 24 ? static_cast<BYTE>(btRow - 25 + PTScrnRows()) : btRow;
}

void PTStatWrite(const char *pszText)
{
    // A write that reached column 80 leaves the cursor at 81, so further text is dropped here
    // until the next PTStatGoto.
    if (pszText == nullptr || btStatColumn < 1 || btStatColumn > 80 || btStatRow < 1 ||
        btStatRow > PTScrnRows())
        return;
    BYTE abtCells[80 * 2];
    int nCells = 0;
    while (pszText[nCells] != '\0' && btStatColumn + nCells <= 80) {
        abtCells[nCells * 2] = (BYTE)pszText[nCells];
        abtCells[nCells * 2 + 1] = btStatAttribute;
        ++nCells;
    }
    if (nCells == 0)
        return;
    // Copying cells leaves the driver's cursor alone and cannot scroll, even when the last column
    // of the last row is filled.
    PTScrnPutText(btStatColumn, btStatRow, (BYTE)(btStatColumn + nCells - 1), btStatRow,
                  abtCells);
    btStatColumn = (BYTE)(btStatColumn + nCells);
}

void PTStatWriteAt(BYTE btColumn, BYTE btRow, const char *pszText)
{
    PTStatGoto(btColumn, btRow);
    PTStatWrite(pszText);
}

void PTStatRepeat(char ch, BYTE btCount)
{
    char szText[81];
    if (btCount > 80)
        btCount = 80;
    memset(szText, ch, btCount);
    szText[btCount] = '\0';
    PTStatWrite(szText);
}

void PTStatWriteOrBlank(BOOL bShown, const char *pszText, BYTE btWidth)
{
    // Shown text is not padded to btWidth, so it must itself cover whatever the field held before.
    if (bShown)
        PTStatWrite(pszText);
    else
        PTStatRepeat(' ', btWidth);
}

void PTStatPrintfAt(BYTE btColumn, BYTE btRow, const char *pszFormat, ...)
{
    if (pszFormat == nullptr)
        return;
    char szText[256];
    va_list args;
    va_start(args, pszFormat);
    // The result is cut to 255 characters here, and PTStatWrite then clips it at column 80.
    vsnprintf(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    PTStatWriteAt(btColumn, btRow, szText);
}

void PTStatBlankCorner(void)
{
    // The attribute is fixed, so the corner stays in the normal colour even after a highlighted
    // field.
    static const BYTE abtBlank[2] = {' ', kPTStatusAttrib};
    PTScrnPutText(80, PTScrnRows(), 80, PTScrnRows(), abtBlank);
}

void PTStatBlankRow(BYTE btRow)
{
    PTStatGoto(1, btRow);
    // Row 25 stops one short; its last cell is left to PTStatBlankCorner.
    PTStatRepeat(' ', btRow == 25 ? 79 : 80);
}
