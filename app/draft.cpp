// Drafts on the host: a directory of the caller's unsent texts.
#include "app/draft.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/kernel/ptutil.h"
#include "pc/system.h"

std::string sDraftDirectory = DraftDefaultDirectory();
INT16 nDraftDays = 30;
INT16 nDraftInterval = 10;

namespace {

constexpr char kMagic[] = "Quillet draft 1\n";
// Larger than any draft: the text is at most 65,534 characters, the header lines are
// whole MSGINF lines.
constexpr size_t kMaxDraftFile = 4u << 20;

bool IsLetterOrDigit(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

std::string DirectoryOf(const std::string &sPath)
{
    const size_t nSlash = sPath.find_last_of('/');
    if (nSlash == std::string::npos) return ".";
    return nSlash == 0 ? "/" : sPath.substr(0, nSlash);
}

// Every missing directory on the way is made for its owner alone.
int MakeDirectories(const std::string &sDirectory)
{
    struct stat st;
    if (stat(sDirectory.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string sParent = DirectoryOf(sDirectory);
    if (sParent != sDirectory) {
        const int nError = MakeDirectories(sParent);
        if (nError != 0) return nError;
    }
    if (mkdir(sDirectory.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// One line of the file, up to its line feed, from *pnAt on.
bool TakeLine(const std::string &sFile, size_t *pnAt, std::string *psLine)
{
    const size_t nEnd = sFile.find('\n', *pnAt);
    if (nEnd == std::string::npos) return false;
    *psLine = sFile.substr(*pnAt, nEnd - *pnAt);
    *pnAt = nEnd + 1;
    return true;
}

bool ReadWhole(const std::string &sPath, std::string *psFile)
{
    const int fd = open(sPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool bOK = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (size_t)st.st_size <= kMaxDraftFile;
    char achBuffer[8192];
    while (bOK) {
        const ssize_t n = read(fd, achBuffer, sizeof achBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            bOK = n == 0;
            break;
        }
        psFile->append(achBuffer, (size_t)n);
        bOK = psFile->size() <= kMaxDraftFile;
    }
    close(fd);
    return bOK;
}

tPTHookProc pfKeepDraft;
volatile sig_atomic_t nPendingSignal = 0;
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};
struct sigaction aSavedActions[2];

void OnEndingSignal(int nSignal)
{
    // The next one of these ends the door at once, through whatever was there before.
    for (size_t i = 0; i < 2; ++i)
        if (kEndingSignals[i] == nSignal) sigaction(nSignal, &aSavedActions[i], nullptr);
    nPendingSignal = nSignal;
}

}   // namespace

std::string DraftDefaultDirectory(void)
{
    const char *pszState = std::getenv("XDG_STATE_HOME");
    if (pszState != nullptr && pszState[0] == '/') return std::string(pszState) + "/quillet/drafts";
    const char *pszHome = std::getenv("HOME");
    if (pszHome != nullptr && pszHome[0] == '/') return std::string(pszHome) + "/.local/state/quillet/drafts";
    return "";
}

std::string CallerFileName(const char *pszCallerName)
{
    std::string sName;
    BOOL bOther = FALSE;
    // FNV-1a over the name in lower case: the BBS's names ignore case.
    DWORD dwHash = 2166136261u;
    for (const char *pch = pszCallerName; *pch != '\0'; ++pch) {
        const char ch = (*pch >= 'A' && *pch <= 'Z') ? (char)(*pch - 'A' + 'a') : *pch;
        dwHash = (dwHash ^ static_cast<BYTE>(ch)) * 16777619u;
        if (IsLetterOrDigit(ch)) {
            sName.push_back(ch);
        } else {
            sName.push_back('_');
            bOther = bOther || ch != ' ';
        }
    }
    // A blank stands for itself; any other character would let two callers' names
    // ("Ada Love", "Ada.Love", "Ada_Love") share one file, so the whole name's hash
    // tells them apart.
    if (bOther) {
        char szHash[16];
        std::snprintf(szHash, sizeof szHash, "_%08x", static_cast<unsigned>(dwHash));
        sName += szHash;
    }
    return sName.empty() ? "_" : sName;
}

std::string DraftFileName(const char *pszCallerName)
{
    return CallerFileName(pszCallerName);
}

int DraftWrite(const std::string &sPath, const tDraft &Draft)
{
    const int nError = MakeDirectories(DirectoryOf(sPath));
    if (nError != 0) return nError;
    std::string sFile = kMagic;
    char szSaved[64];
    std::snprintf(szSaved, sizeof szSaved, "%lld %.16s\n", (long long)Draft.nSaved, Draft.szSaved);
    sFile += szSaved;
    for (const std::string &sLine : Draft.asHeader) {
        // A header line is one line of MSGINF; a line feed cannot be in it.
        sFile += sLine.substr(0, sLine.find('\n'));
        sFile += '\n';
    }
    sFile += std::to_string(Draft.sText.size()) + "\n";
    sFile += Draft.sText;

    // A new draft is its owner's alone; an existing one keeps the mode it has.
    const mode_t nOldMask = umask(077);
    pc_sys_replacement *pReplacement = nullptr;
    int nResult = pc_sys().replace_prepare(sPath, sFile.data(), sFile.size(), &pReplacement);
    umask(nOldMask);
    if (nResult == 0) nResult = pc_sys().replace_commit(pReplacement);
    return nResult;
}

BOOL DraftRead(const std::string &sPath, tDraft *pDraft)
{
    std::string sFile;
    if (!ReadWhole(sPath, &sFile) || sFile.compare(0, sizeof kMagic - 1, kMagic) != 0) return FALSE;
    size_t nAt = sizeof kMagic - 1;
    std::string sLine;
    tDraft Draft;
    if (!TakeLine(sFile, &nAt, &sLine)) return FALSE;
    char *pchEnd = nullptr;
    Draft.nSaved = std::strtoll(sLine.c_str(), &pchEnd, 10);
    if (pchEnd == sLine.c_str() || *pchEnd != ' ') return FALSE;
    PTStringCopy(Draft.szSaved, pchEnd + 1, sizeof Draft.szSaved);
    for (std::string &sHeader : Draft.asHeader)
        if (!TakeLine(sFile, &nAt, &sHeader)) return FALSE;
    if (!TakeLine(sFile, &nAt, &sLine) || sLine.empty() || sLine.size() > 5 ||
        sLine.find_first_not_of("0123456789") != std::string::npos)
        return FALSE;
    const size_t nLength = std::strtoul(sLine.c_str(), nullptr, 10);
    // The editor holds 65,534 characters and no NUL.
    if (nLength > 65534 || sFile.size() - nAt != nLength || sFile.find('\0', nAt) != std::string::npos)
        return FALSE;
    Draft.sText = sFile.substr(nAt);
    *pDraft = std::move(Draft);
    return TRUE;
}

void DraftRemove(const std::string &sPath)
{
    unlink(sPath.c_str());
}

void DraftTidy(const std::string &sPath, INT16 nDays, int64_t nNow)
{
    pc_sys().replace_clean(sPath);
    if (nDays <= 0) return;
    const std::string sDirectory = DirectoryOf(sPath);
    DIR *pDir = opendir(sDirectory.c_str());
    if (pDir == nullptr) return;
    const int64_t nOldest = nNow - (int64_t)nDays * 86400;
    while (const dirent *pEntry = readdir(pDir)) {
        const char *pszName = pEntry->d_name;
        bool bDraftName = pszName[0] != '\0';
        for (const char *pch = pszName; *pch != '\0'; ++pch) bDraftName = bDraftName && (IsLetterOrDigit(*pch) || *pch == '_');
        if (!bDraftName) continue;
        const std::string sFile = sDirectory + "/" + pszName;
        struct stat st;
        // Only plain files of this user: nothing a link points to is ever removed.
        if (lstat(sFile.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (int64_t)st.st_mtime < nOldest)
            unlink(sFile.c_str());
    }
    closedir(pDir);
}

WORD DraftLineCount(const std::string &sText)
{
    DWORD dwLines = 0;
    for (char ch : sText)
        if (ch == '\n') ++dwLines;
    if (!sText.empty() && sText.back() != '\n') ++dwLines;
    return (WORD)(dwLines > 0xFFFF ? 0xFFFF : dwLines);
}

void DraftCatchEndingSignals(tPTHookProc pfKeep, BOOL bHangUpToo)
{
    pfKeepDraft = pfKeep;
    for (size_t i = 0; i < (bHangUpToo ? 2u : 1u); ++i) {
        struct sigaction Action {};
        Action.sa_handler = OnEndingSignal;
        sigemptyset(&Action.sa_mask);
        sigaction(kEndingSignals[i], &Action, &aSavedActions[i]);
        if (aSavedActions[i].sa_handler == SIG_IGN && !(aSavedActions[i].sa_flags & SA_SIGINFO))
            sigaction(kEndingSignals[i], &aSavedActions[i], nullptr);
    }
}

BOOL DraftEndingSignalPending(void)
{
    const int nSignal = nPendingSignal;
    if (nSignal == 0) return FALSE;
    nPendingSignal = 0;
    if (pfKeepDraft != nullptr) pfKeepDraft();
    // The handler already put back the action the door found; it now acts.
    raise(nSignal);
    return TRUE;
}
