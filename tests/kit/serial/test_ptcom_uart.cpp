// The serial port operations when the kit drives the UART itself: opening and closing
// as the interrupt controllers and the vector table see them, the interrupt handler,
// the rings with RTS/CTS flow control, and the FIFO.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart.h"
#include "com_fixture.h"
#include "support/vline.h"

namespace {

void TestVector(void) {}

struct UARTTest : ComFixture {
    void SetUp() override
    {
        ComFixture::SetUp();
        PTComSetPreferredMethod(h, kComMethodUART);
        PTComSetRXBuf(h, 256);
        PTComSetTXBuf(h, 3072);
    }
    void TearDown() override
    {
        PTComClose(h);
        ComFixture::TearDown();
    }
    void Open(uint8_t port = 0)
    {
        ComFixture::Open(port);
        ASSERT_EQ(h->nMethod, kComMethodUART);
        ASSERT_TRUE(h->bIsOpen);
    }
    // Time passes at the DOS idle call: the UART exchanges bytes with its line.
    static void Idle(int times = 1)
    {
        for (int i = 0; i < times; ++i) pc_dos_idle();
    }
    WORD Inbound()
    {
        WORD n = 0;
        PTComInbound(h, &n);
        return n;
    }
    std::string ReadAll()
    {
        std::string got;
        BYTE abt[100];
        for (WORD n = 1; n > 0;) {
            PTComGetBuffer(h, abt, sizeof abt, &n);
            got.append(reinterpret_cast<char*>(abt), n);
        }
        return got;
    }
    static std::vector<pc_port_access> Writes(uint16_t port)
    {
        std::vector<pc_port_access> out;
        for (size_t i = 0; i < pc_port_trace_count(); ++i)
            if (pc_port_trace_at(i).write && pc_port_trace_at(i).port == port)
                out.push_back(pc_port_trace_at(i));
        return out;
    }
};

TEST_F(UARTTest, PortTwoWithoutABiosWordOpensAtItsStandardAddressOnIRQ3)
{
    pc_bios_set_com_port_address(1, 0);
    Open(1);
    EXPECT_EQ(h->nPortAddress, 0x2F8);
    EXPECT_EQ(h->btIRQ, 3);
    EXPECT_EQ(pc_dos_get_vector(0x0B), PTComUARTInterrupt);
    EXPECT_EQ(pc_inp(0x21) & 0x08, 0);   // IRQ 3 unmasked
    EXPECT_EQ(pc_uart_get_registers(1).ier, 0x09);
    EXPECT_EQ(pc_uart_get_registers(1).mcr, 0x0B);   // DTR kept, RTS and OUT2 on

    vline_type(&line, "hi");
    Idle();
    EXPECT_EQ(ReadAll(), "hi");
    PTComSendBuffer(h, "there", 5);
    EXPECT_EQ(line.sent, "there");
}

TEST_F(UARTTest, IRQ10IsOnVector72hMaskedAtA1hAndAcknowledgedAtA0hThen20h)
{
    pc_uart_set_irq(0, 10);
    PTComSetIRQ(h, 10);
    const BYTE btMasterBefore = pc_inp(0x21);
    ASSERT_NE(pc_inp(0xA1) & 0x04, 0);
    Open();
    EXPECT_EQ(pc_dos_get_vector(0x72), PTComUARTInterrupt);
    EXPECT_EQ(pc_inp(0xA1) & 0x04, 0);
    EXPECT_EQ(pc_inp(0x21), btMasterBefore);

    pc_port_trace_enable(true);
    vline_type(&line, "x");
    Idle();
    EXPECT_EQ(ReadAll(), "x");
    std::vector<pc_port_access> eoi;
    for (size_t i = 0; i < pc_port_trace_count(); ++i) {
        const pc_port_access a = pc_port_trace_at(i);
        if (a.write && (a.port == 0x20 || a.port == 0xA0)) eoi.push_back(a);
    }
    ASSERT_EQ(eoi.size(), 2u);
    EXPECT_EQ(eoi[0].port, 0xA0);
    EXPECT_EQ(eoi[0].value, 0x20);
    EXPECT_EQ(eoi[1].port, 0x20);
    EXPECT_EQ(eoi[1].value, 0x20);
    EXPECT_EQ(pc_pic_in_service(), 0);

    PTComClose(h);
    EXPECT_NE(pc_inp(0xA1) & 0x04, 0);
    EXPECT_NE(pc_dos_get_vector(0x72), PTComUARTInterrupt);
}

TEST_F(UARTTest, SpeedSetsAnExactDivisorAndLeavesOthersAlone)
{
    // clang-format off
    struct Case { DWORD dwSpeed; WORD wDivisor; };   // divisor 12: left as it was
    const Case cases[] = {{57600, 2}, {115200, 1}, {0, 12}, {38400, 3}, {2400, 48},
                          {56000, 12}, {230400, 12}, {1, 12}};
    // clang-format on
    vline_attach(&line, 0);
    for (const Case& c : cases) {
        // A divisor of 12 (9600 bps) in the latch before the port is opened.
        pc_outp(0x3FB, 0x83);
        pc_outp(0x3F8, 12);
        pc_outp(0x3F9, 0);
        pc_outp(0x3FB, 0x03);
        line.speed_sets = 0;
        PTComSetSpeed(h, c.dwSpeed);
        ASSERT_EQ(PTComOpen(h), kPTRCSuccess) << c.dwSpeed;
        EXPECT_EQ(pc_uart_get_registers(0).divisor, c.wDivisor) << c.dwSpeed;
        EXPECT_EQ(pc_uart_get_registers(0).lcr, 0x03) << c.dwSpeed;
        if (c.wDivisor != 12) {
            EXPECT_EQ(line.speed, c.dwSpeed);   // the line is told
            EXPECT_EQ(line.word_format, 3);
        } else {
            EXPECT_EQ(line.speed_sets, 0) << c.dwSpeed;
        }
        PTComClose(h);
    }
}

TEST_F(UARTTest, RTSDropsAtThreeQuartersOfTheRingAndRisesAtOneQuarter)
{
    Open();
    std::string typed;
    for (int i = 0; i < 192; ++i) {
        const char ch = char('!' + i % 90);
        typed.push_back(ch);
        vline_type(&line, std::string(1, ch));
        Idle();
    }
    EXPECT_EQ(Inbound(), 192);
    EXPECT_TRUE(line.rts);
    vline_type(&line, "#");
    typed.push_back('#');
    Idle();
    EXPECT_EQ(Inbound(), 193);
    EXPECT_FALSE(line.rts);
    EXPECT_EQ(line.rts_drops, 1);

    // A peer honouring RTS: what it sends now waits on its side.
    const std::string held(100, '*');
    vline_type(&line, held);
    typed += held;
    Idle(5);
    EXPECT_EQ(Inbound(), 193);

    std::string got;
    BYTE btByte = 0;
    while (Inbound() > 65) {
        ASSERT_EQ(PTComGetByte(h, &btByte, FALSE), kPTRCSuccess);
        got.push_back(char(btByte));
    }
    EXPECT_FALSE(line.rts);
    ASSERT_EQ(PTComGetByte(h, &btByte, FALSE), kPTRCSuccess);
    got.push_back(char(btByte));
    EXPECT_TRUE(line.rts);   // and the held bytes come in
    Idle(3);
    got += ReadAll();
    EXPECT_EQ(got, typed);
}

TEST_F(UARTTest, CTSLowAtOpenQueuesOutputUntilItRises)
{
    line.cts = false;
    Open();
    PTComSendBuffer(h, "queued", 6);
    PTComSendByte(h, '!');
    Idle(3);
    EXPECT_EQ(line.sent, "");
    WORD nOut = 0;
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 7);

