// Drafts: the caller's text kept beside the BBS's files while a message is written, so
// that a call that ends before Send loses nothing. One file per caller in the draft
// directory, written whole (never half a draft) and readable by its owner only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <portico/portico.h>

// Settings (the configuration's DraftDirectory, DraftDays, DraftInterval). An empty
// directory keeps no drafts.
extern std::string sDraftDirectory;
extern INT16 nDraftDays;       // older drafts are removed at start; 0 keeps them all
extern INT16 nDraftInterval;   // seconds between drafts while the text changes

struct tDraft {
    int64_t nSaved = 0;                    // seconds since 1970
    char szSaved[17] = "";                 // the local time, "YYYY-MM-DD HH:MM"
    std::array<std::string, 6> asHeader;   // the message header's six lines
    std::string sText;
};

// $XDG_STATE_HOME/quillet/drafts, else $HOME/.local/state/quillet/drafts; empty when
// neither variable names an absolute directory.
std::string DraftDefaultDirectory(void);
// A file of the caller's own (a draft, a word list): the name's letters and digits in
// lower case and every other character '_' ("" gives "_"), so no name can reach
// outside its directory; a name with anything but letters, digits and blanks gets its
// hash too, so that no two callers' names make the same file.
std::string CallerFileName(const char *pszCallerName);
// The caller's draft file's name.
std::string DraftFileName(const char *pszCallerName);

// Writes the draft to the file (the directory made, mode 0700, when missing; a new file
// mode 0600): 0, or why not (an errno).
int DraftWrite(const std::string &sPath, const tDraft &Draft);
// Reads a draft; FALSE when there is none or the file is not a whole draft.
BOOL DraftRead(const std::string &sPath, tDraft *pDraft);
void DraftRemove(const std::string &sPath);
// Removes the drafts in the directory last written more than nDays days before nNow,
// and what a write killed in the middle left of this file.
void DraftTidy(const std::string &sPath, INT16 nDays, int64_t nNow);
// The number of lines of a text (a last line without its line feed counts).
WORD DraftLineCount(const std::string &sText);

// Signals that end the door (SIGTERM, and SIGHUP with bHangUpToo): from the moment this
// is called each one is only noted, and the next kernel run keeps the draft (pfKeep) and
// then ends the door as the signal asks. A signal the door was started to ignore stays
// ignored; a second one while the first waits ends the door at once. (With a caller on
// the line SIGHUP is the carrier dropping, whose ending keeps the draft as any other.)
void DraftCatchEndingSignals(tPTHookProc pfKeep, BOOL bHangUpToo);
// Called from the kernel's hook: acts on a signal that was noted. TRUE when there was one
// (it does not return then, unless the signal's action lets the door go on).
BOOL DraftEndingSignalPending(void);
