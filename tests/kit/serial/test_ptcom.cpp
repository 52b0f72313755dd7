// The serial port operations over the FOSSIL driver, with a virtual caller's line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/fossil.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "com_fixture.h"
#include "support/vline.h"

namespace {

// Runs the port operations of a handle against a simulated far end and checks result codes, handle
// fields and the numbered calls in the driver's trace. A test usually calls Open(), which plugs in
// the fixture's line; vline_type then supplies input and line.sent shows what got out. Lowering
// line.accept_limit backs output up, and idle hooks change the line while an operation waits. The
// trace must be enabled before the calls a test wants to judge, and tests that loop rely on
// enabling it to start a fresh one.
struct ComTest : ComFixture {
    std::vector<pc_fossil_call> Calls(uint8_t function)
    {
        std::vector<pc_fossil_call> out;
        for (size_t i = 0; i < pc_fossil_trace_count(); ++i)
            if (pc_fossil_trace_at(i).function == function) out.push_back(pc_fossil_trace_at(i));
        return out;
    }
};

// The idle callback gets a test-owned hook through these.
int nIdleCalls = 0;
// The port's idle function takes no arguments, so the hooks below reach the line through this
// pointer. A test sets it and zeroes nIdleCalls before anything can wait, because both keep their
// values from one test to the next.
VLine* pIdleLine = nullptr;
void FarEndReads()   // the caller's side takes 100 more bytes each time
{
    ++nIdleCalls;
    pIdleLine->accept_limit += 100;
}
void HangUpOnThird()
{
    // The equality makes this act once, on the third call after the counter was zeroed. Later
    // calls leave the carrier as the test sets it.
    if (++nIdleCalls == 3) pIdleLine->carrier = false;
}

TEST_F(ComTest, AllocGivesDefaultsAndPortOneAddress)
{
    EXPECT_FALSE(h->bIsOpen);
    EXPECT_FALSE(h->bKeepHardware);
    EXPECT_EQ(h->btFlowControl, 0x80);
    EXPECT_EQ(h->dwSpeed, 0u);
    EXPECT_EQ(h->btPort, 0);
    // Port numbers count from zero, so btPort 0 is COM1 with its usual address and IRQ 4.
    EXPECT_EQ(h->nPortAddress, 0x3F8);
    EXPECT_EQ(h->btIRQ, 4);
    EXPECT_EQ(h->btWordFormat, 3);
    EXPECT_EQ(h->nReceiveBufferSize, 1024);
    EXPECT_EQ(h->nTransmitBufferSize, 1024);
    EXPECT_EQ(h->btFIFOSetting, 0x81);
    EXPECT_EQ(h->nMethod, kComMethodUnspecified);
    EXPECT_EQ(h->pfIdleCallback, nullptr);
}

TEST_F(ComTest, SetPortPicksAddressAndIRQ)
{
    struct Case {
        uint8_t port;
        uint16_t bios;
        WORD address;
        BYTE irq;
    };
    const Case cases[] = {
        {1, 0, 0x2F8, 3},         // BIOS word 0: the default table
        {1, 0x1234, 0x1234, 3},   // the BIOS word wins
        {2, 0x3E8, 0x3E8, 4},
        {3, 0x2E8, 0x2E8, 3},
        {5, 0, 0x4228, 3},
        {7, 0, 0x5228, 3},
        {8, 0, 0, 3},   // no address: the UART would fail with 6
    };
    // The rows share one handle, so each PTComSetPort must replace the address and IRQ left by the
    // row before.
    for (const Case& c : cases) {
        // The BIOS keeps address words for four ports only; from port 4 up there is none to set.
        if (c.port < 4) pc_bios_set_com_port_address(c.port, c.bios);
        PTComSetPort(h, c.port);
        EXPECT_EQ(h->btPort, c.port);
        EXPECT_EQ(h->nPortAddress, c.address) << int(c.port);
        EXPECT_EQ(h->btIRQ, c.irq) << int(c.port);
    }
    // These come after the last PTComSetPort, which would overwrite both values.
    PTComSetPortAddress(h, 0x2E8);
    PTComSetIRQ(h, 10);
    EXPECT_EQ(h->nPortAddress, 0x2E8);
    EXPECT_EQ(h->btIRQ, 10);
}

TEST_F(ComTest, OpenUsesFossilEvenWithAnAddressAndSetsFlowControl)
{
    struct Case {
        BYTE flow;
        uint16_t al;
    };
    // Each non-zero setting here gives 0xF2 and zero gives 0xF0. The low bit of 0x81 is not passed
    // on, or the last row would be 0xF3.
    const Case cases[] = {{0x80, 0xF2}, {0x02, 0xF2}, {0x00, 0xF0}, {0x81, 0xF2}};
    for (const Case& c : cases) {
        VLine l;
        vline_attach(&l, 0);
        tPortHandle p = nullptr;
        PTComAlloc(&p);
        PTComSetFlowControl(p, c.flow);
        // With an address set the UART could be used too, so this shows that an unspecified method
        // takes the driver first.
        PTComSetPortAddress(p, 0x3F8);
        pc_fossil_trace_enable(true);
        ASSERT_EQ(PTComOpen(p), kPTRCSuccess);
        INT16 nMethod = -1;
        PTComGetMethod(p, &nMethod);
        EXPECT_EQ(nMethod, kComMethodFOSSIL);
        EXPECT_TRUE(p->bIsOpen);
        ASSERT_GE(pc_fossil_trace_count(), 2u);
        EXPECT_EQ(pc_fossil_trace_at(0).function, 0x04);
        EXPECT_EQ(pc_fossil_trace_at(1).function, 0x0F);
        EXPECT_EQ(pc_fossil_trace_at(1).arg, c.al) << int(c.flow);
        // The mask drops the high four bits and bit 2: 0xF2 becomes 0x02 and 0xF0 becomes 0.
        EXPECT_EQ(l.flow, c.al & 0x0B) << int(c.flow);   // what the line is told
        PTComFree(p);
    }
}

TEST_F(ComTest, OpenSetsListedSpeedsAndLeavesOthers)
{
    // The driver's speed code sits in the top three bits of al and the word format in the low
    // five: 2400 is 0xA0 | 3 = 0xA3. The eight listed speeds use up all eight codes, 19200 having
    // code 0, so 57600 and 115200 cannot be expressed and the port keeps its speed.
    struct Case {
        DWORD speed;
        int al;
    };   // al -1: no function 00h call
    // clang-format off
    const Case cases[] = {
        {300, 0x43},   {600, 0x63},  {1200, 0x83},  {2400, 0xA3}, {4800, 0xC3},
        {9600, 0xE3},  {19200, 0x03}, {38400, 0x23}, {57600, -1},  {115200, -1},
        {0, -1},       {14400, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        VLine l;
        vline_attach(&l, 0);
        tPortHandle p = nullptr;
        PTComAlloc(&p);
        PTComSetSpeed(p, c.speed);
        pc_fossil_trace_enable(true);
        ASSERT_EQ(PTComOpen(p), kPTRCSuccess) << c.speed;
        EXPECT_TRUE(p->bIsOpen);
        const auto sets = Calls(0x00);
        if (c.al < 0) {
            EXPECT_TRUE(sets.empty()) << c.speed;
            EXPECT_EQ(l.speed_sets, 0);
        } else {
            ASSERT_EQ(sets.size(), 1u) << c.speed;
            EXPECT_EQ(sets[0].arg, c.al) << c.speed;
            EXPECT_EQ(l.speed, c.speed);
            EXPECT_EQ(l.word_format, 3);
        }
        PTComFree(p);
    }
}

TEST_F(ComTest, WordFormatGoesWithTheSpeedCode)
{
    PTComSetSpeed(h, 2400);
    PTComSetWordFormat(h, 0x1A);   // 7 data bits, even parity, one stop bit
    // The speed is sent from inside the open, so the trace has to be running by then.
    pc_fossil_trace_enable(true);
    Open();
    ASSERT_EQ(Calls(0x00).size(), 1u);
    // 0x1A fits in the low five bits, so it joins the 2400 code without overlap and gives 0xBA.
    EXPECT_EQ(Calls(0x00)[0].arg, 0xA0 | 0x1A);
    EXPECT_EQ(line.word_format, 0x1A);
}

TEST_F(ComTest, NoLineFailsForEveryMethodAndChangesNothing)
{
    // Nothing is plugged into COM1 and PORTICO_COM1 is not set: no FOSSIL driver, and
    // no UART answers at its address either.
    unsetenv("PORTICO_COM1");
    struct Case {
        INT16 nMethod;
        tPTResult nResult;
    };
    // An unspecified method ends with the UART's error, not the driver's, because the UART is the
    // last thing tried. An unknown method such as 7 fails in the same way as a missing driver.
    const Case cases[] = {{kComMethodUnspecified, kPTRCNoUART},
                          {kComMethodFOSSIL, kPTRCGeneralFailure},
                          {kComMethodUART, kPTRCNoUART},
                          {7, kPTRCGeneralFailure}};
    for (const Case& c : cases) {
        PTComSetPreferredMethod(h, c.nMethod);
        EXPECT_EQ(PTComOpen(h), c.nResult) << c.nMethod;
        // The preference survives a failed open, so a later attempt follows the same path.
        EXPECT_EQ(h->nMethod, c.nMethod);
        EXPECT_FALSE(h->bIsOpen);
    }
}

TEST_F(ComTest, UARTPreferenceLeavesTheFossilAlone)
{
    vline_attach(&line, 0);
    PTComSetPreferredMethod(h, kComMethodUART);
    pc_fossil_trace_enable(true);
    EXPECT_EQ(PTComOpen(h), kPTRCSuccess);
    EXPECT_EQ(h->nMethod, kComMethodUART);
    EXPECT_EQ(pc_fossil_trace_count(), 0u);
    // Success alone could hide a line that was never touched; the count shows the UART path did
    // open it.
    EXPECT_EQ(line.opens, 1);
    PTComClose(h);
}

TEST_F(ComTest, ALineThatCannotOpenMeansNoDriverAndNoUART)
{
    line.open_fails = true;
    vline_attach(&line, 0);
    EXPECT_EQ(PTComOpen(h), kPTRCNoUART);
    EXPECT_FALSE(h->bIsOpen);
    EXPECT_STREQ(pc_line_error(), "the virtual line refuses");
    // Once failed, the port stays without a line rather than retrying it.
    EXPECT_EQ(PTComOpen(h), kPTRCNoUART);
    // The count includes the refused attempt, so both PTComOpen calls together asked the line only
    // once.
    EXPECT_EQ(line.opens, 1);
}

TEST_F(ComTest, BadEnvironmentValueMeansNoDriverWithAReason)
{
    setenv("PORTICO_COM2", "carrier-pigeon:1", 1);
    // Port 1 is COM2, which is why its variable is PORTICO_COM2.
    PTComSetPort(h, 1);
    EXPECT_EQ(PTComOpen(h), kPTRCNoUART);
    EXPECT_NE(std::string(pc_line_error()).find("PORTICO_COM2"), std::string::npos);
}

TEST_F(ComTest, UnopenedHandleDoesNothing)
{
    pc_fossil_trace_enable(true);
    // The odd starting values show up any write by a call that should leave its output alone.
    BOOL bCarrier = 0x55;
    WORD nIn = 0x1234, nOut = 0x4321, nRead = 7;
    BYTE btByte = 0xAA;
    BYTE abt[4] = {1, 2, 3, 4};
    EXPECT_EQ(PTComCarrier(h, &bCarrier), kPTRCSuccess);
    EXPECT_EQ(PTComInbound(h, &nIn), kPTRCSuccess);
    EXPECT_EQ(PTComOutbound(h, &nOut), kPTRCSuccess);
    EXPECT_EQ(PTComGetByte(h, &btByte, FALSE), kPTRCSuccess);
    // Even the waiting form must return at once here. Its success code does not mean a byte was
    // stored, as btByte keeps 0xAA.
    EXPECT_EQ(PTComGetByte(h, &btByte, TRUE), kPTRCSuccess);
    EXPECT_EQ(PTComSendByte(h, 'x'), kPTRCSuccess);
    EXPECT_EQ(PTComSendBuffer(h, abt, 4), kPTRCSuccess);
    EXPECT_EQ(PTComGetBuffer(h, abt, 4, &nRead), kPTRCSuccess);
    EXPECT_EQ(PTComSetDTR(h, FALSE), kPTRCSuccess);
    EXPECT_EQ(PTComClearInbound(h), kPTRCSuccess);
    EXPECT_EQ(PTComClearOutbound(h), kPTRCSuccess);
    EXPECT_EQ(PTComWaitEvent(h, 0), kPTRCSuccess);
    EXPECT_EQ(PTComClose(h), kPTRCSuccess);
    EXPECT_EQ(bCarrier, 0x55);
    EXPECT_EQ(nIn, 0x1234);
    EXPECT_EQ(nOut, 0x4321);
    EXPECT_EQ(btByte, 0xAA);
    // The one output that is written: the count goes from 7 to 0, so a caller never takes stale
    // buffer contents for input.
    EXPECT_EQ(nRead, 0);
    EXPECT_EQ(pc_fossil_trace_count(), 0u);
}

TEST_F(ComTest, OpenFromExistingHandleIsUnsupported)
{
    EXPECT_EQ(PTComOpenFromExistingHandle(h, 5), kPTRCUnsupported);
    EXPECT_FALSE(h->bIsOpen);
}

TEST_F(ComTest, GetByteWithoutWaiting)
{
    Open();
    BYTE btByte = 0xAA;
    WORD nIn = 7;
    PTComInbound(h, &nIn);
    EXPECT_EQ(nIn, 0);
    EXPECT_EQ(PTComGetByte(h, &btByte, FALSE), kPTRCNothingWaiting);
    EXPECT_EQ(btByte, 0xAA);

    // The explicit length is needed because the text starts with a zero byte, which would
    // otherwise end it at once.
    vline_type(&line, std::string("\0\xFF\x1B[", 4));
    PTComInbound(h, &nIn);
    // The answer is a yes or no flag, not a count: four bytes are waiting, yet it reads 0xFFFF.
    EXPECT_EQ(nIn, 0xFFFF);
    std::string got;
    while (PTComGetByte(h, &btByte, FALSE) == kPTRCSuccess) got.push_back(char(btByte));
    EXPECT_EQ(got, std::string("\0\xFF\x1B[", 4));
}

TEST_F(ComTest, GetByteWaitingWaitsThroughIdleCalls)
{
    Open();
    static VLine* pLine;
    static int nIdle;
    pLine = &line;
    nIdle = 0;
    // The hook must be a plain function pointer, so the lambda captures nothing and uses statics,
    // which are set again above in case the test is repeated.
    pc_idle_add_hook(+[] {
        if (++nIdle == 5) vline_type(pLine, "k");
    });
    BYTE btByte = 0;
    EXPECT_EQ(PTComGetByte(h, &btByte, TRUE), kPTRCSuccess);
    EXPECT_EQ(btByte, 'k');
    EXPECT_GE(nIdle, 5);
}

TEST_F(ComTest, WaitingReceiveEndsWhenTheCallerHangsUp)
{
    Open();
    vline_type(&line, "z");
    vline_hang_up(&line);
    BYTE btLast = 0;
    // A byte that arrived before the hang-up is still delivered. Only when none is left does the
    // lost carrier end the wait, as the next call shows.
    EXPECT_EQ(PTComGetByte(h, &btLast, TRUE), kPTRCSuccess);
    EXPECT_EQ(btLast, 'z');
    BYTE btByte = 0x11;
    EXPECT_EQ(PTComGetByte(h, &btByte, TRUE), kPTRCNothingWaiting);
    EXPECT_EQ(btByte, 0x11);
    BOOL bCarrier = TRUE;
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0);
}

TEST_F(ComTest, GetBufferReadsWhatIsThereUpToTheSize)
{
    Open();
    BYTE abt[8] = {};
    WORD nRead = 99;
    PTComGetBuffer(h, abt, sizeof abt, &nRead);
    EXPECT_EQ(nRead, 0);
    vline_type(&line, "hello, caller");
    PTComGetBuffer(h, abt, sizeof abt, &nRead);
    // The 13 typed bytes come out as 8, the size of the buffer, and then the remaining 5.
    EXPECT_EQ(nRead, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(abt), 8), "hello, c");
    PTComGetBuffer(h, abt, sizeof abt, &nRead);
    EXPECT_EQ(nRead, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(abt), 5), "aller");
}

