// The ANSI/AVATAR interpreter on the local screen (with what reaches the caller) and on
// a separate cell array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/emulation/ptemu.h"
#include "kit/kernel/ptinque.h"
#include "kit/screen/ptscrn.h"
#include "pc/clock.h"
#include "support/vline.h"
#include "support/vpc_terminal.h"

namespace {

// Fixture for the local screen. SetUp() starts a terminal whose outgoing bytes land in line, so a
// test can compare what the screen shows with what the caller received. Columns and rows count
// from 1 in all helpers, column first, while the ANSI and AVATAR position codes name the row
// first.
class EmuTest : public ::testing::Test {
protected:
    VLine line;

    void SetUp() override
    {
        vpc_terminal_start(&line, VpcTerm::kAvatar);
        // With this FALSE the user information codes are replaced by their text; two tests set it
        // TRUE to have the same bytes treated as ordinary characters.
        pt_control.pt_no_ra_codes = FALSE;
        PTScrnSetAttribute(0x07);
    }
    void TearDown() override { vpc_terminal_stop(); }

    // Each call hands over only what was sent since the previous call, which is what lets a loop
    // compare the output case by case.
    std::string Sent() { return vline_take_sent(&line); }
    // A text with a NUL in it (an AVATAR argument) goes byte by byte, as NUL ends a text.
    static void Emu(const std::string &bytes)
    {
        if (bytes.find('\0') == std::string::npos) {
            PTEmuInterpret(bytes.c_str(), TRUE);
            return;
        }
        for (char ch : bytes)
            pt_emulate(ch);
    }
    // A cell is two bytes, the character and then its attribute, with 80 cells to a row. Column 10
    // of row 3 is cell 2 * 80 + 9 = 169, so its character is at byte 338 and its attribute at 339.
    static char Char(int nColumn, int nRow) { return vpc_terminal_cells()[((nRow - 1) * 80 + nColumn - 1) * 2]; }
    static BYTE Attr(int nColumn, int nRow)
    {
        return static_cast<BYTE>(vpc_terminal_cells()[((nRow - 1) * 80 + nColumn - 1) * 2 + 1]);
    }
    static std::string Row(int nRow)
    {
        std::string cells = vpc_terminal_cells();
        std::string text;
        for (int i = 0; i < 80; ++i) {
            char ch = cells[((nRow - 1) * 80 + i) * 2];
            text += ch == '\0' ? ' ' : ch;
        }
        // Trailing blanks go, so a cleared row compares equal to "" and a row of 79 letters to
        // just those letters. Spaces at the end of a row therefore can't be tested with Row().
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    static std::pair<int, int> Cursor()
    {
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        return {Info.btCursorColumn, Info.btCursorRow};
    }
    static BYTE Attribute()
    {
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        return Info.btAttribute;
    }
    // Rows 1 to 12 each full of their own letter.
    void FillRows()
    {
        // The text stops at column 79 and leaves column 80 alone. The PTScrn calls change the
        // local screen only, so filling adds nothing to Sent().
        for (int nRow = 1; nRow <= 12; ++nRow) {
            PTScrnSetCursorPos(1, static_cast<BYTE>(nRow));
            PTScrnDisplayString(std::string(79, static_cast<char>('A' + nRow - 1)).c_str());
        }
        PTScrnSetCursorPos(1, 1);
    }
};

TEST_F(EmuTest, ClearScreenAndEraseCodes)
{
    // Each erase from (10, 3) or (10, row), as the caller's terminal does it.
    struct Case {
        const char *pszCode;
        int nRow;
        std::vector<std::string> rows;   // rows 1 to 5 afterwards
        bool bBelowCleared;              // the rows below them too
    };
    const std::string A(79, 'A'), B(79, 'B'), C(79, 'C'), D(79, 'D'), E(79, 'E');
    // Kept9 is what stands left of the cursor in column 10. Blank10 is one longer because erasing
    // up to the cursor takes the cursor's own cell too: 10 blanks and 69 letters make up the 79.
    const std::string Kept9(9, 'C'), Blank10(10, ' ');
    const Case aCases[] = {
        {"\x1b[J", 3, {A, B, Kept9, "", ""}, true},
        {"\x1b[0J", 3, {A, B, Kept9, "", ""}, true},
        {"\x1b[1J", 3, {"", "", Blank10 + std::string(69, 'C'), D, E}, false},
        {"\x1b[K", 3, {A, B, Kept9, D, E}, false},
        {"\x1b[0K", 3, {A, B, Kept9, D, E}, false},
        {"\x1b[1K", 3, {A, B, Blank10 + std::string(69, 'C'), D, E}, false},
        {"\x1b[2K", 3, {A, B, "", D, E}, false},
    };
    for (const Case &c : aCases) {
        // The previous case has erased part of the screen, so each one starts from full rows.
        FillRows();
        PTScrnSetCursorPos(10, static_cast<BYTE>(c.nRow));
        Emu(c.pszCode);
        for (int nRow = 1; nRow <= 5; ++nRow)
            EXPECT_EQ(Row(nRow), c.rows[nRow - 1]) << c.pszCode + 1 << " row " << nRow;
        // These erases must leave the cursor where it was. The message skips the first byte of the
        // code, the ESC, to stay printable.
        EXPECT_EQ(Cursor(), std::make_pair(10, c.nRow)) << c.pszCode + 1;
        // Row 12 stands for everything below the five listed rows: only the erase to the end of
        // the screen may reach it.
        EXPECT_EQ(Row(12), c.bBelowCleared ? std::string() : std::string(79, 'L')) << c.pszCode + 1;
    }

    FillRows();
    Emu("\x1b[2J");
    for (int nRow = 1; nRow <= 12; ++nRow)
        EXPECT_EQ(Row(nRow), "") << nRow;
    // Unlike the partial erases, ESC[2J also takes the cursor to the top left corner.
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
    // Every byte went to the caller unchanged.
    EXPECT_EQ(Sent(), "\x1b[J\x1b[0J\x1b[1J\x1b[K\x1b[0K\x1b[1K\x1b[2K\x1b[2J");
}

TEST_F(EmuTest, ColourCodes)
{
    // bExact: the caller's colour follows from the one the kit knew; otherwise the kit
    // no longer knows it and says so (-1), so that its next colour goes out in full.
    // clang-format off
    struct Case {
        BYTE btBefore;
        const char *pszCodes;
        // ANSI and the attribute byte number the colours differently: red is 1 in ANSI but 4 here,
        // blue 4 but 1. So ESC[1;31m on 0x17 keeps background 1, sets foreground 4 and adds the
        // bright bit 0x08, giving 0x1C. ESC[7m swaps the two halves, 0x1E to 0xE1. The parameters
        // of 38;5;n and 48;2;r;g;b are skipped as a group, so the 41 after 196 still sets the
        // background, giving 0x47.
        BYTE btAfter;
        bool bExact;
    } const cases[] = {
        {0x07, "\x1b[1;31m", 0x0C, true},  {0x17, "\x1b[1;31m", 0x1C, true},
        {0x4E, "\x1b[0m", 0x07, false},    {0x4E, "\x1b[m", 0x07, false},
        {0x0C, "\x1b[2m", 0x04, false},    {0x07, "\x1b[4m", 0x01, false},
        {0x07, "\x1b[5m", 0x87, true},     {0x1E, "\x1b[7m", 0xE1, false},
        {0x1E, "\x1b[8m", 0x11, false},    {0x8F, "\x1b[44m", 0x9F, true},
        {0x07, "\x1b[32;40m", 0x02, true}, {0x07, "\x1b[36;41m", 0x43, true},
        {0x07, "\x1b[99;3m", 0x07, false}, {0x8F, "\x1b[22;25m", 0x07, false},
        {0x07, "\x1b[93;104m", 0x1E, false}, {0x1E, "\x1b[39;49m", 0x0F, false},
        {0x07, "\x1b[38;5;196;41m", 0x47, false}, {0x07, "\x1b[48;2;1;2;3;32m", 0x02, false},
        {0x07, "\x1b[0;1;0;1;0;1;0;1;0;1;0;1;0;34;43m", 0x61, false},
    };
    // clang-format on
    for (const auto &c : cases) {
        PTScrnSetAttribute(c.btBefore);
        // Must match the screen's attribute before each case, as an earlier one may have left it
        // at -1.
        pt_control.pt_cur_attrib = c.btBefore;
        Emu(c.pszCodes);
        EXPECT_EQ(Attribute(), c.btAfter) << c.pszCodes + 1;
        // The unary plus hands EXPECT_EQ a plain int in place of the field itself, so that -1
        // compares and prints as a number.
        EXPECT_EQ(+pt_control.pt_cur_attrib, c.bExact ? c.btAfter : -1) << c.pszCodes + 1;
    }
}

TEST_F(EmuTest, CursorMoves)
{
    // clang-format off
    struct Case {
        const char *pszCodes;
        // Expected position when starting from column 30, row 12. A missing row means 1, but a row
        // given as 0 keeps the current one: ESC[H goes to row 1, ESC[0H stays in row 12. Moves
        // stop at the edges, and the lowest row is 23, so ESC[999;999H ends at column 80, row 23.
        int nColumn, nRow;
    } const cases[] = {
        {"\x1b[10;20H", 20, 10}, {"\x1b[H", 1, 1},      {"\x1b[5H", 1, 5},      {"\x1b[;7H", 7, 1},
        {"\x1b[0H", 1, 12},      {"\x1b[5;0f", 1, 5},   {"\x1b[3A", 30, 9},     {"\x1b[20A", 30, 1},
        {"\x1b[B", 30, 13},      {"\x1b[99B", 30, 23},  {"\x1b[C", 31, 12},     {"\x1b[200C", 80, 12},
        {"\x1b[200D", 1, 12},    {"\x1b[?9h", 1, 1},    {"\x1b[999;999H", 80, 23},
    };
    // clang-format on
    for (const auto &c : cases) {
        PTScrnSetCursorPos(30, 12);
        Emu(c.pszCodes);
        EXPECT_EQ(Cursor(), std::make_pair(c.nColumn, c.nRow)) << c.pszCodes + 1;
    }
    PTScrnSetCursorPos(7, 3);
    // The position saved at column 7, row 3 must survive the move to column 40, row 20.
    Emu("\x1b[s\x1b[20;40H\x1b[u");
    EXPECT_EQ(Cursor(), std::make_pair(7, 3));
}

TEST_F(EmuTest, EveryWellFormedSequenceIsReadWhole)
{
    // Long parameters, many parameters, private modes, intermediate bytes, escapes of
    // two bytes and window titles: none of their bytes reaches either screen.
    for (const char *pszCodes : {"\x1b[1234m", "\x1b[?1049h", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5m",
                                 "\x1b[>0c", "\x1b[!p", "\x1b[2 q", "\x1bX", "\x1b(B", "\x1b#8",
                                 "\x1b]0;title\x07", "\x1b]2;title\x1b\\"}) {
        FillRows();
        PTScrnSetCursorPos(1, 2);
        // Z is a marker. It stands in column 1 with 78 letters B after it only if the sequence
        // printed nothing and did not move the cursor.
        Emu(std::string(pszCodes) + "Z");
        EXPECT_EQ(Row(2), "Z" + std::string(78, 'B')) << pszCodes + 1;
    }
    PTScrnSetCursorPos(1, 3);
    // The colour codes above may have left any attribute; 0x07 has the bright bit clear, so the
    // check below can see it being set.
    PTScrnSetAttribute(0x07);
    Emu("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;1mQ");   // an eleventh parameter is still acted on
    EXPECT_EQ(Attr(1, 3) & 0x08, 0x08);

    // A control inside a sequence is carried out; CAN ends it; ESC begins another.
    PTScrnSetCursorPos(5, 4);
    Emu("\x1b[2\rK");
    EXPECT_EQ(Row(4), "") << "the CR went first, then ESC[2K";
    // CAN drops ESC[3, so A prints in column 1. The second ESC drops the unfinished ESC[ before
    // it, and ESC[C steps over column 2, so B lands in column 3 and the row begins "AEBE".
    PTScrnSetCursorPos(1, 5);
    // clang-format off
    Emu("\x1b[3\x18" "A\x1b[\x1b[CB");
    // clang-format on
    EXPECT_EQ(Row(5).substr(0, 4), "A" + std::string(1, 'E') + "B" + std::string(1, 'E'));
}

TEST_F(EmuTest, SaveAndRestoreCursorAndOtherEscapes)
{
    FillRows();
    PTScrnSetCursorPos(7, 3);
    PTScrnSetAttribute(0x1E);
    pt_control.pt_cur_attrib = 0x1E;
    // clang-format off
    Emu("\x1b" "7\x1b[20;40H\x1b[0;31m\x1b" "8X");
    // clang-format on
    EXPECT_EQ(Char(7, 3), 'X');
    EXPECT_EQ(Attr(7, 3), 0x1E) << "ESC 8 brings the attribute back too";
    // ESC[0;31m made the caller's colour unknown to the kit, and ESC 8 does not make it known
    // again, although the local attribute is back at 0x1E.
    EXPECT_EQ(+pt_control.pt_cur_attrib, -1);

    // ESC D goes down and keeps the column: d at column 5, row 6. ESC E goes to the start of the
    // next row: e at column 1, row 7. ESC M goes back up from column 2, so m stands at column 2,
    // row 6.
    PTScrnSetCursorPos(5, 5);
    // clang-format off
    Emu("\x1b" "Dd\x1b" "Ee\x1b" "Mm");
    // clang-format on
    EXPECT_EQ(Char(5, 6), 'd');
    EXPECT_EQ(Char(1, 7), 'e');
    EXPECT_EQ(Char(2, 6), 'm');
    PTScrnSetCursorPos(3, 1);
    // clang-format off
    Emu("\x1b" "M");
    // clang-format on
    EXPECT_EQ(Row(1), "") << "at the top the screen moves down a row";
    EXPECT_EQ(Row(2), std::string(79, 'A'));
    EXPECT_EQ(Cursor(), std::make_pair(3, 1));
}

TEST_F(EmuTest, SequencesSplitAcrossCallsAreCompleted)
{
    // The interpreter has to keep its state between calls. Joined, the pieces are ESC[1;31m and X,
    // an AVATAR move to row 5, column 9 with Y, and a repeat of "-" three times. Each is cut in
    // the middle, even between the digits of 31.
    for (const char *pszPiece : {"\x1b", "[", "1;3", "1", "mX", "\x16", "\x08", "\x05", "\x09Y", "\x19", "-", "\x03"})
        Emu(pszPiece);
    EXPECT_EQ(Char(1, 1), 'X');
    EXPECT_EQ(Attr(1, 1), 0x0C);
    EXPECT_EQ(Row(5), std::string(8, ' ') + "Y---");
}

TEST_F(EmuTest, RepeatCodeShows200Characters)
{
    // The count 0xC8 is 200 and has to be read as unsigned; as a signed char it would be negative.
    // 200 characters fill two rows of 80 and 40 columns of the third.
    Emu("\x19*\xc8");
    EXPECT_EQ(Row(1), std::string(80, '*'));
    EXPECT_EQ(Row(2), std::string(80, '*'));
    EXPECT_EQ(Row(3), std::string(40, '*'));
    EXPECT_EQ(Cursor(), std::make_pair(41, 3));
    // The caller gets the three-byte command, not the 200 characters, and expands it at its own
    // end.
    EXPECT_EQ(Sent(), "\x19*\xc8");
}

TEST_F(EmuTest, PatternRepeat)
{
    // clang-format off
    Emu(std::string("\x16\x19\x83" "ab-" "\x04", 7));
    // clang-format on
    EXPECT_EQ(Row(1), "ab-ab-ab-ab-");
}

TEST_F(EmuTest, ScrollAreaDownByTwo)
{
    FillRows();
    PTScrnSetCursorPos(3, 3);
    Emu(std::string("\x16\x0b\x02\x05\x01\x0a\x50", 7));
    EXPECT_EQ(Row(4), std::string(79, 'D'));
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(7), std::string(79, 'E'));
    EXPECT_EQ(Row(10), std::string(79, 'H'));
    EXPECT_EQ(Row(11), std::string(79, 'K'));
    EXPECT_EQ(Cursor(), std::make_pair(3, 3));
}

TEST_F(EmuTest, ScrollAreaUpAndWholeAreaClears)
{
    FillRows();
    Emu(std::string("\x16\x0a\x01\x02\x0b\x04\x14", 7));   // rows 2 to 4, columns 11 to 20
    EXPECT_EQ(Char(10, 2), 'B');                           // columns outside the area keep their row
    // The index counts from 0, so this is row 2, column 11, the first column of the area. It holds
    // the C that came up from row 3; the next two checks show the emptied bottom row and the
    // untouched column 10 beside it.
    EXPECT_EQ(vpc_terminal_cells()[(1 * 80 + 10) * 2], 'C');
    EXPECT_EQ(vpc_terminal_cells()[(3 * 80 + 10) * 2], ' ');
    EXPECT_EQ(vpc_terminal_cells()[(3 * 80 + 9) * 2], 'D');

    Emu(std::string("\x16\x0a\x00\x06\x01\x07\x50", 7));   // no line count: the area clears
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(7), "");
    EXPECT_EQ(Row(8), std::string(79, 'H'));
    // Nine lines in an area of two rows, 8 and 9: the count must be limited to the height, which
    // leaves the area blank.
    Emu(std::string("\x16\x0b\x09\x08\x01\x09\x50", 7));   // more lines than the area has
    EXPECT_EQ(Row(8), "");
}

