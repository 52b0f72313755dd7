// The local screen driver on the virtual PC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/video.h"
#include "support/vpc_screen.h"

namespace {

// Pins the clock and resets the virtual video, but leaves the driver uninitialised: a test can
// choose a mode, page or window height first and then call Start. TearDown also runs after tests
// that have already shut the driver down, so a second shutdown has to be harmless.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_clock_use_virtual(1700000000);
        pc_video_reset();
    }
    void TearDown() override
    {
        PTScrnShutdown();
        // The queue exists only for tests that allocate it. Clearing the pointer keeps the next
        // TearDown from freeing it again.
        if (hPTInputQueue != nullptr) {
            PTInQueueFree(hPTInputQueue);
            hPTInputQueue = nullptr;
        }
    }
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with its
    // next line.
    void Start(bool bSilent = false)
    {
        pt_control.pt_silent_mode = bSilent;
        ASSERT_EQ(PTScrnInitialize(), kPTRCSuccess);
    }
    // Column and row as the driver reports them, counted from 1 inside the current boundary rather
    // than from the corner of the screen.
    static std::pair<int, int> Cursor()
    {
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        return {Info.btCursorColumn, Info.btCursorRow};
    }
    static std::string Repeat(int n, char ch) { return std::string(n, ch); }
};

using Pos = std::pair<int, int>;

TEST_F(ScreenTest, TheScreenIsAsTallAsTheCallersWindow)
{
    // Heights below 25, including 0, give a 25-row screen; from 25 up to the byte limit of 255 the
    // height is taken as it is.
    struct Case {
        BYTE btWindowRows;
        int nRows;
    } const cases[] = {{0, 25}, {20, 25}, {24, 25}, {25, 25}, {50, 50}, {255, 255}};
    for (bool bSilent : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << bSilent << " " << int(c.btWindowRows));
            pc_video_reset();
            // Set before Start, because initialisation takes the screen height from this field.
            pt_control.pt_term_rows = c.btWindowRows;
            Start(bSilent);
            EXPECT_EQ(PTScrnRows(), c.nRows);
            EXPECT_EQ(pt_screen_rows(), c.nRows);
            if (!bSilent) {
                EXPECT_EQ(pc_video_text_rows(), c.nRows);
                EXPECT_EQ(pc_video_calls().set_mode, c.nRows == 25 ? 0u : 1u)
                    << "an 80 x 25 screen is left as it is";
            }
            // The whole screen is the boundary, and the last row takes output.
            tPTScrnTextInfo Info;
            PTScrnGetTextInfo(&Info);
            EXPECT_EQ(Info.btBottom, c.nRows);
            PTScrnSetCursorPos(1, static_cast<BYTE>(c.nRows));
            PTScrnDisplayString("last");
            // In silent mode the text goes to the driver's own copy, so the PC's screen stays
            // blank here.
            EXPECT_EQ(vpc_screen_text(1, c.nRows, 4), bSilent ? std::string(4, ' ') : "last");
            // A hidden caret is off the screen, however tall.
            PTScrnEnableCaret(FALSE);
            if (!bSilent) {
                EXPECT_FALSE(pc_video_visible_cursor().visible);
            }
            PTScrnShutdown();
        }
    }
    // pt_control is global and SetUp does not reset the height, so it is put back for the tests
    // that follow.
    pt_control.pt_term_rows = 25;
}

TEST_F(ScreenTest, AResizeKeepsTheCellsAndTheCursorOnTheScreen)
{
    for (bool bSilent : {false, true}) {
        SCOPED_TRACE(bSilent);
        pc_video_reset();
        pt_control.pt_term_rows = 50;
        Start(bSilent);
        // Both the boundary's bottom, 48, and the cursor's row, 45, lie below the new height of
        // 30. The shrink must pull them up to 30 and leave column 5 alone.
        PTScrnSetBoundary(1, 1, 80, 48);
        PTScrnSetCursorPos(1, 1);
        PTScrnDisplayString("top");
        PTScrnSetCursorPos(5, 45);
        ASSERT_TRUE(PTScrnSetRows(30));
        EXPECT_EQ(PTScrnRows(), 30);
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        EXPECT_EQ(Info.btBottom, 30);
        EXPECT_EQ(Info.btCursorRow, 30);
        EXPECT_EQ(Info.btCursorColumn, 5);
        // Three cells of two bytes, the character first and then its attribute: 't' is byte 0 and
        // 'p' is byte 4.
        BYTE abtCells[6];
        ASSERT_TRUE(PTScrnGetText(1, 1, 3, 1, abtCells));
        EXPECT_EQ(abtCells[0], 't');
        EXPECT_EQ(abtCells[4], 'p');
        ASSERT_TRUE(PTScrnSetRows(60));
        EXPECT_EQ(PTScrnRows(), 60);
        // The shrink cut the boundary at row 30, and cursor positions are clamped to it, so it is
        // opened again before row 60 is addressed.
        PTScrnSetBoundary(1, 1, 80, 60);
        PTScrnSetCursorPos(1, 60);
        PTScrnDisplayString("x");
        ASSERT_TRUE(PTScrnGetText(1, 60, 1, 60, abtCells));
        EXPECT_EQ(abtCells[0], 'x');
        PTScrnShutdown();
    }
    pt_control.pt_term_rows = 25;
}

