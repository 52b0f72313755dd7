// Waiting on the host's handles with poll().
#include "pc/host/idle.h"

#include <algorithm>
#include <poll.h>
#include <vector>

namespace {

// Handles a wait found readable that nobody has read from since.
std::vector<int>& unread()
{
    // Never destroyed: exit handlers may still close lines.
    static std::vector<int>& fds = *new std::vector<int>;
    return fds;
}

bool is_unread(int fd)
{
    const auto& fds = unread();
    return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

}  // namespace

bool pc_host_wait(pc_idle_wait_fd* fds, size_t count, int timeout_ms)
{
    std::vector<pollfd> polls(count);
    for (size_t i = 0; i < count; ++i) {
        short events = 0;
        fds[i].watched = fds[i].input && !is_unread(fds[i].fd);
        // Hang-up is always watched, also while the input waits to be taken.
        if (fds[i].input) events |= POLLRDHUP;
        if (fds[i].watched) events |= POLLIN;
        if (fds[i].room) events |= POLLOUT;
        polls[i] = pollfd{fds[i].fd, events, 0};
        fds[i].ready = false;
    }
    const int ready = poll(polls.data(), (nfds_t)count, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready <= 0) return false;
    for (size_t i = 0; i < count; ++i) {
        const short got = polls[i].revents;
        if (got & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) fds[i].hung_up = true;
        if (got & (POLLIN | POLLOUT)) fds[i].ready = true;
        if ((got & POLLIN) && !is_unread(fds[i].fd)) unread().push_back(fds[i].fd);
    }
    return true;
}

bool pc_host_input_unread(int fd) { return is_unread(fd); }

void pc_host_input_taken(int fd)
{
    auto& fds = unread();
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}
