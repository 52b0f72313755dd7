// The program entry of Quillet: name the program, take the command line, start the kit
// with the RemoteAccess-style status line, install the chat and shell hooks, edit once.
#include <cstring>

#include "app/quillet.h"

int main(int argc, char *argv[])
{
    return QuilletMain(argc, argv);
}
