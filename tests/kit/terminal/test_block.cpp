// Screen blocks, scrolling, saved screens and windows on both screens.
#include "terminal_fixture.h"

#include <cstring>
#include <vector>

#include <portico/portico.h>
#include "kit/emulation/ptemu.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"

namespace {

// The tests draw through the kit's calls on a virtual PC screen and check two results: the cells
// of the local screen and the bytes sent to the caller. A test first picks the terminal with
// Remote or Local, prepares the screen, and calls Settle to fix the colour and drop what was sent
// so far. It then runs one operation and takes its output with Sent, which empties the line, so
// each check sees the bytes since the last one. The round trips at the end rebuild the caller's
// screen from those bytes and compare it with the local one.
class BlockTest : public TerminalTest {
protected:
    // A block of w x h cells, all ch in attribute attr.
    static std::vector<BYTE> Block(int nWidth, int nHeight, char ch, BYTE btAttr)
    {
        // A cell is two bytes, character first and attribute second, as in PC text memory: 3 x 2
        // cells take 12 bytes.
        std::vector<BYTE> cells(static_cast<size_t>(nWidth * nHeight * 2));
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = static_cast<BYTE>(ch);
            cells[i + 1] = btAttr;
        }
        return cells;
    }

    // Rows 1 to 23 of a caller's screen, rebuilt from the bytes it received, equal the local
    // screen.
    static void ExpectCallerSeesLocal(const std::string &remote, const char *pszStep)
    {
        // The comparison returns a description of the first difference it reports, or an empty
        // string when the screens agree.
        EXPECT_EQ(vpc_terminal_caller_difference(remote), "") << pszStep;
    }

    // The block operations both round trips run, each followed by check(step): a block with
    // a blank every nGap cells, a scroll each way, a window and its removal.
    template <class tCheck>
    static void RunBlockOperations(tCheck check, char chFill, BYTE btFill, size_t nGap,
                                   BYTE btInside)
    {
        std::vector<BYTE> cells = Block(30, 4, chFill, btFill);
        // The step counts bytes of the buffer, two to a cell: 14 blanks every seventh character.
        // It has to be even, or it would overwrite attributes.
        for (size_t i = 0; i < cells.size(); i += nGap) cells[i] = ' ';
        // Columns 20 to 49 and rows 6 to 9 are the 30 x 4 cells prepared above; the call reads
        // exactly that many from the buffer.
        ASSERT_TRUE(pt_puttext(20, 6, 49, 9, cells.data()));
        check("puttext");
        // This block spans all 80 columns, so a terminal with scroll regions can move it itself.
        // The next one, columns 10 to 60, has to be moved cell by cell.
        ASSERT_TRUE(pt_scroll(1, 3, 80, 12, 3, 0));
        check("scroll up");
        ASSERT_TRUE(pt_scroll(10, 14, 60, 22, -2, 0));
        check("scroll down");
        tPTWindowRecord *pWindow =
            pt_window_create(15, 5, 65, 15, "Window", 0x1F, 0x1E, btInside, 0);
        // A failed ASSERT leaves only this helper, so the callers look at HasFatalFailure before
        // they go on.
        ASSERT_NE(pWindow, nullptr);
        check("window");
        ASSERT_TRUE(pt_window_remove(pWindow));
        check("window removed");
    }

    // A known colour on both sides, and nothing sent so far.
    void Settle(BYTE btAttr = 0x07)
    {
        // Setting the colour may send a code of its own, so the sent bytes are dropped after it
        // and not before.
        pt_set_attrib(btAttr);
        Sent();
    }

    // "row1" to "rowN" on rows 1 to N, then the cursor at row 20, column 3, settled.
    void WriteRows(int nRows)
    {
        for (int nRow = 1; nRow <= nRows; ++nRow) {
            pt_set_cursor(static_cast<INT16>(nRow), 1);
            pt_printf("row%d", nRow);
        }
        // The cursor is parked below the rows, where a scroll that fails to bring it back is
        // noticed.
        pt_set_cursor(20, 3);
        Settle();
    }
};

