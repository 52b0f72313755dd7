// The FOSSIL driver: per port a bounded receive buffer and a bounded transmit buffer,
// filled from and drained into the port's line on every driver call and at every DOS
// idle call.
#include "pc/fossil.h"

#include <array>
#include <vector>

#include "pc/idle.h"
#include "pc/line.h"
#include "pc/ring.h"

namespace {

constexpr uint8_t kPorts = 8;

template <size_t N>
using Ring = pc_byte_ring<N>;

struct Port {
    bool call_up = false;  // the line's call was brought up by the first 04h
    bool gone = false;     // the connection is gone for good
    uint8_t flow = 0;
    Ring<kPcFossilRxBufferSize> rx;
    Ring<kPcFossilTxBufferSize> tx;
};

std::array<Port, kPorts> ports;
bool tracing = false;
std::vector<pc_fossil_call> trace;

void note(uint8_t function, uint8_t port, uint16_t arg)
{
    if (tracing && trace.size() < 65536) trace.push_back({function, port, arg});
}

pc_line* line_of(uint8_t port)
{
    if (port >= kPorts || !ports[port].call_up) return nullptr;
    return pc_line_get(port);
}

void send_port(uint8_t port);

// Each idle call pumps, and before it waits passes on the output it can and asks for
// room for the rest, so output keeps flowing to a slow caller while the door sleeps.
// Input is left on the line there: taken now, it would wait unseen in the receive
// buffer while the door slept.
void before_wait(void)
{
    for (uint8_t port = 0; port < kPorts; ++port) {
        Port& p = ports[port];
        if (!p.call_up) continue;
        send_port(port);
        pc_line* line = line_of(port);
        if (p.tx.count > 0 && !p.gone && line != nullptr && line->want_room != nullptr)
            line->want_room(line->ctx);
    }
}

void line_opened(void)
{
    static bool hooked = false;
    if (!hooked) {
        pc_idle_add_hook(pc_fossil_pump);
        pc_idle_add_before_wait_hook(before_wait);
        hooked = true;
    }
}

void line_lost(Port& p)
{
    p.gone = true;
    p.tx.clear();
}

// Passes the transmit buffer on to the line, as much as it takes.
void send_port(uint8_t port)
{
    Port& p = ports[port];
    pc_line* line = line_of(port);
    if (line == nullptr) return;
    if (!p.gone && line->write != nullptr) {
        while (p.tx.count > 0) {
            const long n = line->write(line->ctx, p.tx.run_start(), p.tx.run());
            if (n < 0) {
                line_lost(p);
                break;
            }
            if (n == 0) break;
            p.tx.drop(static_cast<size_t>(n));
        }
    }
    // Output for a caller who is no longer there goes nowhere, so senders never stall.
    if (p.gone) p.tx.clear();
}

void pump_port(uint8_t port)
{
    send_port(port);
    Port& p = ports[port];
    pc_line* line = line_of(port);
    if (line != nullptr && !p.gone && line->read != nullptr) {
        while (p.rx.room() > 0) {
            const long n = line->read(line->ctx, p.rx.free_start(), p.rx.free_run());
            if (n < 0) {
                line_lost(p);
                break;
            }
            if (n == 0) break;
            p.rx.added(static_cast<size_t>(n));
        }
    }
}

// A full transmit buffer means the far end is slow: let time pass until it takes more
// (or something else needs the door) before the driver refuses, so a sender retrying in
// a loop does not spin the processor.
void wait_for_room(uint8_t port)
{
    Port& p = ports[port];
    pc_line* line = line_of(port);
    if (p.tx.room() > 0 || p.gone || line == nullptr) return;
    if (line->want_room != nullptr)
        pc_idle_wait();
    else if (line->wait_room != nullptr)
        line->wait_room(line->ctx, 1);
    pump_port(port);
}

bool carrier(uint8_t port)
{
    pc_line* line = line_of(port);
    if (line == nullptr || ports[port].gone) return false;
    return line->carrier == nullptr || line->carrier(line->ctx);
}

uint16_t status_word(uint8_t port)
{
    if (port >= kPorts || !ports[port].call_up) return 0;
    const Port& p = ports[port];
    uint16_t ax = kPcFossilAlwaysSet;
    if (p.rx.count > 0) ax |= kPcFossilDataReady;
    if (p.tx.room() > 0) ax |= kPcFossilTxRoom;
    if (p.tx.count == 0 && pc_line_unsent(line_of(port)) == 0) ax |= kPcFossilTxEmpty;
    if (carrier(port)) ax |= kPcFossilDCD;
    return ax;
}

void wait_for_input(uint8_t) { pc_dos_idle(); }

uint32_t speed_of_code(uint8_t code)
{
    constexpr uint32_t table[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    return table[(code >> 5) & 7];
}

}  // namespace

void pc_fossil_pump(void)
{
    for (uint8_t port = 0; port < kPorts; ++port)
        if (ports[port].call_up) pump_port(port);
}

uint16_t pc_fossil_set_speed(uint8_t port, uint8_t al)
{
    note(0x00, port, al);
    pc_line* line = line_of(port);
    if (line == nullptr) return 0;
    if (line->set_speed != nullptr) line->set_speed(line->ctx, speed_of_code(al), al & 0x1F);
    pump_port(port);
    return status_word(port);
}

uint16_t pc_fossil_receive(uint8_t port)
{
    note(0x02, port, 0);
    if (line_of(port) == nullptr) return kPcFossilTimeout;
    Port& p = ports[port];
    for (;;) {
        pump_port(port);
        if (p.rx.count > 0) {
            const uint8_t b = p.rx.take();
            return static_cast<uint16_t>((status_word(port) & 0xFF00) | b);
        }
        // A real driver would wait for ever; with the caller gone nothing will come.
        if (p.gone || !carrier(port)) return kPcFossilTimeout;
        wait_for_input(port);
    }
}

uint16_t pc_fossil_status(uint8_t port)
{
    note(0x03, port, 0);
    if (port >= kPorts) return 0;
    pump_port(port);
    return status_word(port);
}

uint16_t pc_fossil_init(uint8_t port)
{
    note(0x04, port, 0);
    if (port >= kPorts) return 0;
    Port& p = ports[port];
    if (!p.call_up) {
        pc_line* line = pc_line_bring_up(port);
        if (line == nullptr) return 0;
        p.call_up = true;
        line_opened();
    }
    pump_port(port);
    return kPcFossilSignature;
}

void pc_fossil_deinit(uint8_t port)
{
    note(0x05, port, 0);
    if (port >= kPorts) return;
    // The call stays up, so the port can be initialised again after a child program.
    pump_port(port);
}

uint16_t pc_fossil_set_dtr(uint8_t port, uint8_t al)
{
    note(0x06, port, al);
    pc_line* line = line_of(port);
    if (line == nullptr) return 0;
    pump_port(port);
    if (line->set_dtr != nullptr) line->set_dtr(line->ctx, (al & 1) != 0);
    return status_word(port);
}

void pc_fossil_purge_output(uint8_t port)
{
    note(0x09, port, 0);
    if (port < kPorts) ports[port].tx.clear();
}

void pc_fossil_purge_input(uint8_t port)
{
    note(0x0A, port, 0);
    if (port < kPorts) ports[port].rx.clear();
}

uint16_t pc_fossil_transmit_nowait(uint8_t port, uint8_t al)
{
    note(0x0B, port, al);
    if (line_of(port) == nullptr) return 0;
    Port& p = ports[port];
    pump_port(port);
    wait_for_room(port);
    if (p.tx.room() == 0) return 0;
    p.tx.put(al);
    pump_port(port);
    return 1;
}

void pc_fossil_flow_control(uint8_t port, uint8_t al)
{
    note(0x0F, port, al);
    if (port >= kPorts) return;
    ports[port].flow = al;
    pc_line* line = line_of(port);
    if (line != nullptr && line->set_flow != nullptr) line->set_flow(line->ctx, al & 0x0B);
}

uint16_t pc_fossil_read_block(uint8_t port, uint8_t* buffer, uint16_t cx)
{
    note(0x18, port, cx);
    if (line_of(port) == nullptr) return 0;
    Port& p = ports[port];
    pump_port(port);
    uint16_t n = 0;
    while (n < cx && p.rx.count > 0) buffer[n++] = p.rx.take();
    return n;
}

uint16_t pc_fossil_write_block(uint8_t port, const uint8_t* buffer, uint16_t cx)
{
    note(0x19, port, cx);
    if (line_of(port) == nullptr) return 0;
    Port& p = ports[port];
    pump_port(port);
    if (cx > 0) wait_for_room(port);
    uint16_t n = 0;
    while (n < cx && p.tx.room() > 0) p.tx.put(buffer[n++]);
    pump_port(port);
    return n;
}

void pc_fossil_trace_enable(bool on)
{
    tracing = on;
    trace.clear();
}

size_t pc_fossil_trace_count(void) { return trace.size(); }

pc_fossil_call pc_fossil_trace_at(size_t index)
{
    return index < trace.size() ? trace[index] : pc_fossil_call{0xFF, 0xFF, 0};
}

bool pc_fossil_waits_on_line(uint8_t port)
{
    pc_line* line = line_of(port);
    return line != nullptr && !ports[port].gone && line->wait_fd != nullptr &&
           pc_idle_watches_input(line->wait_fd(line->ctx));
}

uint16_t pc_fossil_driver_info(uint8_t port, pc_fossil_info* info)
{
    note(0x1B, port, 0);
    if (line_of(port) == nullptr || info == nullptr) return 0;
    pump_port(port);
    const Port& p = ports[port];
    info->input_size = uint16_t(kPcFossilRxBufferSize);
    info->input_free = uint16_t(p.rx.room());
    info->output_size = uint16_t(kPcFossilTxBufferSize);
    info->output_free = uint16_t(p.tx.room());
    return uint16_t(sizeof *info);
}

uint8_t pc_fossil_flow_setting(uint8_t port) { return port < kPorts ? ports[port].flow : 0; }
