// The console's drawing and key intake, on pipes in place of the terminal: what it sends
// for a change, and the keys it hands to the BIOS buffer at the idle call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/host/console.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

// Checks the exact bytes the console sends for changes in video memory, and the BIOS keys it makes
// of terminal input. The first fixture puts pipes in place of the terminal; the second uses a
// pseudo-terminal, because only that has a size to set. Tests write cells or move the BIOS cursor,
// let the console draw with a refresh or the idle call, and read the result with Sent. Sent
// empties what it reads, so a test that is interested in one change calls it first to get rid of
// the opening picture.
class ConsoleDraw : public ::testing::Test {
protected:
    int nKeysIn = -1;      // the test's end of the key pipe
    int nScreenOut = -1;   // the test's end of the drawing pipe

    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_video_reset();
        pc_keyboard_reset();
        int aKeys[2], aScreen[2];
        ASSERT_EQ(pipe(aKeys), 0);
        ASSERT_EQ(pipe(aScreen), 0);
        nKeysIn = aKeys[1];
        nScreenOut = aScreen[0];
        // Without this, the read in Sent would wait for ever once the pipe is empty, instead of
        // ending its loop.
        fcntl(nScreenOut, F_SETFL, O_NONBLOCK);
        ASSERT_TRUE(pc_console_open_on(aKeys[0], aScreen[1]));
    }
    void TearDown() override
    {
        // The console goes first because closing it still writes to the pipe; with the reading end
        // already closed, that write would raise SIGPIPE.
        pc_console_close();
        close(nKeysIn);
        close(nScreenOut);
    }
    std::string Sent()
    {
        std::string szOut;
        char achBuffer[4096];
        ssize_t n;
        while ((n = read(nScreenOut, achBuffer, sizeof(achBuffer))) > 0)
            szOut.append(achBuffer, static_cast<size_t>(n));
        return szOut;
    }
    void Type(const std::string &szBytes)
    {
        ASSERT_EQ(write(nKeysIn, szBytes.data(), szBytes.size()), static_cast<ssize_t>(szBytes.size()));
    }
    // Columns and rows count from 1. A row is 80 cells of 2 bytes, character then attribute, so
    // Cell(10, 5, ...) writes at 4 * 160 + 9 * 2 = 658.
    static void Cell(int nColumn, int nRow, uint8_t btChar, uint8_t btAttr)
    {
        uint8_t *p = pc_video_memory() + (nRow - 1) * 160 + (nColumn - 1) * 2;
        p[0] = btChar;
        p[1] = btAttr;
    }
};

TEST_F(ConsoleDraw, OpeningDrawsEveryCellOnceInTheAlternateScreen)
{
    const std::string szFirst = Sent();
    // Searching backwards from position 0 can match only at the very start, so this says that
    // nothing is sent before the switch to the alternate screen.
    EXPECT_EQ(szFirst.rfind("\x1b[?1049h", 0), 0u);
    size_t nBlanks = 0;
    for (char ch : szFirst.substr(szFirst.find("\x1b[1;1H")))
        nBlanks += ch == ' ';
    // 80 x 25 cells are 2000, and after the reset each is sent as a space.
    EXPECT_GE(nBlanks, 2000u);
    EXPECT_NE(szFirst.find("\x1b[1;1H\x1b[?25h"), std::string::npos);   // cursor home, shown
    pc_console_refresh();
    EXPECT_EQ(Sent(), "");   // nothing changed, nothing sent
}

TEST_F(ConsoleDraw, OnlyChangedCellsAreSent)
{
    Sent();
    Cell(10, 5, 'A', 0x1E);
    pc_console_refresh();
    // Attribute 0x1E is foreground 14, bright yellow (93), on background 1, blue (44). The cursor
    // is hidden while drawing, then the colours are reset and the cursor goes back to its BIOS
    // position.
    EXPECT_EQ(Sent(), "\x1b[?25l\x1b[5;10H\x1b[0;93;44mA\x1b[0m\x1b[1;1H\x1b[?25h");

    // Neighbours go in one run; a glyph goes as UTF-8; an unchanged attribute is not resent.
    Cell(1, 25, 0xC4, 0x07);
    Cell(2, 25, 0xB7, 0x07);
    Cell(80, 1, 0x01, 0x9C);
    pc_console_refresh();
    // The output goes down the screen, not in the order of the writes, so row 1 comes before row
    // 25. In 0x9C the top bit is blink (5), the background blue (44) and the foreground bright red
    // (91).
    EXPECT_EQ(Sent(), "\x1b[?25l\x1b[1;80H\x1b[0;91;44;5m\u263A"
                      "\x1b[25;1H\x1b[0;37;40m\u2500\u2556\x1b[0m\x1b[1;1H\x1b[?25h");
}

