// The serial ports' UARTs. Each COM port has one at its base address (for COM1-COM4
// the BIOS data area's word when it is not 0, else 3F8h 2F8h 3E8h 2E8h 4220h 4228h 5220h
// 5228h), on IRQ 4 (COM1, COM3) or IRQ 3 (the others), wired to the port's line
// (pc/line.h), the same line the FOSSIL driver uses. By default a 16550: 16-byte receive
// and transmit FIFOs once the FIFO control register turns them on, receive trigger
// levels 1, 4, 8 and 14, and the character time-out.
//
// The UART answers at its address only when its port has a line that can be brought
// up: the first access brings the call up, as FOSSIL initialisation does. Without one
// every register reads FFh.
//
// It is found as a BBS leaves a port during a call: DTR and RTS raised, OUT2 and every
// interrupt off, 8 data bits without parity, divisor 1 (115200 bps), FIFOs off.
//
// The line's side: received bytes wait on the wire (a small buffer filled from the line
// at the idle call, at each modem status read and when the processor halts) and enter
// the receive FIFO as it has room and while RTS is high, as from a peer that honours
// RTS; the transmitter hands bytes to the line as fast as it takes them, and what it
// holds goes out when the transmit interrupt is turned off, when the wire is full, at
// the idle call and at exit. Paced, bytes move in both directions at the divisor's
// speed by the PC clock instead. DCD is the call being up; CTS and DSR are on for a
// line without modem lines (a serial device reports its own); RTS goes to the line;
// DTR going low hangs up, after what was sent has been given to the line.
#pragma once

#include <cstddef>
#include <cstdint>

enum pc_uart_type : uint8_t {
    kPcUart16550,
    kPcUart8250,  // 8250/16450: no FIFO; identification bits 6-7 always 0
};

// Register offsets from the base address.
// clang-format off
inline constexpr uint16_t kPcUartData  = 0;   // receive / transmit; divisor low (DLAB)
inline constexpr uint16_t kPcUartIER   = 1;   // interrupt enable; divisor high (DLAB)
inline constexpr uint16_t kPcUartIIR   = 2;   // identification (read), FIFO control (write)
inline constexpr uint16_t kPcUartLCR   = 3;
inline constexpr uint16_t kPcUartMCR   = 4;
inline constexpr uint16_t kPcUartLSR   = 5;
inline constexpr uint16_t kPcUartMSR   = 6;
inline constexpr uint16_t kPcUartSCR   = 7;
// clang-format on

// ---- Set-up (tests; before the port is first used) ------------------------------------
void pc_uart_set_type(uint8_t port, pc_uart_type type);
// 0: the standard address above.
void pc_uart_set_address(uint8_t port, uint16_t base);
void pc_uart_set_irq(uint8_t port, uint8_t irq);
void pc_uart_set_paced(uint8_t port, bool paced);

// ---- For the port decoder, the controllers and the idle call --------------------------
// A UART register at this address: true and the value read / the write done.
bool pc_uart_read(uint16_t address, uint8_t* value);
bool pc_uart_write(uint16_t address, uint8_t value);
// Time passing for the UARTs (paced moves, a transmitter waiting on a full wire);
// run at every interrupt point, touches the host only when the transmitter waits.
void pc_uart_tick(void);
// Moves bytes between every UART whose call is up and its line, then takes interrupts.
void pc_uart_pump(void);
// The same while the processor halts: a transmitter the line does not take from waits
// a moment for it.
void pc_uart_halt(void);

// ---- For tests --------------------------------------------------------------------------
// clang-format off
struct pc_uart_registers {
    uint8_t  ier, lcr, mcr, msr_lines, scr;
    uint16_t divisor;
    bool     fifo_on;
    uint8_t  trigger;            // receive FIFO trigger level in bytes
    size_t   rx_fifo, tx_fifo;   // bytes in the FIFOs (or holding registers)
    size_t   wire_in, wire_out;  // bytes on the line's side
    size_t   tx_overruns;        // bytes written while the transmitter was full
    bool     watching_line;      // the idle call waits on the line's handle
};
// clang-format on
pc_uart_registers pc_uart_get_registers(uint8_t port);