TEST_F(BlockTest, BlocksOutsideTheBoundaryAreRefused)
{
    Remote(VpcTerm::kAnsi);
    std::vector<BYTE> cells = Block(80, 25, 'x', 7);
    struct Case {
        INT16 nLeft, nTop, nRight, nBottom;
    };
    // Right before left, bottom above top, a zero column, a zero row, column 81, and then rows
    // beyond the boundary, which ends at row 23 here.
    const Case aCases[] = {
        // clang-format off
        {5, 1, 4, 1}, {1, 3, 1, 2}, {0, 1, 3, 1}, {1, 0, 3, 1}, {1, 1, 81, 1}, {1, 24, 3, 24},
        // clang-format on
        {1, 1, 3, 25},
    };
    for (const Case &c : aCases) {
        // The error code stays set until something changes it, so it is cleared before each call;
        // otherwise the first refusal would let the later checks pass.
        pt_control.pt_error = 0;
        EXPECT_FALSE(pt_puttext(c.nLeft, c.nTop, c.nRight, c.nBottom, cells.data()));
        EXPECT_EQ(pt_control.pt_error, 3);
        pt_control.pt_error = 0;
        EXPECT_FALSE(pt_gettext(c.nLeft, c.nTop, c.nRight, c.nBottom, cells.data()));
        EXPECT_EQ(pt_control.pt_error, 3);
        pt_control.pt_error = 0;
        EXPECT_FALSE(pt_scroll(c.nLeft, c.nTop, c.nRight, c.nBottom, 1, 0));
        EXPECT_EQ(pt_control.pt_error, 3);
    }
    EXPECT_FALSE(pt_puttext(1, 1, 2, 2, nullptr));
    EXPECT_EQ(vpc_screen_row(1), "") << "nothing was written";
    EXPECT_EQ(Sent(), "");

    PTScrnSetBoundary(1, 1, 80, 25);
    EXPECT_TRUE(pt_gettext(1, 24, 3, 25, cells.data())) << "the whole screen allows row 25";

    // Without ANSI or AVATAR the caller's cursor can't be placed, so blocks are refused with error
    // 2 even when their coordinates are good.
    pt_control.user_ansi = FALSE;
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_puttext(1, 1, 2, 2, cells.data()));
    EXPECT_EQ(pt_control.pt_error, 2);
}

TEST_F(BlockTest, GetTextReadsTheLocalCells)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(2, 3);
    pt_set_attrib(0x1E);
    pt_disp_str("abc");
    std::vector<BYTE> cells(8);
    // Block calls take column before row, while pt_set_cursor takes row before column. The fourth
    // cell was never written and still has the cleared screen's blank in 07h.
    ASSERT_TRUE(pt_gettext(3, 2, 6, 2, cells.data()));
    EXPECT_EQ(cells, (std::vector<BYTE>{'a', 0x1E, 'b', 0x1E, 'c', 0x1E, ' ', 0x07}));
}

TEST_F(BlockTest, IdenticalBlockSendsNothingAndFullPutSendsEveryCell)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(2, 5);
    pt_disp_str("AAA");
    pt_set_cursor(3, 5);
    pt_disp_str("AAA");
    pt_set_cursor(1, 1);
    Settle();
    std::vector<BYTE> cells = Block(3, 2, 'A', 0x07);
    EXPECT_TRUE(pt_puttext(5, 2, 7, 3, cells.data()));
    // Cells are compared with the local screen first, and when none differs not even a cursor move
    // goes out.
    EXPECT_EQ(Sent(), "");

    // This turns the comparison off: both rows are sent in full, and the cursor then returns to
    // where the caller had it.
    pt_control.pt_full_put = TRUE;
    EXPECT_TRUE(pt_puttext(5, 2, 7, 3, cells.data()));
    EXPECT_EQ(Sent(), "\x1b[2;5HAAA\x1b[3;5HAAA\x1b[1;1H");
}

TEST_F(BlockTest, GapOfFiveIsBridgedForAnsiAndJumpedForAvatar)
{
    for (VpcTerm term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Remote(term);
        pt_disp_str("abcdefghij");
        pt_set_cursor(5, 1);
        Settle();
        std::vector<BYTE> cells(20);
        ASSERT_TRUE(pt_gettext(1, 1, 10, 1, cells.data()));
        // Byte 0 is column 1 and byte 12 is column 7, which leaves five equal cells between the
        // two changes. An AVATAR move takes 4 bytes, less than sending the five again; the ANSI
        // move to column 7 would take 6.
        cells[0] = 'X';
        cells[12] = 'Y';   // cells 2 to 6 unchanged between them
        ASSERT_TRUE(pt_puttext(1, 1, 10, 1, cells.data()));
        if (term == VpcTerm::kAnsi)
            EXPECT_EQ(Sent(), "\x1b[1;1HXbcdefY\x1b[5;1H");
        else
            EXPECT_EQ(Sent(), std::string("\x16\x08\x01\x01X\x16\x08\x01\x07Y\x16\x08\x05\x01"));
        EXPECT_EQ(vpc_screen_row(1), "XbcdefYhij");
        // The loop starts a terminal on each pass, so it stops the current one first.
        vpc_terminal_stop();
    }
}