TEST_F(EmuTest, ScrollAreasOutsideTheScreenAreClipped)
{
    FillRows();
    // Top is 11, left 0, and bottom and right 255. Left counts as column 1 and the far edges are
    // cut to the screen, so K moves from row 11 to row 12.
    Emu(std::string("\x16\x0b\x01\x0b\x00\xff\xff", 7));
    EXPECT_EQ(Row(11), "");
    EXPECT_EQ(Row(12), std::string(79, 'K'));
    Emu(std::string("\x16\x0a\x01\xf0\xf0\xff\xff", 7));   // entirely off the screen
    EXPECT_EQ(Row(12), std::string(79, 'K'));
    std::string cells = vpc_terminal_cells();
    // 25 rows of 80 cells at two bytes each.
    EXPECT_EQ(cells.size(), 4000u);
}

TEST_F(EmuTest, FillRectangleFromTheCursor)
{
    FillRows();
    PTScrnSetCursorPos(6, 4);
    // Attribute, number of rows, number of columns: rows 4 to 6, columns 6 to 15. The high bit of
    // 0x9F is dropped, so the cells get 0x1F, which also stays on as the current attribute. The
    // letters in columns 5 and 16 show that the sides are exact.
    Emu(std::string("\x16\x0c\x9f\x03\x0a", 5));
    for (int nRow = 4; nRow <= 6; ++nRow) {
        EXPECT_EQ(Char(5, nRow), static_cast<char>('A' + nRow - 1));
        for (int nColumn = 6; nColumn <= 15; ++nColumn) {
            EXPECT_EQ(Char(nColumn, nRow), ' ');
            EXPECT_EQ(Attr(nColumn, nRow), 0x1F);
        }
        EXPECT_EQ(Char(16, nRow), static_cast<char>('A' + nRow - 1));
    }
    EXPECT_EQ(Row(7), std::string(79, 'G'));
    EXPECT_EQ(Cursor(), std::make_pair(6, 4));
    EXPECT_EQ(Attribute(), 0x1F);

    PTScrnSetCursorPos(75, 22);
    // Nine rows and nine columns from column 75, row 22 would run past the edges; only rows 22 and
    // 23, columns 75 to 80, are filled.
    Emu(std::string("\x16\x0d\x2e#\x09\x09", 6));   // clipped at the screen's edges
    EXPECT_EQ(Char(80, 23), '#');
    EXPECT_EQ(Attr(80, 23), 0x2E);
    EXPECT_NE(Char(74, 23), '#');
}

