// Port I/O, the processor's IN and OUT: the interrupt controllers (pc/pic.h) and the
// serial ports' UARTs (pc/uart.h). A port nothing answers at reads FFh and ignores
// writes. Each access is followed by an interrupt point.
#pragma once

#include <cstddef>
#include <cstdint>

uint8_t pc_inp(uint16_t port);
void pc_outp(uint16_t port, uint8_t value);

// For tests: the accesses made, in order.
struct pc_port_access {
    bool write;
    uint16_t port;
    uint8_t value;  // written, or read back
};
void pc_port_trace_enable(bool on);  // also clears the trace
size_t pc_port_trace_count(void);
pc_port_access pc_port_trace_at(size_t index);
