// Giving up time: the DOS idle call (INT 28h) and the multitasker services the
// kit probes for (DESQview, Windows enhanced mode). No multitasker answers on
// this PC; the idle call is where a waiting door sleeps on its host inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// INT 28h. With the real clock: waits until a host input has something to take, an
// output that asked for room can take more, or the earliest deadline asked for since the
// last wait (pc_idle_wake_within) comes; with no deadline asked for, at most
// kPcIdleLongestWaitMs. With the virtual clock: never blocks (it only looks); advances the
// clock by its idle step. Then runs the idle hooks.
void pc_dos_idle(void);
inline constexpr uint32_t kPcIdleLongestWaitMs = 1000;
// The same wait, not counted as an idle call: a driver that cannot go on until the host
// takes its output calls it.
void pc_idle_wait(void);

// The next wait ends no later than ms milliseconds from now. The earliest asked for wins;
// a wait uses them up, so whoever needs to be woken asks again before each wait.
void pc_idle_wake_within(uint32_t ms);
// Output waits for the host handle fd: the next wait also ends when fd can take more.
// Asked for by a before-wait hook (below) each time output is still waiting.
void pc_idle_want_room(int fd);

// Host inputs the idle call waits on (console, caller's line). Adding twice is harmless.
// An input that reports hang-up is no longer waited on until it is added again; an input
// that nobody reads after a wait found it readable is not waited on until it is read
// (the waiter's input_taken), so a full buffer never makes the door spin.
void pc_idle_add_fd(int fd);
void pc_idle_remove_fd(int fd);
// Whether the next wait watches fd for input (added, not hung up, not left unread).
bool pc_idle_watches_input(int fd);
// Work done at every idle call after the wait (a line pumps its socket).
void pc_idle_add_hook(void (*hook)(void));
void pc_idle_remove_hook(void (*hook)(void));
// Work done before the idle call (or any other blocking host wait) may block: the
// console draws its changed cells here, a driver passes on its output and asks for room
// (pc_idle_want_room) or a deadline (pc_idle_wake_within).
void pc_idle_add_before_wait_hook(void (*hook)(void));
void pc_idle_remove_before_wait_hook(void (*hook)(void));
// Runs the before-wait hooks; any pc code that is about to block calls it.
void pc_idle_before_wait(void);

// ---- The host's wait --------------------------------------------------------------
struct pc_idle_wait_fd {
    int fd;
    bool input;    // wake when it has input
    bool room;     // wake when it can take more output
    bool hung_up;  // set by the wait: the handle reported hang-up or an error
    bool ready;    // set by the wait: the input or the room asked for is there
    bool watched;  // set by the wait: its input was watched (see below)
};
struct pc_idle_waiter {
    // Waits at most timeout_ms (no limit when negative; 0 only looks) for one of the
    // handles to be ready or hang up; true when one is. A handle found with input is not
    // waited on for input again until it has been read (input_taken): input that nobody
    // takes, because every buffer it could go to is full, would otherwise end every wait
    // at once and keep the processor busy.
    bool (*wait)(pc_idle_wait_fd* fds, size_t count, int timeout_ms);
    // The owner of a handle has read from it (or closed it): waits look for its input again.
    void (*input_taken)(int fd);
    // Whether a wait found input on the handle that nobody has read since.
    bool (*input_unread)(int fd);
};
// Plugs the wait in (not copied: it must outlive its use).
void pc_idle_plug(const pc_idle_waiter* waiter);
// The wait plugged in, or null.
const pc_idle_waiter* pc_idle_plugged(void);

// Multitasker services. Each returns what the caller reads back.
// clang-format off
uint8_t pc_desqview_get_version(void);   // INT 21h AX=2B01h CX=4445h DX=5351h: AL (FFh = absent)
uint8_t pc_windows_enhanced_check(void); // INT 2Fh AX=1600h: AL (00h or 80h = absent)
void    pc_windows_release_slice(void);  // INT 2Fh AX=1680h (time passes as at INT 28h)
void    pc_desqview_pause(void);         // INT 15h AX=1000h
// clang-format on

// For tests: what the last wait watched and how long it would have slept at most.
// clang-format off
struct pc_idle_wait_record {
    uint32_t limit_ms;   // the longest the wait could last without input or room
    uint32_t inputs;     // host inputs watched for something to take
    uint32_t rooms;      // host outputs watched for room
    bool     ready;      // one of them was ready
};
// clang-format on
pc_idle_wait_record pc_idle_last_wait(void);

// For tests: how many times each service was called since the last reset.
struct pc_idle_counts {
    uint32_t dos_idle;
    uint32_t windows_release;
    uint32_t desqview_pause;
};
pc_idle_counts pc_idle_get_counts(void);
void pc_idle_reset_counts(void);
