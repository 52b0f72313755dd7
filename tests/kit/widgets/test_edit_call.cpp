// pt_multiline_edit as the application calls it: its refusals, its results, growing
// the text block and the menu callback.
#include "editor_fixture.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptinque.h"

#include <algorithm>

namespace {

// Calls the editor whole, with keys queued beforehand so that its loop finds them, and checks the
// return value, pt_error, the text block handed back and the bytes sent. A result of 1 means the
// edit was finished, 0 that it was refused or broken off. Tests of single steps use the fixture's
// Begin and Press instead and look into State. Who frees the block depends on the outcome: after a
// refusal it is still the caller's pointer, otherwise the one in pszFinalBuffer. This constant is
// an address that is compared and not read, to show that a refusal leaves the results alone.
char *const kUntouched = reinterpret_cast<char *>(0x1);

// One way of calling the editor wrongly, with the error expected. Area members of 0 ask for the
// defaults, so a case that leaves them at 0 is refused for its other values.
struct RefusalCase {
    const char *pszName;
    bool bNullText;
    WORD unSize;
    INT16 nFormat;
    INT16 nLeft, nRight;
    VpcTerm Term;
    INT16 nError;
};
// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
inline void PrintTo(const RefusalCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }


// Joins the editor's fixture to the parameter, so that each refusal runs as a test of its own on a
// fresh terminal.
class EditRefusal : public EditorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EditRefusal, ReturnsZeroWithTheErrorAndDrawsNothing)
{
    const RefusalCase &Case = GetParam();
    Start(Case.Term);
    char *pchText = vpc_editor_heap_text("text", 5);
    tPTEditOptions Opts{};
    // The cast lets through values outside the enumeration, such as 4 and -1, which the editor has
    // to refuse itself.
    Opts.TextFormat = static_cast<tPTEditTextFormat>(Case.nFormat);
    Opts.nAreaLeft = Case.nLeft;
    Opts.nAreaRight = Case.nRight;
    Opts.pszFinalBuffer = kUntouched;
    Opts.unFinalBufferSize = 77;
    pt_control.pt_error = 0;
    EXPECT_EQ(pt_multiline_edit(Case.bNullText ? nullptr : pchText, Case.unSize, &Opts), 0);
    EXPECT_EQ(pt_control.pt_error, Case.nError);
    EXPECT_EQ(Opts.pszFinalBuffer, kUntouched);
    EXPECT_EQ(Opts.unFinalBufferSize, 77);
    EXPECT_EQ(vline_take_sent(&Line), "");
    // A refused call hasn't taken the block over, so it is freed through the pointer passed in.
    free(pchText);
}

