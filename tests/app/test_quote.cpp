// Quoting: the lines an original offers, and the quote window driven through the kit on
// a virtual PC with the caller's screen compared to the sysop's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_files.h"
#include "app/quillet.h"
#include "app/quote.h"
#include "kit/emulation/ptemu.h"
#include "kit/kernel/ptinque.h"
#include "kit/widgets/ptedit.h"
#include "pc/idle.h"
#include "support/vline.h"
#include "support/vpc_editor.h"
#include "support/vpc_session.h"
#include "support/vpc_terminal.h"

namespace {

// ---- The lines offered --------------------------------------------------------------

TEST(QuotePrefix, MadeFromTheAuthorsInitials)
{
    const std::pair<const char *, const char *> aCases[] = {
        {"Ada Lovelace", " AL> "},
        {"charles xavier babbage", " CB> "},
        {"Sysop #1 @0", " SY> "},   // "#1" and "@0" are not words of letters
        {"Ada", " AD> "},
        {"X", " X> "},
        {"", " > "},
        {"#1 @0", " > "},
        {"  Grace   Hopper  ", " GH> "},
    };
    for (const auto &[pszAuthor, pszPrefix] : aCases)
        EXPECT_EQ(QuotePrefixFor(pszAuthor), pszPrefix) << '"' << pszAuthor << '"';
}

TEST(QuotePrefix, TheOnesALineAlreadyCarries)
{
    // clang-format off
    const std::pair<const char *, size_t> aCases[] = {
        {" AL> text", 5}, {"AL> text", 4}, {"AL>text", 3}, {"> text", 2}, {">text", 1},
        {"> > text", 4},  {" AL> CB> text", 9}, {">", 1}, {"text > more", 0}, {"plain", 0},
        {"", 0},          {"ABCD> text", 0},   // four letters are a word, not initials
    };
    // clang-format on
    for (const auto &[pszLine, nLength] : aCases)
        EXPECT_EQ(QuotePrefixLength(pszLine), nLength) << '"' << pszLine << '"';
}

struct OfferCase {
    const char *pszName;
    std::string sOriginal;
    std::vector<std::string> asOffered;
    BOOL bReWrap = TRUE;
};

std::string Words(int nFrom, int nTo)
{
    std::string s;
    for (int i = nFrom; i <= nTo; ++i) s += (s.empty() ? "" : " ") + std::string("word") + std::to_string(i);
    return s;
}

TEST(QuoteLines, WhatAnOriginalOffers)
{
    const std::string sLong = Words(1, 30);   // 30 words: "word1 ... word30", 200 characters
    // clang-format off
    const OfferCase aCases[] = {
        {"unprefixed lines get the author's prefix", "Hello Bob,\r\nhow are you?\r\n",
         {" AL> Hello Bob,", " AL> how are you?"}},
        {"prefixed lines keep theirs", " CB> You said\n> quoted\nAL>tight\n",
         {" CB> You said", "> quoted", "AL>tight"}},
        {"nested quotes keep their levels", "> > deep\n> shallow\nmine\n",
         {"> > deep", "> shallow", " AL> mine"}},
        {"blank lines stay, trailing ones go", "one\n\ntwo\n\n\n", {" AL> one", "", " AL> two"}},
        {"kludge, tear and origin lines are never offered",
         "\x01MSGID: 1:2/3 abcd\nText\n---\n--- Quillet 1.00\n * Origin: The Board (1:2/3)\n\x01PATH: 2/3\n",
         {" AL> Text"}},
        {"a long paragraph is re-wrapped to column 79 with the prefix on every line",
         sLong + "\n",
         {" AL> " + Words(1, 12), " AL> " + Words(13, 22), " AL> " + Words(23, 30)}},
        {"a paragraph of lines the prefix pushes over is wrapped as one",
         std::string(72, 'a') + " end\nnext line\n\nafter\n",
         {" AL> " + std::string(72, 'a'), " AL> end next line", "", " AL> after"}},
        {"a deeper quote is wrapped with its own prefix",
         "> > " + sLong + "\n",
         {"> > " + Words(1, 12), "> > " + Words(13, 22), "> > " + Words(23, 30)}},
        {"a word longer than a line is cut", std::string(100, 'x') + "\n",
         {" AL> " + std::string(74, 'x'), " AL> " + std::string(26, 'x')}},
        {"re-wrapping off keeps the lines as they are", sLong + "\n", {" AL> " + sLong}, FALSE},
        {"control characters are shown as blanks", "bell\x07here\x1b[2Jx\tend \n",
         {" AL> bell here [2Jx end"}},
        {"an empty original offers nothing", "", {}},
        {"nothing but blank lines offers nothing", "\r\n\r\n", {}},
    };
    // clang-format on
    for (const auto &Case : aCases)
        EXPECT_EQ(QuoteLinesFrom(Case.sOriginal, "Ada Lovelace", Case.bReWrap), Case.asOffered) << Case.pszName;
    // No line offered ends past column 79 when re-wrapping.
    for (const std::string &sLine : QuoteLinesFrom(sLong + "\n> " + sLong + "\n", "Ada Lovelace", TRUE))
        EXPECT_LE(sLine.size(), kQuoteLineWidth) << sLine;
}

TEST(QuoteLines, BinaryGarbageGivesLinesWithoutControlBytes)
{
    std::string sGarbage;
    for (int i = 0; i < 20000; ++i) sGarbage += static_cast<char>((i * 131 + 7) % 256);
    const std::vector<std::string> asLines = QuoteLinesFrom(sGarbage, "", TRUE);
    ASSERT_FALSE(asLines.empty());
    for (const std::string &sLine : asLines) {
        EXPECT_LE(sLine.size(), kQuoteLineWidth);
        for (char ch : sLine) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F);
    }
}

