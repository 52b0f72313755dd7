// A door session on the virtual PC for the kernel tests: started through pt_init (local,
// or remote on a virtual line in COM1), with a virtual clock that only moves when a test
// moves it (plus a few milliseconds at each idle call, so waits end), the local time zone
// UTC, and pt_noexit set so that an exit is seen, not suffered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "support/vline.h"

// 2026-12-22 00:00:00 UTC.
constexpr int64_t kVpcKernelMidnight = 1797897600;

struct VpcKernelExit {
    int calls = 0;   // how many times pt_exit reached its close-down
    int code = -1;   // the errorlevel of the last one
};

// The clock starts at kVpcKernelMidnight + the given seconds.
void vpc_kernel_start_local(PT_PERSONALITY_PROC personality, int64_t seconds = 12 * 3600);
void vpc_kernel_start_remote(VLine *line, PT_PERSONALITY_PROC personality,
                             int64_t seconds = 12 * 3600);
// Starts from a drop file written into the session's directory (lines joined with CR LF).
void vpc_kernel_start_dropfile(PT_PERSONALITY_PROC personality, const std::string &name,
                               const std::vector<std::string> &lines,
                               int64_t seconds = 12 * 3600);
void vpc_kernel_stop(void);

const VpcKernelExit &vpc_kernel_exit(void);
// Texts the kernel showed through pt_time_msg_func, in order (the hook is installed).
const std::vector<std::string> &vpc_kernel_messages(void);

void vpc_kernel_advance_seconds(int seconds);
// Sets the wall clock to kVpcKernelMidnight + seconds (forward only).
void vpc_kernel_set_time_of_day(int hour, int minute);

// A key on the sysop's keyboard, with the shift state it was pressed with.
void vpc_kernel_key(uint16_t code, uint8_t shift = 0);
// Takes every waiting event from the input queue: character codes, with 'R' or 'L' in
// front of each for its side (e.g. "Ra" "L\0" "LH").
std::string vpc_kernel_take_events(void);
// Queues events as the kernel would (remote from the caller, or local).
void vpc_kernel_queue(const std::string &bytes, bool remote);

// A personality that records the operation codes it is called with and draws nothing;
// it installs the standard personality's keys.
void vpc_kernel_recording_personality(BYTE btOperation);
std::vector<int> &vpc_kernel_personality_calls(void);
int vpc_kernel_count_calls(int operation);
