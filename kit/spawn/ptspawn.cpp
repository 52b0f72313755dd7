// Spawning other programs (PTSPAWN): the kit's bookkeeping around a child, the PATH and
// extension search, the child's environment and tail, and the choice of where the door
// is swapped to.
#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/spawn/ptspawn.h"
#include "kit/spawn/ptswap.h"
#include "kit/terminal/ptcore.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/env.h"
#include "pc/memory.h"

// Runs a child program from inside the door and brings the door back afterwards. pt_spawn wraps a
// command for the interpreter, pt_spawnvpe saves and restores the screen, directory, port and
// time, _spawnvpe walks the PATH, _spawnve tries extensions, and swapspawn builds the child's
// environment and makes the transfer. From _spawnvpe down, a failed spawn is -1 with errno set,
// and ENOENT is what lets a search go on to the next candidate. _spawnvpe refills _swappath,
// _useems and _swap on each call for the swapping code to read.
const char *_swappath;
INT16 _useems;
INT16 _swap;
// A memory need in units of 1024 bytes. When swapspawn finds that much to spare, it leaves the
// door in memory; 0 turns that test off.
WORD _required;

namespace {

// Module state kept between spawns.
BYTE btEmsState = 2;   // 2 not yet tested, 0 usable, 1 not usable
// Filled in by _chkems, and the size of the buffer swapspawn gives to _savemap.
WORD wEmsMapSize;
// The number for the next swap file name. It is never 0: after 65535 it goes back to 1.
WORD wSwapCounter = 1;
char szSwapPath[sizeof pt_control.pt_swapping_path + 1];

constexpr size_t kPathSize = 260;
constexpr size_t kMaxPathEntry = 66;
constexpr const char *kEmsDevice = "EMMXXXX0";

bool IsSeparator(char ch)
{
    return ch == '\\' || ch == '/';
}

bool HasDriveLetter(const char *pszName)
{
    return isalpha((unsigned char)pszName[0]) && pszName[1] == ':';
}

// The name of the file: what follows the last '\', or failing that the last '/'.
const char *FilePart(const char *pszPath)
{
    const char *pszPart = strrchr(pszPath, '\\');
    if (pszPart == nullptr)
        pszPart = strrchr(pszPath, '/');
    return pszPart != nullptr ? pszPart + 1 : pszPath;
}

bool Exists(const char *pszPath)
{
    return !PTFileAccessMode(pszPath, 0);
}

// Everything that waited from the caller while the child ran: it was meant for no one.
void DiscardCallerInput()
{
    if (pt_control.baud == 0 || hSerialPort == nullptr)
        return;
    for (int nRound = 0; nRound < 1024; ++nRound) {
        // The line is read only once a wait has found input on it: look, without waiting.
        PTPlatWakeWithin(0);
        PTPlatYield();
        WORD wInbound = 0;
        PTComInbound(hSerialPort, &wInbound);
        if (wInbound == 0)
            break;
        PTComClearInbound(hSerialPort);
    }
}

// The next PATH entry from pszAt: entries end at ';', and at a ':' as Linux writes PATH
// (a colon after a single drive letter belongs to the entry). Returns its length.
size_t PathEntry(const char *pszAt)
{
    // "/bin:/usr" stops at 4, while "C:\BIN;D:\X" passes the colon at index 1 and stops at 6.
    size_t n = 0;
    while (pszAt[n] != '\0' && pszAt[n] != ';') {
        if (pszAt[n] == ':' && !(n == 1 && isalpha((unsigned char)pszAt[0])))
            break;
        ++n;
    }
    return n;
}

}   // namespace

// Tries the COMSPEC program first, and command.com when COMSPEC is unset or its program is not
// found. Any result but -1 counts as TRUE, so a command that ran and returned an error code is
// still a success here.
BOOL pt_spawn(const char *pszCommand)
{
    const char *pszComspec = pc_dos_getenv("COMSPEC");
    const char *apszArgs[4] = {pszComspec, "/c", pszCommand != nullptr ? pszCommand : "", nullptr};
    if (pszComspec != nullptr) {
        INT16 nResult = pt_spawnvpe(0, pszComspec, apszArgs, nullptr);
        if (nResult != -1 || errno != ENOENT)
            return nResult != -1;
    }
    apszArgs[0] = "command.com";
    return pt_spawnvpe(0, "command.com", apszArgs, nullptr) != -1;
}

