// The UARTs: registers, FIFOs, the interrupt they request and the wire to the line.
#include "pc/uart.h"

#include <array>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "pc/pic.h"
#include "pc/ring.h"

namespace {

constexpr uint8_t kPorts = 8;
constexpr size_t kFifoSize = 16;
constexpr size_t kWireSize = 256;
constexpr uint16_t kStandardAddress[kPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                               0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

// Interrupt enable bits.
constexpr uint8_t kIerReceive = 0x01, kIerTransmit = 0x02, kIerModem = 0x08;
// Line control, modem control and line status bits.
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr uint8_t kLsrDataReady = 0x01, kLsrThrEmpty = 0x20, kLsrIdle = 0x40;
// Modem status change bits (the low nibble of the modem status register).
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrRingEnded = 0x04,
                  kMsrDeltaDcd = 0x08;
// Interrupt identification.
constexpr uint8_t kIirNone = 0x01, kIirModem = 0x00, kIirTransmit = 0x02,
                  kIirReceive = 0x04, kIirTimeout = 0x0C, kIirFifos = 0xC0;

struct Uart {
    // Set-up.
    pc_uart_type type = kPcUart16550;
    uint16_t address = 0;
    uint8_t irq = 0;
    bool paced = false;

    // The call.
    bool up = false;
    uint16_t base = 0;  // where it answers, fixed when the call comes up
    bool gone = false;

    // Registers.
    uint8_t ier = 0, lcr = 0x03, mcr = kMcrDtr | kMcrRts, scr = 0;
    uint8_t dll = 1, dlm = 0;
    uint8_t rbr = 0;  // the last byte received, read again from an empty FIFO
    bool fifo_on = false;
    uint8_t trigger = 1;
    uint8_t msr_lines = 0, msr_delta = 0;
    bool thre_pending = false;  // a transmit-empty interrupt waits to be identified
    pc_byte_ring<kFifoSize> rx, tx;

    // The line's side.
    pc_byte_ring<kWireSize> wire_in, wire_out;
    uint32_t told_bps = 115200;
    uint8_t told_format = 0x03;
    size_t tx_overruns = 0;

    // Pacing, in microseconds of the PC clock.
    uint64_t rx_next_us = 0, tx_next_us = 0, rx_last_us = 0;
};

std::array<Uart, kPorts> uarts = [] {
    std::array<Uart, kPorts> a{};
    for (uint8_t port = 0; port < kPorts; ++port) a[port].irq = (port == 0 || port == 2) ? 4 : 3;
    return a;
}();
// The UARTs whose call is up, the ones every interrupt point and register access visits.
std::array<Uart*, kPorts> live{};
int active = 0;
uint16_t requested = 0;  // the request lines as last given to the controllers

uint8_t port_of(const Uart& u) { return uint8_t(&u - uarts.data()); }

uint16_t base_of(uint8_t port)
{
    const Uart& u = uarts[port];
    if (u.address != 0) return u.address;
    const uint16_t bios = port < 4 ? pc_bios_com_port_address(port) : 0;
    return bios != 0 ? bios : kStandardAddress[port];
}

size_t fifo_limit(const Uart& u) { return u.fifo_on ? kFifoSize : 1; }

uint32_t bps_of(const Uart& u)
{
    const uint32_t divisor = uint32_t(u.dll | (u.dlm << 8));
    return 115200 / (divisor != 0 ? divisor : 65536);
}

// Start bit, data bits, parity and stop bits (one and a half counted as two).
uint64_t char_us(const Uart& u)
{
    const uint64_t bits = 1 + 5 + (u.lcr & 3) + ((u.lcr & 0x08) ? 1 : 0) + ((u.lcr & 0x04) ? 2 : 1);
    const uint64_t bps = bps_of(u);
    return bps != 0 ? bits * 1000000 / bps : 1000000;
}

uint64_t now_us() { return pc_clock_ms() * 1000; }

pc_line* line_of(const Uart& u) { return u.up ? pc_line_get(port_of(u)) : nullptr; }

bool rts(const Uart& u) { return (u.mcr & kMcrRts) != 0; }

bool receive_timeout(const Uart& u)
{
    if (!u.fifo_on || u.rx.empty() || u.rx.count >= u.trigger) return false;
    if (u.paced) return now_us() - u.rx_last_us >= 4 * char_us(u);
    return u.wire_in.empty() || !rts(u);
}

uint8_t identification(const Uart& u)
{
    const uint8_t fifos = u.fifo_on ? kIirFifos : 0;
    if (u.ier & kIerReceive) {
        if (u.rx.count >= (u.fifo_on ? u.trigger : 1)) return kIirReceive | fifos;
        if (receive_timeout(u)) return kIirTimeout | fifos;
    }
    if ((u.ier & kIerTransmit) && u.thre_pending) return kIirTransmit | fifos;
    if ((u.ier & kIerModem) && u.msr_delta != 0) return kIirModem | fifos;
    return kIirNone | fifos;
}

// The request lines as the UARTs drive them; OUT2 connects a UART's interrupt output.
void refresh_requests()
{
    uint16_t lines = 0;
    for (int i = 0; i < active; ++i) {
        const Uart& u = *live[size_t(i)];
        if ((u.mcr & kMcrOut2) && !(identification(u) & kIirNone))
            lines = uint16_t(lines | (1u << (u.irq & 15)));
    }
    if (lines != requested) pc_pic_set_requests(lines);
    requested = lines;
}

void lose_call(Uart& u)
{
    if (u.gone) return;
    u.gone = true;
    u.wire_out.clear();
}

void flush_out(Uart& u, pc_line* line)
{
    if (line == nullptr || line->write == nullptr) return;
    while (!u.gone && !u.wire_out.empty()) {
        const long n = line->write(line->ctx, u.wire_out.run_start(), u.wire_out.run());
        if (n < 0) {
            lose_call(u);
            break;
        }
        if (n == 0) break;
        u.wire_out.drop(size_t(n));
    }
}

// The transmitter: from the transmit FIFO to the wire. Bytes for a caller who is no
// longer there go nowhere, so the sender never stalls.
void move_tx(Uart& u)
{
    const uint64_t now = u.paced ? now_us() : 0;
    bool moved = false;
    while (!u.tx.empty() && (u.gone || u.wire_out.room() > 0)) {
        if (u.paced) {
            if (now < u.tx_next_us) return;
            u.tx_next_us += char_us(u);
        }
        const uint8_t b = u.tx.take();
        if (!u.gone) u.wire_out.put(b);
        moved = true;
    }
    if (moved && u.tx.empty()) u.thre_pending = true;
    // Nothing moves now, so nothing is owed later: no burst after a pause.
    if (u.paced && u.tx_next_us < now) u.tx_next_us = now;
}

// The receiver: from the wire into the receive FIFO while RTS is high.
void move_rx(Uart& u)
{
    const uint64_t now = u.paced ? now_us() : 0;
    while (!u.wire_in.empty() && rts(u) && u.rx.count < fifo_limit(u)) {
        if (u.paced) {
            if (now < u.rx_next_us) return;
            u.rx_next_us += char_us(u);
        }
        u.rx.put(u.wire_in.take());
        u.rx_last_us = now;
    }
    if (u.paced && u.rx_next_us < now) u.rx_next_us = now;
}

void read_in(Uart& u, pc_line* line)
{
    if (line == nullptr || line->read == nullptr) return;
    while (!u.gone && u.wire_in.room() > 0) {
        const long n = line->read(line->ctx, u.wire_in.free_start(), u.wire_in.free_run());
        if (n < 0) {
            lose_call(u);
            break;
        }
        if (n == 0) break;
        u.wire_in.added(size_t(n));
    }
}

void update_modem(Uart& u, pc_line* line)
{
    uint8_t lines = line != nullptr ? pc_line_modem_lines(line) : 0;
    if (u.gone) lines = uint8_t(lines & ~kPcLineDCD);
    const uint8_t changed = uint8_t(lines ^ u.msr_lines);
    if (changed & kPcLineCTS) u.msr_delta |= kMsrDeltaCts;
    if (changed & kPcLineDSR) u.msr_delta |= kMsrDeltaDsr;
    if ((changed & kPcLineRI) && !(lines & kPcLineRI)) u.msr_delta |= kMsrRingEnded;
    if (changed & kPcLineDCD) u.msr_delta |= kMsrDeltaDcd;
    u.msr_lines = lines;
}

bool tx_waiting(const Uart& u) { return !u.gone && !u.tx.empty() && u.wire_out.room() == 0; }

// Everything between the UART and its line. With may_wait, output that the line does
// not take gives the far end a moment first, so a sender retrying in a loop does not
// spin the processor.
void pump(Uart& u, bool may_wait)
{
    pc_line* line = line_of(u);
    flush_out(u, line);
    move_tx(u);
    flush_out(u, line);
    if (may_wait && !u.gone && !u.wire_out.empty() && line != nullptr &&
        line->wait_room != nullptr) {
        line->wait_room(line->ctx, 1);
        flush_out(u, line);
        move_tx(u);
    }
    read_in(u, line);
    move_rx(u);
    update_modem(u, line);
}

// What the transmitter holds, given to the line with the far end allowed a little time.
void drain_to_line(Uart& u)
{
    pc_line* line = line_of(u);
    for (int pass = 0; pass < 20 && !u.gone; ++pass) {
        flush_out(u, line);
        move_tx(u);
        flush_out(u, line);
        if (u.wire_out.empty() && u.tx.empty()) break;
        if (line == nullptr || line->wait_room == nullptr) break;
        line->wait_room(line->ctx, 100);
    }
}

// Before the idle call waits: what the line side holds is passed on, and while output is
// left the wait also ends when the line can take more, so a slow caller's output keeps
// flowing while the door sleeps.
void before_wait(void)
{
    for (int i = 0; i < active; ++i) {
        Uart& u = *live[size_t(i)];
        pc_line* line = line_of(u);
        flush_out(u, line);
        if (!u.gone && (!u.wire_out.empty() || !u.tx.empty()) && line != nullptr &&
            line->want_room != nullptr)
            line->want_room(line->ctx);
    }
}

void drain_all_at_exit(void)
{
    for (int i = 0; i < active; ++i) drain_to_line(*live[size_t(i)]);
}

void tell_speed(Uart& u)
{
    const uint32_t bps = bps_of(u);
    const uint8_t format = uint8_t(u.lcr & 0x1F);
    if (bps == u.told_bps && format == u.told_format) return;
    u.told_bps = bps;
    u.told_format = format;
    pc_line* line = line_of(u);
    if (line != nullptr && line->set_speed != nullptr) line->set_speed(line->ctx, bps, format);
}

void bring_up(Uart& u)
{
    pc_line* line = pc_line_bring_up(port_of(u));
    if (line == nullptr) return;
    u.up = true;
    u.base = base_of(port_of(u));
    live[size_t(active++)] = &u;
    static bool hooked = false;
    if (!hooked) {
        pc_idle_add_hook(pc_uart_pump);
        pc_idle_add_before_wait_hook(before_wait);
        pc_dos_add_exit_handler(drain_all_at_exit);
        hooked = true;
    }
    // The line takes the state the UART is found in.
    if (line->set_dtr != nullptr) line->set_dtr(line->ctx, (u.mcr & kMcrDtr) != 0);
    if (line->set_rts != nullptr) line->set_rts(line->ctx, rts(u));
    update_modem(u, line);
    u.msr_delta = 0;
}

// The UART decoding this address (bringing its call up on first use), or null.
Uart* decode(uint16_t address, uint16_t* reg)
{
    for (int i = 0; i < active; ++i) {
        Uart& u = *live[size_t(i)];
        if (address >= u.base && address - u.base < 8) {
            *reg = uint16_t(address - u.base);
            return &u;
        }
    }
    for (uint8_t port = 0; port < kPorts; ++port) {
        Uart& u = uarts[port];
        if (u.up) continue;
        const uint16_t base = base_of(port);
        if (address < base || address - base >= 8) continue;
        bring_up(u);
        if (!u.up) return nullptr;
        *reg = uint16_t(address - base);
        return &u;
    }
    return nullptr;
}

uint8_t read_register(Uart& u, uint16_t reg)
{
    const bool dlab = (u.lcr & kLcrDlab) != 0;
    switch (reg) {
    case kPcUartData:
        if (dlab) return u.dll;
        if (!u.rx.empty()) {
            u.rbr = u.rx.take();
            if (u.paced) u.rx_last_us = now_us();
            move_rx(u);
        }
        return u.rbr;
    case kPcUartIER:
        return dlab ? u.dlm : u.ier;
    case kPcUartIIR: {
        const uint8_t iir = identification(u);
        if ((iir & 0x0F) == kIirTransmit) u.thre_pending = false;
        return iir;
    }
    case kPcUartLCR:
        return u.lcr;
    case kPcUartMCR:
        return u.mcr;
    case kPcUartLSR: {
        uint8_t lsr = 0;
        if (!u.rx.empty()) lsr |= kLsrDataReady;
        if (u.tx.empty()) lsr |= kLsrThrEmpty;
        if (u.tx.empty() && u.wire_out.empty() && pc_line_unsent(line_of(u)) == 0) lsr |= kLsrIdle;
        return lsr;
    }
    case kPcUartMSR: {
        // The line is asked now; an interrupt for what changed is taken before the
        // read, as it would have come the moment the line changed.
        pump(u, true);
        refresh_requests();
        pc_interrupt_point();
        const uint8_t msr = uint8_t(u.msr_lines | u.msr_delta);
        u.msr_delta = 0;
        return msr;
    }
    default:
        return u.scr;
    }
}

void write_modem_control(Uart& u, uint8_t value)
{
    const uint8_t old = u.mcr;
    u.mcr = uint8_t(value & 0x1F);
    pc_line* line = line_of(u);
    const uint8_t changed = uint8_t(old ^ u.mcr);
    if (changed & kMcrDtr) {
        const bool high = (u.mcr & kMcrDtr) != 0;
        if (!high) drain_to_line(u);
        if (line != nullptr && line->set_dtr != nullptr && !u.gone) line->set_dtr(line->ctx, high);
        update_modem(u, line);
    }
    if (changed & kMcrRts) {
        if (line != nullptr && line->set_rts != nullptr) line->set_rts(line->ctx, rts(u));
        move_rx(u);
    }
}

void write_register(Uart& u, uint16_t reg, uint8_t value)
{
    const bool dlab = (u.lcr & kLcrDlab) != 0;
    switch (reg) {
    case kPcUartData:
        if (dlab) {
            u.dll = value;
            return;
        }
        if (u.tx.count >= fifo_limit(u)) {
            ++u.tx_overruns;
            return;
        }
        u.tx.put(value);
        u.thre_pending = false;
        move_tx(u);
        if (tx_waiting(u)) {
            flush_out(u, line_of(u));
            move_tx(u);
        }
        return;
    case kPcUartIER: {
        if (dlab) {
            u.dlm = value;
            return;
        }
        const uint8_t old = u.ier;
        u.ier = uint8_t(value & 0x0F);
        // Turned on with the holding register empty, it interrupts at once.
        if (!(old & kIerTransmit) && (u.ier & kIerTransmit) && u.tx.empty()) u.thre_pending = true;
        // Turned off, the sending is over for now: the rest goes to the line.
        if ((old & kIerTransmit) && !(u.ier & kIerTransmit)) flush_out(u, line_of(u));
        return;
    }
    case kPcUartIIR: {
        if (u.type == kPcUart8250) return;
        const bool on = (value & 0x01) != 0;
        const bool was_sending = !u.tx.empty();
        // Switching the FIFOs on or off empties them.
        if (on != u.fifo_on) {
            u.rx.clear();
            u.tx.clear();
        }
        u.fifo_on = on;
        if (value & 0x02) u.rx.clear();
        if (value & 0x04) u.tx.clear();
        u.trigger = kTriggerLevels[value >> 6];
        if (was_sending && u.tx.empty()) u.thre_pending = true;
        move_rx(u);
        return;
    }
    case kPcUartLCR: {
        const uint8_t old = u.lcr;
        u.lcr = value;
        if (!(value & kLcrDlab) && ((old & kLcrDlab) || ((old ^ value) & 0x1F))) tell_speed(u);
        return;
    }
    case kPcUartMCR:
        write_modem_control(u, value);
        return;
    case kPcUartLSR:
    case kPcUartMSR:
        return;
    default:
        u.scr = value;
        return;
    }
}

}  // namespace

void pc_uart_set_type(uint8_t port, pc_uart_type type)
{
    if (port < kPorts) uarts[port].type = type;
}

void pc_uart_set_address(uint8_t port, uint16_t base)
{
    if (port < kPorts) uarts[port].address = base;
}

void pc_uart_set_irq(uint8_t port, uint8_t irq)
{
    if (port < kPorts) uarts[port].irq = uint8_t(irq & 15);
}

void pc_uart_set_paced(uint8_t port, bool paced)
{
    if (port < kPorts) uarts[port].paced = paced;
}

bool pc_uart_read(uint16_t address, uint8_t* value)
{
    uint16_t reg = 0;
    Uart* u = decode(address, &reg);
    if (u == nullptr) return false;
    *value = read_register(*u, reg);
    refresh_requests();
    return true;
}

bool pc_uart_write(uint16_t address, uint8_t value)
{
    uint16_t reg = 0;
    Uart* u = decode(address, &reg);
    if (u == nullptr) return false;
    write_register(*u, reg, value);
    refresh_requests();
    return true;
}

void pc_uart_tick(void)
{
    bool moved = false;
    for (int i = 0; i < active; ++i) {
        Uart& u = *live[size_t(i)];
        if (u.paced) {
            move_tx(u);
            move_rx(u);
            moved = true;
        }
        if (tx_waiting(u)) {
            flush_out(u, line_of(u));
            move_tx(u);
            moved = true;
        }
    }
    if (moved) refresh_requests();
}

static void pump_all(bool may_wait)
{
    if (active == 0) return;
    for (int i = 0; i < active; ++i) pump(*live[size_t(i)], may_wait);
    refresh_requests();
    pc_interrupt_point();
}

void pc_uart_pump(void) { pump_all(false); }

void pc_uart_halt(void) { pump_all(true); }

pc_uart_registers pc_uart_get_registers(uint8_t port)
{
    if (port >= kPorts) return pc_uart_registers{};
    const Uart& u = uarts[port];
    pc_line* line = line_of(u);
    const bool watching = line != nullptr && !u.gone && line->wait_fd != nullptr &&
                          pc_idle_watches_input(line->wait_fd(line->ctx));
    // clang-format off
    return pc_uart_registers{u.ier,      u.lcr,        u.mcr,
                             u.msr_lines, u.scr,       uint16_t(u.dll | (u.dlm << 8)),
                             u.fifo_on,  u.trigger,    u.rx.count,
                             // clang-format on
                             u.tx.count, u.wire_in.count, u.wire_out.count,
                             u.tx_overruns, watching};
}
