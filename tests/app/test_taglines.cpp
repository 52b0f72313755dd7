// Taglines and the signature: what is read from the files (bad bytes, empty, huge), the
// message as it is saved (never signed or tagged twice), the question and the list window
// on both screens, and whole sessions that send with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_files.h"
#include "app/quillet.h"
#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "pc/idle.h"
#include "support/vline.h"
#include "support/vpc_screen.h"
#include "support/vpc_session.h"
#include "support/vpc_terminal.h"

namespace {

// Gives each test the session directory as its working directory, so the tests and the sessions
// they start can share files by bare name.
class TaglineTest : public ::testing::Test {
protected:
    void SetUp() override { session_enter_dir(); }
    void TearDown() override { session_leave_dir(); }
};

// ---- Reading the files ---------------------------------------------------------------------

struct TaglineFileCase {
    // Becomes the end of the test's name in GoogleTest, so it must be unique within the suite and
    // consist of letters and digits.
    const char *pszName;
    // A std::string and not a C string, because one case has a zero byte in its contents.
    std::string Bytes;
    std::vector<std::string> Expected;
};
// GoogleTest finds this by its name and uses it to print the parameter. Otherwise it would dump
// the fields, among them a line of 100000 characters.
inline void PrintTo(const TaglineFileCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second copy
// of the ::testing::Test base beside the one from TaglineTest.
class TaglineFiles : public TaglineTest, public ::testing::WithParamInterface<TaglineFileCase> {};

TEST_P(TaglineFiles, ReadAsTheyShouldBe)
{
    WriteBytes("tags.txt", GetParam().Bytes);
    EXPECT_EQ(LoadTaglines("tags.txt"), GetParam().Expected);
}

std::string Numbered(int nCount)
{
    std::string s;
    // Numbered from 1, so the last tagline read names its own position in the file.
    for (int i = 1; i <= nCount; ++i) s += "Tagline number " + std::to_string(i) + "\n";
    return s;
}

// Control characters go one at a time: from an escape sequence only the 1Bh is removed and "[2J"
// stays as text, and a line of nothing else ends up blank and is skipped. Of the 100000 letters
// the first 76 are kept; the rest is dropped and not made into more taglines.
INSTANTIATE_TEST_SUITE_P(
    Files, TaglineFiles,
    ::testing::Values(
        TaglineFileCase{"OnePerLine", "First one\r\nSecond one\r\n", {"First one", "Second one"}},
        TaglineFileCase{"BlankLinesAreSkipped", "\n\nA\n   \n\t\nB", {"A", "B"}},
        TaglineFileCase{"ControlCharactersAreTakenOut",
                        std::string("be\x07ll\n\x1b[2Jclear\n\x7f\x01\x02\n") + std::string("nu\0l", 4) + "\n",
                        {"bell", "[2Jclear", "nul"}},
        TaglineFileCase{"CodePage437IsKept", "Gr\x81\xE1 Gott\n", {"Gr\x81\xE1 Gott"}},
        TaglineFileCase{"Empty", "", {}},
        TaglineFileCase{"ALongLineIsCut", std::string(100000, 'w') + "\nnext\n", {std::string(76, 'w'), "next"}},
        TaglineFileCase{"TextModeEndsAtCtrlZ", "kept\n\x1Athrown away\n", {"kept"}}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

TEST_F(TaglineTest, AtMost5000TaglinesAreRead)
{
    // A thousand lines over the limit, so the last entry shows that the first 5000 are kept and
    // not the last.
    WriteBytes("tags.txt", Numbered(6000));
    const std::vector<std::string> asTags = LoadTaglines("tags.txt");
    ASSERT_EQ(asTags.size(), 5000u);
    EXPECT_EQ(asTags.back(), "Tagline number 5000");
    // A file that isn't there and a name that is empty both give an empty list, not an error.
    EXPECT_TRUE(LoadTaglines("absent.txt").empty());
    EXPECT_TRUE(LoadTaglines("").empty());
}

TEST_F(TaglineTest, ASignatureIsTenLinesAtMostWithTheCallersName)
{
    // The blank lines in front must not count towards the ten. Both places for the name have to be
    // filled, and there is an escape character in the file and another in the name.
    std::string sFile = "\n\n-- %NAME% (%NAME%)\x1b[1m\n";
    // With the line above this makes twelve lines of text, two more than are kept.
    for (int i = 2; i <= 12; ++i) sFile += "line " + std::to_string(i) + "\n";
    WriteBytes("sig.txt", sFile + "\n\n");
    const std::string sSignature = LoadSignature("sig.txt", "Ada\x1b Lovelace");
    EXPECT_EQ(sSignature.substr(0, sSignature.find('\n')), "-- Ada Lovelace (Ada Lovelace)[1m");
    // Nine line ends for ten lines: the signature comes back without one after its last line, and
    // ComposeMessage is given it in that form.
    EXPECT_EQ(std::count(sSignature.begin(), sSignature.end(), '\n'), 9);
    EXPECT_EQ(sSignature.substr(sSignature.rfind('\n') + 1), "line 10");
    EXPECT_EQ(LoadSignature("absent.txt", "Ada"), "");
    WriteBytes("empty.txt", "\n \n");
    EXPECT_EQ(LoadSignature("empty.txt", "Ada"), "");
}

// ---- The message as it is saved ------------------------------------------------------------

struct ComposeCase {
    const char *pszName;
    std::string Text, Signature, Tagline, Expected;
};
inline void PrintTo(const ComposeCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

class Composing : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(Composing, AddsEachOnceAfterABlankLine)
{
    const ComposeCase &Case = GetParam();
    const std::string sOnce = ComposeMessage(Case.Text, Case.Signature, Case.Tagline);
    EXPECT_EQ(sOnce, Case.Expected);
    // Sent back already signed (and tagged): nothing is added again.
    EXPECT_EQ(ComposeMessage(sOnce, Case.Signature, ""), sOnce);
    // Only for cases that end with a tagline: a message without one would rightly be given
    // "another tagline" here.
    if (!Case.Tagline.empty()) {
        EXPECT_EQ(ComposeMessage(sOnce, Case.Signature, "another tagline"), sOnce);
    }
}

// Blank lines at the end are dropped only when something is added, so "Hello  \n\n" with neither
// part stays untouched. An empty text gets no blank line in front of the signature. Where "... Old
// one." is there already, the signature goes in before it and the new tagline is left out.
INSTANTIATE_TEST_SUITE_P(
    Compose, Composing,
    ::testing::Values(
        ComposeCase{"Both", "Hello\n", "-- Ada", "Time flies.", "Hello\n\n-- Ada\n\n... Time flies.\n"},
        ComposeCase{"TrailingBlankLinesGo", "Hello\n\n\n", "", "Time flies.", "Hello\n\n... Time flies.\n"},
        ComposeCase{"SignatureOnly", "Hello", "-- Ada\nWith two lines", "", "Hello\n\n-- Ada\nWith two lines\n"},
        ComposeCase{"NeitherLeavesTheTextAsItIs", "Hello  \n\n", "", "", "Hello  \n\n"},
        ComposeCase{"AnEmptyText", "", "-- Ada", "Bye.", "-- Ada\n\n... Bye.\n"},
        ComposeCase{"ATaglineAlreadyThereGetsTheSignatureBeforeIt", "Hello\n\n... Old one.\n", "-- Ada", "New one.",
                    "Hello\n\n-- Ada\n\n... Old one.\n"},
        ComposeCase{"ASignatureAlreadyThereOnlyGetsTheTagline", "Hello\n\n-- Ada\n", "-- Ada", "New.",
                    "Hello\n\n-- Ada\n\n... New.\n"}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

// ---- The question and the list window on both screens --------------------------------------

struct Feeder {
    std::vector<std::string> Stages;
    // Starts at 1 because Fed queues stage 0 itself, before the window opens.
    size_t nNext = 1;
    // Idle calls in a row with no key waiting; at 100 the window is taken to be waiting for the
    // caller.
    int nEmptyIdles = 0;
    VLine *pLine = nullptr;
    // Points to everything sent since the test began, not just the latest part, because the
    // caller's screen can only be worked out from the whole stream.
    std::string *pAll = nullptr;
    std::vector<std::string> Differences;
    std::vector<size_t> SentSizes;   // what went out before each wait
};
// The idle hook is a plain function without arguments, so it finds its test through this. Null
// turns the feeding off.
Feeder *g_pFeeder = nullptr;

// Runs whenever the program idles. Once the window has drawn itself and waits for a key, this
// notes what was sent, compares the caller's screen with the sysop's and hands over the next stage
// of keys.
void FeedAtWait()
{
    Feeder *p = g_pFeeder;
    if (p == nullptr) return;
    // Keys still in the queue mean the last stage isn't used up, so the count starts again.
    if (PTInQueueWaiting(hPTInputQueue)) {
        p->nEmptyIdles = 0;
        return;
    }
    if (++p->nEmptyIdles < 100) return;
    p->nEmptyIdles = 0;
    const std::string Sent = vline_take_sent(p->pLine);
    *p->pAll += Sent;
    p->SentSizes.push_back(Sent.size());
    std::string why;
    const std::string Remote = vpc_terminal_decode_ansi(*p->pAll, 23, &why);
    if (!Remote.empty()) p->Differences.push_back(vpc_terminal_caller_difference(Remote));
    // Nobody else will press a key, so without the abort the window would wait for ever and the
    // test run would hang.
    if (p->nNext >= p->Stages.size()) {
        fprintf(stderr, "the window waits for a key the test does not give\n");
        abort();
    }
    vpc_terminal_queue(p->Stages[p->nNext++]);
}

// Runs the windows over a screen full of text, with an ANSI caller on the line. The actual checks
// are in Fed: the caller's screen must agree at each wait, and the covered text must be back at
// the end.
class WindowTest : public ::testing::Test {
protected:
    VLine Line;
    Feeder Feed;
    std::string AllSent;   // everything the caller received
    void SetUp() override
    {
        vpc_terminal_start(&Line, VpcTerm::kAnsi);
        pt_control.pt_menu_text_col = 0x70;
        pt_control.pt_menu_highlight_col = 0x1F;
        pt_control.pt_menu_border_col = 0x70;
        pt_control.pt_menu_title_col = 0x7F;
        pt_set_attrib(0x03);
        // Fills the rows with text that differs from row to row, so a row that is put back wrongly
        // or not at all shows up in the comparison.
        for (int nRow = 7; nRow <= 23; ++nRow) {
            pt_set_cursor(static_cast<INT16>(nRow), 1);
            pt_disp_str(("message text on row " + std::to_string(nRow)).c_str());
        }
        pc_idle_add_hook(FeedAtWait);
    }
    void TearDown() override
    {
        // Taken out before the terminal stops, so the hook can't run on a line that is no longer
        // there.
        pc_idle_remove_hook(FeedAtWait);
        g_pFeeder = nullptr;
        vpc_terminal_stop();
    }
    // Runs one window with its keys in stages. Keys within a stage are queued together; a new
    // stage is given only when the window has gone idle, which is also when the two screens are
    // compared.
    template <typename F> void Fed(std::vector<std::string> Stages, F Run)
    {
        // Starts from a new Feeder, so stages and sizes from an earlier call in the same test
        // don't count. AllSent is left alone, since decoding needs it from the beginning.
        Feed = Feeder{};
        Feed.Stages = std::move(Stages);
        Feed.pLine = &Line;
        Feed.pAll = &AllSent;
        g_pFeeder = &Feed;
        // Taken before the first key is queued, so it is the screen without the window.
        const std::string Before = vpc_terminal_cells();
        vpc_terminal_queue(Feed.Stages[0]);
        Run();
        g_pFeeder = nullptr;
        // Fetches what was sent after the last wait, mostly the window being taken away. Without
        // it the next call would decode a stream with a gap.
        AllSent += vline_take_sent(&Line);
        EXPECT_EQ(Feed.nNext, Feed.Stages.size()) << "keys left unread";
        for (size_t i = 0; i < Feed.Differences.size(); ++i) EXPECT_EQ(Feed.Differences[i], "") << "at wait " << i;
        EXPECT_EQ(vpc_terminal_cells(), Before) << "what the window covered is back";
    }
};

TEST_F(WindowTest, TheQuestionTakesYesNoAndRandom)
{
    const struct {
        const char *pszKeys;
        char chExpected;
    } aCases[] = {{"\r", 'Y'}, {"y", 'Y'}, {"xN", 'N'}, {"\x1b", 'N'}, {"r", 'R'}};
    // In "xN" the x is no answer and must be passed over. Enter counts as yes and Escape as no.
    for (const auto &Case : aCases) {
        char chAnswer = 0;
        Fed({Case.pszKeys}, [&] { chAnswer = AskAddTagline(); });
        EXPECT_EQ(chAnswer, Case.chExpected) << Case.pszKeys;
    }
}

TEST_F(WindowTest, TheListMovesPagesAndPicks)
{
    std::vector<std::string> asTags;
    // Forty entries numbered from 0, so a number in a label is also the index PickTagline returns.
    for (int i = 0; i < 40; ++i) asTags.push_back("Tagline " + std::to_string(i));
    const std::string kDown = "\x1b[B", kUp = "\x1b[A", kPgDn = "\x1b[6~", kPgUp = "\x1b[5~", kEnd = "\x1b[4~",
                      kHome = "\x1b[1~";
    const struct {
        std::vector<std::string> Keys;
        int nExpected;
    } aCases[] = {
        {{"\r"}, 0},
        {{kDown, kDown, kUp, "\r"}, 1},
        {{kPgDn, "\r"}, 15},
        {{kPgDn, kPgDn, kPgUp, "\r"}, 15},
        {{kPgDn, kPgDn, kPgDn, kPgDn, "\r"}, 39},
        {{kEnd, kDown, "\r"}, 39},
        {{kEnd, kHome, kUp, "\r"}, 0},
        {{kDown, "\x1b"}, -1},
    };
    // A page is 15 entries: one PgDn goes from 0 to 15, and four would go to 60 but stop at 39.
    // Down on the last entry and Up on the first stay where they are, without wrapping round.
    // Escape returns -1.
    for (const auto &Case : aCases) {
        // Neither an index nor the -1 for Escape, so a value that was never assigned is noticed.
        int nPicked = -2;
        Fed(Case.Keys, [&] { nPicked = PickTagline(asTags); });
        EXPECT_EQ(nPicked, Case.nExpected) << Case.Keys.size();
    }
}

TEST_F(WindowTest, AMoveWithinThePageRedrawsTwoRows)
{
    const std::vector<std::string> asTags(10, std::string(70, 't'));
    // The empty first stage makes the window draw itself and wait with no key, so its full drawing
    // is measured apart from the moves.
    Fed({"", "\x1b[B", "\x1b[B", "\x1b"}, [&] { PickTagline(asTags); });
    // Four stages make three waits: after the drawing and after each Down. What Escape sends comes
    // after the last wait and isn't counted.
    ASSERT_EQ(Feed.SentSizes.size(), 3u);
    EXPECT_GT(Feed.SentSizes[0], 700u);   // the window and its ten rows
    // Two rows of 76 cells, their colours and cursor moves.
    EXPECT_LT(Feed.SentSizes[1], 200u);
    EXPECT_LT(Feed.SentSizes[2], 200u);
}

// ---- Whole sessions --------------------------------------------------------------------------

VLine g_Line;

// Runs Quillet in a child process with all its keys typed ahead. The tests judge it by its exit
// code, by the MSGTMP it leaves and by whether the question was ever sent.
SessionChild RunQuillet(const std::string &sKeys)
{
    return session_run_child([&] {
        g_Line = VLine{};
        g_Line.typed = sKeys;
        vline_attach(&g_Line, 0);
        pt_control.pt_before_exit = [] {
            printf("ASKED:%d\n", g_Line.sent.find("Add a tagline?") != std::string::npos ? 1 : 0);
        };
        SessionArgs Args({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
        QuilletMain(Args.argc(), Args.data());
    });
}

const std::string kHeader = "Ada Lovelace\r\nCharles Babbage\r\nEngines\r\n42\r\nGeneral\r\nNO\r\n";

TEST_F(TaglineTest, SendAsksForATaglineAndAddsTheSignatureBeforeIt)
{
    WriteBytes("MSGINF", kHeader);
    WriteBytes("quillet.cfg", "TaglineFile tags.txt\nSignatureFile sig.txt\n");
    WriteBytes("tags.txt", "First tagline\nSecond tagline\n");
    WriteBytes("sig.txt", "-- Ada\r\n");
    // clang-format off
    SessionChild Child = RunQuillet("Hello\x1AS" "y\x1b[B\r");
    // clang-format on
    ASSERT_TRUE(Child.exited);
    EXPECT_EQ(Child.exit_code, 0);
    EXPECT_NE(Child.out.find("ASKED:1"), std::string::npos) << Child.out;
    // The signature and the tagline each follow one blank line, the tagline gets its "... " in
    // front, and all line ends are CR LF although tags.txt has bare line feeds.
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hello\r\n\r\n-- Ada\r\n\r\n... Second tagline\r\n");
}

TEST_F(TaglineTest, RandomPicksOneAndNoAddsNone)
{
    WriteBytes("quillet.cfg", "TaglineFile tags.txt\n");
    // With a single tagline in the file, even a random choice has only one possible result.
    WriteBytes("tags.txt", "Only one\n");
    WriteBytes("MSGINF", kHeader);
    // clang-format off
    SessionChild Child = RunQuillet("Hi\x1AS" "R");
    // clang-format on
    ASSERT_TRUE(Child.exited);
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hi\r\n\r\n... Only one\r\n");
    // The first session left its message in this file, and the second would otherwise start with
    // that text, already tagged.
    WriteBytes("MSGTMP", "");
    WriteBytes("MSGINF", kHeader);
    // clang-format off
    Child = RunQuillet("Hi\x1AS" "n");
    // clang-format on
    ASSERT_TRUE(Child.exited);
    // With nothing to add, the text isn't even given a line end.
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hi");
}

TEST_F(TaglineTest, AMessageSentBackAlreadySignedIsNotAskedAboutOrSignedAgain)
{
    WriteBytes("quillet.cfg", "TaglineFile tags.txt\nSignatureFile sig.txt\n");
    WriteBytes("tags.txt", "Only one\n");
    WriteBytes("sig.txt", "-- Ada\n");
    WriteBytes("MSGINF", kHeader);
    WriteBytes("MSGTMP", "Hello\r\n\r\n-- Ada\r\n\r\n... Old one\r\n");
    // clang-format off
    SessionChild Child = RunQuillet("\x1AS" "y\r");
    // clang-format on
    ASSERT_TRUE(Child.exited);
    EXPECT_EQ(Child.exit_code, 0);
    // The "y" and Enter in the keys are there in case the question does come up, so such a session
    // would run on to its end and fail here instead of waiting for an answer.
    EXPECT_NE(Child.out.find("ASKED:0"), std::string::npos) << Child.out;
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hello\r\n\r\n-- Ada\r\n\r\n... Old one\r\n");
}

TEST_F(TaglineTest, BadTaglineAndSignatureFilesSendTheTextAsItIs)
{
    WriteBytes("quillet.cfg", "TaglineFile tags.bin\nSignatureFile missing.txt\n");
    // The length is given because the last three bytes are zeros, which a C string would lose.
    // They are all control characters, so no tagline is left once they are taken out.
    WriteBytes("tags.bin", std::string("\x01\x02\x03\n\x1b\x1b\n\0\0\0", 10));
    WriteBytes("MSGINF", kHeader);
    // No answer follows the S: with an empty list of taglines there must be no question.
    SessionChild Child = RunQuillet("Hello\x1AS");
    ASSERT_TRUE(Child.exited);
    EXPECT_EQ(Child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hello");
}

}   // namespace