TEST_F(ComTest, FloodOfInputIsKeptInOrderWhileTheBufferFills)
{
    Open();
    std::string flood;
    // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so small
    // losses or swaps show.
    for (int i = 0; i < 20000; ++i) flood.push_back(char((i * 7) & 0xFF));
    vline_type(&line, flood);
    std::string got;
    BYTE abt[300];
    // Full reads of 300 would need 67 passes. The cap leaves room for short reads and ends the
    // loop if bytes go missing.
    for (int pass = 0; pass < 1000 && got.size() < flood.size(); ++pass) {
        WORD nRead = 0;
        PTComGetBuffer(h, abt, sizeof abt, &nRead);
        got.append(reinterpret_cast<char*>(abt), nRead);
    }
    EXPECT_EQ(got, flood);
}

TEST_F(ComTest, SendBufferWaitsOnTheIdleCallbackWhileOutputBacksUp)
{
    pIdleLine = &line;
    nIdleCalls = 0;
    PTComSetIdleFunction(h, FarEndReads);
    Open();
    line.accept_limit = 0;
    std::string text;
    for (int i = 0; i < 10000; ++i) text.push_back(char('a' + i % 26));
    EXPECT_EQ(PTComSendBuffer(h, text.data(), WORD(text.size())), kPTRCSuccess);
    EXPECT_GT(nIdleCalls, 0);
    // Once the far end keeps reading, everything arrives, in order.
    line.accept_limit = SIZE_MAX;
    WORD nOut = 1;
    // This call also lets the driver pass its remaining bytes to the line, so it must come before
    // line.sent is checked.
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(line.sent, text);
}

