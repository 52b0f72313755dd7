// The lines plugged into COM1..COM8, the notice while a line waits for its caller, and
// the BIOS words that name the ports.
#include "pc/line.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/console.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "pc/wiring.h"

namespace {

// Keeps one slot for each of eight ports and decides which line, if any, sits in it. A line
// arrives by pc_line_attach, by an environment lookup made at most once per slot, or as an offered
// handle; pc_line_bring_up then opens it and remembers the outcome. Failure text passes through
// the shared last_error, which a line's own code can set too. The small table of port address
// words is independent of the slots.
constexpr uint8_t kPorts = 8;

struct Slot {
    pc_line line{};
    bool present = false;
    bool looked_up = false;
    bool up = false;            // the call was brought up
    bool failed = false;        // it could not be: the port has no line
    bool bad_value = false;     // PORTICO_COMn names no line we can make
    bool told_no_line = false;  // the sysop has been told which variable names the line
};

std::array<Slot, kPorts> slots;
const pc_line_maker* g_maker = nullptr;
std::string last_error;
std::array<uint16_t, 4> bios_words = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

bool make_line(const char* value, pc_line* line, std::string* why)
{
    if (g_maker == nullptr) pc_plug_host();
    return g_maker->make(value, line, why);
}

// The environment variable that names the line in a port.
std::string env_name(uint8_t port)
{
    return "PORTICO_COM" + std::to_string(unsigned(port) + 1);
}

void unplug(Slot& slot)
{
    // release needs ctx, so it runs before the record that holds the pointer is wiped.
    if (slot.present && slot.line.release != nullptr) slot.line.release(slot.line.ctx);
    slot.line = pc_line{};
    slot.present = false;
    slot.up = slot.failed = false;
}

// While a listening line waits for its caller, the top row of the sysop's screen says
// so, and the row is put back as it was once the wait is over.
struct WaitingNotice {
    bool opened_display = false;
    uint8_t* row = nullptr;
    uint8_t saved[pc_video_columns * 2]{};
};
WaitingNotice notice;

void notice_begin(const char* where)
{
    notice = WaitingNotice{};
    notice.opened_display = !pc_console_get().active();
    if (!pc_video_open_display()) return;
    notice.row = pc_video_memory();
    std::memcpy(notice.saved, notice.row, sizeof notice.saved);
    const std::string text = std::string("Waiting for a caller on ") + where +
                             "...  Escape gives up.";
    for (int column = 0; column < pc_video_columns; ++column) {
        const size_t i = size_t(column);
        notice.row[2 * i] = i < text.size() ? uint8_t(text[i]) : ' ';
        notice.row[2 * i + 1] = 0x07;
    }
}

// Keys typed while nobody is on the line mean nothing to the door: they are taken, and
// the wait goes on unless Escape was among them.
bool notice_go_on(void)
{
    bool escape = false;
    uint16_t code = 0;
    while (pc_int16_key_waiting(&code)) {
        pc_int16_read_key();
        escape = escape || (code & 0xFF) == 0x1B;
    }
    if (escape) return false;
    pc_dos_idle();
    return true;
}

void notice_end(bool call_came)
{
    if (notice.row == nullptr) return;
    // No call came: a console opened for the notice is given back, so that what the door
    // says next about it is seen on the terminal.
    if (!call_came && notice.opened_display) pc_video_close_display();
    std::memcpy(notice.row, notice.saved, sizeof notice.saved);
    notice.row = nullptr;
}

uint32_t g_caller_wait = 0;

uint32_t notice_wait_seconds(void) { return g_caller_wait; }

constexpr pc_line_waiting kWaiting = {notice_begin, notice_go_on, notice_end, notice_wait_seconds};

}  // namespace

void pc_line_set_caller_wait(uint32_t seconds)
{
    g_caller_wait = seconds;
}

void pc_line_plug_maker(const pc_line_maker* maker)
{
    g_maker = maker;
    if (maker != nullptr && maker->attach != nullptr) maker->attach(&kWaiting);
}

const pc_line_maker* pc_line_plugged_maker(void) { return g_maker; }

void pc_line_attach(uint8_t port, const pc_line* line)
{
    if (port >= kPorts) return;
    Slot& slot = slots[port];
    unplug(slot);
    slot.looked_up = true;
    if (line != nullptr) {
        slot.line = *line;
        slot.present = true;
    }
}