// ---- The quote window on a virtual PC -----------------------------------------------

struct Key {
    INT16 nType;
    BYTE chCode;
};
Key Ch(char ch) { return {kPTEventCharacter, static_cast<BYTE>(ch)}; }
Key Ext(BYTE btScan) { return {kPTEventExtendedKey, btScan}; }
const Key kDown = Ext(kPTKeyDown), kUp = Ext(kPTKeyUp), kEnd = Ext(kPTKeyEnd), kHome = Ext(kPTKeyHome);
const Key kPgDn = Ext(kPTKeyPageDown), kEnter = Ch('\r'), kEscape = Ch(0x1B), kCtrlQ = Ch(0x11);

// Keys given a stage at a time: each time the window waits with nothing queued, the
// screens are compared and the bytes the stage sent kept, then the next stage is queued.
struct Stage {
    std::vector<Key> keys;
};
std::vector<Stage> g_stages;
size_t g_nextStage;
int g_emptyIdles;
VLine *g_pLine;
std::string g_allSent;
std::vector<std::string> g_stageSent;   // what each stage sent
std::vector<std::string> g_stageDifference;
VpcTerm g_term;

void Queue(const std::vector<Key> &keys)
{
    for (Key key : keys) {
        tPTInputEvent Event{key.nType, TRUE, key.chCode};
        PTInQueueAddEvent(hPTInputQueue, &Event);
    }
}

// The caller's screen rebuilt from what it was sent, rows 1 to 23, cells with attributes.
std::string CallerCells(std::string *pWhy)
{
    if (g_term != VpcTerm::kAvatar) return vpc_terminal_decode_ansi(g_allSent, 23, pWhy);
    std::vector<BYTE> cells(4000, 0);
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    tPTEmuCellScreen *pScreen = PTEmuCellScreenCreate(cells.data());
    PTEmuCellScreenInterpret(pScreen, g_allSent.data(), g_allSent.size());
    PTEmuCellScreenDestroy(pScreen);
    return std::string(cells.begin(), cells.begin() + 23 * 160);
}

std::string CompareScreens()
{
    std::string why;
    const std::string cells = CallerCells(&why);
    if (cells.empty()) return "";   // no independent decoder here
    return vpc_terminal_caller_difference(cells);
}

