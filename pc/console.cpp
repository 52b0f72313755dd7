// The PC's side of the sysop's console: what is plugged in, and what it is handed.
#include "pc/console.h"

#include <cstddef>

#include "pc/keyboard.h"
#include "pc/wiring.h"

namespace {

const pc_console* g_console = nullptr;

const uint8_t* displayed_cells(void)
{
    return pc_video_memory();
}

int g_status_rows = 0;
char g_status_row[81] = "";

int status(const char** one_row)
{
    *one_row = g_status_row;
    return g_status_rows;
}

bool push_key(uint16_t code, uint8_t shift)
{
    return pc_keyboard_push(code, shift);
}

constexpr pc_console_screen kScreen = {
    displayed_cells,
    pc_video_text_rows,
    status,
    pc_video_visible_cursor,
    push_key,
    pc_keyboard_room,
    pc_video_set_bell_hook,
};

}  // namespace

void pc_console_set_status(int rows, const char* one_row)
{
    g_status_rows = rows < 0 ? 0 : rows;
    size_t n = 0;
    // Only printable text: the console shows it as it stands.
    for (; one_row != nullptr && one_row[n] != '\0' && n < sizeof g_status_row - 1; ++n)
        g_status_row[n] = static_cast<unsigned char>(one_row[n]) < 0x20 ? ' ' : one_row[n];
    g_status_row[n] = '\0';
}

void pc_console_plug(const pc_console* console)
{
    g_console = console;
    if (console != nullptr && console->attach != nullptr) console->attach(&kScreen);
}

const pc_console* pc_console_plugged(void)
{
    return g_console;
}

const pc_console& pc_console_get(void)
{
    if (g_console == nullptr) pc_plug_host();
    return *g_console;
}
