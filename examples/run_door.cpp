// run_door: runs a command for the sysop in the middle of a call (a mail tosser, a
// backup, a look at the disk) with pt_spawn. The caller is asked to wait; the command
// gets the sysop's terminal; the door is swapped out while it runs, comes back to the
// caller's screen as it was, and the time the command took is not charged.
//
// Run it locally with   ./run_door -L -RUN "df -h ."
// The door's own options: -RUN command (default "uptime"), and -DISKSWAP to swap the
// door to a file in the current directory rather than to expanded memory.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include <portico/portico.h>

namespace {

bool IsOption(const char *pszArg, const char *pszName)
{
    for (; *pszArg != '\0' && *pszName != '\0'; ++pszArg, ++pszName)
        if (std::toupper(static_cast<unsigned char>(*pszArg)) != *pszName) return false;
    return *pszArg == '\0' && *pszName == '\0';
}

}   // namespace

int main(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Run Door");

    // Take the door's own options out before the kit reads the command line.
    const char *pszCommand = "uptime";
    bool bDiskSwap = false;
    std::vector<char *> apszArgs;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && i + 1 < argc && IsOption(argv[i], "-RUN")) {
            pszCommand = argv[++i];
            continue;
        }
        if (i > 0 && IsOption(argv[i], "-DISKSWAP")) {
            bDiskSwap = true;
            continue;
        }
        apszArgs.push_back(argv[i]);
    }
    apszArgs.push_back(nullptr);
    pt_parse_cmd_line(static_cast<int>(apszArgs.size()) - 1, apszArgs.data());
    pt_init();

    pt_control.pt_spawn_freeze_time = TRUE;   // the caller does not pay for the wait
    pt_control.pt_swapping_noems = bDiskSwap ? TRUE : FALSE;

    pt_clr_scr();
    pt_set_attrib(PTMakeAttrib(kPTColorCyan | kPTColorBright, kPTColorBlack));
    pt_disp_str("The system is doing a little housekeeping. Please wait...\n\r");
    const BOOL bRan = pt_spawn(pszCommand);

    pt_set_attrib(PTMakeAttrib(kPTColorGreen, kPTColorBlack));
    pt_disp_str(bRan ? "All done, thank you for waiting.\n\r"
                     : "The housekeeping could not be started today.\n\r");
    pt_set_attrib(PTMakeAttrib(kPTColorWhite, kPTColorBlack));
    pt_disp_str("Press any key to return to the BBS...");
    pt_get_key(TRUE);
    pt_exit(0, FALSE);
}