TEST_F(BlockTest, MoveCostDecidesBetweenBridgeAndJump)
{
    struct Case {
        VpcTerm term;
        int nGap;
        bool bJump;
    };
    // clang-format off
    const Case aCases[] = {
        {VpcTerm::kAvatar, 4, false}, {VpcTerm::kAvatar, 5, true},
        {VpcTerm::kAnsi, 7, false},   {VpcTerm::kAnsi, 8, true},
    };
    // clang-format on
    for (const Case &c : aCases) {
        Remote(c.term);
        pt_set_cursor(1, 1);
        Settle();
        // Blanks in 07h equal the cleared screen, so only the two end cells differ and the gap
        // between them is exactly nGap cells.
        std::vector<BYTE> cells = Block(c.nGap + 2, 1, ' ', 0x07);
        cells[0] = '<';
        cells[(c.nGap + 1) * 2] = '>';
        ASSERT_TRUE(pt_puttext(1, 1, static_cast<INT16>(c.nGap + 2), 1, cells.data()));
        std::string sent = Sent();
        // Counts cursor moves by a byte each of them contains. The block has no 'H', and no row or
        // column in these AVATAR cases is 8; a gap of 6 would jump to column 8 and be counted
        // twice.
        const size_t nMoves = c.term == VpcTerm::kAnsi
                                  ? static_cast<size_t>(std::count(sent.begin(), sent.end(), 'H'))
                                  : static_cast<size_t>(std::count(sent.begin(), sent.end(), '\x08'));
        // One move to the block and one back to the caller's position are needed in both cases; a
        // jump over the gap is the third.
        EXPECT_EQ(nMoves, c.bJump ? 3u : 2u) << "gap " << c.nGap;
        vpc_terminal_stop();
    }
}

TEST_F(BlockTest, BlankCellsCompareByBackgroundAndColourChangesOnlyBetweenCells)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(1, 1);
    Settle();
    // 0Fh and the screen's 07h share a black background, and a blank shows no foreground, so these
    // cells count as equal.
    std::vector<BYTE> cells = Block(4, 1, ' ', 0x0F);
    cells[4] = 0;   // a NUL is blank too, but only like another NUL
    EXPECT_TRUE(pt_puttext(1, 1, 4, 1, cells.data()));
    EXPECT_EQ(Sent(), "\x1b[1;3H\x1b[1m \x1b[1;1H\x1b[0;37;40m")
        << "only the NUL cell differs, and goes out as a space";

    // 17h has a blue background, so all the cells differ now. The foreground is already the
    // current one, so only 44 is sent; 'k' in 1Eh keeps the blue and needs just 1;33.
    cells = Block(4, 1, ' ', 0x17);
    cells[6] = 'k';
    cells[7] = 0x1E;
    EXPECT_TRUE(pt_puttext(1, 1, 4, 1, cells.data()));
    EXPECT_EQ(Sent(), "\x1b[1;1H\x1b[44m   \x1b[1;33mk\x1b[1;1H\x1b[0;37;40m")
        << "the background differs everywhere; the caller's colour comes back at the end";
    EXPECT_EQ(vpc_screen_attr(3, 1), 0x17);
    EXPECT_EQ(vpc_screen_attr(4, 1), 0x1E);
    EXPECT_EQ(vpc_screen_char(4, 1), 'k');
}

TEST_F(BlockTest, LocalModeWritesTheScreenOnly)
{
    Local();
    std::vector<BYTE> cells = Block(2, 2, '#', 0x4F);
    EXPECT_TRUE(pt_puttext(10, 10, 11, 11, cells.data()));
    // The vpc_screen functions for text, attributes and characters take the column first, then the
    // row.
    EXPECT_EQ(vpc_screen_text(10, 11, 2), "##");
    EXPECT_EQ(vpc_screen_attr(11, 10), 0x4F);
    EXPECT_EQ(Sent(), "");
}

