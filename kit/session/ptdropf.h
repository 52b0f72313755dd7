// Drop files: finding the door information file the BBS left, reading every text
// format into the control record, and writing the changed members back at exit.
#pragma once

#include "kit/session/pttypes.h"

// Number of candidate names searched for, in the order they are matched.
constexpr INT16 kPTDropFileCandidates = 13;

extern char szDropFilePath[kPTMaxPath];      // full path of the drop file found
extern char szExitinfoBBSPath[kPTMaxPath];   // directory it was found in (EXITINFO.BBS, DORINFO1.DEF)
extern BYTE btDoorSYSLock;                   // DOOR.SYS line 5: 0 a number, 1 "N", 2 "Y"
extern BOOL bIsSysop;                        // CHAIN.TXT sysop flags, kept for writing back
extern BOOL bIsCoSysop;
extern char szDropFileLine[256];     // line buffer of the readers
extern BOOL bDropFileScreenLength;   // the file read had the caller's screen length

// Start-up: find the drop file and read it. TRUE on success; on failure pt_info_type is
// left as start-up set it.
BOOL PTReadDropFile(void);

// Shutdown: write back the file that was read (EXITINFO.BBS first when one was read,
// then the text drop file), with the members as they are now. bHangUp is recorded in
// the long EXITINFO.BBS form's hang-up byte. A text drop file changes only in the lines
// whose members differ from when PTDropFileMarkUnchanged last ran; the others come back
// byte for byte, with the file's own line ends, its lines beyond those the format
// knows and its final Ctrl-Z. FALSE when a file could not be written.
BOOL PTWriteDropFile(BOOL bHangUp = FALSE);

// The members as they are now count as what the text drop file says (the reader calls
// it; start-up again once it has filled in its defaults), so that only what the session
// changes from here is written back.
void PTDropFileMarkUnchanged(void);
// A drop file reached through a link that leads elsewhere (to another owner's file, or
// to no plain file) is refused: TRUE, and the sysop is told which and why.
BOOL PTDropFileLinkRefused(const char *pszPath);

// Searches info_path, the current directory and the directories named by the RA, QUICK,
// PCB and BBS environment variables for the names; returns the index of the file found
// or -1. pszPath receives the full path (kPTMaxPath bytes), pszDirectory (when not null)
// the directory as it was searched.
INT16 PTSearchForDropFile(const char *const *papszNames, INT16 nCount, char *pszPath,
                          char *pszDirectory);

// The node's DORINFO name: DORINFO0.DEF..DORINFO9.DEF, DORINFOA.DEF..DORINFOZ.DEF for
// nodes 10 to 35, DORINFO1.DEF above that. pszName has room for 13 bytes.
void PTMakeDorinfoName(char *pszName, WORD wNode);