TEST_F(ScreenTest, InitialisationHandlesEachVideoMode)
{
    // The mode found at the start, the mode expected afterwards without bit 7, and how many mode
    // changes the driver itself may make.
    struct Case {
        uint8_t btStartMode;
        uint8_t btModeAfter;
        unsigned nSetModeCalls;
    };
    // Modes 2, 3 and 7 are kept, and 0x83 counts as mode 3 with its top bit set. 0x21 ends in mode
    // 7 and 0x13 in mode 3, after one mode change.
    for (Case c : {Case{3, 3, 0}, Case{2, 2, 0}, Case{7, 7, 0}, Case{0x83, 3, 0},
                   Case{0x21, 7, 1}, Case{0x13, 3, 1}}) {
        SCOPED_TRACE(c.btStartMode);
        pc_video_reset();
        if (c.btStartMode != 3)   // bit 7 keeps the memory: the driver must clear it
            pc_int10_set_mode(c.btStartMode | 0x80);
        // Without a filled screen, a driver that forgot to clear it would pass unnoticed.
        vpc_screen_fill_pattern();
        // Read after the test's own mode change, so the difference below counts the driver's calls
        // alone.
        const unsigned nBefore = pc_video_calls().set_mode;
        Start();
        // The reported mode can still carry the keep-memory bit, which is masked off before
        // comparing.
        EXPECT_EQ(pc_int10_get_mode().mode & 0x7F, c.btModeAfter);
        EXPECT_EQ(pc_video_calls().set_mode - nBefore, c.nSetModeCalls);
        // Either the driver cleared the screen or setting the mode did.
        EXPECT_EQ(vpc_screen_row(1), "");
        // The far corner shows that the clearing reached the last cell and left the normal
        // attribute there.
        EXPECT_EQ(vpc_screen_attr(80, 25), 0x07);
        vpc_screen_cursor Hw = vpc_screen_hardware_cursor();
        EXPECT_TRUE(Hw.visible);
        EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(1, 1));
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        EXPECT_EQ(Info.btLeft, 1);
        EXPECT_EQ(Info.btTop, 1);
        EXPECT_EQ(Info.btRight, 80);
        EXPECT_EQ(Info.btBottom, 25);
        EXPECT_EQ(Info.btAttribute, 7);
    }
}

TEST_F(ScreenTest, ANonZeroDisplayPageIsWrittenAtItsOffset)
{
    // The page is selected before Start, so the driver has to find out which page is active
    // instead of assuming page 0.
    pc_video_select_page(1);
    Start();
    PTScrnDisplayString("page");
    EXPECT_EQ(vpc_screen_text(1, 1, 4), "page");
    // The test looks for page 1 at byte 4000, which is 80 x 25 cells of two bytes; the start of
    // page 0 must not receive the text.
    EXPECT_EQ(pc_video_address(0xB800, 4000)[0], 'p');
    EXPECT_NE(pc_video_address(0xB800, 0)[0], 'p');
}

TEST_F(ScreenTest, NoDESQviewAnswersTheShadowBufferRequest)
{
    // Set before Start, since the shadow buffer is requested during initialisation. The request is
    // counted once, goes unanswered, and output must still reach ordinary video memory.
    PTMultitasker = kPTTaskerDESQview;
    Start();
    EXPECT_EQ(pc_video_calls().desqview_shadow, 1u);
    PTScrnDisplayString("x");
    EXPECT_EQ(vpc_screen_char(1, 1), 'x');
}

TEST_F(ScreenTest, SilentModeDrawsIntoAnInvisibleCopy)
{
    pc_int10_set_mode(0x93);   // a graphics mode, memory kept: silent mode must not touch it
    vpc_screen_fill_pattern();
    const unsigned nSetModes = pc_video_calls().set_mode;
    const std::string szRowBefore = vpc_screen_text(1, 1, 80);
    Start(TRUE);
    const unsigned nBells = pc_video_bell_count();
    // Five bytes, with the bell in the middle. It must neither sound nor take a cell, so the
    // letters end up next to each other in the copy.
    PTScrnDisplayBuffer("ab\acd", 5);
    EXPECT_EQ(pc_video_bell_count(), nBells);
    EXPECT_EQ(vpc_screen_text(1, 1, 80), szRowBefore);
    BYTE abtCells[8];
    ASSERT_TRUE(PTScrnGetText(1, 1, 4, 1, abtCells));
    // The even bytes are the characters; the odd ones are attributes.
    EXPECT_EQ(std::string({char(abtCells[0]), char(abtCells[2]), char(abtCells[4]), char(abtCells[6])}),
              "abcd");
    // No box is made in silent mode, so a caller gets a null pointer; PTScrnRemoveMessage accepts
    // one.
    EXPECT_EQ(PTScrnShowMessage("hello", 0), nullptr);
    EXPECT_EQ(pc_video_calls().set_mode, nSetModes);
    EXPECT_EQ(pc_int10_get_mode().mode, 0x93);
}

TEST_F(ScreenTest, BellRingsWithoutDrawingOrMoving)
{
    Start();
    PTScrnSetCursorPos(5, 3);
    PTScrnDisplayChar(7);
    EXPECT_EQ(pc_video_bell_count(), 1u);
    EXPECT_EQ(Cursor(), Pos(5, 3));
    EXPECT_EQ(vpc_screen_row(3), "");
}

TEST_F(ScreenTest, WritingTheLastColumnMovesToTheNextLine)
{
    Start();
    // The cursor wraps as soon as column 80 is written, not when the next character arrives.
    PTScrnDisplayString(Repeat(80, 'a').c_str());
    EXPECT_EQ(Cursor(), Pos(1, 2));
    EXPECT_EQ(vpc_screen_row(1), Repeat(80, 'a'));
    EXPECT_EQ(vpc_screen_row(2), "");
}

