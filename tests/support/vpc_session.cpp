/*
 * Isolates session tests in a directory or a child process of their own. Entering and leaving the
 * directory are a pair that shares g_dir and g_previous, so one session must be left before
 * another is entered. A child's output comes back through a pipe, which the parent reads to its
 * end before it takes the exit status.
 */
#include "vpc_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pc/clock.h"
#include "pc/env.h"
#include "pc/video.h"

namespace {
std::string g_dir;
std::filesystem::path g_previous;
}

SessionChild session_run_child(const std::function<void()>& fn, bool with_stderr)
{
    SessionChild result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // Output still buffered at the fork could otherwise be written by both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        if (with_stderr)
            dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        fn();
        std::fflush(stdout);
        // _exit skips the exit handlers the child inherited from the test program.
        _exit(255);
    }
    // While the parent still held a write end, read would not report the end of the output.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Reading comes before waiting, because a child blocked on a full pipe could not finish.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    if (result.exited)
        result.exit_code = WEXITSTATUS(status);
    return result;
}

void session_enter_dir(void)
{
    char pattern[] = "/tmp/portico-session-XXXXXX";
    g_dir = mkdtemp(pattern);
    g_previous = std::filesystem::current_path();
    std::filesystem::current_path(g_dir);
    // Quillet keeps drafts under XDG_STATE_HOME: a directory of the test's own, beside it.
    setenv("XDG_STATE_HOME", (g_dir + ".state").c_str(), 1);
    for (const char* name : {"TASK", "RA", "QUICK", "PCB", "BBS"})
        pc_dos_setenv(name, nullptr);
    pc_clock_use_virtual(1766400000);   // a fixed wall time
    pc_clock_set_idle_step_ms(55);
}

void session_leave_dir(void)
{
    std::error_code ec;
    std::filesystem::current_path(g_previous, ec);
    std::filesystem::remove_all(g_dir, ec);
    std::filesystem::remove_all(g_dir + ".state", ec);
}

const std::string& session_dir(void)
{
    return g_dir;
}

SessionArgs::SessionArgs(std::vector<std::string> args) : words(std::move(args))
{
    words.insert(words.begin(), "door");
    // Pointers are taken after the insertion, which may move the strings.
    for (std::string& word : words)
        argv.push_back(word.data());
    // With two arguments argv holds four entries, the null pointer included, and argc reports 3.
    argv.push_back(nullptr);
}

std::string session_screen_row(int row)
{
    const uint8_t* cells = pc_video_memory();
    std::string text;
    for (int column = 0; column < 80; ++column)
        text += static_cast<char>(cells[((row - 1) * 80 + column) * 2]);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
