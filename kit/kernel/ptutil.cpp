// String, file-name and number helpers (PTUTIL).
#include <portico/portico.h>
#include "kit/session/pttypes.h"
#include "kit/kernel/ptutil.h"

#include <cctype>
#include <cstring>

// Copies and converts bounded strings, builds names and paths, and does 32-bit arithmetic by
// shifting and adding. PTStringCopy is the base for text: it cuts to the buffer, ends the result
// with a zero, turns a null source into an empty string and does nothing without a usable
// destination. PTStringShowable runs it first and then cleans the copy in place. The arithmetic
// helpers work one bit at a time and share no state.
void PTStringCopy(char* pszDest, const char* pszSource, INT16 nSizeOfDest)
{
    if (pszDest == nullptr || nSizeOfDest <= 0) return;
    if (pszSource == nullptr) {
        pszDest[0] = '\0';
        return;
    }
    INT16 n = 0;
    while (n < nSizeOfDest - 1 && pszSource[n] != '\0') {
        pszDest[n] = pszSource[n];
        ++n;
    }
    pszDest[n] = '\0';
}

void PTStringShowable(char* pszDest, const char* pszSource, INT16 nSizeOfDest)
{
    PTStringCopy(pszDest, pszSource, nSizeOfDest);
    if (pszDest == nullptr || nSizeOfDest <= 0) return;
    for (char* pch = pszDest; *pch != '\0'; ++pch)
        if ((unsigned char)*pch < 0x20 || (unsigned char)*pch == 0x7F) *pch = ' ';
}

// psDest needs btMaxLength + 1 bytes: the length byte, then the text, with no terminating zero.
char* PTStringCToPascal(char* psDest, BYTE btMaxLength, const char* pszSource)
{
    // The length is an 8-bit count: it is taken modulo 256 before the limit applies.
    BYTE btLength = (BYTE)strlen(pszSource);
    if (btLength >= btMaxLength) btLength = btMaxLength;
    psDest[0] = (char)btLength;
    memcpy(psDest + 1, pszSource, btLength);
    return psDest;
}

// A length byte above btMaxLength gives an empty string, not a cut one. The length is read before
// anything is written and memmove allows overlap, so a string can be converted in place.
char* PTStringPascalToC(char* pszDest, const char* psSource, BYTE btMaxLength)
{
    BYTE btLength = (BYTE)psSource[0];
    if (btLength > btMaxLength) {
        pszDest[0] = '\0';
    } else {
        memmove(pszDest, psSource + 1, btLength);
        pszDest[btLength] = '\0';
    }
    return pszDest;
}

// Compares without regard to case; an empty tail matches every string.
BOOL PTStringHasTail(const char* pszFullString, const char* pszTail)
{
    size_t nFull = strlen(pszFullString);
    size_t nTail = strlen(pszTail);
    if (nTail > nFull) return FALSE;
    const char* pchStart = pszFullString + (nFull - nTail);
    for (size_t i = 0; i < nTail; ++i) {
        if (tolower((unsigned char)pchStart[i]) != tolower((unsigned char)pszTail[i]))
            return FALSE;
    }
    return TRUE;
}

// Lowers everything, drops one trailing newline, then raises the first letter and each letter
// after a separator: "NEW YORK,NY\n" becomes "New York,Ny".
void PTStringToName(char* pszToConvert)
{
    if (pszToConvert == nullptr || pszToConvert[0] == '\0') return;
    for (char* pch = pszToConvert; *pch != '\0'; ++pch)
        *pch = (char)tolower((unsigned char)*pch);
    size_t nLength = strlen(pszToConvert);
    if (pszToConvert[nLength - 1] == '\n') pszToConvert[--nLength] = '\0';
    if (nLength == 0) return;
    pszToConvert[0] = (char)toupper((unsigned char)pszToConvert[0]);
    for (size_t i = 1; i < nLength; ++i) {
        char chBefore = pszToConvert[i - 1];
        if (chBefore == ' ' || chBefore == '\t' || chBefore == ',' || chBefore == '-' ||
            chBefore == '.')
            pszToConvert[i] = (char)toupper((unsigned char)pszToConvert[i]);
    }
}

tPTResult PTMakeFilename(char* pszOut, const char* pszPath, const char* pszFilename,
                         INT16 nBufferSize)
{
    size_t nPath = strlen(pszPath);
    size_t nFile = strlen(pszFilename);
    // One byte is reserved for a backslash even if the path already ends in one, and one for the
    // terminator: a path of 5 and a name of 8 need a buffer of 15. Nothing is written when the
    // test fails.
    if (nBufferSize <= 0 || nPath + nFile + 1 > (size_t)nBufferSize - 1) return kPTRCTooLong;
    if (pszOut != pszPath) memmove(pszOut, pszPath, nPath + 1);
    size_t nOut = strlen(pszOut);
    // An empty path gets no backslash, which would turn a relative name into one from the root.
    if (nOut > 0 && pszOut[nOut - 1] != '\\') {
        pszOut[nOut++] = '\\';
        pszOut[nOut] = '\0';
    }
    memmove(pszOut + nOut, pszFilename, nFile + 1);
    return kPTRCSuccess;
}

// Shifting one bit at a time gives 0 for distances of 32 and more, where a single C++ shift would
// be undefined.
DWORD PTDWordShiftLeft(DWORD dwValue, BYTE btDistance)
{
    for (BYTE i = 0; i < btDistance; ++i) dwValue <<= 1;
    return dwValue;
}

DWORD PTDWordShiftRight(DWORD dwValue, BYTE btDistance)
{
    for (BYTE i = 0; i < btDistance; ++i) dwValue >>= 1;
    return dwValue;
}

// Adds the shifted multiplicand for each set bit of the multiplier: 6 * 5 adds 6 and 24. Overflow
// wraps modulo 2^32.
DWORD PTDWordMultiply(DWORD dwMultiplicand, DWORD dwMultiplier)
{
    DWORD dwProduct = 0;
    while (dwMultiplier != 0) {
        if (dwMultiplier & 1) dwProduct += dwMultiplicand;
        dwMultiplicand <<= 1;
        dwMultiplier >>= 1;
    }
    return dwProduct;
}

BOOL PTDWordDivide(DWORD* pdwQuotient, DWORD* pdwRemainder, DWORD dwDividend,
                   DWORD dwDivisor)
{
    // Division by zero leaves both results unwritten.
    if (dwDivisor == 0) return FALSE;
    DWORD dwQuotient = 0;
    DWORD dwRemainder = dwDividend;
    // Shift the divisor up under the dividend (stopping before its top bit falls out),
    // then subtract it back down one bit at a time.
    int nShift = 0;
    while ((dwDivisor & 0x80000000UL) == 0 && (dwDivisor << 1) <= dwRemainder) {
        dwDivisor <<= 1;
        ++nShift;
    }
    // Runs once more than the divisor was shifted. For 100 / 7 the divisor rises to 56;
    // subtracting 56, 28 and 14 but not 7 gives binary 1110, so 14 remainder 2.
    for (; nShift >= 0; --nShift) {
        dwQuotient <<= 1;
        if (dwRemainder >= dwDivisor) {
            dwRemainder -= dwDivisor;
            dwQuotient |= 1;
        }
        dwDivisor >>= 1;
    }
    if (pdwQuotient != nullptr) *pdwQuotient = dwQuotient;
    if (pdwRemainder != nullptr) *pdwRemainder = dwRemainder;
    return TRUE;
}