TEST_F(EmuTest, AvatarCursorAndAttributeCommands)
{
    Emu(std::string("\x16\x08\x05\x0a", 4));
    EXPECT_EQ(Cursor(), std::make_pair(10, 5));
    // Up twice, left, right twice, down: row 5 - 2 + 1 = 4, column 10 - 1 + 2 = 11. The next two
    // commands try the same moves against the corners, where the cursor must stay put.
    Emu("\x16\x03\x16\x03\x16\x05\x16\x06\x16\x06\x16\x04");
    EXPECT_EQ(Cursor(), std::make_pair(11, 4));
    Emu(std::string("\x16\x08\x01\x01\x16\x03\x16\x05", 8));
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
    Emu(std::string("\x16\x08\x17\x50\x16\x04\x16\x06", 8));
    EXPECT_EQ(Cursor(), std::make_pair(80, 23));

    Emu("\x16\x01\x1e");
    EXPECT_EQ(Attribute(), 0x1E);
    // Adds the blink bit 0x80 to the attribute in force, 0x1E to 0x9E.
    Emu("\x16\x02");
    EXPECT_EQ(Attribute(), 0x9E);
    // A form feed resets the attribute as well as the cursor position.
    Emu("\x0c");
    EXPECT_EQ(Attribute(), 0x07);
    EXPECT_EQ(Cursor(), std::make_pair(1, 1));
}

