// The host lines: what PORTICO_COM<n> names, over real sockets in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/host/line.h"
#include "pc/keyboard.h"
#include "pc/line.h"
#include "socket_pair.h"

namespace {

// Everything the peer can read now (the door side has already written it).
std::string Drain(int fd)
{
    std::string out;
    char buf[4096];
    for (;;) {
        // Does not block, so it suits a check of what has already arrived. Nothing waiting, a
        // closed connection and an error all end the loop alike, with whatever was read before.
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Loops because send may take only part of the data. It returns void because a failing ASSERT
// leaves the function with a plain return.
void Send(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += size_t(n);
    }
}

// A loopback address with a port nobody listens on now.
sockaddr_in FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which lets the system pick a free one; getsockname then reads back
    // which it was, and close gives it up for the test to use.
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    close(probe);
    return a;
}

// Holds the one line most tests need and gives it back after the test body, even when an ASSERT
// left the body early. A test that makes a second line has to release that one itself.
struct LineTest : ::testing::Test {
    pc_line line{};
    bool made = false;
    void TearDown() override
    {
        if (made && line.release != nullptr) line.release(line.ctx);
    }
    void Make(const std::string& value)
    {
        std::string why;
        // Making a line only reads the value: a missing device or a dead descriptor is not noticed
        // until open. If this fails, made stays false and TearDown leaves the line alone.
        ASSERT_TRUE(pc_host_line_make(value.c_str(), &line, &why)) << why;
        made = true;
    }
};

TEST(HostLineParse, AcceptsEveryKindAndRejectsTheRest)
{
    // The telnet option goes with connect, fd and stdio, but not with tty, nor with telnet: and
    // listen:, whose names already settle the matter. A network value needs both host and port, so
    // "telnet:2323" is refused. The wait option takes plain digits within a limit: 0 and 30 pass;
    // an empty value, a sign or 99999 does not.
    struct Case {
        const char* value;
        bool ok;
    };
    // clang-format off
    const Case cases[] = {
        {"telnet:127.0.0.1:2323", true},  {"listen:localhost:7000", true},
        {"connect:127.0.0.1:9", true},    {"connect:[::1]:9,telnet", true},
        {"fd:3", true},                   {"fd:0,telnet", true},
        {"stdio", true},                  {"stdio,telnet", true},
        {"tty:/dev/ttyS0", true},
        {"", false},                      {"telnet", false},
        {"telnet:2323", false},           {"telnet:host:", false},
        {"telnet:h:1,telnet", false},     {"listen:h:1,telnet", false},
        {"tty:/dev/ttyS0,telnet", false}, {"tty:", false},
        {"fd:", false},                   {"fd:x3", false},
        {"fd:-1", false},                 {"fd:99999999999", false},
        {"stdio2", false},                {"modem:ATDT", false},
        {"telnet:127.0.0.1:2323,wait=30", true}, {"listen:h:1,vt,wait=0", true},
        {"telnet:h:1,wait=", false},      {"telnet:h:1,wait=x", false},
        {"telnet:h:1,wait=-1", false},    {"telnet:h:1,wait=+5", false},
        {"telnet:h:1,wait=99999", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        pc_line l{};
        std::string why;
        const bool ok = pc_host_line_make(c.value, &l, &why);
        EXPECT_EQ(ok, c.ok) << c.value;
        if (ok) {
            // An accepted line has to be released even though it was never opened.
            l.release(l.ctx);
        } else {
            EXPECT_FALSE(why.empty()) << c.value;
            // A refused value must leave the line without its functions, as well as give a reason.
            EXPECT_EQ(l.read, nullptr);
        }
    }
}

TEST_F(LineTest, RawFdPassesEveryByteBothWays)
{
    Pair p;
    Make("fd:" + std::to_string(p.door));
    ASSERT_TRUE(line.open(line.ctx));
    // The line works on the very descriptor named in its value, so this is the number to poll for
    // input.
    EXPECT_EQ(line.wait_fd(line.ctx), p.door);
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    // All 256 values, twice over: without the telnet option neither FFh nor NUL nor CR may be
    // treated specially.
    Send(p.peer, all + all);
    EXPECT_EQ(ReadLine(line, 512), all + all);
    EXPECT_EQ(line.write(line.ctx, reinterpret_cast<const uint8_t*>(all.data()), all.size()),
              256);
    EXPECT_EQ(Drain(p.peer), all);
    EXPECT_TRUE(line.carrier(line.ctx));
}

TEST_F(LineTest, PeerClosingIsCarrierLossNotASignal)
{
    Pair p;
    Make("fd:" + std::to_string(p.door));
    ASSERT_TRUE(line.open(line.ctx));
    close(p.peer);
    // Once closed, the number may be handed out again for another descriptor, so it must not be
    // kept.
    p.peer = -1;
    uint8_t buf[8];
    Look();
    // A read gives -1 when the connection is gone, as against 0 when there is just nothing to
    // read. From then on the other calls agree: no carrier, writes refused, and no descriptor left
    // to wait on.
    EXPECT_EQ(line.read(line.ctx, buf, sizeof buf), -1);
    EXPECT_FALSE(line.carrier(line.ctx));
    EXPECT_EQ(line.write(line.ctx, buf, sizeof buf), -1);
    EXPECT_EQ(line.wait_fd(line.ctx), -1);
}

// Writing to a connection whose other end has gone raises SIGPIPE, which by default ends the
// process, so merely reaching the checks is part of the test.
TEST_F(LineTest, WriteToAClosedSocketDoesNotKillTheProcess)
{
    Pair p;
    Make("fd:" + std::to_string(p.door));
    ASSERT_TRUE(line.open(line.ctx));
    close(p.peer);
    p.peer = -1;
    const uint8_t b[1] = {'x'};
    // Without a read first: the write itself finds the connection gone.
    EXPECT_EQ(line.write(line.ctx, b, 1), -1);
    EXPECT_FALSE(line.carrier(line.ctx));
}

TEST_F(LineTest, DTRLowEndsASocketCall)
{
    Pair p;
    Make("fd:" + std::to_string(p.door));
    ASSERT_TRUE(line.open(line.ctx));
    // Raised first, with the carrier still there, so that the loss below can only come from
    // dropping DTR.
    line.set_dtr(line.ctx, true);
    EXPECT_TRUE(line.carrier(line.ctx));
    line.set_dtr(line.ctx, false);
    EXPECT_FALSE(line.carrier(line.ctx));
    char c;
    EXPECT_EQ(recv(p.peer, &c, 1, 0), 0);   // the caller sees the end of the call
}

TEST_F(LineTest, TelnetOffersItsOptionsAtOpen)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    const std::string got = Drain(p.peer);
    // Looks for each offer anywhere in the output, so their order is free. Option 0 is asked for
    // in both directions, WILL for what the line sends and DO for what it receives.
    for (const std::string& want :
         {std::string{IAC, WILL, 1}, std::string{IAC, WILL, 3}, std::string{IAC, WILL, 0},
          std::string{IAC, DO, 0}})
        EXPECT_NE(got.find(want), std::string::npos);
}

TEST_F(LineTest, TelnetInputLosesCommandsAndKeepsData)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    // Clears away the options offered at open.
    Drain(p.peer);
    struct Case {
        std::string wire;
        std::string data;
    };
    // A doubled IAC is one FFh of data, and CR LF or CR NUL is one CR. Only the byte right after a
    // CR is dropped, so a NUL on its own stays, and CR CR LF gives two CRs.
    const Case cases[] = {
        {std::string{'a', IAC, IAC, 'b'}, std::string{'a', IAC, 'b'}},
        {std::string{'x', IAC, DO, 24, 'y'}, "xy"},   // an option
        {std::string{IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 25, IAC, SE, 'z'}, "z"},
        {std::string{IAC, char(241), 'n', IAC, char(246)}, "n"},   // NOP, AYT
        {std::string{'l', '\r', '\n', 'm'}, "l\rm"},               // CR LF
        {std::string{'l', '\r', '\0', 'm'}, "l\rm"},               // CR NUL
        {std::string{'\r', '\r', '\n'}, "\r\r"},
        {std::string{'\0', char(0x80), '\x1b', '['}, std::string{'\0', char(0x80), '\x1b', '['}},
    };
    // All cases share one connection, so each must leave the input filter back in its plain state
    // or the next one fails.
    for (const Case& c : cases) {
        Send(p.peer, c.wire);
        EXPECT_EQ(ReadLine(line, c.data.size()), c.data);
    }
    // A CR at the end of one read and its LF at the start of the next.
    Send(p.peer, "q\r");
    // The CR is delivered at once, not held back until the byte after it is known; the line has to
    // remember it in order to drop the LF that opens the next read.
    EXPECT_EQ(ReadLine(line, 2), "q\r");
    Send(p.peer, "\nw");
    EXPECT_EQ(ReadLine(line, 1), "w");
}