TEST_F(ComTest, FullDriverWaitsForTheFarEndBeforeRefusing)
{
    Open();   // no idle callback: the sender just retries
    line.accept_limit = 0;
    line.room_per_wait = 512;
    // Several times the driver's buffer, so sending cannot finish without waits, yet the length
    // must still fit in a WORD.
    const std::string text(5 * kPcFossilTxBufferSize, 'w');
    EXPECT_EQ(PTComSendBuffer(h, text.data(), WORD(text.size())), kPTRCSuccess);
    EXPECT_GT(line.room_waits, 0);
    line.accept_limit = SIZE_MAX;
    WORD nOut = 1;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(line.sent, text);
    // With room in the driver nobody waits.
    const int nWaits = line.room_waits;
    PTComSendBuffer(h, "more", 4);
    PTComSendByte(h, '!');
    EXPECT_EQ(line.room_waits, nWaits);
}

TEST_F(ComTest, SendByteRetriesAfterEachRefusal)
{
    pIdleLine = &line;
    nIdleCalls = 0;
    PTComSetIdleFunction(h, FarEndReads);
    Open();
    line.accept_limit = 0;
    const std::string fill(kPcFossilTxBufferSize, 'f');
    PTComSendBuffer(h, fill.data(), WORD(fill.size()));
    // Sampled after the fill, which may run the callback itself, so that only the single byte's
    // waits are counted.
    const int nBefore = nIdleCalls;
    EXPECT_EQ(PTComSendByte(h, 'z'), kPTRCSuccess);
    EXPECT_GT(nIdleCalls, nBefore);
    line.accept_limit = SIZE_MAX;
    WORD nOut = 1;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(line.sent, fill + "z");
}

