// The FOSSIL driver's functions as a program sees them: registers in, AX out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/fossil.h"
#include "pc/line.h"
#include "support/vline.h"

namespace {

// Runs the FOSSIL calls on port 0 against a VLine, whose fields the tests set to limit what the
// line accepts or hands over, and then read to see what reached it. The fixture selects the
// virtual clock, attaches the line and only then opens the driver, so its tests start with an
// open, idle port. Bytes typed into the line come back through the receive calls, and transmitted
// bytes wait in the driver until the line accepts them. The test of ports without a line does
// without the fixture.
struct FossilTest : ::testing::Test {
    VLine line;
    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_clock_set_idle_step_ms(1);
        vline_attach(&line, 0);
        ASSERT_EQ(pc_fossil_init(0), kPcFossilSignature);
    }
};

TEST(FossilNoLine, PortsWithoutALineHaveNoDriver)
{
    // A COM variable in the environment could give ports 1 and 7 a line, since COM numbers are one
    // above port numbers.
    unsetenv("PORTICO_COM2");
    unsetenv("PORTICO_COM8");
    for (uint8_t port : {uint8_t(1), uint8_t(7), uint8_t(8), uint8_t(255)}) {
        EXPECT_EQ(pc_fossil_init(port), 0) << int(port);
        EXPECT_EQ(pc_fossil_status(port), 0) << int(port);
        EXPECT_EQ(pc_fossil_transmit_nowait(port, 'x'), 0) << int(port);
        const uint8_t b[2] = {'a', 'b'};
        EXPECT_EQ(pc_fossil_write_block(port, b, 2), 0) << int(port);
    }
}

TEST_F(FossilTest, StatusWordBits)
{
    // Idle line: output empty with room, carrier, and the bit a driver always sets.
    EXPECT_EQ(pc_fossil_status(0), kPcFossilTxRoom | kPcFossilTxEmpty | kPcFossilAlwaysSet |
                                       kPcFossilDCD);
    vline_type(&line, "k");
    EXPECT_EQ(pc_fossil_status(0) & kPcFossilDataReady, kPcFossilDataReady);
    EXPECT_EQ(pc_fossil_receive(0) & 0xFF, 'k');
    EXPECT_EQ(pc_fossil_status(0) & kPcFossilDataReady, 0);

    // A line that accepts nothing keeps the 'o' in the driver, so the empty bit drops while the
    // room bit stays.
    line.accept_limit = 0;
    EXPECT_EQ(pc_fossil_transmit_nowait(0, 'o'), 1);
    EXPECT_EQ(pc_fossil_status(0) & (kPcFossilTxRoom | kPcFossilTxEmpty), kPcFossilTxRoom);
    // The 'o' already holds one place, so a block as large as the buffer is taken all but its last
    // byte.
    const std::string fill(kPcFossilTxBufferSize, 'f');
    EXPECT_EQ(pc_fossil_write_block(0, reinterpret_cast<const uint8_t*>(fill.data()),
                                    uint16_t(fill.size())),
              kPcFossilTxBufferSize - 1);
    EXPECT_EQ(pc_fossil_status(0) & (kPcFossilTxRoom | kPcFossilTxEmpty), 0);
    EXPECT_EQ(pc_fossil_transmit_nowait(0, 'x'), 0);

    // What the line itself still holds is output not yet sent as well.
    line.accept_limit = SIZE_MAX;
    pc_fossil_pump();
    EXPECT_EQ(pc_fossil_status(0) & kPcFossilTxEmpty, kPcFossilTxEmpty);
    // The driver's own buffer is empty here; the three bytes counted by the line are enough to
    // clear the empty bit.
    line.unsent = 3;
    EXPECT_EQ(pc_fossil_status(0) & (kPcFossilTxRoom | kPcFossilTxEmpty), kPcFossilTxRoom);
    line.unsent = 0;

    vline_hang_up(&line);
    EXPECT_EQ(pc_fossil_status(0) & kPcFossilDCD, 0);
    EXPECT_EQ(pc_fossil_status(0) & kPcFossilAlwaysSet, kPcFossilAlwaysSet);
}

TEST_F(FossilTest, SpeedCodesReachTheLine)
{
    // clang-format off
    struct Case { uint8_t al; uint32_t bps; uint8_t format; };
    // The top three bits choose the speed and the low five pass through as the format: 0xBA is 101
    // 11010, so 2400 and 0x1A. Codes 000 and 001 are the fastest speeds, not the slowest.
    const Case cases[] = {{0x43, 300, 3},   {0x63, 600, 3},    {0x83, 1200, 3},
                          {0xA3, 2400, 3},  {0xC3, 4800, 3},   {0xE3, 9600, 3},
                          {0x03, 19200, 3}, {0x23, 38400, 3},  {0xBA, 2400, 0x1A}};
    // clang-format on
    for (const Case& c : cases) {
        pc_fossil_set_speed(0, c.al);
        EXPECT_EQ(line.speed, c.bps) << int(c.al);
        EXPECT_EQ(line.word_format, c.format) << int(c.al);
    }
}

TEST_F(FossilTest, BlockReadTakesAtMostWhatIsAsked)
{
    uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_EQ(pc_fossil_read_block(0, buf, 0), 0);
    vline_type(&line, "abcdef");
    // Asking for nothing while input waits must consume nothing: the next read still starts at
    // 'a'.
    EXPECT_EQ(pc_fossil_read_block(0, buf, 0), 0);
    EXPECT_EQ(pc_fossil_read_block(0, buf, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
    EXPECT_EQ(pc_fossil_read_block(0, buf, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ef");
}

TEST_F(FossilTest, InputSplitAcrossReadsWrapsTheBufferInOrder)
{
    line.max_read = 77;   // odd-sized pieces, so the ring wraps mid-piece
    std::string all;
    for (int round = 0; round < 5; ++round) {
        std::string chunk;
        for (size_t i = 0; i < kPcFossilRxBufferSize - 5; ++i)
            chunk.push_back(char((round * 13 + i) & 0xFF));
        vline_type(&line, chunk);
        all += chunk;
    }
    std::string got;
    uint8_t buf[1000];
    // The pass limit turns lost input into a failed comparison instead of an endless loop.
    for (int pass = 0; pass < 10000 && got.size() < all.size(); ++pass) {
        const uint16_t n = pc_fossil_read_block(0, buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), n);
    }
    EXPECT_EQ(got, all);
}

TEST_F(FossilTest, DeinitLeavesTheCallAndItsBuffers)
{
    line.accept_limit = 0;
    pc_fossil_transmit_nowait(0, 'q');
    pc_fossil_deinit(0);
    EXPECT_TRUE(line.carrier);
    EXPECT_EQ(pc_fossil_init(0), kPcFossilSignature);
    // A count still at one shows that the second init took up the line already open.
    EXPECT_EQ(line.opens, 1);
    line.accept_limit = SIZE_MAX;
    // Called for its side effect: asking for the status also hands the kept 'q' to the line, which
    // accepts again.
    pc_fossil_status(0);
    EXPECT_EQ(line.sent, "q");
}

}   // namespace
