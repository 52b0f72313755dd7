// CPU used by a door that waits in pt_sleep with no input: the wait gives up its time
// slices through the DOS idle call, which sleeps on the host's inputs until the sleep's
// end. Reported as cpu_percent of one core and idle calls a second.
#include <benchmark/benchmark.h>

#include <ctime>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/idle.h"

namespace {

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double WallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void BM_IdleSleep(benchmark::State& state)
{
    pc_clock_use_real();
    bPTInitialized = TRUE;   // a running door; its kernel has no line or keyboard to poll
    // A caller's line that stays silent: the idle call waits on it.
    int line[2];
    if (pipe(line) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    pc_idle_add_fd(line[0]);
    const tPTMilliSec ms = (tPTMilliSec)state.range(0);
    double cpu = 0, wall = 0;
    uint64_t yields = 0;
    for (auto _ : state) {
        pc_idle_reset_counts();
        double cpu0 = ProcessCpuSeconds(), wall0 = WallSeconds();
        pt_sleep(ms);
        cpu += ProcessCpuSeconds() - cpu0;
        wall += WallSeconds() - wall0;
        yields += pc_idle_get_counts().dos_idle;
    }
    pc_idle_remove_fd(line[0]);
    close(line[0]);
    close(line[1]);
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["idle_calls_per_s"] = wall > 0 ? (double)yields / wall : 0;
}
BENCHMARK(BM_IdleSleep)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();
