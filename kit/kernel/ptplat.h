// Timers, time slices, directories, files (PTPLAT).
#pragma once

#include <cstdio>

#include "kit/session/pttypes.h"

// A timer counts BIOS clock ticks of about 55 ms.
struct tPTTimer {
    INT32 lStartTicks;
    INT32 lDurationTicks;
};

enum : INT16 {
    kPTTaskerNone = 0,
    kPTTaskerDESQview = 1,
    kPTTaskerWindows = 2,
    kPTTaskerOS2 = 3,
};
extern INT16 PTMultitasker;

inline constexpr size_t kPTFindDataSize = 43;

struct tPTDirHandleRecord {
    BOOL bNoMore;
    BYTE abtFindData[kPTFindDataSize];   // the DOS find record (the search's DTA)
};
typedef tPTDirHandleRecord* tPTDirHandle;

// clang-format off
struct tPTDirEntry {
    char  szFileName[13];
    WORD  wAttributes;
    INT32 LastWriteTime;  // seconds since 1970
    DWORD dwFileSize;
};
// clang-format on

// DOS attribute bits for PTDirOpen.
// clang-format off
enum : WORD {
    kPTDirAttrReadOnly  = 0x01,
    kPTDirAttrHidden    = 0x02,
    kPTDirAttrSystem    = 0x04,
    kPTDirAttrDirectory = 0x10,
    kPTDirAttrArchive   = 0x20,
};

void        PTTimerStart(tPTTimer* pTimer, tPTMilliSec Duration);
BOOL        PTTimerElapsed(const tPTTimer* pTimer);
void        PTTimerWaitForElapse(const tPTTimer* pTimer);
tPTMilliSec PTTimerLeft(const tPTTimer* pTimer);
// clang-format on

void PTPlatInit(void);
void PTPlatYield(void);
// The next time slice given up ends no later than this many milliseconds from now, or
// than when the timer elapses: a wait that gives up its slices until then asks for this
// before each one, so the door sleeps instead of looking again and again.
void PTPlatWakeWithin(tPTMilliSec Duration);
void PTTimerWake(const tPTTimer* pTimer);
[[noreturn]] void PTProcessExit(INT16 nExitCode);

tPTResult PTDirOpen(const char* pszPattern, WORD wAttributes, tPTDirHandle* phDir);
tPTResult PTDirRead(tPTDirHandle hDir, tPTDirEntry* pEntry);
void PTDirClose(tPTDirHandle hDir);

// FALSE when the file can be accessed in the mode (0 exists, 2 write, 4 read,
// other read and write), TRUE when it cannot.
BOOL PTFileAccessMode(const char* pszFilename, INT16 nAccessMode);
INT32 PTFileSize(FILE* pfFile);