TEST_F(ComTest, SendBufferOfNothingCallsNoDriverFunction)
{
    Open();
    pc_fossil_trace_enable(true);
    EXPECT_EQ(PTComSendBuffer(h, "x", 0), kPTRCSuccess);
    EXPECT_EQ(pc_fossil_trace_count(), 0u);
}

TEST_F(ComTest, OutboundSaysSomeUntilTheDriverIsEmpty)
{
    Open();
    line.accept_limit = 2;
    PTComSendBuffer(h, "abcdef", 6);
    WORD nOut = 0;
    PTComOutbound(h, &nOut);
    // Two of the six bytes have left; the four still held give the flag value 0xFFFF, not 4.
    EXPECT_EQ(nOut, 0xFFFF);
    line.accept_limit = SIZE_MAX;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(line.sent, "abcdef");
}

TEST_F(ComTest, ClearingDiscardsWaitingBytes)
{
    Open();
    // Nothing may leave yet, or "stale" would reach the line before it could be cleared.
    line.accept_limit = 0;
    PTComSendBuffer(h, "stale", 5);
    vline_type(&line, "typed ahead");
    BYTE btByte;
    PTComGetByte(h, &btByte, FALSE);   // pulls the typed bytes into the driver
    PTComClearOutbound(h);
    PTComClearInbound(h);
    WORD nOut = 1, nIn = 1;
    PTComOutbound(h, &nOut);
    PTComInbound(h, &nIn);
    EXPECT_EQ(nOut, 0);
    EXPECT_EQ(nIn, 0);
    line.accept_limit = SIZE_MAX;
    PTComSendBuffer(h, "new", 3);
    EXPECT_EQ(line.sent, "new");
}

