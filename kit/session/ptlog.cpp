// The log file: the kit's log hooks writing one dated line per event.
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/session/ptinex.h"

#include <cstdio>
#include <cstring>

#include "pc/clock.h"
#include "pc/crt.h"
#include "pc/video.h"

namespace {

constexpr INT16 kLogErrorLevel = 5;      // "Exiting door with errorlevel %d"
constexpr INT16 kLogPaging = 8;          // "User paging system operator"
constexpr INT16 kLogEntering = 11;       // "%s entering door"
constexpr INT16 kLogChatReason = 12;     // "Reason for chat: %s"
constexpr BYTE kFirstReasonLogged = 1;   // btExitReason 1 to 5: texts 0 to 4
constexpr BYTE kLastReasonLogged = 5;

BOOL bLogOpen = FALSE;
BOOL bLogFailed = FALSE;   // told the sysop once that the file cannot be written

// A message text with its one number (%d) or text (%s) put in. The texts are the
// door's, but they are never handed to a formatter: any other '%' stays as it is.
void Expand(const char *pszTemplate, int nNumber, const char *pszText, char *pszOut,
            size_t nSize)
{
    size_t nUsed = 0;
    auto Put = [&](const char *psz, size_t nLength) {
        for (size_t i = 0; i < nLength && nUsed + 1 < nSize; ++i)
            pszOut[nUsed++] = psz[i];
    };
    for (const char *pch = pszTemplate; *pch != '\0'; ++pch) {
        if (pch[0] == '%' && pch[1] == 'd') {
            char szNumber[16];
            const int nLength = std::snprintf(szNumber, sizeof szNumber, "%d", nNumber);
            Put(szNumber, static_cast<size_t>(nLength));
            ++pch;
        } else if (pch[0] == '%' && pch[1] == 's') {
            Put(pszText, std::strlen(pszText));
            ++pch;
        } else if (pch[0] == '%' && pch[1] == '%') {
            Put("%", 1);
            ++pch;
        } else {
            Put(pch, 1);
        }
    }
    pszOut[nUsed] = '\0';
}

void ReportFailure()
{
    if (!bLogFailed)
        std::fprintf(stderr, "%s: cannot write the log file %s\n", pt_control.pt_prog_name,
                     pt_control.pt_logfile_name);
    bLogFailed = TRUE;
}

void WriteLine(const char *pszText)
{
    FILE *pf = pc_crt_fopen(pt_control.pt_logfile_name, "ab");
    if (pf == nullptr) {
        ReportFailure();
        return;
    }
    const pc_dos_datetime Now = pc_dos_get_datetime();
    // Control characters from a caller's text (a chat reason) would break the line.
    char szClean[256];
    size_t nLength = 0;
    for (const char *pch = pszText; *pch != '\0' && nLength + 1 < sizeof szClean; ++pch)
        szClean[nLength++] = (static_cast<unsigned char>(*pch) < 0x20) ? ' ' : *pch;
    szClean[nLength] = '\0';
    std::fprintf(pf, "%04u-%02u-%02u %02u:%02u:%02u %s node %u: %s\n", Now.year, Now.month,
                 Now.day, Now.hour, Now.minute, Now.second, pt_control.pt_prog_name,
                 static_cast<unsigned>(pt_control.pt_node), szClean);
    if (std::fclose(pf) != 0)
        ReportFailure();
}

void WriteMessage(INT16 nMessage, int nNumber, const char *pszText)
{
    if (nMessage < 0 || nMessage >= kPTNumLogMessages)
        return;
    const char *pszTemplate = pt_control.pt_logfile_messages[nMessage];
    if (pszTemplate == nullptr)
        pszTemplate = kPTDefaultLogfileMessages[nMessage];
    char szLine[256];
    Expand(pszTemplate, nNumber, pszText, szLine, sizeof szLine);
    WriteLine(szLine);
}

// pfLogWrite: the kernel's events (shell, paging, chat).
void LogEvent(INT16 nMessage)
{
    WriteMessage(nMessage, 0, "");
    if (nMessage == kLogPaging && pt_control.user_reasonforchat[0] != '\0')
        WriteMessage(kLogChatReason, 0, pt_control.user_reasonforchat);
}

// pfLogClose: why the call ended, when the kernel ended it, and the errorlevel.
void LogClose(INT16 nErrorLevel)
{
    if (btExitReason >= kFirstReasonLogged && btExitReason <= kLastReasonLogged)
        WriteMessage(static_cast<INT16>(btExitReason - kFirstReasonLogged), 0, "");
    WriteMessage(kLogErrorLevel, nErrorLevel, "");
    bLogOpen = FALSE;
    pfLogWrite = nullptr;
    pfLogClose = nullptr;
}

}   // namespace

void pt_logfile_open(void)
{
    if (pt_control.pt_logfile_disable)
        return;
    bLogOpen = TRUE;
    bLogFailed = FALSE;
    btExitReason = 0;   // a reason left from an earlier session is not this one's
    pfLogWrite = LogEvent;
    pfLogClose = LogClose;
    WriteMessage(kLogEntering, 0, pt_control.user_name);
    if (pc_video_display_in_background())
        WriteLine("No sysop console: the program is not in the foreground of its terminal");
}

void pt_logfile_write(const char *pszText)
{
    if (bLogOpen && pszText != nullptr)
        WriteLine(pszText);
}

void PTLogStartUpFailure(const char *pszText)
{
    tPTControl &c = pt_control;
    if (c.pt_logfile == nullptr || c.pt_logfile_disable || pszText == nullptr)
        return;
    if (c.pt_logfile_name[0] == '\0')
        PTStringCopy(c.pt_logfile_name, "DOOR.LOG", sizeof c.pt_logfile_name);
    char szLine[256];
    std::snprintf(szLine, sizeof szLine, "Could not start: %s", pszText);
    WriteLine(szLine);
}

BOOL pt_logfile_is_open(void)
{
    return bLogOpen;
}
