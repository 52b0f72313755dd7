// String, file-name and number helpers (PTUTIL).
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

void PTStringCopy(char* pszDest, const char* pszSource, INT16 nSizeOfDest);
// PTStringCopy for text from a file or another user that is to be drawn: control bytes
// (00h-1Fh, 7Fh) become spaces, so none reaches a terminal as a command. pszDest may be
// pszSource.
void PTStringShowable(char* pszDest, const char* pszSource, INT16 nSizeOfDest);
char* PTStringCToPascal(char* psDest, BYTE btMaxLength, const char* pszSource);
char* PTStringPascalToC(char* pszDest, const char* psSource, BYTE btMaxLength);
BOOL PTStringHasTail(const char* pszFullString, const char* pszTail);
void PTStringToName(char* pszToConvert);
tPTResult PTMakeFilename(char* pszOut, const char* pszPath, const char* pszFilename,
                         INT16 nBufferSize);

DWORD PTDWordShiftLeft(DWORD dwValue, BYTE btDistance);
DWORD PTDWordShiftRight(DWORD dwValue, BYTE btDistance);
DWORD PTDWordMultiply(DWORD dwMultiplicand, DWORD dwMultiplier);
BOOL PTDWordDivide(DWORD* pdwQuotient, DWORD* pdwRemainder, DWORD dwDividend,
                   DWORD dwDivisor);
