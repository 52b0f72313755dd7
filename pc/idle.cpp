// The DOS idle call and the multitasker services, none of which finds a multitasker.
#include "pc/idle.h"

#include <algorithm>
#include <vector>

#include "pc/clock.h"
#include "pc/wiring.h"

namespace {

struct pc_idle_input {
    int fd;
    // An input that hung up is no longer waited on (it would end every wait at once)
    // until it is added again; its owner's hook still runs and sees the hang-up.
    bool hung_up;
};

struct pc_idle_state {
    std::vector<pc_idle_input> inputs;
    std::vector<int> rooms;     // outputs that asked for room for the next wait
    bool has_deadline = false;  // a deadline was asked for the next wait
    uint64_t deadline_ms = 0;   // pc_clock_ms() reading it asked for
    std::vector<void (*)(void)> hooks;
    std::vector<void (*)(void)> before_wait_hooks;
    pc_idle_counts counts{};
    pc_idle_wait_record last{};
};

pc_idle_state& idle_state()
{
    // Never destroyed: exit handlers may still remove their hooks.
    static pc_idle_state& state = *new pc_idle_state;
    return state;
}

const pc_idle_waiter* g_waiter = nullptr;

const pc_idle_waiter& waiter()
{
    if (g_waiter == nullptr) pc_plug_host();
    return *g_waiter;
}

void add_unique(std::vector<void (*)(void)>& list, void (*hook)(void))
{
    if (hook != nullptr && std::find(list.begin(), list.end(), hook) == list.end())
        list.push_back(hook);
}

void remove_hook(std::vector<void (*)(void)>& list, void (*hook)(void))
{
    list.erase(std::remove(list.begin(), list.end(), hook), list.end());
}

// A hook may add or remove hooks while it runs, so run a copy of the list.
void run_hooks(const std::vector<void (*)(void)>& list)
{
    std::vector<void (*)(void)> copy = list;
    for (void (*hook)(void) : copy) hook();
}

// The handles of one wait: every input not hung up, every output that asked for room.
std::vector<pc_idle_wait_fd> wait_set(const pc_idle_state& s)
{
    std::vector<pc_idle_wait_fd> set;
    for (const auto& input : s.inputs)
        if (!input.hung_up) set.push_back({input.fd, true, false, false, false, false});
    for (int fd : s.rooms) {
        auto same = std::find_if(set.begin(), set.end(),
                                 [fd](const pc_idle_wait_fd& e) { return e.fd == fd; });
        if (same != set.end()) same->room = true;
        else set.push_back({fd, false, true, false, false, false});
    }
    return set;
}

uint32_t wait_limit_ms(const pc_idle_state& s)
{
    if (!s.has_deadline) return kPcIdleLongestWaitMs;
    const uint64_t now = pc_clock_ms();
    return s.deadline_ms > now ? (uint32_t)(s.deadline_ms - now) : 0;
}

// Time passes while the slice is given up: the host's handles are waited on (with the
// virtual clock only looked at), the virtual clock takes its step.
void give_up_slice(void)
{
    pc_idle_state& s = idle_state();
    pc_idle_before_wait();
    std::vector<pc_idle_wait_fd> set = wait_set(s);
    const uint32_t limit = wait_limit_ms(s);
    s.rooms.clear();
    s.has_deadline = false;

    const bool is_virtual = pc_clock_is_virtual();
    waiter().wait(set.data(), set.size(), is_virtual ? 0 : (int)limit);
    if (is_virtual) pc_clock_advance_ms(pc_clock_idle_step_ms());

    s.last = pc_idle_wait_record{limit, 0, 0, false};
    for (const auto& e : set) {
        if (e.watched) ++s.last.inputs;
        if (e.room) ++s.last.rooms;
        if (e.ready) s.last.ready = true;
        if (!e.hung_up || !e.input) continue;
        for (auto& input : s.inputs)
            if (input.fd == e.fd) input.hung_up = true;
    }
    run_hooks(s.hooks);
}

}  // namespace

void pc_idle_plug(const pc_idle_waiter* w)
{
    g_waiter = w;
}

const pc_idle_waiter* pc_idle_plugged(void)
{
    return g_waiter;
}

void pc_idle_add_fd(int fd)
{
    if (fd < 0) return;
    auto& inputs = idle_state().inputs;
    for (auto& entry : inputs) {
        if (entry.fd == fd) {
            entry.hung_up = false;
            return;
        }
    }
    inputs.push_back({fd, false});
    waiter().input_taken(fd);
}

void pc_idle_remove_fd(int fd)
{
    auto& inputs = idle_state().inputs;
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [fd](const pc_idle_input& e) { return e.fd == fd; }),
                 inputs.end());
    // A handle number is used again after a close; what the waits knew of it is void.
    waiter().input_taken(fd);
}

bool pc_idle_watches_input(int fd)
{
    for (const auto& input : idle_state().inputs)
        if (input.fd == fd) return !input.hung_up && !waiter().input_unread(fd);
    return false;
}

void pc_idle_wake_within(uint32_t ms)
{
    pc_idle_state& s = idle_state();
    const uint64_t at = pc_clock_ms() + ms;
    if (!s.has_deadline || at < s.deadline_ms) s.deadline_ms = at;
    s.has_deadline = true;
}

void pc_idle_want_room(int fd)
{
    auto& rooms = idle_state().rooms;
    if (fd >= 0 && std::find(rooms.begin(), rooms.end(), fd) == rooms.end()) rooms.push_back(fd);
}

void pc_idle_add_hook(void (*hook)(void)) { add_unique(idle_state().hooks, hook); }
void pc_idle_remove_hook(void (*hook)(void)) { remove_hook(idle_state().hooks, hook); }
void pc_idle_add_before_wait_hook(void (*hook)(void))
{
    add_unique(idle_state().before_wait_hooks, hook);
}
void pc_idle_remove_before_wait_hook(void (*hook)(void))
{
    remove_hook(idle_state().before_wait_hooks, hook);
}

void pc_idle_before_wait(void)
{
    run_hooks(idle_state().before_wait_hooks);
}

void pc_idle_wait(void) { give_up_slice(); }

void pc_dos_idle(void)
{
    ++idle_state().counts.dos_idle;
    give_up_slice();
}

uint8_t pc_desqview_get_version(void) { return 0xFF; }
uint8_t pc_windows_enhanced_check(void) { return 0x00; }
void pc_windows_release_slice(void)
{
    ++idle_state().counts.windows_release;
    give_up_slice();
}
void pc_desqview_pause(void)
{
    ++idle_state().counts.desqview_pause;
    give_up_slice();
}

pc_idle_wait_record pc_idle_last_wait(void) { return idle_state().last; }
pc_idle_counts pc_idle_get_counts(void) { return idle_state().counts; }
void pc_idle_reset_counts(void) { idle_state().counts = pc_idle_counts{}; }
