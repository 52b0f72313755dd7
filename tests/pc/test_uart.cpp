// The UART model as a program sees it through port I/O: where it answers, what its
// registers report, the FIFO and its trigger levels, the modem lines, and the wire to
// the port's line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "pc/uart.h"
#include "support/vline.h"

namespace {

constexpr uint16_t kBase = 0x3F8;

struct UartModelTest : ::testing::Test {
    VLine line;
    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_clock_set_idle_step_ms(1);
        // Interrupts stay masked: the test reads the registers itself.
        pc_outp(0x21, 0xFF);
        vline_attach(&line, 0);
    }
    static uint8_t In(uint16_t reg) { return pc_inp(uint16_t(kBase + reg)); }
    static void Out(uint16_t reg, uint8_t value) { pc_outp(uint16_t(kBase + reg), value); }
    static std::string Drain()
    {
        std::string got;
        while (In(kPcUartLSR) & 0x01) got.push_back(char(In(kPcUartData)));
        return got;
    }
};

TEST(UartModelNoLine, NothingAnswersWithoutALine)
{
    unsetenv("PORTICO_COM2");
    for (uint16_t reg = 0; reg < 8; ++reg) EXPECT_EQ(pc_inp(uint16_t(0x2F8 + reg)), 0xFF) << reg;
    pc_outp(0x2FF, 0x5A);
    EXPECT_EQ(pc_inp(0x2FF), 0xFF);
    EXPECT_EQ(pc_inp(0x300), 0xFF);
}

TEST_F(UartModelTest, TheFirstAccessBringsTheCallUpAndTheUARTIsFoundAsABBSLeftIt)
{
    EXPECT_EQ(line.opens, 0);
    Out(kPcUartSCR, 0x5A);
    EXPECT_EQ(In(kPcUartSCR), 0x5A);
    EXPECT_EQ(line.opens, 1);
    EXPECT_EQ(In(kPcUartIER), 0x00);
    EXPECT_EQ(In(kPcUartLCR), 0x03);
    EXPECT_EQ(In(kPcUartMCR), 0x03);
    EXPECT_EQ(In(kPcUartIIR), 0x01);
    EXPECT_EQ(In(kPcUartLSR), 0x60);
    EXPECT_EQ(In(kPcUartMSR), 0xB0);   // DCD, DSR, CTS; no changes reported
    EXPECT_EQ(pc_uart_get_registers(0).divisor, 1);
    // A port moved elsewhere answers there instead.
    VLine other;
    vline_attach(&other, 5);
    pc_uart_set_address(5, 0x3220);
    EXPECT_EQ(pc_inp(0x4228 + kPcUartLCR), 0xFF);
    EXPECT_EQ(pc_inp(0x3220 + kPcUartLCR), 0x03);
}

TEST_F(UartModelTest, FIFOIdentificationBitsAndTriggerLevels)
{
    struct Case {
        uint8_t fcr;
        size_t bytes;
        uint8_t iir;
    };
    const Case cases[] = {
        {0x00, 1, 0x04},   // no FIFO: one byte is data available
        {0x01, 1, 0xC4},   // trigger 1
        {0x41, 3, 0xCC},   // trigger 4, three bytes and nothing more coming: time-out
        {0x41, 4, 0xC4},
        {0x81, 7, 0xCC},
        {0xC1, 14, 0xC4},
        {0xC1, 20, 0xC4},   // the FIFO holds 16, the rest waits on the wire
    };
    Out(kPcUartIER, 0x01);
    for (const Case& c : cases) {
        Out(kPcUartIIR, uint8_t(c.fcr | 0x06));
        vline_type(&line, std::string(c.bytes, 'r'));
        pc_dos_idle();
        EXPECT_EQ(In(kPcUartIIR), c.iir) << int(c.fcr) << ' ' << c.bytes;
        EXPECT_EQ(pc_uart_get_registers(0).rx_fifo, std::min<size_t>(c.bytes, c.fcr ? 16 : 1));
        EXPECT_EQ(Drain(), std::string(c.bytes, 'r'));
        EXPECT_EQ(In(kPcUartIIR) & 0x0F, 0x01);
    }
}

TEST_F(UartModelTest, An8250NeverReportsAFIFO)
{
    pc_uart_set_type(0, kPcUart8250);
    Out(kPcUartIER, 0x01);
    Out(kPcUartIIR, 0xC7);
    EXPECT_EQ(In(kPcUartIIR), 0x01);
    vline_type(&line, "ab");
    pc_dos_idle();
    EXPECT_EQ(In(kPcUartIIR), 0x04);
    EXPECT_EQ(pc_uart_get_registers(0).rx_fifo, 1u);
    EXPECT_EQ(Drain(), "ab");
}