TEST_F(EmuTest, InsertModeAndDeleteCharacter)
{
    Emu("abcdef\r\x16\x09XY");
    EXPECT_EQ(Row(1), "XYabcdef");
    Emu("\x16\x0e");   // leaves insert mode and deletes the character under the cursor
    EXPECT_EQ(Row(1), "XYbcdef");
    // Insert mode is off by now, so Z replaces the b in column 3 and moves nothing.
    Emu("Z");
    EXPECT_EQ(Row(1), "XYZcdef");
    EXPECT_EQ(Cursor(), std::make_pair(4, 1));

    // P and Q go into columns 79 and 80 of row 2. The cursor then returns to column 80, where R in
    // insert mode takes the place of Q and must leave P alone.
    Emu(std::string("\x16\x08\x02\x4f", 4) + "PQ" + std::string("\x16\x08\x02\x50", 4) + "\x16\x09R");
    EXPECT_EQ(Char(79, 2), 'P');   // in column 80 there is nothing to move right
    EXPECT_EQ(Char(80, 2), 'R');
}

TEST_F(EmuTest, UserInformationShowsOnBothScreensAndIsNotSent)
{
    std::strcpy(pt_control.user_name, "John Smith");
    // clang-format off
    Emu("Hi \x06" "A!");
    // clang-format on
    EXPECT_EQ(Row(1), "Hi John Smith!");
    std::string sent = Sent();
    // The caller must get the name itself, as the code means something only to the kit.
    EXPECT_EQ(sent.find('\x06'), std::string::npos);
    EXPECT_NE(sent.find("John Smith"), std::string::npos);
    EXPECT_EQ(sent.substr(0, 3), "Hi ");
    EXPECT_EQ(sent.back(), '!');

    pt_control.pt_no_ra_codes = TRUE;
    PTScrnSetCursorPos(1, 2);
    // clang-format off
    Emu("\x06" "A");
    EXPECT_EQ(Row(2), "\x06" "A");
    EXPECT_EQ(Sent(), "\x06" "A");
    // clang-format on
}

