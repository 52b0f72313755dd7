// Child processes: a program run with the sysop's terminal, waited for, and the
// terminal taken back.
#pragma once

#include "pc/system.h"

// Runs path with argv (argv[0] first) and envp, each ending with null, and waits for it.
// While the console draws on the sysop's terminal, the child gets that terminal as its
// standard input, output and error, in the modes it had before the door took it, and
// the console takes it back and redraws when the child ends. Without a console the
// child reads nothing (/dev/null) and writes to the door's standard error. The door's
// other handles are closed in the child; the keyboard's interrupt and quit signals
// reach the child, not the door.
pc_sys_child_status pc_host_run_child(const char* path, const char* const* argv,
                                      const char* const* envp);
