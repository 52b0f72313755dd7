// A property of the UART method: with RTS/CTS in use and a peer that honours it, every
// byte sent either way arrives once and in order, whatever the bursts, ring sizes (and
// their wrap-around), FIFO trigger level, line speed and interrupt timing.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/pic.h"
#include "pc/uart.h"
#include "support/vline.h"

namespace {

std::mt19937 rng;
VLine line;

unsigned Pick(unsigned n) { return unsigned(rng() % n); }

std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (char& ch : s) ch = char(rng());
    return s;
}

// The far end while the door waits: it takes some more output, lets CTS come back now
// and then, and time passes.
void PeerWhileTheDoorWaits(void)
{
    if (line.accept_limit != SIZE_MAX) line.accept_limit += Pick(300);
    if (Pick(3) == 0) line.cts = true;
    pc_clock_advance_ms(Pick(3));
    pc_dos_idle();
}

class UARTProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(UARTProperty, EveryByteArrivesOnceAndInOrderBothWays)
{
    rng.seed(GetParam());
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(Pick(2));
    const bool bPaced = Pick(2) == 0;
    pc_uart_set_paced(0, bPaced);
    if (Pick(4) == 0) pc_uart_set_type(0, kPcUart8250);
    constexpr BYTE abtFIFO[] = {0x00, 0x01, 0x41, 0x81, 0xC1};
    constexpr DWORD adwSpeed[] = {0, 115200, 57600, 38400};

    tPortHandle h = nullptr;
    ASSERT_EQ(PTComAlloc(&h), kPTRCSuccess);
    PTComSetPreferredMethod(h, kComMethodUART);
    PTComSetRXBuf(h, WORD(64 + Pick(400)));
    PTComSetTXBuf(h, WORD(32 + Pick(600)));
    PTComSetFIFO(h, abtFIFO[Pick(5)]);
    PTComSetSpeed(h, adwSpeed[Pick(4)]);
    PTComSetIdleFunction(h, PeerWhileTheDoorWaits);
    vline_attach(&line, 0);
    ASSERT_EQ(PTComOpen(h), kPTRCSuccess);
    SCOPED_TRACE(testing::Message() << "paced " << bPaced << " rx " << h->nReceiveBufferSize
                                    << " tx " << h->nTransmitBufferSize << " fifo "
                                    << int(h->btFIFOSetting) << " speed " << h->dwSpeed);

    std::string sTyped, sReceived, sSent;
    BYTE abt[512];
    for (int nRound = 0; nRound < 400; ++nRound) {
        switch (Pick(9)) {
        case 0: {   // the caller types a burst
            const std::string s = Bytes(1 + Pick(600));
            vline_type(&line, s);
            sTyped += s;
            break;
        }
        case 1: {   // the door sends a burst
            const std::string s = Bytes(1 + Pick(1500));
            PTComSendBuffer(h, s.data(), WORD(s.size()));
            sSent += s;
            break;
        }
        case 2:
            for (unsigned n = Pick(20); n > 0; --n) {
                const BYTE bt = BYTE(rng());
                PTComSendByte(h, bt);
                sSent.push_back(char(bt));
            }
            break;
        case 3: {   // the door reads some
            WORD nRead = 0;
            PTComGetBuffer(h, abt, WORD(1 + Pick(sizeof abt)), &nRead);
            sReceived.append(reinterpret_cast<char*>(abt), nRead);
            break;
        }
        case 4:
            for (unsigned n = Pick(30); n > 0; --n) {
                BYTE bt = 0;
                if (PTComGetByte(h, &bt, FALSE) != kPTRCSuccess) break;
                sReceived.push_back(char(bt));
            }
            break;
        case 5:   // the peer is busy for a while
            line.cts = false;
            break;
        case 6:   // the peer's side takes its output slowly, or at once again
            line.accept_limit = Pick(2) ? SIZE_MAX : Pick(100);
            break;
        case 7: {   // interrupts held off while the line keeps delivering
            pc_disable();
            for (unsigned n = Pick(5); n > 0; --n) {
                pc_clock_advance_ms(Pick(4));
                pc_dos_idle();
            }
            pc_enable();
            break;
        }
        default: {   // time passes as the kernel's carrier check or an idle call sees it
            pc_clock_advance_ms(Pick(5));
            if (Pick(2)) {
                BOOL bCarrier = FALSE;
                PTComCarrier(h, &bCarrier);
            } else {
                pc_dos_idle();
            }
            break;
        }
        }
    }

    line.cts = true;
    line.accept_limit = SIZE_MAX;
    for (int nPass = 0; nPass < 200000 && (sReceived.size() < sTyped.size() ||
                                           line.sent.size() < sSent.size());
         ++nPass) {
        WORD nRead = 0;
        PTComGetBuffer(h, abt, sizeof abt, &nRead);
        sReceived.append(reinterpret_cast<char*>(abt), nRead);
        pc_clock_advance_ms(1);
        pc_dos_idle();
    }
    EXPECT_EQ(sReceived.size(), sTyped.size());
    EXPECT_TRUE(sReceived == sTyped);
    EXPECT_EQ(line.sent.size(), sSent.size());
    EXPECT_TRUE(line.sent == sSent);
    EXPECT_EQ(pc_uart_get_registers(0).tx_overruns, 0u);
    PTComClose(h);
    PTComFree(h);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UARTProperty, ::testing::Range(1u, 17u));

}   // namespace
