// page_door: a door from which the caller may page the sysop for a chat, at any hour.
// The sysop answers a page with the chat key; the caller's menu comes back afterwards.
//
// Run it locally with   ./page_door -L
#include <cstdio>

#include "kit/session/portico.h"

int main(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Page Door");
    pt_parse_cmd_line(argc, argv);
    pt_init();

    // Start-up sets the paging hours; this board takes pages around the clock.
    pt_control.pt_okaytopage = 1;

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
