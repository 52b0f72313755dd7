// What each key does to the text, the cursor and the view.
#include <algorithm>

#include "editor_fixture.h"

namespace {

// Each line ends in a break, so the text has one more line than nCount, an empty one at the end.
std::string NumberedLines(int nCount)
{
    std::string s;
    for (int i = 0; i < nCount; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// End on the longer line takes the cursor to column 6 and Up keeps that column, four past the end
// of "ab". Moving there changes no text; the four spaces come with the typed character.
TEST_F(EditorTest, TypingPastTheEndOfAShortLineFillsTheGap)
{
    Begin("ab\ncdefgh");
    Press({kDown, kEnd, kUp});
    ExpectCursor(0, 6);
    Type("X");
    EXPECT_EQ(Text(), "ab    X\ncdefgh");
    ExpectCursor(0, 7);
    ExpectScreenMatches();
}

// The same gap with Delete: four spaces are put in first, so that the next line joins at the
// cursor's column, and then the break goes.
TEST_F(EditorTest, DeletePastTheEndPadsThenJoins)
{
    Begin("ab\ncdefgh\nij");
    Press({kDown, kEnd, kUp, kDelete});
    EXPECT_EQ(Text(), "ab    cdefgh\nij");
    ExpectCursor(0, 6);
    ExpectScreenMatches();
}

TEST_F(EditorTest, DeleteAtTheVeryEndRemovesNothing)
{
    Begin("ab");
    Press({kEnd, kDelete});
    EXPECT_EQ(Text(), "ab");
}

// The second row begins without a break in the text, so there is nothing to join and the character
// at the cursor goes instead. The cursor ends at column 71 of the upper row, which is the same
// place in the text: 70 letters and a space.
TEST_F(EditorTest, BackspaceAtTheStartOfAWrappedLineDeletesItsFirstCharacter)
{
    const std::string Upper(70, 'a');
    Begin(Upper + " bcdefghijk tail");
    ASSERT_EQ(Lines()[1], "bcdefghijk tail");
    Press({kDown, kHome, kBackspace});
    EXPECT_EQ(Text(), Upper + " cdefghijk tail");
    ExpectCursor(0, 71);
    ExpectScreenMatches();
}

// A lone LF and a lone CR each count as a line break.
TEST_F(EditorTest, BackspaceOverASingleBreakJoinsTheLines)
{
    for (const char *pszBreak : {"\n", "\r"}) {
        Begin(std::string("ab") + pszBreak + "cd");
        Press({kDown, kHome, kBackspace});
        EXPECT_EQ(Text(), "abcd");
        ExpectCursor(0, 2);
        ExpectScreenMatches();
        End();
    }
}

// The first press takes the first byte of the pair. The byte left over still breaks the line, so
// the lines and the cursor stay as they are until the second press joins them.
TEST_F(EditorTest, BackspaceOverCRLFTakesTwoPresses)
{
    for (const char *pszPair : {"\r\n", "\n\r"}) {
        Begin(std::string("ab") + pszPair + "cd");
        Press({kDown, kHome, kBackspace});
        EXPECT_EQ(Text(), std::string("ab") + pszPair[1] + "cd");
        EXPECT_EQ(Lines(), (std::vector<std::string>{"ab", "cd"}));
        ExpectCursor(1, 0);
        Press(kBackspace);
        EXPECT_EQ(Text(), "abcd");
        ExpectCursor(0, 2);
        ExpectScreenMatches();
        End();
    }
}

// Of the two breaks one goes, and the cursor moves to the end of the line above.
TEST_F(EditorTest, BackspaceOnAnEmptyLineRemovesIt)
{
    Begin("ab\n\ncd");
    Press({kDown, kBackspace});
    EXPECT_EQ(Text(), "ab\ncd");
    ExpectCursor(0, 2);
}

// Down keeps column 6, four past the end of "xy". One Backspace goes straight to the end of the
// text, column 2, and removes nothing.
TEST_F(EditorTest, BackspacePastTheEndOnlyMoves)
{
    Begin("abcdef\nxy");
    Press({kEnd, kDown, kBackspace});
    EXPECT_EQ(Text(), "abcdef\nxy");
    ExpectCursor(1, 2);
}

// Keys without effect must not cost the caller a single byte, not even a cursor move.
TEST_F(EditorTest, LeftAndBackspaceAtTheTopLeftDoNothing)
{
    Begin("ab");
    Press({kLeft, kBackspace});
    EXPECT_EQ(Text(), "ab");
    ExpectCursor(0, 0);
    EXPECT_EQ(vline_take_sent(&Line), "");
}

TEST_F(EditorTest, PrintableAndCodePage437BytesAreTypedButNoControlByteOrDel)
{
    Begin("");
    // 0xFF is refused here along with the control bytes, though the character window can put it
    // into the text.
    for (char ch : {'\x01', '\x02', '\x0b', '\x0c', '\x0e', '\x1c', '\x1f', '\x7f', '\xff'})
        Press(Ch(ch));
    EXPECT_EQ(Text(), "");
    Type(" ~A");
    EXPECT_EQ(Text(), " ~A");
    // e acute, i diaeresis, a box line, sharp s, C cedilla, a square: their code page 437 bytes.
    Type("\x82\x8b\xc4\xe1\x80\xfe");
    EXPECT_EQ(Text(), " ~A\x82\x8b\xc4\xe1\x80\xfe");
    ExpectScreenMatches();
}

// Stops are 8 columns apart. From column 5 three spaces reach 8; on a stop already, Tab goes on to
// the next, with eight more to 16.
TEST_F(EditorTest, TabInInsertModeReachesTheNextStop)
{
    Begin("abcdefghij");
    Press({kRight, kRight, kRight, kRight, kRight, kTab});
    EXPECT_EQ(Text(), "abcde   fghij");
    ExpectCursor(0, 8);
    Press(kTab);
    EXPECT_EQ(Text(), "abcde           fghij");
    ExpectCursor(0, 16);
}

// No spaces go in here. A stop inside the line is moved to, one beyond it leads to the start of
// the next line, and on the last line the cursor stays put.
TEST_F(EditorTest, TabInOverwriteModeOnlyMoves)
{
    Begin("abcdefghijklmnopqrst\nsecond");
    Press({kInsert, kTab});
    ExpectCursor(0, 8);
    Press({kTab, kTab});   // 16, then the stop 24 is beyond the line: next line
    ExpectCursor(1, 0);
    Press({kTab});   // the stop 8 is beyond "second", which is the last line
    ExpectCursor(1, 0);
    EXPECT_EQ(Text(), "abcdefghijklmnopqrst\nsecond");
}

// Each typed byte takes the place of one byte, a break byte included, so the text keeps its length
// of 12 throughout.
TEST_F(EditorTest, OverwriteReplacesCharactersAndSingleBreaks)
{
    Begin("abc\ndef\r\nghi");
    Press({kInsert, kRight});
    Type("X");
    EXPECT_EQ(Text(), "aXc\ndef\r\nghi");
    Press({kEnd});
    Type("Y");   // over the LF: the lines join
    EXPECT_EQ(Text(), "aXcYdef\r\nghi");
    Press({kEnd});
    Type("Z");   // over the CR of CR LF: the line keeps its break
    EXPECT_EQ(Text(), "aXcYdefZ\nghi");
    ExpectScreenMatches();
}

// Above the last line Enter is just a move to the start of the next one. On the last line the
// break is added after "def" although the cursor stands at column 1, so no word is split.
TEST_F(EditorTest, EnterInOverwriteModeMovesOrBreaksAtTheEnd)
{
    Begin("abc\ndef");
    Press({kInsert, kRight, kEnter});
    EXPECT_EQ(Text(), "abc\ndef");
    ExpectCursor(1, 0);
    Press({kRight, kEnter});   // last line: the break goes at its end
    EXPECT_EQ(Text(), "abc\ndef\n");
    ExpectCursor(2, 0);
}

// The row already began there by wrapping, so the new break changes neither the rows nor where the
// cursor is shown. The Q proves that the cursor is behind the break and not before it.
TEST_F(EditorTest, EnterInTheMiddleOfAWrappedLineStartsTheRestOnANewLine)
{
    const std::string Upper(70, 'a');
    Begin(Upper + " bcdefghijk tail");
    Press({kDown, kHome, kEnter});
    EXPECT_EQ(Text(), Upper + " \nbcdefghijk tail");
    ExpectCursor(1, 0);
    Type("Q");
    EXPECT_EQ(Text(), Upper + " \nQbcdefghijk tail");
}

// CR LF goes as a pair here, unlike with Backspace. Removing the last line leaves an empty one,
// because the break before it still starts a line.
TEST_F(EditorTest, CtrlYRemovesALineWithItsBreak)
{
    Begin("one\r\ntwo\nthree");
    Press({kRight, kCtrlY});
    EXPECT_EQ(Text(), "two\nthree");
    ExpectCursor(0, 0);
    Press({kDown, kCtrlY});   // the last line: the break before it stays
    EXPECT_EQ(Text(), "two\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"two", ""}));
    ExpectScreenMatches();
}

TEST_F(EditorTest, CtrlYOnTheLastPartOfAWrappedParagraphKeepsTheCursorOnARealLine)
{
    const std::string Upper(70, 'a');
    Begin(Upper + " bcdefghijk");
    Press({kDown, kCtrlY});
    EXPECT_EQ(Text(), Upper + " ");
    ASSERT_EQ(State.unLineCount, 1);
    ExpectCursor(0, 71);
    Type("z");
    EXPECT_EQ(Text(), Upper + " z");
}

// A page is 16 lines, one less than the rows, so one line stays in view. Going down the first line
// shown is 16, 32, then 40 in place of 48; going up it is 24, 8, then 0. The cursor keeps its
// column even on the empty last line.
TEST_F(EditorTest, PageKeysStayWithinTheText)
{
    Begin(NumberedLines(40));   // 41 lines in a 17-row area
    Press({kRight, kRight, kPgDn});
    EXPECT_EQ(State.unFirstShownLine, 16);
    ExpectCursor(16, 2);
    Press({kPgDn, kPgDn});
    EXPECT_EQ(State.unFirstShownLine, 40);
    ExpectCursor(40, 2);
    Press(kPgDn);   // the last line is already the first shown
    EXPECT_EQ(State.unFirstShownLine, 40);
    Press(kPgUp);
    EXPECT_EQ(State.unFirstShownLine, 24);
    ExpectCursor(24, 2);
    Press({kPgUp, kPgUp});
    EXPECT_EQ(State.unFirstShownLine, 0);
    ExpectCursor(0, 2);
    ExpectScreenMatches();
}

TEST_F(EditorTest, PageUpWithTheFirstLineShownGoesToLineZeroKeepingTheColumn)
{
    Begin(NumberedLines(5));
    Press({kDown, kDown, kRight, kRight, kRight, kPgUp});
    ExpectCursor(0, 3);
    EXPECT_EQ(State.unFirstShownLine, 0);
}

// With word wrap a line's end and the next line's start are neighbours. Without it each line
// stands by itself: Right goes on past the text up to column 79, and Left stops at column 0.
TEST_F(EditorTest, RightAndLeftCrossLinesOnlyWithWordWrap)
{
    Begin("ab\ncd");
    Press({kEnd, kRight});
    ExpectCursor(1, 0);
    Press(kLeft);
    ExpectCursor(0, 2);
    End();

    Begin("ab\ncd", FORMAT_NO_WORDWRAP);
    Press({kEnd, kRight});
    ExpectCursor(0, 3);   // past the end; a line holds 79
    for (int i = 0; i < 100; ++i) Press(kRight);
    ExpectCursor(0, 79);
    Press({kDown, kHome, kLeft});
    ExpectCursor(1, 0);
}

struct ViewCase {
    const char *pszName;
    VpcTerm Term;
    bool bRemote;
    // How many lines the view moves when the cursor leaves it at the top or bottom.
    WORD unStep;
    bool bCanScroll = false;   // the caller's terminal has scroll regions
};
inline void PrintTo(const ViewCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }


class EditView : public EditorTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(EditView, DownPastTheBottomMovesTheViewByTheScrollStep)
{
    Start(GetParam().Term, GetParam().bRemote);
    // Set between Start and Begin, so that the editor finds it when it opens.
    pt_control.pt_term_can_scroll = GetParam().bCanScroll;
    Begin(NumberedLines(40));
    EXPECT_EQ(State.unScrollStep, GetParam().unStep);
    for (int i = 0; i < 17; ++i) Press(kDown);
    EXPECT_EQ(State.unFirstShownLine, GetParam().unStep);
    ExpectCursor(17, 0);
    ExpectScreenMatches();
    for (int i = 0; i < 17; ++i) Press(kUp);
    EXPECT_EQ(State.unFirstShownLine, 0);
    ExpectScreenMatches();
}

INSTANTIATE_TEST_SUITE_P(Terminals, EditView,
                         ::testing::Values(ViewCase{"Ansi", VpcTerm::kAnsi, true, 7},
                                           ViewCase{"Avatar", VpcTerm::kAvatar, true, 1},
                                           ViewCase{"AnsiScrollRegions", VpcTerm::kAnsi, true, 7, true},
                                           ViewCase{"Local", VpcTerm::kAnsi, false, 1}),
                         [](const auto &Info) { return std::string(Info.param.pszName); });

// The usual page of one line less than the rows would be 0 here, so the page keys must still move
// by one line.
TEST_F(EditorTest, AnAreaOneRowHighFollowsTheCursor)
{
    Begin(NumberedLines(5), FORMAT_PARAGRAPH_BREAKS, 0, 1, 10, 80, 10);
    EXPECT_EQ(State.unScrollStep, 1);
    Press({kDown, kDown});
    EXPECT_EQ(State.unFirstShownLine, 2);
    Press(kPgDn);
    EXPECT_EQ(State.unFirstShownLine, 3);
    ExpectCursor(3, 0);
    Press(kPgUp);
    EXPECT_EQ(State.unFirstShownLine, 2);
    ExpectScreenMatches();
}

// The terminal moves its own cursor on after each character, so at the end of a line neither a
// cursor command nor a redraw is due. The bytes of the Down before are thrown away first.
TEST_F(EditorTest, TypingAtTheEndOfALineSendsOneByteACharacter)
{
    for (VpcTerm Term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Start(Term);
        Begin("Dear all,\n");
        Press(kDown);
        vline_take_sent(&Line);
        for (char ch : std::string("Hello there")) {
            Press(Ch(ch));
            EXPECT_EQ(vline_take_sent(&Line), std::string(1, ch));
        }
        End();
        vpc_terminal_stop();
        bStarted = false;
    }
}

}   // namespace

namespace {

// A line holds 79 characters in the 80 columns, which leaves the last column for the cursor. A
// word longer than that is cut at the edge, as it has no space to wrap at.
TEST_F(EditorTest, AWordTypedPastTheLastColumnContinuesOnTheNextRow)
{
    Begin("");
    Type(std::string(79, 'x'));
    // A full row at the very end of the text: the cursor waits in the last column.
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(79, 'x')}));
    ExpectCursor(0, 79);
    Type("yz");
    EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(79, 'x'), "yz"}));
    ExpectCursor(1, 2);
    ExpectScreenMatches();
}

