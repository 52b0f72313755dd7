// Find, replace and the character window on an ANSI caller: where the cursor goes, what
// is highlighted, what the text becomes, and at every wait for a key the caller's screen
// rebuilt from the bytes it received is the sysop's, cell for cell.
#include <cstdio>
#include <cstdlib>

#include "editor_fixture.h"
#include "kit/kernel/ptinque.h"
#include "kit/terminal/ptcore.h"
#include "pc/idle.h"

namespace {

// In an attribute byte the background is the high four bits and the foreground the low four, so a
// highlighted match is the text colour turned round: 0x03 becomes 0x30.
constexpr BYTE kText = 0x03, kMatch = 0x30;
// Ctrl with a letter sends the letter's place in the alphabet: F is 6, U is 21 (0x15).
const EditKey kCtrlF = Ch(0x06), kCtrlN = Ch(0x0E), kCtrlR = Ch(0x12), kCtrlU = Ch(0x15), kCtrlP = Ch(0x10);
const std::string kRightSeq = "\x1b[C", kDownSeq = "\x1b[B", kLeftSeq = "\x1b[D", kUpSeq = "\x1b[A";

// Keys fed whenever the editor waits for one, and what the caller saw at each wait.
struct Feeder {
    // Each stage is queued whole, and the next one only when the editor has used it up and waits
    // again.
    std::vector<std::string> Stages;
    size_t nNext = 0;
    // Idle calls in a row that found the queue empty; a waiting key sets the count back to zero.
    int nEmptyIdles = 0;
    VLine *pLine = nullptr;
    std::string *pAllSent = nullptr;
    std::vector<std::string> Differences;
    // Each entry holds just the bytes sent since the wait before it. Stage 0 is queued before the
    // command key is pressed, so entry 0 takes in the drawing of the prompt or window as well as
    // the answer to stage 0.
    std::vector<std::string> SentAtWait;
};
Feeder *g_pFeeder = nullptr;

// Runs from the idle loop while Press is still inside the editor, which is the one chance to look
// at the screen in the middle of a command. A hundred idle calls in a row with an empty queue
// count as a wait: the new bytes are collected, the two screens compared and the next stage
// queued.
void FeedAtWait()
{
    Feeder *p = g_pFeeder;
    // The hook stays installed for the whole test, but the feeder is set only during PressFed, so
    // ordinary key presses pass through here untouched.
    if (p == nullptr) return;
    if (PTInQueueWaiting(hPTInputQueue)) {
        p->nEmptyIdles = 0;
        return;
    }
    if (++p->nEmptyIdles < 100) return;   // a lone Escape is told from a key sequence by then
    p->nEmptyIdles = 0;
    const std::string Sent = vline_take_sent(p->pLine);
    *p->pAllSent += Sent;
    p->SentAtWait.push_back(Sent);
    std::string why;
    // The whole stream is decoded afresh at each wait, because the cursor position and colour in
    // force depend on the bytes that came before.
    const std::string Remote = vpc_terminal_decode_ansi(*p->pAllSent, 23, &why);
    // Equal screens add an empty string and an undecodable stream adds nothing, so an index here
    // counts comparisons, not waits.
    if (!Remote.empty()) p->Differences.push_back(vpc_terminal_caller_difference(Remote));
    // A failed expectation would not bring the editor out of its wait, so running out of stages
    // ends the whole test program rather than letting it hang.
    if (p->nNext >= p->Stages.size()) {
        std::fprintf(stderr, "the editor waits for a key the test does not give\n");
        std::abort();
    }
    vpc_terminal_queue(p->Stages[p->nNext++]);
}

class FindTest : public EditorTest {
protected:
    std::string AllSent;
    Feeder Feed;

    void SetUp() override { pc_idle_add_hook(FeedAtWait); }
    void TearDown() override
    {
        // The hook goes before the base class tears down, so that no idle call on the way reaches
        // the feeder, which is a member of this fixture.
        pc_idle_remove_hook(FeedAtWait);
        g_pFeeder = nullptr;
        EditorTest::TearDown();
    }

