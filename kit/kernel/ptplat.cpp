// Timers, time slices, directories, files (PTPLAT).
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "kit/kernel/ptplat.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "pc/idle.h"

// Keeps time in BIOS clock ticks, gives up time slices while waiting, and wraps the DOS directory
// search and file tests. PTPlatInit picks the multitasker once, and PTPlatYield reads that choice
// whenever a wait gives up its slice. A wait loops on PTTimerElapsed, setting a wake-up limit
// before each yield. Directory searches run one entry ahead of the reader, and PTFileAccessMode
// uses such a search as its test for existence.
INT16 PTMultitasker = kPTTaskerNone;

// Durations convert at a flat 55 ms per tick, by integer division: 1000 ms is 18 ticks.
static constexpr INT32 kPTMsPerTick = 55;

static INT32 PTTimerNow(void)
{
    return (INT32)pc_bios_tick_count();
}

// Division drops part ticks, so a duration under 55 ms becomes 0 ticks and ends at the next tick.
void PTTimerStart(tPTTimer* pTimer, tPTMilliSec Duration)
{
    pTimer->lStartTicks = PTTimerNow();
    pTimer->lDurationTicks = (INT32)(Duration / kPTMsPerTick);
}

// The end reading is summed in 64 bits: a start near the top of the signed range must
// not overflow into a past time.
static int64_t PTTimerEnd(const tPTTimer* pTimer)
{
    return (int64_t)pTimer->lStartTicks + pTimer->lDurationTicks;
}

// The end tick itself still counts as running, because the start may have fallen late in its tick.
// Started at tick 100 for 1000 ms, the end is 118 and the timer elapses at 119.
BOOL PTTimerElapsed(const tPTTimer* pTimer)
{
    if (PTTimerNow() > PTTimerEnd(pTimer)) return TRUE;
    // A clock that went back (before the start reading) ends every running timer.
    if (PTTimerNow() < pTimer->lStartTicks) return TRUE;
    return FALSE;
}

// pt_sleep(0) yields once and returns without starting a timer, so the mutual calls between this
// and pt_sleep do not recurse further.
void PTTimerWaitForElapse(const tPTTimer* pTimer)
{
    while (!PTTimerElapsed(pTimer)) {
        PTTimerWake(pTimer);
        pt_sleep(0);
    }
}

void PTTimerWake(const tPTTimer* pTimer)
{
    // Elapsed at the first tick after the end.
    pc_idle_wake_within(pc_clock_ms_until_tick((uint32_t)(PTTimerEnd(pTimer) + 1)));
}

void PTPlatWakeWithin(tPTMilliSec Duration)
{
    pc_idle_wake_within(Duration);
}

// Whole ticks left, in milliseconds: with an end at 118, tick 110 gives 8 * 55 = 440. At the end
// tick this is already 0 while PTTimerElapsed is still FALSE.
tPTMilliSec PTTimerLeft(const tPTTimer* pTimer)
{
    INT32 lNow = PTTimerNow();
    int64_t llEnd = PTTimerEnd(pTimer);
    if (llEnd < lNow || lNow < pTimer->lStartTicks) return 0;
    return (tPTMilliSec)(llEnd - lNow) * kPTMsPerTick;
}

void pt_sleep(tPTMilliSec Duration)
{
    if (!bPTInitialized) pt_init();
    if (Duration == 0) {
        PTPlatYield();
        return;
    }
    tPTTimer Timer;
    PTTimerStart(&Timer, Duration);
    PTTimerWaitForElapse(&Timer);
}

// The order sets the precedence: a DOS major version (low byte) of 10 or more means OS/2 and skips
// the other probes, and Windows, tested last, overrides DESQview.
void PTPlatInit(void)
{
    WORD wVersion = pc_dos_version();
    if ((wVersion & 0xFF) >= 10) {
        PTMultitasker = kPTTaskerOS2;
        return;
    }
    PTMultitasker = kPTTaskerNone;
    if (pc_desqview_get_version() != 0xFF) PTMultitasker = kPTTaskerDESQview;
    BYTE btWindows = pc_windows_enhanced_check();
    if (btWindows != 0x00 && btWindows != 0x80) PTMultitasker = kPTTaskerWindows;
}

void PTPlatYield(void)
{
    switch (PTMultitasker) {
    case kPTTaskerDESQview: pc_desqview_pause(); break;
    case kPTTaskerWindows: pc_windows_release_slice(); break;
    default: pc_dos_idle(); break;
    }
}

// DOS takes an 8-bit exit code, so only the low byte survives: 256 exits as 0.
void PTProcessExit(INT16 nExitCode)
{
    pc_dos_exit((BYTE)nExitCode);
}

// Runs one find service with the handle's find record as the disk transfer area,
// putting the caller's transfer area back after.
template <typename tFind>
static WORD PTDirFind(tPTDirHandle hDir, tFind Find)
{
    BYTE* pbtOldDTA = pc_dos_get_dta();
    // DOS has one current transfer area; left pointing here, later finds would write into this
    // handle's record, even after it is freed.
    pc_dos_set_dta(hDir->abtFindData);
    WORD wResult = Find();
    pc_dos_set_dta(pbtOldDTA);
    return wResult;
}

