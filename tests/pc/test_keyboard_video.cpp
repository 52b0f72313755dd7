// The BIOS keyboard buffer and the video adapter of the virtual PC.
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

// Checks the keyboard queue and the text screen through the calls a program would make, with keys
// pushed in from the host side and display memory read and written directly. Both devices are
// global state that outlives a test, and there is no fixture to restore it. The keyboard tests
// therefore take out every key they put in, and video tests set the mode, the cursor or the whole
// adapter themselves where they depend on it.
TEST(Keyboard, KeysComeOutInOrderWithTheShiftTheyWerePressedWith)
{
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
    ASSERT_TRUE(pc_keyboard_push(0x3B00));
    ASSERT_TRUE(pc_keyboard_push(0x4800, pc_shift_left));
    ASSERT_TRUE(pc_keyboard_push(0x1E61));
    uint16_t wCode = 0;
    ASSERT_TRUE(pc_int16_key_waiting(&wCode));
    EXPECT_EQ(wCode, 0x3B00);
    ASSERT_TRUE(pc_int16_key_waiting(&wCode));   // peeking leaves it there
    EXPECT_EQ(pc_int16_read_key(), 0x3B00);
    EXPECT_EQ(pc_int16_shift_state(), 0);
    EXPECT_EQ(pc_int16_read_key(), 0x4800);
    // The shift state follows the key last read, not the one last pushed: it is left shift for
    // 0x4800 and zero again after 0x1E61.
    EXPECT_EQ(pc_int16_shift_state(), pc_shift_left);
    EXPECT_EQ(pc_int16_read_key(), 0x1E61);
    EXPECT_EQ(pc_int16_shift_state(), 0);
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
}

TEST(Keyboard, AFullBufferDropsTheNewKey)
{
    for (int i = 0; i < pc_keyboard_capacity; ++i)
        ASSERT_TRUE(pc_keyboard_push(static_cast<uint16_t>(0x1000 + i)));
    EXPECT_EQ(pc_keyboard_room(), 0);
    EXPECT_FALSE(pc_keyboard_push(0x2000));
    // Reading every code back in order shows that the refused 0x2000 replaced none of the waiting
    // keys.
    for (int i = 0; i < pc_keyboard_capacity; ++i)
        EXPECT_EQ(pc_int16_read_key(), 0x1000 + i);
    EXPECT_EQ(pc_keyboard_room(), pc_keyboard_capacity);
}

int nIdleCalls = 0;
void PushOnThirdIdle()
{
    // Testing for equality makes the hook push a single key, however many idle calls follow.
    if (++nIdleCalls == 3)
        pc_keyboard_push(0x011B);
}

TEST(Keyboard, ReadingWithNoKeyWaitsThroughTheIdleCall)
{
    pc_clock_use_virtual(1700000000);
    pc_idle_add_hook(PushOnThirdIdle);
    // The read finds no key and idles until one arrives; the third idle call supplies it. The hook
    // has to be in place first, or nothing here would end the wait.
    EXPECT_EQ(pc_int16_read_key(), 0x011B);
    EXPECT_EQ(nIdleCalls, 3);
    pc_idle_remove_hook(PushOnThirdIdle);
}

TEST(Video, SettingAModeClearsAndHomesTheCursor)
{
    uint8_t *pMemory = pc_video_memory();
    pMemory[0] = 'x';
    pMemory[1] = 0x4E;
    pc_int10_set_cursor_pos(0, 10, 20);
    pc_int10_set_mode(0x83);   // bit 7: keep the memory
    EXPECT_EQ(pMemory[0], 'x');
    // The mode reads back with bit 7 still in it.
    EXPECT_EQ(pc_int10_get_mode().mode, 0x83);
    pc_int10_set_mode(7);
    EXPECT_EQ(pMemory[0], ' ');
    // A cell is a character byte followed by an attribute byte, and clearing writes both: a blank
    // and 0x07, replacing the 0x4E set above.
    EXPECT_EQ(pMemory[1], 0x07);
    pc_video_mode_info Mode = pc_int10_get_mode();
    EXPECT_EQ(Mode.mode, 7);
    EXPECT_EQ(Mode.columns, 80);
    EXPECT_EQ(Mode.page, 0);
    pc_video_cursor_info Cursor = pc_int10_get_cursor(0);
    EXPECT_EQ(Cursor.row, 0);
    EXPECT_EQ(Cursor.column, 0);
    EXPECT_EQ(Cursor.start_line, 11);
}

