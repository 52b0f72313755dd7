// Feeds arbitrary bytes to the ANSI/AVATAR interpreter. The first byte picks the screen:
// even, a separate cell array with guard bytes around it; odd, the local screen of a
// local-mode session with the RemoteAccess codes on (the key-wait and exit codes are
// left out, as nothing answers and nothing may end the run). The bytes go in pieces of
// the sizes the second byte gives, so codes are split across calls. Every write must
// stay inside the 80 x 25 cells and the cursor on the screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/emulation/ptemu.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "pc/video.h"

namespace {

constexpr size_t kGuard = 64;
constexpr BYTE kGuardByte = 0xA5;

void LocalSession()
{
    static bool bStarted = false;
    if (bStarted)
        return;
    bStarted = true;
    setenv("PORTICO_CONSOLE", "none", 1);
    bPTInitialized = TRUE;
    bKernelActive = TRUE;   // no kernel runs: nothing else is under test
    pt_control.baud = 0;
    pt_control.pt_no_ra_codes = FALSE;
    std::strcpy(pt_control.user_name, "Fuzz Caller");
    PTScrnInitialize();
    PTScrnSetBoundary(1, 1, 80, 23);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool bLocal = data[0] & 1;
    const size_t nPiece = data[1] % 16 + 1;
    data += 2;
    size -= 2;

    if (!bLocal) {
        std::vector<BYTE> buffer(kGuard + 4000 + kGuard, kGuardByte);
        tPTEmuCellScreen *pScreen = PTEmuCellScreenCreate(buffer.data() + kGuard);
        if (pScreen == nullptr)
            return 0;
        for (size_t nDone = 0; nDone < size; nDone += nPiece)
            PTEmuCellScreenInterpret(pScreen, reinterpret_cast<const char *>(data) + nDone,
                                     size - nDone < nPiece ? size - nDone : nPiece);
        INT16 nColumn, nRow;
        PTEmuCellScreenGetCursor(pScreen, &nColumn, &nRow);
        PTEmuCellScreenDestroy(pScreen);
        if (nColumn < 1 || nColumn > 80 || nRow < 1 || nRow > 25)
            std::abort();
        for (size_t i = 0; i < kGuard; ++i)
            if (buffer[i] != kGuardByte || buffer[kGuard + 4000 + i] != kGuardByte)
                std::abort();
        return 0;
    }

    LocalSession();
    const uint8_t *pbtVideo = pc_video_memory();
    const std::vector<uint8_t> beyond(pbtVideo + 4000, pbtVideo + pc_video_memory_bytes);
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &ch : text)
        if (ch == 0x01 || ch == 0x0B)
            ch = 0x16;
    for (size_t nDone = 0; nDone < text.size(); nDone += nPiece) {
        std::string piece = text.substr(nDone, nPiece);
        PTEmuInterpret(piece.c_str(), TRUE);
    }
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    if (Info.btCursorColumn < 1 || Info.btCursorColumn > 80 || Info.btCursorRow < 1 || Info.btCursorRow > 23)
        std::abort();
    // Nothing past the 4000 bytes of the text screen was touched.
    if (!std::equal(beyond.begin(), beyond.end(), pbtVideo + 4000))
        std::abort();
    return 0;
}