void TakeSent()
{
    const std::string sNew = vline_take_sent(g_pLine);
    g_allSent += sNew;
    g_stageSent.push_back(sNew);
}

void FeedStages()
{
    if (g_pLine == nullptr) return;
    if (PTInQueueWaiting(hPTInputQueue)) {
        g_emptyIdles = 0;
        return;
    }
    if (++g_emptyIdles < 100) return;   // a lone Escape is told from a key sequence
    g_emptyIdles = 0;
    TakeSent();
    g_stageDifference.push_back(CompareScreens());
    if (g_nextStage >= g_stages.size()) {
        std::fprintf(stderr, "the window waits for keys the test does not give\n");
        std::abort();
    }
    Queue(g_stages[g_nextStage++].keys);
}

class QuoteWindowTest : public ::testing::TestWithParam<VpcTerm> {
protected:
    VLine Line;
    tPTEditOptions Options{};
    tPTEditState State{};

    void SetUp() override
    {
        session_enter_dir();
        g_term = GetParam();
        vpc_terminal_start(&Line, g_term == VpcTerm::kPlain ? VpcTerm::kAnsi : g_term);
        // kPlain stands for a VT caller here: one that has scroll regions, as xterm does.
        pt_control.pt_term_vt = g_term == VpcTerm::kPlain;
        pt_control.pt_term_can_scroll = g_term == VpcTerm::kPlain;
        g_pLine = &Line;
        g_allSent.clear();
        g_stageSent.clear();
        g_stageDifference.clear();
        g_nextStage = 0;
        g_emptyIdles = 0;
        pc_idle_add_hook(FeedStages);
    }
    void TearDown() override
    {
        pc_idle_remove_hook(FeedStages);
        g_pLine = nullptr;
        PTEditEnd(&State);
        free(State.pchText);
        vpc_terminal_stop();
        session_leave_dir();
    }

    void Begin(const std::string &sText, const std::string &sOriginal)
    {
        std::ofstream("MSGTMP", std::ios::binary) << sOriginal;
        QuoteLoadSource("MSGTMP.", "Ada Lovelace");
        Options = tPTEditOptions{};
        Options.nAreaLeft = 1;
        Options.nAreaTop = 7;
        Options.nAreaRight = 80;
        Options.nAreaBottom = 23;
        Options.pfBufferRealloc = vpc_editor_realloc;
        char *pchText = vpc_editor_heap_text(sText, sText.size() + 1);
        ASSERT_EQ(PTEditBegin(&State, pchText, static_cast<WORD>(sText.size() + 1), &Options), 0);
        pt_set_attrib(0x03);
        PTEditDrawAll(&State);
        PTEditPlaceCursor(&State);
        TakeSent();
    }

    // The window with the keys of each stage; the last stage closes it.
    void Run(std::vector<Stage> stages)
    {
        g_stages = std::move(stages);
        g_nextStage = 0;
        g_stageSent.clear();
        Queue(g_stages[g_nextStage++].keys);
        QuoteWindow(&State, 1, 7, 80, 23);
        TakeSent();
        g_stageDifference.push_back(CompareScreens());
    }

    std::string Text() const { return State.pchText; }
};

std::string Original(int nLines)
{
    std::string s;
    for (int i = 1; i <= nLines; ++i) s += "Line " + std::to_string(i) + " of the original\r\n";
    return s;
}

TEST_P(QuoteWindowTest, MarkedAndSingleLinesGoInAtTheCursorInOrder)
{
    Begin("My reply\n", Original(30));
    State.unCursorColumn = 2;   // inside a paragraph: the lines go in after it
    // Down, mark lines 2 and 3, Enter; then line 5 alone (the highlight is on line 4 after
    // marking: Down once more); Escape.
    Run({{{kDown, Ch(' '), Ch(' '), kEnter}}, {{kDown, kEnter}}, {{kEscape}}});
    EXPECT_EQ(Text(), "My reply\n AL> Line 2 of the original\n AL> Line 3 of the original\n"
                      " AL> Line 5 of the original\n");
    for (size_t i = 0; i < g_stageDifference.size(); ++i)
        EXPECT_EQ(g_stageDifference[i], "") << "after stage " << i;
    // Closed: the editing area shows the text again in full, cursor after the last line.
    EXPECT_EQ(State.pOptions->nAreaBottom, 23);
    EXPECT_EQ(State.unAreaHeight, 17);
    EXPECT_EQ(State.unCursorLine, 3);
    EXPECT_EQ(State.unCursorColumn, 27);   // the end of the last line inserted
}

