// The formatted field editor on the virtual PC: an ANSI caller types into a field at row
// 5, column 10; the field is looked at whenever it waits for a key, and at the end the
// caller's screen, rebuilt from the bytes it received, must be the sysop's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/personality/ptstat.h"
#include "pc/idle.h"
#include "support/vline.h"
#include "support/vpc_screen.h"
#include "support/vpc_terminal.h"

using namespace std::string_literals;

namespace {

constexpr INT16 kRow = 5;
// Columns count from 1; the cursor offsets in the stages are measured from here, so offset 0 is
// the field's first cell.
constexpr INT16 kColumn = 10;
// Differs from kEditing and from the 0x07 of the dots around the field, so a cell's attribute
// tells who drew it last.
constexpr BYTE kNormal = 0x1E;
constexpr BYTE kEditing = 0x70;

// Extended keys as the sysop's keyboard queues them: NUL, then the scan code.
const std::string kLeft = "\0K"s, kRight = "\0M"s, kHome = "\0G"s, kEnd = "\0O"s, kUp = "\0H"s,
                  kDown = "\0P"s, kIns = "\0R"s, kDel = "\0S"s, kShiftTab = "\0\x0F"s;

// Keys, and what the field shows once it has read them all and waits for the next: its
// cells from the first position on ("" not looked at) and the cursor's offset in it.
struct Stage {
    std::string keys;
    std::string shown = "";
    // Any negative value means the cursor is not checked at this wait.
    int cursor = -1;
};

// One run of pt_edit_str: its arguments, the keys in stages, and the result, text and screen
// expected afterwards. A stage's keys are queued only when the field has used up those of the
// stage before.
struct FieldCase {
    const char *name;
    const char *format;
    WORD flags;
    // Fills positions not yet typed, and stands in for each character in a masked field.
    char blank;
    std::string initial;
    std::vector<Stage> stages;   // the last one's keys leave the field
    INT16 result;
    std::string text;
    // Often reaches past the field to show how far it drew: the 8 positions of a date are followed
    // by one blank cell and then an untouched dot. With FIELD_EXACT_WIDTH the dot follows at once.
    std::string shown;         // the field's cells afterwards (the row holds dots)
    std::string left = "";     // keys the field did not read
    // Looked for one by one in all bytes sent, so only characters that terminal codes do not
    // contain can stand here; an 'm', for one, ends an ANSI colour code.
    std::string hidden = "";   // characters that never reach the caller
};

// Lets GoogleTest name the case in a failure instead of dumping its bytes.
std::ostream &operator<<(std::ostream &os, const FieldCase &c)
{
    return os << c.name;
}

// What the field showed at each wait; the idle hook feeds the next stage there.
struct Wait {
    std::string shown;
    int cursor;
    // Read from the field's first cell only.
    BYTE attribute;
};
// Null outside a running case, which makes the hook do nothing. The hook takes no arguments, so
// the case and its progress have to live in globals.
const FieldCase *g_case;
// Index of the stage to queue next. It starts at 1 because the test queues stage 0 itself, so
// g_next - 1 is the stage just read.
size_t g_next;
// Counts calls in a row that found the queue empty.
int g_empty_idles;
std::vector<Wait> g_waits;

// Runs from the idle loop while pt_edit_str waits. Once the queue has stayed empty for a hundred
// calls, it records what the field shows and queues the next stage. That is how the test can look
// at the field in the middle of one blocking call.
void FeedStages()
{
    if (g_case == nullptr)
        return;
    // Keys are still unread, so the field is not done with this stage and the count starts again.
    if (PTInQueueWaiting(hPTInputQueue)) {
        g_empty_idles = 0;
        return;
    }
    // Long enough for a lone Escape to be told from the start of a key sequence.
    if (++g_empty_idles < 100)
        return;
    // The next stage has to earn its own hundred empty calls before the field is looked at again.
    g_empty_idles = 0;
    // With no stage left the field would wait forever, so the program is stopped with the case's
    // name rather than left hanging.
    if (g_next >= g_case->stages.size()) {
        std::fprintf(stderr, "%s: the field waits for keys the case does not give\n", g_case->name);
        std::abort();
    }
    // Its length decides how many cells are read; a stage with an empty string records no cells,
    // but still the cursor and attribute.
    const std::string &expected = g_case->stages[g_next - 1].shown;
    g_waits.push_back({vpc_screen_text(kColumn, kRow, static_cast<int>(expected.size())),
                       vpc_screen_hardware_cursor().column - kColumn, vpc_screen_attr(kColumn, kRow)});
    // Queued after the snapshot, so the snapshot shows the effect of the earlier keys alone.
    vpc_terminal_queue(g_case->stages[g_next++].keys);
}

// Gives each test a fresh ANSI caller and a row of dots, against which a cell the field drew, or
// left alone, can be told.
class FieldTest : public ::testing::Test {
protected:
    VLine line;
    void SetUp() override
    {
        vpc_terminal_start(&line, VpcTerm::kAnsi);
        pt_set_attrib(0x07);
        pt_set_cursor(kRow, 1);
        // The dots fill columns 1 to 79 of the field's row in attribute 0x07.
        pt_disp_str(std::string(79, '.').c_str());
        pc_idle_add_hook(FeedStages);
    }
    void TearDown() override
    {
        // The hook goes first, so it cannot run while the terminal is being stopped.
        pc_idle_remove_hook(FeedStages);
        g_case = nullptr;
        vpc_terminal_stop();
    }

