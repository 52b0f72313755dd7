// Opening a reply's quote source of 10,000 lines, beside the editor opening the most text
// it holds (65,534 characters), in-process on a virtual PC whose line only counts bytes:
//
//   quote/lines_from      making the 10,000 lines offered (prefix, re-wrap) from the text
//   quote/load_source     the same from the file on disk, as Quillet does at start
//   quote/window_open     drawing the window over the lower part of the editing area
//   editor/open           the editor's own opening: its line index and the area drawn
//   quote/window_move     one highlight move (Down, 40 times): CPU and bytes per key,
//                         for an ANSI caller, one with scroll regions, and AVATAR
//
// The end-to-end figures with nano beside Quillet (opening time, bytes per key at paste,
// fast and slow typing speeds) are bench_compare's "open" runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/quote.h"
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

void StartPC(void)
{
    BenchStartPC();
    pt_control.user_ansi = TRUE;
}

// A 10,000-line original as a BBS hands it over unquoted: lines of 60 to 78 characters
// (which the prefix pushes past column 79, so every paragraph is re-wrapped), a blank
// line every eight.
const std::string &Original(void)
{
    static std::string s_sText;
    if (s_sText.empty()) {
        for (unsigned i = 1; i <= 10000; ++i)
            s_sText += i % 8 == 0 ? std::string("\r\n") : BenchProse(60 + i % 19, i) + "\r\n";
    }
    return s_sText;
}

void BM_LinesFrom(benchmark::State &BenchState)
{
    const std::string &sText = Original();
    size_t nLines = 0;
    for (auto _ : BenchState) {
        const std::vector<std::string> asLines = QuoteLinesFrom(sText, "Ada Lovelace", TRUE);
        nLines = asLines.size();
        benchmark::DoNotOptimize(asLines.data());
    }
    BenchState.counters["lines_offered"] = static_cast<double>(nLines);
    BenchState.counters["original_bytes"] = static_cast<double>(sText.size());
}

void BM_LoadSource(benchmark::State &BenchState)
{
    char szDir[] = "/tmp/bench_quote.XXXXXX";
    if (mkdtemp(szDir) == nullptr) {
        BenchState.SkipWithError("no temporary directory");
        return;
    }
    const std::string sFile = std::string(szDir) + "/MSGTMP";
    std::ofstream(sFile, std::ios::binary) << Original();
    for (auto _ : BenchState) QuoteLoadSource(sFile.c_str(), "Ada Lovelace");
    BenchState.counters["lines_offered"] = static_cast<double>(QuoteSourceLines().size());
    std::remove(sFile.c_str());
    std::remove(szDir);
}

const std::vector<std::string> &Offered(void)
{
    static const std::vector<std::string> s_asLines = QuoteLinesFrom(Original(), "Ada Lovelace", TRUE);
    return s_asLines;
}

const char *Item(void *, DWORD dwItem, size_t *pnLength)
{
    const std::string &sLine = Offered()[dwItem];
    *pnLength = sLine.size();
    return sLine.data();
}

tPTListWindow Window(void)
{
    tPTListWindow List{};
    List.nLeft = 1;
    List.nTop = 14;
    List.nRight = 80;
    List.nBottom = 23;
    List.pszTitle = " Quote";
    List.btTitleColour = 0x1F;
    List.btTextColour = 0x17;
    List.btHighlightColour = 0x70;
    List.btMarkColour = 0x1E;
    List.bMarking = TRUE;
    List.dwItemCount = static_cast<DWORD>(Offered().size());
    List.pfItem = Item;
    return List;
}

void BM_WindowOpen(benchmark::State &BenchState)
{
    pt_control.pt_term_can_scroll = FALSE;
    double dBytes = 0;
    for (auto _ : BenchState) {
        tPTListWindow List = Window();
        g_dwBytesSent = 0;
        pt_list_open(&List);
        dBytes = static_cast<double>(g_dwBytesSent);
        pt_list_close(&List);
    }
    BenchState.counters["bytes_to_open"] = dBytes;
}

void BM_EditorOpen(benchmark::State &BenchState)
{
    pt_control.pt_term_can_scroll = FALSE;
    const std::string sText = Original().substr(0, 65534);
    double dBytes = 0;
    for (auto _ : BenchState) {
        tPTEditOptions Options{};
        Options.nAreaLeft = 1;
        Options.nAreaTop = 7;
        Options.nAreaRight = 80;
        Options.nAreaBottom = 23;
        Options.pfBufferRealloc = realloc;
        char *pchText = static_cast<char *>(malloc(sText.size() + 1));
        memcpy(pchText, sText.c_str(), sText.size() + 1);
        tPTEditState State;
        g_dwBytesSent = 0;
        if (PTEditBegin(&State, pchText, static_cast<WORD>(sText.size() + 1), &Options) != 0) {
            free(pchText);
            BenchState.SkipWithError("the editor refused the text");
            return;
        }
        PTEditDrawAll(&State);
        dBytes = static_cast<double>(g_dwBytesSent);
        PTEditEnd(&State);
        free(pchText);
    }
    BenchState.counters["bytes_to_open"] = dBytes;
}

// clang-format off
enum class Term { kAnsi, kAnsiScroll, kAvatar };
// clang-format on

void BM_WindowMove(benchmark::State &BenchState, Term Kind)
{
    pt_control.user_ansi = Kind != Term::kAvatar;
    pt_control.user_avatar = Kind == Term::kAvatar;
    pt_control.pt_term_can_scroll = Kind == Term::kAnsiScroll;
    constexpr int kMoves = 40;
    double dBytes = 0;
    for (auto _ : BenchState) {
        BenchState.PauseTiming();
        tPTListWindow List = Window();
        pt_list_open(&List);
        g_dwBytesSent = 0;
        BenchState.ResumeTiming();
        const tPTInputEvent Down{kPTEventExtendedKey, TRUE, kPTKeyDown};
        for (int i = 0; i < kMoves; ++i) pt_list_key(&List, &Down);
        BenchState.PauseTiming();
        dBytes = static_cast<double>(g_dwBytesSent);
        pt_list_close(&List);
        BenchState.ResumeTiming();
    }
    BenchState.counters["bytes_per_key"] = dBytes / kMoves;
    BenchState.counters["time_per_key"] =
        benchmark::Counter(kMoves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}   // namespace

int main(int argc, char **argv)
{
    StartPC();
    benchmark::RegisterBenchmark("quote/lines_from/10000_lines", BM_LinesFrom)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("quote/load_source/10000_lines", BM_LoadSource)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("quote/window_open/10000_lines", BM_WindowOpen)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("editor/open/65534_chars", BM_EditorOpen)->Unit(benchmark::kMillisecond);
    for (Term Kind : {Term::kAnsi, Term::kAnsiScroll, Term::kAvatar}) {
        // clang-format off
        const char *pszTerm = Kind == Term::kAnsi ? "ansi" : Kind == Term::kAnsiScroll ? "ansi_scroll" : "avatar";
        // clang-format on
        benchmark::RegisterBenchmark((std::string("quote/window_move/") + pszTerm).c_str(), BM_WindowMove, Kind)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
