// The interrupt flag, the handlers' far addresses and the two 8259 controllers in their PC
// set-up: edge detection is left out (a request is a level, which is what lets a handler
// that ends early be entered again), fully nested priorities, the slave on IRQ 2.
#include "pc/pic.h"

#include <cstdlib>
#include <vector>

#include "pc/idle.h"
#include "pc/memory.h"
#include "pc/uart.h"

namespace {

struct Controller {
    uint8_t imr;
    uint8_t isr = 0;
    uint8_t requests = 0;  // the request lines' levels
    uint8_t vector_base;
    bool read_isr = false;  // OCW3 chose the in-service register for reads
    int init_step = 0;      // 0: running; 1-3: expecting ICW2-ICW4
    bool needs_icw4 = false;
};

struct PicState {
    bool interrupts_on = true;
    // The masks a PC BIOS leaves: timer, keyboard, cascade and the disk unmasked.
    Controller master{0xB8, 0, 0, kPcIrqVectorsMaster};
    Controller slave{0x9D, 0, 0, kPcIrqVectorsSlave};
    uint32_t delivered = 0;
};

constexpr uint8_t kCascadeBit = 0x04;

// Constant-initialised: ready before any other start-up code can reach a pc call.
constinit PicState pic_state;

PicState& state() { return pic_state; }

// The handlers installed so far; handler i is at kPcHandlerSegment:4*i. An entry is never
// dropped, so a far address saved anywhere (a memory reset, a spawn) keeps its meaning.
std::vector<pc_interrupt_handler>& handlers()
{
    // Never destroyed: exit handlers may still restore vectors.
    static std::vector<pc_interrupt_handler>& h = *new std::vector<pc_interrupt_handler>;
    return h;
}

constexpr size_t kHandlerStep = 4;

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

void unexpected_interrupt(void);

void far_address_of(pc_interrupt_handler handler, uint16_t* segment, uint16_t* offset)
{
    *segment = 0;
    *offset = 0;
    if (handler == nullptr) return;
    if (handler == unexpected_interrupt) {
        *segment = kPcBiosSegment;
        *offset = kPcBiosUnexpectedInterrupt;
        return;
    }
    std::vector<pc_interrupt_handler>& h = handlers();
    size_t i = 0;
    while (i < h.size() && h[i] != handler) ++i;
    if (i == h.size()) {
        // Every handler is a function of this program: running out of the segment's
        // 16384 addresses is a fault of the program, not of its input.
        if (h.size() >= 0x10000 / kHandlerStep) std::abort();
        h.push_back(handler);
    }
    *segment = kPcHandlerSegment;
    *offset = uint16_t(i * kHandlerStep);
}

pc_interrupt_handler handler_at(uint16_t segment, uint16_t offset)
{
    if (segment == kPcBiosSegment && offset == kPcBiosUnexpectedInterrupt)
        return unexpected_interrupt;
    if (segment != kPcHandlerSegment || offset % kHandlerStep != 0) return nullptr;
    const size_t i = offset / kHandlerStep;
    return i < handlers().size() ? handlers()[i] : nullptr;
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
    // clang-format off
    case 0x20: case 0x21: return &state().master;
    case 0xA0: case 0xA1: return &state().slave;
    // clang-format on
    default: return nullptr;
    }
}

void command(Controller& c, uint8_t value)
{
    if (value & 0x10) {  // ICW1: start of initialisation
        c.imr = 0;
        c.isr = 0;
        c.read_isr = false;
        c.needs_icw4 = (value & 0x01) != 0;
        c.init_step = 1;
        return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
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
        const pc_interrupt_handler handler = pc_dos_get_vector(vector);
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

pc_interrupt_handler pc_dos_get_vector(uint8_t vector)
{
    uint16_t segment = 0, offset = 0;
    pc_dos_get_vector(vector, &segment, &offset);
    return handler_at(segment, offset);
}

void pc_dos_set_vector(uint8_t vector, pc_interrupt_handler handler)
{
    uint16_t segment = 0, offset = 0;
    far_address_of(handler, &segment, &offset);
    pc_dos_set_vector(vector, segment, offset);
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