TEST_P(QuoteWindowTest, KeysMoveMarkAllAndNoneAndThePositionIsKept)
{
    Begin("", Original(40));
    // End, Home, PgDn, Up: the highlight on the line a page down less one; A marks all,
    // N none; Enter inserts that one line; Ctrl-Q closes.
    Run({{{kEnd, kHome, kPgDn, kUp}}, {{Ch('a')}}, {{Ch('N'), kEnter}}, {{kCtrlQ}}});
    // Eight item rows: PgDn moves seven, to item 7; Up to item 6, "Line 7".
    const std::string sLine = " AL> Line 7 of the original";
    EXPECT_EQ(Text(), sLine + "\n");
    for (const std::string &sDifference : g_stageDifference) EXPECT_EQ(sDifference, "");

    // Opened again: where it was left (the line after the one inserted), A, Enter inserts
    // all forty lines before the empty line the cursor is on.
    Run({{{Ch('A'), kEnter}}, {{kEscape}}});
    const std::string sText = Text();
    EXPECT_EQ(sText.substr(0, sLine.size() + 1), sLine + "\n");
    EXPECT_EQ(std::count(sText.begin(), sText.end(), '\n'), 41) << sText;
    for (const std::string &sDifference : g_stageDifference) EXPECT_EQ(sDifference, "");
}

// The rows whose cells a stage's bytes addressed (cursor positioning ESC [ row ; col H).
std::set<int> RowsAddressed(const std::string &sBytes)
{
    std::set<int> rows;
    if (g_term == VpcTerm::kAvatar) {
        for (size_t i = 0; i + 3 < sBytes.size(); ++i)
            if (sBytes[i] == 0x16 && sBytes[i + 1] == 0x08) rows.insert(static_cast<unsigned char>(sBytes[i + 2]));
        return rows;
    }
    static const std::regex Position("\x1b\\[(\\d+);(\\d+)H");
    for (std::sregex_iterator it(sBytes.begin(), sBytes.end(), Position), end; it != end; ++it)
        rows.insert(std::stoi((*it)[1]));
    return rows;
}

TEST_P(QuoteWindowTest, MovingTheHighlightDrawsOnlyTheRowsThatChange)
{
    Begin("", Original(100));
    // The window's first item row is 16 (rows 15 to 23, title on 15); 8 item rows.
    Run({{}, {{kDown}}, {{kDown, kDown, kDown, kDown, kDown, kDown}}, {{kDown}}, {{kUp}}, {{kEscape}}});
    ASSERT_EQ(g_stageSent.size(), 6u);
    // One Down inside the window: the two rows whose highlight changed.
    EXPECT_EQ(RowsAddressed(g_stageSent[1]), (std::set<int>{16, 17}));
    // One Down past the last row: a terminal that moves rows scrolls them, and only the
    // row brought in and the one that lost the highlight are drawn; on one that cannot,
    // every item row changes and is drawn, and nothing else. Up back: two rows again.
    if (g_term == VpcTerm::kAnsi) {
        EXPECT_EQ(RowsAddressed(g_stageSent[3]), (std::set<int>{16, 17, 18, 19, 20, 21, 22, 23}));
    } else {
        EXPECT_EQ(RowsAddressed(g_stageSent[3]), (std::set<int>{22, 23}));
        EXPECT_LT(g_stageSent[3].size(), 2u * 100 + 40);
    }
    EXPECT_EQ(RowsAddressed(g_stageSent[4]), (std::set<int>{22, 23}));
    for (const std::string &sDifference : g_stageDifference) EXPECT_EQ(sDifference, "");
}