TEST_F(BlockTest, AvatarScrollUsesItsCodes)
{
    Remote(VpcTerm::kAvatar);
    WriteRows(5);
    EXPECT_TRUE(pt_scroll(1, 2, 80, 5, 2, 0));
    // After the two code bytes come the distance 2, top 2, left 1, bottom 5 and right 80 (50h).
    // Rows 4 and 5 move up to 2 and 3.
    EXPECT_EQ(Sent(), std::string("\x16\x0a\x02\x02\x01\x05\x50", 7));
    EXPECT_EQ(vpc_screen_row(1), "row1");
    EXPECT_EQ(vpc_screen_row(2), "row4");
    EXPECT_EQ(vpc_screen_row(3), "row5");
    EXPECT_EQ(vpc_screen_row(4), "");
    EXPECT_EQ(vpc_screen_row(5), "");

    EXPECT_TRUE(pt_scroll(1, 1, 80, 3, -1, 1));
    EXPECT_EQ(Sent(), std::string("\x16\x0b\x01\x01\x01\x03\x50", 7));
    EXPECT_EQ(vpc_screen_row(1), "") << "the AVATAR code blanks whatever the flags";
    EXPECT_EQ(vpc_screen_row(2), "row1");
    EXPECT_EQ(vpc_screen_row(3), "row4");

    // A distance of 9 on three rows is sent as 3, which blanks the block.
    EXPECT_TRUE(pt_scroll(1, 1, 80, 3, 9, 0));
    EXPECT_EQ(Sent(), std::string("\x16\x0a\x03\x01\x01\x03\x50", 7)) << "limited to the height";
    for (int nRow = 1; nRow <= 3; ++nRow) EXPECT_EQ(vpc_screen_row(nRow), "");
    INT16 nRow, nColumn;
    // The expected bytes held no cursor move, so the position has to be unchanged on the kit's
    // side as well.
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nRow, 20);
    EXPECT_EQ(nColumn, 3);
    // A distance of 0 succeeds without doing anything.
    EXPECT_TRUE(pt_scroll(1, 1, 80, 3, 0, 0));
    EXPECT_EQ(Sent(), "");
}

TEST_F(BlockTest, AnsiScrollMovesTheCellsThroughBlocks)
{
    Remote(VpcTerm::kAnsi);
    for (int nRow = 1; nRow <= 4; ++nRow) {
        pt_set_cursor(static_cast<INT16>(nRow), 1);
        pt_printf("r%d", nRow);
    }
    pt_set_cursor(10, 1);
    Settle();
    // The rows differ from their neighbours in the digit alone, so each move goes to column 2 and
    // sends one character. Row 4 becomes blank across the whole width, which the short clear to
    // end of line can do.
    EXPECT_TRUE(pt_scroll(1, 1, 80, 4, 1, 0));
    EXPECT_EQ(Sent(), "\x1b[1;2H2\x1b[2;2H3\x1b[3;2H4\x1b[4;1H\x1b[K\x1b[10;1H");
    EXPECT_EQ(vpc_screen_row(1), "r2");
    EXPECT_EQ(vpc_screen_row(3), "r4");
    EXPECT_EQ(vpc_screen_row(4), "");

    // The block ends at column 10, so clearing to the end of the line would reach beyond it; ten
    // spaces are written instead.
    EXPECT_TRUE(pt_scroll(1, 1, 10, 3, -5, 0));
    EXPECT_EQ(Sent(), "\x1b[1;1H          \x1b[2;1H          \x1b[3;1H          \x1b[10;1H")
        << "more than the height blanks the whole block";
    EXPECT_EQ(vpc_screen_row(1), "");
}

TEST_F(BlockTest, AnsiScrollCanLeaveTheUncoveredRows)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(1, 1);
    pt_disp_str("top");
    pt_set_cursor(2, 1);
    pt_disp_str("low");
    Settle();
    // The last argument leaves the uncovered row as it was: "top" is copied to row 2 and also
    // stays on row 1.
    EXPECT_TRUE(pt_scroll(1, 1, 80, 2, -1, 1));
    EXPECT_EQ(vpc_screen_row(1), "top");
    EXPECT_EQ(vpc_screen_row(2), "top");
}

