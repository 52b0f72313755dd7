// The text, its index of screen lines, word wrap and the break that Enter inserts.
#include "editor_fixture.h"

namespace {

std::string Repeat(char ch, size_t n) { return std::string(n, ch); }

struct LinesCase {
    const char *pszName;
    tPTEditTextFormat Format;
    std::string Text;
    std::vector<std::string> Lines;
    const char *pszEnterInserts;
};
inline void PrintTo(const LinesCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }


class EditLines : public EditorTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(EditLines, IndexAndEnterBreak)
{
    const LinesCase &Case = GetParam();
    Begin(Case.Text, Case.Format);
    EXPECT_EQ(Lines(), Case.Lines);
    ExpectScreenMatches();

    // Enter at the very end of the text shows which break the editor chose.
    const std::string Before = Text();
    State.unCursorLine = static_cast<WORD>(State.unLineCount - 1);
    State.unFirstShownLine = State.unCursorLine;
    Press(kEnd);
    PTEditDrawAll(&State);
    Press(kEnter);
    EXPECT_EQ(Text(), Before + Case.pszEnterInserts);
    // What the first index removed (FTSC line feeds and soft CRs) never comes back.
    if (Case.Format == FORMAT_FTSC_MESSAGE) {
        EXPECT_EQ(Before.find('\n'), std::string::npos);
        EXPECT_EQ(Before.find('\x8D'), std::string::npos);
    }
}

const std::string k78 = Repeat('a', 78);
const std::string k79 = Repeat('b', 79);
// Words of five letters and a space: the 14th word crosses column 79.
std::string Words(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "wordy ";
    return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Formats, EditLines,
    ::testing::Values(
        LinesCase{"Empty", FORMAT_PARAGRAPH_BREAKS, "", {""}, "\n"},
        LinesCase{"NoBreakGivesLF", FORMAT_PARAGRAPH_BREAKS, "one two", {"one two"}, "\n"},
        LinesCase{"CRLFLearned", FORMAT_PARAGRAPH_BREAKS, "one\r\ntwo\nthree", {"one", "two", "three"},
                  "\r\n"},
        LinesCase{"LFCRIsOneBreak", FORMAT_LINE_BREAKS, "one\n\rtwo", {"one", "two"}, "\n\r"},
        LinesCase{"EqualPairsAreTwoBreaks", FORMAT_PARAGRAPH_BREAKS, "a\n\nb\r\rc",
                  {"a", "", "b", "", "c"}, "\n"},
        LinesCase{"CRLearnedInNoWrap", FORMAT_NO_WORDWRAP, "x\ry", {"x", "y"}, "\r"},
        LinesCase{"SeventyEightFits", FORMAT_PARAGRAPH_BREAKS, k78 + "\n", {k78, ""}, "\n"},
        LinesCase{"SeventyNineWrapsBeforeBreak", FORMAT_PARAGRAPH_BREAKS, k79 + "\nz",
                  {k79, "", "z"}, "\n"},
        LinesCase{"LongWordCutAt79", FORMAT_PARAGRAPH_BREAKS, Repeat('c', 100),
                  {Repeat('c', 79), Repeat('c', 21)}, "\n"},
        LinesCase{"WrapKeepsTrailingSpace", FORMAT_PARAGRAPH_BREAKS, Words(14),
                  {Words(13), "wordy "}, "\n"},
        LinesCase{"NoWrapCutsAnywhere", FORMAT_NO_WORDWRAP, Words(14),
                  {Words(14).substr(0, 79), Words(14).substr(79)}, "\n"},
        LinesCase{"FtscHidesKludgesDropsLFAndSoftCR", FORMAT_FTSC_MESSAGE,
                  "\x01MSGID: 1:2/3 4\rHello\r\nWor\x8D" "ld\r\x01PATH: 1/2\rEnd",
                  {"Hello", "World", "End"}, "\r"},
        LinesCase{"FtscKludgesAfterCRLF", FORMAT_FTSC_MESSAGE, "Hi\r\n\x01PATH: 1\r\n\x01VIA: 2\r\nBye",
                  {"Hi", "Bye"}, "\r"},
        LinesCase{"FtscLFIsNoBreak", FORMAT_FTSC_MESSAGE, "a\nb", {"ab"}, "\r"},
        // The kludge line gets its own break before the one Enter inserts.
        LinesCase{"FtscOnlyKludges", FORMAT_FTSC_MESSAGE, "\x01" "A\r\x01" "B", {""}, "\r\r"},
        LinesCase{"FtscKludgeOnlyAfterABreak", FORMAT_FTSC_MESSAGE,
                  "x" + Repeat('a', 77) + " \x01" "b\r", {"x" + Repeat('a', 77) + " ", "\x01" "b", ""}, "\r"}),
    [](const ::testing::TestParamInfo<LinesCase> &Info) { return std::string(Info.param.pszName); });
// clang-format on

TEST_F(EditorTest, FtscKeepsKludgeLinesInTheFinalText)
{
    Begin("\x01MSGID: x\rHi\r\nthere\r\x01SEEN-BY: 1\r", FORMAT_FTSC_MESSAGE);
    Press(kDown);
    Press(kCtrlY);   // the line after which a kludge line follows
    EXPECT_EQ(Text(), "\x01MSGID: x\rHi\r\x01SEEN-BY: 1\r");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Hi", ""}));
    ExpectScreenMatches();
}

TEST_F(EditorTest, WrappedLineMovesTheCursorOnWhenTypedPast)
{
    Begin(Words(13).substr(0, 77));   // 77 characters: "wordy ... wordy wordy" with no trailing space
    Press(kEnd);
    Type("xy");   // the last word now ends at column 79: it moves down with the cursor
    EXPECT_EQ(Lines(), (std::vector<std::string>{Words(12), "wordyxy"}));
    ExpectCursor(1, 7);
    ExpectScreenMatches();
}

TEST_F(EditorTest, ControlBytesOfTheTextAreShownAsSpaces)
{
    // clang-format off
    Begin("a\x1b[2Jb\x16\x08" "c\td\x7f" "e");
    EXPECT_EQ(Lines()[0], "a\x1b[2Jb\x16\x08" "c\td\x7f" "e");
    // clang-format on
    ExpectScreenMatches();
    // DEL takes no cell on the caller's terminal: shown as it is, the rest of the line
    // would stand one column left of the sysop's.
    EXPECT_EQ(InitialSent.find('\x7f'), std::string::npos);
    // Nothing but the area's text went out: no byte below 0x20 other than the codes.
    Press(kEnd);
    vline_take_sent(&Line);
    Type("!");
    EXPECT_EQ(vline_take_sent(&Line), "!");
}

TEST_F(EditorTest, RowsBelowTheTextAreBlankAcrossANarrowArea)
{
    Start();
    vpc_screen_fill_pattern();
    Begin("ab\ncd", FORMAT_PARAGRAPH_BREAKS, 0, 11, 5, 40, 12);
    ExpectScreenMatches();
    // The column right of the area is left alone.
    const uint8_t chBeside = vpc_screen_char(41, 8);
    Press(kDown);
    Press(kCtrlY);
    ExpectScreenMatches();
    EXPECT_EQ(vpc_screen_char(41, 8), chBeside);
}

}   // namespace