TEST_F(EditorTest, AnAvatarCallerGetsTheViewScrolledNotRedrawn)
{
    std::string Text;
    for (int i = 0; i < 40; ++i) Text += "a line of text that fills part of the row " + std::to_string(i) + "\n";
    size_t anBytes[2];
    for (VpcTerm Term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Start(Term);
        Begin(Text);
        // Sixteen presses reach the bottom row without moving the view, and their bytes are
        // dropped, so the count is for the one press that moves it.
        for (int i = 0; i < 16; ++i) Press(kDown);
        vline_take_sent(&Line);
        Press(kDown);   // off the bottom row
        // The comparison serves as the index: 0 for ANSI, 1 for AVATAR. Each row holds more than
        // 40 characters, and the 40 lines keep all 17 rows filled after the move.
        anBytes[Term == VpcTerm::kAvatar] = vline_take_sent(&Line).size();
        ExpectScreenMatches();
        End();
        vpc_terminal_stop();
        bStarted = false;
    }
    // ANSI redraws the 17 rows; AVATAR scrolls by one and draws the new bottom row.
    EXPECT_GT(anBytes[0], 17u * 40u);
    EXPECT_LT(anBytes[1], 80u);
}

// Typing prose past the last row, an ANSI caller whose terminal has scroll regions gets
// the area scrolled a line at a time, and its screen stays the sysop's.
TEST_F(EditorTest, AnAnsiCallerWithScrollRegionsGetsTypingScrolledAndSeesTheSysopsScreen)
{
    Start(VpcTerm::kAnsi);
    pt_control.pt_term_can_scroll = TRUE;
    Begin("");
    std::string Prose;
    // Words of different lengths make the rows end at different columns, so wrapping moves words
    // of both kinds down.
    for (int i = 0; Prose.size() < 2000; ++i)
        Prose += std::string(i % 3 ? "words" : "paragraphs") + " of prose " + std::to_string(i) + " ";
    // Starts with the bytes of the opening, as the screen is rebuilt from the whole stream.
    std::string Sent = InitialSent;
    size_t nMostForAKey = 0;
    for (char ch : Prose + "\r" + "The end.") {
        Press(Ch(ch));
        const std::string ForKey = vline_take_sent(&Line);
        nMostForAKey = std::max(nMostForAKey, ForKey.size());
        Sent += ForKey;
    }
    // Without enough scrolling the checks below would prove little.
    ASSERT_GT(State.unFirstShownLine, 10);
    // This sequence sets the scroll region to rows 7 to 23, the rows of the area, so that what
    // lies above it stays still.
    EXPECT_NE(Sent.find("\x1b[7;23r"), std::string::npos);
    EXPECT_LT(nMostForAKey, 17u * 10u) << "no key redrew the area";

    std::string why;
    const std::string Cells = vpc_terminal_decode_ansi(Sent, 23, &why);
    // Has to stop the test, since the loop below reads Cells by position.
    ASSERT_FALSE(Cells.empty()) << why;
    const auto Local = vpc_editor_local_rows(1, 7, 80, 23);
    for (size_t r = 0; r < Local.size(); ++r) {
        std::string Row;
        // Each cell takes two bytes, of which the first is the character, and rows count from 0.
        // Area row 0 is screen row 7, so its first cell is at (6 * 80 + 0) * 2 = 960. Colours are
        // not compared here.
        for (int c = 0; c < 80; ++c) Row += Cells[((6 + r) * 80 + c) * 2];
        EXPECT_EQ(Row, Local[r]) << "row " << r;
    }
    ExpectScreenMatches();
}

}   // namespace
