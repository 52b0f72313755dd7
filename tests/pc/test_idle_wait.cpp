// What the idle call waits on, on the virtual PC (where it only looks and never sleeps):
// deadlines asked for, the caller's line whichever driver reads it, input that nobody
// takes, and output that waits for the caller to take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "pc/clock.h"
#include "pc/fossil.h"
#include "pc/host/line.h"
#include "pc/idle.h"
#include "pc/line.h"

namespace {

struct Pair {
    int door = -1, peer = -1;
    Pair()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, &door), 0);
    }
    ~Pair()
    {
        if (door >= 0) close(door);
        if (peer >= 0) close(peer);
    }
    void Send(const std::string& s) const
    {
        ASSERT_EQ(send(peer, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
    }
    std::string Drain() const
    {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, size_t(n));
        return out;
    }
};

struct IdleWaitTest : ::testing::Test {
    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_clock_set_idle_step_ms(10);
    }
};

// A raw line on the pair's door end, in COM1 and opened by the FOSSIL driver.
void OpenFossilLine(const Pair& p)
{
    setenv("PORTICO_COM1", ("fd:" + std::to_string(p.door)).c_str(), 1);
    ASSERT_EQ(pc_fossil_init(0), kPcFossilSignature);
}

TEST_F(IdleWaitTest, WaitsUntilTheEarliestDeadlineAskedForAndUsesItUp)
{
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().limit_ms, kPcIdleLongestWaitMs);   // none asked for

    pc_idle_wake_within(300);
    pc_idle_wake_within(120);
    pc_idle_wake_within(500);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().limit_ms, 120u);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().limit_ms, kPcIdleLongestWaitMs);

    // A deadline already passed does not wait at all.
    pc_idle_wake_within(5);
    pc_clock_advance_ms(20);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().limit_ms, 0u);
}

TEST_F(IdleWaitTest, AHostLineIsWatchedFromItsOpeningWhicheverDriverReadsIt)
{
    Pair p;
    pc_line line{};
    std::string why;
    ASSERT_TRUE(pc_host_line_make(("fd:" + std::to_string(p.door)).c_str(), &line, &why));
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().inputs, 0u);
    ASSERT_TRUE(line.open(line.ctx));   // opened by hand: no driver has seen it
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().inputs, 1u);
    EXPECT_FALSE(pc_idle_last_wait().ready);
    p.Send("k");
    pc_dos_idle();
    EXPECT_TRUE(pc_idle_last_wait().ready);
    uint8_t b = 0;
    EXPECT_EQ(line.read(line.ctx, &b, 1), 1);
    EXPECT_EQ(b, 'k');
    line.release(line.ctx);
    p.door = -1;   // the line owned it only for reading; it is closed by the test
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().inputs, 0u);
}

TEST_F(IdleWaitTest, InputThatCameBeforeTheWaitEndsIt)
{
    Pair p;
    OpenFossilLine(p);
    pc_dos_idle();
    EXPECT_FALSE(pc_idle_last_wait().ready);
    // A key between the door's last look and its wait: the wait must see it (had the
    // driver taken it into its buffer first, the door would sleep with the key there).
    p.Send("k");
    pc_dos_idle();
    EXPECT_TRUE(pc_idle_last_wait().ready);
    EXPECT_EQ(pc_fossil_receive(0) & 0xFF, 'k');
}

TEST_F(IdleWaitTest, InputNobodyTakesDoesNotEndEveryWaitAndNothingIsLost)
{
    Pair p;
    OpenFossilLine(p);
    std::string sent;
    // More than the receive buffer and the line's one read (16 KB) take.
    for (size_t i = 0; i < kPcFossilRxBufferSize + 20000; ++i) sent.push_back(char('a' + i % 26));
    p.Send(sent);

    // The receive buffer fills and the door takes nothing from it: once the line has
    // been found readable with nobody reading, the waits no longer watch it.
    int nReady = 0;
    for (int i = 0; i < 20; ++i) {
        pc_dos_idle();
        if (pc_idle_last_wait().ready) ++nReady;
    }
    EXPECT_LE(nReady, 2);
    EXPECT_EQ(pc_idle_last_wait().inputs, 0u);
    EXPECT_GT(pc_idle_last_wait().limit_ms, 0u);

    // Taking from the buffer brings the rest in, in order, and the line is watched again.
    std::string got;
    uint8_t buf[700];
    for (int i = 0; i < 100 && got.size() < sent.size(); ++i) {
        const uint16_t n = pc_fossil_read_block(0, buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), n);
        pc_dos_idle();
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(pc_idle_last_wait().inputs, 1u);
    EXPECT_FALSE(pc_idle_last_wait().ready);
}

