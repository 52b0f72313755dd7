// Output primitives, colour attributes, keys (PTCORE).
#pragma once

#include "kit/session/pttypes.h"
#include "kit/kernel/ptplat.h"

// A colour attribute is the PC text attribute in the low byte of a signed 16-bit value:
// bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink; -1 is no colour.
enum : BYTE {
    kPTColorBlack   = 0,
    kPTColorBlue    = 1,
    kPTColorGreen   = 2,
    kPTColorCyan    = 3,
    kPTColorRed     = 4,
    kPTColorMagenta = 5,
    kPTColorBrown   = 6,
    kPTColorWhite   = 7,
    kPTColorBright  = 0x08,
    kPTColorBlink   = 0x80,
};
constexpr INT16 kPTNoColor = -1;
constexpr BYTE PTMakeAttrib(BYTE btForeground, BYTE btBackground)
{
    return static_cast<BYTE>((btForeground & 0x0F) | ((btBackground & 0x0F) << 4));
}

// The kit's shared work string.
extern char szPTWorkString[257];
// TRUE once the ANSI colour sequence being built has its first parameter.
extern BOOL bAnyColorChangeYet;
// ANSI foreground code of each colour index; background codes are these plus 10.
extern const BYTE abtANSIColorTable[8];

void pt_disp(const char *pchBuffer, INT16 nSize, BOOL bLocalEcho);
void pt_disp_str(const char *pszToDisplay);
void pt_putch(char chToDisplay);
void pt_repeat(char chValue, BYTE btTimes);
void pt_clr_scr(void);
void pt_set_color(INT16 nForeground, INT16 nBackground);
void pt_set_attrib(INT16 nColor);
BOOL pt_carrier(void);
void pt_set_dtr(BOOL bHigh);
void PTWaitDrain(tPTMilliSec Limit);
void PTStoreTextInfo(void);
void PTRestoreTextInfo(void);

// Keys, undecoded: the next character of the input queue.
char pt_get_key(BOOL bWait);
void pt_input_str(char *pszInput, INT16 nMaxLength, BYTE btMinValue, BYTE btMaxValue);
char pt_get_answer(const char *pszAnswers);
void pt_clear_keybuffer(void);

// Shared by the terminal modules: which codes the caller's terminal takes (AVATAR wins
// over ANSI), sending without a local echo, and the remote cursor-move sequence (4 bytes
// AVATAR, ESC [row;colH ANSI) built into pchOut, which holds at least 24 bytes.
BOOL PTTermAvatar(void);
BOOL PTTermAnsi(void);
// An ANSI caller whose terminal has scroll regions and line insertion and deletion, for
// rows from screen column nLeft to nRight (a region is always the screen's width).
BOOL PTTermScrollsRegions(INT16 nLeft, INT16 nRight);
BOOL PTTermHasCodes(void);
void PTTermSendOnly(const char *pchBuffer, INT16 nSize);
INT16 PTTermBuildCursorMove(char *pchOut, INT16 nRow, INT16 nColumn);

// "\b \b": erases the character left of the cursor.
extern const char szBackspaceWithDelete[4];