TEST_F(UartModelTest, PacedBytesArriveAtTheLineSpeedAndTimeOutAfterFourCharacters)
{
    pc_uart_set_paced(0, true);
    pc_clock_set_idle_step_ms(0);
    Out(kPcUartLCR, 0x83);   // 9600 bps: a character every 1.04 ms
    Out(kPcUartData, 12);
    Out(kPcUartIER, 0);
    Out(kPcUartLCR, 0x03);
    EXPECT_EQ(line.speed, 9600u);
    Out(kPcUartIER, 0x01);
    Out(kPcUartIIR, 0x81);   // trigger 8
    vline_type(&line, "abcdefghijk");
    pc_dos_idle();
    pc_clock_advance_ms(6);
    In(kPcUartLSR);
    EXPECT_EQ(pc_uart_get_registers(0).rx_fifo, 6u);
    EXPECT_EQ(In(kPcUartIIR), 0xC1);   // below the trigger, and not quiet yet
    pc_clock_advance_ms(4);
    In(kPcUartLSR);
    EXPECT_EQ(In(kPcUartIIR), 0xC4);   // trigger reached
    EXPECT_EQ(Drain(), "abcdefghij");
    pc_clock_advance_ms(2);
    In(kPcUartLSR);
    EXPECT_EQ(In(kPcUartIIR), 0xC1);
    pc_clock_advance_ms(5);
    EXPECT_EQ(In(kPcUartIIR), 0xCC);   // one byte, four characters of quiet
    EXPECT_EQ(Drain(), "k");
}

TEST_F(UartModelTest, TransmitEmptyInterruptOnEnablingAndOnEmptying)
{
    Out(kPcUartIER, 0x02);
    EXPECT_EQ(In(kPcUartIIR), 0x02);
    EXPECT_EQ(In(kPcUartIIR), 0x01);   // identified once
    Out(kPcUartData, 'a');
    EXPECT_EQ(In(kPcUartIIR), 0x02);   // handed to the wire at once: empty again
    Out(kPcUartIER, 0x00);             // off: what the wire holds goes to the line
    EXPECT_EQ(line.sent, "a");
    // A line that takes nothing holds the transmitter once the wire is full.
    line.accept_limit = 0;
    size_t n = 0;
    while ((In(kPcUartLSR) & 0x20) && n < 1000) Out(kPcUartData, uint8_t('0' + n++ % 10));
    EXPECT_EQ(n, 257u);   // the wire's 256 and the holding register's one
    EXPECT_EQ(In(kPcUartLSR) & 0x60, 0);
    Out(kPcUartData, 'X');   // written over a full holding register: lost
    EXPECT_EQ(pc_uart_get_registers(0).tx_overruns, 1u);
    line.accept_limit = SIZE_MAX;
    pc_dos_idle();
    EXPECT_EQ(In(kPcUartLSR) & 0x60, 0x60);
    EXPECT_EQ(line.sent.size(), 1 + n);
    // Output the line itself still holds keeps the transmitter from being idle.
    line.unsent = 2;
    EXPECT_EQ(In(kPcUartLSR) & 0x60, 0x20);
    line.unsent = 0;
    EXPECT_EQ(In(kPcUartLSR) & 0x60, 0x60);
}

TEST_F(UartModelTest, RTSLowHoldsTheWireAndDTRLowHangsUp)
{
    Out(kPcUartMCR, 0x01);   // RTS off
    EXPECT_FALSE(line.rts);
    vline_type(&line, "held");
    pc_dos_idle();
    EXPECT_EQ(In(kPcUartLSR) & 0x01, 0);
    EXPECT_EQ(pc_uart_get_registers(0).wire_in, 4u);
    Out(kPcUartMCR, 0x03);
    EXPECT_TRUE(line.rts);
    EXPECT_EQ(Drain(), "held");

    line.accept_limit = 0;
    line.room_per_wait = 3;
    Out(kPcUartData, 'b');
    Out(kPcUartData, 'y');
    Out(kPcUartMCR, 0x02);   // DTR off: the call ends once the line has what was sent
    EXPECT_EQ(line.sent, "by");
    EXPECT_FALSE(line.carrier);
    EXPECT_EQ(In(kPcUartMSR), 0x38);   // DCD gone, and its change reported
    EXPECT_EQ(In(kPcUartMSR), 0x30);
}

TEST_F(UartModelTest, ModemStatusChangesAndTheInterruptNeedsOUT2)
{
    static int nCalls;
    nCalls = 0;
    pc_dos_set_vector(0x0C, [] {
        ++nCalls;
        pc_inp(kBase + kPcUartMSR);
        pc_outp(0x20, 0x20);
    });
    pc_outp(0x21, 0xEF);
    Out(kPcUartIER, 0x08);
    line.cts = false;
    line.ri = true;
    pc_dos_idle();
    EXPECT_EQ(nCalls, 0);              // OUT2 is off: nothing reaches the controller
    EXPECT_EQ(In(kPcUartMSR), 0xE1);   // DCD, RI, DSR; CTS changed
    EXPECT_EQ(In(kPcUartMSR), 0xE0);
    line.ri = false;
    Out(kPcUartMCR, 0x0B);
    EXPECT_EQ(nCalls, 0);
    pc_dos_idle();
    EXPECT_EQ(nCalls, 1);   // the trailing edge of RI
    line.cts = true;
    EXPECT_EQ(In(kPcUartMSR), 0xB0);   // the handler took the change before this read
    EXPECT_EQ(nCalls, 2);
}

}   // namespace
