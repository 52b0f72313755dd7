// The interrupt flag, the vector table and the two 8259 controllers in their PC set-up:
// edge detection is left out (a request is a level, which is what lets a handler that
// ends early be entered again), fully nested priorities, the slave on IRQ 2.
#include "pc/pic.h"

#include <array>

#include "pc/idle.h"
#include "pc/uart.h"

namespace {

struct Controller {
    uint8_t imr;
    uint8_t isr = 0;
    uint8_t requests = 0;      // the request lines' levels
    uint8_t vector_base;
    bool read_isr = false;     // OCW3 chose the in-service register for reads
    int init_step = 0;         // 0: running; 1-3: expecting ICW2-ICW4
    bool needs_icw4 = false;
};

struct PicState {
    bool interrupts_on = true;
    // The masks a PC BIOS leaves: timer, keyboard, cascade and the disk unmasked.
    Controller master{0xB8, 0, 0, 0x08};
    Controller slave{0x9D, 0, 0, 0x70};
    std::array<pc_interrupt_handler, 256> vectors{};
    uint32_t delivered = 0;
};

constexpr uint8_t kCascadeBit = 0x04;

void unexpected_interrupt(void);

constexpr PicState make_state()
{
    PicState s;
    for (int irq = 0; irq < 8; ++irq) {
        s.vectors[size_t(s.master.vector_base + irq)] = unexpected_interrupt;
        s.vectors[size_t(s.slave.vector_base + irq)] = unexpected_interrupt;
    }
    return s;
}

// Constant-initialised: ready before any other start-up code can reach a pc call.
constinit PicState pic_state = make_state();

PicState& state() { return pic_state; }

// The highest-priority request above everything in service, or -1.
int highest(const Controller& c, uint8_t requests)
{
    for (int i = 0; i < 8; ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if (c.isr & bit) return -1;
        if (requests & bit) return i;
    }
    return -1;
}

// The IRQ to deliver now, or -1.
int due_irq(const PicState& s)
{
    const int slave = highest(s.slave, uint8_t(s.slave.requests & ~s.slave.imr));
    uint8_t master_requests = uint8_t(s.master.requests & ~s.master.imr);
    if (slave >= 0 && !(s.master.imr & kCascadeBit)) master_requests |= kCascadeBit;
    const int master = highest(s.master, master_requests);
    if (master < 0) return -1;
    if (master == 2) return slave >= 0 ? 8 + slave : -1;
    return master;
}

// The highest-priority IRQ in service on a controller, or -1.
int in_service(const Controller& c)
{
    for (int i = 0; i < 8; ++i)
        if (c.isr & (1u << i)) return i;
    return -1;
}

void end_of_interrupt(Controller& c)
{
    const int level = in_service(c);
    if (level >= 0) c.isr = uint8_t(c.isr & ~(1u << level));
}

// The BIOS's handler for an IRQ nobody claimed: it masks the line so that a device
// left requesting cannot hold the processor, and ends the interrupt.
void unexpected_interrupt(void)
{
    PicState& s = state();
    const int level = in_service(s.master);
    if (level == 2) {
        const int slave = in_service(s.slave);
        if (slave >= 0) s.slave.imr |= uint8_t(1u << slave);
        end_of_interrupt(s.slave);
    } else if (level >= 0) {
        s.master.imr |= uint8_t(1u << level);
    }
    end_of_interrupt(s.master);
}

Controller* controller_of(uint16_t port)
{
    switch (port) {
    case 0x20: case 0x21: return &state().master;
    case 0xA0: case 0xA1: return &state().slave;
    default: return nullptr;
    }
}

void command(Controller& c, uint8_t value)
{
    if (value & 0x10) {   // ICW1: start of initialisation
        c.imr = 0;
        c.isr = 0;
        c.read_isr = false;
        c.needs_icw4 = (value & 0x01) != 0;
        c.init_step = 1;
        return;
    }
    if ((value & 0x18) == 0x08) {   // OCW3
        if (value & 0x02) c.read_isr = (value & 0x01) != 0;
        return;
    }
    // OCW2: non-specific (20h) or specific (60h + level) end of interrupt.
    if ((value & 0xE0) == 0x20) end_of_interrupt(c);
    else if ((value & 0xE0) == 0x60) c.isr = uint8_t(c.isr & ~(1u << (value & 7)));
}

void data(Controller& c, uint8_t value)
{
    switch (c.init_step) {
    case 1:
        c.vector_base = uint8_t(value & 0xF8);
        c.init_step = 2;
        return;
    case 2:
        c.init_step = c.needs_icw4 ? 3 : 0;
        return;
    case 3:
        c.init_step = 0;
        return;
    default:
        c.imr = value;
        return;
    }
}

}  // namespace

void pc_disable(void) { state().interrupts_on = false; }

void pc_enable(void)
{
    state().interrupts_on = true;
    pc_interrupt_point();
}

bool pc_interrupts_enabled(void) { return state().interrupts_on; }

void pc_interrupt_point(void)
{
    pc_uart_tick();
    PicState& s = state();
    if (!s.interrupts_on) return;
    for (;;) {
        const int irq = due_irq(s);
        if (irq < 0) return;
        uint8_t vector;
        if (irq >= 8) {
            s.slave.isr |= uint8_t(1u << (irq - 8));
            s.master.isr |= kCascadeBit;
            vector = uint8_t(s.slave.vector_base + irq - 8);
        } else {
            s.master.isr |= uint8_t(1u << irq);
            vector = uint8_t(s.master.vector_base + irq);
        }
        ++s.delivered;
        // The processor clears the flag on entry and IRET restores it.
        s.interrupts_on = false;
        const pc_interrupt_handler handler = s.vectors[vector];
        (handler != nullptr ? handler : unexpected_interrupt)();
        s.interrupts_on = true;
    }
}

void pc_cpu_halt(void)
{
    const uint32_t before = state().delivered;
    pc_uart_halt();
    pc_interrupt_point();
    if (state().delivered != before) return;
    pc_dos_idle();
    pc_interrupt_point();
}

pc_interrupt_handler pc_dos_get_vector(uint8_t vector) { return state().vectors[vector]; }

void pc_dos_set_vector(uint8_t vector, pc_interrupt_handler handler)
{
    state().vectors[vector] = handler;
}

void pc_pic_set_requests(uint16_t lines)
{
    PicState& s = state();
    s.master.requests = uint8_t(lines & 0xFF);
    s.slave.requests = uint8_t(lines >> 8);
}

bool pc_pic_read(uint16_t port, uint8_t* value)
{
    Controller* c = controller_of(port);
    if (c == nullptr) return false;
    if (port & 1) *value = c->imr;
    else *value = c->read_isr ? c->isr : c->requests;
    return true;
}

bool pc_pic_write(uint16_t port, uint8_t value)
{
    Controller* c = controller_of(port);
    if (c == nullptr) return false;
    if (port & 1) data(*c, value);
    else command(*c, value);
    return true;
}

uint16_t pc_pic_in_service(void)
{
    return uint16_t(state().master.isr | (state().slave.isr << 8));
}

uint32_t pc_pic_delivered(void) { return state().delivered; }
