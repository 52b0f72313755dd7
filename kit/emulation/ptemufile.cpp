// Display files and hot-key menus (PTEMU): a file shown through the interpreter, in the
// version the caller's terminal takes, with page pauses and the list keys.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <portico/portico.h>
#include "kit/emulation/ptemu.h"
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptutil.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptcore.h"
#include "pc/crt.h"

namespace {

// The hot keys of the running pt_hotkey_menu (null outside one) and the one pressed.
const char *pszActiveHotKeys;
char chHotKeyPressed;

// Pieces of up to 255 bytes, as a 256-byte line buffer reads them.
constexpr size_t kPieceSize = 255;

struct tPTOpenFile {
    FILE *pf = nullptr;
    std::string strName;
    tPTOpenFile() = default;
    tPTOpenFile(const tPTOpenFile &) = delete;
    tPTOpenFile &operator=(const tPTOpenFile &) = delete;
    ~tPTOpenFile() { Close(); }
    void Close()
    {
        if (pf != nullptr)
            std::fclose(pf);
        pf = nullptr;
    }
    bool Open(std::string strPath)
    {
        Close();
        pf = pc_crt_fopen(strPath.c_str(), "rb");
        if (pf != nullptr)
            strName = std::move(strPath);
        return pf != nullptr;
    }
    // The next piece: up to 255 bytes, ending after the first LF. 0 at the end of the
    // file or on a read error.
    size_t ReadPiece(char *pchBuffer)
    {
        if (pf == nullptr)
            return 0;
        size_t n = 0;
        while (n < kPieceSize) {
            const int ch = std::getc(pf);
            if (ch == EOF)
                break;
            pchBuffer[n++] = static_cast<char>(ch);
            if (ch == '\n')
                break;
        }
        return n;
    }
};

// The file-name part of a path: what follows its last '\', '/' or drive colon.
const char *LastComponent(const char *pszPath)
{
    const char *pszName = pszPath;
    for (const char *pch = pszPath; *pch != '\0'; ++pch)
        if (*pch == '\\' || *pch == '/' || *pch == ':')
            pszName = pch + 1;
    return pszName;
}

bool IsRipName(const char *pszPath)
{
    std::string strName = LastComponent(pszPath);
    for (char &ch : strName)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return strName.find(".RIP") != std::string::npos;
}

struct tPTVersion {
    const char *pszExtension;
    bool bTaken;
};

// Opens the first version from nFirst on that the caller's terminal takes; the index
// found, or -1.
int OpenVersion(tPTOpenFile &File, const char *pszBaseName, int nFirst)
{
    const tPTControl &c = pt_control;
    const tPTVersion aVersions[] = {
        {".RIP", c.user_rip != 0},
        {".AVT", c.user_avatar != 0},
        {".ANS", c.user_ansi != 0},
        {".ASC", true},
    };
    for (int i = nFirst; i < static_cast<int>(sizeof aVersions / sizeof aVersions[0]); ++i)
        if (aVersions[i].bTaken && File.Open(std::string(pszBaseName) + aVersions[i].pszExtension))
            return i;
    return -1;
}

// clang-format off
enum class tPTDisplayMode { kText, kRipWithLocal, kRipOnly };
// clang-format on

bool Remote(void)
{
    return pt_control.baud != 0 && hSerialPort != nullptr;
}

// What waits for the modem is thrown away; the caller's colour is then unknown.
void DiscardOutput(void)
{
    if (!Remote())
        return;
    PTComClearOutbound(hSerialPort);
    pt_control.pt_cur_attrib = kPTNoColor;
}

// Takes every key already waiting; TRUE when one of them is a hot key. The byte after a
// NUL from the sysop's keyboard is the scan code of an extended key (an arrow, say),
// never a typed character.
bool HotKeyPressed(bool &bScanCodeNext)
{
    while (PTInQueueWaiting(hPTInputQueue)) {
        const BYTE chKey = static_cast<BYTE>(pt_get_key(FALSE));
        const bool bLocal = pt_control.pt_last_input == 1;
        if (bScanCodeNext) {
            bScanCodeNext = false;
            if (bLocal)
                continue;
        }
        if (chKey == 0) {
            bScanCodeNext = bLocal;
            continue;
        }
        for (const char *pch = pszActiveHotKeys; *pch != '\0'; ++pch)
            if (std::tolower(static_cast<BYTE>(*pch)) == std::tolower(chKey)) {
                chHotKeyPressed = *pch;
                return true;
            }
    }
    return false;
}

}   // namespace