INSTANTIATE_TEST_SUITE_P(Callers, QuoteWindowTest,
                         ::testing::Values(VpcTerm::kAnsi, VpcTerm::kAvatar, VpcTerm::kPlain),
                         [](const ::testing::TestParamInfo<VpcTerm> &Info) {
                             return Info.param == VpcTerm::kAnsi     ? std::string("Ansi")
                                    : Info.param == VpcTerm::kAvatar ? std::string("Avatar")
                                                                     : std::string("Vt");
                         });

}   // namespace

// ---- Whole sessions -----------------------------------------------------------------

namespace {

const std::string kHeader =
    "Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n";

VLine g_sessionLine;

struct SessionCase {
    const char *pszName;
    std::string sConfig;
    std::string sMessage;               // MSGTMP as the BBS wrote it; none when empty
    std::string sQuotes;                // QUOTES.TXT beside it; none when empty
    std::string sKeys;                  // what the caller types
    std::string sSaved;                 // MSGTMP afterwards
    const char *pszSentToo = nullptr;   // a text the caller must have been sent
};

class QuoteSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_enter_dir();
        setenv("TZ", "UTC", 1);
    }
    void TearDown() override { session_leave_dir(); }
};

TEST_F(QuoteSessionTest, RepliesStartAndQuoteAsConfigured)
{
    const std::string sOriginal = "Hello Ada,\r\nhow are you?\r\n";
    const SessionCase aCases[] = {
        {"QuoteStart Window: an empty text and the window open; Space marks, Enter inserts, Ctrl-Q closes",
         "QuoteStart Window\n", sOriginal, "", " \r\x11Thanks!\x1AS", " CB> Hello Ada,\r\nThanks!"},
        {"QuoteStart Text: the original in the text, and Ctrl-Q opens the window at the cursor",
         "", sOriginal, "", "\x11\r\x11\x1AS", " CB> Hello Ada,\r\nHello Ada,\r\nhow are you?\r\n"},
        {"the menu's Quote item opens the window too", "QuoteStart window\n", sOriginal, "",
         "\x1AQ\r\r\x11\x1AS", " CB> Hello Ada,\r\n CB> how are you?\r\n"},
        {"a quote file named in the configuration is the source where it exists",
         "QuoteFile quotes.txt\nQuoteStart Window\n", sOriginal, " AL> From the file\r\n",
         "\r\x11\x1AS", " AL> From the file\r\n"},
        {"a quote file that is not there leaves MSGTMP the source",
         "QuoteFile quotes.txt\nQuoteStart Window\n", sOriginal, "", "\r\x11\x1AS", " CB> Hello Ada,\r\n"},
        {"QuoteReWrap No keeps the original's lines whole", "QuoteReWrap No\nQuoteStart Window\n",
         std::string(90, 'w') + "\r\n", "", "\r\x11\x1AS", " CB> " + std::string(90, 'w') + "\r\n"},
        {"a new message has nothing to quote", "QuoteStart Window\n", "", "", "\x11\rHi\x1AS", "Hi",
         "There is nothing to quote."},
    };
    for (const auto &Case : aCases) {
        for (const char *psz : {"MSGTMP", "quotes.txt"}) std::remove(psz);
        std::ofstream("quillet.cfg") << Case.sConfig;
        std::ofstream("MSGINF", std::ios::binary) << kHeader;
        if (!Case.sMessage.empty()) std::ofstream("MSGTMP", std::ios::binary) << Case.sMessage;
        if (!Case.sQuotes.empty()) std::ofstream("quotes.txt", std::ios::binary) << Case.sQuotes;
        const std::string sSentToo = Case.pszSentToo != nullptr ? Case.pszSentToo : "";
        SessionChild child = session_run_child([&] {
            g_sessionLine = VLine{};
            g_sessionLine.typed = Case.sKeys;
            vline_attach(&g_sessionLine, 0);
            static std::string s_sSentToo;
            s_sSentToo = sSentToo;
            pt_control.pt_before_exit = [] {
                printf("TOLD:%d\n", s_sSentToo.empty() || g_sessionLine.sent.find(s_sSentToo) != std::string::npos);
            };
            SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
            QuilletMain(argv.argc(), argv.data());
        });
        ASSERT_TRUE(child.exited) << Case.pszName;
        EXPECT_EQ(child.exit_code, 0) << Case.pszName;
        EXPECT_EQ(ReadBytes("MSGTMP"), Case.sSaved) << Case.pszName;
        EXPECT_NE(child.out.find("TOLD:1"), std::string::npos) << Case.pszName;
        EXPECT_EQ(ReadBytes("MSGINF"), kHeader) << Case.pszName;
    }
}

