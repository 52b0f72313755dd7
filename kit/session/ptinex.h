// Start-up, shutdown, drop files and EXITINFO.BBS (PTINEX1, PTINEX2).
#pragma once

#include "kit/session/pttypes.h"

// ---- Start-up state (PTINEX1) -------------------------------------------------------
// clang-format off
extern BOOL  bPTInitialized;        // TRUE from the start of pt_init until pt_exit ends
extern BOOL  bCalledFromConfig;     // a configuration reader calls pt_init a second time
extern DWORD dwForcedBPS;           // 1 = no forced speed
extern INT16 nForcedPort;           // -1 = no forced port
extern WORD  wPTNodeNumber;         // node number from a configuration reader; 0xFFFF = none
extern BOOL  bParsedCmdLine;
extern WORD  wPreSetInfo;           // kPTPreSetBPS | kPTPreSetPort, from the command line
extern BOOL  bSysopNameSet;
extern char  szForcedSysopName[40];
extern BOOL  bSystemNameSet;
extern char  szForcedSystemName[40];
extern BOOL  bPromptForUserName;
extern INT32 nStartupUnixTime;      // seconds since 1970 when start-up began
extern DWORD dwFileBPS;             // the speed the drop file gave, written back at exit
extern INT16 nInitialRemaining;     // user_timelimit when the time rules were applied
extern BYTE  btInitialStatusLine;   // first status line when bRAStatus is set
extern BOOL  bAtExitPending;        // the at-exit callback is still to be registered
extern BOOL  bPTPortOpened;         // start-up opened the serial port
// clang-format on

// Raw drop-file lines kept for writing back: 25 heap buffers of 81 bytes.
constexpr int kPTDropFileLines = 25;
constexpr int kPTDropFileLineSize = 81;
extern char *apszDropFileInfo[kPTDropFileLines];

// An optional selector that picks a personality by name; TRUE when it chose one.
typedef BOOL (*tPTSetPersonalityProc)(const char *pszName);
extern tPTSetPersonalityProc pfSetPersonality;
extern char szDesiredPersonality[33];

constexpr WORD kPTPreSetBPS = 0x0001;
constexpr WORD kPTPreSetPort = 0x0002;

// What a caller has until the drop file (a custom one too) says otherwise.
void PTSetCallerDefaults(void);
// Prints "<program>: <message>" (and the help hint after a parsed command line) on
// standard error, logs it where a log file is configured, and tells a caller already on
// the line in plain words. The caller ends the program straight after.
void PTInitError(const char *pszMessage);
// A line of its own before a start-up failure saying what the sysop can do about it, on
// standard error and in the log.
void PTStartUpNote(const char *pszLine);
// Something the sysop must read after the session (a display file that is missing):
// printed on standard error once the sysop's screen is given back, where it stays. The
// same note is kept once.
void PTExitNote(const char *pszLine);
// A start-up failure, logged even before the log is opened, when the door (or its
// configuration file) asked for a log and did not disable it.
void PTLogStartUpFailure(const char *pszText);

// ---- Shutdown state (PTINEX2) -------------------------------------------------------
// clang-format off
extern BOOL  bExitInProgress;       // a nested pt_exit returns at once
extern BOOL  bPreOrExit;            // the program is already ending (at-exit callback)
extern BYTE  btExitReason;          // exit reason minus one, for a log-file component
extern char *szOriginalDir;         // malloc()ed directory to change back to at exit
typedef void (*tPTLogWriteProc)(INT16 nMessage);
typedef void (*tPTLogCloseProc)(INT16 nErrorLevel);
extern tPTLogWriteProc pfLogWrite;
extern tPTLogCloseProc pfLogClose;
// clang-format on
// Closes a session that is still open when the program ends by another road.
void PTAtExitCallback(void);
