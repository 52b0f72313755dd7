// Quillet's globals and functions, shared with its tests.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <portico/portico.h>

extern const char *pszMessageFilename;
extern const char *pszInfoFilename;
// Sets both names as this directory spells them: a file that is missing takes the
// letter case of the other one the BBS wrote ("msginf" there: "msgtmp").
void SpellMessageFiles(void);

extern BYTE btTextColor, btTopBarLeftColor, btTopBarCenterColor, btTopBarRightColor;
extern BYTE btFieldNameColor, btFieldContentsColor, btFlagColor, btSeparatorColor;
extern BYTE abtWindowColor[2], btBarColor, abtTopLine[2], abtBottomLine[2];
extern BYTE btBarLine, btScrollDistance;
extern BYTE btShellWindowTitle, btShellWindowBoarder, btShellWindowText;

extern char szMessageFrom[36];
extern char szMessageTo[36];
extern char szMessageSubject[73];
extern WORD unMessageNum;
extern char szAreaName[41];
extern BOOL bPrivate;
extern BOOL bSave;
extern char szLine[300];
extern BOOL bTextTooLong;
extern BOOL bTextHadNul;
// Cancel asks first when it would lose the caller's changes (ConfirmCancel).
extern BOOL bConfirmCancel;
// The text as the BBS left it in the message file (a reply's quoted text), whatever the
// editor holds now.
extern std::string sOriginalText;

extern BYTE btCursorWindow;
extern int anCursorCol[2], anCursorLine[2], anWordLength[2];
extern char aszCurrentWord[2][81];
extern BYTE abtScreenBuffer[kPTSavedScreenSize];
extern tPTWindowRecord *pShellWindow;
extern INT16 nPreShellRow, nPreShellColumn;

// The whole program: name it, take the command line, start the kit, edit once, end.
int QuilletMain(int argc, char *argv[]);
void EditFile(const char *pszFilename);
void LoadFile(const char *pszFilename, char **ppszFileContents, size_t *pBufferSize);
// The savers replace their file as a whole; FALSE (errno saying why) when they could not.
BOOL SaveFile(const char *pszFilename, const char *pszFileContents);
void LoadMessageInfo(const char *pszFilename);
// One header line, whole, into *psWhole; its first SizeOfDest - 1 characters into the
// field. FALSE (and an empty field) when the file has no more lines.
BOOL ReadLine(FILE *pFile, char *pszDest, int SizeOfDest, std::string *psWhole);
BOOL SaveMessageInfo(const char *pszFilename);
void DisplayPrivateFlag(void);

tPTEditMenuResult MenuFunction(void *pEditor);
// Quillet's own quillet.cfg keywords (the kit's reader hands over those it does not know).
void QuilletConfigKeyword(const char *pszKeyword, const char *pszValue);
// Writes the caller's draft now, unless the message was sent or cancelled or the text is
// as it started. Safe to call from any ending of the call that runs in the main flow.
void QuilletKeepDraft(void);

void FullScreenChat(void);
void ChatNewLine(void);
void DisplayShellWindow(void);
void RemoveShellWindow(void);

// ---- Taglines and the signature ---------------------------------------------------------
// The files the configuration names: TaglineFile and SignatureFile are taken (TRUE).
extern std::string sTaglineFile;
extern std::string sSignatureFile;
BOOL TaglineConfigKeyword(const char *pszKeyword, const char *pszValue);
// One tagline per line, control characters taken out, blank lines skipped; at most 5,000.
std::vector<std::string> LoadTaglines(const std::string &sFile);
// Up to 10 lines, control characters taken out, %NAME% the caller's name; "" for none.
std::string LoadSignature(const std::string &sFile, const char *pszName);
bool HasTagline(const std::string &sText);
bool HasSignature(const std::string &sText, const std::string &sSignature);
// The text with the signature after a blank line and then "... " and the tagline after
// another, each only when given and not there already.
std::string ComposeMessage(const std::string &sText, const std::string &sSignature, const std::string &sTagline);
// "Add a tagline? [Y/n/R]": 'Y', 'N' or 'R'.
char AskAddTagline(void);
// The list window: the tagline picked, or -1 for none.
int PickTagline(const std::vector<std::string> &asTaglines);
// What Send saves: the text, signed and with a tagline as the caller chooses.
std::string MessageToSend(const char *pszText);
