/*
 * Stands in for a caller's line by backing a pc_line with a plain VLine, so a test steers the far
 * end by setting fields and reads back what the driver did. vline_attach fills the callback table
 * and passes the VLine as ctx, from which the callbacks recover it. Typed bytes wait in typed
 * until v_read takes them, while v_write appends to sent as much as the current limits let
 * through. With a nonzero read_bps, SlowCallerRoom works out from the PC clock how much the caller
 * has read, and so how much more fits.
 */
#include "vline.h"

#include <cstring>

#include "pc/clock.h"
#include "pc/line.h"

namespace {

VLine* of(void* ctx) { return static_cast<VLine*>(ctx); }

// Bytes a slow caller's side takes now: what it has read by now frees its window.
size_t SlowCallerRoom(VLine* v, uint64_t nSentTotal)
{
    const uint64_t now = pc_clock_ms();
    if (now > v->read_at_ms) {
        // The remainder is carried so that frequent calls lose no fractions: at 960 bytes a
        // second, 5 ms gives 4800, so 4 bytes and carry 800; the next 5 ms gives 5600, so 5 bytes
        // and carry 600.
        const uint64_t scaled = (now - v->read_at_ms) * v->read_bps + v->read_carry;
        v->read_total += scaled / 1000;
        v->read_carry = scaled % 1000;
        v->read_at_ms = now;
    }
    if (v->read_total >= nSentTotal) {
        // Nothing left to read: reading time is not saved up.
        v->read_total = nSentTotal;
        v->read_carry = 0;
    }
    // Cannot wrap below zero, because read_total was just capped at nSentTotal.
    const uint64_t unread = nSentTotal - v->read_total;
    return unread < v->window ? size_t(v->window - unread) : 0;
}

bool v_open(void* ctx)
{
    VLine* v = of(ctx);
    // Counts refused attempts too.
    ++v->opens;
    if (v->open_fails) pc_line_set_error("the virtual line refuses");
    return !v->open_fails;
}

long v_read(void* ctx, uint8_t* buffer, size_t capacity)
{
    VLine* v = of(ctx);
    // Bytes typed before the hang-up are still delivered; -1 comes only once they are gone. With
    // carrier up, an empty queue reads as 0.
    if (!v->carrier && v->typed.empty()) return -1;
    size_t n = v->typed.size();
    if (n > capacity) n = capacity;
    if (n > v->max_read) n = v->max_read;
    std::memcpy(buffer, v->typed.data(), n);
    v->typed.erase(0, n);
    return static_cast<long>(n);
}

long v_write(void* ctx, const uint8_t* buffer, size_t length)
{
    VLine* v = of(ctx);
    if (!v->carrier) return -1;
    size_t n = length < v->accept_limit ? length : v->accept_limit;
    if (v->read_bps > 0) {
        const size_t room = SlowCallerRoom(v, v->sent_total);
        if (n > room) n = room;
        v->sent_total += n;
    }
    v->sent.append(reinterpret_cast<const char*>(buffer), n);
    // SIZE_MAX stands for no limit and is not counted down.
    if (v->accept_limit != SIZE_MAX) v->accept_limit -= n;
    return static_cast<long>(n);
}

bool v_carrier(void* ctx) { return of(ctx)->carrier; }

void v_hang_up(void* ctx) { of(ctx)->carrier = false; }

void v_set_dtr(void* ctx, bool high)
{
    VLine* v = of(ctx);
    v->dtr = high;
    if (!high) {
        ++v->dtr_lowered;
        if (v->hang_up_on_dtr_low) v->carrier = false;
    }
}

void v_set_speed(void* ctx, uint32_t bps, uint8_t word_format)
{
    VLine* v = of(ctx);
    v->speed = bps;
    v->word_format = word_format;
    ++v->speed_sets;
}

void v_set_flow(void* ctx, uint8_t flow) { of(ctx)->flow = flow; }

size_t v_unsent(void* ctx) { return of(ctx)->unsent; }

void v_wait_room(void* ctx, int ms)
{
    VLine* v = of(ctx);
    ++v->room_waits;
    // Passing time lets the slow caller read, so a later write finds room.
    if (v->read_bps > 0) pc_clock_advance_ms(uint64_t(ms));
    // Adding to SIZE_MAX would wrap round and turn no limit into a tiny one.
    if (v->accept_limit != SIZE_MAX) v->accept_limit += v->room_per_wait;
}

uint8_t v_modem_lines(void* ctx)
{
    VLine* v = of(ctx);
    return uint8_t((v->cts ? kPcLineCTS : 0) | (v->dsr ? kPcLineDSR : 0) |
                   (v->ri ? kPcLineRI : 0) | (v->carrier ? kPcLineDCD : 0));
}

void v_set_rts(void* ctx, bool high)
{
    VLine* v = of(ctx);
    // Only a change from high to low counts, not repeated lows.
    if (v->rts && !high) ++v->rts_drops;
    v->rts = high;
}

void v_terminal(void* ctx, bool ansi, pc_line_terminal* out)
{
    of(ctx)->terminal_asked_ansi = ansi ? 1 : 0;
    *out = of(ctx)->terminal;
}

bool v_window(void* ctx, uint8_t* rows, uint8_t* columns, uint32_t* changes)
{
    const VLine* v = of(ctx);
    if (v->terminal.rows == 0) return false;
    *rows = v->terminal.rows;
    *columns = v->terminal.columns;
    *changes = v->window_changes;
    return true;
}

void v_set_utf8(void* ctx, bool on)
{
    VLine* v = of(ctx);
    v->utf8_set = on ? 1 : 0;
    v->terminal.utf8 = on;
}

}   // namespace

void vline_attach(VLine* line, uint8_t port)
{
    pc_line l{};
    l.ctx = line;
    l.open = v_open;
    l.read = v_read;
    l.write = v_write;
    l.carrier = v_carrier;
    l.hang_up = v_hang_up;
    l.set_dtr = v_set_dtr;
    l.set_speed = v_set_speed;
    l.wait_room = v_wait_room;
    l.set_flow = v_set_flow;
    l.modem_lines = v_modem_lines;
    l.set_rts = v_set_rts;
    l.terminal = v_terminal;
    l.window = v_window;
    l.set_utf8 = v_set_utf8;
    l.unsent = v_unsent;
    pc_line_attach(port, &l);
}

void vline_type(VLine* line, std::string_view bytes) { line->typed.append(bytes); }

std::string vline_take_sent(VLine* line)
{
    std::string s;
    s.swap(line->sent);
    return s;
}

void vline_hang_up(VLine* line) { line->carrier = false; }

size_t vline_unread(VLine* line)
{
    if (line->read_bps == 0) return 0;
    // Window less room is what is unread: with a window of 100 and 30 unread, room is 70 and the
    // result 30.
    return line->window - SlowCallerRoom(line, line->sent_total);
}
