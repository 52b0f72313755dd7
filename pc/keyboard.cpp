// The BIOS keyboard buffer behind INT 16h.
#include "pc/keyboard.h"

#include <array>

#include "pc/idle.h"
#include "pc/pic.h"

namespace {

// Keeps key codes, each with the shift state it was pressed with, in one process-wide ring, first
// in, first out. Pushing writes at tail, reading takes from head, and both advance through
// next_slot, so head equal to tail means empty. The shift byte is shared: reading a key or setting
// it directly overwrites it, pushing does not.
struct KeyboardState {
    struct Key {
        uint16_t code;
        uint8_t shift;
    };
    // A ring of 16 slots holds 15 keys, as the BIOS buffer does.
    std::array<Key, pc_keyboard_capacity + 1> ring{};
    int head = 0;
    int tail = 0;
    uint8_t shift = 0;
};

KeyboardState &keyboard()
{
    static KeyboardState state;
    return state;
}

int next_slot(int slot)
{
    return (slot + 1) % (pc_keyboard_capacity + 1);
}

}  // namespace

uint16_t pc_int16_read_key(void)
{
    KeyboardState &k = keyboard();
    while (k.head == k.tail)
        pc_dos_idle();
    KeyboardState::Key key = k.ring[k.head];
    k.head = next_slot(k.head);
    k.shift = key.shift;
    return key.code;
}

bool pc_int16_key_waiting(uint16_t *code)
{
    pc_interrupt_point();
    KeyboardState &k = keyboard();
    if (k.head == k.tail)
        return false;
    if (code)
        *code = k.ring[k.head].code;
    return true;
}

uint8_t pc_int16_shift_state(void)
{
    return keyboard().shift;
}

bool pc_keyboard_push(uint16_t code, uint8_t shift)
{
    KeyboardState &k = keyboard();
    int next = next_slot(k.tail);
    // One slot stays unused, since a full ring with head equal to tail would look empty.
    if (next == k.head)
        return false;
    k.ring[k.tail] = {code, shift};
    k.tail = next;
    return true;
}

int pc_keyboard_room(void)
{
    KeyboardState &k = keyboard();
    // Adding the ring size keeps the remainder from going negative after a wrap: head 14 and tail
    // 2 give (2 - 14 + 16) % 16 = 4 used.
    int used = (k.tail - k.head + pc_keyboard_capacity + 1) % (pc_keyboard_capacity + 1);
    return pc_keyboard_capacity - used;
}

void pc_keyboard_set_shift(uint8_t bits)
{
    keyboard().shift = bits;
}

void pc_keyboard_reset(void)
{
    keyboard() = KeyboardState{};
}
