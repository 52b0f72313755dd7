// The PC's text-mode video adapter: the BIOS video services (INT 10h) and the video
// memory they describe. The adapter starts in mode 3 (80 x 25 colour text), page 0.
#pragma once

#include <cstdint>

// INT 10h function 0Fh: AL = mode, AH = columns, BH = active display page.
struct pc_video_mode_info {
    uint8_t mode;
    uint8_t columns;
    uint8_t page;
};
pc_video_mode_info pc_int10_get_mode(void);

// INT 10h function 00h: sets the mode (bit 7 of AL set keeps the memory); clears the
// screen, homes the cursor on every page and gives it the mode's default shape.
void pc_int10_set_mode(uint8_t mode);

// INT 10h function 01h: CH = start line (bit 5 hides the cursor), CL = end line. AL is
// the current mode, which some BIOSes need along with the call.
void pc_int10_set_cursor_shape(uint8_t al_mode, uint8_t start_line, uint8_t end_line);

// INT 10h function 02h: DH = row, DL = column (0-based) on page BH.
void pc_int10_set_cursor_pos(uint8_t page, uint8_t row, uint8_t column);

// INT 10h function 03h on page BH: DH, DL = row, column; CH, CL = start, end line.
struct pc_video_cursor_info {
    uint8_t row;
    uint8_t column;
    uint8_t start_line;
    uint8_t end_line;
};
pc_video_cursor_info pc_int10_get_cursor(uint8_t page);

// INT 21h AX=2B02h, CX=4445h, DX=5351h: DESQview's shadow video buffer request. BX and DX
// come back changed only when DESQview answers; no DESQview runs here, so they come back
// as they went in.
void pc_desqview_shadow_buffer(uint16_t *bx, uint16_t *dx);

// INT 21h function 02h, used only for the bell (character 7) by the screen driver: it
// rings the sysop's terminal bell; other characters are not shown anywhere.
void pc_dos_display_output(uint8_t ch);

// The adapter's memory seen at a real-mode address. Both B800h (colour) and B000h (mono)
// reach the same 64 KB of display memory here; NULL for any other address or when less
// than one screen (pc_video_text_bytes) lies between the offset and the end of that
// memory.
uint8_t *pc_video_address(uint16_t segment, uint16_t offset);

// The door is about to use the screen: shows it on the sysop's console when there is one
// (see pc/console.h). True when a local display is drawn.
bool pc_video_open_display(void);
// The last pc_video_open_display drew nothing because the program is not in the
// foreground of the sysop's terminal.
bool pc_video_display_in_background(void);
// The door is done with the screen: the sysop's console is given back as it was, so that
// what the program writes to its standard output or error from here on stays in view.
void pc_video_close_display(void);

// The 80 x rows x 2 bytes (character, attribute) of the page being displayed.
uint8_t *pc_video_memory(void);

constexpr int pc_video_columns = 80;
// Mode 3's rows; a taller text mode (below) has up to pc_video_max_rows.
constexpr int pc_video_rows = 25;
constexpr int pc_video_max_rows = 255;
constexpr int pc_video_screen_bytes = pc_video_columns * pc_video_rows * 2;
constexpr int pc_video_memory_bytes = 65536;

// The text mode's rows, as the BIOS keeps them (0040h:0084h holds rows - 1): 25 unless
// a taller text mode was set.
int pc_video_text_rows(void);
// Sets a colour text mode of 80 columns and `rows` rows (25 to pc_video_max_rows; an
// adapter's taller text modes, a smaller character cell on the same screen). The cells
// of the rows both modes have are kept, the others blank; the cursor stays on the
// screen. Mode 3 itself (function 00h) is 25 rows again.
void pc_video_set_text_rows(int rows);
// The bytes of one screen in the text mode now.
inline int pc_video_text_bytes(void) { return pc_video_columns * pc_video_text_rows() * 2; }

// ---- For the console and for tests --------------------------------------------------
// The cursor of the displayed page as the sysop sees it: position and whether it shows
// (start line bit 5 clear and the position on the screen).
struct pc_video_cursor_view {
    int row;
    int column;
    bool visible;
};
pc_video_cursor_view pc_video_visible_cursor(void);

// Selects the displayed page (INT 10h function 05h), for tests of page handling.
void pc_video_select_page(uint8_t page);

// Number of bells rung through pc_dos_display_output since start.
unsigned pc_video_bell_count(void);

// Counters of the services called, so a test can check the driver's use of the BIOS.
struct pc_video_call_counts {
    unsigned get_mode;
    unsigned set_mode;
    unsigned set_cursor_shape;
    unsigned set_cursor_pos;
    unsigned get_cursor;
    unsigned desqview_shadow;
};
pc_video_call_counts pc_video_calls(void);

// Puts the adapter back as at power-on: mode 3, page 0, blank memory, counters zero.
void pc_video_reset(void);

// Called with every bell rung, so the console can pass it on (NULL for none).
void pc_video_set_bell_hook(void (*hook)(void));
