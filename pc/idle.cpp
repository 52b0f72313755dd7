// The DOS idle call and the multitasker services, none of which finds a multitasker.
#include "pc/idle.h"

#include <algorithm>
#include <vector>

#include "pc/clock.h"
#include "pc/host/idle.h"

namespace {

struct pc_idle_state {
    // An input that hung up is no longer waited on (it would end every wait at once)
    // until it is added again; its owner's hook still runs and sees the hang-up.
    std::vector<pc_host_wait_fd> fds;
    std::vector<void (*)(void)> hooks;
    std::vector<void (*)(void)> before_wait_hooks;
    pc_idle_counts counts{};
    // Waits in a row that an input ended early. Input that stays readable because no
    // one takes it (a full receive buffer while the door sleeps) would otherwise
    // make every wait end at once and the door spin.
    unsigned early_wakes = 0;
};

constexpr unsigned kEarlyWakeLimit = 8;

pc_idle_state& idle_state()
{
    // Never destroyed: exit handlers may still remove their hooks.
    static pc_idle_state& state = *new pc_idle_state;
    return state;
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

}  // namespace

void pc_idle_add_fd(int fd)
{
    if (fd < 0) return;
    auto& fds = idle_state().fds;
    for (auto& entry : fds) {
        if (entry.fd == fd) {
            entry.hung_up = false;
            return;
        }
    }
    fds.push_back({fd, false});
}

void pc_idle_remove_fd(int fd)
{
    auto& fds = idle_state().fds;
    fds.erase(std::remove_if(fds.begin(), fds.end(),
                             [fd](const pc_host_wait_fd& e) { return e.fd == fd; }),
              fds.end());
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

// Time passes while the slice is given up: the host's inputs are waited on, or the
// virtual clock takes its step.
static void give_up_slice(void)
{
    pc_idle_state& s = idle_state();
    pc_idle_before_wait();
    if (pc_clock_is_virtual()) {
        pc_clock_advance_ms(pc_clock_idle_step_ms());
    } else {
        std::vector<pc_host_wait_fd> waiting;
        if (s.early_wakes < kEarlyWakeLimit) {
            for (const auto& entry : s.fds)
                if (!entry.hung_up) waiting.push_back(entry);
        }
        bool woke = pc_host_wait_inputs(waiting.data(), waiting.size(), kPcIdleWaitMs);
        s.early_wakes = woke ? s.early_wakes + 1 : 0;
        for (const auto& result : waiting) {
            if (!result.hung_up) continue;
            for (auto& entry : s.fds)
                if (entry.fd == result.fd) entry.hung_up = true;
        }
    }
    run_hooks(s.hooks);
}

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

pc_idle_counts pc_idle_get_counts(void) { return idle_state().counts; }
void pc_idle_reset_counts(void) { idle_state().counts = pc_idle_counts{}; }