TEST_F(ScreenTest, TheLastRowScrollsOnlyWhenScrollingIsOn)
{
    for (BOOL bScroll : {TRUE, FALSE}) {
        SCOPED_TRACE(int(bScroll));
        pc_video_reset();
        Start();
        // Ending the boundary at row 23 keeps rows 24 and 25 out of reach of both output and
        // scrolling.
        PTScrnSetBoundary(1, 1, 80, 23);
        PTScrnSetAttribute(0x1E);
        PTScrnSetCursorPos(1, 22);
        PTScrnDisplayString("above");
        PTScrnEnableScrolling(bScroll);
        PTScrnSetCursorPos(1, 23);
        // The 80th character, the capital Z, is written before the cursor wraps. With scrolling
        // on, the wrap moves this line from row 23 to 22 and "above" from 22 to 21. With scrolling
        // off, the cursor returns to column 1 of the same row.
        PTScrnDisplayString((Repeat(79, 'z') + "Z").c_str());
        EXPECT_EQ(Cursor(), Pos(1, 23));
        if (bScroll) {
            EXPECT_EQ(vpc_screen_row(21), "above");
            EXPECT_EQ(vpc_screen_row(22), Repeat(79, 'z') + "Z");
            EXPECT_EQ(vpc_screen_row(23), "");
            EXPECT_EQ(vpc_screen_attr(1, 23), 0x1E);   // blanks in the current attribute
        } else {
            EXPECT_EQ(vpc_screen_row(22), "above");
            EXPECT_EQ(vpc_screen_row(23), Repeat(79, 'z') + "Z");
            // Later output overwrites the line from its start: two letters replace the first two
            // z's and the third stays.
            PTScrnDisplayString("ov");
            EXPECT_EQ(vpc_screen_text(1, 23, 3), "ovz");
        }
        EXPECT_EQ(vpc_screen_row(24), "");   // the status rows are outside the boundary
        PTScrnShutdown();
    }
}

TEST_F(ScreenTest, ScrollingStaysInsideANarrowBoundary)
{
    Start();
    vpc_screen_fill_pattern();
    // Samples taken before scrolling: the cells left of the boundary must stay, while the 20 cells
    // inside row 6 must turn up in row 5.
    const std::string szOutsideLeft = vpc_screen_text(1, 6, 10);
    const std::string szBelowRow6 = vpc_screen_text(11, 6, 20);
    PTScrnSetBoundary(11, 5, 30, 6);
    // Row 2 of the boundary is screen row 6, its last row, so the line feed has to scroll.
    PTScrnSetCursorPos(1, 2);
    PTScrnDisplayChar('\n');
    EXPECT_EQ(vpc_screen_text(11, 5, 20), szBelowRow6);
    EXPECT_EQ(vpc_screen_text(11, 6, 20), Repeat(20, ' '));
    EXPECT_EQ(vpc_screen_text(1, 6, 10), szOutsideLeft);

    PTScrnSetBoundary(11, 5, 30, 5);   // a single row only blanks itself
    PTScrnSetCursorPos(1, 1);
    PTScrnDisplayChar('\n');
    EXPECT_EQ(vpc_screen_text(11, 5, 20), Repeat(20, ' '));

    PTScrnSetBoundary(11, 5, 30, 6);   // with scrolling off a line feed on the last row stays
    PTScrnEnableScrolling(FALSE);
    const std::string szRow6 = vpc_screen_text(1, 6, 80);
    // A column other than 1 shows that a refused line feed leaves the column alone as well as the
    // row.
    PTScrnSetCursorPos(4, 2);
    PTScrnDisplayChar('\n');
    EXPECT_EQ(Cursor(), Pos(4, 2));
    EXPECT_EQ(vpc_screen_text(1, 6, 80), szRow6);
}

TEST_F(ScreenTest, TabsStopEveryEightColumnsAndWrapAtTheEdge)
{
    Start();
    PTScrnSetBoundary(1, 1, 80, 23);
    struct Case {
        int nColumn;
        Pos After;
    };
    // Stops are at columns 9, 17 and so on up to 73. From 72 the next stop is 73; from 73 or 80 it
    // would be 81, past the edge, so the cursor goes to column 1 of the next row.
    for (Case c : {Case{1, {9, 5}}, Case{8, {9, 5}}, Case{9, {17, 5}}, Case{72, {73, 5}},
                   Case{73, {1, 6}}, Case{80, {1, 6}}}) {
        SCOPED_TRACE(c.nColumn);
        PTScrnSetCursorPos(static_cast<BYTE>(c.nColumn), 5);
        PTScrnDisplayChar('\t');
        EXPECT_EQ(Cursor(), c.After);
    }
    PTScrnSetCursorPos(75, 23);   // from the last row the boundary scrolls
    PTScrnSetCursorPos(1, 22);
    PTScrnDisplayString("mark");
    PTScrnSetCursorPos(75, 23);
    // From column 75 the next stop is again 81. The wrap happens on the last row, so the boundary
    // scrolls and "mark" moves from row 22 to 21.
    PTScrnDisplayChar('\t');
    EXPECT_EQ(Cursor(), Pos(1, 23));
    EXPECT_EQ(vpc_screen_row(21), "mark");
}