// Bad arguments give error 3; a terminal with neither ANSI nor AVATAR gives 2, though its
// arguments are good.
INSTANTIATE_TEST_SUITE_P(
    Arguments, EditRefusal,
    ::testing::Values(RefusalCase{"NullText", true, 5, 0, 0, 0, VpcTerm::kAnsi, 3},
                      RefusalCase{"SizeZero", false, 0, 0, 0, 0, VpcTerm::kAnsi, 3},
                      RefusalCase{"FormatFour", false, 5, 4, 0, 0, VpcTerm::kAnsi, 3},
                      RefusalCase{"FormatNegative", false, 5, -1, 0, 0, VpcTerm::kAnsi, 3},
                      RefusalCase{"AreaLeftOfItself", false, 5, 0, 50, 40, VpcTerm::kAnsi, 3},
                      RefusalCase{"AreaOffTheScreen", false, 5, 0, 1, 81, VpcTerm::kAnsi, 3},
                      RefusalCase{"PlainTerminal", false, 5, 0, 0, 0, VpcTerm::kPlain, 2}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

TEST_F(EditorTest, NullOptionsEditTheWholeScreenAndLeaveTheResultsInTheDefaults)
{
    Start();
    char *pchText = vpc_editor_heap_text("first", 40);
    // The keys must be in the queue before the call, which returns only when the editor is left.
    // Escape ends it here, as there is no menu callback.
    vpc_editor_queue_chars("A");
    vpc_editor_queue_chars("\x1b");
    EXPECT_EQ(pt_multiline_edit(pchText, 40, nullptr), 1);
    // With no options passed, the results can be read only from the shared defaults. The block had
    // room for the letter, so it is still the one passed in.
    EXPECT_EQ(PTEditDefaultOptions.pszFinalBuffer, pchText);
    EXPECT_STREQ(pchText, "Afirst");
    EXPECT_EQ(PTEditDefaultOptions.unFinalBufferSize, 40);
    EXPECT_EQ(vpc_screen_row(1), "Afirst");
    free(pchText);
}

TEST_F(EditorTest, ZeroAreaMembersAreSetToTheirDefaults)
{
    Start();
    char *pchText = vpc_editor_heap_text("", 1);
    tPTEditOptions Opts{};
    Opts.nAreaTop = 5;
    // Ctrl-Z leaves the editor as Escape does when no menu is set.
    vpc_editor_queue_chars("\x1a");
    EXPECT_EQ(pt_multiline_edit(pchText, 1, &Opts), 1);
    // The defaults are written back into the caller's options, for the members that were 0 only:
    // the top row stays 5.
    EXPECT_EQ(Opts.nAreaLeft, 1);
    EXPECT_EQ(Opts.nAreaTop, 5);
    EXPECT_EQ(Opts.nAreaRight, 80);
    EXPECT_EQ(Opts.nAreaBottom, 23);
    free(Opts.pszFinalBuffer);
}

TEST_F(EditorTest, OnATallerScreenTheAreaReachesItsTextRows)
{
    Start();
    // The new height counts once PTKrnlFollowWindow has taken it up.
    pt_control.pt_term_rows = 50;
    PTKrnlFollowWindow();
    struct Case {
        INT16 nBottom;
        INT16 nResult;
        INT16 nBottomAfter;
    } const cases[] = {{0, 1, 48}, {50, 1, 50}, {51, 0, 51}};   // 0: refused
    for (const Case &c : cases) {
        char *pchText = vpc_editor_heap_text("", 1);
        tPTEditOptions Opts{};
        Opts.nAreaBottom = c.nBottom;
        vpc_editor_queue_chars("\x1a");
        EXPECT_EQ(pt_multiline_edit(pchText, 1, &Opts), c.nResult) << c.nBottom;
        EXPECT_EQ(Opts.nAreaBottom, c.nBottomAfter) << c.nBottom;
        // After the refusal pszFinalBuffer is still null, and the block is freed through the
        // original pointer.
        free(Opts.pszFinalBuffer != nullptr ? Opts.pszFinalBuffer : pchText);
    }
    // The usual height is put back for what runs after this.
    pt_control.pt_term_rows = 25;
    PTKrnlFollowWindow();
}

// Outside the test, so that the callback, a lambda without captures, can count in it.
int nRedraws = 0;

TEST_F(EditorTest, AResizeLaysTheAreaOutAgainAndKeepsTheCursorOnItsCharacter)
{
    std::string sText;
    for (int n = 1; n <= 60; ++n) sText += "line " + std::to_string(n) + "\r";
    Begin(sText);
    nRedraws = 0;
    Options.pfRedrawCallback = [](tPTEditState *) { ++nRedraws; };
    for (int n = 0; n < 20; ++n) Press(kDown);
    Press({kRight, kRight});
    const WORD unFirst = State.unFirstShownLine;
    struct Case {
        BYTE btWindowRows;
        INT16 nBottom;           // the area's last row after
        bool bCursorOnLastRow;   // the view moved to keep the cursor in sight
    } const cases[] = {{50, 48, false}, {25, 23, true}, {24, 23, true}, {40, 38, true}};
    // The sizes follow one another on the same edit, each starting from the view the last one
    // left. The area ends two rows above the window's bottom but not above row 23, so 24 rows give
    // 23 as 25 do, and the area is still redrawn once.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.btWindowRows));
        pt_control.pt_term_rows = c.btWindowRows;
        PTKrnlFollowWindow();
        const int nBefore = nRedraws;
        ASSERT_TRUE(PTEditFollowScreen(&State));
        EXPECT_EQ(Options.nAreaBottom, c.nBottom);
        EXPECT_EQ(State.unAreaHeight, c.nBottom - 7 + 1);
        EXPECT_EQ(nRedraws, nBefore + 1);
        ExpectCursor(20, 2);
        // The area's top row is 7, and the cursor's row on the screen is its distance from the
        // first line shown, counted from there.
        const int nCursorRow = 7 + State.unCursorLine - State.unFirstShownLine;
        if (c.bCursorOnLastRow) {
            EXPECT_LE(nCursorRow, c.nBottom);
        } else {
            EXPECT_EQ(State.unFirstShownLine, unFirst) << "no text moves";
        }
        EXPECT_EQ(vpc_screen_row(nCursorRow), "line 21");
    }
    // A key after the resize goes in at the cursor.
    Type("X");
    EXPECT_EQ(Lines()[20], "liXne 21");
    pt_control.pt_term_rows = 25;
    PTKrnlFollowWindow();
}

TEST_F(EditorTest, AFullBlockGrowsBy4096AndTheStatedSizeIsReported)
{
    Start();
    // "abc" and its ending zero fill the four bytes, so the first key needs a larger block. It
    // grows to 4100 bytes, and the second key finds room without another call.
    char *pchText = vpc_editor_heap_text("abc", 4);
    tPTEditOptions Opts{};
    Opts.pfBufferRealloc = vpc_editor_realloc;
    vpc_editor_queue_chars("xy\x1b");
    EXPECT_EQ(pt_multiline_edit(pchText, 4, &Opts), 1);
    EXPECT_EQ(vpc_editor_realloc_calls, 1);
    EXPECT_EQ(vpc_editor_realloc_last_size, 4u + 4096u);
    EXPECT_STREQ(Opts.pszFinalBuffer, "xyabc");
    // The size reported is the one the caller stated, not the 4100 bytes the block has by now.
    EXPECT_EQ(Opts.unFinalBufferSize, 4);
    // Growing may have moved the block, so the old pointer must not be used any more.
    free(Opts.pszFinalBuffer);
}

TEST_F(EditorTest, AStatedSizeBelowTheTextGrowsBeforeTheFirstInsertion)
{
    // The stated size of 2 is less than the seven bytes the text needs. The editor must go by the
    // text's real length when it grows, as "zabcdef" takes eight with its zero.
    Begin("abcdef", FORMAT_PARAGRAPH_BREAKS, 2);
    Type("z");
    EXPECT_EQ(Text(), "zabcdef");
    EXPECT_EQ(vpc_editor_realloc_calls, 1);
    EXPECT_GE(State.unTextSize, 8);
    ExpectScreenMatches();
}

TEST_F(EditorTest, WithoutRoomAKeyBeepsAndChangesNothing)
{
    // Room can be lacking in two ways: no function to grow the block, or one that refuses. The
    // refusing round comes last because its flag is cleared only by Start, which Begin doesn't
    // call again on a running terminal.
    for (bool bRefuse : {false, true}) {
        Begin("abc\ndef");
        if (bRefuse)
            vpc_editor_realloc_refuse = true;
        else
            Options.pfBufferRealloc = nullptr;
        Press(kDown);
        // Drops what the cursor move sent, so that the checks below see just the bell.
        vline_take_sent(&Line);
        for (EditKey Key : {Ch('x'), kEnter, kTab}) {
            Press(Key);
            EXPECT_EQ(vline_take_sent(&Line), "\a");
            EXPECT_EQ(Text(), "abc\ndef");
            ExpectCursor(1, 0);
        }
        // Going past the end and pressing Delete needs room too.
        Press({kUp, kEnd, kDown, kEnd, kRight, kUp});
        ExpectCursor(0, 3);
        Press({kEnd, kDown, kDown});
        vline_take_sent(&Line);
        ExpectScreenMatches();
        End();
    }
}

TEST_F(EditorTest, TheFirstRefusalForAFullTextIsToldInWords)
{
    // Started by hand, so that the two texts are set on a running terminal; Begin would otherwise
    // start it after them.
    Start();
    pt_control.pt_text_full = "The text is full: nothing more can be added.";
    pt_control.pt_press_key = "Press [Enter] to continue";
    Begin("abc\ndef");
    vpc_editor_realloc_refuse = true;
    Press({kDown, kEnd});
    vline_take_sent(&Line);
    // Queued before the key is pressed, because the refusal waits for an answer inside that Press.
    vpc_terminal_queue("\r");   // the notice waits for Enter
    Press(Ch('x'));
    const std::string Told = vline_take_sent(&Line);
    EXPECT_NE(Told.find("The text is full: nothing more can be added."), std::string::npos) << Told;
    EXPECT_EQ(Told.find('\a'), std::string::npos);
    EXPECT_EQ(Text(), "abc\ndef");
    ExpectCursor(1, 3);
    ExpectScreenMatches();   // what the notice covered is back
    // Once told, a refusal is a bell again.
    for (EditKey Key : {Ch('y'), kEnter}) {
        Press(Key);
        EXPECT_EQ(vline_take_sent(&Line), "\a");
    }
    EXPECT_EQ(Text(), "abc\ndef");
}

TEST_F(EditorTest, DeletePastTheEndWithoutRoomBeeps)
{
    Begin("abcdef\nxy");
    Options.pfBufferRealloc = nullptr;
    // The cursor keeps column 6 on the shorter line, four past the end of "xy". The text and its
    // zero fill the block's ten bytes exactly, and Delete out there needs more.
    Press({kEnd, kDown});
    ExpectCursor(1, 6);
    vline_take_sent(&Line);
    Press(kDelete);
    EXPECT_EQ(vline_take_sent(&Line), "\a");
    EXPECT_EQ(Text(), "abcdef\nxy");
}

TEST_F(EditorTest, TheTextNeverGrowsPast65535Bytes)
{
    // Short lines keep the index small; the text almost fills the 16-bit size.
    std::string Big;
    while (Big.size() < 65000) Big += "words and more words\n";
    Big.resize(65000);
    Begin(Big, FORMAT_PARAGRAPH_BREAKS, 65001);
    // The block is full at 65,001 bytes. A step of 4096 would make 69,097, more than a 16-bit size
    // can hold, so the request is cut to 65,535.
    Type("a");
    EXPECT_EQ(vpc_editor_realloc_last_size, 65535u);
    EXPECT_EQ(State.unTextSize, 65535);
    EXPECT_EQ(Text(), "a" + Big);

    // That is 533 letters: with the 65,001 bytes of text now there they make 65,534, and the
    // ending zero takes the last byte.
    std::string Fill(65535 - 65001 - 1, 'q');   // up to a text of 65,534 bytes
    Type(Fill);
    ASSERT_EQ(Text().size(), 65534u);
    // At the limit the editor must beep without asking for memory again, so the count of calls has
    // to stay the same.
    const int nCalls = vpc_editor_realloc_calls;
    vline_take_sent(&Line);
    Press(Ch('b'));
    EXPECT_EQ(vline_take_sent(&Line), "\a");
    EXPECT_EQ(Text().size(), 65534u);
    EXPECT_EQ(vpc_editor_realloc_calls, nCalls);
}

int nMenuCalls;
// Keeps the editor open the first time it is called and ends it the second time. The test sets the
// counter to 0 before use.
tPTEditMenuResult MenuGoOnThenExit(void *pEditor)
{
    EXPECT_NE(pEditor, nullptr);   // the editor that called, for the pt_edit_ operations
    // A menu may move the cursor; the editor puts it back.
    pt_set_cursor(1, 1);
    return ++nMenuCalls == 1 ? EDIT_MENU_DO_NOTHING : EDIT_MENU_EXIT_EDITOR;
}

TEST_F(EditorTest, AMenuAnsweringDoNothingReturnsToTheSamePlace)
{
    Start();
    nMenuCalls = 0;
    char *pchText = vpc_editor_heap_text("", 100);
    tPTEditOptions Opts{};
    Opts.nAreaTop = 7;
    // With a menu set, Ctrl-Z and Escape call it instead of ending the edit. The first call
    // returns to the text, where "c" must land right after "ab" although the menu moved the
    // cursor; the second call, from Escape, ends the editor.
    Opts.pfMenuCallback = MenuGoOnThenExit;
    // clang-format off
    vpc_editor_queue_chars("ab\x1a" "c\x1b");
    // clang-format on
    EXPECT_EQ(pt_multiline_edit(pchText, 100, &Opts), 1);
    EXPECT_EQ(nMenuCalls, 2);
    EXPECT_STREQ(Opts.pszFinalBuffer, "abc");
    EXPECT_EQ(vpc_screen_row(7), "abc");
    free(Opts.pszFinalBuffer);
}

TEST_F(EditorTest, KeysFromTheQueueReachTheEditor)
{
    Start();
    char *pchText = vpc_editor_heap_text("one\ntwo", 100);
    tPTEditOptions Opts{};
    vpc_editor_queue_key(kPTKeyDown);
    vpc_editor_queue_key(kPTKeyEnd);
    vpc_editor_queue_chars("!\x1b");
    EXPECT_EQ(pt_multiline_edit(pchText, 100, &Opts), 1);
    EXPECT_STREQ(Opts.pszFinalBuffer, "one\ntwo!");
    free(Opts.pszFinalBuffer);
}

}   // namespace

