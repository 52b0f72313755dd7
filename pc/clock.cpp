// The PC's clocks over the host's, or over a virtual clock that tests move by hand.
#include "pc/clock.h"

#include "pc/host/clock.h"
#include "pc/pic.h"

namespace {

struct pc_clock_state {
    bool     is_virtual = false;
    uint64_t real_start_ms = 0;     // monotonic reading at program start
    uint64_t virtual_ms = 0;        // virtual milliseconds since program start
    int64_t  virtual_unix_base = 0; // wall time when the virtual clock was made
    uint32_t tick_offset = 0;       // added to the tick count (a clock made to jump)
    uint64_t idle_step_ms = 0;
};

pc_clock_state& clock_state()
{
    static pc_clock_state state = [] {
        pc_clock_state s;
        s.real_start_ms = pc_host_monotonic_ms();
        return s;
    }();
    return state;
}

// Taken at start-up so that the tick count runs from program start.
[[maybe_unused]] const bool clock_started = (clock_state(), true);

uint32_t ticks_for_ms(uint64_t ms)
{
    return (uint32_t)(ms * kPcTickNumerator / kPcTickDenominator);
}

}  // namespace

uint64_t pc_clock_ms(void)
{
    pc_clock_state& s = clock_state();
    if (s.is_virtual) return s.virtual_ms;
    return pc_host_monotonic_ms() - s.real_start_ms;
}

uint32_t pc_bios_tick_count(void)
{
    pc_interrupt_point();
    return clock_state().tick_offset + ticks_for_ms(pc_clock_ms());
}

int64_t pc_clock_unix_time(void)
{
    pc_clock_state& s = clock_state();
    if (s.is_virtual) return s.virtual_unix_base + (int64_t)(s.virtual_ms / 1000);
    return pc_host_unix_time();
}

namespace {

uint32_t ms_until(uint64_t at_ms, uint64_t now_ms)
{
    if (at_ms <= now_ms) return 0;
    return at_ms - now_ms > UINT32_MAX ? UINT32_MAX : (uint32_t)(at_ms - now_ms);
}

}  // namespace

uint32_t pc_clock_ms_until_tick(uint32_t tick)
{
    const uint64_t now = pc_clock_ms();
    // Ticks ahead, read as signed so that a tick just gone by is not 2^32 ahead.
    const int32_t ahead = (int32_t)(tick - pc_bios_tick_count());
    if (ahead <= 0) return 0;
    // The first millisecond at which the count reaches the tick.
    const uint64_t target = (uint64_t)ticks_for_ms(now) + (uint32_t)ahead;
    return ms_until((target * kPcTickDenominator + kPcTickNumerator - 1) / kPcTickNumerator, now);
}

uint32_t pc_clock_ms_until_unix_time(int64_t unix_time)
{
    const pc_clock_state& s = clock_state();
    if (unix_time <= 0) return 0;
    const int64_t now = s.is_virtual ? s.virtual_unix_base * 1000 + (int64_t)s.virtual_ms
                                     : pc_host_unix_ms();
    return ms_until((uint64_t)unix_time * 1000, now > 0 ? (uint64_t)now : 0);
}

bool pc_clock_local(int64_t unix_time, pc_dos_datetime* out)
{
    return pc_host_local_time(unix_time, out);
}

int64_t pc_clock_make_time(const pc_dos_datetime* local)
{
    return pc_host_make_time(local);
}

pc_dos_datetime pc_dos_get_datetime(void)
{
    pc_dos_datetime now{1980, 1, 1, 2, 0, 0, 0, 0};
    if (pc_clock_local(pc_clock_unix_time(), &now))
        now.hundredths = (uint8_t)((pc_clock_ms() % 1000) / 10);
    return now;
}

void pc_clock_use_virtual(int64_t unix_time)
{
    pc_clock_state& s = clock_state();
    s.is_virtual = true;
    s.virtual_ms = 0;
    s.virtual_unix_base = unix_time;
    s.tick_offset = 0;
    s.idle_step_ms = 0;
}

void pc_clock_use_real(void)
{
    pc_clock_state& s = clock_state();
    s.is_virtual = false;
    s.tick_offset = 0;
    s.idle_step_ms = 0;
}

bool pc_clock_is_virtual(void)
{
    return clock_state().is_virtual;
}

void pc_clock_advance_ms(uint64_t ms)
{
    pc_clock_state& s = clock_state();
    if (s.is_virtual) s.virtual_ms += ms;
}

void pc_clock_advance_ticks(uint32_t ticks)
{
    pc_clock_state& s = clock_state();
    if (!s.is_virtual || ticks == 0) return;
    // The first millisecond at which the raw count reaches its target (a tick is
    // longer than a millisecond, so this never overshoots by a tick).
    uint64_t target = (uint64_t)ticks_for_ms(s.virtual_ms) + ticks;
    uint64_t ms = (target * kPcTickDenominator + kPcTickNumerator - 1) / kPcTickNumerator;
    if (ms > s.virtual_ms) s.virtual_ms = ms;
}

void pc_clock_set_tick_count(uint32_t ticks)
{
    pc_clock_state& s = clock_state();
    s.tick_offset = ticks - ticks_for_ms(pc_clock_ms());
}

void pc_clock_set_idle_step_ms(uint64_t ms)
{
    clock_state().idle_step_ms = ms;
}

uint64_t pc_clock_idle_step_ms(void)
{
    return clock_state().idle_step_ms;
}
