// Interrupts: the processor's interrupt flag, the interrupt vector table (reached
// through DOS functions 25h and 35h) and the two cascaded 8259 interrupt controllers
// (master at 20h/21h with IRQ 0-7, slave at A0h/A1h with IRQ 8-15 on the master's
// IRQ 2). There are no host threads or signals behind them: a hardware interrupt is
// delivered at the next pc call made while the interrupt flag is set, its IRQ is
// unmasked and nothing of equal or higher priority is in service, and delivered again
// after the handler's end-of-interrupt for as long as the device still requests it.
// The calls that deliver: port I/O (pc/ports.h), pc_enable, pc_cpu_halt, the idle call,
// the BIOS tick count and the keyboard status.
#pragma once

#include <cstdint>

// An interrupt handler: code of this program that an IRQ's vector can lead to.
typedef void (*pc_interrupt_handler)(void);

// The vectors the BIOS gives the IRQs: 08h-0Fh for IRQ 0-7, 70h-77h for IRQ 8-15.
inline constexpr uint8_t kPcIrqVectorsMaster = 0x08;
inline constexpr uint8_t kPcIrqVectorsSlave = 0x70;
// Where handlers sit as far addresses: the BIOS's handler for an unexpected interrupt in
// its ROM, and every handler the program installs at an address of its own in a segment
// above conventional memory and the EMS frame that nothing else uses.
inline constexpr uint16_t kPcBiosSegment = 0xF000;
inline constexpr uint16_t kPcBiosUnexpectedInterrupt = 0x0F00;
inline constexpr uint16_t kPcHandlerSegment = 0xE000;

// CLI and STI. Setting the flag delivers what became due while it was clear.
void pc_disable(void);
void pc_enable(void);
bool pc_interrupts_enabled(void);

// HLT: the processor waits for the next interrupt. The devices catch up with their
// lines first; when that delivers nothing, the processor sleeps as the DOS idle call
// does (the virtual clock takes its idle step) and then takes what came.
void pc_cpu_halt(void);

// INT 21h 35h: the vector's handler (ES:BX). INT 21h 25h: sets it (DS:DX).
// The one vector table is the one in memory at 0000:0000 (pc/memory.h, whose forms of
// these calls read and write it as segment:offset): setting a handler writes the handler's
// far address, getting maps the far address back, null for an address that is no handler
// of this program (a child's, the BIOS's other entry points, 0000:0000). Setting null
// writes 0000:0000. At start the IRQ vectors hold the BIOS's handler for an unexpected
// interrupt, which masks the IRQ at its controller and ends the interrupt. An IRQ whose
// vector leads to no handler of this program (code that cannot run here) is handled as
// that: masked and ended, so a device left requesting cannot hold the processor.
pc_interrupt_handler pc_dos_get_vector(uint8_t vector);
void pc_dos_set_vector(uint8_t vector, pc_interrupt_handler handler);

// Delivers what is due (the pc calls listed above run this).
void pc_interrupt_point(void);

// ---- For the devices and the port decoder -------------------------------------------
// The request lines IRQ 0-15 as the devices drive them now (bit n = IRQ n); a request
// is a level, held until the device withdraws it.
void pc_pic_set_requests(uint16_t lines);
// The controllers' ports (20h, 21h, A0h, A1h): false for any other port.
bool pc_pic_read(uint16_t port, uint8_t* value);
bool pc_pic_write(uint16_t port, uint8_t value);

// ---- For tests -----------------------------------------------------------------------
// The in-service registers, bit n = IRQ n (IRQ 8-15 in the high byte).
uint16_t pc_pic_in_service(void);