TEST_F(ScreenTest, BackspaceLineFeedAndReturnOnlyMoveTheCursor)
{
    Start();
    PTScrnDisplayString("abc");
    // The cursor stands in column 4 after three letters and steps back to 3; the 'c' is not
    // erased.
    PTScrnDisplayChar(8);
    EXPECT_EQ(Cursor(), Pos(3, 1));
    EXPECT_EQ(vpc_screen_row(1), "abc");
    // The return goes to column 1, where a backspace has nowhere to go and must not climb to the
    // row above.
    PTScrnDisplayString("\r\b");
    EXPECT_EQ(Cursor(), Pos(1, 1));
    PTScrnSetCursorPos(6, 1);
    // A line feed goes down one row and keeps column 6; returning to column 1 takes a separate
    // carriage return.
    PTScrnDisplayChar('\n');
    EXPECT_EQ(Cursor(), Pos(6, 2));
    EXPECT_EQ(vpc_screen_row(1), "abc");
}

TEST_F(ScreenTest, BufferOutputMatchesCharacterOutput)
{
    Start();
    // The tab moves from column 2 to 9 without writing, so the skipped cells stay as they were.
    PTScrnDisplayBuffer("A\tB", 3);
    EXPECT_EQ(vpc_screen_char(1, 1), 'A');
    EXPECT_EQ(vpc_screen_char(9, 1), 'B');
    EXPECT_EQ(vpc_screen_char(2, 1), ' ');

    // The same long mixed stream through both paths gives the same screen and cursor.
    std::string szStream;
    // The ten-byte pattern mixes letters, tab, backspace, return, line feed and other codes, a NUL
    // among them. Its 150 line feeds scroll the 19-row boundary many times.
    for (int i = 0; i < 1500; ++i)
        szStream.push_back(static_cast<char>("xy\tz\b\r\n\x01\0\xB0"[i % 10]));
    szStream += Repeat(200, 'q');
    std::vector<BYTE> abtByChar(4000), abtByBuffer(4000);
    PTScrnSetBoundary(3, 2, 70, 20);
    PTScrnClear();
    for (char ch : szStream)
        PTScrnDisplayChar(static_cast<BYTE>(ch));
    // Taken before the boundary changes, because the position is relative to it and is adjusted
    // when a new one is set.
    const Pos CursorByChar = Cursor();
    // Block coordinates are relative to the boundary, so it is opened to the full screen before
    // the copy. That way stray writes outside the small boundary are compared too.
    PTScrnSetBoundary(1, 1, 80, 25);
    PTScrnGetText(1, 1, 80, 25, abtByChar.data());
    PTScrnSetBoundary(3, 2, 70, 20);
    PTScrnClear();
    PTScrnDisplayBuffer(szStream.data(), static_cast<WORD>(szStream.size()));
    EXPECT_EQ(Cursor(), CursorByChar);
    PTScrnSetBoundary(1, 1, 80, 25);
    PTScrnGetText(1, 1, 80, 25, abtByBuffer.data());
    EXPECT_EQ(abtByChar, abtByBuffer);
    // Guards against a false match between two blank screens: the tail of the stream must really
    // be on the last row.
    EXPECT_NE(vpc_screen_text(3, 20, 68).find('q'), std::string::npos);
}

TEST_F(ScreenTest, ANulInABufferIsAGlyph)
{
    Start();
    PTScrnSetAttribute(0x4F);
    // The length is passed explicitly, so the NUL does not end the output. It takes a cell in the
    // current attribute and moves the cursor on like a letter.
    PTScrnDisplayBuffer("a\0b", 3);
    EXPECT_EQ(vpc_screen_char(2, 1), 0);
    EXPECT_EQ(vpc_screen_attr(2, 1), 0x4F);
    EXPECT_EQ(vpc_screen_char(3, 1), 'b');
    EXPECT_EQ(Cursor(), Pos(4, 1));
}

TEST_F(ScreenTest, CursorCoordinatesAreClampedToTheBoundary)
{
    Start();
    PTScrnSetBoundary(1, 1, 80, 23);
    PTScrnSetCursorPos(90, 30);
    EXPECT_EQ(Cursor(), Pos(80, 23));
    PTScrnSetCursorPos(0, 0);   // wraps to 255
    EXPECT_EQ(Cursor(), Pos(80, 23));
    // The new boundary is 20 columns by 5 rows, so relative position 70, 20 is cut to 20, 5.
    PTScrnSetCursorPos(70, 20);
    PTScrnSetBoundary(11, 11, 30, 15);   // keeps its relative place, clamped
    EXPECT_EQ(Cursor(), Pos(20, 5));
    // The hardware cursor counts from the screen corner: 11 + 20 - 1 = 30 and 11 + 5 - 1 = 15.
    vpc_screen_cursor Hw = vpc_screen_hardware_cursor();
    EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(30, 15));
}

TEST_F(ScreenTest, TheHardwareCursorIsAuthoritativeWhileTheCaretIsOn)
{
    Start();
    // The BIOS counts from 0 and takes the row first: row 4, column 9 is column 10, row 5 here.
    // The driver must read the position back before it writes.
    pc_int10_set_cursor_pos(0, 4, 9);   // someone else moved it through the BIOS
    PTScrnDisplayChar('k');
    EXPECT_EQ(vpc_screen_char(10, 5), 'k');
    vpc_screen_cursor Hw = vpc_screen_hardware_cursor();
    EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(11, 5));
    EXPECT_TRUE(Hw.visible);

    PTScrnEnableCaret(FALSE);
    Hw = vpc_screen_hardware_cursor();
    EXPECT_FALSE(Hw.visible);
    EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(81, 26));   // parked off the screen
    // With the caret off, the driver keeps the position itself. Text continues at column 11, row
    // 5, where the caret was, without any cursor read or move through the BIOS.
    const pc_video_call_counts Before = pc_video_calls();
    PTScrnDisplayString("hidden");
    PTScrnSetCursorPos(3, 3);
    EXPECT_EQ(pc_video_calls().get_cursor, Before.get_cursor);
    EXPECT_EQ(pc_video_calls().set_cursor_pos, Before.set_cursor_pos);
    EXPECT_EQ(vpc_screen_text(11, 5, 6), "hidden");

    // The position set while the caret was hidden is now handed to the hardware.
    PTScrnEnableCaret(TRUE);
    Hw = vpc_screen_hardware_cursor();
    EXPECT_TRUE(Hw.visible);
    EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(3, 3));
    const unsigned nShapes = pc_video_calls().set_cursor_shape;
    PTScrnEnableCaret(TRUE);   // no change, no BIOS call
    EXPECT_EQ(pc_video_calls().set_cursor_shape, nShapes);
}