    void ExpectCallerSeesLocal()
    {
        std::string why;
        const std::string remote = vpc_terminal_decode_ansi(line.sent, 23, &why);
        // GTEST_SKIP returns from this helper only, not from the test that called it, so the call
        // belongs at the end of a test.
        if (remote.empty())
            GTEST_SKIP() << why;
        // The difference is a text for the failure message, and an empty one means both screens
        // agree.
        EXPECT_EQ(vpc_terminal_caller_difference(remote), "");
    }
};

class FieldCases : public FieldTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldCases, EditsShowsAndLeaves)
{
    const FieldCase &c = GetParam();
    g_case = &c;
    // These globals outlive a case, so each one resets them before the first key is queued.
    g_next = 1;
    g_empty_idles = 0;
    g_waits.clear();
    char szBuffer[kPTFieldMaxPositions + 1] = {};
    snprintf(szBuffer, sizeof szBuffer, "%s", c.initial.c_str());
    // Queued before the call, so the field finds keys at once; a case with a single stage leaves
    // without a recorded wait.
    vpc_terminal_queue(c.stages[0].keys);

    // Blocks until a key leaves the field. All later stages are fed and recorded by FeedStages
    // inside this call.
    const INT16 nResult = pt_edit_str(szBuffer, c.format, kRow, kColumn, kNormal, kEditing, c.blank, c.flags);

    EXPECT_EQ(nResult, c.result);
    EXPECT_EQ(std::string(szBuffer), c.text);
    EXPECT_EQ(vpc_screen_text(kColumn, kRow, static_cast<int>(c.shown.size())), c.shown);
    // After leaving, the field must be back in its normal colour. FIELD_NO_DRAW cases are skipped,
    // since such a field may leave cells it never drew.
    for (size_t i = 0; i < c.shown.size() && !(c.flags & FIELD_NO_DRAW); ++i) {
        // A dot is taken for the row's background, so a dot typed into the field is passed over as
        // well.
        if (c.shown[i] != '.') {
            EXPECT_EQ(vpc_screen_attr(kColumn + static_cast<int>(i), kRow), kNormal) << "cell " << i;
        }
    }
    // The last stage leaves the field and so has no wait: three stages give two. It is an ASSERT
    // because the loop below pairs waits with stages by index.
    ASSERT_EQ(g_waits.size(), c.stages.size() - 1);
    for (size_t i = 0; i < g_waits.size(); ++i) {
        const Stage &stage = c.stages[i];
        if (!stage.shown.empty()) {
            EXPECT_EQ(g_waits[i].shown, stage.shown) << "after stage " << i;
        }
        // A first cell showing a dot was not drawn by the field, as with FIELD_NO_DRAW, so its
        // colour says nothing.
        if (!stage.shown.empty() && stage.shown[0] != '.') {
            EXPECT_EQ(g_waits[i].attribute, kEditing) << "after stage " << i;
        }
        if (stage.cursor >= 0) {
            EXPECT_EQ(g_waits[i].cursor, stage.cursor) << "after stage " << i;
        }
    }
    std::string left;
    // Keys typed after the field was left must stay in the queue: with FIELD_AUTO_ACCEPT and
    // "###", "1234" fills the field with 123 and leaves the 4.
    while (PTInQueueWaiting(hPTInputQueue))
        left += pt_get_key(FALSE);
    EXPECT_EQ(left, c.left);
    // Searches the whole stream, not just the final screen, so a masked character that was sent
    // and then overwritten is still caught.
    for (char ch : c.hidden)
        EXPECT_EQ(line.sent.find(ch), std::string::npos) << "'" << ch << "' reached the caller";
    // Comes last because it may skip, and the checks above should have run by then.
    ExpectCallerSeesLocal();
}