INT16 pt_spawnvpe(INT16 nMode, const char *pszPath, const char *const apszArgs[],
                  const char *const apszEnv[])
{
    if (!bPTInitialized)
        pt_init();
    tPTControl &c = pt_control;
    if (nMode != 0) {
        c.pt_error = 3;
        return -1;
    }
    const BYTE btRows = PTScrnRows();
    BYTE *pbtScreen = new (std::nothrow) BYTE[80 * 2 * btRows];
    char *pszDirectory = new (std::nothrow) char[256];
    if (pbtScreen == nullptr || pszDirectory == nullptr) {
        c.pt_error = 1;
        delete[] pbtScreen;
        delete[] pszDirectory;
        return -1;
    }

    tPTScrnTextInfo TextInfo;
    PTScrnGetTextInfo(&TextInfo);
    PTScrnSetBoundary(1, 1, 80, btRows);
    PTScrnGetText(1, 1, 80, btRows, pbtScreen);
    PTScrnSetAttribute(0x07);
    if (c.pt_clear_on_exit)
        PTScrnClear();
    else
        PTScrnSetCursorPos(1, 1);

    const BYTE btDrive = pc_dos_get_drive();
    pszDirectory[0] = (char)('A' + btDrive);
    pszDirectory[1] = ':';
    pszDirectory[2] = '\\';
    if (pc_dos_get_current_dir(0, pszDirectory + 3, 256 - 3) != 0)
        pszDirectory[0] = '\0';

    const INT32 nStart = (INT32)pc_clock_unix_time();
    PTWaitDrain(10000);
    if (c.baud != 0 && hSerialPort != nullptr)
        PTComClose(hSerialPort);

    const INT16 nResult = _spawnvpe(nMode, pszPath, apszArgs, apszEnv);
    const int nError = errno;

    if (c.baud != 0 && hSerialPort != nullptr)
        PTComOpen(hSerialPort);

    INT32 nElapsed = (INT32)pc_clock_unix_time() - nStart;
    if (nElapsed < 0)
        nElapsed = 0;   // a clock set back meanwhile gives no time back
    if (bIsShell || c.pt_spawn_freeze_time) {
        nNextTimeDeductTime = (INT32)((DWORD)nNextTimeDeductTime + (DWORD)nElapsed);
    } else {
        // The whole minutes are charged here, so the kernel's minute clock must not
        // count them a second time; the seconds over go on counting there.
        c.user_timelimit = (INT16)(c.user_timelimit - nElapsed / 60);
        nNextTimeDeductTime = (INT32)((DWORD)nNextTimeDeductTime + (DWORD)(nElapsed / 60 * 60));
    }

    // The screen and the directory come back before the kernel can run again, so a call
    // that ends there (carrier lost meanwhile) closes down from the door's own screen.
    PTScrnSetBoundary(1, 1, 80, btRows);
    PTScrnPutText(1, 1, 80, btRows, pbtScreen);
    PTScrnSetBoundary(TextInfo.btLeft, TextInfo.btTop, TextInfo.btRight, TextInfo.btBottom);
    PTScrnSetAttribute(TextInfo.btAttribute);
    PTScrnSetCursorPos(TextInfo.btCursorColumn, TextInfo.btCursorRow);
    if (pszDirectory[0] != '\0') {
        pc_dos_set_drive((BYTE)(pszDirectory[0] - 'A'));
        pc_dos_set_current_dir(pszDirectory);
    }

    PTInQueueResetLastActivity(hPTInputQueue);
    DiscardCallerInput();
    pt_clear_keybuffer();

    delete[] pbtScreen;
    delete[] pszDirectory;
    errno = nError;
    return nResult;
}