pc_line* pc_line_get(uint8_t port)
{
    if (port >= kPorts) return nullptr;
    Slot& slot = slots[port];
    if (!slot.looked_up) {
        slot.looked_up = true;
        const std::string name = env_name(port);
        const char* value = std::getenv(name.c_str());
        if (value != nullptr && value[0] != '\0') {
            std::string why;
            if (make_line(value, &slot.line, &why)) {
                slot.present = true;
                last_error.clear();
            } else {
                last_error = std::string(name) + "=" + value + ": " + why;
                slot.bad_value = true;
            }
        }
    }
    return slot.present ? &slot.line : nullptr;
}

pc_line* pc_line_bring_up(uint8_t port)
{
    if (port >= kPorts) return nullptr;
    Slot& slot = slots[port];
    if (slot.up) return &slot.line;
    if (slot.failed) return nullptr;
    pc_line* line = pc_line_get(port);
    // An empty port is not marked failed, so a line offered later can still be brought up; only
    // the message is limited to once.
    if (line == nullptr) {
        if (slot.bad_value) {
            std::fprintf(stderr, "COM%u: %s\n", unsigned(port) + 1, pc_line_error());
            slot.failed = true;
        } else if (!slot.told_no_line) {
            // Nothing is plugged in: say which variable names the line.
            std::fprintf(stderr, "COM%u has no line: set PORTICO_COM%u\n", unsigned(port) + 1,
                         unsigned(port) + 1);
            slot.told_no_line = true;
        }
        return nullptr;
    }
    // A line without an open function counts as opened.
    if (line->open != nullptr && !line->open(line->ctx)) {
        const char* why = pc_line_error();
        std::fprintf(stderr, "COM%u: %s\n", unsigned(port) + 1,
                     why[0] != '\0' ? why : "the line cannot be opened");
        slot.failed = true;
        return nullptr;
    }
    slot.up = true;
    return line;
}

size_t pc_line_unsent(pc_line* line)
{
    return line != nullptr && line->unsent != nullptr ? line->unsent(line->ctx) : 0;
}

uint8_t pc_line_modem_lines(pc_line* line)
{
    if (line->modem_lines != nullptr) return line->modem_lines(line->ctx);
    // A line that cannot report carrier counts as connected: CTS 10h, DSR 20h and DCD 80h give
    // B0h. With the carrier lost the result is 30h.
    const bool carrier = line->carrier == nullptr || line->carrier(line->ctx);
    return uint8_t(kPcLineCTS | kPcLineDSR | (carrier ? kPcLineDCD : 0));
}

bool pc_line_get_terminal(uint8_t port, bool ansi, pc_line_terminal* out)
{
    *out = pc_line_terminal{};
    pc_line* line = pc_line_get(port);
    if (line == nullptr || line->terminal == nullptr) return false;
    line->terminal(line->ctx, ansi, out);
    out->type[sizeof out->type - 1] = '\0';
    if (!pc_line_window_sound(out->rows, out->columns)) out->rows = out->columns = 0;
    return true;
}

bool pc_line_get_window(uint8_t port, uint8_t* rows, uint8_t* columns, uint32_t* changes)
{
    pc_line* line = pc_line_get(port);
    uint8_t r = 0, c = 0;
    uint32_t n = 0;
    if (line == nullptr || line->window == nullptr || !line->window(line->ctx, &r, &c, &n) ||
        !pc_line_window_sound(r, c))
        return false;
    *rows = r;
    *columns = c;
    *changes = n;
    return true;
}

void pc_line_set_utf8(uint8_t port, bool on)
{
    pc_line* line = pc_line_get(port);
    if (line != nullptr && line->set_utf8 != nullptr) line->set_utf8(line->ctx, on);
}

bool pc_line_offer_handle(uint8_t port, int handle, bool telnet)
{
    if (port >= kPorts || handle < 0) return false;
    Slot& slot = slots[port];
    const char* named = std::getenv(env_name(port).c_str());
    if (slot.present || (named != nullptr && named[0] != '\0')) return false;
    const std::string value = "fd:" + std::to_string(handle) + (telnet ? ",telnet" : "");
    std::string why;
    pc_line line{};
    if (!make_line(value.c_str(), &line, &why)) {
        last_error = value + ": " + why;
        return false;
    }
    slot.line = line;
    slot.present = slot.looked_up = true;
    last_error.clear();
    return true;
}

const char* pc_line_error(void) { return last_error.c_str(); }

void pc_line_set_error(const char* why) { last_error = why != nullptr ? why : ""; }

uint16_t pc_bios_com_port_address(uint8_t port)
{
    // Only ports 0 to 3 have a word; higher ports read as 0.
    return port < bios_words.size() ? bios_words[port] : 0;
}

void pc_bios_set_com_port_address(uint8_t port, uint16_t address)
{
    if (port < bios_words.size()) bios_words[port] = address;
}