TEST_F(ScreenTest, OneCursorReadAndWritePerBufferCall)
{
    Start();
    const pc_video_call_counts Before = pc_video_calls();
    // 300 characters wrap three times, yet the cursor is read once at the start and written once
    // at the end.
    PTScrnDisplayString(Repeat(300, 'w').c_str());
    EXPECT_EQ(pc_video_calls().get_cursor - Before.get_cursor, 1u);
    EXPECT_EQ(pc_video_calls().set_cursor_pos - Before.set_cursor_pos, 1u);
}

TEST_F(ScreenTest, ClearAndClearToEndOfLine)
{
    Start();
    vpc_screen_fill_pattern();
    PTScrnSetBoundary(5, 3, 20, 6);
    PTScrnSetAttribute(0x2A);
    // Position 4, 2 in this boundary is screen column 8, row 4. Clearing runs to the boundary's
    // right edge, column 20, which makes 13 cells.
    PTScrnSetCursorPos(4, 2);
    PTScrnClearToEndOfLine();
    EXPECT_EQ(Cursor(), Pos(4, 2));
    EXPECT_EQ(vpc_screen_text(8, 4, 13), Repeat(13, ' '));
    EXPECT_EQ(vpc_screen_attr(20, 4), 0x2A);
    // The neighbours on both sides, columns 7 and 21, still hold the fill pattern.
    EXPECT_NE(vpc_screen_char(7, 4), ' ');
    EXPECT_NE(vpc_screen_char(21, 4), ' ');

    const std::string szOutside = vpc_screen_text(1, 3, 4) + vpc_screen_text(21, 6, 10);
    // Started away from the corner, so the check that clearing homes the cursor means something.
    PTScrnSetCursorPos(9, 4);
    PTScrnClear();
    EXPECT_EQ(Cursor(), Pos(1, 1));
    for (int nRow = 3; nRow <= 6; ++nRow)
        EXPECT_EQ(vpc_screen_text(5, nRow, 16), Repeat(16, ' '));
    EXPECT_EQ(vpc_screen_attr(5, 3), 0x2A);
    EXPECT_EQ(vpc_screen_text(1, 3, 4) + vpc_screen_text(21, 6, 10), szOutside);
}

TEST_F(ScreenTest, GetAndPutTextUseRowsOfTwoByteCells)
{
    Start();
    PTScrnSetBoundary(11, 6, 80, 25);
    const BYTE abtBlock[] = {'a', 1, 'b', 2, 'c', 3, 'd', 4};
    // Relative to the boundary at 11, 6, the block covers screen columns 12 and 13 in rows 8 and
    // 9. The bytes run row by row, so 'd' with attribute 4 lands at column 13, row 9.
    ASSERT_TRUE(PTScrnPutText(2, 3, 3, 4, abtBlock));
    EXPECT_EQ(vpc_screen_text(12, 8, 2), "ab");
    EXPECT_EQ(vpc_screen_text(12, 9, 2), "cd");
    EXPECT_EQ(vpc_screen_attr(13, 9), 4);
    BYTE abtBack[8] = {};
    ASSERT_TRUE(PTScrnGetText(2, 3, 3, 4, abtBack));
    EXPECT_EQ(0, std::memcmp(abtBack, abtBlock, sizeof(abtBlock)));
}

TEST_F(ScreenTest, BlocksThatLeaveTheScreenAreRefused)
{
    Start();
    vpc_screen_fill_pattern();
    std::vector<BYTE> abtCells(4000, 'x');
    // The left edge at 41 lets a relative column of 41 point past the screen, to 81, although the
    // number itself looks harmless.
    PTScrnSetBoundary(41, 1, 80, 25);
    EXPECT_FALSE(PTScrnPutText(1, 1, 41, 1, abtCells.data()));    // column 81
    EXPECT_FALSE(PTScrnPutText(1, 25, 2, 26, abtCells.data()));   // row 26
    // Column 0 is refused, and so, on the next line, is a block whose left edge is right of its
    // right edge.
    EXPECT_FALSE(PTScrnGetText(0, 1, 2, 1, abtCells.data()));
    EXPECT_FALSE(PTScrnGetText(3, 1, 2, 1, abtCells.data()));
    // A refused block must write nothing at all: the first cell, which was on the screen, still
    // holds its pattern character.
    EXPECT_EQ(vpc_screen_char(41, 1), '!' + 40);
    // Outside the boundary but on the screen is the caller's business and works.
    EXPECT_TRUE(PTScrnPutText(40, 25, 40, 25, abtCells.data()));
    EXPECT_EQ(vpc_screen_char(80, 25), 'x');
}

