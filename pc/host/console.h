// The sysop's console: the PC's video memory drawn on the controlling terminal, and the
// terminal's keys fed to the BIOS keyboard buffer.
//
// PORTICO_CONSOLE=tty draws on the terminal; PORTICO_CONSOLE=none runs with no local
// display or keys. Unset, the console is used when there is a controlling terminal and
// the caller's line is not on it: the console itself looks at PORTICO_COM1..8 for a line
// of `stdio` or `fd:N` whose handle is the controlling terminal, and a line owner may also
// say so with pc_console_line_uses_fd() before the display is opened. Either way the
// console is used only while this process is in the terminal's foreground process group.
#pragma once

#include <cstdint>
#include <cstddef>

#include "pc/console.h"

// The screen and keyboard the console shows and feeds, handed over by the PC when the
// console is plugged in (pc_console_plug). Until then it cannot be opened.
void pc_host_console_attach(const pc_console_screen *screen);

// Opens the console if the environment asks for it (idempotent). True when active.
bool pc_console_open(void);
// Opens the console on terminal handles the caller already has (it takes them over and
// closes them with the console): in_fd for the keys, out_fd for drawing. Modes are only
// saved and set when in_fd is a terminal. True when active.
bool pc_console_open_on(int in_fd, int out_fd);
// Gives the terminal back as it was: cooked mode, main screen, cursor shown, colours reset.
void pc_console_close(void);
bool pc_console_active(void);
// The last pc_console_open found the terminal with another process group in its
// foreground, and left the console off.
bool pc_console_in_background(void);

// The caller's line uses this host handle; when it is the controlling terminal (and
// PORTICO_CONSOLE is not set to tty), the console stays off, and is closed if open.
void pc_console_line_uses_fd(int fd);

// Draws the cells that changed since the last drawing (done at every idle call and
// before every wait; exposed for callers that are about to block elsewhere).
void pc_console_refresh(void);

// Hands the terminal to a child program (cooked mode, main screen) and takes it back,
// redrawing everything.
void pc_console_suspend(void);
void pc_console_resume(void);

// ---- Pieces, exposed for tests ------------------------------------------------------
// The ASCII character shown instead of a code page 437 glyph on a terminal whose locale
// is not UTF-8.
char pc_console_ascii_glyph(uint8_t code);
// Whether the locale (LC_ALL, else LC_CTYPE, else LANG) names UTF-8; the console draws
// code page 437 as Unicode then, else with pc_console_ascii_glyph.
bool pc_console_utf8_locale(void);

struct pc_console_key {
    uint16_t code;  // BIOS key code; 0 when the bytes were taken but give no key
    uint8_t shift;  // shift-state bits the key was pressed with
};
// Decodes one key from the start of the terminal's input bytes. Returns the number of
// bytes it took, or 0 when they may be the start of a longer sequence and more bytes may
// still come (more_may_follow). With more_may_follow false, a lone ESC is the Escape key.
size_t pc_console_decode_key(const uint8_t *bytes, size_t count, bool more_may_follow,
                             pc_console_key *key);

// The escape sequence that selects a PC attribute (colours, bright, blink) on the terminal.
size_t pc_console_attribute_sgr(uint8_t attribute, char *out, size_t size);