// However long a subnegotiation is, and however it is split across reads, none of it is
// data: 100 KB of one (a doubled IAC in it) leave only what follows IAC SE.
TEST_F(LineTest, TelnetSubnegotiationsOfAnyLengthAreDroppedWhole)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    Drain(p.peer);
    std::string wire = std::string{'a', IAC, SB, 24, 0};
    // Every thousandth byte is a doubled IAC, 100 in all. Each must be taken as a pair: if its
    // second half were read as the start of a command, the subnegotiation could end too early.
    for (int i = 0; i < 100000; ++i)
        wire += i % 1000 == 999 ? std::string{IAC, IAC} : std::string(1, char('a' + i % 26));
    wire += std::string{IAC, SE, 'b', IAC, SB, 31, 0, 80, IAC, SE, 'c'};
    // Sent from a second thread, since so much data may fill the socket and block the sender until
    // this thread reads.
    std::thread peer([&] { Send(p.peer, wire); });
    std::string got;
    uint8_t buf[512];
    for (int pass = 0; pass < 2000000 && got.size() < 3; ++pass) {
        // A read may use up wire bytes and still return 0 because all of them were dropped, so 0
        // does not end the loop; only a negative result does.
        const long n = line.read(line.ctx, buf, sizeof buf);
        if (n < 0) break;
        got.append(reinterpret_cast<char*>(buf), size_t(n));
        if (n == 0) Look();
    }
    peer.join();
    // One more read, so that a stray byte after the 'c' would show in the comparison.
    got += ReadLine(line, 1);
    EXPECT_EQ(got, "abc");
}