TEST_F(EmuTest, InformationCodes)
{
    // The values test width and sign: 70000 does not fit in 16 bits, a security level of 65535
    // must not turn negative, -1 system calls show as 4294967295, and a time limit of -3 keeps its
    // sign.
    pt_control.user_uploads = 70000;
    pt_control.user_downloads = 12;
    pt_control.user_flags[0] = 0x81;
    pt_control.user_attribute = 0x44;
    pt_control.user_security = 65535;
    pt_control.system_calls = -1;
    pt_control.user_timelimit = -3;
    std::strcpy(pt_control.user_name, "Jane Q Public");
    std::strcpy(pt_control.event_starttime, "23:30");
    // clang-format off
    struct Case {
        const char *pszCode;
        const char *pszShown;
    } const cases[] = {
        {"\x06Q", "70000"},    {"\x06" "9", "70000:12"}, {"\x06H", "X------X"}, {"\x06I", "--------"},
        {"\x06" "0", "ON"},    {"\x06" "1", "OFF"},      {"\x06Y", "ON"},       {"\x06W", "Jane"},
        {"\x06O", "65535"},    {"\x06X", "OFF"},         {"\x06?", ""},         {"\x0b" "A", "4294967295"},
        {"\x0bN", "00"},       {"\x0bO", "-3"},          {"\x0bQ", "0"},        {"\x0bZ", ""},
    };
    // clang-format on
    int nRow = 1;
    for (const auto &c : cases) {
        PTScrnSetCursorPos(1, static_cast<BYTE>(nRow));
        Emu(c.pszCode);
        EXPECT_EQ(Row(nRow), c.pszShown) << c.pszCode + 1;
        EXPECT_EQ(Sent(), c.pszShown) << c.pszCode + 1;
        // Rows 1 to 20 are used in turn and row 21 is kept for the last check. Beyond 20 cases a
        // row would still hold the text of an earlier one and the comparison could fail.
        nRow = nRow % 20 + 1;
    }
    PTScrnSetCursorPos(1, 21);
    Emu("\x0bV");   // the next event's time on the local screen only
    EXPECT_EQ(Row(21), "23:30");
    EXPECT_EQ(Sent(), "");
}

