// The configuration file reader (PTCFGFILE). A door installs it before pt_init:
//     pt_control.pt_config_file = pt_read_config_file;
// It reads the file named with -C, else <program>.cfg beside the program file, else
// <program>.cfg in the current directory (no file: nothing changes). One
// "Keyword value" per line, keywords those of pt_cfg_text in any letter case; a line
// whose first non-blank character is ';' is a comment, and so is the rest of a line
// from a ';' that follows a blank. A line that cannot be used is reported on standard
// error with the file, line number and keyword, and the other lines still apply.
// Keywords it does not know go to pt_config_function when the door set one.
//
// Values: numbers in decimal (PortAddress in hexadecimal), Yes/No (no value is Yes),
// colours in the words of pt_color_names ("bright white on blue"), paging hours as
// "HH:MM HH:MM" (start and end; 24:00 ends at midnight), the serial port as -P takes it
// (COM1 or 0 for COM1). The command line wins over the file where both set the same.
#pragma once

#include "kit/session/pttypes.h"

// The pt_config_file hook: reads the file, then brings the kit up (pt_init) and applies
// the settings start-up itself would otherwise fix (inactivity time-out, paging hours
// and duration, the forced sysop and system names).
void pt_read_config_file(void);

// For a door's pt_config_function, so its own keywords read and report as the kit's do:
// a line it cannot use (reported with the file, line and keyword, while the file is
// read), Yes/No (1, 0, or -1 for neither; no value is Yes), a decimal whole number in
// a range (FALSE when it is not one).
void PTCfgReport(const char *pszWhat, const char *pszValue);
int  PTCfgYesNo(const char *pszValue);
BOOL PTCfgNumber(const char *pszValue, long lMin, long lMax, long *plValue);
