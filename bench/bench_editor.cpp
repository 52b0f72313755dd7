// The multi-line editor over a slow line: fixed keystroke scripts for an ANSI and an
// AVATAR caller. Counters per script: bytes sent to the caller per keystroke, bytes per
// screen cell that changed, and CPU time per keystroke (mean and the slowest key) on a
// text of 60,000 characters. Each script runs with the undo history off (the editor as it
// was) and on ("/undo"), so that the cost of keeping it per key shows beside the editor's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_text.h"
#include "bench_vpc.h"
#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/widgets/ptedit.h"
#include "pc/clock.h"
#include "pc/line.h"
#include "pc/video.h"

namespace {

// The caller's terminal: ANSI (a BBS terminal), ANSI with scroll regions and line
// insertion and deletion (a VT-class terminal), or AVATAR.
// clang-format off
enum class Term { kAnsi, kAnsiScroll, kAvatar };
// clang-format on

void UseTerminal(Term Kind)
{
    pt_control.user_ansi = Kind != Term::kAvatar;
    pt_control.user_avatar = Kind == Term::kAvatar;
    pt_control.pt_term_can_scroll = Kind == Term::kAnsiScroll;
}

// ---- Texts and scripts ---------------------------------------------------------------

std::string Prose(size_t nLength, unsigned uSeed)
{
    return BenchProse(nLength, uSeed);
}

// Paragraphs of about six screen lines each, with an empty line between them.
std::string Message(size_t nLength)
{
    std::string Text;
    unsigned uSeed = 1;
    while (Text.size() < nLength) Text += Prose(420, uSeed++) + "\n\n";
    Text.resize(nLength);
    return Text;
}

struct Key {
    INT16 nType;
    BYTE chCode;
};
Key Char(char ch) { return {kPTEventCharacter, static_cast<BYTE>(ch)}; }
Key Ext(BYTE btCode) { return {kPTEventExtendedKey, btCode}; }

void Repeat(std::vector<Key> &Keys, Key K, int nTimes)
{
    for (int i = 0; i < nTimes; ++i) Keys.push_back(K);
}

struct Script {
    std::vector<Key> Setup;   // brings the cursor to where the script works
    std::vector<Key> Keys;    // the measured keystrokes
};

Script TypingProse(void)
{
    Script S;
    Repeat(S.Setup, Ext(kPTKeyPageDown), 400);
    S.Setup.push_back(Ext(kPTKeyEnd));
    S.Setup.push_back(Char('\r'));
    for (char ch : Prose(2000, 99)) S.Keys.push_back(Char(ch));
    return S;
}

// Short lines typed at the end of the text: every character lands at the end of its line.
Script TypingLines(void)
{
    Script S;
    Repeat(S.Setup, Ext(kPTKeyPageDown), 400);
    S.Setup.push_back(Ext(kPTKeyEnd));
    S.Setup.push_back(Char('\r'));
    for (int nLine = 0; nLine < 20; ++nLine) {
        for (char ch : Prose(60, 200 + nLine)) S.Keys.push_back(Char(ch));
        S.Keys.push_back(Char('\r'));
    }
    return S;
}

Script Moving(void)
{
    Script S;
    for (int nRound = 0; nRound < 4; ++nRound) {
        Repeat(S.Keys, Ext(kPTKeyDown), 60);
        Repeat(S.Keys, Ext(kPTKeyPageDown), 8);
        Repeat(S.Keys, Ext(kPTKeyUp), 40);
        Repeat(S.Keys, Ext(kPTKeyPageUp), 8);
    }
    return S;
}

Script Rewrapping(void)
{
    Script S;
    Repeat(S.Setup, Ext(kPTKeyDown), 2);
    Repeat(S.Setup, Ext(kPTKeyRight), 20);
    for (int nRound = 0; nRound < 10; ++nRound) {
        for (char ch : std::string("inserted words ")) S.Keys.push_back(Char(ch));
        Repeat(S.Keys, Char('\b'), 15);
        Repeat(S.Keys, Ext(kPTKeyDelete), 6);
        for (char ch : std::string("back ")) S.Keys.push_back(Char(ch));
    }
    return S;
}

Script DeletingLines(void)
{
    Script S;
    Repeat(S.Setup, Ext(kPTKeyDown), 5);
    Repeat(S.Keys, Char(0x19), 150);
    return S;
}

// ---- Running a script ----------------------------------------------------------------

struct Run {
    tPTEditOptions Options{};
    tPTEditState State{};
};

void Press(tPTEditState *pState, Key K)
{
    tPTInputEvent Event{K.nType, TRUE, K.chCode};
    PTEditHandleEvent(pState, &Event);
    PTEditCheckCursor(pState);
}

// Presses the keys, keeping the longest any one took (microseconds) in *pdSlowest.
void PressTimed(tPTEditState *pState, const std::vector<Key> &Keys, double *pdSlowest)
{
    for (Key K : Keys) {
        const auto Start = std::chrono::steady_clock::now();
        Press(pState, K);
        const double dTook =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
        *pdSlowest = std::max(*pdSlowest, dTook);
    }
}

bool Begin(Run &R, const std::string &Text, DWORD dwFlags = 0)
{
    R.Options = tPTEditOptions{};
    R.Options.dwEditFlags = dwFlags;
    R.Options.nAreaLeft = 1;
    R.Options.nAreaTop = 7;
    R.Options.nAreaRight = 80;
    R.Options.nAreaBottom = 23;
    R.Options.pfBufferRealloc = realloc;
    const size_t nSize = Text.size() + 1;
    char *pchText = static_cast<char *>(malloc(nSize));
    memcpy(pchText, Text.c_str(), nSize);
    if (PTEditBegin(&R.State, pchText, static_cast<WORD>(nSize), &R.Options) != 0) {
        free(pchText);
        return false;
    }
    PTEditDrawAll(&R.State);
    return true;
}

void End(Run &R)
{
    PTEditEnd(&R.State);
    free(R.State.pchText);
}

std::string AreaCells(void)
{
    const uint8_t *pbtVideo = pc_video_memory();
    return std::string(reinterpret_cast<const char *>(pbtVideo) + 6 * 160, 17 * 160);
}

void BM_EditorScript(benchmark::State &BenchState, Script (*pfScript)(void), Term Kind, DWORD dwFlags)
{
    UseTerminal(Kind);
    const Script S = pfScript();
    const std::string Text = Message(60000);

    // Output cost, measured once outside the timing.
    double dBytes = 0, dCells = 0;
    {
        Run R;
        if (!Begin(R, Text, dwFlags)) {
            BenchState.SkipWithError("the editor refused the text");
            return;
        }
        for (Key K : S.Setup) Press(&R.State, K);
        for (Key K : S.Keys) {
            const std::string Before = AreaCells();
            g_dwBytesSent = 0;
            Press(&R.State, K);
            dBytes += static_cast<double>(g_dwBytesSent);
            const std::string After = AreaCells();
            for (size_t i = 0; i < Before.size(); i += 2)
                if (Before[i] != After[i] || Before[i + 1] != After[i + 1]) ++dCells;
        }
        End(R);
    }

    double dSlowest = 0;
    for (auto _ : BenchState) {
        BenchState.PauseTiming();
        Run R;
        Begin(R, Text, dwFlags);
        for (Key K : S.Setup) Press(&R.State, K);
        BenchState.ResumeTiming();
        PressTimed(&R.State, S.Keys, &dSlowest);
        BenchState.PauseTiming();
        End(R);
        BenchState.ResumeTiming();
    }

    const double dKeys = static_cast<double>(S.Keys.size());
    BenchState.counters["bytes_per_key"] = dBytes / dKeys;
    BenchState.counters["bytes_per_changed_cell"] = dCells > 0 ? dBytes / dCells : 0;
    BenchState.counters["time_per_key"] =
        benchmark::Counter(dKeys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchState.counters["slowest_key_us"] = dSlowest;
}

// ---- CPU per key in the middle of a paragraph ------------------------------------------

// clang-format off
enum class Shape { kProse, kUnbroken, kShortLines };
// clang-format on

// A 60,000-character text of paragraphs nParagraph long (the text is one paragraph when
// it is 60,000): prose, one unbroken word, or short lines each ending in a break.
std::string ShapedText(Shape TextShape, size_t nParagraph)
{
    constexpr size_t kTextLength = 60000;
    std::string Text;
    unsigned uSeed = 7;
    while (Text.size() < kTextLength) {
        std::string Paragraph;
        if (TextShape == Shape::kProse) Paragraph = Prose(nParagraph, uSeed++);
        if (TextShape == Shape::kUnbroken) Paragraph = std::string(nParagraph, 'w');
        if (TextShape == Shape::kShortLines)
            for (; Paragraph.size() < nParagraph; ++uSeed) Paragraph += Prose(20 + uSeed % 30, uSeed) + "\n";
        Paragraph.resize(nParagraph);
        Text += Paragraph + "\n";
    }
    Text.resize(kTextLength);
    return Text;
}

// Types 200 characters of prose into the middle of the text, cursor and view set there
// directly; CPU time per key. The caller is ANSI, its line takes everything at once.
void BM_TypingInTheMiddle(benchmark::State &BenchState, Shape TextShape, size_t nParagraph, DWORD dwFlags)
{
    UseTerminal(Term::kAnsi);
    const std::string Text = ShapedText(TextShape, nParagraph);
    const std::string Typed = Prose(200, 5);
    double dSlowest = 0;
    for (auto _ : BenchState) {
        BenchState.PauseTiming();
        Run R;
        Begin(R, Text, dwFlags);
        R.State.unCursorLine = static_cast<WORD>(R.State.unLineCount / 2);
        R.State.unCursorColumn = 10;
        R.State.unFirstShownLine = static_cast<WORD>(R.State.unCursorLine - 8);
        PTEditDrawAll(&R.State);
        BenchState.ResumeTiming();
        std::vector<Key> Keys;
        for (char ch : Typed) Keys.push_back(Char(ch));
        PressTimed(&R.State, Keys, &dSlowest);
        BenchState.PauseTiming();
        End(R);
        BenchState.ResumeTiming();
    }
    BenchState.counters["time_per_key"] = benchmark::Counter(
        static_cast<double>(Typed.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchState.counters["slowest_key_us"] = dSlowest;
}

}   // namespace

int main(int argc, char **argv)
{
    BenchStartPC();
    struct Entry {
        const char *pszName;
        Script (*pfScript)(void);
    };
    for (const Entry &E : {Entry{"typing_prose", TypingProse}, Entry{"typing_lines", TypingLines},
                           Entry{"moving", Moving},
                           Entry{"rewrapping", Rewrapping}, Entry{"deleting_lines", DeletingLines}}) {
        for (Term Kind : {Term::kAnsi, Term::kAnsiScroll, Term::kAvatar}) {
            // clang-format off
            const char *pszTerm = Kind == Term::kAnsi ? "/ansi" : Kind == Term::kAnsiScroll ? "/ansi_scroll" : "/avatar";
            // clang-format on
            for (DWORD dwFlags : {DWORD(0), DWORD(EDIT_FLAG_UNDO)}) {
                const std::string Name = std::string("editor/") + E.pszName + pszTerm + (dwFlags ? "/undo" : "");
                benchmark::RegisterBenchmark(Name.c_str(), BM_EditorScript, E.pfScript, Kind, dwFlags)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    struct ShapeEntry {
        const char *pszName;
        Shape TextShape;
    };
    for (const ShapeEntry &E : {ShapeEntry{"prose", Shape::kProse}, ShapeEntry{"unbroken", Shape::kUnbroken},
                                ShapeEntry{"short_lines", Shape::kShortLines}}) {
        for (size_t nParagraph : {size_t(1000), size_t(60000)}) {
            for (DWORD dwFlags : {DWORD(0), DWORD(EDIT_FLAG_UNDO)}) {
                const std::string Name = std::string("editor/middle_of_paragraph/") + E.pszName + "/" +
                                         std::to_string(nParagraph) + (dwFlags ? "/undo" : "");
                benchmark::RegisterBenchmark(Name.c_str(), BM_TypingInTheMiddle, E.TextShape, nParagraph, dwFlags)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