TEST_F(ScreenTest, CopyTextChecksItsCoordinatesAgainstTheBoundary)
{
    Start();
    PTScrnSetBoundary(1, 1, 80, 23);
    vpc_screen_fill_pattern();
    const std::string szRow1 = vpc_screen_text(1, 1, 80);
    EXPECT_TRUE(PTScrnCopyText(1, 1, 80, 1, 1, 5));
    EXPECT_EQ(vpc_screen_text(1, 5, 80), szRow1);
    EXPECT_FALSE(PTScrnCopyText(1, 1, 81, 1, 1, 6));
    // Row 24 exists on the screen but lies below the boundary, so it is refused here as a source
    // and further down as a destination.
    EXPECT_FALSE(PTScrnCopyText(1, 1, 2, 24, 1, 1));
    EXPECT_FALSE(PTScrnCopyText(1, 1, 2, 2, 0, 1));
    EXPECT_FALSE(PTScrnCopyText(1, 1, 2, 2, 1, 24));
    EXPECT_NE(vpc_screen_text(1, 6, 80), szRow1);
}

TEST_F(ScreenTest, OverlappingCopiesComeOutRight)
{
    Start();
    vpc_screen_fill_pattern();
    std::vector<std::string> aRows;
    for (int nRow = 1; nRow <= 10; ++nRow)
        aRows.push_back(vpc_screen_text(1, nRow, 80));
    // Source rows 1 to 8 and target rows 3 to 10 overlap. Copying from the top would overwrite row
    // 3 before it had been read.
    ASSERT_TRUE(PTScrnCopyText(1, 1, 80, 8, 1, 3));   // down by two
    for (int nRow = 3; nRow <= 10; ++nRow)
        EXPECT_EQ(vpc_screen_text(1, nRow, 80), aRows[nRow - 3]) << nRow;
    // The opposite direction, where copying from the bottom would do the damage. Together the two
    // copies need an order chosen by direction, or a buffer in between.
    ASSERT_TRUE(PTScrnCopyText(1, 3, 80, 10, 1, 1));   // and back up
    for (int nRow = 1; nRow <= 8; ++nRow)
        EXPECT_EQ(vpc_screen_text(1, nRow, 80), aRows[nRow - 1]) << nRow;
}

TEST_F(ScreenTest, AFramedWindowIsDrawnAndPutBackExactly)
{
    Start();
    PTScrnSetBoundary(1, 1, 80, 23);
    vpc_screen_fill_pattern();
    std::vector<BYTE> abtBefore(4000);
    // The copy holds attributes as well as characters, so the final comparison covers colours too.
    std::memcpy(abtBefore.data(), pc_video_memory(), 4000);

    tPTScrnWindow *pWindow = PTScrnCreateWindow(10, 8, 70, 15, 0x19, "Name", 0x1F);
    ASSERT_NE(pWindow, nullptr);
    // The window is 61 wide, 59 inside. The title with its spaces takes 6, leaving 53 rules: 26 on
    // the left and 27 on the right.
    const std::string szTop = "\xD6" + Repeat(26, '\xC4') + " Name " + Repeat(27, '\xC4') + "\xB7";
    EXPECT_EQ(szTop.size(), 61u);
    EXPECT_EQ(vpc_screen_text(10, 8, 61), szTop);
    EXPECT_EQ(vpc_screen_attr(36, 8), 0x19);
    EXPECT_EQ(vpc_screen_attr(37, 8), 0x1F);   // the title with its two spaces
    EXPECT_EQ(vpc_screen_attr(42, 8), 0x1F);
    EXPECT_EQ(vpc_screen_attr(43, 8), 0x19);
    for (int nRow = 9; nRow <= 14; ++nRow) {
        EXPECT_EQ(vpc_screen_text(10, nRow, 61), "\xBA" + Repeat(59, ' ') + "\xBA");
        EXPECT_EQ(vpc_screen_attr(40, nRow), 0x19);
    }
    EXPECT_EQ(vpc_screen_text(10, 15, 61), "\xD3" + Repeat(59, '\xC4') + "\xBD");
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    // Creating a window leaves its attribute active and the cursor just behind the last corner
    // drawn; unlike a message box, it does not restore them.
    EXPECT_EQ(Info.btAttribute, 0x19);
    EXPECT_EQ(Pos(Info.btCursorColumn, Info.btCursorRow), Pos(71, 15));
    // The cell left of the frame is untouched. Its offset is seven rows of 160 bytes plus eight
    // cells of two.
    EXPECT_EQ(vpc_screen_char(9, 8), abtBefore[7 * 160 + 8 * 2]);

    // A second window over the first; removed in reverse order, both come back.
    tPTScrnWindow *pInner = PTScrnCreateWindow(5, 5, 30, 10, 0x70, "", 0x70);
    ASSERT_NE(pInner, nullptr);
    // An empty title also drops its two spaces, so the 24 rules run through unbroken.
    EXPECT_EQ(vpc_screen_text(5, 5, 26), "\xD6" + Repeat(24, '\xC4') + "\xB7");
    PTScrnDestroyWindow(pInner);
    PTScrnDestroyWindow(pWindow);
    EXPECT_EQ(0, std::memcmp(abtBefore.data(), pc_video_memory(), 4000));
}

TEST_F(ScreenTest, AnOddTitleWidthGivesTheExtraRuleToTheRight)
{
    Start();
    // Together with the 61-column window above, this pins down the rounding: half of the free
    // cells, rounded down, go to the left.
    tPTScrnWindow *pWindow = PTScrnCreateWindow(1, 1, 12, 3, 7, "abc", 7);
    ASSERT_NE(pWindow, nullptr);
    // inner 10, title cells 5: 2 rules left, 3 right.
    EXPECT_EQ(vpc_screen_text(1, 1, 12), "\xD6\xC4\xC4 abc \xC4\xC4\xC4\xB7");
    PTScrnDestroyWindow(pWindow);
}