TEST(Video, AddressesMapOntoDisplayMemoryOnly)
{
    EXPECT_EQ(pc_video_address(0xB800, 0), pc_video_memory());
    // Segments 0xB000 and 0xB800 both lead to the start of the same memory.
    EXPECT_EQ(pc_video_address(0xB000, 4000), pc_video_memory() + 4000);
    EXPECT_EQ(pc_video_address(0xA000, 0), nullptr);
    // A 25-row screen takes 80 * 25 * 2 = 4000 bytes. This is the last offset with a whole screen
    // behind it; one byte further gives null.
    EXPECT_NE(pc_video_address(0xB800, pc_video_memory_bytes - 4000), nullptr);
    EXPECT_EQ(pc_video_address(0xB800, pc_video_memory_bytes - 3999), nullptr);
    uint16_t wBX = 0, wDX = 0x5351;
    pc_desqview_shadow_buffer(&wBX, &wDX);
    EXPECT_EQ(wBX, 0);
    EXPECT_EQ(wDX, 0x5351);
}

TEST(Video, ATallerTextModeKeepsTheRowsBothHave)
{
    pc_video_reset();
    uint8_t *pMemory = pc_video_memory();
    pMemory[0] = 'a';
    // A row is 80 cells of two bytes, 160 in all, so this is the first cell of row 24, the last
    // row that every tested height has.
    pMemory[24 * 160] = 'b';
    pc_int10_set_cursor_pos(0, 24, 5);
    struct Case {
        // Heights are held between 25 and 255: 300 becomes 255 and 10 becomes 25.
        int asked, rows;
    } const cases[] = {{50, 50}, {255, 255}, {300, 255}, {40, 40}, {10, 25}};
    for (const Case &c : cases) {
        pc_video_set_text_rows(c.asked);
        EXPECT_EQ(pc_video_text_rows(), c.rows) << c.asked;
        EXPECT_EQ(pc_video_text_bytes(), c.rows * 160) << c.asked;
        EXPECT_EQ(pc_video_memory()[0], 'a') << c.asked;
        EXPECT_EQ(pc_video_memory()[24 * 160], 'b') << c.asked;
        // The address limit moves with the height: at 50 rows a screen is 8000 bytes, so an offset
        // 7999 bytes before the end is refused.
        EXPECT_EQ(pc_video_address(0xB800, uint16_t(pc_video_memory_bytes - c.rows * 160 + 1)), nullptr);
    }
    // Going down to 25 and up again: what was below row 25 is blank.
    pc_video_memory()[30 * 160] = 'c';
    pc_video_set_text_rows(25);
    pc_video_set_text_rows(40);
    EXPECT_EQ(pc_video_memory()[30 * 160], ' ');
    // The cursor on the screen's last row shows; one row below it does not; a mode set
    // is 25 rows again.
    pc_int10_set_cursor_pos(0, 39, 0);
    EXPECT_TRUE(pc_video_visible_cursor().visible);
    pc_int10_set_cursor_pos(0, 40, 0);
    EXPECT_FALSE(pc_video_visible_cursor().visible);
    // The cursor was left on row 40, so shrinking to rows 0 to 29 has to pull it up to 29.
    pc_video_set_text_rows(30);
    EXPECT_EQ(pc_int10_get_cursor(0).row, 29) << "kept on the screen";
    pc_int10_set_mode(3);
    EXPECT_EQ(pc_video_text_rows(), 25);
    // Puts the adapter back for the tests after this one, which count on row 25 being off the
    // screen.
    pc_video_reset();
}

TEST(Video, TheCursorShowsUnlessHiddenOrOffTheScreen)
{
    pc_int10_set_cursor_pos(0, 24, 79);
    EXPECT_TRUE(pc_video_visible_cursor().visible);
    pc_int10_set_cursor_pos(0, 25, 80);
    EXPECT_FALSE(pc_video_visible_cursor().visible);
    pc_int10_set_cursor_pos(0, 3, 4);
    // 0x26 is 0x06 with bit 5 set, and that bit hides the cursor. Setting 0x06 shows it again at
    // the same row and column.
    pc_int10_set_cursor_shape(3, 0x26, 7);
    EXPECT_FALSE(pc_video_visible_cursor().visible);
    pc_int10_set_cursor_shape(3, 0x06, 7);
    pc_video_cursor_view View = pc_video_visible_cursor();
    EXPECT_TRUE(View.visible);
    EXPECT_EQ(View.row, 3);
    EXPECT_EQ(View.column, 4);
}

TEST(Video, OnlyTheBellIsHeard)
{
    // The count runs on across tests, so only the difference is compared.
    const unsigned nBefore = pc_video_bell_count();
    pc_dos_display_output('A');
    EXPECT_EQ(pc_video_bell_count(), nBefore);
    pc_dos_display_output(7);
    EXPECT_EQ(pc_video_bell_count(), nBefore + 1);
}

}   // namespace