TEST_F(LineTest, TelnetOutputDoublesIAC)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    Drain(p.peer);
    const uint8_t out[] = {'a', 0xFF, 'b', 0x00, 0x0D};
    // The count is in the caller's bytes: 5 are reported although 6 go out, FFh being doubled. The
    // CR goes out as it is, with nothing added after it.
    EXPECT_EQ(line.write(line.ctx, out, sizeof out), long(sizeof out));
    EXPECT_EQ(Drain(p.peer), (std::string{'a', IAC, IAC, 'b', '\0', '\r'}));
}

TEST_F(LineTest, WhatTheLineHoldsForASlowPeerIsCountedAndPassedOnByAnEmptyWrite)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    Drain(p.peer);
    EXPECT_EQ(line.unsent(line.ctx), 0u);
    // The peer reads nothing: the socket fills, then the line's own buffer.
    const std::string chunk(1024, 'x');
    long taken = 0;
    for (int i = 0; i < 4096; ++i) {
        const long n = line.write(line.ctx, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        // A result of 0 means that the line's own buffer is full too. Up to 4 MB is offered, to
        // get past whatever the socket holds by itself.
        if (n <= 0) break;
        taken += n;
    }
    const size_t held = line.unsent(line.ctx);
    EXPECT_GT(held, 0u);
    // Read to the end: every byte taken arrives once the line passes on what it holds.
    std::string got;
    for (int pass = 0; pass < 10000 && got.size() < size_t(taken); ++pass) {
        got += Drain(p.peer);
        // An empty write brings no new data but moves held bytes into the room Drain has just
        // made. The two must alternate, as each pass frees only as much as the socket can hold.
        line.write(line.ctx, nullptr, 0);
    }
    // The data has no FFh in it, so nothing is doubled and the bytes on the wire equal the bytes
    // taken.
    EXPECT_EQ(got.size(), size_t(taken));
    EXPECT_EQ(line.unsent(line.ctx), 0u);
}

