// Feeds arbitrary bytes to the drop-file readers and writers. The first byte picks the
// file: 0 DORINFO1.DEF, 1 CHAIN.TXT, 2 SFDOORS.DAT, 3 DOOR.SYS, 4 CALLINFO.BBS,
// 5 TRIBBS.SYS, 6 EXITINFO.BBS (the rest of the input up to a 0xFF 0xFE pair is the
// record, what follows is DORINFO1.DEF), 7 DOOR32.SYS. The file is read, written back and read again;
// every text member must stay terminated inside its field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <portico/portico.h>
#include "kit/session/ptdropf.h"
#include "kit/session/ptexinfo.h"
#include "kit/session/ptinex.h"

namespace {

const char *const apszFiles[] = {"DORINFO1.DEF", "CHAIN.TXT", "SFDOORS.DAT", "DOOR.SYS",
                                 "CALLINFO.BBS", "TRIBBS.SYS", "EXITINFO.BBS", "DOOR32.SYS"};
constexpr size_t kExitInfoChoice = 6;

std::filesystem::path ScratchDirectory()
{
    static std::filesystem::path dir = [] {
        // A short fixed base, so that the file's full name always fits info_path (and the
        // current directory, where libFuzzer keeps its corpus, is left alone).
        std::string pattern = "/tmp/fdXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

void Put(const std::filesystem::path &path, const uint8_t *data, size_t size)
{
    FILE *pf = std::fopen(path.string().c_str(), "wb");
    if (pf == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, pf);
    std::fclose(pf);
}

template <size_t N> void CheckTerminated(const char (&sz)[N])
{
    if (std::memchr(sz, '\0', N) == nullptr)
        std::abort();
}

void CheckMembers()
{
    CheckTerminated(pt_control.user_name);
    CheckTerminated(pt_control.user_location);
    CheckTerminated(pt_control.user_password);
    CheckTerminated(pt_control.user_handle);
    CheckTerminated(pt_control.user_comment);
    CheckTerminated(pt_control.user_birthday);
    CheckTerminated(pt_control.user_logintime);
    CheckTerminated(pt_control.sysop_name);
    CheckTerminated(pt_control.system_name);
    CheckTerminated(pt_control.event_starttime);
    for (const auto &szMenu : pt_control.user_menustack)
        CheckTerminated(szMenu);
    for (int i = 0; i < kPTDropFileLines; ++i)
        if (std::memchr(apszDropFileInfo[i], '\0', kPTDropFileLineSize) == nullptr)
            std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static char aachSlots[kPTDropFileLines][kPTDropFileLineSize];
    for (int i = 0; i < kPTDropFileLines; ++i)
        apszDropFileInfo[i] = aachSlots[i];

    std::filesystem::path dir = ScratchDirectory();
    std::error_code ec;
    for (const char *pszName : apszFiles)
        std::filesystem::remove(dir / pszName, ec);

    size_t nChoice = data[0] % (sizeof apszFiles / sizeof apszFiles[0]);
    const uint8_t *pbtBody = data + 1;
    size_t nBody = size - 1;
    if (nChoice == kExitInfoChoice) {
        size_t nRecord = nBody;
        for (size_t i = 0; i + 1 < nBody; ++i)
            if (pbtBody[i] == 0xFF && pbtBody[i + 1] == 0xFE) {
                nRecord = i;
                break;
            }
        Put(dir / "EXITINFO.BBS", pbtBody, nRecord);
        if (nRecord + 2 <= nBody)
            Put(dir / "DORINFO1.DEF", pbtBody + nRecord + 2, nBody - nRecord - 2);
    } else {
        Put(dir / apszFiles[nChoice], pbtBody, nBody);
    }

    for (int nPass = 0; nPass < 2; ++nPass) {
        std::memset(&pt_control, 0, sizeof(pt_control));
        pt_control.pt_node = 1;
        pt_control.pt_info_type = INFO_NONE;
        std::string path = (dir / apszFiles[nChoice]).string();
        std::snprintf(pt_control.info_path, sizeof(pt_control.info_path), "%s", path.c_str());
        BOOL bRead = PTReadDropFile();
        CheckMembers();
        if (bRead)
            PTWriteDropFile(nPass == 1);
        PTFreeExitInfo();
    }
    return 0;
}