TEST_F(IdleWaitTest, OutputTheCallerHasNotTakenWakesTheWaitWhenThereIsRoom)
{
    Pair p;
    const int nSmall = 4096;
    ASSERT_EQ(setsockopt(p.door, SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof nSmall), 0);
    OpenFossilLine(p);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().rooms, 0u);

    // More than the socket holds: the rest waits in the driver, which asks for room.
    std::string sent;
    const std::string block(1000, 'x');
    for (int i = 0; i < 200 && (pc_fossil_status(0) & kPcFossilTxEmpty); ++i) {
        pc_fossil_write_block(0, reinterpret_cast<const uint8_t*>(block.data()), uint16_t(block.size()));
        sent += block;
    }
    ASSERT_FALSE(pc_fossil_status(0) & kPcFossilTxEmpty);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().rooms, 1u);
    EXPECT_FALSE(pc_idle_last_wait().ready);

    // The caller reads: every wait passes on more until the driver is empty, then no
    // room is asked for.
    std::string got;
    for (int i = 0; i < 200 && got.size() < sent.size(); ++i) {
        got += p.Drain();
        pc_dos_idle();
    }
    got += p.Drain();
    EXPECT_EQ(got, sent);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().rooms, 0u);

    // Output thrown away asks for no room either.
    for (int i = 0; i < 200 && (pc_fossil_status(0) & kPcFossilTxEmpty); ++i)
        pc_fossil_write_block(0, reinterpret_cast<const uint8_t*>(block.data()), uint16_t(block.size()));
    pc_fossil_purge_output(0);
    pc_dos_idle();
    EXPECT_EQ(pc_idle_last_wait().rooms, 0u);
}

// A translating line keeps what the socket did not take; when the driver passes its
// buffer on only as the door goes to sleep, the wait still watches for room for it.
TEST_F(IdleWaitTest, OutputLeftInATranslatingLineAtTheWaitWakesItWhenThereIsRoom)
{
    Pair p;
    setenv("PORTICO_COM1", ("fd:" + std::to_string(p.door) + ",utf8").c_str(), 1);
    ASSERT_EQ(pc_fossil_init(0), kPcFossilSignature);
    auto fill_socket = [&p] {
        const std::string junk(4096, '-');
        while (send(p.door, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
    };
    // The socket full, the line holding all it takes, the rest in the driver.
    fill_socket();
    const std::string block(1000, 'z');
    for (int i = 0; i < 200 && (pc_fossil_status(0) & kPcFossilTxEmpty); ++i)
        pc_fossil_write_block(0, reinterpret_cast<const uint8_t*>(block.data()), uint16_t(block.size()));
    ASSERT_FALSE(pc_fossil_status(0) & kPcFossilTxEmpty);
    // The caller takes everything and the line passes on what it held; then the socket
    // fills again before the door sleeps.
    p.Drain();
    pc_line* line = pc_line_get(0);
    uint8_t none = 0;
    line->read(line->ctx, &none, 0);
    fill_socket();
    pc_dos_idle();
    EXPECT_TRUE(pc_fossil_status(0) & kPcFossilTxEmpty) << "the driver's buffer went to the line";
    EXPECT_EQ(pc_idle_last_wait().rooms, 1u);
}

TEST_F(IdleWaitTest, ABlockWriteToAFullLineWaitsWithTheIdleCallsWatch)
{
    Pair p;
    const int nSmall = 4096;
    ASSERT_EQ(setsockopt(p.door, SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof nSmall), 0);
    OpenFossilLine(p);
    const std::string block(1000, 'y');
    // Writes fill the socket, then the driver; the write that finds no room at all waits
    // as the idle call does (watching for room) before it refuses.
    uint16_t nTaken = 0;
    uint64_t before = 0;
    for (int i = 0; i < 200; ++i) {
        before = pc_clock_ms();
        nTaken = pc_fossil_write_block(0, reinterpret_cast<const uint8_t*>(block.data()), uint16_t(block.size()));
        if (nTaken == 0) break;
    }
    ASSERT_EQ(nTaken, 0);
    EXPECT_EQ(pc_clock_ms(), before + 10);   // one idle step went by
    EXPECT_EQ(pc_idle_last_wait().rooms, 1u);
    EXPECT_EQ(pc_idle_get_counts().dos_idle, 0u);   // it is not a program's idle call
}

}   // namespace
