// A whole door seen from its caller's end. The benchmark starts a door process of its own
// (this program again, with --door PORT) on a loopback TELNET line and measures:
//   - how long a key takes from the caller to the door's echo (pt_get_key, pt_putch),
//     median and 99th percentile, with keys 3 ms apart (fast typing) and back to back
//     (pasted text);
//   - how fast pt_disp output reaches the caller;
//   - the CPU the door uses, and how often it wakes, while it waits for a key.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_loopback.h"
#include <portico/portico.h>

namespace {

// Commands the caller gives the door; every other key is echoed.
constexpr char kCmdSync = '!';       // answered with '!' once the door runs
constexpr char kCmdBlast = '\x02';   // 64 blocks of 1024 bytes, then kBlastEnd
constexpr char kCmdQuit = '\x11';
constexpr char kBlastEnd = '#';
constexpr int kBlastBlocks = 64;
constexpr int kBlockSize = 1024;

// ---- the door ------------------------------------------------------------------

[[noreturn]] void RunDoor(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "Bench Door");
    pt_parse_cmd_line(argc, argv);
    pt_control.pt_nocopyright = TRUE;
    pt_init();

    char achBlock[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i) achBlock[i] = char('A' + i % 26);
    for (;;) {
        const char ch = pt_get_key(TRUE);
        if (ch == kCmdQuit) break;
        if (ch == kCmdBlast) {
            for (int i = 0; i < kBlastBlocks; ++i) pt_disp(achBlock, kBlockSize, TRUE);
            pt_putch(kBlastEnd);
        } else if (ch != 0) {
            pt_putch(ch);
        }
    }
    pt_exit(0, FALSE);
    std::exit(0);
}

// ---- the caller ----------------------------------------------------------------

struct Door {
    pid_t pid = -1;
    int sock = -1;
    std::string strWorkDir;

    bool Start()
    {
        // An empty directory of its own to run in.
        char szDir[] = "/tmp/bench_door.XXXXXX";
        if (mkdtemp(szDir) == nullptr) return false;
        strWorkDir = szDir;
        sock = BenchStartDoor({"bench_door", "--door", "-B", "38400", "-P", "0", "-USERNAME", "Bench", "Caller"},
                              strWorkDir, &pid);
        if (sock < 0) return false;
        // The door's option offers and screen set-up come first; the sync key's echo
        // marks their end.
        return Send(kCmdSync) && ReadUntil(kCmdSync, 10000) >= 0;
    }

    bool Send(char ch) { return send(sock, &ch, 1, MSG_NOSIGNAL) == 1; }

    // Reads until the byte arrives; returns the bytes read before it, or -1.
    long ReadUntil(char chEnd, int nTimeoutMs)
    {
        char buf[65536];
        long nGot = 0;
        for (;;) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, nTimeoutMs) <= 0) return -1;
            const ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n <= 0) return -1;
            const void *pEnd = std::memchr(buf, chEnd, size_t(n));
            if (pEnd != nullptr) return nGot + (static_cast<const char *>(pEnd) - buf);
            nGot += n;
        }
    }

    void Stop()
    {
        if (sock >= 0) {
            Send(kCmdQuit);
            char buf[4096];
            pollfd p{sock, POLLIN, 0};
            while (poll(&p, 1, 5000) > 0 && recv(sock, buf, sizeof buf, 0) > 0) {
            }
            close(sock);
            sock = -1;
        }
        if (pid > 0) {
            int nStatus = 0;
            bool bEnded = false;
            for (int nTry = 0; nTry < 500 && !bEnded; ++nTry) {
                bEnded = waitpid(pid, &nStatus, WNOHANG) == pid;
                if (!bEnded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!bEnded) {
                kill(pid, SIGKILL);
                waitpid(pid, &nStatus, 0);
            }
            pid = -1;
        }
        if (!strWorkDir.empty()) rmdir(strWorkDir.c_str());
        strWorkDir.clear();
    }
};

// CPU time the process has used, in nanoseconds (schedstat is exact; stat counts ticks).
double CpuNs(pid_t pid)
{
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    if (sched >> ns) return ns;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    return (utime + stime) * 1e9 / double(sysconf(_SC_CLK_TCK));
}

long ContextSwitches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long n = 0;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n = std::stol(line.substr(24));
    return n;
}

// Each key is sent the given number of milliseconds after the one before (0: as soon as
// its echo is back, as when text is pasted).
void BM_DoorKeyEcho(benchmark::State &state)
{
    Door door;
    if (!door.Start()) {
        door.Stop();
        state.SkipWithError("the door did not start on its loopback line");
        return;
    }
    const auto gap = std::chrono::milliseconds(state.range(0));
    std::vector<double> us;
    char ch = 'a';
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(next);
        const auto t0 = std::chrono::steady_clock::now();
        next = t0 + gap;
        if (!door.Send(ch) || door.ReadUntil(ch, 5000) < 0) {
            state.SkipWithError("the echo did not come back");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ch = char(ch == 'z' ? 'a' : ch + 1);
    }
    door.Stop();
    if (!us.empty()) {
        state.counters["first_us"] = us.front();   // the door's first key of the call
        std::sort(us.begin(), us.end());
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["max_us"] = us.back();
        const auto pSlow = std::upper_bound(us.begin(), us.end(), 1000.0);
        state.counters["over_1ms"] = double(us.end() - pSlow);   // keys slower than 1 ms
    }
}
BENCHMARK(BM_DoorKeyEcho)->ArgName("gap_ms")->Arg(0)->Arg(3)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DoorDispThroughput(benchmark::State &state)
{
    Door door;
    if (!door.Start()) {
        door.Stop();
        state.SkipWithError("the door did not start on its loopback line");
        return;
    }
    long nShort = 0;
    for (auto _ : state) {
        if (!door.Send(kCmdBlast)) {
            state.SkipWithError("the door went away");
            break;
        }
        const long nGot = door.ReadUntil(kBlastEnd, 10000);
        if (nGot < 0) {
            state.SkipWithError("the output stopped");
            break;
        }
        nShort += long(kBlastBlocks) * kBlockSize - nGot;
    }
    door.Stop();
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlastBlocks * kBlockSize);
    state.counters["bytes_lost"] = double(nShort);
}
BENCHMARK(BM_DoorDispThroughput)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DoorIdleCpu(benchmark::State &state)
{
    Door door;
    if (!door.Start()) {
        door.Stop();
        state.SkipWithError("the door did not start on its loopback line");
        return;
    }
    double dCpuNs = 0, dWallNs = 0;
    long nWakes = 0;
    for (auto _ : state) {
        const double c0 = CpuNs(door.pid);
        const long w0 = ContextSwitches(door.pid);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto t1 = std::chrono::steady_clock::now();
        dCpuNs += CpuNs(door.pid) - c0;
        nWakes += ContextSwitches(door.pid) - w0;
        dWallNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // The door must still answer after its wait.
    const bool bAlive = door.Send('k') && door.ReadUntil('k', 5000) >= 0;
    door.Stop();
    if (!bAlive) {
        state.SkipWithError("the door stopped answering while it waited");
        return;
    }
    state.counters["cpu_percent"] = dWallNs > 0 ? 100.0 * dCpuNs / dWallNs : 0;
    state.counters["wakeups_per_s"] = dWallNs > 0 ? double(nWakes) * 1e9 / dWallNs : 0;
}
BENCHMARK(BM_DoorIdleCpu)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}   // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--door") == 0) {
        argv[1] = argv[0];
        RunDoor(argc - 1, argv + 1);
    }
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