TEST_F(ConsoleDraw, TheCursorFollowsTheBios)
{
    Sent();
    // The BIOS counts rows and columns from 0 and the terminal from 1, so 19, 59 becomes 20;60. No
    // cell has changed, so only the cursor is sent.
    pc_int10_set_cursor_pos(0, 19, 59);
    pc_console_refresh();
    EXPECT_EQ(Sent(), "\x1b[20;60H\x1b[?25h");
    pc_int10_set_cursor_shape(3, 0x26, 7);
    pc_console_refresh();
    EXPECT_EQ(Sent(), "\x1b[?25l");
}

TEST_F(ConsoleDraw, TheIdleCallDrawsAndTakesKeys)
{
    Sent();
    Cell(1, 1, 'z', 0x07);
    // Four keys in one write: F1, a plain "a", Shift+Up and Page Down. They must come apart into
    // the four codes below, scan code in the high byte and character in the low one.
    Type("\x1bOPa\x1b[1;2A\x1b[6~");
    pc_dos_idle();
    EXPECT_NE(Sent().find('z'), std::string::npos);
    const uint16_t awWant[] = {0x3B00, 0x1E61, 0x4800, 0x5100};
    const uint8_t abtShift[] = {0, 0, pc_shift_left, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(pc_int16_key_waiting(nullptr));
        EXPECT_EQ(pc_int16_read_key(), awWant[i]);
        // The shift state belongs to the key just read, so it has to be asked for after each read:
        // it is set for Shift+Up and gone again for the next key.
        EXPECT_EQ(pc_int16_shift_state(), abtShift[i]);
    }
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
}

TEST_F(ConsoleDraw, KeysWaitWhileTheBiosBufferIsFull)
{
    Type(std::string(20, 'k'));
    pc_dos_idle();
    EXPECT_EQ(pc_keyboard_room(), 0);
    for (int i = 0; i < pc_keyboard_capacity; ++i)
        pc_int16_read_key();
    pc_dos_idle();
    // The buffer holds 15 keys, so 20 - 15 = 5 stay behind at the first idle call and come in at
    // the second, in the room that the reads have made.
    EXPECT_EQ(pc_keyboard_room(), pc_keyboard_capacity - 5);
}

TEST_F(ConsoleDraw, BellAndClose)
{
    Sent();
    pc_dos_display_output(7);
    EXPECT_EQ(Sent(), "\a");
    // Puts the terminal back: colours reset, line wrap on, cursor shown, alternate screen left.
    // TearDown closes the console once more, so a second close has to be allowed.
    pc_console_close();
    EXPECT_FALSE(pc_console_active());
    EXPECT_EQ(Sent(), "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
    Cell(1, 1, 'q', 0x07);
    pc_console_refresh();   // closed: nothing more is drawn
    EXPECT_EQ(Sent(), "");
}

// A terminal smaller than the screen: a pseudo-terminal of that size.
class ConsoleOnASmallTerminal : public ::testing::Test {
protected:
    int nMaster = -1;

    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_video_reset();
        pc_keyboard_reset();
    }
    void TearDown() override
    {
        pc_console_close();
        // The status text is kept outside the fixture and would otherwise show up in the next
        // test.
        pc_console_set_status(0, "");
        if (nMaster >= 0) close(nMaster);
    }
    void Open(int nColumns, int nRows)
    {
        nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(nMaster, 0);
        ASSERT_EQ(grantpt(nMaster), 0);
        ASSERT_EQ(unlockpt(nMaster), 0);
        winsize Size{};
        Size.ws_row = static_cast<unsigned short>(nRows);
        Size.ws_col = static_cast<unsigned short>(nColumns);
        // The size must be in place before the console is opened on the slave end, since its first
        // picture is already laid out for it.
        ASSERT_EQ(ioctl(nMaster, TIOCSWINSZ, &Size), 0);
        const int nSlave = open(ptsname(nMaster), O_RDWR | O_NOCTTY);
        ASSERT_GE(nSlave, 0);
        fcntl(nMaster, F_SETFL, O_NONBLOCK);
        ASSERT_TRUE(pc_console_open_on(nSlave, dup(nSlave)));
    }
    std::string Sent()
    {
        std::string szOut;
        char achBuffer[4096];
        ssize_t n;
        while ((n = read(nMaster, achBuffer, sizeof(achBuffer))) > 0)
            szOut.append(achBuffer, static_cast<size_t>(n));
        return szOut;
    }
    // The terminal row and column text was drawn at: the last cursor move before it and
    // the characters drawn from there.
    static std::pair<int, int> DrawnAt(const std::string &szOut, const std::string &szText)
    {
        // Takes the last place the text was drawn. No capital H may stand between the cursor move
        // and the text, because the nearest one before it is read as the end of the move. A text
        // that isn't found gives row 0, column 0, which no real position has.
        const size_t nAt = szOut.rfind(szText);
        if (nAt == std::string::npos) return {0, 0};
        const size_t nEnd = szOut.rfind('H', nAt);
        const size_t nMove = szOut.rfind("\x1b[", nEnd);
        int nRow = 0, nColumn = 0;
        std::sscanf(szOut.c_str() + nMove, "\x1b[%d;%dH", &nRow, &nColumn);
        for (size_t i = nEnd + 1; i < nAt; ++i) {
            // Skips an escape sequence without counting columns. It ends at a byte from 0x40 to
            // 0x7E; "[" lies in that range but only opens the sequence, so it is left out.
            if (szOut[i] == '\x1b') {
                while (i < nAt && !(szOut[i] >= 0x40 && szOut[i] <= 0x7E && szOut[i] != '[')) ++i;
                continue;
            }
            // UTF-8 continuation bytes take no column of their own: a line-drawing glyph is three
            // bytes but moves the column on by one.
            if ((static_cast<unsigned char>(szOut[i]) & 0xC0) != 0x80) ++nColumn;
        }
        return {nRow, nColumn};
    }
    static void Text(int nColumn, int nRow, const std::string &szText, uint8_t btAttr = 0x07)
    {
        for (size_t i = 0; i < szText.size(); ++i) {
            uint8_t *p = pc_video_memory() + (nRow - 1) * 160 + (nColumn - 1 + int(i)) * 2;
            p[0] = static_cast<uint8_t>(szText[i]);
            p[1] = btAttr;
        }
    }
};