TEST_F(EmuTest, WaitForEnterCode)
{
    // The keys must be queued first, because the code does not return until Enter is pressed. The
    // x is read and ignored, and neither key may be left in the queue.
    vpc_terminal_queue("x\r");
    // clang-format off
    Emu("A\x01" "B");
    // clang-format on
    EXPECT_EQ(Row(1), "AB");
    EXPECT_EQ(Sent(), "AB");
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
}

TEST_F(EmuTest, DispEmuWithAndWithoutRemoteEcho)
{
    std::strcpy(pt_control.user_name, "Jo");
    // clang-format off
    pt_disp_emu("\x06" "A", FALSE);
    // clang-format on
    EXPECT_EQ(Row(1), "Jo");
    EXPECT_EQ(Sent(), "");

    pt_control.pt_no_ra_codes = TRUE;
    PTScrnSetCursorPos(1, 2);
    // clang-format off
    pt_disp_emu("\x1b[1mB\x06" "A", TRUE);
    EXPECT_EQ(Row(2), "B\x06" "A");
    EXPECT_EQ(Sent(), "\x1b[1mB\x06" "A");
    // clang-format on

    PTScrnSetCursorPos(1, 3);
    // ESC[1m above left the bright bit set. The x in column 4 needs a known 0x07 to show that the
    // three-column fill stopped before it.
    PTScrnSetAttribute(0x07);
    PTScrnDisplayString("xxxx");
    PTScrnSetCursorPos(1, 3);
    for (char ch : std::string("\x16\x0c\x00\x01\x03", 5))
        pt_emulate(ch);   // a zero attribute is an argument, not the end of the text
    EXPECT_EQ(Attr(1, 3), 0x00);
    EXPECT_EQ(Attr(3, 3), 0x00);
    EXPECT_EQ(Attr(4, 3), 0x07);
    EXPECT_EQ(Sent(), std::string("\x16\x0c\x00\x01\x03", 5));
}

TEST_F(EmuTest, ModemSimulationPacesTheLocalDisplay)
{
    // SetUp() has already started a terminal with a line; this test swaps it for one without a
    // caller, which TearDown() stops.
    vpc_terminal_stop();
    vpc_terminal_start(nullptr, VpcTerm::kAvatar);
    pc_clock_set_idle_step_ms(55);
    pt_control.pt_emu_simulate_modem = TRUE;
    uint32_t ulStart = pc_bios_tick_count();
    // 960 * 0.054 is 51.8, rounded down to 51. The text is four slices long, so at least four
    // ticks of about 55 ms must pass; the upper limit leaves room for rounding.
    Emu(std::string(51 * 4, 'x'));   // 960 characters a second: 51 in each 54 ms slice
    uint32_t ulTicks = pc_bios_tick_count() - ulStart;
    EXPECT_GE(ulTicks, 4u);
    EXPECT_LE(ulTicks, 12u);

    pt_control.pt_emu_simulate_modem = FALSE;
    ulStart = pc_bios_tick_count();
    Emu(std::string(500, 'y'));
    // With the simulation off even 500 characters may not move the clock by a tick.
    EXPECT_EQ(pc_bios_tick_count(), ulStart);
}

