// page_door: a door from which the caller may page the sysop for a chat, at any hour.
// The sysop answers a page with the chat key; the caller's menu comes back afterwards.
//
// Run it locally with   ./page_door -L
// The door's own option  -IDLE seconds  ends a call that long without a key from the
// caller (the kit's default is 200 seconds).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <portico/portico.h>

namespace {

bool IsIdleOption(const char *pszArg)
{
    const char *pszName = "-IDLE";
    for (; *pszArg != '\0' && *pszName != '\0'; ++pszArg, ++pszName)
        if (std::toupper(static_cast<unsigned char>(*pszArg)) != *pszName) return false;
    return *pszArg == '\0' && *pszName == '\0';
}

}   // namespace

int main(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Page Door");

    // Take the door's own option out before the kit reads the command line.
    long lIdleSeconds = 0;
    std::vector<char *> apszArgs;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && i + 1 < argc && IsIdleOption(argv[i])) {
            lIdleSeconds = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        apszArgs.push_back(argv[i]);
    }
    apszArgs.push_back(nullptr);
    pt_parse_cmd_line(static_cast<int>(apszArgs.size()) - 1, apszArgs.data());
    pt_init();

    // Start-up sets the paging hours and the inactivity time; this board takes pages
    // around the clock.
    pt_control.pt_okaytopage = 1;
    if (lIdleSeconds > 0)
        pt_control.pt_inactivity = static_cast<INT16>(lIdleSeconds < 32767 ? lIdleSeconds : 32767);

    for (;;) {
        pt_disp_str("\n\r[P]age the sysop or [Q]uit: ");
        const char chChoice = pt_get_answer("PpQq");
        pt_putch(chChoice);
        if (chChoice == 'q' || chChoice == 'Q') break;
        pt_page();
    }
    pt_disp_str("\n\rGoodbye.\n\r");
    pt_exit(0, FALSE);
}
