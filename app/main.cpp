// The program entry of Quillet: name the program, take the command line, start the kit
// with the RemoteAccess-style status line, install the chat and shell hooks, edit once.
#include <cstring>

#include "app/quillet.h"

static void CopyName(char *pszDest, const char *pszSource, size_t SizeOfDest)
{
    size_t n = strnlen(pszSource, SizeOfDest - 1);
    memcpy(pszDest, pszSource, n);
    pszDest[n] = '\0';
}

int main(int argc, char *argv[])
{
    CopyName(pt_control.pt_prog_name, "Quillet", sizeof pt_control.pt_prog_name);
    CopyName(pt_control.pt_prog_version, "Version 1.00", sizeof pt_control.pt_prog_version);
    CopyName(pt_control.pt_prog_copyright, "(C) 2026 The Quillet developers",
              sizeof pt_control.pt_prog_copyright);

    pt_parse_cmd_line(argc, argv);
    pt_control.pt_default_personality = pdef_ra;
    pt_init();

    pt_control.pt_cbefore_chat = FullScreenChat;
    pt_control.pt_after_chat = nullptr;
    pt_control.pt_cbefore_shell = DisplayShellWindow;
    pt_control.pt_cafter_shell = RemoveShellWindow;
    pt_control.pt_before_shell = nullptr;
    pt_control.pt_after_shell = nullptr;

    EditFile(pszMessageFilename);

    pt_exit(0, FALSE);
    return 0;
}

