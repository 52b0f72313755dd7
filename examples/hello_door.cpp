// hello_door: the smallest useful door. It greets the caller in colour, asks one
// question, shows the answer and returns to the BBS.
//
// Run it locally with   ./hello_door -L
// or let the BBS start it with the drop file in the current directory.
#include <cstdio>
#include <cstring>

#include <portico/portico.h>

int main(int argc, char *argv[])
{
    // Name the program before anything else: start-up messages carry the name.
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Hello Door");
    std::snprintf(pt_control.pt_prog_version, sizeof pt_control.pt_prog_version, "%s", "1.00");

    // Options such as -L (local mode), -D (where the drop file is) or -HELP.
    pt_parse_cmd_line(argc, argv);

    // Reads the drop file, opens the caller's line and shows the status line.
    pt_init();

    pt_clr_scr();
    pt_set_attrib(PTMakeAttrib(kPTColorCyan | kPTColorBright, kPTColorBlack));
    pt_printf("Hello, %s, and welcome to %s!\n\r\n\r", pt_control.user_name,
              pt_control.system_name[0] != '\0' ? pt_control.system_name : "this board");

    pt_set_attrib(PTMakeAttrib(kPTColorGreen, kPTColorBlack));
    pt_disp_str("What is your favourite colour? ");
    pt_set_attrib(PTMakeAttrib(kPTColorWhite | kPTColorBright, kPTColorBlack));
    char szAnswer[40];
    pt_input_str(szAnswer, sizeof szAnswer - 1, ' ', 126);   // printable characters only

    pt_set_attrib(PTMakeAttrib(kPTColorBrown | kPTColorBright, kPTColorBlack));
    // The caller's text goes out as it stands: pt_printf would obey colour codes in it,
    // and a back-quote typed by the caller would swallow the rest of the line.
    pt_disp_str("\n\rSo it is ");
    pt_disp_str(szAnswer[0] != '\0' ? szAnswer : "a secret");
    pt_disp_str(". A fine choice.\n\r");

    pt_set_attrib(PTMakeAttrib(kPTColorWhite, kPTColorBlack));
    pt_disp_str("Press any key to return to the BBS...");
    pt_get_key(TRUE);

    // Writes the drop file back and ends with errorlevel 0; no hang-up.
    pt_exit(0, FALSE);
}
