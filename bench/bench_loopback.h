// A door of the benchmark's own on a loopback TELNET line: this program started again
// with the given arguments in a directory, listening on a free port; the caller's end
// connected to it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Returns the caller's socket (-1 when the door did not come up) and sets *pPid.
// LineOptions follow the line's value (",vt,cp437" names the caller's terminal). With
// Command, that program (looked up in PATH) runs instead, with its own arguments.
inline int BenchStartDoor(const std::vector<std::string> &Args, const std::string &Dir, pid_t *pPid,
                          const std::string &LineOptions = "",
                          const std::vector<std::string> &Command = {})
{
    *pPid = -1;
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(lfd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(lfd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(lfd);
        return -1;
    }
    close(lfd);   // the door listens on it itself
    *pPid = fork();
    if (*pPid < 0) return -1;
    if (*pPid == 0) {
        const std::string Line =
            "telnet:127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + LineOptions;
        setenv("PORTICO_COM1", Line.c_str(), 1);
        setenv("PORTICO_CONSOLE", "none", 1);
        // Drafts and word lists in the run's own directory: a draft one run left would
        // have the next run's first keys answer the restore question.
        setenv("XDG_STATE_HOME", Dir.c_str(), 1);
        // No BBS directories: the door finds no drop file of somebody else's.
        for (const char *pszName : {"RA", "QUICK", "PCB", "BBS", "TASK"}) unsetenv(pszName);
        if (chdir(Dir.c_str()) != 0) _exit(127);
        std::vector<std::string> Words = Command.empty() ? Args : Command;
        std::vector<char *> Argv;
        for (std::string &Word : Words) Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        if (Command.empty()) execv("/proc/self/exe", Argv.data());
        else execvp(Argv[0], Argv.data());
        _exit(127);
    }
    int fd = -1;
    for (int nTry = 0; nTry < 500 && fd < 0; ++nTry) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fd < 0) return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
