// What is plugged into a serial port: a line the FOSSIL driver reads and writes.
// Any member may be null (that service does nothing / reports nothing).
#pragma once

#include <cstddef>
#include <cstdint>

struct pc_line {
    void* ctx;
    // Bring the call up (accept the caller, connect); false when it cannot.
    bool (*open)(void* ctx);
    // Without blocking: bytes read (0 = none yet), or -1 when the connection is gone.
    long (*read)(void* ctx, uint8_t* buffer, size_t capacity);
    // Without blocking: bytes taken (may be fewer than given), or -1 when gone.
    long (*write)(void* ctx, const uint8_t* buffer, size_t length);
    bool (*carrier)(void* ctx);
    void (*hang_up)(void* ctx);
    void (*set_dtr)(void* ctx, bool high);
    // bps and the FOSSIL/UART word format (bits 0-1 data bits - 5, bit 2 two stop
    // bits, bits 3-4 parity).
    void (*set_speed)(void* ctx, uint32_t bps, uint8_t word_format);
    // FOSSIL flow-control bits: 01h XON/XOFF on output, 02h RTS/CTS, 08h XON/XOFF on
    // input.
    void (*set_flow)(void* ctx, uint8_t flow);
    // The host handle to wait on for input, or -1. A host line has the idle call wait on
    // it from the time it is opened, whichever driver reads it.
    int (*wait_fd)(void* ctx);
    // The driver holds output the line did not take: the next idle wait also ends when
    // the line can take more (pc_idle_want_room), so the driver can wait with the idle
    // call's own wait and keep watching the sysop's keys and the deadlines meanwhile.
    void (*want_room)(void* ctx);
    // Waits at most ms milliseconds for the far end to take more output.
    void (*wait_room)(void* ctx, int ms);
    // The line is unplugged: free ctx.
    void (*release)(void* ctx);
};

// Plugs a line into COM(port + 1); null unplugs. The line record is copied.
void pc_line_attach(uint8_t port, const pc_line* line);
// The line in a port, looking up PORTICO_COM<port + 1> on first use; null if none.
pc_line* pc_line_get(uint8_t port);
// Why the last line from the environment could not be made ("" if it could).
const char* pc_line_error(void);
// A line that fails to open says why here (read back through pc_line_error).
void pc_line_set_error(const char* why);

// The BIOS data area's COM port address words (0040h:0000h + 2 x port, ports 0-3);
// the standard addresses unless a test sets others.
uint16_t pc_bios_com_port_address(uint8_t port);
void     pc_bios_set_com_port_address(uint8_t port, uint16_t address);