namespace {

TEST_F(EditorTest, AnIndexThatCannotGrowEndsTheEditorWithTheTextHandedBack)
{
    Start();
    // The index holds at most 65,520 screen lines; this text fills it.
    const std::string Full(65519, '\n');
    // 65,519 line ends make 65,520 lines, exactly the limit. The block of 65,535 bytes still has
    // room for two more characters, so it is the index that gives out and not the text.
    char *pchText = vpc_editor_heap_text(Full, 65535);
    tPTEditOptions Opts{};
    Opts.pfBufferRealloc = vpc_editor_realloc;
    vpc_editor_queue_chars("x\r");
    pt_control.pt_error = 0;
    EXPECT_EQ(pt_multiline_edit(pchText, 65535, &Opts), 0);
    EXPECT_EQ(pt_control.pt_error, 1);
    // Unlike a refusal at the start, this failure comes after editing began. The result is 0, yet
    // the block is handed back with both keys in it, and the caller has to take it from here and
    // free it.
    ASSERT_NE(Opts.pszFinalBuffer, nullptr);
    EXPECT_EQ(std::string(Opts.pszFinalBuffer), "x\n" + Full);
    EXPECT_EQ(Opts.unFinalBufferSize, 65535);
    free(Opts.pszFinalBuffer);
}

TEST_F(EditorTest, ATextTooLongForTheIndexIsRefusedAtTheStart)
{
    Start();
    // One line end more than the index can take, 65,521 lines, so the editor never opens and the
    // block stays the caller's.
    char *pchText = vpc_editor_heap_text(std::string(65520, '\n'), 65535);
    tPTEditOptions Opts{};
    Opts.pszFinalBuffer = kUntouched;
    EXPECT_EQ(pt_multiline_edit(pchText, 65535, &Opts), 0);
    EXPECT_EQ(pt_control.pt_error, 1);
    EXPECT_EQ(Opts.pszFinalBuffer, kUntouched);
    free(pchText);
}

}   // namespace

