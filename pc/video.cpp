// The virtual text-mode adapter behind INT 10h.
#include "pc/video.h"

#include <array>
#include <cstring>

#include "pc/console.h"

namespace {

// Models the adapter as one VideoState, reached through video(): 64 KB of display memory, the
// mode, the row count, the displayed page and a cursor for each of eight pages. The INT 10h
// functions change or report that state and count their calls, while pc_video_address and
// pc_video_memory hand out pointers straight into its memory, so a cell written through one is
// seen through the other. Page size follows the row count, so changing the rows also moves where
// later pages begin.
struct VideoState {
    std::array<uint8_t, pc_video_memory_bytes> memory;
    uint8_t mode = 3;
    int rows = pc_video_rows;
    uint8_t page = 0;
    std::array<uint8_t, 8> cursor_row{};
    std::array<uint8_t, 8> cursor_column{};
    uint8_t start_line = 6;
    uint8_t end_line = 7;
    unsigned bells = 0;
    pc_video_call_counts calls{};
    void (*bell_hook)(void) = nullptr;
};

VideoState &video()
{
    // Built on first use, so a caller running during static initialisation still finds it ready.
    // The fill is needed because the memory member has no initialiser of its own.
    static VideoState state = [] {
        VideoState s;
        for (size_t i = 0; i < s.memory.size(); i += 2) {
            s.memory[i] = ' ';
            s.memory[i + 1] = 0x07;
        }
        return s;
    }();
    return state;
}

void blank_memory(VideoState &s)
{
    for (size_t i = 0; i < s.memory.size(); i += 2) {
        s.memory[i] = ' ';
        s.memory[i + 1] = 0x07;
    }
}

}  // namespace

pc_video_mode_info pc_int10_get_mode(void)
{
    VideoState &s = video();
    ++s.calls.get_mode;
    return {s.mode, 80, s.page};
}

void pc_int10_set_mode(uint8_t mode)
{
    VideoState &s = video();
    ++s.calls.set_mode;
    // Bit 7 spares only the memory; rows, page, cursors and shape are reset either way.
    if ((mode & 0x80) == 0)
        blank_memory(s);
    s.mode = mode;  // function 0Fh reports bit 7 as it was set
    s.rows = pc_video_rows;
    s.page = 0;
    s.cursor_row.fill(0);
    s.cursor_column.fill(0);
    // Mono text has a 14-line character cell; colour text an 8-line one.
    s.start_line = (mode & 0x7F) == 7 ? 11 : 6;
    s.end_line = (mode & 0x7F) == 7 ? 12 : 7;
}

void pc_int10_set_cursor_shape(uint8_t al_mode, uint8_t start_line, uint8_t end_line)
{
    (void)al_mode;
    VideoState &s = video();
    ++s.calls.set_cursor_shape;
    s.start_line = start_line;
    s.end_line = end_line;
}

void pc_int10_set_cursor_pos(uint8_t page, uint8_t row, uint8_t column)
{
    VideoState &s = video();
    ++s.calls.set_cursor_pos;
    // The mask keeps the index within the eight entries: page 9 lands on page 1.
    s.cursor_row[page & 7] = row;
    s.cursor_column[page & 7] = column;
}

pc_video_cursor_info pc_int10_get_cursor(uint8_t page)
{
    VideoState &s = video();
    ++s.calls.get_cursor;
    return {s.cursor_row[page & 7], s.cursor_column[page & 7], s.start_line, s.end_line};
}

void pc_desqview_shadow_buffer(uint16_t *bx, uint16_t *dx)
{
    (void)bx;
    (void)dx;
    ++video().calls.desqview_shadow;
}

void pc_dos_display_output(uint8_t ch)
{
    VideoState &s = video();
    if (ch != 7)
        return;
    // Counted before the hook runs, and also when no hook is set.
    ++s.bells;
    if (s.bell_hook)
        s.bell_hook();
}

uint8_t *pc_video_address(uint16_t segment, uint16_t offset)
{
    if (segment != 0xB800 && segment != 0xB000)
        return nullptr;
    // A whole screen must fit: at 25 rows it takes 4000 bytes, so 61536 is the last offset
    // accepted.
    if (static_cast<int>(offset) + pc_video_text_bytes() > pc_video_memory_bytes)
        return nullptr;
    return video().memory.data() + offset;
}

bool pc_video_open_display(void)
{
    return pc_console_get().open();
}

bool pc_video_display_in_background(void)
{
    const pc_console &console = pc_console_get();
    return console.in_background != nullptr && console.in_background();
}

void pc_video_close_display(void)
{
    pc_console_get().close();
}

uint8_t *pc_video_memory(void)
{
    VideoState &s = video();
    const size_t bytes = static_cast<size_t>(pc_video_text_bytes());
    size_t offset = static_cast<size_t>(s.page) * bytes;
    // With many rows a later page may not fit: at 255 rows a screen is 40800 bytes, so page 1
    // would end at 81600 and page 0 is shown instead.
    if (offset + bytes > s.memory.size())
        offset = 0;
    return s.memory.data() + offset;
}

pc_video_cursor_view pc_video_visible_cursor(void)
{
    VideoState &s = video();
    int row = s.cursor_row[s.page & 7];
    int column = s.cursor_column[s.page & 7];
    // Positions are stored unchecked, so one off the screen is hidden here.
    bool visible = (s.start_line & 0x20) == 0 && row < s.rows && column < pc_video_columns;
    return {row, column, visible};
}

int pc_video_text_rows(void)
{
    return video().rows;
}

void pc_video_set_text_rows(int rows)
{
    VideoState &s = video();
    if (rows < pc_video_rows) rows = pc_video_rows;
    if (rows > pc_video_max_rows) rows = pc_video_max_rows;
    ++s.calls.set_mode;
    // Page 0 keeps the rows both modes have; what lay below them is blank.
    const size_t kept = static_cast<size_t>(pc_video_columns) * 2 * static_cast<size_t>(rows < s.rows ? rows : s.rows);
    // Going from 25 to 50 rows, or back, keeps 4000 bytes and blanks the rest, other pages
    // included. The old s.rows is needed until this is done.
    for (size_t i = kept; i < s.memory.size(); i += 2) {
        s.memory[i] = ' ';
        s.memory[i + 1] = 0x07;
    }
    s.rows = rows;
    s.mode = 3;
    s.page = 0;
    for (auto &row : s.cursor_row)
        if (row >= rows) row = static_cast<uint8_t>(rows - 1);
}

void pc_video_select_page(uint8_t page)
{
    video().page = page & 7;
}

unsigned pc_video_bell_count(void)
{
    return video().bells;
}

pc_video_call_counts pc_video_calls(void)
{
    return video().calls;
}

void pc_video_reset(void)
{
    VideoState &s = video();
    void (*hook)(void) = s.bell_hook;
    s = VideoState{};
    // The fresh state holds zero bytes, not blank cells.
    blank_memory(s);
    s.bell_hook = hook;
}

void pc_video_set_bell_hook(void (*hook)(void))
{
    video().bell_hook = hook;
}
