// Formatted output with colour codes (PTPRNTF).
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/session/ptinex.h"

// Prints formatted text whose colour changes are written inside the text itself. pt_printf formats
// into one buffer that is allocated on the first call and kept, then walks a private copy, sending
// plain runs through pt_disp and turning each code between them into an attribute. For a colour in
// words it calls pt_color_config, and the two share file state: chColorCheck tells the parser
// which character ends the description, and pchColorEndPos tells the caller where it stopped. That
// position points into the parsed string, so it has to be used before the next parse.
static char *pszPrintfBuffer = nullptr;
static char chColorCheck = 0;
static const char *pchColorEndPos = nullptr;

constexpr size_t kPrintfBufferSize = 512;

// The word (already upper case) against a name slot, which holds at most 32 characters
// and is compared in upper case.
static BOOL PTColorNameEquals(const char *pszWord, const char *pszSlot)
{
    for (int n = 0; n < kPTCfgEntryLength - 1; ++n) {
        char chSlot = static_cast<char>(toupper(static_cast<BYTE>(pszSlot[n])));
        if (pszWord[n] != chSlot) return FALSE;
        if (chSlot == '\0') return TRUE;
    }
    // All 32 characters agreed, so the word matches only if it ends here too.
    return pszWord[kPTCfgEntryLength - 1] == '\0';
}

// Words may come in any order and unknown ones, such as a linking "on", are skipped. The first
// colour word sets the foreground and a later one the background. From the starting 0x07, words
// matching slots 10, 3 and 1 give 0x0F, then 0x0B, then 0x1B. Null or empty text gives 0x07.
BYTE pt_color_config(const char *pszColorDesc)
{
    if (!bPTInitialized) pt_init();
    BYTE btColor = 0x07;
    BOOL bForegroundSet = FALSE;
    const char *pch = pszColorDesc != nullptr ? pszColorDesc : "";

    while (*pch != '\0' && *pch != chColorCheck) {
        while (*pch == ' ' || *pch == '\t') ++pch;
        if (*pch == '\0' || *pch == chColorCheck) break;

        char szWord[40];
        size_t nLength = 0;
        while (*pch != '\0' && *pch != ' ' && *pch != '\t' && *pch != chColorCheck) {
            // An overlong word is cut to 39 characters but still read to its end; it stays longer
            // than any slot, so it cannot match by being cut.
            if (nLength < sizeof(szWord) - 1)
                szWord[nLength++] = static_cast<char>(toupper(static_cast<BYTE>(*pch)));
            ++pch;
        }
        szWord[nLength] = '\0';

        for (int nSlot = 0; nSlot < kPTNumColorNames; ++nSlot) {
            if (!PTColorNameEquals(szWord, pt_control.pt_color_names[nSlot])) continue;
            // Slots 8 and 9 are second names for colours 6 and 7.
            if (nSlot <= 9) {
                // clang-format off
                BYTE btIndex = static_cast<BYTE>(nSlot == 8 ? 6 : nSlot == 9 ? 7 : nSlot);
                // clang-format on
                if (!bForegroundSet) {
                    btColor = static_cast<BYTE>((btColor & 0xF8) | btIndex);
                    bForegroundSet = TRUE;
                } else {
                    btColor = static_cast<BYTE>((btColor & 0x8F) | (btIndex << 4));
                }
            } else if (nSlot == 10) {
                btColor |= 0x08;
            } else {
                btColor |= 0x80;
            }
            break;
        }
    }
    pchColorEndPos = pch;
    return btColor;
}

void pt_printf(const char *pszFormat, ...)
{
    if (!bPTInitialized) pt_init();
    if (pszPrintfBuffer == nullptr) {
        pszPrintfBuffer = static_cast<char *>(malloc(kPrintfBufferSize));
        if (pszPrintfBuffer == nullptr) {
            pt_control.pt_error = 1;
            return;
        }
    }
    if (pszFormat == nullptr) return;

    va_list Arguments;
    va_start(Arguments, pszFormat);
    // Longer output is cut to 511 characters and the terminating NUL.
    vsnprintf(pszPrintfBuffer, kPrintfBufferSize, pszFormat, Arguments);
    va_end(Arguments);
    // Scanned from a copy: a kernel run inside the output (a chat callback among its
    // work) may print through here and reuse the buffer.
    char szText[kPrintfBufferSize];
    memcpy(szText, pszPrintfBuffer, strlen(pszPrintfBuffer) + 1);

    const char chDelimiter = static_cast<char>(pt_control.pt_color_delimiter);
    const char chColorChar = static_cast<char>(pt_control.pt_color_char);
    if (chDelimiter == 0 && chColorChar == 0) {
        pt_disp_str(szText);
        return;
    }

    chColorCheck = chDelimiter;
    BOOL bAnyCode = FALSE;
    const char *pchRun = szText;
    const char *pch = szText;
    auto SendRun = [&](const char *pchEnd) {
        if (pchEnd > pchRun) pt_disp(pchRun, static_cast<INT16>(pchEnd - pchRun), TRUE);
    };

    while (*pch != '\0') {
        if (chDelimiter != 0 && *pch == chDelimiter) {
            bAnyCode = TRUE;
            SendRun(pch);
            ++pch;
            pchRun = pch;
            if (*pch == '\0') break;
            // Set again for each code, since a nested pt_printf during SendRun leaves it at 0.
            chColorCheck = chDelimiter;
            pt_set_attrib(pt_color_config(pch));
            pch = pchColorEndPos;
            pchRun = pch;
            // A description without a closing delimiter has taken the rest of the text, so nothing
            // is left to print.
            if (*pch == '\0') break;
            ++pch;
            pchRun = pch;
        } else if (chColorChar != 0 && *pch == chColorChar) {
            bAnyCode = TRUE;
            SendRun(pch);
            ++pch;
            if (*pch == '\0') {
                pchRun = pch;
                break;
            }
            // The byte after the colour character is the attribute itself, not a digit to convert.
            pt_set_attrib(static_cast<BYTE>(*pch));
            ++pch;
            pchRun = pch;
        } else {
            ++pch;
        }
    }
    // With 0 here, a direct call of pt_color_config reads its string to the end.
    chColorCheck = 0;
    if (!bAnyCode)
        pt_disp_str(szText);
    else
        SendRun(pch);
}
