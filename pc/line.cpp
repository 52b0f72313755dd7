// The lines plugged into COM1..COM8, and the BIOS words that name the ports.
#include "pc/line.h"

#include <array>
#include <cstdlib>
#include <string>

#include "pc/host/line.h"

namespace {

constexpr uint8_t kPorts = 8;

struct Slot {
    pc_line line{};
    bool present = false;
    bool looked_up = false;
};

std::array<Slot, kPorts> slots;
std::string last_error;
std::array<uint16_t, 4> bios_words = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// The environment variable that names the line in a port.
std::string env_name(uint8_t port)
{
    return "PORTICO_COM" + std::to_string(unsigned(port) + 1);
}

void unplug(Slot& slot)
{
    if (slot.present && slot.line.release != nullptr) slot.line.release(slot.line.ctx);
    slot.line = pc_line{};
    slot.present = false;
}

}  // namespace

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
            if (pc_host_line_make(value, &slot.line, &why)) {
                slot.present = true;
                last_error.clear();
            } else {
                last_error = name + "=" + value + ": " + why;
            }
        }
    }
    return slot.present ? &slot.line : nullptr;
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
    if (!pc_host_line_make(value.c_str(), &line, &why)) {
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
    return port < bios_words.size() ? bios_words[port] : 0;
}

void pc_bios_set_com_port_address(uint8_t port, uint16_t address)
{
    if (port < bios_words.size()) bios_words[port] = address;
}
