// The caller's line at the serial port's level, through the FOSSIL driver and through
// the kit's own UART driver (-NOFOSSIL), side by side on the same kind of line: a
// loopback TCP connection speaking TELNET (PORTICO_COMn=connect:...,telnet), the rings
// start-up gives the UART (256 bytes in, 3072 out), RTS/CTS and a FIFO trigger of 4.
//   EchoLatency     a caller typing one key at a time (each waits for its echo):
//                   median and 99th percentile microseconds per round trip.
//   OutputThroughput  a door writing 3 MB in 4 KB blocks to a caller who reads at once;
//                   also (FOSSIL) code page 437 box lines and letters to a UTF-8 caller,
//                   translated on the way (wire_per_byte: bytes on the wire per byte sent).
//   PasteInput      a caller pasting 1 MB in 4 KB blocks, the door reading as it comes.
// Each reports bytes per second and the door's CPU per byte (cpu_ns_per_byte). The door
// waits for input in the DOS idle call; while output backs up its port runs an idle
// function that does what the kernel's pass does (a carrier check).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/idle.h"

namespace {

tPortHandle hOpenPort = nullptr;

// The port's idle function does what the kit's kernel does on each pass while output
// backs up: it checks carrier, and does not sleep.
void KernelPass()
{
    BOOL bCarrier = FALSE;
    PTComCarrier(hOpenPort, &bCarrier);
}

// A caller's socket connected to a door thread that has COM(port + 1) open.
struct Rig {
    int caller = -1;
    tPortHandle h = nullptr;
    std::thread door;
    clockid_t door_clock{};
    double cpu_start = 0;

