// Feeds arbitrary display files to the file display and the hot-key menu. The first byte
// picks the caller's terminal (bit 0 ANSI, bit 1 AVATAR, bit 2 RIP), the RemoteAccess
// codes (bit 3), page pausing (bit 4), a hot-key menu rather than a plain display (bit
// 5) and a named file rather than a base name (bit 6); the second byte the screen
// length. The rest is MENU.RIP up to a 0xFF 0xFE pair, then the other version (MENU.AVT,
// .ANS or .ASC as the terminal takes it, or MENU.TXT by name). Every wait is answered,
// the RemoteAccess key-wait and exit codes are left out, and the cursor must stay on the
// screen with nothing written past it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/local_session.h"

namespace {

const std::string &ScratchDirectory()
{
    static const std::string dir = [] {
        std::string pattern = "/tmp/fzdXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return dir;
}

void Put(const std::string &name, const std::string &bytes)
{
    FILE *pf = std::fopen((ScratchDirectory() + "/" + name).c_str(), "wb");
    if (pf == nullptr)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), pf);
    std::fclose(pf);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const uint8_t btMode = data[0];
    std::string rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    const bool bRACodes = btMode & 0x08;
    if (bRACodes)
        for (char &ch : rest)
            if (ch == 0x01 || ch == 0x0B)
                ch = 0x16;
    const size_t nSplit = rest.find("\xFF\xFE");
    const std::string rip = nSplit == std::string::npos ? "" : rest.substr(0, nSplit);
    const std::string other = nSplit == std::string::npos ? rest : rest.substr(nSplit + 2);

    fuzz::StartLocalSession(' ');
    tPTControl &c = pt_control;
    c.user_ansi = btMode & 0x01;
    c.user_avatar = (btMode & 0x02) ? 1 : 0;
    c.user_rip = (btMode & 0x04) ? 1 : 0;
    c.pt_no_ra_codes = !bRACodes;
    c.pt_page_pausing = (btMode & 0x10) ? TRUE : FALSE;
    c.user_screen_length = data[1];
    c.pt_list_pause = TRUE;
    c.pt_list_stop = TRUE;

    for (const char *pszExtension : {".RIP", ".AVT", ".ANS", ".ASC", ".TXT"})
        std::remove((ScratchDirectory() + "/MENU" + pszExtension).c_str());
    if (nSplit != std::string::npos)
        Put("MENU.RIP", rip);
    const bool bNamed = btMode & 0x40;
    // clang-format off
    Put(bNamed ? "MENU.TXT" : c.user_avatar ? "MENU.AVT" : c.user_ansi ? "MENU.ANS" : "MENU.ASC", other);
    // clang-format on
    const std::string name = ScratchDirectory() + (bNamed ? "/menu.txt" : "/menu");

    fuzz::ScreenGuard Guard;
    if (btMode & 0x20)
        pt_hotkey_menu(name.c_str(), "QX", FALSE);
    else if (!pt_send_file(name.c_str()))
        std::abort();
    fuzz::DrainInput();
    Guard.Check();
    return 0;
}