TEST_F(LineTest, TelnetFloodOfOptionsNeitherHangsNorGrowsWithoutBound)
{
    Pair p;
    Make("fd:" + std::to_string(p.door) + ",telnet");
    ASSERT_TRUE(line.open(line.ctx));
    // Options that each draw an answer, sub-negotiations (one endless), garbage; the
    // peer never reads the answers.
    std::string flood;
    for (int i = 0; i < 3000; ++i) {
        // Option numbers run from 40 to 239, so they never collide with IAC itself.
        flood += std::string{IAC, DO, char(i % 200 + 40)};
        flood += std::string{IAC, WILL, char(i % 200 + 40)};
        flood += std::string{IAC, SB, char(i % 50), 'x', 'y', IAC, SE};
        // The last byte runs through every value. At i = 255 it is IAC, which pairs up with the
        // IAC opening the next round, so that round's DO and its option number arrive as data.
        flood += std::string{IAC, DONT, 1, IAC, WONT, 0, char(i & 0xFF)};
    }
    flood += std::string{IAC, SB, 86, IAC, SE};   // compression start, then garbage
    flood += std::string(2000, 'G');
    flood += std::string{IAC, SB, 24};
    flood += std::string(20000, 's');
    uint8_t buf[1024];
    size_t sent = 0;
    long total = 0;
    int gone = 0;
    // Runs until the whole flood is sent, and for at least 200 passes so that what is still on its
    // way gets read; the upper limit turns a hang into a failure.
    for (int pass = 0; pass < 100000 && (sent < flood.size() || pass < 200); ++pass) {
        if (sent < flood.size()) {
            // Must not block: this one thread plays both sides, and the line reads only after this
            // call returns.
            const ssize_t n = send(p.peer, flood.data() + sent,
                                   std::min<size_t>(4096, flood.size() - sent),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
        }
        const long n = line.read(line.ctx, buf, sizeof buf);
        if (n < 0) {
            ++gone;
            break;
        }
        total += n;
        if (pass % 50 == 0) Drain(p.peer);   // the peer reads now and then
    }
    // A peer that is slow to fetch its answers must not be taken for one that has hung up.
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(sent, flood.size());
    // Filtering can only remove bytes, so more data out than was sent in would mean that something
    // was made up or delivered twice.
    EXPECT_LE(total, long(flood.size()));
}

TEST_F(LineTest, ConnectReachesABridgeAndRefusalIsAFailure)
{
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(lfd, 1), 0);
    socklen_t len = sizeof a;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);

    Make("connect:127.0.0.1:" + std::to_string(port));
    // Needs no second thread: the system completes the connection from the listen queue before
    // accept is called.
    ASSERT_TRUE(line.open(line.ctx));
    const int bridge = accept(lfd, nullptr, nullptr);
    ASSERT_GE(bridge, 0);
    Send(bridge, "ring");
    EXPECT_EQ(ReadLine(line, 4), "ring");
    close(bridge);
    close(lfd);

    // Nobody listens on the port any more.
    pc_line refused{};
    std::string why;
    // The value is still well formed, so making the line succeeds and the refusal appears only at
    // open.
    ASSERT_TRUE(pc_host_line_make(("connect:127.0.0.1:" + std::to_string(port)).c_str(),
                                  &refused, &why));
    EXPECT_FALSE(refused.open(refused.ctx));
    EXPECT_NE(std::string(pc_line_error()).find("refused"), std::string::npos)
        << pc_line_error();
    refused.release(refused.ctx);
}