TEST_F(ComTest, CarrierAndDTR)
{
    // Lowering DTR would otherwise end the call, as in the shutdown test below; here the two
    // signals are checked apart.
    line.hang_up_on_dtr_low = false;
    Open();
    BOOL bCarrier = 0;
    PTComCarrier(h, &bCarrier);
    // The carrier answer is 0x80 rather than 1, so callers must test for non-zero and not compare
    // with TRUE.
    EXPECT_EQ(bCarrier, 0x80);
    pc_fossil_trace_enable(true);
    PTComSetDTR(h, FALSE);
    EXPECT_FALSE(line.dtr);
    PTComSetDTR(h, TRUE);
    EXPECT_TRUE(line.dtr);
    ASSERT_EQ(Calls(0x06).size(), 2u);
    EXPECT_EQ(Calls(0x06)[0].arg, 0);
    EXPECT_EQ(Calls(0x06)[1].arg, 1);
    vline_hang_up(&line);
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0);
}

TEST_F(ComTest, HangingUpTheShutdownWay)
{
    Open();
    PTComSendBuffer(h, "bye", 3);
    PTComSetDTR(h, FALSE);
    BOOL bCarrier = TRUE;
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0);
    PTComSetDTR(h, TRUE);
    EXPECT_EQ(line.sent, "bye");
    // Output for a caller who has gone is thrown away, never waited for.
    const std::string big(3 * kPcFossilTxBufferSize, 'q');
    EXPECT_EQ(PTComSendBuffer(h, big.data(), WORD(big.size())), kPTRCSuccess);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PTComSendByte(h, 'q'), kPTRCSuccess);
    WORD nOut = 1;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);
}