BOOL pt_send_file(const char *pszFileName)
{
    if (!bPTInitialized)
        pt_init();
    tPTControl &c = pt_control;
    if (pszFileName == nullptr) {
        c.pt_error = 3;
        return FALSE;
    }

    tPTOpenFile Main, Second;
    tPTDisplayMode Mode = tPTDisplayMode::kText;
    if (std::strchr(LastComponent(pszFileName), '.') != nullptr) {
        if (Main.Open(pszFileName) && IsRipName(pszFileName))
            Mode = tPTDisplayMode::kRipOnly;
    } else if (OpenVersion(Main, pszFileName, 0) == 0) {
        Mode = OpenVersion(Second, pszFileName, 1) >= 0 ? tPTDisplayMode::kRipWithLocal
                                                        : tPTDisplayMode::kRipOnly;
    }
    if (Main.pf == nullptr) {
        c.pt_error = 4;
        char szShown[80];
        PTStringShowable(szShown, pszFileName, sizeof szShown);
        const bool bBase = std::strchr(LastComponent(pszFileName), '.') == nullptr;
        const std::string sNote = std::string("the display file ") + szShown +
                                  (bBase ? " (.RIP, .AVT, .ANS or .ASC)" : "") +
                                  " was not found";
        PTExitNote(sNote.c_str());
        return FALSE;
    }
    BOOL bPausing = Mode == tPTDisplayMode::kText ? c.pt_page_pausing : FALSE;
    WORD wLines = 2;

    PTEmuReset();
    chLastControlKey = 0;
    const bool bRipOnly = Mode == tPTDisplayMode::kRipOnly;
    tPTScrnWindow *pBox = nullptr;
    if (bRipOnly) {
        char szMessage[74];
        PTStringCopy(szMessage, c.pt_sending_rip != nullptr ? c.pt_sending_rip : "", sizeof szMessage);
        const size_t nUsed = std::strlen(szMessage);
        PTStringShowable(szMessage + nUsed, Main.strName.c_str(), static_cast<INT16>(sizeof szMessage - nUsed));
        pBox = PTScrnShowMessage(szMessage, 0);
    }

    char achPiece[kPieceSize];
    bool bScanCodeNext = false;
    bool bStop = false;
    for (;;) {
        pt_kernel();
        if (!bPTInitialized)
            return TRUE;   // the call ended during the display
        if (pszActiveHotKeys != nullptr && HotKeyPressed(bScanCodeNext)) {
            bStop = true;
            break;
        }
        if (chLastControlKey == 'p' && c.pt_list_pause) {
            pt_clear_keybuffer();
            pt_get_key(TRUE);
        } else if (chLastControlKey == 's' && c.pt_list_stop) {
            // The stop key is the listing's: it must not answer the door's next prompt.
            pt_clear_keybuffer();
            bStop = true;
            break;
        }
        chLastControlKey = 0;

        const size_t nPiece = Main.ReadPiece(achPiece);
        if (nPiece == 0) {
            // The rest of the sysop's version, after a RIP file that ended first.
            for (size_t n; (n = Second.ReadPiece(achPiece)) > 0;)
                PTEmuInterpretBuffer(achPiece, n, FALSE);
            break;
        }
        const char chLast = achPiece[nPiece - 1];
        if ((chLast == '\r' || chLast == '\n') && ++wLines == c.user_screen_length && bPausing) {
            if (PTPagePrompt(&bPausing)) {
                if (Remote())
                    c.pt_cur_attrib = kPTNoColor;   // the prompt threw queued output away
                break;
            }
            wLines = 2;
        }

        const INT16 nSize = static_cast<INT16>(nPiece);
        switch (Mode) {
        case tPTDisplayMode::kText:
            if (c.pt_no_ra_codes) {
                pt_disp(achPiece, nSize, FALSE);
                PTEmuInterpretBuffer(achPiece, nPiece, FALSE);
            } else {
                PTEmuInterpretBuffer(achPiece, nPiece, TRUE);
            }
            break;
        case tPTDisplayMode::kRipWithLocal: {
            pt_disp(achPiece, nSize, FALSE);
            const size_t nLocal = Second.ReadPiece(achPiece);
            if (nLocal > 0)
                PTEmuInterpretBuffer(achPiece, nLocal, FALSE);
            else
                Mode = tPTDisplayMode::kRipOnly;   // the rest of the RIP file goes out as it is
            break;
        }
        case tPTDisplayMode::kRipOnly:
            pt_disp(achPiece, nSize, FALSE);
            break;
        }
    }

    if (bStop)
        DiscardOutput();
    Main.Close();
    Second.Close();
    if (bRipOnly) {
        PTWaitDrain(kPTNoTimeout);
        PTScrnRemoveMessage(pBox);
    }
    return TRUE;
}

char pt_hotkey_menu(const char *pszFileName, const char *pszHotKeys, BOOL bWait)
{
    if (!bPTInitialized)
        pt_init();
    if (pszHotKeys == nullptr) {
        pt_control.pt_error = 3;
        return 0;
    }
    pszActiveHotKeys = pszHotKeys;
    chHotKeyPressed = 0;
    const BOOL bShown = pt_send_file(pszFileName);
    pszActiveHotKeys = nullptr;
    if (!bShown)
        return 0;
    if (chHotKeyPressed != 0)
        return chHotKeyPressed;
    if (!bWait)
        return 0;
    const char chKey = pt_get_answer(pszHotKeys);
    DiscardOutput();
    return chKey;
}