// Tries the path as given, then each PATH directory as long as the answer is ENOENT. Any other
// error ends the search, because it means more than a missing file. A path that starts with a
// separator or a drive letter is not searched for.
INT16 _spawnvpe(INT16 nMode, const char *pszPath, const char *const apszArgs[],
                const char *const apszEnv[])
{
    PTStringCopy(szSwapPath, pt_control.pt_swapping_path, sizeof szSwapPath);
    _swappath = szSwapPath[0] != '\0' ? szSwapPath : nullptr;
    _useems = pt_control.pt_swapping_noems ? 1 : 0;
    _swap = pt_control.pt_swapping_disable ? 1 : 0;

    INT16 nResult = _spawnve(nMode, pszPath, apszArgs, apszEnv);
    if (nResult != -1 || errno != ENOENT || pszPath == nullptr)
        return nResult;
    if (IsSeparator(pszPath[0]) || HasDriveLetter(pszPath))
        return nResult;

    const char *pszSearch = pc_dos_getenv("PATH");
    if (pszSearch == nullptr)
        return -1;
    for (const char *pszAt = pszSearch; *pszAt != '\0';) {
        const size_t nLength = PathEntry(pszAt);
        const bool bLast = pszAt[nLength] == '\0';
        // An entry over the limit is passed over, not cut short, since a shortened one would name
        // another directory.
        if (nLength > kMaxPathEntry) {
            if (bLast)
                return -1;
        } else if (nLength > 0) {
            char szTry[kPathSize];
            memcpy(szTry, pszAt, nLength);
            szTry[nLength] = '\0';
            if (!IsSeparator(szTry[nLength - 1]))
                strcat(szTry, "\\");
            // The strict comparison leaves room for the terminator.
            if (strlen(szTry) + strlen(pszPath) < sizeof szTry) {
                strcat(szTry, pszPath);
                nResult = _spawnve(nMode, szTry, apszArgs, apszEnv);
                if (nResult != -1 || errno != ENOENT)
                    return nResult;
            }
        }
        // Steps over the separator, except at the end, where the loop must see the NUL.
        pszAt += bLast ? nLength : nLength + 1;
    }
    errno = ENOENT;
    return -1;
}

// Turns a path into an existing file for swapspawn. A dot in the file part means the name is
// complete and is tried alone; a dot in a directory name does not count. Otherwise the first
// extension that exists wins, even if it then fails to run.
INT16 _spawnve(INT16 nMode, const char *pszPath, const char *const apszArgs[],
               const char *const apszEnv[])
{
    if (nMode != 0) {
        errno = EINVAL;
        return -1;
    }
    // The 5 is a four-character extension and the terminator, so the longest path accepted is 255
    // characters.
    if (pszPath == nullptr || pszPath[0] == '\0' || strlen(pszPath) + 5 > kPathSize) {
        errno = ENOENT;
        return -1;
    }
    if (strchr(FilePart(pszPath), '.') != nullptr) {
        if (!Exists(pszPath)) {
            errno = ENOENT;
            return -1;
        }
        return swapspawn(pszPath, apszArgs, apszEnv);
    }
    // Without an extension: a .com, an .exe, or (Linux programs have none) the name itself.
    static const char *const apszExtensions[] = {".com", ".exe", ""};
    for (const char *pszExtension : apszExtensions) {
        char szTry[kPathSize];
        snprintf(szTry, sizeof szTry, "%s%s", pszPath, pszExtension);
        if (Exists(szTry))
            return swapspawn(szTry, apszArgs, apszEnv);
    }
    errno = ENOENT;
    return -1;
}

