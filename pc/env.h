// The DOS environment the door sees: the host's environment variables.
#pragma once

// The value of a variable, or null when it is not set. Names are matched exactly
// (the sysop's PORTICO_* names, and COMSPEC, PATH, TASK, RA, ...).
const char* pc_dos_getenv(const char* name);
// For tests and for child programs: set (value non-null) or remove a variable.
void pc_dos_setenv(const char* name, const char* value);
// Gives the environment the COMSPEC that DOS sets at boot (the host's COMSPEC, else
// $SHELL, else /bin/sh); done once, by the first use of the environment.
void pc_dos_boot_environment(void);