TEST_F(ComTest, WaitEventLoopsUntilCarrierGoes)
{
    pIdleLine = &line;
    nIdleCalls = 0;
    PTComSetIdleFunction(h, HangUpOnThird);
    Open();
    EXPECT_EQ(PTComWaitEvent(h, 0), kPTRCSuccess);
    EXPECT_EQ(nIdleCalls, 3);
    nIdleCalls = 0;
    // The carrier is restored so that the immediate return below comes from the event number and
    // not from a lost call.
    line.carrier = true;
    EXPECT_EQ(PTComWaitEvent(h, 1), kPTRCSuccess);
    EXPECT_EQ(nIdleCalls, 0);
}

TEST_F(ComTest, CloseLeavesTheCallUpForAReopen)
{
    Open();
    pc_fossil_trace_enable(true);
    EXPECT_EQ(PTComClose(h), kPTRCSuccess);
    EXPECT_FALSE(h->bIsOpen);
    ASSERT_EQ(Calls(0x05).size(), 1u);
    BOOL bCarrier = 0;
    PTComCarrier(h, &bCarrier);
    // A closed handle still reports the carrier, unlike one never opened, whose output variable
    // stays untouched.
    EXPECT_EQ(bCarrier, 0x80);
    EXPECT_EQ(PTComOpen(h), kPTRCSuccess);
    EXPECT_TRUE(h->bIsOpen);
    // Still one: the line stayed open across the close, and the reopen picked it up again.
    EXPECT_EQ(line.opens, 1);
    PTComSendBuffer(h, "again", 5);
    EXPECT_EQ(line.sent, "again");
}

TEST_F(ComTest, KeepHardwareCloseOnlyClearsTheFlag)
{
    Open();
    h->bKeepHardware = TRUE;
    pc_fossil_trace_enable(true);
    PTComClose(h);
    EXPECT_FALSE(h->bIsOpen);
    EXPECT_TRUE(Calls(0x05).empty());
}

TEST_F(ComTest, PortsAreSeparate)
{
    VLine other;
    vline_attach(&other, 3);
    Open(1);
    tPortHandle h4 = nullptr;
    PTComAlloc(&h4);
    PTComSetPort(h4, 3);
    ASSERT_EQ(PTComOpen(h4), kPTRCSuccess);
    PTComSendBuffer(h, "one", 3);
    PTComSendBuffer(h4, "four", 4);
    EXPECT_EQ(line.sent, "one");
    EXPECT_EQ(other.sent, "four");
    // The fixture frees only h, so this handle is freed here, while its line still exists.
    PTComFree(h4);
}

}   // namespace