// A terminal with scroll regions and line insertion and deletion moves the rows itself
// when the block spans the screen's width; other blocks are moved cell by cell.
TEST_F(BlockTest, AnsiScrollUsesTheTerminalsRegionOverTheScreensWidth)
{
    Remote(VpcTerm::kAnsi);
    pt_control.pt_term_can_scroll = TRUE;
    WriteRows(5);
    EXPECT_TRUE(pt_scroll(1, 2, 80, 5, 1, 0));
    // Save the cursor, set the region to rows 2 to 5, go to its last row and send one line feed,
    // which scrolls the region up by a line. Resetting the region moves the cursor on such
    // terminals, so it is restored last.
    EXPECT_EQ(Sent(), Esc("7") + Esc("[2;5r") + Esc("[5H") + "\n" + Esc("[r") + Esc("8"));
    EXPECT_EQ(vpc_screen_row(2), "row3");
    EXPECT_EQ(vpc_screen_row(4), "row5");
    EXPECT_EQ(vpc_screen_row(5), "");

    EXPECT_TRUE(pt_scroll(1, 1, 80, 4, -2, 1));
    // Downwards the lines come in at the region's top row: [2L inserts two at once, while a single
    // line, as below, goes out as ESC M.
    EXPECT_EQ(Sent(), Esc("7") + Esc("[1;4r") + Esc("[1H") + Esc("[2L") + Esc("[r") + Esc("8"));
    EXPECT_EQ(vpc_screen_row(1), "") << "blank on the terminal, so blank here whatever the flags";
    EXPECT_EQ(vpc_screen_row(3), "row1");
    EXPECT_EQ(vpc_screen_row(4), "row3");
    INT16 nRow, nColumn;
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nRow, 20);
    EXPECT_EQ(nColumn, 3);

    // Rows to be blank in a colour are cleared in it, as terminals differ in what colour
    // the lines they insert take.
    Settle(0x17);
    EXPECT_TRUE(pt_scroll(1, 1, 80, 4, -1, 0));
    // The colour is put in after the region is reset: row 1 is cleared in 17h, and the cursor goes
    // back to row 20, column 3 by an explicit move.
    EXPECT_EQ(Sent(), Esc("7") + Esc("[1;4r") + Esc("[1H") + Esc("M") + Esc("[r") + Esc("8") +
                          Esc("[1;1H") + Esc("[K") + Esc("[20;3H"));
    EXPECT_EQ(vpc_screen_attr(1, 1), 0x17);

    // Not the screen's width, or a terminal without the codes: the cells move.
    Settle();
    EXPECT_TRUE(pt_scroll(1, 1, 79, 4, 1, 1));
    // ESC 7 opens the region sequence and appears nowhere else here, so its absence shows that the
    // cells were sent instead.
    EXPECT_EQ(Sent().find(Esc("7")), std::string::npos);
    pt_control.pt_term_can_scroll = FALSE;
    EXPECT_TRUE(pt_scroll(1, 1, 80, 4, 1, 1));
    EXPECT_EQ(Sent().find(Esc("7")), std::string::npos);
}

TEST_F(BlockTest, SaveAndRestoreTheScreen)
{
    for (VpcTerm term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Remote(term);
        pt_set_attrib(0x1F);
        pt_set_cursor(3, 4);
        pt_disp_str("saved text");
        pt_set_attrib(0x2A);
        pt_set_cursor(7, 9);
        std::vector<BYTE> buffer(kPTSavedScreenSize);
        ASSERT_TRUE(pt_save_screen(buffer.data()));
        // The saved screen starts with four bytes: column, row, attribute and number of rows. The
        // cells follow them.
        EXPECT_EQ(buffer[0], 9);
        EXPECT_EQ(buffer[1], 7);
        EXPECT_EQ(buffer[2], 0x2A);
        EXPECT_EQ(buffer[3], 23);
        const std::string before = vpc_terminal_cells();

        // The screen, the cursor and the colour are all changed, so that each has to come from the
        // buffer.
        pt_clr_scr();
        pt_disp_str("something else");
        pt_set_attrib(0x07);
        Sent();
        ASSERT_TRUE(pt_restore_screen(buffer.data()));
        EXPECT_EQ(vpc_terminal_cells(), before);
        INT16 nRow, nColumn;
        pt_get_cursor(&nRow, &nColumn);
        EXPECT_EQ(nRow, 7);
        EXPECT_EQ(nColumn, 9);
        EXPECT_EQ(pt_control.pt_cur_attrib, 0x2A);
        const std::string sent = Sent();
        EXPECT_EQ(sent[0], '\x0c');
        EXPECT_NE(sent.find("saved text"), std::string::npos);
        // The 23 rows have 1,840 cells. A restore that sent the blanks too would go far over this
        // limit.
        EXPECT_LT(sent.size(), 100u) << "after the clear only the visible cells go out";
        vpc_terminal_stop();
    }
}

