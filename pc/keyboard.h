// The PC BIOS keyboard services (INT 16h functions 00h, 01h, 02h) and the keyboard
// buffer behind them. A key code is 16 bits as the BIOS gives it: scan code in the high
// byte, character in the low byte (0 for Alt combinations and function keys).
#pragma once

#include <cstdint>

// Shift-state bits (INT 16h function 02h).
// clang-format off
enum : uint8_t {
    pc_shift_right = 0x01,
    pc_shift_left  = 0x02,
    pc_shift_ctrl  = 0x04,
    pc_shift_alt   = 0x08,
};
// clang-format on

// INT 16h function 00h: takes the next key; with none waiting it waits through the DOS
// idle call until one arrives. The shift state becomes the one the key was pressed with.
uint16_t pc_int16_read_key(void);

// INT 16h function 01h: true (ZF clear) when a key waits, with its code in *code (which
// may be NULL); the key stays in the buffer.
bool pc_int16_key_waiting(uint16_t *code);

// INT 16h function 02h: the shift-state byte.
uint8_t pc_int16_shift_state(void);

// ---- Feeding the buffer (the host console, tests) -----------------------------------
// The BIOS buffer holds 15 keys; a key pushed into a full buffer is dropped (false).
constexpr int pc_keyboard_capacity = 15;
bool pc_keyboard_push(uint16_t code, uint8_t shift = 0);
// Room left in the buffer.
int pc_keyboard_room(void);
// Sets the shift state as if the keys were held now.
void pc_keyboard_set_shift(uint8_t bits);
// Empties the buffer and clears the shift state.
void pc_keyboard_reset(void);
