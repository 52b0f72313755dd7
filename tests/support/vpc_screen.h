// Helpers for tests that look at the sysop's screen on the virtual PC: the displayed
// video memory read as text and attributes (1-based absolute rows and columns).
#pragma once

#include <cstdint>
#include <string>

// The character codes of count cells from (column, row), as a byte string.
std::string vpc_screen_text(int column, int row, int count);
// A whole row of the displayed screen with trailing blanks removed.
std::string vpc_screen_row(int row);
uint8_t vpc_screen_char(int column, int row);
uint8_t vpc_screen_attr(int column, int row);
// Fills the displayed screen with a pattern in which every cell differs from its
// neighbours in character and attribute, so a misplaced copy or restore shows.
void vpc_screen_fill_pattern(void);
// The hardware cursor as the sysop sees it, 1-based.
struct vpc_screen_cursor {
    int column;
    int row;
    bool visible;
};
vpc_screen_cursor vpc_screen_hardware_cursor(void);