    bool Start(BYTE port, INT16 method, void (*loop)(Rig*), const char* options)
    {
        const int lfd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 1) != 0)
            return false;
        socklen_t len = sizeof a;
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
        const std::string name = "PORTICO_COM" + std::to_string(port + 1);
        const std::string value = "connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port)) +
                                  options;
        setenv(name.c_str(), value.c_str(), 1);
        PTComAlloc(&h);
        PTComSetPort(h, port);
        PTComSetPreferredMethod(h, method);
        PTComSetRXBuf(h, 256);
        PTComSetTXBuf(h, 3072);
        PTComSetFIFO(h, 0x41);
        PTComSetIdleFunction(h, KernelPass);
        hOpenPort = h;
        if (PTComOpen(h) != kPTRCSuccess || h->nMethod != method) return false;
        caller = accept(lfd, nullptr, nullptr);
        close(lfd);
        const int one = 1;
        setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The door's offers of options come first; take them out of the way.
        ReadAtLeast(15);
        door = std::thread(loop, this);
        pthread_getcpuclockid(door.native_handle(), &door_clock);
        cpu_start = DoorCpu();
        return true;
    }
    double DoorCpu() const
    {
        timespec ts{};
        clock_gettime(door_clock, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    void Stop()
    {
        shutdown(caller, SHUT_RDWR);   // carrier loss ends the door loop
        if (door.joinable()) door.join();
        close(caller);
        PTComClose(h);
        PTComFree(h);
    }
    size_t ReadAtLeast(size_t n)
    {
        char buf[65536];
        size_t got = 0;
        while (got < n) {
            const ssize_t r = recv(caller, buf, sizeof buf, 0);
            if (r <= 0) break;
            got += size_t(r);
        }
        return got;
    }
    void Report(benchmark::State& state, double bytes)
    {
        const double cpu = DoorCpu() - cpu_start;
        state.counters["cpu_ns_per_byte"] = bytes > 0 ? cpu * 1e9 / bytes : 0;
        state.SetBytesProcessed(int64_t(bytes));
    }
};

// One run each: a port takes its caller once per process, so every benchmark and
// method has a port of its own.
BYTE PortFor(int nBenchmark, INT16 method)
{
    return BYTE(nBenchmark * 2 + (method == kComMethodUART ? 1 : 0));
}

// Opens the benchmark's port by the method and names the method in the report; false
// (and the benchmark skipped) when the line cannot be had.
bool StartRig(Rig& rig, benchmark::State& state, int nBenchmark, INT16 method,
              void (*loop)(Rig*), const char* options = ",telnet")
{
    state.SetLabel(method == kComMethodUART ? "UART" : "FOSSIL");
    if (rig.Start(PortFor(nBenchmark, method), method, loop, options)) return true;
    state.SkipWithError("cannot set up the loopback line");
    return false;
}

BOOL Carrier(Rig* rig)
{
    BOOL bCarrier = FALSE;
    PTComCarrier(rig->h, &bCarrier);
    return bCarrier;
}

void EchoLoop(Rig* rig)
{
    while (Carrier(rig)) {
        BYTE abt[256];
        WORD n = 0;
        PTComGetBuffer(rig->h, abt, sizeof abt, &n);
        if (n == 0) {
            pc_dos_idle();
            continue;
        }
        PTComSendBuffer(rig->h, abt, n);
    }
}

void BM_EchoLatency(benchmark::State& state)
{
    Rig rig;
    if (!StartRig(rig, state, 0, INT16(state.range(0)), EchoLoop)) return;
    std::vector<double> us;
    char ch = 'a';
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        send(rig.caller, &ch, 1, MSG_NOSIGNAL);
        char back = 0;
        if (recv(rig.caller, &back, 1, 0) != 1) {
            state.SkipWithError("the echo did not come back");
            break;
        }
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ch = char(ch == 'z' ? 'a' : ch + 1);
    }
    rig.Report(state, double(us.size()));
    rig.Stop();
    if (!us.empty()) {
        std::sort(us.begin(), us.end());
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
BENCHMARK(BM_EchoLatency)
    ->Arg(kComMethodFOSSIL)
    ->Arg(kComMethodUART)
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The caller asks for the stream with one byte; the door sends nToSend bytes for it.
std::atomic<long> nToSend{0};
// What the door sends: printable ASCII, or (for the UTF-8 caller) code page 437 text of
// box lines, accented letters and plain letters, two of every three bytes from 80h up.
std::atomic<bool> bSendBoxLines{false};

void SendLoop(Rig* rig)
{
    std::string block(4095, 'x');   // whole three-byte patterns
    // clang-format off
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = bSendBoxLines ? "\xc4\x82" "a"[i % 3] : char(' ' + i % 90);
    // clang-format on
    while (Carrier(rig)) {
        BYTE btAsk = 0;
        WORD n = 0;
        PTComGetBuffer(rig->h, &btAsk, 1, &n);
        if (n == 0) {
            pc_dos_idle();
            continue;
        }
        for (long left = nToSend; left > 0; left -= long(block.size()))
            PTComSendBuffer(rig->h, block.data(), WORD(std::min<long>(left, long(block.size()))));
    }
}

// Bytes per second the door sends (counted before any translation); with range(2) set
// the caller takes UTF-8, and wire_per_byte is what reaches it for each byte sent.
void BM_OutputThroughput(benchmark::State& state)
{
    Rig rig;
    const bool bUtf8 = state.range(2) != 0;
    bSendBoxLines = bUtf8;
    if (!StartRig(rig, state, bUtf8 ? 3 : 1, INT16(state.range(1)), SendLoop,
                  bUtf8 ? ",telnet,utf8" : ",telnet"))
        return;
    const long nBytes = state.range(0);
    const size_t nWirePer3 = bUtf8 ? 6 : 3;   // box line, e acute, a: 3 + 2 + 1 bytes
    const size_t nWire = size_t(nBytes) / 3 * nWirePer3;
    nToSend = nBytes;
    for (auto _ : state) {
        const char chAsk = 's';
        send(rig.caller, &chAsk, 1, MSG_NOSIGNAL);
        if (rig.ReadAtLeast(nWire) < nWire) {
            state.SkipWithError("the stream stopped");
            break;
        }
    }
    rig.Report(state, double(state.iterations()) * double(nBytes));
    state.counters["wire_per_byte"] = double(nWirePer3) / 3;
    rig.Stop();
}
// 3 MiB is whole three-byte patterns.
BENCHMARK(BM_OutputThroughput)
    ->Args({3 << 20, kComMethodFOSSIL, 0})
    ->Args({3 << 20, kComMethodUART, 0})
    ->Args({3 << 20, kComMethodFOSSIL, 1})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

std::atomic<long> nReceived{0};

void ReadLoop(Rig* rig)
{
    while (Carrier(rig)) {
        BYTE abt[512];
        WORD n = 0;
        PTComGetBuffer(rig->h, abt, sizeof abt, &n);
        if (n == 0) {
            pc_dos_idle();
            continue;
        }
        nReceived += n;
    }
}

void BM_PasteInput(benchmark::State& state)
{
    Rig rig;
    if (!StartRig(rig, state, 2, INT16(state.range(1)), ReadLoop)) return;
    const long nBytes = state.range(0);
    std::string block(4096, 'p');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char('a' + i % 26);
    long nTarget = 0;
    for (auto _ : state) {
        for (long left = nBytes; left > 0; left -= long(block.size()))
            send(rig.caller, block.data(), size_t(std::min<long>(left, long(block.size()))),
                 MSG_NOSIGNAL);
        nTarget += nBytes;
        while (nReceived.load() < nTarget)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    rig.Report(state, double(nTarget));
    rig.Stop();
}
BENCHMARK(BM_PasteInput)
    ->Args({1 << 20, kComMethodFOSSIL})
    ->Args({1 << 20, kComMethodUART})
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
