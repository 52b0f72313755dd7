// The FOSSIL serial driver (INT 14h). One function per driver function; each takes
// the registers the caller loads (DX = port, AL, CX, a buffer) and returns the AX it
// reads back. A port has a driver only when a line is plugged into it (pc/line.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Line status (AH of the status word).
// clang-format off
inline constexpr uint16_t kPcFossilDataReady   = 0x0100;  // receive buffer holds data
inline constexpr uint16_t kPcFossilOverrun     = 0x0200;
inline constexpr uint16_t kPcFossilTxRoom      = 0x2000;  // transmit buffer has room
inline constexpr uint16_t kPcFossilTxEmpty     = 0x4000;  // transmit buffer empty
inline constexpr uint16_t kPcFossilTimeout     = 0x8000;
// clang-format on
// Modem status (AL of the status word).
inline constexpr uint16_t kPcFossilAlwaysSet = 0x0008;  // a FOSSIL always sets this bit
inline constexpr uint16_t kPcFossilDCD = 0x0080;

// clang-format off
inline constexpr uint16_t kPcFossilSignature   = 0x1954;  // AX from 04h when a driver answers
inline constexpr size_t   kPcFossilTxBufferSize = 4096;
inline constexpr size_t   kPcFossilRxBufferSize = 4096;

uint16_t pc_fossil_set_speed(uint8_t port, uint8_t al);        // 00h: AL = speed code | format
uint16_t pc_fossil_receive(uint8_t port);                      // 02h: waits; AH status, AL byte
uint16_t pc_fossil_status(uint8_t port);                       // 03h
uint16_t pc_fossil_init(uint8_t port);                         // 04h with BX = 0
void     pc_fossil_deinit(uint8_t port);                       // 05h
uint16_t pc_fossil_set_dtr(uint8_t port, uint8_t al);          // 06h: AL 1 raise, 0 lower
void     pc_fossil_purge_output(uint8_t port);                 // 09h
void     pc_fossil_purge_input(uint8_t port);                  // 0Ah
uint16_t pc_fossil_transmit_nowait(uint8_t port, uint8_t al);  // 0Bh: 1 taken, 0 refused
void     pc_fossil_flow_control(uint8_t port, uint8_t al);     // 0Fh
uint16_t pc_fossil_read_block(uint8_t port, uint8_t* buffer, uint16_t cx);        // 18h
uint16_t pc_fossil_write_block(uint8_t port, const uint8_t* buffer, uint16_t cx); // 19h
// clang-format on

// 1Bh: the driver's information record; the fields the kit reads.
struct pc_fossil_info {
    uint16_t input_size, input_free;    // ibufr, ifree
    uint16_t output_size, output_free;  // obufr, ofree
};
// Fills the record and returns the bytes written to it (0 for a port without a driver).
uint16_t pc_fossil_driver_info(uint8_t port, pc_fossil_info* info);

// Moves bytes between every active port's buffers and its line (also run at each
// DOS idle call).
void pc_fossil_pump(void);

// For tests: which driver functions were called, with what.
// clang-format off
struct pc_fossil_call {
    uint8_t  function;
    uint8_t  port;
    uint16_t arg;   // AL, or CX for the block functions
};
// clang-format on
void pc_fossil_trace_enable(bool on);  // also clears the trace
size_t pc_fossil_trace_count(void);
pc_fossil_call pc_fossil_trace_at(size_t index);
// Whether the idle call waits on the port's line for input (not while the receive
// buffer is full).
bool pc_fossil_waits_on_line(uint8_t port);
// The last value set with 0Fh on a port (0 if never).
uint8_t pc_fossil_flow_setting(uint8_t port);