    // Opens an editor with the find, undo and character commands on, over a screen that already
    // holds a row of the door's. Colours, flags and the prompt row are set before Begin, and
    // AllSent starts from the bytes of that opening, since decoding needs the stream from its
    // beginning.
    void BeginFind(std::string_view Initial, tPTEditTextFormat Format = FORMAT_PARAGRAPH_BREAKS,
                   INT16 nPromptRow = 0)
    {
        Start();
        pt_control.pt_menu_text_col = 0x70;
        pt_control.pt_menu_highlight_col = 0x1F;
        pt_control.pt_menu_border_col = 0x70;
        pt_control.pt_menu_title_col = 0x7F;
        pt_control.pt_press_key = "Press [Enter] to continue";
        // A door's own row above the area, as the prompt row may be.
        pt_set_attrib(0x1E);
        pt_set_cursor(6, 1);
        pt_disp_str("---- the door's separator row ----");
        PTWaitDrain(1000);   // before the editor's first drawing clears what is not yet sent
        pt_set_attrib(kText);
        dwEditFlags = EDIT_FLAG_FIND | EDIT_FLAG_UNDO | EDIT_FLAG_CHARACTERS;
        this->nPromptRow = nPromptRow;
        Begin(Initial, Format);
        // Assigned, not appended: a test that opens a second editor must not decode the first
        // one's bytes along with it.
        AllSent = InitialSent;
    }

    // Presses a key that waits for more: Stages[0] is queued first, the rest at each wait.
    INT16 PressFed(EditKey Key, std::vector<std::string> Stages)
    {
        // A fresh feeder drops the counters and records of an earlier command. Stages needs at
        // least one entry, as entry 0 is queued without a check, and a run that uses up n stages
        // records n - 1 waits.
        Feed = Feeder{};
        Feed.Stages = std::move(Stages);
        Feed.nNext = 1;
        Feed.pLine = &Line;
        Feed.pAllSent = &AllSent;
        g_pFeeder = &Feed;
        vpc_terminal_queue(Feed.Stages[0]);
        const INT16 nResult = Press(Key);
        g_pFeeder = nullptr;
        // Picks up what was sent after the last wait, such as the closing of a prompt, which the
        // hook did not see.
        AllSent += vline_take_sent(&Line);
        EXPECT_EQ(Feed.nNext, Feed.Stages.size()) << "keys left unread";
        for (size_t i = 0; i < Feed.Differences.size(); ++i)
            EXPECT_EQ(Feed.Differences[i], "") << "at wait " << i;
        return nResult;
    }
    // Use this rather than Press wherever the screens are compared later: bytes left out of
    // AllSent would make the rebuilt screen differ.
    void PressKey(EditKey Key)
    {
        Press(Key);
        AllSent += vline_take_sent(&Line);
    }

