// Waiting on the host's handles: for input, for room to send, for a time limit.
#pragma once

#include <cstddef>

#include "pc/idle.h"

// Waits at most timeout_ms (no limit when negative; 0 only looks) for one of the handles
// to be ready or hang up. Returns true when one is.
//
// A handle found with input is not waited on for input again until it has been read
// (pc_host_input_taken): input that nobody takes, because every buffer it could go to
// is full, would otherwise end every wait at once and keep the processor busy.
bool pc_host_wait(pc_idle_wait_fd* fds, size_t count, int timeout_ms);
// The owner of a handle has read from it (or closed it): waits look for its input again.
void pc_host_input_taken(int fd);
// Whether a wait found input on the handle that nobody has read since.
bool pc_host_input_unread(int fd);