namespace {

// Everything one pt_multiline_edit call sends for the queued keys.
std::string SentForKeys(VLine *pLine, const char *pszKeys)
{
    char *pchText = vpc_editor_heap_text("Dear all,\n", 200);
    tPTEditOptions Opts{};
    Opts.nAreaTop = 7;
    // Goes to the empty second line, so that what is typed stands at a line's end with nothing
    // after it to redraw.
    vpc_editor_queue_key(kPTKeyDown);
    vpc_editor_queue_chars(pszKeys);
    vpc_editor_queue_chars("\x1b");
    // Drops earlier output, so that the result holds this one call's bytes.
    vline_take_sent(pLine);
    EXPECT_EQ(pt_multiline_edit(pchText, 200, &Opts), 1);
    free(Opts.pszFinalBuffer);
    return vline_take_sent(pLine);
}

TEST_F(EditorTest, TheKeyLoopSendsNothingButTheCharactersTypedAtALineEnd)
{
    for (VpcTerm Term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Start(Term);
        // The same session without typing gives the bytes for opening, moving and leaving. Typing
        // may add its own characters to that and no cursor move or colour code.
        const std::string Without = SentForKeys(&Line, "");
        const std::string With = SentForKeys(&Line, "Hello");
        EXPECT_EQ(With, Without + "Hello");
        vpc_terminal_stop();
        // The terminal is already stopped, and this keeps TearDown from stopping it again.
        bStarted = false;
    }
}

// A paste: keys that are all there at once. The editor applies them and draws the result
// once, against what the caller's terminal still shows; typed one at a time, the same
// keys echo one by one and redraw the area at every wrap past its bottom row (a BBS
// terminal cannot scroll a part of the screen).
TEST_F(EditorTest, APasteIsDrawnOnceItsKeysAreTaken)
{
    // Each line is at most 71 characters long and so fits the 80 columns without wrapping. The
    // letter changes from line to line, so a row drawn in the wrong place would show.
    const auto Lines = [](int nFrom, int nCount) {
        std::string Text;
        for (int i = nFrom; i < nFrom + nCount; ++i)
            Text += "line " + std::to_string(i) + std::string(64, char('a' + i % 26)) + "\r";
        return Text;
    };
    const std::string Filled = Lines(1, 15), Paste = Lines(16, 40);
    for (VpcTerm Term : {VpcTerm::kAnsi, VpcTerm::kAvatar}) {
        Start(Term);
        // A queue that holds the whole paste, as the port's buffers would.
        PTInQueueFree(hPTInputQueue);
        // The paste is 40 lines of 72 keys, 2880 in all, plus Page Down and Escape. They have to
        // be waiting together to be taken as a paste.
        ASSERT_EQ(PTInQueueAlloc(&hPTInputQueue, 4000), kPTRCSuccess);
        // Old and new text come to 3951 bytes, which fit the block, so no function to grow it is
        // needed.
        char *pchText = vpc_editor_heap_text(Filled, 4000);
        tPTEditOptions Opts{};
        Opts.nAreaTop = 7;
        vpc_editor_queue_key(kPTKeyPageDown);
        vpc_editor_queue_chars(Paste);
        vpc_editor_queue_chars("\x1b");
        EXPECT_EQ(pt_multiline_edit(pchText, 4000, &Opts), 1);
        // The limit below, 2 x 17 x 80 = 2720 bytes, is less than the 2880 keys pasted, so echoing
        // them one by one would already break it.
        const std::string Sent = vline_take_sent(&Line);
        EXPECT_STREQ(Opts.pszFinalBuffer, (Filled + Paste).c_str());
        // The first drawing of the area and one more: 17 rows of text each time.
        EXPECT_LT(Sent.size(), 2u * 17u * 80u) << (Term == VpcTerm::kAnsi ? "ANSI" : "AVATAR");
        const auto Local = vpc_editor_local_rows(1, 7, 80, 23);
        // clang-format off
        EXPECT_NE(std::find_if(Local.begin(), Local.end(),
                               [](const std::string &Row) { return Row.starts_with("line 55"); }),
                  Local.end()) << "the pasted end is in view";
        // clang-format on
        std::string why;
        // Plays the sent bytes back into the screen the caller would see, to compare it with the
        // local one.
        const std::string Remote = Term == VpcTerm::kAnsi ? vpc_terminal_decode_ansi(Sent, 23, &why)
                                                          : vpc_editor_decode_avatar(Sent, 23);
        if (Term == VpcTerm::kAnsi && !Remote.empty()) {
            EXPECT_EQ(vpc_terminal_caller_difference(Remote), "");
        } else if (!Remote.empty()) {
            // The area begins at screen row 7, so its row r starts 6 + r rows of 80 characters
            // into the decoded screen.
            for (size_t r = 0; r < Local.size(); ++r)
                EXPECT_EQ(Remote.substr((6 + r) * 80, 80), Local[r]) << "row " << r;
        }
        free(Opts.pszFinalBuffer);
        vpc_terminal_stop();
        bStarted = false;
    }
}

}   // namespace