TEST_F(ConsoleOnASmallTerminal, TheRowsAroundTheCursorAndBothStatusRows)
{
    Text(1, 23, "bottom");
    Text(1, 24, "first status row", 0x70);
    Text(1, 25, "second status row", 0x70);
    pc_console_set_status(2, "60 mins  (F9)=Help  Ada");
    // Row 22 from 0 is screen row 23. With 22 rows for text the view has to start at row 2, which
    // puts "bottom" on terminal row 22 and the cursor at 22;4.
    pc_int10_set_cursor_pos(0, 22, 3);
    Open(80, 24);
    const std::string szOut = Sent();
    // 22 rows of text (rows 2 to 23 of the screen), the status line on rows 23 and 24.
    EXPECT_EQ(DrawnAt(szOut, "bottom"), std::make_pair(22, 1));
    EXPECT_EQ(DrawnAt(szOut, "first status row"), std::make_pair(23, 1));
    EXPECT_EQ(DrawnAt(szOut, "second status row"), std::make_pair(24, 1));
    EXPECT_TRUE(szOut.ends_with("\x1b[22;4H\x1b[?25h")) << "the cursor shows on its cell";
    // The cursor going up to the first row brings the view back up.
    Text(1, 1, "top_row");
    // The view moves up to rows 1 to 22, so the first row is on the terminal again.
    pc_int10_set_cursor_pos(0, 0, 0);
    pc_console_refresh();
    const std::string szAgain = Sent();
    EXPECT_EQ(DrawnAt(szAgain, "top_row"), std::make_pair(1, 1));
    EXPECT_TRUE(szAgain.ends_with("\x1b[1;1H\x1b[?25h"));
}

TEST_F(ConsoleOnASmallTerminal, ANarrowOneFollowsTheCursorAcrossAndHasTheStatusInOneRow)
{
    Text(1, 10, "left");
    Text(66, 10, "right");
    Text(1, 24, "first status row", 0x70);
    pc_console_set_status(2, "60 mins  (F9)=Help  Ada");
    // Column 69 from 0 is screen column 70. A width of 60 then shows columns 11 to 70: "right" at
    // 66 is drawn at 56, the cursor stands at 60, and "left" in columns 1 to 4 is out of view.
    pc_int10_set_cursor_pos(0, 9, 69);
    Open(60, 20);
    const std::string szOut = Sent();
    EXPECT_EQ(DrawnAt(szOut, "60 mins  (F9)=Help  Ada"), std::make_pair(20, 1));
    EXPECT_EQ(szOut.find("first status row"), std::string::npos) << "not cut: left out";
    EXPECT_EQ(szOut.find("left"), std::string::npos);
    EXPECT_EQ(DrawnAt(szOut, "right"), std::make_pair(10, 56));
    EXPECT_TRUE(szOut.ends_with("\x1b[10;60H\x1b[?25h"));
}

TEST_F(ConsoleOnASmallTerminal, ATinyOneSaysSoAndDrawsWhatFits)
{
    Text(1, 1, "header");
    Open(30, 8);
    const std::string szOut = Sent();
    // The message is cut to the 30 columns there are, in the middle of the size it names. It takes
    // the first row, so the screen's own first row moves down to the second.
    EXPECT_EQ(DrawnAt(szOut, "Console 30 x 8 is too small: 4"), std::make_pair(1, 1));
    EXPECT_EQ(DrawnAt(szOut, "header"), std::make_pair(2, 1));
}

}   // namespace