// Packs the child's environment and command tail. Lengths are checked before copying, and the DOS
// block is allocated last, so a failure leaves nothing to free. On success the caller owns the
// block at wSegment and must release it with pc_dos_free.
INT16 buildenvtail(const char *const apszArgs[], const char *const apszEnv[], tPTEnvTail *pEnvTail)
{
    // The environment, as the block DOS gives the child: strings, then one more NUL.
    static BYTE abtCopy[kPTMaxEnvironment + 2];
    WORD wSize = 0;
    if (apszEnv != nullptr) {
        size_t nTotal = 0;
        for (size_t i = 0; apszEnv[i] != nullptr; ++i) {
            nTotal += strlen(apszEnv[i]) + 1;
            // The total counts each string's NUL; the buffer's two extra bytes leave room for the
            // closing one.
            if (nTotal > kPTMaxEnvironment) {
                errno = E2BIG;
                return -1;
            }
        }
        for (size_t i = 0; apszEnv[i] != nullptr; ++i) {
            const size_t n = strlen(apszEnv[i]) + 1;
            memcpy(abtCopy + wSize, apszEnv[i], n);
            wSize = (WORD)(wSize + n);
        }
        abtCopy[wSize++] = 0;
    } else {
        // The door's own, up to and including its double NUL (the program name after it
        // is DOS's to add).
        const WORD wEnvironment = pc_mem_word(pc_dos_get_psp(), 0x2C);
        // Offset 2Ch of the PSP holds the environment's segment. Its length is not stored there,
        // so a full buffer is read and the end is looked for.
        pc_mem_read(pc_mem_address(wEnvironment, 0), abtCopy, sizeof abtCopy);
        size_t n = 0;
        // For "A=1" and two NULs, n stops at 3 and the size becomes 5.
        while (n + 1 < sizeof abtCopy && !(abtCopy[n] == 0 && abtCopy[n + 1] == 0))
            ++n;
        if (n + 1 >= sizeof abtCopy || n + 2 > (size_t)kPTMaxEnvironment + 1) {
            errno = E2BIG;
            return -1;
        }
        wSize = (WORD)(n + 2);
    }

    // The tail: " arg1 arg2 ...", its length first and a carriage return after it.
    BYTE btLength = 0;
    pEnvTail->abtTail[0] = 0;
    if (apszArgs != nullptr && apszArgs[0] != nullptr) {
        size_t nLength = 0;
        // Starts at 1 because the program's own name is not part of the tail.
        for (size_t i = 1; apszArgs[i] != nullptr; ++i) {
            nLength += 1 + strlen(apszArgs[i]);
            if (nLength > kPTMaxTail) {
                errno = E2BIG;
                return -1;
            }
        }
        for (size_t i = 1; apszArgs[i] != nullptr; ++i) {
            pEnvTail->abtTail[1 + btLength++] = ' ';
            const size_t n = strlen(apszArgs[i]);
            memcpy(&pEnvTail->abtTail[1 + btLength], apszArgs[i], n);
            btLength = (BYTE)(btLength + n);
        }
    }
    // Arguments "/c" and "dir" make " /c dir": byte 0 is 7 and the carriage return is at index 8.
    // With no arguments the length is 0 and the return is at index 1.
    pEnvTail->abtTail[0] = btLength;
    pEnvTail->abtTail[1 + btLength] = 0x0D;

    // A block 16 bytes larger than the copy, so it can start on a paragraph boundary.
    WORD wSegment = 0, wLargest = 0;
    // DOS allocates in 16-byte paragraphs: for 100 bytes, (100 + 31) / 16 = 8 paragraphs, or 128
    // bytes, enough for the 116 wanted.
    if (pc_dos_allocate((WORD)((wSize + 16 + 15) / 16), &wSegment, &wLargest) != 0) {
        errno = ENOMEM;
        return -1;
    }
    pc_mem_write(pc_mem_address(wSegment, 0), abtCopy, wSize);
    pEnvTail->wSegment = wSegment;
    pEnvTail->wOffset = 0;
    pEnvTail->wSize = wSize;
    return 0;
}

// Tries to create a swap file in one directory. 0 means pszName and pwHandle are filled in, and 1
// means this directory will not do but another may. Other values are errors from _create, on which
// makeswapfile gives up.
WORD tryswapdir(const char *pszDirectory, DWORD dwSwapSize, char *pszName, WORD *pwHandle)
{
    char szDir[kPathSize];
    if (strlen(pszDirectory) == 2 && HasDriveLetter(pszDirectory)) {
        char szCurrent[kPTDosDirectorySize];
        const BYTE btDrive = (BYTE)(toupper((unsigned char)pszDirectory[0]) - 'A' + 1);
        if (_getcd(btDrive, szCurrent) != 0)
            return 1;
        // A bare drive stands for its current directory. At the root szCurrent is empty, so "c:"
        // becomes "c:\", the three-character form tested for below.
        snprintf(szDir, sizeof szDir, "%s\\%s", pszDirectory, szCurrent);
    } else {
        PTStringCopy(szDir, pszDirectory, sizeof szDir);
        if (!Exists(szDir))
            return 1;
    }
    const size_t nDir = strlen(szDir);
    const bool bRoot = nDir == 3 && HasDriveLetter(szDir) && IsSeparator(szDir[2]);
    if (!IsSeparator(szDir[nDir - 1]) && nDir + 1 < sizeof szDir)
        strcat(szDir, "\\");
    // The name with the largest number must fit the stub's 79 bytes.
    if (strlen(szDir) + strlen("swp") + 5 >= kPTStubNameSize)
        return 1;
    strcat(szDir, "swp");

    WORD wBytesPerCluster = 0, wFreeClusters = 0;
    const BYTE btDrive = HasDriveLetter(szDir) ? (BYTE)(toupper((unsigned char)szDir[0]) - 'A' + 1) : 0;
    if (_dskspace(btDrive, &wBytesPerCluster, &wFreeClusters) != 0 || wBytesPerCluster == 0)
        return 1;
    // Rounded up to whole clusters, with one more outside the root because a subdirectory may
    // itself grow by a cluster. 100000 bytes in 4096-byte clusters need 25, or 26 in a
    // subdirectory.
    const DWORD dwClusters = (dwSwapSize + wBytesPerCluster - 1) / wBytesPerCluster + (bRoot ? 0 : 1);
    if (wFreeClusters < dwClusters)
        return 1;

    // The search ends when the counter comes round to where it began, with every number tried
    // once.
    const WORD wStart = wSwapCounter;
    do {
        const WORD wNumber = wSwapCounter;
        if (++wSwapCounter == 0)
            wSwapCounter = 1;
        char szTry[kPathSize + 8];
        snprintf(szTry, sizeof szTry, "%s%u", szDir, (unsigned)wNumber);
        PTStringCopy(pszName, szTry, kPTStubNameSize);   // it fits: the length was checked above
        if (Exists(pszName))
            continue;
        const WORD wError = _create(pszName, pwHandle);
        if (wError == 0)
            return 0;
        // The name may have been taken since the check above, in which case the next number is
        // tried.
        if (wError != kPcDosFileExists)
            return wError;
    } while (wSwapCounter != wStart);
    return 1;
}