namespace {

TEST_F(EditorTest, FtscKludgeLinesSurviveEditsAroundThem)
{
    const std::string Original = "Hello\r\x01PATH: 1/2\r";
    Begin(Original, FORMAT_FTSC_MESSAGE);
    ASSERT_EQ(Lines(), (std::vector<std::string>{"Hello", ""}));
    Press(kDown);
    vline_take_sent(&Line);
    Press(kBackspace);   // would join "Hello" with the hidden line
    EXPECT_EQ(Text(), Original);
    EXPECT_NE(vline_take_sent(&Line).find('\a'), std::string::npos);
    Press({kUp, kEnd, kDelete});
    EXPECT_EQ(Text(), Original);
    Press({kInsert, kEnd});
    Type("!");   // overwriting the break before the kludge line inserts instead
    EXPECT_EQ(Text(), "Hello!\r\x01PATH: 1/2\r");
    ExpectScreenMatches();
}

TEST_F(EditorTest, FtscTextTypedAfterAnUnendedKludgeLineStaysVisible)
{
    Begin("\x01MSGID: 1\r\x01REPLY: 2", FORMAT_FTSC_MESSAGE);
    Type("Hi");
    EXPECT_EQ(Text(), "\x01MSGID: 1\r\x01REPLY: 2\rHi");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Hi"}));
    ExpectCursor(0, 2);
    ExpectScreenMatches();
}

}   // namespace

namespace {

TEST_F(EditorTest, FtscCtrlYOnTheEndOfAWrappedParagraphKeepsTheKludgeAfterIt)
{
    const std::string Upper(72, 'a');
    Begin(Upper + " tailwords\r\x01PATH: 1/2\r", FORMAT_FTSC_MESSAGE);
    ASSERT_EQ(Lines()[1], "tailwords");
    Press({kDown, kCtrlY});
    EXPECT_EQ(Text(), Upper + " \r\x01PATH: 1/2\r");
    EXPECT_EQ(Lines(), (std::vector<std::string>{Upper + " ", ""}));
    ExpectScreenMatches();
}

}   // namespace
