// Helpers for the session tests: a fresh virtual PC for start-up and shutdown, and a
// way to run a piece of the kit in a child process to see what it printed and the
// code the process ended with.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a child process printed on standard output and how it ended.
struct SessionChild {
    bool exited = false;   // ended through exit (not a signal)
    int exit_code = -1;
    std::string out;
};

// Runs fn in a child process; if fn returns, the child ends with code 255. With
// with_stderr, what it writes to standard error is kept in `out` too.
SessionChild session_run_child(const std::function<void()>& fn, bool with_stderr = false);

// A working directory of its own (removed again by session_leave_dir), a virtual clock
// that moves on every idle call, and none of the environment variables that the kit
// reads (TASK, RA, QUICK, PCB, BBS).
void session_enter_dir(void);
void session_leave_dir(void);
const std::string& session_dir(void);

// An argument vector for pt_parse_cmd_line; argv[0] is "door".
struct SessionArgs {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit SessionArgs(std::vector<std::string> args);
    int argc() const { return static_cast<int>(argv.size()) - 1; }
    char** data() { return argv.data(); }
};

// The text of row (1-based) of the local screen, trailing blanks removed.
std::string session_screen_row(int row);