TEST_F(ScreenTest, ATitleTooWideForTheFrameIsCut)
{
    Start();
    vpc_screen_fill_pattern();
    const std::string szRight = vpc_screen_text(13, 1, 20);
    tPTScrnWindow *pWindow = PTScrnCreateWindow(1, 1, 12, 3, 7, "a much longer title", 7);
    ASSERT_NE(pWindow, nullptr);
    // Ten cells inside, less the two spaces, leave room for eight characters of the title. The
    // frame keeps its corner, and the cells from column 13 on are not touched.
    EXPECT_EQ(vpc_screen_text(1, 1, 12), "\xD6 a much l \xB7");
    EXPECT_EQ(vpc_screen_text(13, 1, 20), szRight);
    PTScrnDestroyWindow(pWindow);
}

TEST_F(ScreenTest, AWindowInTheBottomRightCornerScrollsTheBoundary)
{
    Start();
    PTScrnSetBoundary(1, 1, 80, 23);
    PTScrnSetCursorPos(1, 1);
    PTScrnDisplayString("top");
    // The frame's last corner falls on the last cell of the boundary, so writing it wraps the
    // cursor and scrolls the rows.
    tPTScrnWindow *pWindow = PTScrnCreateWindow(70, 20, 80, 23, 7, "", 7);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(vpc_screen_row(1), "");   // "top" scrolled away with the last character
    EXPECT_EQ(Cursor(), Pos(1, 23));
    PTScrnDestroyWindow(pWindow);
}

TEST_F(ScreenTest, AMessageBoxIsCentredAndCutTo73Characters)
{
    Start();
    // The box takes its colour from this field, while 0x0E is the caller's attribute and must be
    // active again once the box is up.
    pt_control.pt_local_win_col = 0x19;
    PTScrnSetBoundary(1, 1, 80, 23);
    PTScrnSetAttribute(0x0E);
    PTScrnSetCursorPos(5, 6);
    std::vector<BYTE> abtBefore(4000);
    std::memcpy(abtBefore.data(), pc_video_memory(), 4000);

    std::string szMessage;
    for (int i = 0; i < 100; ++i)
        szMessage.push_back(static_cast<char>('A' + i % 26));
    // 73 characters, two spaces and two borders make 77 columns, 2 to 78, which leaves one free
    // column on the left and two on the right. The text starts in column 4 of row 12, the middle
    // of rows 10 to 14.
    tPTScrnWindow *pBox = PTScrnShowMessage(szMessage.c_str(), 0);
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(vpc_screen_char(1, 10), ' ');
    EXPECT_EQ(vpc_screen_char(2, 10), 0xD6);
    EXPECT_EQ(vpc_screen_char(78, 10), 0xB7);
    EXPECT_EQ(vpc_screen_char(79, 10), ' ');
    EXPECT_EQ(vpc_screen_char(2, 14), 0xD3);
    EXPECT_EQ(vpc_screen_text(4, 12, 73), szMessage.substr(0, 73));
    EXPECT_EQ(vpc_screen_char(77, 12), ' ');
    EXPECT_EQ(vpc_screen_attr(40, 12), 0x19);
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btAttribute, 0x0E);
    EXPECT_EQ(Pos(Info.btCursorColumn, Info.btCursorRow), Pos(5, 6));
    // The caret stays hidden while the box is up; removing the box brings it back at the caller's
    // position.
    EXPECT_FALSE(vpc_screen_hardware_cursor().visible);

    PTScrnRemoveMessage(pBox);
    EXPECT_EQ(0, std::memcmp(abtBefore.data(), pc_video_memory(), 4000));
    vpc_screen_cursor Hw = vpc_screen_hardware_cursor();
    EXPECT_TRUE(Hw.visible);
    EXPECT_EQ(Pos(Hw.column, Hw.row), Pos(5, 6));
    // A null box is accepted, so the result of a silent PTScrnShowMessage can be passed straight
    // on.
    PTScrnRemoveMessage(nullptr);
}

TEST_F(ScreenTest, PrintfIsBoundedByTheWorkString)
{
    Start();
    EXPECT_EQ(PTScrnPrintf("%d-%s", 42, "x"), 4);
    EXPECT_EQ(vpc_screen_row(1), "42-x");
    PTScrnSetCursorPos(1, 3);
    // The result is the number of characters shown after the cut, 80, and not the 120 that were
    // asked for.
    EXPECT_EQ(PTScrnPrintf("%s", Repeat(120, 'p').c_str()), 80);
    EXPECT_EQ(vpc_screen_row(3), Repeat(80, 'p'));
    EXPECT_EQ(vpc_screen_row(4), "");
}

TEST_F(ScreenTest, OutputAfterShutdownInSilentModeIsHarmless)
{
    Start(TRUE);
    // The invisible copy is gone after this. Output calls must do nothing, reading must report
    // failure and a window must come back as null.
    PTScrnShutdown();
    PTScrnDisplayString("late");
    PTScrnClear();
    PTScrnClearToEndOfLine();
    BYTE abtCell[2];
    EXPECT_FALSE(PTScrnGetText(1, 1, 1, 1, abtCell));
    EXPECT_EQ(PTScrnCreateWindow(1, 1, 5, 3, 7, "", 7), nullptr);
}