    line.cts = true;
    Idle();
    EXPECT_EQ(line.sent, "queued!");
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);

    // CTS falling stops the sending again; the rest follows when it rises.
    line.cts = false;
    Idle();
    PTComSendBuffer(h, "later", 5);
    Idle(2);
    EXPECT_EQ(line.sent, "queued!");
    line.cts = true;
    BOOL bCarrier = 0;
    PTComCarrier(h, &bCarrier);   // the kernel's carrier check sees the change too
    EXPECT_EQ(line.sent, "queued!later");
}

TEST_F(UARTTest, WithoutRTSCTSTheModemLinesAreIgnored)
{
    PTComSetFlowControl(h, 0);
    line.cts = false;
    Open();
    PTComSendBuffer(h, "anyway", 6);
    EXPECT_EQ(line.sent, "anyway");
    // Nor is RTS dropped: a full ring loses what does not fit.
    const std::string flood(400, 'f');
    vline_type(&line, flood);
    Idle(5);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(Inbound(), 256);
    EXPECT_EQ(ReadAll(), std::string(256, 'f'));
}

TEST_F(UARTTest, ClearingTheInputClearsA16550sFIFOButNeverAn8250s)
{
    // clang-format off
    struct Case { pc_uart_type type; BYTE btFIFO; bool bPresent; };
    const Case cases[] = {{kPcUart16550, 0x41, true}, {kPcUart16550, 0xC1, true},
                          {kPcUart16550, 0x00, false}, {kPcUart8250, 0x41, false}};
    // clang-format on
    std::vector<VLine> lines(4);
    for (uint8_t port = 0; port < 4; ++port) {
        const Case& c = cases[port];
        pc_uart_set_type(port, c.type);
        vline_attach(&lines[port], port);
        PTComSetPort(h, port);
        PTComSetFIFO(h, c.btFIFO);
        ASSERT_EQ(PTComOpen(h), kPTRCSuccess) << int(port);
        const WORD wBase = h->nPortAddress;
        EXPECT_EQ(pc_uart_get_registers(port).fifo_on, c.bPresent) << int(port);
        EXPECT_EQ((pc_inp(WORD(wBase + 2)) & 0xC0) != 0, c.bPresent) << int(port);

        pc_port_trace_enable(true);
        vline_type(&lines[port], "stale");
        Idle();
        PTComClearInbound(h);
        PTComClearOutbound(h);
        const auto fcr = Writes(WORD(wBase + 2));
        // Output is thrown away from the ring alone: the transmit FIFO holds what is as
        // good as sent, and clearing it could cut a control sequence.
        if (c.bPresent) {
            ASSERT_EQ(fcr.size(), 1u) << int(port);
            EXPECT_EQ(fcr[0].value, c.btFIFO | 0x02);
        } else {
            EXPECT_TRUE(fcr.empty()) << int(port);
        }
        EXPECT_EQ(Inbound(), 0);
        vline_type(&lines[port], "fresh");
        Idle();
        EXPECT_EQ(ReadAll(), "fresh") << int(port);
        PTComClose(h);
    }
}