// Uses the current drive's current directory when _swappath is null, otherwise the first entry of
// the list that works. Every failure is reported as EACCES, whatever tryswapdir returned.
INT16 makeswapfile(DWORD dwSwapSize, char *pszName, WORD *pwHandle)
{
    const char chDrive = (char)('a' + _getdrv());
    if (_swappath == nullptr) {
        const char szCurrent[3] = {chDrive, ':', '\0'};
        if (tryswapdir(szCurrent, dwSwapSize, pszName, pwHandle) == 0)
            return 0;
        errno = EACCES;
        return -1;
    }
    for (const char *pszAt = _swappath; *pszAt != '\0';) {
        const char *pszEnd = strchr(pszAt, ';');
        const size_t nLength = pszEnd != nullptr ? (size_t)(pszEnd - pszAt) : strlen(pszAt);
        if (nLength > 0) {
            char szDir[kPathSize];
            size_t nAt = 0;
            // An entry without a drive gets the current one: on drive c, "\tmp" becomes "c:\tmp".
            if (nLength == 1 || pszAt[1] != ':') {
                szDir[nAt++] = chDrive;
                szDir[nAt++] = ':';
            }
            const size_t nCopy = nLength < sizeof szDir - nAt - 1 ? nLength : sizeof szDir - nAt - 1;
            memcpy(szDir + nAt, pszAt, nCopy);
            szDir[nAt + nCopy] = '\0';
            const WORD wResult = tryswapdir(szDir, dwSwapSize, pszName, pwHandle);
            if (wResult == 0)
                return 0;
            if (wResult != 1)
                break;
        }
        pszAt += pszEnd != nullptr ? nLength + 1 : nLength;
    }
    errno = EACCES;
    return -1;
}

// Copies the table and fills in the present handler addresses of the frozen and IRET entries, so
// that _setvect can put them back after the child. The table itself is not changed.
void savevect(tPTSwapVector *pCopy)
{
    memcpy(pCopy, aPTSwapVectors, sizeof aPTSwapVectors);
    for (int i = 0; i < kPTSwapVectorEntries && pCopy[i].btKind != kPTVectorEnd; ++i)
        if (pCopy[i].btKind == kPTVectorFrozen || pCopy[i].btKind == kPTVectorIret)
            _getvect(pCopy[i].btVector, &pCopy[i].wSegment, &pCopy[i].wOffset);
}

