// The caller's line at the serial port's level: how long a byte from a loopback
// TELNET caller takes to come back through the FOSSIL driver and the port operations
// (median and 99th percentile), and how fast a stream of output reaches the caller.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kit/session/portico.h"
#include "pc/idle.h"

namespace {

void Idle() { pc_dos_idle(); }

// A caller's socket connected to a door thread that has COM(port + 1) open.
struct Rig {
    int caller = -1;
    tPortHandle h = nullptr;
    std::thread door;

    bool Start(BYTE port, void (*loop)(Rig*))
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
                                  ",telnet";
        setenv(name.c_str(), value.c_str(), 1);
        PTComAlloc(&h);
        PTComSetPort(h, port);
        PTComSetIdleFunction(h, Idle);
        if (PTComOpen(h) != kPTRCSuccess) return false;
        caller = accept(lfd, nullptr, nullptr);
        close(lfd);
        const int one = 1;
        setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The door's offers of options come first; take them out of the way.
        ReadAtLeast(15);
        door = std::thread(loop, this);
        return true;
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
};

void EchoLoop(Rig* rig)
{
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(rig->h, &bCarrier);
        if (!bCarrier) return;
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
    if (!rig.Start(0, EchoLoop)) {
        state.SkipWithError("cannot set up the loopback line");
        return;
    }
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
    rig.Stop();
    if (!us.empty()) {
        std::sort(us.begin(), us.end());
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
BENCHMARK(BM_EchoLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The caller asks for the stream with one byte; the door sends nToSend bytes for it.
std::atomic<long> nToSend{0};

void SendLoop(Rig* rig)
{
    std::string block(4096, 'x');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(' ' + i % 90);
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(rig->h, &bCarrier);
        if (!bCarrier) return;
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

void BM_OutputThroughput(benchmark::State& state)
{
    Rig rig;
    if (!rig.Start(1, SendLoop)) {
        state.SkipWithError("cannot set up the loopback line");
        return;
    }
    const long nBytes = state.range(0);
    nToSend = nBytes;
    for (auto _ : state) {
        const char chAsk = 's';
        send(rig.caller, &chAsk, 1, MSG_NOSIGNAL);
        if (rig.ReadAtLeast(size_t(nBytes)) < size_t(nBytes)) {
            state.SkipWithError("the stream stopped");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * nBytes);
    rig.Stop();
}
// One run each: a port takes its caller once per process.
BENCHMARK(BM_OutputThroughput)->Arg(1 << 20)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
