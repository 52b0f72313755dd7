// Waiting on the host's inputs with poll().
#include "pc/host/idle.h"

#include <cerrno>
#include <poll.h>
#include <vector>

bool pc_host_wait_inputs(pc_host_wait_fd* fds, size_t count, int timeout_ms)
{
    std::vector<pollfd> polls(count);
    for (size_t i = 0; i < count; ++i) {
        polls[i].fd = fds[i].fd;
        polls[i].events = POLLIN | POLLRDHUP;
        polls[i].revents = 0;
    }
    int ready = poll(polls.data(), (nfds_t)count, timeout_ms);
    if (ready <= 0) return false;
    for (size_t i = 0; i < count; ++i) {
        if (polls[i].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))
            fds[i].hung_up = true;
    }
    return true;
}
