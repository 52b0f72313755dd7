// The log file (PTLOG): one line per event of a call, appended to pt_logfile_name.
// A door turns it on by installing it before pt_init:
//     pt_control.pt_logfile = pt_logfile_open;
// (the configuration file reader installs it when its file names a LogFileName).
// pt_logfile_disable keeps it off. Lines are "YYYY-MM-DD HH:MM:SS <program> node <n>:
// <text>" with the texts of pt_logfile_messages; the file is opened for each line and
// closed again, so the sysop may move it aside at any time. It only ever grows by
// appending: rotating it is the sysop's.
#pragma once

#include "kit/session/pttypes.h"

// Start-up's log hook: installs the kit's log writers (pfLogWrite, pfLogClose) and
// logs "<caller> entering door".
void pt_logfile_open(void);
// One line of the door's own in the log, when the log is open. The text is written as
// it stands (no format codes).
void pt_logfile_write(const char *pszText);
// A start-up failure, logged even before the log is opened, when the door (or its
// configuration file) asked for a log and did not disable it.
void PTLogStartUpFailure(const char *pszText);
// TRUE between pt_logfile_open and the end of the session.
BOOL pt_logfile_is_open(void);