// '#' takes a digit and quoted text is a literal, which makes 2 + 1 + 2 + 1 + 2 = 8 positions.
const char *const kDate = "##'-'##'-'##";

// clang-format off
const std::vector<FieldCase> kCases = {
    // ---- literals
    {"DateFixedLiteralsShownAtOnce", kDate, FIELD_FIXED_LITERALS, '_', "",
     {{"", "__-__-___", 0}, {"123", "12-3_-___", 4}, {"\r"}},
     FIELD_RESULT_ACCEPT, "12-3", "12-3     ."},
    {"DateLiteralsTypedOrFilledIn", kDate, 0, '_', "",
     {{"12", "12_______", 2}, {"3", "12-3_____", 4}, {"4-", "12-34-___", 6}, {"56\r"}},
     FIELD_RESULT_ACCEPT, "12-34-56", "12-34-56 ."},
    {"FixedLiteralsSkippedByLeft", kDate, FIELD_FIXED_LITERALS, '_', "",
     {{"1234", "12-34-___", 6}, {kLeft, "", 4}, {"9", "12-39-___", 6}, {"\r"}},
     FIELD_RESULT_ACCEPT, "12-39-", "12-39-   ."},
    {"FixedLiteralsGoWithBackspace", kDate, FIELD_FIXED_LITERALS, '_', "",
     {{"123\b", "12-__-___", 3}, {"\b", "1_-__-___", 1}, {"\r"}},
     FIELD_RESULT_ACCEPT, "1", "1        ."},
    {"BackspaceOverLeadingLiteralDoesNothing", "'('###')'", FIELD_FIXED_LITERALS, '_', "",
     {{"\b", "(___)_", 1}, {"\r"}},
     FIELD_RESULT_ACCEPT, "(", "(     ."},
    {"DoubleQuotesAndSpacesInTheFormat", "\"(\"### \")\"", 0, '_', "",
     {{"123", "(123__", 4}, {"\r"}},
     FIELD_RESULT_ACCEPT, "(123", "(123  ."},
    {"OnlyLiteralsBecomeEmpty", "'('###')'", FIELD_FIXED_LITERALS | FIELD_EMPTY_IF_LITERALS, '_', "",
     {{"\r"}}, FIELD_RESULT_ACCEPT, "", "      ."},
    {"KeepFillWithFixedLiterals", kDate, FIELD_FIXED_LITERALS | FIELD_KEEP_FILL, '_', "",
     {{"123\r"}}, FIELD_RESULT_ACCEPT, "12-3", "12-3_-___."},

    // ---- codes and conversions
    {"CapitalisedWords", "MMMMMMMMMM", 0, ' ', "", {{"jOHN sMITH\r"}},
     FIELD_RESULT_ACCEPT, "John Smith", "John Smith ."},
    {"CapitalAfterANewSpace", "MMMMMMMMMM", 0, ' ', "",
     {{"johnsmith", "Johnsmith  ", 9}, {kLeft + kLeft + kLeft + kLeft + kLeft + " ", "John Smith ", 5}, {"\r"}},
     FIELD_RESULT_ACCEPT, "John Smith", "John Smith ."},
    {"UpperCase", "UUUU", 0, ' ', "", {{"abCd\r"}}, FIELD_RESULT_ACCEPT, "ABCD", "ABCD ."},
    {"LowerCase", "LLLL", 0, ' ', "", {{"ABcD\r"}}, FIELD_RESULT_ACCEPT, "abcd", "abcd ."},
    {"YesNo", "YYY", 0, ' ', "", {{"yxNq\r"}}, FIELD_RESULT_ACCEPT, "YN", "YN  ."},
    {"FileNameCharacters", "FFFFFFFF", 0, ' ', "", {{"a.b_c: +\r"}}, FIELD_RESULT_ACCEPT, "A.B_C:", "A.B_C:   ."},
    {"CapitalsAndPunctuation", "CCCCC", 0, ' ', "", {{"a,?*1\r"}}, FIELD_RESULT_ACCEPT, "A,?*", "A,?*  ."},
    {"Digits", "######", 0, ' ', "", {{"1a2 3.\r"}}, FIELD_RESULT_ACCEPT, "123", "123    ."},
    {"DigitsAndSpace", "%%%%%%", 0, ' ', "", {{"1a 2-\r"}}, FIELD_RESULT_ACCEPT, "1 2", "1 2    ."},
    {"Numbers", "999999", 0, ' ', "", {{"1.+-x/\r"}}, FIELD_RESULT_ACCEPT, "1.+-", "1.+-   ."},
    {"AnyCharacterTakesCodePage437", "******", 0, ' ', "", {{"a~\x81\xFF\x01\x0C \r"}},
     FIELD_RESULT_ACCEPT, "a~\x81\xFF ", "a~\x81\xFF   ."},
    {"LettersAreAToZ", "AAAAAA", 0, ' ', "", {{"aZ 1\x81\r"}}, FIELD_RESULT_ACCEPT, "aZ ", "aZ     ."},
    {"Dates", "DDDDDD", 0, ' ', "", {{"1-/a.\r"}}, FIELD_RESULT_ACCEPT, "1-/", "1-/    ."},
    {"Hexadecimal", "HHHHHH", 0, ' ', "", {{"fFgG9\r"}}, FIELD_RESULT_ACCEPT, "fF9", "fF9    ."},
    {"Telephone", "TTTTTTTT", 0, ' ', "", {{"(1)-+ x.\r"}}, FIELD_RESULT_ACCEPT, "(1)-+ ", "(1)-+    ."},
    {"Wildcards", "WWWWWWWW", 0, ' ', "", {{"a:.\\*?1 \r"}}, FIELD_RESULT_ACCEPT, "a:.\\*?", "a:.\\*?   ."},
    {"LettersDigitsSpace", "XXXXXX", 0, ' ', "", {{"a1 _-\r"}}, FIELD_RESULT_ACCEPT, "a1 ", "a1     ."},
    {"OtherCodeTakesAnyCharacterButControls", "QQQQQQ", 0, ' ', "", {{"q\x82!\x01\x0C\r"}},
     FIELD_RESULT_ACCEPT, "q\x82!", "q\x82!    ."},

    // ---- editing keys
    {"InsertThenOverwrite", "XXXXX", FIELD_EDIT_EXISTING, '_', "abc",
     {{"", "abc___", 3}, {kHome + "z", "zabc__", 1}, {kIns + "y\r"}},
     FIELD_RESULT_ACCEPT, "zybc", "zybc  ."},
    {"OverwriteOnly", "XXXXX", FIELD_EDIT_EXISTING | FIELD_OVERWRITE_ONLY, '_', "abc",
     {{kHome + "z" + kIns + "y" + kDel + "\b", "zyc___", 2}, {kEnd + "\b\r"}},
     FIELD_RESULT_ACCEPT, "zy", "zy    ."},
    {"InsertIntoAFullFieldIsIgnored", "XXX", FIELD_EDIT_EXISTING, '_', "abc", {{kHome + "z\r"}},
     FIELD_RESULT_ACCEPT, "abc", "abc ."},
    {"DeleteAndBackspace", "XXXXXX", 0, '_', "",
     {{"abcdef" + kHome + kRight + kDel, "acdef__", 1}, {kEnd + "\b", "acde___", 4},
      {kLeft + kLeft + "\b", "ade____", 1}, {"\r"}},
     FIELD_RESULT_ACCEPT, "ade", "ade    ."},
    {"FullFieldDropsMore", "XXX", 0, '_', "", {{"abcd", "abc_", 3}, {"\r"}}, FIELD_RESULT_ACCEPT, "abc", "abc ."},
    {"CtrlYClearsAndBadTextCannotLeave", "###", FIELD_EDIT_EXISTING, '_', "1a3",
     {{"\r", "1a3_", 3}, {"\x19", "____", 0}, {"45\r"}},
     FIELD_RESULT_ACCEPT, "45", "45  ."},
    {"CtrlZAccepts", "XX", 0, ' ', "", {{"a\x1a"}}, FIELD_RESULT_ACCEPT, "a", "a  ."},

    // ---- masked
    {"MaskedShowsOnlyTheBlank", "XXXXXXXX", FIELD_MASKED, '*', "",
     {{"secret", "******   ", 6}, {kLeft + kLeft + kDel, "*****    ", 4}, {"\r"}},
     FIELD_RESULT_ACCEPT, "secrt", "*****    .", "", "secrt"},
    {"MaskedExistingText", "XXXX", FIELD_MASKED | FIELD_EDIT_EXISTING, '#', "ab", {{"", "##   ", 2}, {"\r"}},
     FIELD_RESULT_ACCEPT, "ab", "##   .", "", "ab"},

    // ---- leaving the field
    {"AutoAcceptWhenFull", "###", FIELD_AUTO_ACCEPT, ' ', "", {{"1234"}}, FIELD_RESULT_ACCEPT, "123", "123 .", "4"},
    {"MustFill", "###", FIELD_MUST_FILL, '_', "", {{"12\r", "12__", 2}, {"3\r"}}, FIELD_RESULT_ACCEPT, "123", "123 ."},
    {"EscapeWithoutCancelDoesNothing", "XXX", 0, ' ', "", {{"ab\x1b", "ab  ", 2}, {"c\r"}},
     FIELD_RESULT_ACCEPT, "abc", "abc ."},
    {"EscapeCancelsAndRestores", "XXXXX", FIELD_EDIT_EXISTING | FIELD_ESCAPE_CANCELS, '_', "old",
     {{kHome + "new" + "\x1b"}}, FIELD_RESULT_CANCEL, "old", "old   ."},
    {"UpIsPrevious", "XXX", FIELD_NAVIGATION, '_', "", {{"a" + kUp}}, FIELD_RESULT_PREVIOUS, "a", "a   ."},
    {"ShiftTabIsPrevious", "XXX", FIELD_NAVIGATION, '_', "", {{kShiftTab}}, FIELD_RESULT_PREVIOUS, "", "    ."},
    {"DownIsNext", "XXX", FIELD_NAVIGATION, '_', "", {{kDown}}, FIELD_RESULT_NEXT, "", "    ."},
    {"TabIsNext", "XXX", FIELD_NAVIGATION, '_', "", {{"\t"}}, FIELD_RESULT_NEXT, "", "    ."},
    {"NoNavigationWithoutTheFlag", "XXX", 0, '_', "", {{kUp + kDown + kShiftTab + "\ta\r"}},
     FIELD_RESULT_ACCEPT, "a", "a   ."},
    {"NavigationStillNeedsAFullField", "XXX", FIELD_NAVIGATION | FIELD_MUST_FILL, '_', "",
     {{"a\t", "a___", 1}, {"bc" + kUp}}, FIELD_RESULT_PREVIOUS, "abc", "abc ."},

    // ---- first key, fill and width
    {"FirstCharacterClears", "XXXXX", FIELD_EDIT_EXISTING | FIELD_FIRST_KEY_CLEARS, '_', "old", {{"n\r"}},
     FIELD_RESULT_ACCEPT, "n", "n     ."},
    {"FirstKeyEnterKeeps", "XXXXX", FIELD_EDIT_EXISTING | FIELD_FIRST_KEY_CLEARS, '_', "old", {{"\r"}},
     FIELD_RESULT_ACCEPT, "old", "old   ."},
    {"FirstKeyExtendedKeeps", "XXXXX", FIELD_EDIT_EXISTING | FIELD_FIRST_KEY_CLEARS, '_', "old",
     {{kLeft + "x\r"}}, FIELD_RESULT_ACCEPT, "olxd", "olxd  ."},
    {"KeepFill", "####", FIELD_KEEP_FILL, '_', "", {{"12\r"}}, FIELD_RESULT_ACCEPT, "12", "12___."},
    {"ExactWidthLeavesTheNextCell", "###", FIELD_EXACT_WIDTH, '_', "", {{"", "___.", 0}, {"12\r"}},
     FIELD_RESULT_ACCEPT, "12", "12 ."},
    {"NoDrawLeavesTheScreen", "XXX", FIELD_NO_DRAW, '_', "", {{"", "....", 0}, {"ab\r"}},
     FIELD_RESULT_ACCEPT, "ab", "ab.."},
    {"NoDrawRedrawsAConvertedText", "UUU", FIELD_NO_DRAW | FIELD_EDIT_EXISTING, '_', "abc", {{"\r"}},
     FIELD_RESULT_ACCEPT, "ABC", "ABC ."},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, FieldCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

// Covers formats with too many or no positions, a null format or buffer, and a row or column of 0.
// Each must fail before anything is drawn, sent or stored.
TEST_F(FieldTest, BadArgumentsDrawNothing)
{
    // One more than the 80 positions that EightyPositionsFitAField shows to be accepted.
    const std::string kTooMany(81, 'X');
    // clang-format off
    struct Bad {
        bool bNullBuffer;
        const char *pszFormat;
        INT16 nRow;
        INT16 nColumn;
    } const cases[] = {
        {false, kTooMany.c_str(), kRow, 1}, {false, "", kRow, 1},    {false, "   ", kRow, 1},
        {false, "''\"\"", kRow, 1},         {false, nullptr, kRow, 1}, {true, "XXX", kRow, 1},
        {false, "XXX", 0, 1},              {false, "XXX", kRow, 0},
    };
    // clang-format on
    vline_take_sent(&line);
    // Taken after the set-up's dots are drawn and their bytes discarded, so the checks at the end
    // see only what the calls did.
    const std::string before = vpc_terminal_cells();
    for (const Bad &b : cases) {
        char szBuffer[8] = "keep";
        // Cleared for each case; otherwise the error left by the one before would let a call that
        // sets none pass.
        pt_control.pt_error = 0;
        // No keys are queued and the hook is idle without a case, so a call that took these
        // arguments would wait for input instead of returning.
        EXPECT_EQ(pt_edit_str(b.bNullBuffer ? nullptr : szBuffer, b.pszFormat, b.nRow, b.nColumn, kNormal, kEditing,
                              ' ', 0),
                  FIELD_RESULT_ERROR);
        EXPECT_EQ(pt_control.pt_error, 3);
        // Shows that the buffer was not cleared on the way to the error. The case that passes a
        // null pointer meets this trivially.
        EXPECT_STREQ(szBuffer, "keep");
    }
    // Checked once after the loop, so it covers all cases together; the bytes do not tell which
    // call sent them.
    EXPECT_EQ(vline_take_sent(&line), "");
    EXPECT_EQ(vpc_terminal_cells(), before);
}

// The field starts in column 1 and ends in column 80. FIELD_EXACT_WIDTH is needed because the
// blank cell otherwise drawn after a field would fall in column 81.
TEST_F(FieldTest, EightyPositionsFitAField)
{
    const std::string format(80, 'X');
    // Eighty characters and the closing NUL.
    char szBuffer[81] = {};
    // Both keys are queued ahead because FeedStages adds nothing without a case; Enter has to be
    // among them or the call would not return.
    vpc_terminal_queue("a\r");
    EXPECT_EQ(pt_edit_str(szBuffer, format.c_str(), kRow, 1, kNormal, kEditing, ' ', FIELD_EXACT_WIDTH),
              FIELD_RESULT_ACCEPT);
    EXPECT_STREQ(szBuffer, "a");
}

}   // namespace
