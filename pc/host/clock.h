// The host's clocks.
#pragma once

#include <cstdint>

struct pc_dos_datetime;

// Milliseconds on a monotonic clock (any origin).
uint64_t pc_host_monotonic_ms(void);
// Seconds and milliseconds since 1970 on the wall clock (the same clock, so a wait for
// the next second ends when the seconds have moved on).
int64_t pc_host_unix_time(void);
int64_t pc_host_unix_ms(void);
// Local time of a wall-clock reading; false when the host cannot convert it.
bool pc_host_local_time(int64_t unix_time, pc_dos_datetime* out);
// Local date and time back to seconds since 1970; -1 when it cannot be.
int64_t pc_host_make_time(const pc_dos_datetime* local);
