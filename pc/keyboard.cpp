// The BIOS keyboard buffer behind INT 16h.
#include "pc/keyboard.h"

uint16_t pc_int16_read_key(void) { return 0; }
bool pc_int16_key_waiting(uint16_t *) { return false; }
uint8_t pc_int16_shift_state(void) { return 0; }
bool pc_keyboard_push(uint16_t, uint8_t) { return false; }
int pc_keyboard_room(void) { return pc_keyboard_capacity; }
void pc_keyboard_set_shift(uint8_t) {}
void pc_keyboard_reset(void) {}