TEST_F(LineTest, TelnetListenerTakesOneCaller)
{
    // Find a free port, then let the line listen on it in a thread while this one calls.
    sockaddr_in a = FreePort();

    Make("telnet:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    // -1 while open is still waiting, then 0 or 1 for its result. Both threads use it, hence
    // atomic.
    std::atomic<int> opened{-1};
    std::thread door([&] { opened = line.open(line.ctx) ? 1 : 0; });
    int caller = -1;
    // Calls again until the other thread has begun to listen, and stops if open returns first.
    // Each try uses a new socket, as one whose connect failed is not to be relied on for another.
    for (int attempt = 0; attempt < 200000 && opened < 0; ++attempt) {
        caller = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
        close(caller);
        caller = -1;
        std::this_thread::yield();
    }
    door.join();
    ASSERT_EQ(opened, 1) << pc_line_error();
    ASSERT_GE(caller, 0);
    pollfd pf{caller, POLLIN, 0};
    // Drain does not wait, so this allows the opening offers up to five seconds to arrive.
    ASSERT_EQ(poll(&pf, 1, 5000), 1);
    EXPECT_EQ(Drain(caller).substr(0, 3), (std::string{IAC, WILL, 1}));
    Send(caller, std::string{'h', 'i', '\r', '\0'});
    EXPECT_EQ(ReadLine(line, 3), "hi\r");
    close(caller);
    EXPECT_EQ(ReadLine(line, 1), "");
    EXPECT_FALSE(line.carrier(line.ctx));
}

TEST_F(LineTest, EscapeGivesUpWaitingForACaller)
{
    // Keys typed before Escape are taken with it; nobody ever calls.
    pc_keyboard_push('x');
    // Both keys have to be queued before open, which keeps this thread until it gives up.
    pc_keyboard_push(0x011B);
    Make("telnet:127.0.0.1:" + std::to_string(ntohs(FreePort().sin_port)));
    EXPECT_FALSE(line.open(line.ctx));
    // clang-format off
    EXPECT_EQ(std::string(pc_line_error()).find("the sysop gave up waiting for a caller on 127.0.0.1:"),
              0u) << pc_line_error();
    // clang-format on
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
}

TEST_F(LineTest, ListenOnAPortInUseFails)
{
    // Stays bound and listening until after the line's open has failed; closing it sooner would
    // free the port.
    const int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof a;
    getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len);
    Make("listen:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    EXPECT_FALSE(line.open(line.ctx));
    EXPECT_NE(std::string(pc_line_error()).find("in use"), std::string::npos)
        << pc_line_error();
    close(busy);
}

TEST_F(LineTest, MissingDevicesAndHandlesFail)
{
    // Three different failures: a path that does not exist, a descriptor that is not open, and a
    // file that opens but is no terminal.
    for (const char* value : {"tty:/nonexistent/ttyS9", "fd:987", "tty:/dev/null"}) {
        pc_line l{};
        std::string why;
        ASSERT_TRUE(pc_host_line_make(value, &l, &why));
        EXPECT_FALSE(l.open(l.ctx)) << value;
        EXPECT_STRNE(pc_line_error(), "") << value;
        l.release(l.ctx);
    }
}

TEST(HostLineFossil, EnvironmentLinePlugsIntoThePort)
{
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(1);
    Pair p;
    // The variable counts ports from 1 and the port call from 0, so PORTICO_COM3 belongs to port
    // 2. It is set before the port is opened.
    setenv("PORTICO_COM3", ("fd:" + std::to_string(p.door) + ",telnet").c_str(), 1);
    tPortHandle h = nullptr;
    PTComAlloc(&h);
    PTComSetPort(h, 2);
    ASSERT_EQ(PTComOpen(h), kPTRCSuccess);
    Drain(p.peer);
    Send(p.peer, std::string{'o', 'k', IAC, IAC});
    std::string got;
    BYTE b;
    for (int i = 0; i < 1000 && got.size() < 3; ++i)
        if (PTComGetByte(h, &b, FALSE) == kPTRCSuccess) got.push_back(char(b));
        else pc_dos_idle();
    EXPECT_EQ(got, (std::string{'o', 'k', IAC}));
    // The escape ends at the 'y', which is no hex digit, so this is FFh and three letters: 4 bytes
    // here, 5 on the wire.
    PTComSendBuffer(h, "\xFFyes", 4);
    // Starts at 1 so that the 0 checked below must have been written by the call; bCarrier starts
    // as TRUE for the same reason.
    WORD nOut = 1;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(Drain(p.peer), (std::string{IAC, IAC, 'y', 'e', 's'}));
    close(p.peer);
    p.peer = -1;
    pc_dos_idle();   // the wait sees the hang-up
    BOOL bCarrier = TRUE;
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0);
    PTComClose(h);
    PTComFree(h);
}

}   // namespace

