// The sysop's console: where the PC's screen is shown and its keyboard typed on. A table
// of operations that the host implements (pc/host/console), plugged in at start
// (pc/wiring.h). A console reads the PC only through what it is handed when it is
// plugged in: the screen to show and the keyboard buffer to feed.
#pragma once

#include <cstdint>

#include "pc/video.h"

struct pc_console_screen {
    // The displayed page: pc_video_columns x rows() cells (character, attribute).
    const uint8_t* (*cells)(void);
    // The text mode's rows (pc_video_rows unless a taller mode is set).
    int (*rows)(void);
    // The status line the door keeps on the screen's last rows: how many (0: none), and
    // the same in one row of text (for a console without room for them).
    int (*status)(const char** one_row);
    // The hardware cursor as the sysop sees it.
    pc_video_cursor_view (*cursor)(void);
    // A key into the BIOS keyboard buffer; false when the buffer is full.
    bool (*push_key)(uint16_t code, uint8_t shift);
    int (*key_room)(void);
    // Every bell rung on the PC is passed on to hook (null for none).
    void (*set_bell_hook)(void (*hook)(void));
};

struct pc_console {
    // Handed the screen and keyboard when the console is plugged in.
    void (*attach)(const pc_console_screen* screen);
    // Shows the screen if the environment asks for a console (idempotent); true when
    // one is active.
    bool (*open)(void);
    // Gives the terminal back as it was.
    void (*close)(void);
    bool (*active)(void);
    // Hands the terminal back until the console next takes it (output to standard error
    // that must be seen).
    void (*suspend)(void);
    // The last open found the program outside its terminal's foreground, and drew
    // nothing (null: never so).
    bool (*in_background)(void);
};

// The door keeps a status line on the screen's last `rows` rows (0: none); one_row says
// the most of it in one row of text (copied; cut to 80 characters).
void pc_console_set_status(int rows, const char* one_row);

// Plugs a console in and hands it the screen (not copied: it must outlive its use).
void pc_console_plug(const pc_console* console);
// The console plugged in, or null.
const pc_console* pc_console_plugged(void);
// The console plugged in; the host's when nothing else has been.
const pc_console& pc_console_get(void);
