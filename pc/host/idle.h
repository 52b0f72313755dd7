// Waiting on the host's inputs.
#pragma once

#include <cstddef>

struct pc_host_wait_fd {
    int  fd;
    bool hung_up;  // set by the wait: the input reported hang-up or an error
};

// Waits at most timeout_ms for one of the inputs to become readable (just sleeps
// when there are none). Returns true when one is readable or hung up.
bool pc_host_wait_inputs(pc_host_wait_fd* fds, size_t count, int timeout_ms);
