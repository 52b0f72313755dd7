// Port I/O: each address goes to the device that decodes it.
#include "pc/ports.h"

#include <vector>

#include "pc/pic.h"
#include "pc/uart.h"

namespace {

bool tracing = false;
std::vector<pc_port_access> trace;

void note(bool write, uint16_t port, uint8_t value)
{
    // Stops at 1048576 entries: later accesses go unrecorded and the earliest stay.
    if (tracing && trace.size() < (1u << 20)) trace.push_back({write, port, value});
}

}  // namespace

uint8_t pc_inp(uint16_t port)
{
    // Stays FFh when neither a controller nor a UART decodes the port.
    uint8_t value = 0xFF;
    if (!pc_pic_read(port, &value)) pc_uart_read(port, &value);
    // Noted once the value is known, so accesses by a handler run inside a modem status read come
    // earlier in the trace.
    note(false, port, value);
    pc_interrupt_point();
    return value;
}

void pc_outp(uint16_t port, uint8_t value)
{
    note(true, port, value);
    if (!pc_pic_write(port, value)) pc_uart_write(port, value);
    pc_interrupt_point();
}

void pc_port_trace_enable(bool on)
{
    tracing = on;
    trace.clear();
}

size_t pc_port_trace_count(void) { return trace.size(); }

pc_port_access pc_port_trace_at(size_t index)
{
    // An index past the end gives a read of FFh from port FFFFh.
    return index < trace.size() ? trace[index] : pc_port_access{false, 0xFFFF, 0xFF};
}
