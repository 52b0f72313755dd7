// The PC's clocks: the BIOS tick count (18.2 Hz, counted from program start and
// carried on across midnight), the DOS date and time, and seconds since 1970.
// A clock source drives them: the host's, plugged in at start (pc/wiring.h), or the
// virtual one that tests plug in instead, which only moves when told to.
#pragma once

#include <cstdint>

// BIOS ticks per second is 1193182 / 65536 (about 18.2065).
inline constexpr uint64_t kPcTickNumerator = 1193182;
inline constexpr uint64_t kPcTickDenominator = 65536000;  // per millisecond

// BIOS tick count since program start. Wraps at 2^32 (never in a real run).
uint32_t pc_bios_tick_count(void);
// Milliseconds since program start (the source of the tick count).
uint64_t pc_clock_ms(void);
// Seconds since 1970 (the C run time's time()).
int64_t pc_clock_unix_time(void);
// Milliseconds from now until the tick count reads `tick` (0 once it has), and until the
// wall clock reads `unix_time` seconds: how long a wait for either may sleep.
uint32_t pc_clock_ms_until_tick(uint32_t tick);
uint32_t pc_clock_ms_until_unix_time(int64_t unix_time);

// DOS date and time (INT 21h 2Ah / 2Ch), local time.
// clang-format off
struct pc_dos_datetime {
    uint16_t year;        // 1980 ...
    uint8_t  month;       // 1-12
    uint8_t  day;         // 1-31
    uint8_t  weekday;     // 0 = Sunday
    uint8_t  hour;        // 0-23
    uint8_t  minute;
    uint8_t  second;
    uint8_t  hundredths;
};
// clang-format on
pc_dos_datetime pc_dos_get_datetime(void);

// ---- The clock source ----------------------------------------------------------------
struct pc_clock_source {
    // Milliseconds on a monotonic clock (any origin).
    uint64_t (*monotonic_ms)(void);
    // Seconds and milliseconds since 1970 on the wall clock (one clock, so a wait for
    // the next second ends when the seconds have moved on).
    int64_t (*unix_time)(void);
    int64_t (*unix_ms)(void);
    // Local time of a wall-clock reading; false when it cannot be converted.
    bool (*local_time)(int64_t unix_time, pc_dos_datetime* out);
    // Local date and time back to seconds since 1970; -1 when it cannot be.
    int64_t (*make_time)(const pc_dos_datetime* local);
};
// Plugs a clock source in (not copied: it must outlive its use); the tick count runs
// from the moment it is plugged in.
void pc_clock_plug(const pc_clock_source* source);
// The source plugged in, or null.
const pc_clock_source* pc_clock_plugged(void);
// A time in seconds since 1970 as local date and time (false when it cannot be).
bool pc_clock_local(int64_t unix_time, pc_dos_datetime* out);
// Local date and time to seconds since 1970 (the run time's mktime); -1 on failure.
int64_t pc_clock_make_time(const pc_dos_datetime* local);

// ---- The virtual clock (tests) ------------------------------------------------------
// Plugs in the virtual clock, which stands still at tick 0 and the given wall time
// (seconds since 1970) until advanced; local times are converted as the source it
// replaces converts them.
void pc_clock_use_virtual(int64_t unix_time);
// Back to the source the virtual clock replaced (the host's), its ticks counted from
// where they were.
void pc_clock_use_real(void);
bool pc_clock_is_virtual(void);
// Moves the virtual clock forward (no effect on the real clock).
void pc_clock_advance_ms(uint64_t ms);
// Moves the virtual clock forward by whole BIOS ticks exactly.
void pc_clock_advance_ticks(uint32_t ticks);
// Makes the virtual tick count read `ticks` from now on (a clock that jumps or goes back).
void pc_clock_set_tick_count(uint32_t ticks);
// Each DOS idle call advances the virtual clock by this much (0: it does not move).
void pc_clock_set_idle_step_ms(uint64_t ms);
uint64_t pc_clock_idle_step_ms(void);
