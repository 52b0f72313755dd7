// Quillet: the full-screen message editor that the BBS runs when a caller writes or
// answers a message. The BBS leaves the text in "MSGTMP." and the header in "MSGINF.";
// both are written back only when the caller chooses to send.
#include "app/quillet.h"
#include "app/spell.h"
#include "app/spellcheck.h"
#include "app/quote.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <portico/portico.h>
#include "app/draft.h"
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstat.h"
#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/dos.h"

// ---- Settings ------------------------------------------------------------------------
const char *pszMessageFilename = "MSGTMP.";
const char *pszInfoFilename = "MSGINF.";

namespace {
// The names as this directory spells them (see SpellMessageFiles).
char szMessageName[8] = "MSGTMP.";
char szInfoName[8] = "MSGINF.";

bool FileExists(const char *pszName)
{
    uint16_t wAttributes = 0;
    return pc_dos_get_attributes(pszName, &wAttributes) == 0;
}

// The file the BBS wrote is spelt on disk in lower case.
bool SpeltInLowerCase(const char *pszName)
{
    char szHost[4096];
    if (!FileExists(pszName) || !pc_dos_resolve_path(pszName, szHost, sizeof szHost))
        return false;
    const char *pszBase = strrchr(szHost, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : szHost;
    bool bLetter = false;
    for (; *pszBase != '\0'; ++pszBase) {
        if (isupper((unsigned char)*pszBase))
            return false;
        bLetter = bLetter || islower((unsigned char)*pszBase);
    }
    return bLetter;
}

void LowerCase(char *psz)
{
    for (; *psz != '\0'; ++psz)
        *psz = (char)tolower((unsigned char)*psz);
}
}   // namespace

void SpellMessageFiles(void)
{
    PTStringCopy(szMessageName, "MSGTMP.", sizeof szMessageName);
    PTStringCopy(szInfoName, "MSGINF.", sizeof szInfoName);
    // Where the BBS wrote one of the two in lower case, a missing one is made so too:
    // a BBS on a case-sensitive file system looks for the name it writes.
    if (!FileExists(szMessageName) && SpeltInLowerCase(szInfoName))
        LowerCase(szMessageName);
    if (!FileExists(szInfoName) && SpeltInLowerCase(szMessageName))
        LowerCase(szInfoName);
    pszMessageFilename = szMessageName;
    pszInfoFilename = szInfoName;
}

BYTE btTextColor = 0x03;
BYTE btTopBarLeftColor = 0x74;
BYTE btTopBarCenterColor = 0x7F;
BYTE btTopBarRightColor = 0x71;
BYTE btFieldNameColor = 0x0E;
BYTE btFieldContentsColor = 0x0A;
BYTE btFlagColor = 0x0F;
BYTE btSeparatorColor = 0x10;
BYTE abtWindowColor[2] = {0x0B, 0x0C};
BYTE btBarColor = 0x70;
BYTE abtTopLine[2] = {13, 1};
BYTE abtBottomLine[2] = {23, 11};
BYTE btBarLine = 12;
BYTE btScrollDistance = 2;
BYTE btShellWindowTitle = 0x7F;
BYTE btShellWindowBoarder = 0x70;
BYTE btShellWindowText = 0x74;

// ---- The message header --------------------------------------------------------------
char szMessageFrom[36];
char szMessageTo[36];
char szMessageSubject[73];
WORD unMessageNum;
char szAreaName[41];
BOOL bPrivate;
BOOL bSave;
char szLine[300];

// Largest text the editor can hold: its character count is 16-bit and the block keeps
// one more byte for the terminator.
static constexpr size_t kMaxTextLength = 65534;

// Set by LoadFile when the text file holds more than the editor can, and when it held
// NUL bytes (loaded as spaces).
BOOL bTextTooLong;
BOOL bTextHadNul;

BOOL bConfirmCancel = TRUE;
std::string sOriginalText;

// What MSGINF held: each of the six lines whole (and whether it was there at all), what
// the header globals made of them, and whatever follows line 6. A line whose field the
// session did not change is written back exactly as the BBS wrote it.
namespace {
constexpr int kHeaderLines = 6;
struct tHeaderFile {
    std::array<std::string, kHeaderLines> asLine;
    std::array<bool, kHeaderLines> abPresent{};
    std::array<std::string, kHeaderLines> asAsRead;
    std::string sRest;
};
tHeaderFile HeaderFile;

// The header globals as SaveMessageInfo writes them, one line each.
std::array<std::string, kHeaderLines> HeaderAsText(void)
{
    return {szMessageFrom, szMessageTo, szMessageSubject, std::to_string(unMessageNum),
            szAreaName, bPrivate ? "YES" : "NO"};
}
}   // namespace

// Errorlevels: reason 1 (the door could not start) is 7, every other exit as the kit has
// them (carrier lost 1, sysop hang-up or lock-out 2, time used up 3, inactivity 4, back
// to the BBS 5, ended without closing the session 6); a sent or cancelled message is 0.
static constexpr BYTE abtErrorLevels[8] = {1, 7, 1, 2, 3, 4, 5, 6};
// The caller's terminal has neither ANSI nor AVATAR codes: nothing could be edited, and
// the BBS must not take the call for a sent or cancelled message.
static constexpr INT16 kTerminalRefused = 8;


// ---- Quillet's own configuration keywords ----------------------------------------------

// The drafts' and Cancel's keywords; FALSE for a keyword that is none of them.
static BOOL DraftConfigKeyword(const char *pszKeyword, const char *pszValue)
{
    auto Is = [pszKeyword](const char *pszName) {
        for (const char *pch = pszKeyword;; ++pch, ++pszName) {
            if (toupper((unsigned char)*pch) != toupper((unsigned char)*pszName)) return false;
            if (*pch == '\0') return true;
        }
    };
    long lValue = 0;
    if (Is("ConfirmCancel")) {
        pt_config_flag(pszValue, &bConfirmCancel);
    } else if (Is("DraftDirectory")) {
        // Empty keeps no drafts; a relative name would depend on where the BBS starts us.
        if (pszValue[0] != '\0' && pszValue[0] != '/')
            pt_config_report("expects a full directory name (from /), or nothing to keep no drafts, not", pszValue);
        else
            sDraftDirectory = pszValue;
    } else if (Is("DraftDays")) {
        if (pt_config_number(pszValue, 0, 3650, &lValue))
            nDraftDays = (INT16)lValue;
    } else if (Is("DraftInterval")) {
        if (pt_config_number(pszValue, 1, 3600, &lValue))
            nDraftInterval = (INT16)lValue;
    } else {
        return FALSE;
    }
    return TRUE;
}

void QuilletConfigKeyword(const char *pszKeyword, const char *pszValue)
{
    if (!QuoteConfigKeyword(pszKeyword, pszValue) && !TaglineConfigKeyword(pszKeyword, pszValue) &&
        !DraftConfigKeyword(pszKeyword, pszValue) && !SpellConfigKeyword(pszKeyword, pszValue))
        pt_config_report("not a keyword:", pszKeyword);
}

// ---- Drafts ---------------------------------------------------------------------------

// The file being edited, and its text as the editor holds it now (the editor may move
// the block as the text grows). Send saves from the menu, so that when the save fails
// the caller is still in the editor, the cursor where it was; drafts are taken from it.
static const char *pszEditFilename;
static char *pszEditText;

namespace {
std::string sDraftPath;   // this caller's draft; empty: none are kept
std::string sLastDraft;   // the text the draft file holds, as far as this run knows
BOOL bDraftOnDisk;        // a draft of this caller's is kept (the file is there)
BOOL bDraftOurs;          // and this run wrote it: an earlier call's draft is gone
BOOL bDraftSettled;       // sent or cancelled: the draft is gone and stays gone
tPTTimer DraftTimer;
int64_t nDraftLookedAt;   // when the draft was last looked at (unix seconds)
tPTHookProc pfDoorKernelHook;
tPTHookProc pfDoorBeforeExit;
}   // namespace

void QuilletKeepDraft(void)
{
    if (sDraftPath.empty() || pszEditText == nullptr || bDraftSettled)
        return;
    // Back to the text as it started (undone, say): a draft this run wrote holds only
    // words the caller took back.
    if (sOriginalText == pszEditText) {
        if (bDraftOnDisk && bDraftOurs) {
            DraftRemove(sDraftPath);
            bDraftOnDisk = FALSE;
            bDraftOurs = FALSE;
        }
        return;
    }
    if (bDraftOnDisk && sLastDraft == pszEditText)
        return;
    tDraft Draft;
    Draft.nSaved = pc_clock_unix_time();
    pc_dos_datetime Local{};
    if (pc_clock_local(Draft.nSaved, &Local)) {
        char szSaved[48];
        snprintf(szSaved, sizeof szSaved, "%04u-%02u-%02u %02u:%02u", (unsigned)Local.year,
                 (unsigned)Local.month, (unsigned)Local.day, (unsigned)Local.hour, (unsigned)Local.minute);
        PTStringCopy(Draft.szSaved, szSaved, sizeof Draft.szSaved);
    }
    Draft.asHeader = HeaderFile.asLine;
    Draft.sText = pszEditText;
    // A draft that cannot be written now (a full disk) is tried again at the next turn.
    if (DraftWrite(sDraftPath, Draft) == 0) {
        sLastDraft = Draft.sText;
        bDraftOnDisk = TRUE;
        bDraftOurs = TRUE;
    }
}

// Sent, or cancelled when asked: the draft has done its work.
static void SettleDraft(void)
{
    if (!sDraftPath.empty() && bDraftOnDisk)
        DraftRemove(sDraftPath);
    bDraftOnDisk = FALSE;
    bDraftSettled = TRUE;
}

static void DraftKernelHook(void)
{
    if (pfDoorKernelHook != nullptr)
        pfDoorKernelHook();
    DraftEndingSignalPending();
    if (pszEditText != nullptr && PTTimerElapsed(&DraftTimer)) {
        PTTimerStart(&DraftTimer, (tPTMilliSec)nDraftInterval * 1000);
        nDraftLookedAt = pc_clock_unix_time();
        QuilletKeepDraft();
    }
    // The ending signals end the wait themselves; the next draft is due only once a key
    // may have changed the text since it was last looked at. A door hook of its own keeps
    // the kernel's pace.
    if (pfDoorKernelHook != nullptr)
        return;
    const BOOL bKeyAfterLook = PTInQueueGetLastActivity(hPTInputQueue) >= nDraftLookedAt;
    pt_kernel_hook_wake_within(pszEditText != nullptr && bKeyAfterLook ? PTTimerLeft(&DraftTimer)
                                                                       : kPTNoTimeout);
}

static void DraftBeforeExit(void)
{
    QuilletKeepDraft();
    if (pfDoorBeforeExit != nullptr)
        pfDoorBeforeExit();
}

// Text from a file shown to the caller: its control characters as '?'.
static std::string Shown(const std::string &s, size_t nMax)
{
    std::string sShown = s.substr(0, nMax);
    for (char &ch : sShown)
        if ((unsigned char)ch < 0x20 || ch == 0x7F)
            ch = '?';
    return sShown;
}

// A question in a window across the middle of the screen, its words wrapped to the
// window. y or Y answers yes, n or N no, Enter gives bEnter; any other key gives
// bOthers, or with bOthersIgnored is waited past (Escape is no then).
static BOOL AskQuestion(const std::string &sQuestion, BOOL bEnter, BOOL bOthers, BOOL bOthersIgnored)
{
    constexpr size_t kWidth = 70;
    std::vector<std::string> asLines;
    std::string sRest = sQuestion;
    while (!sRest.empty()) {
        size_t nCut = sRest.size();
        if (nCut > kWidth) {
            nCut = sRest.rfind(' ', kWidth);
            if (nCut == std::string::npos || nCut == 0)
                nCut = kWidth;
        }
        asLines.push_back(sRest.substr(0, nCut));
        sRest.erase(0, nCut);
        if (!sRest.empty() && sRest[0] == ' ')
            sRest.erase(0, 1);
    }
    size_t nWidth = 0;
    for (const std::string &sLine : asLines)
        nWidth = std::max(nWidth, sLine.size());
    const INT16 nTop = (INT16)(11 - asLines.size() / 2);
    const INT16 nLeft = (INT16)((80 - (nWidth + 4)) / 2 + 1);
    const INT16 nOldAttrib = pt_control.pt_cur_attrib;
    tPTWindowRecord *pWindow =
        pt_window_create(nLeft, nTop, (INT16)(nLeft + nWidth + 3), (INT16)(nTop + asLines.size() + 1), nullptr,
                         pt_control.pt_menu_border_col, pt_control.pt_menu_title_col, pt_control.pt_menu_text_col, 0);
    pt_set_attrib(pt_control.pt_menu_text_col);
    for (size_t i = 0; i < asLines.size(); ++i) {
        pt_set_cursor((INT16)(nTop + 1 + i), (INT16)(nLeft + 2));
        pt_disp(asLines[i].c_str(), (INT16)asLines[i].size(), TRUE);
    }
    BOOL bAnswer = bOthers;
    for (;;) {
        tPTInputEvent Event{};
        if (!pt_get_input(&Event, kPTNoTimeout, 0)) {
            if (hPTInputQueue == nullptr)
                break;   // the session ended meanwhile
            continue;
        }
        const BOOL bCharacter = Event.nType == kPTEventCharacter;
        const BYTE ch = Event.chCode;
        if (bCharacter && (ch == 'y' || ch == 'Y')) {
            bAnswer = TRUE;
            break;
        }
        if (bCharacter && (ch == 'n' || ch == 'N' || (bOthersIgnored && ch == 0x1B))) {
            bAnswer = FALSE;
            break;
        }
        if (bCharacter && ch == '\r') {
            bAnswer = bEnter;
            break;
        }
        if (!bOthersIgnored) {
            bAnswer = bOthers;
            break;
        }
    }
    if (pWindow != nullptr)
        pt_window_remove(pWindow);
    pt_set_attrib(nOldAttrib);
    return bAnswer;
}

// Before editing: a draft this caller left is offered. TRUE with its text in *psText
// when the caller takes it.
static BOOL OfferDraft(std::string *psText)
{
    tDraft Draft;
    if (sDraftPath.empty() || !DraftRead(sDraftPath, &Draft))
        return FALSE;
    bDraftOnDisk = TRUE;
    const WORD wLines = DraftLineCount(Draft.sText);
    char szLines[24];
    snprintf(szLines, sizeof szLines, wLines == 1 ? "(%u line)" : "(%u lines)", (unsigned)wLines);
    const std::string sQuestion = "You have an unsent message to " + Shown(Draft.asHeader[1], 35) + ", \"" +
                                  Shown(Draft.asHeader[2], 72) + "\", from " + Shown(Draft.szSaved, 16) + " " +
                                  szLines + ". Restore it? [Y/n]";
    // Asked before the editor draws anything: the kit's opening line (and whatever the
    // caller's terminal showed before) goes first, on both screens.
    pt_clr_scr();
    if (!AskQuestion(sQuestion, TRUE, FALSE, TRUE))
        return FALSE;
    sLastDraft = Draft.sText;
    *psText = std::move(Draft.sText);
    return TRUE;
}

int QuilletMain(int argc, char *argv[])
{
    PTStringCopy(pt_control.pt_prog_name, "Quillet", sizeof pt_control.pt_prog_name);
    PTStringCopy(pt_control.pt_prog_version, "Version 1.00", sizeof pt_control.pt_prog_version);
    PTStringCopy(pt_control.pt_prog_copyright, "(C) 2026 The Quillet developers",
                 sizeof pt_control.pt_prog_copyright);

    memcpy(pt_control.pt_errorlevel, abtErrorLevels, sizeof abtErrorLevels);
    pt_control.pt_start_failed = "The editor could not start; please tell the sysop.";
    pt_parse_cmd_line(argc, argv);
    pt_control.pt_default_personality = pdef_ra;
    // quillet.cfg (or the file -C names) may change these, the chat colours among them.
    pt_control.pt_config_file = pt_read_config_file;
    pt_control.pt_config_function = QuilletConfigKeyword;
    sDraftDirectory = DraftDefaultDirectory();
    pt_control.pt_chat_color1 = abtWindowColor[1];
    pt_control.pt_chat_color2 = abtWindowColor[0];
    pt_init();
    abtWindowColor[0] = pt_control.pt_chat_color2;
    abtWindowColor[1] = pt_control.pt_chat_color1;

    pt_control.pt_cbefore_chat = FullScreenChat;
    pt_control.pt_after_chat = nullptr;
    pt_control.pt_cbefore_shell = DisplayShellWindow;
    pt_control.pt_cafter_shell = RemoveShellWindow;
    pt_control.pt_before_shell = nullptr;
    pt_control.pt_after_shell = nullptr;

    // Every way the call can end keeps the caller's draft: the kit's own ends (carrier,
    // SIGHUP from the BBS while a caller is on the line, time, inactivity, the sysop's
    // keys) through the before-exit hook; SIGTERM, and SIGHUP in local mode, which are
    // only noted when they come, at the next kernel run.
    pfDoorKernelHook = pt_control.pt_ker_exec;
    pt_control.pt_ker_exec = DraftKernelHook;
    pfDoorBeforeExit = pt_control.pt_before_exit;
    pt_control.pt_before_exit = DraftBeforeExit;
    DraftCatchEndingSignals(QuilletKeepDraft, pt_control.baud == 0);

    SpellMessageFiles();
    // The BBS's message files are read and replaced only where the BBS keeps them: a link
    // to another owner's file (or to no plain file) is refused.
    const std::pair<const char *, const char *> aFiles[] = {{pszMessageFilename, "MSGTMP"},
                                                            {pszInfoFilename, "MSGINF"}};
    for (const auto &[pszName, pszShown] : aFiles) {
        if (const char *pszWhy = pc_crt_link_refusal(pszName)) {
            const std::string sWhy = std::string(pszShown) + " is " + pszWhy + "; refused";
            pt_start_failure(sWhy.c_str());
        }
    }
    EditFile(pszMessageFilename);

    pt_exit(0, FALSE);
    return 0;
}

void DisplayPrivateFlag(void)
{
    pt_disp_str(bPrivate ? "(Private)" : "         ");
}

static void DrawHeader(void)
{
    pt_clr_scr();

    pt_set_cursor(1, 1);
    pt_set_attrib(btTopBarLeftColor);
    pt_disp_str(" \xFE ");
    pt_disp_str(szAreaName);
    // An 8-bit count: the area name is at most 40 characters, so at least one space.
    pt_repeat(' ', (BYTE)(41 - strlen(szAreaName)));
    pt_set_attrib(btTopBarCenterColor);
    pt_disp_str("[ESC] for Quillet menu       ");
    pt_set_attrib(btTopBarRightColor);
    pt_printf("#%-5u  ", (unsigned)unMessageNum);

    pt_set_cursor(2, 1);
    pt_set_attrib(btFieldNameColor);
    pt_disp_str("Dt: ");
    pt_set_attrib(btFieldContentsColor);
    const pc_dos_datetime now = pc_dos_get_datetime();
    pt_printf("%02d-%02d-%02d %02d:%02d", now.day, now.month, now.year % 100,
              now.hour, now.minute);

    pt_set_cursor(2, 23);
    pt_set_attrib(btFlagColor);
    DisplayPrivateFlag();

    static const struct {
        const char *pszLabel;
        const char *pszValue;
    } aFields[] = {{"By: ", szMessageFrom}, {"To: ", szMessageTo}, {"Re: ", szMessageSubject}};
    INT16 nRow = 3;
    for (const auto &field : aFields) {
        pt_set_cursor(nRow++, 1);
        pt_set_attrib(btFieldNameColor);
        pt_disp_str(field.pszLabel);
        pt_set_attrib(btFieldContentsColor);
        pt_disp_str(field.pszValue);
    }

    pt_set_cursor(6, 1);
    pt_set_attrib(btSeparatorColor);
    pt_clr_line();
}

// Both files are replaced, or neither: 0, or why not (an errno).
static int SaveMessage(const char *pszFilename, const char *pszText)
{
    pc_crt_hold_replacements();
    if (!SaveFile(pszFilename, pszText) || !SaveMessageInfo(pszInfoFilename)) {
        const int nError = errno != 0 ? errno : EIO;
        pc_crt_cancel_replacements();
        return nError;
    }
    return pc_crt_commit_replacements();
}

static void *EditRealloc(void *pBlock, size_t unSize)
{
    void *pNew = realloc(pBlock, unSize);
    if (pNew != nullptr)
        pszEditText = (char *)pNew;
    return pNew;
}

// Send: TRUE once both files are written. Otherwise the caller and the sysop are told
// why, nothing was written, and the text stays to send again or cancel.
static BOOL SendMessage(void)
{
    if (pszEditText == nullptr)
        return TRUE;
    const std::string sMessage = MessageToSend(pszEditText);
    const int nError = SaveMessage(pszEditFilename, sMessage.c_str());
    if (nError == 0) {
        SettleDraft();
        return TRUE;
    }
    const std::string sWhy = std::string("Unable to save the message: ") + pc_crt_error_text(nError) + ".";
    pt_show_notice(sWhy.c_str());
    return FALSE;
}

// The editing area as the edit under way was given it, for the windows over it (the
// editor's own record changes while a window covers part of the area).
static struct {
    INT16 nLeft, nTop, nRight, nBottom;
} EditArea;

static void OpenQuoteWindow(tPTEditState *pEditor)
{
    QuoteWindow(pEditor, EditArea.nLeft, EditArea.nTop, EditArea.nRight, EditArea.nBottom);
}

// Keys the editor leaves to Quillet: Ctrl-Q opens the quote window, Ctrl-W checks the
// spelling.
static tPTEditMenuResult EditKey(tPTEditState *pEditor, const tPTInputEvent *pEvent)
{
    if (pEvent->nType == kPTEventCharacter && pEvent->chCode == 0x11)
        OpenQuoteWindow(pEditor);
    if (pEvent->nType == kPTEventCharacter && pEvent->chCode == 0x17)
        SpellCheck(pEditor);
    return EDIT_MENU_DO_NOTHING;
}

// Smallest window the editor is drawn for.
static constexpr int kLeastColumns = 80;
static constexpr int kLeastRows = 24;

static bool WindowLargeEnough(void)
{
    return pt_control.pt_term_columns >= kLeastColumns && pt_control.pt_term_rows >= kLeastRows;
}

// A smaller window is told so once, in lines that fit it; the editor goes on at Enter,
// or as soon as the window has grown large enough.
static void AskForLargerWindow(void)
{
    if (WindowLargeEnough())
        return;
    char szNotice[160];
    snprintf(szNotice, sizeof szNotice,
             "Your screen is %u x %u; this editor needs %d x %d. Make the window larger, or "
             "press Enter to go on.",
             (unsigned)pt_control.pt_term_columns, (unsigned)pt_control.pt_term_rows,
             kLeastColumns, kLeastRows);
    pt_clr_scr();
    // Words to a line, short of the last column so that no terminal wraps on its own.
    const size_t unWidth = pt_control.pt_term_columns > 1 ? pt_control.pt_term_columns - 1u : 79u;
    std::string sLine;
    const auto Flush = [&sLine] {
        sLine += "\r\n";
        pt_disp_str(sLine.c_str());
        sLine.clear();
    };
    for (const char *psz = szNotice; *psz != '\0';) {
        const char *pszEnd = strchr(psz, ' ');
        const size_t unWord = pszEnd != nullptr ? (size_t)(pszEnd - psz) : strlen(psz);
        if (!sLine.empty() && sLine.size() + 1 + unWord > unWidth)
            Flush();
        if (!sLine.empty())
            sLine += ' ';
        sLine.append(psz, unWord);
        psz += unWord;
        while (*psz == ' ')
            ++psz;
    }
    Flush();
    tPTInputEvent Event;
    while (!WindowLargeEnough()) {
        if (pt_get_input(&Event, 250, 0) && Event.nType == kPTEventCharacter && Event.chCode == '\r')
            break;
    }
}

// The caller's window changed the screen's rows: the header again, and the windows over
// the area get its new rows.
static void RedrawAroundArea(tPTEditState *pEditor)
{
    (void)pEditor;
    EditArea.nBottom = (INT16)(pt_screen_rows() - 2);
    DrawHeader();
    pt_set_attrib(btTextColor);
}

void EditFile(const char *pszFilename)
{
    char *pszBuffer = nullptr;
    size_t BufferSize = 0;

    // What a save killed in the middle left beside the files (the files themselves are
    // whole: old or new).
    pc_crt_remove_stale_temporaries(pszFilename);
    pc_crt_remove_stale_temporaries(pszInfoFilename);

    LoadFile(pszFilename, &pszBuffer, &BufferSize);
    LoadMessageInfo(pszInfoFilename);

    // The original's lines, kept apart from the text; a reply may start with none of it
    // in the text and the quote window open instead.
    QuoteLoadSource(pszFilename, HeaderFile.asLine[1]);
    const BOOL bStartInWindow = QuoteStart == QUOTE_START_WINDOW && !QuoteSourceLines().empty();
    if (bStartInWindow) {
        bTextTooLong = FALSE;
        BufferSize = 0;
    }

    // The text as the editor starts with it, before a draft: what Cancel compares with.
    sOriginalText = pszBuffer != nullptr && BufferSize != 0 ? pszBuffer : "";
    sDraftPath.clear();
    sLastDraft.clear();
    bDraftOnDisk = FALSE;
    bDraftOurs = FALSE;
    bDraftSettled = FALSE;
    if (!sDraftDirectory.empty()) {
        sDraftPath = sDraftDirectory + "/" + DraftFileName(pt_control.user_name);
        DraftTidy(sDraftPath, nDraftDays, pc_clock_unix_time());
    }
    std::string sDraftText;
    BOOL bRestored = FALSE;
    if ((pt_control.user_ansi || pt_control.user_avatar) && OfferDraft(&sDraftText)) {
        char *pszDraft = (char *)malloc(sDraftText.size() + 1);
        if (pszDraft != nullptr) {
            memcpy(pszDraft, sDraftText.c_str(), sDraftText.size() + 1);
            free(pszBuffer);
            pszBuffer = pszDraft;
            BufferSize = sDraftText.size();
            bTextTooLong = FALSE;   // the draft is the caller's own text: no word on the BBS's
            bTextHadNul = FALSE;
            bRestored = TRUE;
        }
    }

    // A BBS may leave an empty file for a new message: that is a new message too.
    if (pszBuffer != nullptr && BufferSize == 0) {
        free(pszBuffer);
        pszBuffer = nullptr;
    }
    if (pszBuffer == nullptr) {
        pszBuffer = (char *)malloc(4000);
        if (pszBuffer == nullptr)
            return;   // nothing can be edited; the caller ends normally with nothing saved
        pszBuffer[0] = '\0';
        BufferSize = 4000;
    }

    if (!pt_control.user_ansi && !pt_control.user_avatar) {
        free(pszBuffer);
        pt_disp_str("\r\nThis editor needs a terminal with ANSI or AVATAR codes; yours has neither.\r\n"
                    "Your message was not changed. Turn ANSI on in your terminal and try again.\r\n");
        pt_exit(kTerminalRefused, FALSE);
        return;
    }

    AskForLargerWindow();
    DrawHeader();
    pt_set_attrib(btTextColor);
    if (bTextTooLong)
        pt_show_notice("Message too long: only its first 65,534 characters can be edited and sent.");
    if (bTextHadNul)
        pt_show_notice("The message held NUL bytes: they are shown and saved as spaces.");

    tPTEditOptions EditOptions;
    memset(&EditOptions, 0, sizeof EditOptions);
    EditOptions.nAreaLeft = 1;
    EditOptions.nAreaTop = 7;
    EditOptions.nAreaRight = 80;
    // The area grows with the caller's rows; the text still wraps at column 79.
    EditOptions.nAreaBottom = (INT16)(pt_screen_rows() - 2);
    EditOptions.TextFormat = FORMAT_PARAGRAPH_BREAKS;
    EditOptions.pfMenuCallback = MenuFunction;
    EditOptions.pfBufferRealloc = EditRealloc;
    EditOptions.dwEditFlags = EDIT_FLAG_FIND | EDIT_FLAG_UNDO | EDIT_FLAG_CHARACTERS;
    EditOptions.nPromptRow = 6;   // the separator row under the header
    EditOptions.pfKeyCallback = EditKey;
    EditOptions.pfRedrawCallback = RedrawAroundArea;
    // A restored draft is the caller's own text again; the quote window stays a key away.
    if (bStartInWindow && !bRestored)
        EditOptions.pfStartCallback = OpenQuoteWindow;

    pszEditFilename = pszFilename;
    pszEditText = pszBuffer;
    EditArea = {EditOptions.nAreaLeft, EditOptions.nAreaTop, EditOptions.nAreaRight, EditOptions.nAreaBottom};
    PTTimerStart(&DraftTimer, (tPTMilliSec)nDraftInterval * 1000);
    pt_multiline_edit(pszBuffer, (WORD)BufferSize, &EditOptions);
    pszEditFilename = nullptr;
    pszEditText = nullptr;

    // An editor that refused the text hands nothing back; the block is still ours then.
    if (EditOptions.pszFinalBuffer != nullptr)
        free(EditOptions.pszFinalBuffer);
    else
        free(pszBuffer);
}

// The next character of a DOS text file read in binary: a line ends in CR LF, LF or a
// CR alone (some BBSes and editors write those), each read as one LF; the file ends at
// the first Ctrl-Z. EOF at the end.
static int TextChar(FILE *pFile)
{
    int nChar = fgetc(pFile);
    if (nChar == 0x1A)
        return EOF;
    if (nChar == '\r') {
        const int nNext = fgetc(pFile);
        if (nNext != '\n' && nNext != EOF)
            ungetc(nNext, pFile);
        return '\n';
    }
    return nChar;
}

void LoadFile(const char *pszFilename, char **ppszFileContents, size_t *pBufferSize)
{
    bTextTooLong = FALSE;
    bTextHadNul = FALSE;
    FILE *pFile = pc_crt_fopen(pszFilename, "rb");
    if (pFile == nullptr)
        return;

    // A text longer than the editor can hold is cut, and the caller is told. A NUL would
    // end the text where the editor and the save see it: it is taken as a space.
    std::string sText;
    for (int nChar; (nChar = TextChar(pFile)) != EOF;) {
        if (sText.size() == kMaxTextLength) {
            bTextTooLong = TRUE;
            break;
        }
        if (nChar == '\0') {
            nChar = ' ';
            bTextHadNul = TRUE;
        }
        sText.push_back((char)nChar);
    }
    fclose(pFile);

    char *pszContents = (char *)malloc(sText.size() + 1);
    if (pszContents == nullptr)
        return;
    memcpy(pszContents, sText.c_str(), sText.size() + 1);
    *ppszFileContents = pszContents;
    *pBufferSize = sText.size();
}

BOOL SaveFile(const char *pszFilename, const char *pszFileContents)
{
    // The file is replaced as a whole when the stream closes (through a temporary beside
    // it), so a full disk or a crash while saving leaves the BBS's file as it was.
    errno = 0;
    FILE *pFile = pc_crt_fopen_atomic(pszFilename, "w");
    if (pFile == nullptr)
        return FALSE;
    size_t unLength = strlen(pszFileContents);
    if (fwrite(pszFileContents, 1, unLength, pFile) != unLength) {
        const int nError = errno;
        pc_crt_abandon(pFile);
        errno = nError;
        return FALSE;
    }
    return fclose(pFile) == 0;
}

BOOL ReadLine(FILE *pFile, char *pszDest, int SizeOfDest, std::string *psWhole)
{
    // The whole line, however long: one line of the file is one field. A line that is
    // not there gives an empty field.
    psWhole->clear();
    int nChar = EOF;
    BOOL bAny = FALSE;
    while ((nChar = TextChar(pFile)) != EOF) {
        bAny = TRUE;
        if (nChar == '\n')
            break;
        psWhole->push_back((char)nChar);
    }
    PTStringCopy(szLine, psWhole->c_str(), (INT16)sizeof szLine);
    PTStringCopy(pszDest, psWhole->c_str(), (INT16)SizeOfDest);
    return bAny;
}

// Leading blanks, an optional sign, digits; stops at the first other character. Only the
// low 16 bits are kept, so the wrap-around is done in unsigned arithmetic on purpose.
static WORD ParseMessageNumber(const char *psz)
{
    while (*psz == ' ' || *psz == '\t')
        ++psz;
    bool bNegative = false;
    if (*psz == '+' || *psz == '-')
        bNegative = (*psz++ == '-');
    WORD wValue = 0;
    while (*psz >= '0' && *psz <= '9')
        wValue = (WORD)(wValue * 10u + (WORD)(*psz++ - '0'));
    return bNegative ? (WORD)(0u - wValue) : wValue;
}

static bool EqualsIgnoringCase(const char *pszA, const char *pszB)
{
    for (; *pszA != '\0' && *pszB != '\0'; ++pszA, ++pszB) {
        if (toupper((unsigned char)*pszA) != toupper((unsigned char)*pszB))
            return false;
    }
    return *pszA == *pszB;
}

void LoadMessageInfo(const char *pszFilename)
{
    HeaderFile = tHeaderFile{};
    FILE *pFile = pc_crt_fopen(pszFilename, "rb");
    if (pFile == nullptr) {
        pt_printf("Unable to load MSGINF. Press [Enter] to continue.\n\r");
        pt_get_answer("\n\r");
        return;
    }

    char szNumber[30], szPrivate[30];
    // clang-format off
    struct {
        char *pszField;
        int nSize;
    } const aFields[kHeaderLines] = {
        {szMessageFrom, sizeof szMessageFrom}, {szMessageTo, sizeof szMessageTo},
        {szMessageSubject, sizeof szMessageSubject}, {szNumber, sizeof szNumber},
        {szAreaName, sizeof szAreaName}, {szPrivate, sizeof szPrivate},
    };
    // clang-format on
    for (int i = 0; i < kHeaderLines; ++i)
        HeaderFile.abPresent[i] = ReadLine(pFile, aFields[i].pszField, aFields[i].nSize, &HeaderFile.asLine[i]);
    // Another user wrote the To and Subject: they are drawn, never sent as commands.
    for (const auto &field : aFields)
        PTStringShowable(field.pszField, field.pszField, (INT16)field.nSize);
    unMessageNum = ParseMessageNumber(szNumber);
    bPrivate = EqualsIgnoringCase(szPrivate, "YES");
    for (int nChar; (nChar = TextChar(pFile)) != EOF;)
        HeaderFile.sRest.push_back((char)nChar);
    fclose(pFile);
    HeaderFile.asAsRead = HeaderAsText();
}

BOOL SaveMessageInfo(const char *pszFilename)
{
    errno = 0;
    FILE *pFile = pc_crt_fopen_atomic(pszFilename, "w");
    if (pFile == nullptr)
        return FALSE;
    const std::array<std::string, kHeaderLines> asNow = HeaderAsText();
    for (int i = 0; i < kHeaderLines; ++i) {
        const bool bAsRead = HeaderFile.abPresent[i] && asNow[i] == HeaderFile.asAsRead[i];
        const std::string &sLine = bAsRead ? HeaderFile.asLine[i] : asNow[i];
        fwrite(sLine.data(), 1, sLine.size(), pFile);
        fputc('\n', pFile);
    }
    fwrite(HeaderFile.sRest.data(), 1, HeaderFile.sRest.size(), pFile);
    if (ferror(pFile)) {
        const int nError = errno;
        pc_crt_abandon(pFile);
        errno = nError;
        return FALSE;
    }
    return fclose(pFile) == 0;
}

// ---- The menu and the help window ----------------------------------------------------

static void OnlineHelp(void)
{
    static const struct {
        INT16 nRow;
        const char *pszText;
    } aHelpLines[] = {
        {3, "`red on white`Use the following keys to compose your message:"},
        {4, "   [CTRL]-[Y]: Deletes the current line."},
        {5, "        [INS]: Toggles insert or overwrite mode."},
        {6, "[CURSOR KEYS]: You can move around in the file using arrow keys,"},
        {7, "               [PAGE UP], [PAGE DOWN], [HOME] and [END]. If your"},
        {8, "               terminal doesn't support these keys, you can also"},
        {9, "               ^E for up, ^S for left, ^D for right, ^X for down."},
        {10, "     [DELETE]: Deletes text to the right of the cursor. If your"},
        {11, "               terminal doesn't support this key, you can also use"},
        {12, "               ^G."},
        {13, "  [BACKSPACE]: Moves cursor left, deleting characters."},
        {14, "        [TAB]: Advances cursor to next tab stop."},
        {15, "   [CTRL]-[F]: Finds text. [CTRL]-[N] finds the same text again."},
        {16, "   [CTRL]-[R]: Replaces text, asking at each place or all at once."},
        {17, "   [CTRL]-[U]: Undoes the last change. [CTRL]-[O] redoes it."},
        {18, "   [CTRL]-[P]: Types any character from a table of them."},
        {19, "   [CTRL]-[Q]: Quote window: lines of the message you answer."},
        {20, "   [CTRL]-[W]: Checks the spelling of the message."},
        {21, "     [ESCAPE]: Activates menu. ^Z can be used as an alternative."},
    };

    // The window takes the rows above the status line, so that every key fits.
    tPTWindowRecord *pWindow = pt_window_create(5, 2, 75, 23, " Quillet 1.00 Help ", 0x70, 0x7F, 0x70, 0);
    for (const auto &line : aHelpLines) {
        pt_set_cursor(line.nRow, 7);
        pt_printf("%s", line.pszText);
    }
    pt_set_cursor(22, 7);
    pt_printf("%s", "Quillet 1.00 for the RA BBS system. By the Quillet developers.");
    pt_get_answer("\n\r\x1b");
    pt_window_remove(pWindow);
}

tPTEditMenuResult MenuFunction(void *pEditor)
{
    tPTEditState *pState = static_cast<tPTEditState *>(pEditor);
    // Quote is here too for callers whose line takes Ctrl-Q for flow control.
    int nChoice = pt_popup_menu("Quillet Menu", "^Send Message|^Cancel Message|^Help|^Quote|S^pell check", 44, 2, 0,
                                POPUP_ESCAPE_CANCELS);
    if (nChoice == 1 && SpellCheckBeforeSend(pState) && SendMessage()) {
        bSave = TRUE;
        return EDIT_MENU_EXIT_EDITOR;
    }
    if (nChoice == 2) {
        // Only a cancel that loses nothing goes without asking: the text as it started
        // and no draft kept.
        const BOOL bChanged = pszEditText != nullptr && sOriginalText != pszEditText;
        if (!bConfirmCancel || (!bChanged && (!bDraftOnDisk || bDraftOurs)) ||
            AskQuestion("Cancel this message and lose your changes? [y/N]", FALSE, FALSE, FALSE)) {
            bSave = FALSE;
            SettleDraft();
            return EDIT_MENU_EXIT_EDITOR;
        }
    }
    if (nChoice == 3)
        OnlineHelp();
    if (nChoice == 4 && pState != nullptr)
        OpenQuoteWindow(pState);
    if (nChoice == 5 && pState != nullptr)
        SpellCheck(pState);
    pt_set_attrib(btTextColor);
    return EDIT_MENU_DO_NOTHING;
}

// ---- Split-screen chat ---------------------------------------------------------------
// Window 0 is the caller's bottom half, window 1 the sysop's top half, matching
// pt_last_input (0 remote, 1 local).

BYTE btCursorWindow;
int anCursorCol[2];
int anCursorLine[2];
int anWordLength[2];
char aszCurrentWord[2][81];
BYTE chKey;
BYTE abtScreenBuffer[kPTSavedScreenSize];

static constexpr int kChatLastColumn = 79;

void ChatNewLine(void)
{
    const int w = btCursorWindow;
    if (anCursorLine[w] == abtBottomLine[w]) {
        pt_scroll(1, abtTopLine[w], kChatLastColumn, abtBottomLine[w], btScrollDistance, 0);
        anCursorLine[w] -= btScrollDistance - 1;
    } else {
        ++anCursorLine[w];
    }
    anCursorCol[w] = 1;
    pt_set_cursor(anCursorLine[w], 1);
    pt_set_attrib(abtWindowColor[w]);
}

static void DrawChatBar(void)
{
    pt_set_cursor(btBarLine, 1);
    pt_set_attrib(btBarColor);
    pt_clr_line();
    pt_set_cursor(btBarLine, 67);
    pt_printf("Ctrl-A: Clear");
    pt_set_cursor(btBarLine, 1);
    char szSysop[sizeof pt_control.sysop_name], szCaller[sizeof pt_control.user_name];
    PTStringShowable(szSysop, pt_control.sysop_name, sizeof szSysop);
    PTStringShowable(szCaller, pt_control.user_name, sizeof szCaller);
    pt_printf(" Top : %-.28s    Bottom : %-.28s    ", szSysop, szCaller);
}

void FullScreenChat(void)
{
    btCursorWindow = 0;
    for (int w = 0; w < 2; ++w) {
        anWordLength[w] = 0;
        anCursorCol[w] = 1;
        anCursorLine[w] = abtTopLine[w];
    }

    if (!pt_control.user_ansi && !pt_control.user_avatar)
        return;   // the kit's line chat runs instead

    pt_control.pt_chat_active = TRUE;
    pt_save_screen(abtScreenBuffer);

    pt_set_attrib(abtWindowColor[0]);
    pt_clr_scr();
    DrawChatBar();
    pt_set_cursor(abtTopLine[0], 1);
    pt_set_attrib(abtWindowColor[0]);

    for (;;) {
        chKey = (BYTE)pt_get_key(FALSE);

        if ((chKey == 27 && pt_control.pt_last_input == 1) || !pt_control.pt_chat_active) {
            pt_set_attrib(0x07);
            pt_clr_scr();
            pt_control.pt_chat_active = FALSE;
            pt_restore_screen(abtScreenBuffer);
            return;
        }
        if (chKey == 0) {
            pt_sleep(0);   // nothing typed: give up the time slice instead of spinning
            continue;
        }

        if (pt_control.pt_last_input != btCursorWindow) {
            btCursorWindow = pt_control.pt_last_input ? 1 : 0;
            pt_set_cursor(anCursorLine[btCursorWindow], anCursorCol[btCursorWindow]);
            pt_set_attrib(abtWindowColor[btCursorWindow]);
        }
        const int w = btCursorWindow;

        switch (chKey) {
        case '\r':
        case '\n':
            anWordLength[w] = 0;
            ChatNewLine();
            break;

        case 8:
            if (anCursorCol[w] > 1) {
                --anCursorCol[w];
                if (anWordLength[w] > 0)
                    --anWordLength[w];
                pt_printf("\b \b");
            }
            break;

        case ' ':
            anWordLength[w] = 0;
            if (anCursorCol[w] == kChatLastColumn) {
                ChatNewLine();
            } else {
                ++anCursorCol[w];
                pt_putch(' ');
            }
            break;

        case 1:
            pt_scroll(1, abtTopLine[w], kChatLastColumn, abtBottomLine[w],
                      abtBottomLine[w] - abtTopLine[w] + 1, 0);
            anWordLength[w] = 0;
            anCursorCol[w] = 1;
            anCursorLine[w] = abtTopLine[w];
            pt_set_cursor(anCursorLine[w], 1);
            break;

        default:
            // Other control characters, DEL and 255 are ignored; code page 437 letters
            // and signs are typed.
            if (chKey <= 32 || chKey == 0x7F || chKey == 0xFF)
                break;
            if (anCursorCol[w] == kChatLastColumn) {
                if (anWordLength[w] >= 1 && anWordLength[w] <= 77) {
                    // The word moves whole to the next line.
                    pt_set_cursor(anCursorLine[w], anCursorCol[w] - anWordLength[w]);
                    pt_clr_line();
                    ChatNewLine();
                    pt_disp(aszCurrentWord[w], (INT16)anWordLength[w], TRUE);
                    anCursorCol[w] += anWordLength[w];
                } else {
                    ChatNewLine();
                    anWordLength[w] = 0;
                }
            }
            if (anWordLength[w] < kChatLastColumn)
                aszCurrentWord[w][anWordLength[w]++] = (char)chKey;
            ++anCursorCol[w];
            pt_putch((char)chKey);
            break;
        }
    }
}

// ---- The notice the caller sees while the sysop is in a shell ------------------------

tPTWindowRecord *pShellWindow;
INT16 nPreShellRow;
INT16 nPreShellColumn;

void DisplayShellWindow(void)
{
    pt_get_cursor(&nPreShellRow, &nPreShellColumn);
    pShellWindow = pt_window_create(17, 9, 63, 15, "DOS Shell", btShellWindowBoarder,
                                    btShellWindowTitle, btShellWindowText, 0);
    if (pShellWindow == nullptr)
        return;
    pt_set_attrib(btShellWindowText);
    pt_set_cursor(11, 26);
    pt_printf("The Sysop has shelled to DOS");
    pt_set_cursor(13, 21);
    pt_printf("He/She will return in a few moments...");
}

void RemoveShellWindow(void)
{
    pt_window_remove(pShellWindow);
    pShellWindow = nullptr;
    pt_set_cursor(nPreShellRow, nPreShellColumn);
    pt_set_attrib(pt_control.pt_chat_active ? abtWindowColor[btCursorWindow] : btTextColor);
}