TEST_F(BlockTest, SaveAndRestoreNeedTheFullWidth)
{
    Remote(VpcTerm::kAnsi);
    std::vector<BYTE> buffer(kPTSavedScreenSize);
    EXPECT_FALSE(pt_save_screen(nullptr));
    EXPECT_EQ(pt_control.pt_error, 3);
    // A boundary that starts at column 2 is 79 wide, and the saved format has whole rows of 80.
    PTScrnSetBoundary(2, 1, 80, 23);
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_save_screen(buffer.data()));
    EXPECT_EQ(pt_control.pt_error, 3);
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_restore_screen(buffer.data()));
    EXPECT_EQ(pt_control.pt_error, 3);
}

TEST_F(BlockTest, RestoreATallerImageKeepsItsLastRows)
{
    Remote(VpcTerm::kAnsi);
    PTScrnSetBoundary(1, 1, 80, 25);
    for (int nRow = 1; nRow <= 25; ++nRow) {
        pt_set_cursor(static_cast<INT16>(nRow), 1);
        pt_printf("line %d", nRow);
    }
    pt_set_cursor(25, 8);
    std::vector<BYTE> buffer(kPTSavedScreenSize);
    ASSERT_TRUE(pt_save_screen(buffer.data()));
    PTScrnSetBoundary(1, 1, 80, 23);
    ASSERT_TRUE(pt_restore_screen(buffer.data()));
    EXPECT_EQ(vpc_screen_row(1), "line 3");
    EXPECT_EQ(vpc_screen_row(23), "line 25");
    INT16 nRow, nColumn;
    pt_get_cursor(&nRow, &nColumn);
    EXPECT_EQ(nRow, 23) << "the cursor stays on its saved line";
    EXPECT_EQ(nColumn, 8);
}

TEST_F(BlockTest, PlainTextRestoreAfterAFullFirstRow)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(1, 1);
    pt_disp_str(std::string(80, 'F').c_str());
    pt_set_cursor(2, 1);
    pt_disp_str("second  ");
    pt_set_cursor(3, 1);
    pt_disp_str("third row is long");
    pt_set_cursor(4, 1);
    pt_disp_str("never");
    pt_set_cursor(3, 6);
    std::vector<BYTE> buffer(kPTSavedScreenSize);
    ASSERT_TRUE(pt_save_screen(buffer.data()));

    // Switched off only after the save. Without cursor codes the restore can only print from the
    // top and has to stop where the cursor should end up.
    pt_control.user_ansi = FALSE;
    Sent();
    ASSERT_TRUE(pt_restore_screen(buffer.data()));
    // The full first row wraps by itself, so no line break follows it. The spaces after "second"
    // are dropped, and the third row ends before column 6, the saved cursor; row 4 is not sent.
    EXPECT_EQ(Sent(), "\x0c" + std::string(80, 'F') + "second\n\rthird");
    EXPECT_EQ(vpc_screen_row(2), "second");
    EXPECT_EQ(vpc_screen_row(3), "third");
    EXPECT_EQ(vpc_screen_row(4), "");
}

TEST_F(BlockTest, WindowFrameTitleAndInside)
{
    Remote(VpcTerm::kAnsi);
    // A pattern in all cells shows both a window that draws outside its frame and a removal that
    // doesn't restore what was covered.
    vpc_screen_fill_pattern();
    const std::string before = vpc_terminal_cells();
    tPTWindowRecord *pWindow = pt_window_create(10, 5, 30, 8, "A title far too long to fit",
                                                0x1F, 0x1E, 0x17, 0);
    ASSERT_NE(pWindow, nullptr);
    // Inside 19 columns: the title is cut to 15, one edge character before it, one after.
    EXPECT_EQ(vpc_screen_text(10, 5, 21), "\xda\xc4 A title far too \xc4\xbf");
    EXPECT_EQ(vpc_screen_attr(11, 5), 0x1F);
    // The space before the title already has the title's colour; column 11 before it is still
    // frame.
    EXPECT_EQ(vpc_screen_attr(12, 5), 0x1E);
    EXPECT_EQ(vpc_screen_text(10, 6, 21), "\xb3" + std::string(19, ' ') + "\xb3");
    EXPECT_EQ(vpc_screen_attr(15, 7), 0x17);
    EXPECT_EQ(vpc_screen_attr(30, 7), 0x1F);
    EXPECT_EQ(vpc_screen_text(10, 8, 21), "\xc0" + std::string(19, '\xc4') + "\xd9");
    EXPECT_EQ(pt_control.pt_box_chars[6], 0xC4);
    EXPECT_EQ(pt_control.pt_box_chars[7], 0xB3);
    // The window leaves the frame's colour as the current one.
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x1F);
    // Index into the two-byte cells for row 5, column 9, the cell just left of the frame: four
    // full rows and eight cells come before it.
    EXPECT_EQ(vpc_screen_text(9, 5, 1), before.substr((4 * 80 + 8) * 2, 1)) << "outside untouched";

    EXPECT_TRUE(pt_window_remove(pWindow));
    EXPECT_EQ(vpc_terminal_cells(), before);
}

