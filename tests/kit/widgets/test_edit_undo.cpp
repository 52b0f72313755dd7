// Undo and redo: scripted edits checked step by step against the text after each step,
// random edits undone and redone whole, compound changes, and the memory bound.
#include <random>

#include "editor_fixture.h"
#include "pc/clock.h"

namespace {

// Drives the editor with key presses and direct calls, and checks that its history leads back and
// forward through the very same texts. The fixture opens the editor with undo on and turns script
// strings into keys and clock steps. One parameterised test records the text after each scripted
// step, then walks that list down with Ctrl-U and up with Ctrl-O; another compares only the two
// ends of seeded random sessions. The remaining tests build their own situations: nested changes,
// inserted lines, a dropped redo, the memory bound, a large deletion and an editor without a
// history.
const EditKey kCtrlU = Ch(0x15);
const EditKey kCtrlO = Ch(0x0F);

// Script bytes that are not typed: moves, Delete, Insert and a pause of a second and more.
constexpr char kLeftKey = '\x01', kRightKey = '\x02', kDeleteKey = '\x03', kPause = '\x04', kInsertKey = '\x05',
               kDownKey = '\x06';

// The number of strings in Steps must equal the number of undo steps the editor makes of them,
// because the test compares the two counts before it undoes anything.
struct UndoCase {
    const char *pszName;
    const char *pszText;
    std::vector<std::string> Steps;   // each one undo step (moves before it belong to none)
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure;
// without it the report would show the raw bytes of the struct.
inline void PrintTo(const UndoCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class UndoTest : public EditorTest {
protected:
    // The undo flag has to be set before Begin opens the editor. The last test of the suite calls
    // Start and Begin without it and gets no history at all.
    void BeginUndo(std::string_view Initial, tPTEditTextFormat Format = FORMAT_PARAGRAPH_BREAKS)
    {
        Start();
        pt_set_attrib(0x03);
        dwEditFlags = EDIT_FLAG_UNDO | EDIT_FLAG_FIND;
        Begin(Initial, Format);
    }
    // Bytes 1 to 6 are taken as commands, so a script can't type them. Other bytes reach the
    // editor as character keys, which is how "\b", "\r", "\t" and "\x19" in the cases work.
    void Script(const std::string &Keys)
    {
        for (char ch : Keys) {
            switch (ch) {
            case kLeftKey: Press(kLeft); break;
            case kRightKey: Press(kRight); break;
            case kDownKey: Press(kDown); break;
            case kDeleteKey: Press(kDelete); break;
            case kInsertKey: Press(kInsert); break;
            case kPause: pc_clock_advance_ms(1500); break;
            default: Press(Ch(ch)); break;
            }
        }
    }
};

class UndoSequences : public UndoTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoSequences, EachUndoGivesTheTextBeforeItsStepAndRedoTheTextAfter)
{
    const UndoCase &Case = GetParam();
    BeginUndo(Case.pszText);
    std::vector<std::string> Texts{Text()};
    std::vector<DWORD> Cursors;   // where each step began
    for (const std::string &Step : Case.Steps) {
        // The moves that lead a step are not part of it.
        size_t nMoves = 0;
        // A pause is deliberately not in this list: it moves nothing, so it may stay at the front
        // of the step it separates. For "OverwriteTyping" the loop stops at 2, after Insert and
        // Right, and the cursor noted for the step is 1, where "XYZ" begins.
        while (nMoves < Step.size() && (Step[nMoves] == kLeftKey || Step[nMoves] == kRightKey ||
                                        Step[nMoves] == kDownKey || Step[nMoves] == kInsertKey))
            ++nMoves;
        Script(Step.substr(0, nMoves));
        Cursors.push_back(PTEditCursorOffset(&State));
        Script(Step.substr(nMoves));
        Texts.push_back(Text());
    }
    // An assertion rather than an expectation: with a different count, the loops below would
    // compare texts that don't belong together.
    ASSERT_EQ(PTEditUndoSteps(&State), Case.Steps.size());
    // Texts has one entry more than Steps, and Texts[n] is the text before step n. With two steps
    // n runs 1, 0: the first undo of "TypingIsOneStepUntilAMove" must give Texts[1], "hello
    // world", with the cursor at 11 - 2 = 9, and the second Texts[0], the empty text.
    for (size_t n = Case.Steps.size(); n-- > 0;) {
        Press(kCtrlU);
        EXPECT_EQ(Text(), Texts[n]) << "after undoing step " << n;
        EXPECT_EQ(PTEditCursorOffset(&State), Cursors[n]) << "the cursor after undoing step " << n;
        ExpectScreenMatches();
    }
    // Throws away what the undos have sent, so that the next take holds the answer to the one
    // extra key and nothing else.
    vline_take_sent(&Line);
    Press(kCtrlU);   // nothing left: a bell, the text as it is
    EXPECT_EQ(vline_take_sent(&Line), "\a");
    EXPECT_EQ(Text(), Case.pszText);
    for (size_t n = 1; n <= Case.Steps.size(); ++n) {
        Press(kCtrlO);
        EXPECT_EQ(Text(), Texts[n]) << "after redoing step " << n - 1;
        ExpectScreenMatches();
    }
    EXPECT_EQ(PTEditRedoSteps(&State), 0);
}

// At 163 characters this takes more than two rows of 80 columns, so typing near its start pushes
// text on to the rows below. The case that uses it keeps only the c_str() pointer, so the string
// has to live as long as the tests do.
const std::string kLongParagraph =
    "The quick brown fox jumps over the lazy dog and keeps running across the wide field until the "
    "evening comes and the light fades over the hills behind the old farm.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, UndoSequences,
    ::testing::Values(
        UndoCase{"TypingIsOneStepUntilAMove", "", {"hello world", std::string{kLeftKey, kLeftKey} + "big "}},
        UndoCase{"APauseOfASecondEndsTheRun", "", {"first", std::string{kPause} + " second"}},
        UndoCase{"AnotherKindOfChangeEndsTheRun", "abc", {std::string{kRightKey, kRightKey, kRightKey} + "def",
                                                          "\b\b", "xy"}},
        UndoCase{"EnterIsALineOfItsOwn", "", {"one", "\r", "two", "\r", "\r"}},
        UndoCase{"DeletedLinesAreStepsEach", "one\ntwo\nthree\nfour\n",
                 {std::string{kDownKey} + "\x19", "\x19", "\x19"}},
        UndoCase{"DeleteRunsForward", "abcdefgh", {std::string{kRightKey} + kDeleteKey + kDeleteKey + kDeleteKey}},
        UndoCase{"BackspaceRunsBackward", "abcdefgh",
                 {std::string(6, kRightKey) + "\b\b\b\b", std::string{kPause} + "\b"}},
        UndoCase{"OverwriteTyping", "abcdefgh", {std::string{kInsertKey, kRightKey} + "XYZ"}},
        UndoCase{"TypingPastTheEndOfALineFillsWithSpaces", "abcdef\nab", {std::string(6, kRightKey) + kDownKey + "q"}},
        UndoCase{"TypingThatRewrapsAParagraph", kLongParagraph.c_str(),
                 {std::string(10, kRightKey) + "very very very ", "\r", "xyz"}},
        UndoCase{"TabsTypeSpaces", "x", {"\t\tab"}}),
    [](const auto &Info) { return std::string(Info.param.pszName); });
// clang-format on

// ---- The property: random edits, then undo all and redo all -----------------------------

EditKey RandomEdit(std::mt19937 &Rng)
{
    // The limits are running totals, so each key's share is the difference to the line before: 40
    // in 100 for printable characters (0x21 to 0x7E), 8 for a space, 4 for high characters (0x80
    // to 0xFE), and 4 each for undo and redo. Changing one limit changes the share of the next key
    // too.
    const unsigned u = Rng() % 100;
    if (u < 40) return Ch(static_cast<char>(0x21 + Rng() % 0x5E));
    if (u < 48) return Ch(' ');
    if (u < 52) return Ch(static_cast<char>(0x80 + Rng() % 0x7F));
    if (u < 58) return kEnter;
    if (u < 64) return kBackspace;
    if (u < 68) return kDelete;
    if (u < 70) return kTab;
    if (u < 74) return kUp;
    if (u < 78) return kDown;
    if (u < 81) return kLeft;
    if (u < 84) return kRight;
    if (u < 86) return kHome;
    if (u < 88) return kEnd;
    if (u < 89) return kInsert;
    if (u < 92) return kCtrlY;
    if (u < 96) return kCtrlU;
    return kCtrlO;
}

struct PropertyCase {
    const char *pszName;
    tPTEditTextFormat Format;
    const char *pszText;
    unsigned uSeed;
};
inline void PrintTo(const PropertyCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class UndoProperty : public UndoTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(UndoProperty, UndoAllGivesTheStartAndRedoAllTheEnd)
{
    const PropertyCase &Case = GetParam();
    // One generator serves all six rounds, so the rounds differ from each other while the whole
    // run repeats exactly for the same seed. An added or removed draw changes every key after it.
    std::mt19937 Rng(Case.uSeed);
    for (int nRound = 0; nRound < 6; ++nRound) {
        BeginUndo(Case.pszText, Case.Format);
        const std::string StartText = Text();   // as the first build left it
        const int nKeys = 100 + static_cast<int>(Rng() % 700);
        for (int nKey = 0; nKey < nKeys; ++nKey) {
            // About one key in 25 comes after more than a second, so that runs of typing are also
            // broken by time and not only by other keys.
            if (Rng() % 25 == 0) pc_clock_advance_ms(1200);
            ASSERT_EQ(Press(RandomEdit(Rng)), -1);
        }
        // Redo what the random undos left to redo, so that the end is the last text.
        while (PTEditRedoSteps(&State) > 0) Press(kCtrlO);
        const std::string EndText = Text();
        // The count is taken once, before the loops, because it falls with every undo. Reaching
        // StartText also depends on no step having been dropped for the memory bound, which these
        // short sessions must stay under.
        const WORD unSteps = PTEditUndoSteps(&State);
        for (WORD n = 0; n < unSteps; ++n) ASSERT_EQ(Press(kCtrlU), -1);
        EXPECT_EQ(Text(), StartText) << "round " << nRound;
        ExpectScreenMatches();
        for (WORD n = 0; n < unSteps; ++n) ASSERT_EQ(Press(kCtrlO), -1);
        EXPECT_EQ(Text(), EndText) << "round " << nRound;
        ExpectScreenMatches();
        EXPECT_LE(PTEditUndoBytes(&State), kPTEditUndoLimit);
        // BeginUndo starts a terminal and an editor again in the next round, so this round's are
        // taken down here and the fixture's flag is cleared to match.
        End();
        vpc_terminal_stop();
        bStarted = false;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Random, UndoProperty,
    ::testing::Values(PropertyCase{"EmptyParagraphs", FORMAT_PARAGRAPH_BREAKS, "", 11},
                      PropertyCase{"ProseParagraphs", FORMAT_PARAGRAPH_BREAKS,
                                   "A first paragraph that is long enough to wrap at least once on the screen of "
                                   "the editor, and then some.\n\nA second one.\nAnd a line.\n",
                                   12},
                      PropertyCase{"CrLfLines", FORMAT_LINE_BREAKS, "one\r\ntwo\r\nthree\r\n", 13},
                      PropertyCase{"NoWordWrap", FORMAT_NO_WORDWRAP, "short\nlines\nhere", 14},
                      PropertyCase{"FidoNetWithKludges", FORMAT_FTSC_MESSAGE,
                                   "\x01MSGID: 1:2/3 4567\rHello there,\r\x01SEEN-BY: 1/2\rsoft\x8D\nbreaks\r", 15}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

// ---- Compound changes and the bound ------------------------------------------------------

TEST_F(UndoTest, ACompoundChangeIsOneStepAndNests)
{
    BeginUndo("start ");
    Press(kEnd);
    Type("typed");
    // The inner pair must not close the step: " one", the line break and "two" belong to the outer
    // change. With the typed word before it that makes two steps, and the first undo goes back to
    // "start typed", cursor at column 11.
    PTEditBeginChange(&State);
    PTEditPutText(&State, " one", TRUE);
    PTEditBeginChange(&State);
    PTEditPutText(&State, "\n", TRUE);
    PTEditEndChange(&State);
    PTEditPutText(&State, "two", TRUE);
    PTEditEndChange(&State);
    EXPECT_EQ(Text(), "start typed one\ntwo");
    EXPECT_EQ(PTEditUndoSteps(&State), 2);
    Press(kCtrlU);
    EXPECT_EQ(Text(), "start typed");
    ExpectCursor(0, 11);
    Press(kCtrlU);
    EXPECT_EQ(Text(), "start ");
    Press(kCtrlO);
    Press(kCtrlO);
    EXPECT_EQ(Text(), "start typed one\ntwo");
}

TEST_F(UndoTest, LinesADoorInsertsAreOneStep)
{
    BeginUndo("first paragraph\nsecond");
    Type("x");
    Press(kDown);
    // The lines go in below the cursor's line, here the last. One undo must take away both of them
    // and leave the "x", which was typed as a step of its own.
    ASSERT_EQ(pt_edit_insert_lines(&State, " AB> quoted one\n AB> quoted two"), EDIT_INSERTED);
    EXPECT_EQ(Text(), "xfirst paragraph\nsecond\n AB> quoted one\n AB> quoted two");
    Press(kCtrlU);
    EXPECT_EQ(Text(), "xfirst paragraph\nsecond");
    ExpectScreenMatches();
    Press(kCtrlU);
    EXPECT_EQ(Text(), "first paragraph\nsecond");
}

TEST_F(UndoTest, ANewChangeAfterUndoDropsWhatWasLeftToRedo)
{
    BeginUndo("");
    Type("abc");
    Press(kLeft);
    Type("X");
    Press(kCtrlU);
    EXPECT_EQ(PTEditRedoSteps(&State), 1);
    // Undoing "X" put the cursor back between "b" and "c", so "Y" lands there. From now on the
    // undone "X" can't come back, and Ctrl-O answers with a bell.
    Type("Y");
    EXPECT_EQ(PTEditRedoSteps(&State), 0);
    EXPECT_EQ(Text(), "abYc");
    vline_take_sent(&Line);
    Press(kCtrlO);
    EXPECT_EQ(vline_take_sent(&Line), "\a");
}

TEST_F(UndoTest, TheHistoryStaysWithinItsBoundTheOldestStepsGoingFirst)
{
    BeginUndo("");
    // Forty changes of 30,000 characters each: over two megabytes of history asked for.
    std::vector<std::string> Texts{Text()};
    for (int n = 0; n < 40; ++n) {
        const std::string Block(30000, static_cast<char>('a' + n % 26));
        Press(kHome);   // each its own step
        // Replaces the whole text, so every step has to remember the old block as well as the new
        // one. Neighbouring blocks use different letters, which lets the texts be told apart
        // afterwards.
        PTEditReplaceText(&State, 0, static_cast<DWORD>(strlen(State.pchText)), Block.c_str(),
                          static_cast<DWORD>(Block.size()));
        Texts.push_back(Text());
        EXPECT_LE(PTEditUndoBytes(&State), kPTEditUndoLimit);
    }
    const WORD unKept = PTEditUndoSteps(&State);
    EXPECT_GT(unKept, 5);
    EXPECT_LT(unKept, 40);
    for (WORD n = 0; n < unKept; ++n) Press(kCtrlU);
    // Texts[n] is the text after n changes. If 16 steps were kept, 16 undos must end at Texts[24];
    // any other text would mean that a step had been lost from the middle or the new end of the
    // history.
    EXPECT_EQ(Text(), Texts[40 - unKept]);
    for (WORD n = 0; n < unKept; ++n) Press(kCtrlO);
    EXPECT_EQ(Text(), Texts[40]);
}

TEST_F(UndoTest, UndoBringsBackALargeDeletion)
{
    BeginUndo("");
    const std::string Long(9000, 'q');
    PTEditReplaceText(&State, 0, 0, Long.c_str(), static_cast<DWORD>(Long.size()));
    // Moving the cursor keeps the insertion and the deletion apart, so that the one undo below
    // reverses the deletion alone.
    Press(kHome);
    PTEditReplaceText(&State, 0, static_cast<DWORD>(Long.size()), "", 0);
    EXPECT_EQ(Text(), "");
    Press(kCtrlU);
    EXPECT_EQ(Text(), Long);
    ExpectScreenMatches();
}

TEST_F(UndoTest, WithUndoOffTheKeysAreIgnored)
{
    Start();
    Begin("text");
    Type("more");
    Press({kCtrlU, kCtrlO, Ch(0x06), Ch(0x12), Ch(0x10)});
    EXPECT_EQ(Text(), "moretext");
    EXPECT_EQ(State.pUndo, nullptr);
    PTEditBeginChange(&State);   // harmless without a history
    PTEditEndChange(&State);
}

}   // namespace