namespace {

// Stands in for a serial device: the test keeps the master end, and the line opens the slave by
// its path like any other tty.
struct Pty {
    int master = -1;
    std::string slave;
    Pty()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        // Both grantpt and unlockpt must come before anyone opens the slave.
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
    }
    ~Pty() { close(master); }
    std::string Read()
    {
        std::string out;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        // The master is a blocking descriptor, so each read is made only once poll, with no
        // timeout, has seen input.
        while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out;
    }
};

TEST_F(LineTest, TtyDeviceIsRawAndTakesSpeedAndFormat)
{
    Pty pty;
    Make("tty:" + pty.slave);
    ASSERT_TRUE(line.open(line.ctx)) << pc_line_error();
    // The line's own descriptor, used below to read back the settings it has made.
    const int fd = line.wait_fd(line.ctx);
    ASSERT_GE(fd, 0);
    // Raw: control characters and CR pass as they are, nothing is echoed.
    const std::string typed{'\x03', '\r', 'a', '\x1a', '\n', char(0xE9)};
    // In a terminal's usual mode 03h and 1Ah would act as interrupt and suspend, and CR would turn
    // into LF.
    ASSERT_EQ(write(pty.master, typed.data(), typed.size()), ssize_t(typed.size()));
    EXPECT_EQ(ReadLine(line, typed.size()), typed);
    const uint8_t out[] = {'o', '\n', 0xFF};
    EXPECT_EQ(line.write(line.ctx, out, sizeof out), 3);
    // Also shows that nothing was echoed, since an echo of the typed bytes would come first, and
    // that LF did not grow into CR LF.
    EXPECT_EQ(pty.Read(), (std::string{'o', '\n', char(0xFF)}));

    // (A pseudo-terminal keeps 8 data bits and no parity whatever it is told, so only
    // the speed and the stop bits can be seen here.)
    line.set_speed(line.ctx, 2400, 0x1A);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
    // Bit 2 of the format byte chooses the stop bits: clear in 0x1A for one, set in 0x07 for two.
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    line.set_speed(line.ctx, 38400, 0x07);   // 8 data bits, two stop bits
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // Flow control as the driver's function 0Fh passes it on.
    line.set_flow(line.ctx, 0x09);   // XON/XOFF both ways
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_TRUE(t.c_iflag & IXOFF);
    line.set_flow(line.ctx, 0x02);   // RTS/CTS only
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // The flags were on a moment ago, so this shows that a new setting replaces the old one
    // instead of adding to it.
    EXPECT_FALSE(t.c_iflag & IXON);
    EXPECT_FALSE(t.c_iflag & IXOFF);
    // A pseudo-terminal has no modem lines: DTR changes do not end the call.
    line.set_dtr(line.ctx, false);
    line.set_dtr(line.ctx, true);
    EXPECT_TRUE(line.carrier(line.ctx));
}

}   // namespace