TEST_F(BlockTest, NarrowWindowsAndShortTitles)
{
    Remote(VpcTerm::kAnsi);
    // 3 x 3 is the smallest window, as the refusals below show, with one cell inside. A title that
    // doesn't fit there is left out and the edge is drawn whole.
    tPTWindowRecord *pWindow = pt_window_create(1, 1, 3, 3, "Title", 0x07, 0x70, 0x07, 0);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(vpc_screen_text(1, 1, 3), "\xda\xc4\xbf") << "no room for a title";
    EXPECT_EQ(vpc_screen_text(1, 2, 3), "\xb3 \xb3");
    EXPECT_TRUE(pt_window_remove(pWindow));

    pWindow = pt_window_create(1, 1, 12, 3, "Hi", 0x07, 0x70, 0x07, 0);
    ASSERT_NE(pWindow, nullptr);
    // Inside 10: (10 - 2 - 2) / 2 = 3 edges, " Hi ", then the other 3.
    EXPECT_EQ(vpc_screen_text(1, 1, 12), "\xda\xc4\xc4\xc4 Hi \xc4\xc4\xc4\xbf");
    EXPECT_TRUE(pt_window_remove(pWindow));
}

TEST_F(BlockTest, WindowRefusals)
{
    Remote(VpcTerm::kAnsi);
    struct Case {
        INT16 nLeft, nTop, nRight, nBottom;
    };
    // Off the screen at each side, less than 3 wide or 3 high, and last a window on the screen
    // that crosses the boundary at row 23.
    for (const Case &c : {Case{0, 1, 10, 5}, Case{1, 0, 10, 5}, Case{1, 1, 81, 5},
                          Case{1, 1, 10, 26}, Case{1, 1, 2, 5}, Case{1, 1, 10, 2},
                          Case{1, 20, 10, 24}}) {
        pt_control.pt_error = 0;
        EXPECT_EQ(pt_window_create(c.nLeft, c.nTop, c.nRight, c.nBottom, nullptr, 7, 7, 7, 0),
                  nullptr);
        EXPECT_EQ(pt_control.pt_error, 3);
    }
    EXPECT_EQ(vpc_screen_row(20), "") << "a refused window draws nothing";
    pt_control.pt_error = 0;
    EXPECT_FALSE(pt_window_remove(nullptr));
    EXPECT_EQ(pt_control.pt_error, 3);
    pt_control.user_ansi = FALSE;
    EXPECT_EQ(pt_window_create(1, 1, 10, 5, nullptr, 7, 7, 7, 0), nullptr);
    EXPECT_EQ(pt_control.pt_error, 2);
}

TEST_F(BlockTest, WindowInTheBoundarysLastCellDoesNotScroll)
{
    Remote(VpcTerm::kAnsi);
    pt_set_cursor(1, 1);
    pt_disp_str("first row");
    // Its lower right corner is column 80 of row 23. Printed as ordinary text, a character there
    // would scroll the screen, and row 1 would lose its text.
    tPTWindowRecord *pWindow = pt_window_create(70, 20, 80, 23, nullptr, 7, 7, 7, 0);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(vpc_screen_row(1), "first row");
    EXPECT_EQ(vpc_screen_text(70, 23, 11), "\xc0" + std::string(9, '\xc4') + "\xd9");
    EXPECT_TRUE(pt_window_remove(pWindow));
}