    // The skip returns from this helper and marks the test as skipped; the lines after the call in
    // the test still run.
    void ExpectBothScreensAgree()
    {
        std::string why;
        const std::string Remote = vpc_terminal_decode_ansi(AllSent, 23, &why);
        if (Remote.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(vpc_terminal_caller_difference(Remote), "");
    }

    // The attribute of the area's cell at a screen line and column of the index.
    BYTE AttributeAt(WORD unLine, WORD unColumn) const
    {
        return vpc_screen_attr(Options.nAreaLeft + unColumn, Options.nAreaTop + unLine - State.unFirstShownLine);
    }
};

// ---- Find ------------------------------------------------------------------------------

struct FindCase {
    const char *pszName;
    std::string Text;
    tPTEditTextFormat Format;
    WORD unRights;   // where the cursor starts
    std::string Needle;
    bool bFound;
    WORD unLine, unColumn;                            // where the match starts
    std::vector<std::pair<WORD, WORD>> Highlighted;   // the cells the match covers
};
// Googletest prints a parameter through this, so a failure shows the case's name instead of its
// raw bytes.
inline void PrintTo(const FindCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class FindCases : public FindTest, public ::testing::WithParamInterface<FindCase> {};

std::vector<std::pair<WORD, WORD>> Cells(WORD unLine, WORD unFrom, WORD unCount)
{
    std::vector<std::pair<WORD, WORD>> v;
    for (WORD i = 0; i < unCount; ++i) v.push_back({unLine, static_cast<WORD>(unFrom + i)});
    return v;
}

// A match ends the command at once, so one stage is enough. A failed search puts up a notice that
// needs an Enter of its own, and afterwards the cursor and each cell must be as they were.
TEST_P(FindCases, MovesToTheMatchAndShowsItUntilTheNextKey)
{
    const FindCase &Case = GetParam();
    BeginFind(Case.Text, Case.Format);
    for (WORD i = 0; i < Case.unRights; ++i) PressKey(kRight);
    const WORD unLine = State.unCursorLine, unColumn = State.unCursorColumn;
    const std::string Before = vpc_terminal_cells();
    if (Case.bFound) {
        PressFed(kCtrlF, {Case.Needle + "\r"});
        ExpectCursor(Case.unLine, Case.unColumn);
        for (auto [unAtLine, unAtColumn] : Case.Highlighted)
            EXPECT_EQ(AttributeAt(unAtLine, unAtColumn), kMatch) << unAtLine << ":" << unAtColumn;
        ExpectBothScreensAgree();
        // Home stands for the next key: whatever it does to the cursor, the matched cells must go
        // back to the plain colour.
        PressKey(kHome);
        for (auto [unAtLine, unAtColumn] : Case.Highlighted)
            EXPECT_EQ(AttributeAt(unAtLine, unAtColumn), kText) << unAtLine << ":" << unAtColumn;
    } else {
        PressFed(kCtrlF, {Case.Needle + "\r", "\r"});
        ExpectCursor(unLine, unColumn);
        EXPECT_NE(Feed.SentAtWait.back().find("Not found."), std::string::npos);
        EXPECT_EQ(vpc_terminal_cells(), Before);
    }
    ExpectScreenMatches();
    ExpectBothScreensAgree();
}

// The a's fill columns 0 to 69 and "endx" columns 71 to 74. "nextword" would start at 76 and run
// past the row, so it wraps, and a search for "endx next" has to match across the two rows.
const std::string kWrapping = std::string(70, 'a') + " endx nextword more";

INSTANTIATE_TEST_SUITE_P(
    Find, FindCases,
    ::testing::Values(
        FindCase{"IgnoresCase", "one Two three two", FORMAT_PARAGRAPH_BREAKS, 0, "TWO", true, 0, 4, Cells(0, 4, 3)},
        FindCase{"StartsAfterTheCursor", "one Two three two", FORMAT_PARAGRAPH_BREAKS, 4, "two", true, 0, 14,
                 Cells(0, 14, 3)},
        FindCase{"WrapsToTheTopOnce", "one Two three two", FORMAT_PARAGRAPH_BREAKS, 14, "two", true, 0, 4,
                 Cells(0, 4, 3)},
        FindCase{"IgnoresTheCaseOfAccentedLetters", "M\x84rchen und M\x8Erz", FORMAT_PARAGRAPH_BREAKS, 0, "\x8E",
                 true, 0, 1, Cells(0, 1, 1)},
        FindCase{"OnALaterLine", "first\nsecond line\nthird", FORMAT_PARAGRAPH_BREAKS, 0, "LINE", true, 1, 7,
                 Cells(1, 7, 4)},
        FindCase{"AcrossASoftWrappedLineEnd", kWrapping, FORMAT_PARAGRAPH_BREAKS, 0, "endx next", true, 0, 71,
                 [] {
                     // Five cells for "endx" and the space after it, then four for "next" at the
                     // start of the next row.
                     auto v = Cells(0, 71, 5);
                     auto w = Cells(1, 0, 4);
                     v.insert(v.end(), w.begin(), w.end());
                     return v;
                 }()},
        FindCase{"NotInAHiddenKludgeLine", "\x01MSGID: abc\rHello abc\r", FORMAT_FTSC_MESSAGE, 0, "abc", true, 0, 6,
                 Cells(0, 6, 3)},
        FindCase{"NotFound", "nothing here", FORMAT_PARAGRAPH_BREAKS, 3, "zebra", false, 0, 0, {}}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

// Ctrl-N is pressed with nothing queued, so it has to reuse the text without asking. The first
// search skips the "cat" under the cursor at column 0, which is then the last to be reached.
TEST_F(FindTest, CtrlNFindsTheSameTextAgainAndWraps)
{
    BeginFind("cat and cat\nand a cat");
    PressFed(kCtrlF, {"cat\r"});
    ExpectCursor(0, 8);
    PressKey(kCtrlN);
    ExpectCursor(1, 6);
    PressKey(kCtrlN);
    ExpectCursor(0, 0);
    ExpectBothScreensAgree();
}

TEST_F(FindTest, EscapeOnThePromptLeavesEverythingAsItWas)
{
    // Row 6 is the one BeginFind filled with the door's separator, so there the prompt has to put
    // back something that is not the editor's text.
    for (INT16 nRow : {INT16(23), INT16(6)}) {
        BeginFind("some text\non two lines", FORMAT_PARAGRAPH_BREAKS, nRow);
        const std::string Before = vpc_terminal_cells();
        PressFed(kCtrlF, {"abc\x1b"});
        EXPECT_EQ(vpc_terminal_cells(), Before) << "prompt row " << nRow;
        ExpectCursor(0, 0);
        ExpectBothScreensAgree();
        // The next pass calls Start again, so the editor and the terminal are closed here and the
        // flag is cleared with them.
        End();
        vpc_terminal_stop();
        bStarted = false;
    }
}

TEST_F(FindTest, TheHighlightCostsOnlyTheMatchedCells)
{
    BeginFind(std::string(60, 'x') + " needle " + std::string(40, 'y'));
    PressFed(kCtrlF, {"needle\r"});
    vline_take_sent(&Line);
    // Press, not PressKey, so that the bytes are still there to be measured. Drawing the row again
    // would take more than 60.
    Press(kRight);
    // Taking the highlight away: the cursor there, six characters, the cursor back.
    EXPECT_LT(vline_take_sent(&Line).size(), 30u);
}

// ---- Replace ---------------------------------------------------------------------------

struct ReplaceCase {
    const char *pszName;
    std::string Text;
    WORD unRights;
    // One character of Answers for each match asked about: y, n, a for all the rest, or q to stop.
    std::string Find, With, Answers;
    std::string Expected;
    std::string Told;
};
inline void PrintTo(const ReplaceCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class ReplaceCases : public FindTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceCases, ReplacesAsAnsweredAndTellsHowMany)
{
    const ReplaceCase &Case = GetParam();
    BeginFind(Case.Text);
    for (WORD i = 0; i < Case.unRights; ++i) PressKey(kRight);
    // Both texts, then an answer at each match asked about, then Enter for the notice.
    std::vector<std::string> Stages{Case.Find + "\r" + Case.With + "\r"};
    // Each answer is a stage of its own, so it is given only when the editor asks; a question too
    // many aborts the run and one too few leaves keys unread.
    for (char ch : Case.Answers) Stages.push_back(std::string(1, ch));
    Stages.push_back("\r");
    PressFed(kCtrlR, Stages);
    EXPECT_EQ(Text(), Case.Expected);
    // The last wait is the one for the notice, so its bytes hold the count or "Not found."
    EXPECT_NE(Feed.SentAtWait.back().find(Case.Told), std::string::npos) << Feed.SentAtWait.back();
    ExpectScreenMatches();
    ExpectBothScreensAgree();
}

const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog and keeps running across the wide field until the "
    "evening comes and the fox rests.";

// The expected text, worked out apart from the editor. The search goes on behind each replacement,
// so "aa" with "a" made "aa" gives "aaaa" and the loop ends. From must not be empty.
std::string Replaced(std::string s, const std::string &From, const std::string &To)
{
    for (size_t n = s.find(From); n != std::string::npos; n = s.find(From, n + To.size())) s.replace(n, From.size(), To);
    return s;
}

// Unlike Find, Replace begins with a match under the cursor: "x x x x x" answered y, n, y, q
// changes the first and third x. In the rewrap case each "fox" grows from 3 to 27 characters,
// which moves the line ends of the paragraph.
INSTANTIATE_TEST_SUITE_P(
    Replace, ReplaceCases,
    ::testing::Values(
        ReplaceCase{"AllAtOnce", "a cat, a cat, a cat", 0, "cat", "dog", "a", "a dog, a dog, a dog", "3 replaced."},
        ReplaceCase{"YesNoAndQuit", "x x x x x", 0, "x", "y", "ynyq", "y x y x x", "2 replaced."},
        ReplaceCase{"FromTheCursorThenFromTheTop", "cat one cat two cat", 8, "cat", "dog", "yyy",
                    "dog one dog two dog", "3 replaced."},
        ReplaceCase{"CaseIgnored", "Cat cat CAT", 0, "cat", "dog", "a", "dog dog dog", "3 replaced."},
        ReplaceCase{"AReplacementHoldingTheTextIsNotReplacedAgain", "aa", 0, "a", "aa", "a", "aaaa", "2 replaced."},
        ReplaceCase{"WithNothing", "a-b-c", 0, "-", "", "a", "abc", "2 replaced."},
        ReplaceCase{"AReplacementRewrapsTheParagraph", kParagraph, 0, "fox", "extraordinarily-long-animal", "a",
                    Replaced(kParagraph, "fox", "extraordinarily-long-animal"), "2 replaced."},
        ReplaceCase{"AllNo", "cat cat", 0, "cat", "dog", "nn", "cat cat", "0 replaced."},
        ReplaceCase{"NoMatch", "abc", 0, "zzz", "y", "", "abc", "Not found."}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

TEST_F(FindTest, ReplaceAllIsOneUndoStepAndEachYesItsOwn)
{
    BeginFind("one cat two cat three cat");
    PressFed(kCtrlR, {"cat\rdog\r", "a", "\r"});
    EXPECT_EQ(Text(), "one dog two dog three dog");
    PressKey(kCtrlU);
    EXPECT_EQ(Text(), "one cat two cat three cat");
    ExpectCursor(0, 4);   // where the first replacement was

    // The undo left the cursor on the first "cat", so the two y answers go to columns 4 and 12 and
    // the q to 22. Undo then takes back the later one first.
    PressFed(kCtrlR, {"cat\rdog\r", "y", "y", "q", "\r"});
    EXPECT_EQ(Text(), "one dog two dog three cat");
    PressKey(kCtrlU);
    EXPECT_EQ(Text(), "one dog two cat three cat");
    PressKey(kCtrlU);
    EXPECT_EQ(Text(), "one cat two cat three cat");
    ExpectScreenMatches();
    ExpectBothScreensAgree();
}

// ---- The character window ----------------------------------------------------------------

struct PickCase {
    const char *pszName;
    std::string Keys;
    std::string Typed;   // "" when nothing is
};
inline void PrintTo(const PickCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class PickCases : public FindTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickCases, TypesThePickedCharacterAndPutsTheAreaBack)
{
    const PickCase &Case = GetParam();
    BeginFind("ab");
    PressKey(kRight);
    const std::string Before = vpc_terminal_cells();
    std::vector<std::string> Stages;
    // One key per wait, so that the screens are compared after each.
    for (size_t i = 0; i < Case.Keys.size();) {
        // An arrow or paging sequence is kept whole up to its last byte, as its Escape on its own
        // would close the window: "\x1b[6~" is one stage of four bytes. An Escape without a
        // bracket is a stage by itself.
        size_t nLength = 1;
        if (Case.Keys.compare(i, 2, "\x1b[") == 0) nLength = Case.Keys.find_first_of("ABCD~", i) + 1 - i;
        Stages.push_back(Case.Keys.substr(i, nLength));
        i += nLength;
    }
    PressFed(kCtrlP, Stages);
    EXPECT_EQ(Text(), "a" + Case.Typed + "b");
    ExpectCursor(0, static_cast<WORD>(1 + Case.Typed.size()));
    if (Case.Typed.empty()) {
        EXPECT_EQ(vpc_terminal_cells(), Before);
    }
    ExpectScreenMatches();
    ExpectBothScreensAgree();
}

// The window starts on 0x80 with 16 characters to a row: right, right, down, left ends one row
// down and one across, 0x80 + 16 + 1 = 0x91. In "2559" the 9 no longer fits the number, and 255
// stays picked.
INSTANTIATE_TEST_SUITE_P(
    Pick, PickCases,
    ::testing::Values(PickCase{"EnterTypesTheFirst", "\r", "\x80"},
                      PickCase{"ArrowsMove", kRightSeq + kRightSeq + kDownSeq + kLeftSeq + "\r", "\x91"},
                      PickCase{"ArrowsStopAtTheEdges", kUpSeq + kLeftSeq + "\r", "\x80"},
                      PickCase{"ANumberTyped", "225\r", "\xE1"},
                      PickCase{"ANumberPastTheEndStartsAgain", "2559\r", "\xFF"},
                      PickCase{"TheLastCharacter", "\x1b[6~\x1b[4~\r", "\xFF"},
                      PickCase{"EscapeTypesNothing", kRightSeq + "\x1b", ""}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

TEST_F(FindTest, AMoveInTheWindowRedrawsTwoCells)
{
    BeginFind("");
    PressFed(kCtrlP, {kRightSeq, kRightSeq, kRightSeq, "\x1b"});
    // Each move: the old cell plain, the new one highlighted, the number line.
    for (size_t i = 1; i + 1 < Feed.SentAtWait.size(); ++i) EXPECT_LT(Feed.SentAtWait[i].size(), 110u) << i;
}

TEST_F(FindTest, UndoTakesAPickedCharacterBack)
{
    BeginFind("xy");
    // 130 is 0x82. Digits and Enter go in as one stage, so the window closes without a further
    // wait.
    PressFed(kCtrlP, {"130\r"});
    EXPECT_EQ(Text(), "\x82xy");
    PressKey(kCtrlU);
    EXPECT_EQ(Text(), "xy");
}

}   // namespace
