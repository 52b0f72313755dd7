// The PC's clocks over a clock source: the host's, or a virtual one that tests move by
// hand.
#include "pc/clock.h"

#include "pc/pic.h"
#include "pc/wiring.h"

namespace {

// A source with the reading its tick count runs from.
struct pc_clock_plugged_source {
    const pc_clock_source* source = nullptr;
    uint64_t origin_ms = 0;
};

// clang-format off
struct pc_clock_state {
    pc_clock_plugged_source now;
    pc_clock_plugged_source before_virtual;   // what the virtual clock replaced
    uint64_t virtual_ms = 0;        // virtual milliseconds since program start
    int64_t  virtual_unix_base = 0; // wall time when the virtual clock was made
    uint32_t tick_offset = 0;       // added to the tick count (a clock made to jump)
    uint64_t idle_step_ms = 0;
};
// clang-format on

pc_clock_state& clock_state()
{
    static pc_clock_state state;
    return state;
}

const pc_clock_source& source()
{
    pc_clock_state& s = clock_state();
    if (s.now.source == nullptr) pc_plug_host();
    return *s.now.source;
}

// Taken at start-up so that the tick count runs from program start.
[[maybe_unused]] const bool clock_started = (source(), true);

// The virtual clock, a source like the host's.
uint64_t virtual_monotonic_ms(void)
{
    return clock_state().virtual_ms;
}

int64_t virtual_unix_time(void)
{
    const pc_clock_state& s = clock_state();
    return s.virtual_unix_base + (int64_t)(s.virtual_ms / 1000);
}

int64_t virtual_unix_ms(void)
{
    const pc_clock_state& s = clock_state();
    return s.virtual_unix_base * 1000 + (int64_t)s.virtual_ms;
}

bool virtual_local_time(int64_t unix_time, pc_dos_datetime* out)
{
    const pc_clock_source* host = clock_state().before_virtual.source;
    return host != nullptr && host->local_time(unix_time, out);
}

int64_t virtual_make_time(const pc_dos_datetime* local)
{
    const pc_clock_source* host = clock_state().before_virtual.source;
    return host != nullptr ? host->make_time(local) : -1;
}

constexpr pc_clock_source kVirtualClock = {
    virtual_monotonic_ms,
    virtual_unix_time,
    virtual_unix_ms,
    virtual_local_time,
    virtual_make_time,
};

uint32_t ticks_for_ms(uint64_t ms)
{
    return (uint32_t)(ms * kPcTickNumerator / kPcTickDenominator);
}

}  // namespace

void pc_clock_plug(const pc_clock_source* source)
{
    pc_clock_state& s = clock_state();
    s.now.source = source;
    s.now.origin_ms = source != nullptr ? source->monotonic_ms() : 0;
}

const pc_clock_source* pc_clock_plugged(void)
{
    return clock_state().now.source;
}

uint64_t pc_clock_ms(void)
{
    return source().monotonic_ms() - clock_state().now.origin_ms;
}

uint32_t pc_bios_tick_count(void)
{
    pc_interrupt_point();
    return clock_state().tick_offset + ticks_for_ms(pc_clock_ms());
}

int64_t pc_clock_unix_time(void)
{
    return source().unix_time();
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
    if (unix_time <= 0) return 0;
    const int64_t now = source().unix_ms();
    return ms_until((uint64_t)unix_time * 1000, now > 0 ? (uint64_t)now : 0);
}

bool pc_clock_local(int64_t unix_time, pc_dos_datetime* out)
{
    return source().local_time(unix_time, out);
}

int64_t pc_clock_make_time(const pc_dos_datetime* local)
{
    return source().make_time(local);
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
    if (s.now.source != &kVirtualClock) {
        source();
        s.before_virtual = s.now;
    }
    s.virtual_ms = 0;
    s.virtual_unix_base = unix_time;
    s.tick_offset = 0;
    s.idle_step_ms = 0;
    pc_clock_plug(&kVirtualClock);
}

void pc_clock_use_real(void)
{
    pc_clock_state& s = clock_state();
    if (s.now.source == &kVirtualClock) s.now = s.before_virtual;
    s.tick_offset = 0;
    s.idle_step_ms = 0;
}

bool pc_clock_is_virtual(void)
{
    return clock_state().now.source == &kVirtualClock;
}

void pc_clock_advance_ms(uint64_t ms)
{
    pc_clock_state& s = clock_state();
    if (pc_clock_is_virtual()) s.virtual_ms += ms;
}

void pc_clock_advance_ticks(uint32_t ticks)
{
    pc_clock_state& s = clock_state();
    if (!pc_clock_is_virtual() || ticks == 0) return;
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