// On success the handle already holds the first match and belongs to the caller until PTDirClose.
// On failure *phDir is left untouched, and a failed find gives kPTRCNotFound whatever the DOS
// error was.
tPTResult PTDirOpen(const char* pszPattern, WORD wAttributes, tPTDirHandle* phDir)
{
    if (phDir == nullptr) return kPTRCUnsupported;
    tPTDirHandle hDir = (tPTDirHandle)calloc(1, sizeof(tPTDirHandleRecord));
    if (hDir == nullptr) return kPTRCNoMemory;
    hDir->bNoMore = FALSE;
    WORD wResult = PTDirFind(hDir, [&] { return pc_dos_find_first(pszPattern, wAttributes); });
    if (wResult != 0) {
        free(hDir);
        return kPTRCNotFound;
    }
    *phDir = hDir;
    return kPTRCSuccess;
}

static WORD PTDirWord(const BYTE* pbt)
{
    return (WORD)(pbt[0] | (pbt[1] << 8));
}

// Converts the match already in the record, then fetches the next one. The last entry therefore
// still returns success, and the call after it returns kPTRCNoMoreEntries.
tPTResult PTDirRead(tPTDirHandle hDir, tPTDirEntry* pEntry)
{
    if (hDir == nullptr || pEntry == nullptr) return kPTRCUnsupported;
    if (hDir->bNoMore) return kPTRCNoMoreEntries;
    const BYTE* pbtFind = hDir->abtFindData;
    char szName[13];
    memcpy(szName, pbtFind + kPcDosFindNameOffset, sizeof(szName));
    szName[sizeof(szName) - 1] = '\0';
    PTStringCopy(pEntry->szFileName, szName, 13);
    pEntry->wAttributes = pbtFind[kPcDosFindAttrOffset];
    pEntry->dwFileSize = (DWORD)PTDirWord(pbtFind + kPcDosFindSizeOffset) |
                         ((DWORD)PTDirWord(pbtFind + kPcDosFindSizeOffset + 2) << 16);
    WORD wTime = PTDirWord(pbtFind + kPcDosFindTimeOffset);
    WORD wDate = PTDirWord(pbtFind + kPcDosFindDateOffset);
    struct tm TimeStruct;
    memset(&TimeStruct, 0, sizeof(TimeStruct));
    // DOS packs seconds in units of two, then minutes, then hours: 6C8Fh is 13:36:30.
    TimeStruct.tm_sec = (wTime & 0x1F) * 2;
    TimeStruct.tm_min = (wTime >> 5) & 0x3F;
    TimeStruct.tm_hour = (wTime >> 11) & 0x1F;
    TimeStruct.tm_mday = wDate & 0x1F;
    TimeStruct.tm_mon = ((wDate >> 5) & 0x0F) - 1;
    // DOS counts years from 1980 and struct tm from 1900, hence the 80.
    TimeStruct.tm_year = 80 + ((wDate >> 9) & 0x7F);
    TimeStruct.tm_isdst = -1;
    pEntry->LastWriteTime = (INT32)mktime(&TimeStruct);
    // Must follow the conversion above, since the next find overwrites the record.
    if (PTDirFind(hDir, [] { return pc_dos_find_next(); }) != 0) hDir->bNoMore = TRUE;
    return kPTRCSuccess;
}

void PTDirClose(tPTDirHandle hDir)
{
    free(hDir);
}

static BOOL PTIsDriveRoot(const char* pszName)
{
    if (strcmp(pszName, "\\") == 0) return TRUE;
    return strlen(pszName) == 3 && pszName[1] == ':' && pszName[2] == '\\';
}

// A drive root has no directory entry to search for, so its attributes are asked for instead, and
// only mode 0 can succeed on it.
BOOL PTFileAccessMode(const char* pszFilename, INT16 nAccessMode)
{
    if (pszFilename == nullptr) return TRUE;
    if (PTIsDriveRoot(pszFilename)) {
        if (nAccessMode != 0) return TRUE;
        WORD wAttributes = 0;
        return pc_dos_get_attributes(pszFilename, &wAttributes) != 0;
    }
    tPTDirHandle hDir = nullptr;
    // 31h admits read-only, directory and archive entries but not the hidden or system bits.
    if (PTDirOpen(pszFilename, 0x31, &hDir) != kPTRCSuccess) return TRUE;
    PTDirClose(hDir);
    // The other modes are tried by opening the file. Mode 2 uses append, which does not truncate
    // existing contents.
    if (nAccessMode == 0) return FALSE;
    // clang-format off
    const char* pszMode = (nAccessMode == 2) ? "a" : (nAccessMode == 4) ? "r" : "r+";
    // clang-format on
    FILE* pfFile = pc_crt_fopen(pszFilename, pszMode);
    if (pfFile == nullptr) return TRUE;
    fclose(pfFile);
    return FALSE;
}

// The caller's file position is put back after the seek to the end.
INT32 PTFileSize(FILE* pfFile)
{
    long lPosition = ftell(pfFile);
    fseek(pfFile, 0, SEEK_END);
    long lSize = ftell(pfFile);
    fseek(pfFile, lPosition, SEEK_SET);
    return (INT32)lSize;
}
