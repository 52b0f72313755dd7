/*
 * Reads and fills the text screen directly in the virtual PC's video memory. The reading functions
 * go through cell, which turns 1-based positions into an address and relies on callers to stay
 * within the screen.
 */
#include "vpc_screen.h"

#include "pc/video.h"

namespace {
const uint8_t *cell(int column, int row)
{
    // A row takes 160 bytes and a cell 2, so column 3 of row 2 is at offset 160 + 4 = 164.
    return pc_video_memory() + (row - 1) * 160 + (column - 1) * 2;
}
}   // namespace

std::string vpc_screen_text(int column, int row, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text.push_back(static_cast<char>(cell(column + i, row)[0]));
    return text;
}

std::string vpc_screen_row(int row)
{
    std::string text = vpc_screen_text(1, row, 80);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

uint8_t vpc_screen_char(int column, int row)
{
    return cell(column, row)[0];
}

uint8_t vpc_screen_attr(int column, int row)
{
    return cell(column, row)[1];
}

void vpc_screen_fill_pattern(void)
{
    uint8_t *memory = pc_video_memory();
    for (int i = 0; i < 2000; ++i) {
        // Characters run from '!' to 'z', so no cell is blank. The cell one row down is 80 steps
        // on, which is no multiple of 90 or 127, so it differs too.
        memory[i * 2] = static_cast<uint8_t>('!' + i % 90);
        memory[i * 2 + 1] = static_cast<uint8_t>(1 + i % 127);
    }
}

vpc_screen_cursor vpc_screen_hardware_cursor(void)
{
    pc_video_cursor_view view = pc_video_visible_cursor();
    return {view.column + 1, view.row + 1, view.visible};
}