TEST_F(QuoteSessionTest, BadQuoteSettingsAreReportedAndTheRestApplies)
{
    // clang-format off
    std::ofstream("quillet.cfg") << "QuoteStart Sideways\nQuoteReWrap perhaps\nQuoteWindowTextColour plaid\n"
                                    "Qoute yes\nQuoteFile " << std::string(120, 'f') << "\nQuoteStart Window\n";
    // clang-format on
    std::ofstream("MSGINF", std::ios::binary) << kHeader;
    std::ofstream("MSGTMP", std::ios::binary) << "Original\r\n";
    SessionChild child = session_run_child(
        [&] {
            g_sessionLine = VLine{};
            g_sessionLine.typed = "\r\x11\x1AS";
            vline_attach(&g_sessionLine, 0);
            SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
            QuilletMain(argv.argc(), argv.data());
        },
        true);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0) << child.out;
    // clang-format off
    for (const char *pszReport : {"line 1: QuoteStart: expects Text or Window, not \"Sideways\"",
                                  "line 2: QuoteReWrap: expects Yes or No, not \"perhaps\"",
                                  "line 3: QuoteWindowTextColour: expects a colour",
                                  "line 4: not a keyword: \"Qoute\"", "line 5: QuoteFile: is too long a file name"})
        EXPECT_NE(child.out.find(pszReport), std::string::npos) << pszReport << "\n" << child.out;
    // clang-format on
    EXPECT_EQ(ReadBytes("MSGTMP"), " CB> Original\r\n");
}

TEST_F(QuoteSessionTest, TheSamplesQuoteSettingsAreTakenWithoutComplaint)
{
    // Every ";Quote..." line of the shipped sample, with its ';' taken away.
    std::ifstream in(PORTICO_SOURCE_DIR "/doc/quillet.cfg");
    ASSERT_TRUE(in.good());
    std::string sConfig, sLine;
    int nSettings = 0;
    while (std::getline(in, sLine))
        if (sLine.rfind(";Quote", 0) == 0) {
            sConfig += sLine.substr(1) + "\n";
            ++nSettings;
        }
    EXPECT_GE(nSettings, 7);
    std::ofstream("quillet.cfg") << sConfig;
    std::ofstream("MSGINF", std::ios::binary) << kHeader;
    std::ofstream("MSGTMP", std::ios::binary) << "Original\r\n";
    SessionChild child = session_run_child(
        [&] {
            g_sessionLine = VLine{};
            g_sessionLine.typed = "\x11\r\x11\x1AS";
            vline_attach(&g_sessionLine, 0);
            // The sample's colours are the built-in ones: set others first to see them taken.
            btQuoteTitleColor = btQuoteTextColor = btQuoteHighlightColor = btQuoteMarkColor = 0;
            pt_control.pt_before_exit = [] {
                printf("COLOURS:%02X %02X %02X %02X\n", btQuoteTitleColor, btQuoteTextColor,
                       btQuoteHighlightColor, btQuoteMarkColor);
            };
            SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
            QuilletMain(argv.argc(), argv.data());
        },
        true);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(child.out.find("line "), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("COLOURS:1F 17 70 1E"), std::string::npos) << child.out;
    // QuoteStart Text: the original in the text, the line quoted before it.
    EXPECT_EQ(ReadBytes("MSGTMP"), " CB> Original\r\nOriginal\r\n");
}

}   // namespace