TEST_F(BlockTest, AvatarWindowFillsTheInsideWithTheClearAreaCode)
{
    Remote(VpcTerm::kAvatar);
    Settle();
    tPTWindowRecord *pWindow = pt_window_create(5, 3, 12, 6, nullptr, 0x1F, 0x1F, 0x30, 0);
    ASSERT_NE(pWindow, nullptr);
    const std::string sent = Sent();
    // The code is followed by the attribute 30h, 2 rows and 6 columns: the window covers columns 5
    // to 12 and rows 3 to 6, and the frame takes one on each side.
    EXPECT_NE(sent.find(std::string("\x16\x0c\x30\x02\x06", 5)), std::string::npos);
    EXPECT_EQ(vpc_screen_text(5, 4, 8), "\xb3      \xb3");
    EXPECT_EQ(vpc_screen_attr(6, 5), 0x30);
    EXPECT_EQ(vpc_screen_attr(12, 5), 0x1F);
    EXPECT_TRUE(pt_window_remove(pWindow));
}

// What an ANSI caller's terminal shows after the block operations, rebuilt from the bytes
// it received by an independent emulator, is the local screen: a BBS terminal, and one
// that scrolls with regions and line insertion and deletion.
class AnsiRoundTrip : public BlockTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnsiRoundTrip, CallerSeesTheLocalScreen)
{
    Remote(VpcTerm::kAnsi);
    pt_control.pt_term_can_scroll = GetParam();
    std::string all;
    auto Check = [&](const char *pszStep) {
        // The decoder starts from an empty screen on each call, so it gets all bytes since the
        // start and not just the new ones.
        all += Sent();
        std::string why;
        const std::string remote = vpc_terminal_decode_ansi(all, 23, &why);
        // An empty result means that no decoding was done, and the reason goes into the skip
        // message. The return leaves the lambda, not the test body.
        if (remote.empty()) GTEST_SKIP() << why;
        ExpectCallerSeesLocal(remote, pszStep);
    };
    pt_clr_scr();
    for (int nRow = 1; nRow <= 23; ++nRow) {
        pt_set_cursor(static_cast<INT16>(nRow), 1);
        // The attribute changes from row to row, and odd rows run to 82 characters, so colours and
        // the wrap at the right edge are compared as well.
        pt_set_attrib(static_cast<INT16>(0x07 + nRow % 3));
        pt_printf("%02d the quick brown fox jumps over the lazy dog %s", nRow,
                  nRow % 2 ? "and then some more words to the end" : "");
    }
    Check("text");
    RunBlockOperations(Check, '*', 0x1E, 14, 0x17);
    if (HasFatalFailure()) return;
    std::vector<BYTE> buffer(kPTSavedScreenSize);
    ASSERT_TRUE(pt_save_screen(buffer.data()));
    // Cleared first, so that the restore has to send the text again.
    pt_clr_scr();
    ASSERT_TRUE(pt_restore_screen(buffer.data()));
    Check("restored");
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnsiRoundTrip, ::testing::Bool(),
                         [](const auto &Info) { return Info.param ? "ScrollRegions" : "Bbs"; });

// The same for an AVATAR caller, whose screen is rebuilt by the kit's own interpreter
// working on a cell array of its own.
TEST_F(BlockTest, AvatarCallerSeesTheLocalScreen)
{
    Remote(VpcTerm::kAvatar);
    // 80 x 25 cells of two bytes. The interpreter writes straight into this string's buffer, so
    // the string must not be resized while pCaller exists.
    std::string remote(4000, '\0');
    tPTEmuCellScreen *pCaller = PTEmuCellScreenCreate(reinterpret_cast<BYTE *>(remote.data()));
    ASSERT_NE(pCaller, nullptr);
    auto Check = [&](const char *pszStep) {
        const std::string sent = Sent();
        // The interpreter keeps its screen and cursor between calls, so it gets only the new bytes
        // each time; giving it the old ones again would apply them twice.
        PTEmuCellScreenInterpret(pCaller, sent.data(), sent.size());
        ExpectCallerSeesLocal(remote, pszStep);
    };
    pt_clr_scr();
    for (int nRow = 1; nRow <= 23; ++nRow) {
        pt_set_cursor(static_cast<INT16>(nRow), 1);
        pt_set_attrib(static_cast<INT16>(0x07 + nRow % 5));
        pt_printf("%02d lorem ipsum dolor sit amet", nRow);
        // At most 46 characters after 29 of text, 75 in all, so no row reaches the right edge.
        pt_repeat('=', static_cast<BYTE>(nRow * 2));
    }
    Check("text");
    RunBlockOperations(Check, '+', 0x4E, 10, 0x30);
    // No early return on a failure here, because the interpreter has to be destroyed below in
    // either case.
    if (!HasFatalFailure()) {
        pt_set_cursor(23, 1);
        pt_clr_line();
        Check("line cleared");
    }
    PTEmuCellScreenDestroy(pCaller);
}

}   // namespace