TEST_F(EmuTest, ArbitraryBytesStayOnTheScreen)
{
    std::string bytes;
    uint32_t ulSeed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // The fixed seed and arithmetic modulo 2^32 give the same bytes on each run, so a failure
        // can be repeated.
        ulSeed = ulSeed * 1103515245 + 12345;
        char ch = static_cast<char>((ulSeed >> 16) & 0xFF);
        // The replacement is the byte that starts AVATAR commands, which adds more of them to the
        // mix. With no NUL left, Emu() passes the whole text in one call.
        if (ch == 0x01 || ch == 0x0b || ch == 0)   // no key waits, no exit code, no end of text
            ch = 0x16;
        bytes += ch;
    }
    Emu(bytes);
    auto [nColumn, nRow] = Cursor();
    EXPECT_GE(nColumn, 1);
    EXPECT_LE(nColumn, 80);
    EXPECT_GE(nRow, 1);
    // The cursor's range ends at row 23, although the screen has 25 rows.
    EXPECT_LE(nRow, 23);
}

// ---- An ANSI caller's screen and the sysop's -----------------------------------------

// Display text of today's ANSI art interpreted for an ANSI caller: the caller's screen,
// rebuilt from what it received by an independent terminal emulator, equals the local
// one after each piece and the kit's own output after it.
TEST(EmuAnsiCallerTest, TheCallersScreenIsTheLocalOne)
{
    VLine line;
    vpc_terminal_start(&line, VpcTerm::kAnsi);
    pt_control.pt_no_ra_codes = TRUE;
    std::string all;
    auto Check = [&](const char *pszStep) {
        // The decoder rebuilds the caller's screen from the very first byte, so the output is
        // collected here rather than checked piece by piece.
        all += vline_take_sent(&line);
        std::string why;
        const std::string remote = vpc_terminal_decode_ansi(all, 23, &why);
        // Skipping returns from this lambda only, and HasFailure() stays false, so the loop below
        // carries on.
        if (remote.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(vpc_terminal_caller_difference(remote), "") << pszStep;
    };
    // The kit's next output: a colour and text where the piece left the cursor.
    auto KitWrites = [](INT16 nColour, const char *pszText) {
        pt_set_attrib(nColour);
        pt_disp_str(pszText);
    };
    pt_clr_scr();
    for (int nRow = 1; nRow <= 12; ++nRow) {
        pt_set_cursor(static_cast<INT16>(nRow), 1);
        // Colours 2 to 6 in turn, so neighbouring rows differ and text that ends up in the wrong
        // row shows by its colour too.
        pt_set_attrib(static_cast<INT16>(0x02 + nRow % 5));
        pt_printf("%02d lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod", nRow);
    }
    Check("text");

    struct Piece {
        const char *pszText;
        // The colour the kit asks for after the piece. The first piece sets bright red and then
        // resets it; if the kit still believed 0x0C was in force, its own 0x0C text would reach
        // the caller in the default colour.
        INT16 nKitColour;
    } const aPieces[] = {
        // clang-format off
        {"\x1b[1;31mred, then the terminal's default\x1b[m", 0x0C},
        {"\x1b[5;10H\x1b" "7\x1b[44m\x1b[9;1Hfar away\x1b" "8back", 0x1E},
        // clang-format on
        {"\x1b[?1049h\x1b[?25l\x1b[?7h\x1b[>0c", 0x07},
        {"\x1b[0;1;0;1;0;1;0;1;0;1;0;32;44mgreen on blue", 0x2F},
        {"\x1b[3;20H\x1b[1K\x1b[4;30H\x1b[2K\x1b[6;40H\x1b[0K", 0x0E},
        {"\x1b[8;15H\x1b[1J", 0x0B},
        {"\x1b[10;25H\x1b[J", 0x0D},
        {"\x1b[0;33;41mform feed next\x1b[11;1H\x1b[0m\x0c", 0x07},
        {"\x1b[0;1;34mbright blue\x1b[0m \x1b[2;60Hup there", 0x09},
    };
    for (const Piece &p : aPieces) {
        pt_disp_emu(p.pszText, TRUE);
        Check(p.pszText + 1);
        // The pieces build on one another's screen, so one difference would show up again in each
        // later check.
        if (HasFailure()) break;
        // The check above compares the screens; this text also shows whether the kit's idea of the
        // caller's colour and cursor is right, since its next codes depend on it.
        KitWrites(p.nKitColour, " kit text after it");
        Check(p.pszText + 1);
        if (HasFailure()) break;
    }
    vpc_terminal_stop();
}

// ---- The cell screen -----------------------------------------------------------------

class CellScreenTest : public ::testing::Test {
protected:
    // The test owns the 25 rows of 80 two-byte cells, and the screen draws straight into them, so
    // they must outlive pScreen.
    std::vector<BYTE> cells = std::vector<BYTE>(4000, 0);
    tPTEmuCellScreen *pScreen = nullptr;

    void SetUp() override
    {
        for (size_t i = 0; i < cells.size(); i += 2) {
            // Dots tell a cell that was never touched from one that was erased to a blank.
            cells[i] = '.';
            cells[i + 1] = 0x07;
        }
        pScreen = PTEmuCellScreenCreate(cells.data());
        ASSERT_NE(pScreen, nullptr);
    }
    void TearDown() override { PTEmuCellScreenDestroy(pScreen); }
    // The length is passed along, so a NUL is just another byte here and needs no special path as
    // in EmuTest.
    void Feed(const std::string &bytes) { PTEmuCellScreenInterpret(pScreen, bytes.data(), bytes.size()); }
    // All 80 columns are returned, trailing blanks included, unlike the trimmed Row() of EmuTest.
    std::string Row(int nRow) const
    {
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += static_cast<char>(cells[((nRow - 1) * 80 + i) * 2]);
        return text;
    }
    std::pair<int, int> Cursor() const
    {
        INT16 nColumn, nRow;
        PTEmuCellScreenGetCursor(pScreen, &nColumn, &nRow);
        return {nColumn, nRow};
    }
};

TEST_F(CellScreenTest, RebuildsAnAvatarScreen)
{
    Feed("\x0c");
    EXPECT_EQ(Row(1), std::string(80, ' '));
    // clang-format off
    Feed(std::string("\x16\x08\x03\x05", 4) + "Hello\r\n" + "\x16\x01\x1f" "World");
    // clang-format on
    EXPECT_EQ(Row(3).substr(0, 10), "    Hello ");
    EXPECT_EQ(Row(4).substr(0, 6), "World ");
    // The attribute byte of row 4, column 1, the cell of the W.
    EXPECT_EQ(cells[(3 * 80) * 2 + 1], 0x1F);
    EXPECT_EQ(PTEmuCellScreenGetAttribute(pScreen), 0x1F);
    EXPECT_EQ(Cursor(), std::make_pair(6, 4));
}

TEST_F(CellScreenTest, EraseToEndOfLineReachesColumn80AndBottomLineScrolls)
{
    // From column 70 to 80, both included, is 11 cells.
    Feed("\x1b[1;70H\x1b[K");
    EXPECT_EQ(Row(1), std::string(69, '.') + std::string(11, ' '));
    // All 25 rows are in use here. A line feed in the last one moves the rows up and keeps the
    // column, so the cursor stays in column 5 after the four letters.
    Feed("\x1b[25;1HLAST\n");
    EXPECT_EQ(Row(24).substr(0, 4), "LAST");
    EXPECT_EQ(Row(25), std::string(80, ' '));
    EXPECT_EQ(Cursor(), std::make_pair(5, 25));
}

TEST_F(CellScreenTest, RemoteAccessCodesAreOrdinaryBytes)
{
    // clang-format off
    Feed("\x0c\x06" "A\x0b" "X\x01");
    // Five bytes take five cells, and the blank after them comes from the form feed.
    EXPECT_EQ(Row(1).substr(0, 6), "\x06" "A\x0b" "X\x01 ");
    // clang-format on
}

TEST_F(CellScreenTest, KeepsItsOwnStateApartFromTheLocalScreen)
{
    std::vector<BYTE> other(4000, ' ');
    tPTEmuCellScreen *pOther = PTEmuCellScreenCreate(other.data());
    ASSERT_NE(pOther, nullptr);
    Feed("\x1b[");   // this screen is inside a control sequence
    // If the two screens shared their state, this 5 would become a parameter of the sequence begun
    // above instead of a character in the other screen's first cell.
    PTEmuCellScreenInterpret(pOther, "5", 1);
    // Completes ESC[5C: the cursor goes from column 1 to 6, which is index 5 of the row.
    Feed("5CZ");
    EXPECT_EQ(other[0], '5');
    EXPECT_EQ(Row(1)[5], 'Z');
    PTEmuCellScreenDestroy(pOther);
    EXPECT_EQ(PTEmuCellScreenCreate(nullptr), nullptr);
}

TEST_F(CellScreenTest, ArbitraryBytesStayInsideTheCells)
{
    std::string bytes;
    uint32_t ulSeed = 99;
    for (int i = 0; i < 50000; ++i) {
        ulSeed = ulSeed * 1103515245 + 12345;
        // No byte is left out here, not even NUL or the codes that EmuTest has to avoid, because
        // this screen draws those codes as characters.
        bytes += static_cast<char>((ulSeed >> 16) & 0xFF);
    }
    Feed(bytes);
    auto [nColumn, nRow] = Cursor();
    EXPECT_GE(nColumn, 1);
    EXPECT_LE(nColumn, 80);
    EXPECT_GE(nRow, 1);
    EXPECT_LE(nRow, 25);
}

}   // namespace