TEST_F(UARTTest, ClosingRestoresTheExactVectorMaskBitAndRegisters)
{
    for (BYTE btOldMask : {BYTE(0xB8), BYTE(0xA8)}) {   // IRQ 4 masked, then not
        pc_dos_set_vector(0x0C, TestVector);
        pc_outp(0x21, btOldMask);
        const pc_uart_registers before = pc_uart_get_registers(0);
        Open();
        EXPECT_EQ(pc_inp(0x21) & 0x10, 0);
        pc_outp(0x21, BYTE(pc_inp(0x21) ^ 0x20));   // someone else changes IRQ 5 meanwhile
        PTComClose(h);
        EXPECT_FALSE(h->bIsOpen);
        EXPECT_EQ(pc_dos_get_vector(0x0C), TestVector);
        EXPECT_EQ(pc_inp(0x21), BYTE(btOldMask ^ 0x20));
        EXPECT_EQ(pc_uart_get_registers(0).mcr, before.mcr);
        EXPECT_EQ(pc_uart_get_registers(0).ier, before.ier);
        EXPECT_TRUE(line.carrier);   // the call stays up for a reopen
        EXPECT_EQ(line.dtr_lowered, 0);
    }
    // Reopened, the port works again on the same rings.
    Open();
    vline_type(&line, "again");
    Idle();
    EXPECT_EQ(ReadAll(), "again");
}

TEST_F(UARTTest, ClosingRestoresAVectorOfOtherCodeAsItsFarAddress)
{
    pc_dos_set_vector(0x0C, 0x1234, 0x5678);   // a resident program's handler
    Open();
    EXPECT_EQ(pc_dos_get_vector(0x0C), PTComUARTInterrupt);
    PTComClose(h);
    uint16_t wSegment = 0, wOffset = 0;
    pc_dos_get_vector(0x0C, &wSegment, &wOffset);
    EXPECT_EQ(wSegment, 0x1234);
    EXPECT_EQ(wOffset, 0x5678);
}

TEST_F(UARTTest, NoUARTAtTheAddressGives7AndAddressZeroGives6)
{
    unsetenv("PORTICO_COM4");
    vline_attach(&line, 0);
    const pc_interrupt_handler pfOld = pc_dos_get_vector(0x0C);
    const BYTE btMask = pc_inp(0x21);
    PTComSetPortAddress(h, 0x2E8);   // COM4's UART: nothing plugged in there
    EXPECT_EQ(PTComOpen(h), kPTRCNoUART);
    PTComSetPortAddress(h, 0x300);   // no UART at all
    EXPECT_EQ(PTComOpen(h), kPTRCNoUART);
    EXPECT_EQ(pc_dos_get_vector(0x0C), pfOld);
    EXPECT_EQ(pc_inp(0x21), btMask);
    PTComSetPortAddress(h, 0);
    EXPECT_EQ(PTComOpen(h), kPTRCNoPortAddress);
    EXPECT_FALSE(h->bIsOpen);
    EXPECT_EQ(h->nMethod, kComMethodUART);
}