// Adds a vector to the table swapspawn works from, or changes the kind of one already there, so a
// vector is not listed twice. Fails with EINVAL for a bad number or kind and ENOMEM when no slot
// is free.
INT16 addvect(INT16 nVector, INT16 nKind)
{
    if (nVector < 0 || nVector > 255 || (nKind != kPTVectorFrozen && nKind != kPTVectorIret)) {
        errno = EINVAL;
        return -1;
    }
    tPTSwapVector *pFree = nullptr;
    for (tPTSwapVector &Entry : aPTSwapVectors) {
        if (Entry.btKind == kPTVectorEnd)
            break;
        if (Entry.btKind == kPTVectorFree) {
            // The free slot is only noted, since the vector may still turn up further on.
            if (pFree == nullptr)
                pFree = &Entry;
        } else if (Entry.btVector == nVector) {
            Entry.btKind = (BYTE)nKind;
            return 0;
        }
    }
    if (pFree == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    pFree->btVector = (BYTE)nVector;
    pFree->btKind = (BYTE)nKind;
    return 0;
}

// Chooses how the child gets its memory, then runs it: no swap if disabled or if _required is met,
// else expanded memory, else a swap file. Returns the child's code from _getrc, or -1 with errno
// set.
INT16 swapspawn(const char *pszPath, const char *const apszArgs[], const char *const apszEnv[])
{
    if (strlen(pszPath) >= kPTStubNameSize) {
        errno = ENAMETOOLONG;
        return -1;
    }
    tPTEnvTail EnvTail;
    if (buildenvtail(apszArgs, apszEnv, &EnvTail) != 0)
        return -1;

    BOOL bNoSwap = _swap != 0;
    BOOL bEmsSwap = FALSE;
    BYTE *pbtMapArea = nullptr;
    char szSwapName[kPTStubNameSize] = "";
    WORD wHandle = 0;
    // Usable only once buildenvtail has succeeded, because it frees the environment block. The map
    // area may still be null, which delete[] accepts.
    auto Fail = [&](int nError) -> INT16 {
        delete[] pbtMapArea;
        pc_dos_free(EnvTail.wSegment);
        errno = nError;
        return -1;
    };

    if (!bNoSwap) {
        if (_useems == 0) {
            // The test is made once and its answer kept for later spawns.
            if (btEmsState == 2)
                btEmsState = _chkems(kEmsDevice, &wEmsMapSize) == 0 ? 0 : 1;
            if (btEmsState == 0) {
                pbtMapArea = new (std::nothrow) BYTE[wEmsMapSize > 0 ? wEmsMapSize : 1];
                if (pbtMapArea == nullptr)
                    return Fail(ENOMEM);
            }
        }
        DWORD dwSwapSize = 0, dwTotal = 0;
        const WORD wSize = _xsize(pc_dos_get_psp(), &dwSwapSize, &dwTotal);
        if (wSize != 0)
            return Fail(PTSwapCodeToErrno(wSize));
        // Signed 64-bit, so a shortfall goes negative and fails the comparison instead of wrapping
        // to a huge number.
        const int64_t llSpare = (int64_t)dwTotal - (int64_t)dwSwapSize - 272;
        if (_required != 0 && (int64_t)_required * 1024 <= llSpare) {
            bNoSwap = TRUE;
        } else {
            if (pbtMapArea != nullptr) {
                // Expanded memory comes in 16384-byte pages, rounded up: 100000 bytes take 7.
                const WORD wPages = (WORD)((dwSwapSize + 16383) / 16384);
                // If either step fails, bEmsSwap stays FALSE and the swap file is tried next.
                bEmsSwap = _savemap(pbtMapArea) == 0 && _getems(wPages, &wHandle) == 0;
            }
            if (!bEmsSwap && makeswapfile(dwSwapSize, szSwapName, &wHandle) != 0)
                return Fail(EACCES);
        }
    }

    tPTSwapVector aSaved[kPTSwapVectorEntries];
    tPTSwapVector aWork[kPTSwapVectorEntries];
    savevect(aSaved);
    // _xspawn gets a copy of its own, so aSaved still holds the addresses from before the child
    // when _setvect needs them.
    memcpy(aWork, aSaved, sizeof aWork);
    const WORD wCode = _xspawn(pszPath, EnvTail.abtTail, EnvTail.wSegment, EnvTail.wOffset, aWork,
                               bNoSwap, EnvTail.wSize, szSwapName, wHandle);
    _setvect(aSaved);

    INT16 nResult = 0;
    int nError = 0;
    if (wCode == 0) {
        nResult = (INT16)_getrc();
    } else {
        nError = PTSwapCodeToErrno(wCode);
        nResult = -1;
    }
    // A page map that cannot be put back turns even a successful run into a failure.
    if (bEmsSwap && _restmap(pbtMapArea) != 0) {
        nError = EACCES;
        nResult = -1;
    }
    delete[] pbtMapArea;
    pc_dos_free(EnvTail.wSegment);
    // A child code that reads as -1 arrives with nError 0, so errno 0 sets it apart from a failed
    // spawn and the PATH search does not go on.
    if (nResult == -1)
        errno = nError;
    return nResult;
}
