// Running a child with posix_spawn and handing the sysop's terminal over and back.
#include "pc/host/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/host/console.h"

namespace {

// Signals the child gets with their default action, whatever the door set.
constexpr int kDefaultSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGWINCH,
                                   SIGTSTP, SIGTTIN, SIGTTOU, SIGALRM, SIGUSR1, SIGUSR2};

// A job-control shell may leave its own process group in the terminal's foreground:
// the door's group takes it back, with the background-write signal held off meanwhile.
void take_foreground(int tty)
{
    if (tty < 0 || tcgetpgrp(tty) == getpgrp()) return;
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &old);
    tcsetpgrp(tty, getpgrp());
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

pc_sys_child_status pc_host_run_child(const char* path, const char* const* argv,
                                      const char* const* envp)
{
    pc_sys_child_status status;
    std::fflush(nullptr);
    const bool console = pc_console_active();
    if (console) pc_console_suspend();
    const int tty = console ? open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (tty >= 0) {
        for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, tty, fd);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // As system() does: the keyboard's signals are the child's business while it runs.
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(argv),
                                  const_cast<char* const*>(envp));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        status.start_error = error;
    } else {
        for (;;) {
            int wstatus = 0;
            const pid_t got = waitpid(pid, &wstatus, WUNTRACED);
            if (got < 0) {
                if (errno == EINTR) continue;
                status.signalled = true;
                break;
            }
            if (WIFSTOPPED(wstatus)) {
                // Nothing here can bring a stopped child back to the front: it goes on.
                take_foreground(tty);
                kill(pid, SIGCONT);
                continue;
            }
            if (WIFEXITED(wstatus)) {
                status.exit_code = WEXITSTATUS(wstatus);
            } else {
                status.signalled = true;
                status.signal = WTERMSIG(wstatus);
            }
            break;
        }
    }

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    take_foreground(tty);
    if (tty >= 0) close(tty);
    if (console) pc_console_resume();
    return status;
}