TEST_F(ScreenTest, ABoundaryOffTheScreenIsKeptOnIt)
{
    Start();
    // The right and bottom edges are cut to the screen's size, 80 and 25.
    PTScrnSetBoundary(70, 20, 200, 99);
    tPTScrnTextInfo Info;
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btRight, 80);
    EXPECT_EQ(Info.btBottom, 25);
    // A right edge left of the left one is raised to it, and the bottom likewise, which leaves a
    // boundary of one cell at column 50, row 10.
    PTScrnSetBoundary(50, 10, 20, 5);   // corners out of order
    PTScrnGetTextInfo(&Info);
    EXPECT_EQ(Info.btLeft, 50);
    EXPECT_EQ(Info.btRight, 50);
    EXPECT_EQ(Info.btBottom, 10);
    PTScrnEnableScrolling(FALSE);
    // With scrolling off, the 500 characters land on that single cell one after another and must
    // not spill into its neighbours.
    PTScrnDisplayString(Repeat(500, 'm').c_str());
    EXPECT_EQ(vpc_screen_char(50, 10), 'm');
    EXPECT_EQ(vpc_screen_char(50, 11), ' ');
    EXPECT_EQ(vpc_screen_char(51, 10), ' ');
}

// ---- Local line input ----------------------------------------------------------------

class LocalInputTest : public ScreenTest {
protected:
    // The base SetUp comes first, since it resets the video that Start then initialises. 128
    // events are enough for the longest key list here, 41. The inherited TearDown frees the queue.
    void SetUp() override
    {
        ScreenTest::SetUp();
        ASSERT_EQ(PTInQueueAlloc(&hPTInputQueue, 128), kPTRCSuccess);
        Start();
    }
    // Fills the queue before the input call. A list must end with 13 or 10, because that is what
    // ends the input.
    static void Keys(const std::vector<int> &aKeys)
    {
        for (int nKey : aKeys) {
            tPTInputEvent Event{kPTEventCharacter, FALSE, static_cast<BYTE>(nKey)};
            ASSERT_EQ(PTInQueueAddEvent(hPTInputQueue, &Event), kPTRCSuccess);
        }
    }
    static std::vector<int> Text(const std::string &sz)
    {
        return std::vector<int>(sz.begin(), sz.end());
    }
};

TEST_F(LocalInputTest, TheFieldShowsTheDefaultThenBlocks)
{
    char szName[36] = "Alice";
    Keys({13});
    PTScrnLocalInput(23, 14, szName, 35);
    EXPECT_STREQ(szName, "Alice");
    EXPECT_EQ(vpc_screen_text(23, 14, 5), "Alice");
    // The field is one cell wider than the maximum: 36 cells, columns 23 to 58. Five letters and
    // 31 blocks fill it, and column 59 stays blank.
    EXPECT_EQ(vpc_screen_text(28, 14, 31), Repeat(31, '\xB1'));
    EXPECT_EQ(vpc_screen_char(59, 14), ' ');
    EXPECT_EQ(Cursor(), Pos(28, 14));
}

TEST_F(LocalInputTest, EditingCases)
{
    struct Case {
        const char *pszName;
        std::vector<int> aKeys;
        std::string szResult;
    };
    // 40 letters against a limit of 35: the last five are dropped, and the return that follows
    // must still end the input.
    std::vector<int> aLong = Text(Repeat(40, 'k'));
    aLong.push_back(13);
    // The first key decides what happens to the default. A printable one replaces it; a backspace
    // or an ignored code keeps it, and editing goes on at its end. A 0 also swallows the key after
    // it, so 'H' does not appear.
    std::vector<Case> aCases = {
        {"typing replaces the default", {'B', 'o', 'b', 13}, "Bob"},
        {"backspace first edits the default", {8, 'z', 13}, "Alicz"},
        {"line feed also ends", {'J', 10}, "J"},
        {"an ignored first key keeps the default", {200, 'x', 13}, "Alicex"},
        {"an extended key is skipped whole", {0, 'H', 'q', 13}, "Aliceq"},
        {"control keys are ignored", {'a', 1, 27, 'b', 13}, "ab"},
        {"backspace at the start does nothing", {8, 8, 8, 8, 8, 8, 8, 'n', 13}, "n"},
        {"at most max characters", aLong, Repeat(35, 'k')},
        {"DEL is printable here", {127, 13}, "\x7F"},
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Set afresh for each case, because the call edits the text in place.
        char szName[36] = "Alice";
        Keys(c.aKeys);
        PTScrnLocalInput(23, 14, szName, 35);
        EXPECT_EQ(std::string(szName), c.szResult);
        EXPECT_EQ(vpc_screen_text(23, 14, static_cast<int>(c.szResult.size())), c.szResult);
        // Deleted letters must turn back into blocks, so the rest of the 36 cells is checked as
        // well.
        EXPECT_EQ(vpc_screen_text(23 + static_cast<int>(c.szResult.size()), 14,
                                  36 - static_cast<int>(c.szResult.size())),
                  Repeat(36 - static_cast<int>(c.szResult.size()), '\xB1'));
        // Ignored keys have to be taken from the queue too, or they would spill into the next
        // case.
        EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
    }
}

TEST_F(LocalInputTest, ADefaultLongerThanTheFieldIsCut)
{
    char szName[6] = "Alice";
    Keys({13});
    // A limit of 3 cuts the default in the caller's buffer as well as on the screen. The field is
    // then four cells: three letters and one block.
    PTScrnLocalInput(1, 1, szName, 3);
    EXPECT_STREQ(szName, "Ali");
    EXPECT_EQ(vpc_screen_text(1, 1, 5), "Ali\xB1 ");
}

}   // namespace