TEST_F(UARTTest, CarrierDTRAndHangingUp)
{
    Open();
    BOOL bCarrier = 0;
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0x80);
    // Shutdown's way: what was sent reaches the caller before DTR drops the call.
    line.accept_limit = 0;
    line.room_per_wait = 2;
    PTComSendBuffer(h, "goodbye", 7);
    PTComSetDTR(h, FALSE);
    EXPECT_EQ(line.sent, "goodbye");
    EXPECT_EQ(line.dtr_lowered, 1);
    PTComCarrier(h, &bCarrier);
    EXPECT_EQ(bCarrier, 0);
    PTComSetDTR(h, TRUE);
    // Output for a caller who has gone is thrown away, never waited for.
    const std::string big(10000, 'q');
    EXPECT_EQ(PTComSendBuffer(h, big.data(), WORD(big.size())), kPTRCSuccess);
    WORD nOut = 1;
    Idle();
    PTComOutbound(h, &nOut);
    EXPECT_EQ(nOut, 0);
    BYTE btByte = 0x11;
    EXPECT_EQ(PTComGetByte(h, &btByte, TRUE), kPTRCNothingWaiting);
    EXPECT_EQ(btByte, 0x11);
}

TEST_F(UARTTest, WaitsRunTheIdleFunction)
{
    static VLine* pLine;
    static int nIdle;
    pLine = &line;
    nIdle = 0;
    PTComSetIdleFunction(h, [] {
        if (++nIdle == 5) vline_type(pLine, "k");
        pc_dos_idle();
    });
    Open();
    BYTE btByte = 0;
    EXPECT_EQ(PTComGetByte(h, &btByte, TRUE), kPTRCSuccess);
    EXPECT_EQ(btByte, 'k');
    EXPECT_GE(nIdle, 5);

    // A full transmit ring waits until the far end takes more.
    line.accept_limit = 0;
    line.room_per_wait = 0;
    nIdle = 0;
    PTComSetIdleFunction(h, [] {
        ++nIdle;
        pLine->accept_limit += 300;
        pc_dos_idle();
    });
    std::string text;
    for (int i = 0; i < 10000; ++i) text.push_back(char('a' + i % 26));
    EXPECT_EQ(PTComSendBuffer(h, text.data(), WORD(text.size())), kPTRCSuccess);
    EXPECT_GT(nIdle, 0);
    for (int i = 0; i < 50; ++i) PTComSendByte(h, '.');
    line.accept_limit = SIZE_MAX;
    Idle(2);
    EXPECT_EQ(line.sent, text + std::string(50, '.'));

    nIdle = 0;
    PTComSetIdleFunction(h, [] {
        if (++nIdle == 3) pLine->carrier = false;
        pc_dos_idle();
    });
    EXPECT_EQ(PTComWaitEvent(h, kComEventCarrierLoss), kPTRCSuccess);
    EXPECT_EQ(nIdle, 3);
}

TEST_F(UARTTest, WithoutAnIdleFunctionWaitsLetTheInterruptsIn)
{
    Open();
    line.accept_limit = 0;
    line.room_per_wait = 64;
    const std::string text(8000, 'w');
    EXPECT_EQ(PTComSendBuffer(h, text.data(), WORD(text.size())), kPTRCSuccess);
    for (int i = 0; i < 3100; ++i) PTComSendByte(h, 'b');
    line.accept_limit = SIZE_MAX;
    Idle();
    EXPECT_EQ(line.sent, text + std::string(3100, 'b'));
}

TEST_F(UARTTest, ClosingSendsWhatTheRingStillHolds)
{
    Open();
    line.accept_limit = 0;
    line.room_per_wait = 100;
    std::string text;
    for (int i = 0; i < 3000; ++i) text.push_back(char('A' + i % 26));
    PTComSendBuffer(h, text.data(), WORD(text.size()));
    PTComClose(h);
    EXPECT_EQ(line.sent, text);
}

TEST_F(UARTTest, ARingAskedLargerThanItCanBeHoldsTheMost)
{
    PTComSetRXBuf(h, 40000);
    Open();
    std::string typed;
    for (int i = 0; i < 30000; ++i) typed.push_back(char(i * 13));
    vline_type(&line, typed);
    Idle(300);
    // Three quarters of 32767 waiting drops RTS; what the FIFO held still comes in.
    EXPECT_FALSE(line.rts);
    EXPECT_GE(Inbound(), 24576);
    EXPECT_LE(Inbound(), 24576 + 16);
    std::string got = ReadAll();
    Idle(100);
    got += ReadAll();
    EXPECT_EQ(got, typed);
}

}   // namespace
