// Quillet beside a peer, in one run: the same 2,000 characters of prose typed into each,
// a 200-line message paged through, counting the bytes each sends to its terminal, and a
// 10,000-line original opened (Quillet's quote window) with the time it takes.
//
//   Quillet  on a loopback TELNET line (this program again, with --quillet TERM, runs it as
//            a door): an ANSI caller (a BBS terminal), an ANSI caller whose terminal has
//            scroll regions and insert/delete line (a VT-class terminal), an AVATAR caller.
//   nano     from the distribution, in an 80 x 25 pseudo-terminal with TERM=ansi and
//            TERM=xterm, hard-wrapping at column 79 (-b -r 79, no rc files).
//
// Keys go 0 ms apart (pasted), 3 ms apart (fast typing) and 20 ms apart (slow typing);
// pages are turned 100 ms apart. Printed per run: bytes per typed character, bytes per
// page key; then the ratios to nano. Without nano installed (make bench installs it as
// root) Quillet's figures are printed alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/quillet.h"
#include "bench_loopback.h"
#include "bench_text.h"
#include <portico/portico.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGapsMs[] = {0, 3, 20};
constexpr int kPageKeys = 10;
constexpr int kPageGapMs = 100;
// Output has ended once nothing has come for this long; after a paste longer, as a
// program may hold its output back while keys are waiting.
constexpr auto kQuiet = std::chrono::milliseconds(500);
constexpr auto kQuietAfterPaste = std::chrono::milliseconds(3000);

const std::string kScript = BenchProse(2000, 99);

std::string MessageOfLines(int nLines)
{
    std::string Text;
    for (int i = 1; i <= nLines; ++i)
        Text += "Line " + std::to_string(i) + ": " + BenchProse(40 + i % 30, unsigned(i)) + "\r\n";
    return Text;
}

// ---- The door ------------------------------------------------------------------------

const char *g_pszDoorTerm = "ansi";

// Runs where start-up opens a log file, once the session is set up and before anything
// is drawn: ANSI or AVATAR as the benchmark chose it, as a drop file would give it. A
// VT-class terminal (scroll regions) is named on the line, as a sysop forces it.
void ChooseTerminal(void)
{
    const std::string Term = g_pszDoorTerm;
    pt_control.user_ansi = Term != "avatar";
    pt_control.user_avatar = Term == "avatar";
}

[[noreturn]] void RunQuilletDoor(const char *pszTerm, int nMore, char *apszMore[])
{
    g_pszDoorTerm = pszTerm;
    pt_control.pt_logfile = ChooseTerminal;
    std::vector<std::string> Words = {"quillet", "-B", "38400", "-P", "0", "-USERNAME", "Bench", "Caller"};
    for (int i = 0; i < nMore; ++i) Words.emplace_back(apszMore[i]);
    std::vector<char *> Argv;
    for (std::string &Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    std::exit(QuilletMain(static_cast<int>(Argv.size()) - 1, Argv.data()));
}

// ---- Reading what a program sends ----------------------------------------------------

// Counts the bytes arriving on a handle, on a thread of its own.
struct Counter {
    int fd = -1;
    std::atomic<long> nBytes{0};
    std::atomic<Clock::rep> lastAt{0};
    std::atomic<bool> bStop{false};
    std::thread Reader;

    explicit Counter(int nFd) : fd(nFd)
    {
        lastAt = Clock::now().time_since_epoch().count();
        Reader = std::thread([this] {
            char buf[65536];
            while (!bStop) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                nBytes += n;
                lastAt = Clock::now().time_since_epoch().count();
            }
        });
    }
    ~Counter()
    {
        bStop = true;
        Reader.join();
    }
    // Waits until nothing has come for a while since now (at most 30 s); the bytes so far.
    long Settle(Clock::duration quiet = kQuiet)
    {
        const auto since = Clock::now();
        const auto limit = since + std::chrono::seconds(30);
        while (Clock::now() < limit) {
            Clock::time_point last{Clock::duration(lastAt.load())};
            if (last < since) last = since;
            if (Clock::now() - last >= quiet) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nBytes;
    }
};

void SendKeys(int fd, const std::vector<std::string> &Keys, int nGapMs)
{
    if (nGapMs == 0) {
        std::string All;
        for (const std::string &Key : Keys) All += Key;
        for (size_t nDone = 0; nDone < All.size();) {
            const ssize_t n = write(fd, All.data() + nDone, All.size() - nDone);
            if (n <= 0) return;
            nDone += size_t(n);
        }
        return;
    }
    auto next = Clock::now();
    for (const std::string &Key : Keys) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(nGapMs);
        if (write(fd, Key.data(), Key.size()) != ssize_t(Key.size())) return;
    }
}

std::vector<std::string> Characters(const std::string &Text)
{
    std::vector<std::string> Keys;
    for (char ch : Text) Keys.emplace_back(1, ch);
    return Keys;
}

// A directory of its own for one program run.
struct WorkDir {
    std::string Path;
    WorkDir()
    {
        char szDir[] = "/tmp/bench_compare.XXXXXX";
        if (mkdtemp(szDir) != nullptr) Path = szDir;
    }
    ~WorkDir()
    {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    void Write(const std::string &Name, const std::string &Bytes) const
    {
        std::ofstream(Path + "/" + Name, std::ios::binary) << Bytes;
    }
};

void EndChild(pid_t pid)
{
    int nStatus = 0;
    for (int nTry = 0; nTry < 300; ++nTry) {
        if (waitpid(pid, &nStatus, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &nStatus, 0);
}

// ---- The programs --------------------------------------------------------------------

// One program started on a message, ready for keys: its handle and its bytes counted.
struct Session {
    pid_t pid = -1;
    int fd = -1;
    WorkDir Dir;
};

bool StartQuillet(Session &S, const char *pszTerm, const std::string &Message, const std::string &Config = "")
{
    if (S.Dir.Path.empty()) return false;
    S.Dir.Write("MSGINF", "Bench Caller\r\nAll\r\nThe benchmark\r\n1\r\nBench area\r\nNO\r\n");
    if (!Message.empty()) S.Dir.Write("MSGTMP", Message);
    std::vector<std::string> Args = {"bench_compare", "--quillet", pszTerm};
    if (!Config.empty()) {
        S.Dir.Write("quillet.cfg", Config);
        Args.insert(Args.end(), {"-C", S.Dir.Path + "/quillet.cfg"});
    }
    S.fd = BenchStartDoor(Args, S.Dir.Path, &S.pid,
                          std::string(pszTerm) == "vt" ? ",vt,cp437" : ",bbs,cp437");
    return S.fd >= 0;
}

bool NanoFound(void)
{
    return std::system("command -v nano >/dev/null 2>&1") == 0;
}

bool StartNano(Session &S, const char *pszTerm, const std::string &Message)
{
    if (S.Dir.Path.empty()) return false;
    const std::string File = S.Dir.Path + "/message.txt";
    S.Dir.Write("message.txt", Message);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    S.pid = forkpty(&S.fd, nullptr, nullptr, &ws);
    if (S.pid < 0) return false;
    if (S.pid == 0) {
        setenv("TERM", pszTerm, 1);
        setenv("HOME", S.Dir.Path.c_str(), 1);
        execlp("nano", "nano", "-I", "-b", "-r", "79", File.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return true;
}

void EndSession(Session &S, bool bQuillet)
{
    if (S.fd >= 0) close(S.fd);   // the caller hangs up; the pty's far end goes
    if (S.pid > 0) {
        if (!bQuillet) kill(S.pid, SIGTERM);
        EndChild(S.pid);
    }
}

// ---- Runs ----------------------------------------------------------------------------

struct Peer {
    std::string Name;     // as printed
    bool bQuillet;
    const char *pszTerm;  // Quillet: ansi, vt, avatar; nano: TERM
};

const Peer kPeers[] = {
    {"Quillet ANSI (BBS terminal)", true, "ansi"},
    {"Quillet ANSI, scroll regions", true, "vt"},
    {"Quillet AVATAR", true, "avatar"},
    {"nano TERM=ansi", false, "ansi"},
    {"nano TERM=xterm", false, "xterm"},
};

// Figures by peer name: "type/<gap>" bytes per typed character, "page" bytes per page key.
std::map<std::string, std::map<std::string, double>> g_Figures;

std::string ReadFile(const std::string &Name)
{
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

std::string WithoutBlanks(const std::string &Text)
{
    std::string Out;
    for (char ch : Text)
        if (ch != ' ' && ch != '\r' && ch != '\n') Out += ch;
    return Out;
}

// Bytes the program sends for the keys, after it has drawn its first screen. With
// pszTyped, the message is saved after them and checked to hold that text; characters
// missing from it are counted in *pnLost.
double BytesFor(const Peer &P, const std::string &Message, const std::vector<std::string> &Keys,
                int nGapMs, const std::string *pszTyped, long *pnLost, std::string *pWhy)
{
    Session S;
    if (!(P.bQuillet ? StartQuillet(S, P.pszTerm, Message) : StartNano(S, P.pszTerm, Message))) {
        *pWhy = "cannot start it";
        EndSession(S, P.bQuillet);
        return -1;
    }
    double dBytes;
    {
        Counter C(S.fd);
        const long nDrawn = C.Settle();
        SendKeys(S.fd, Keys, nGapMs);
        dBytes = double(C.Settle(nGapMs == 0 ? kQuietAfterPaste : kQuiet) - nDrawn);
        if (nDrawn == 0) *pWhy = "it drew nothing";
        if (pszTyped != nullptr) {
            // Quillet: the menu's Save; nano: write out under the same name.
            SendKeys(S.fd, P.bQuillet ? std::vector<std::string>{"\x1a", "S"} : std::vector<std::string>{"\x0f", "\r"},
                     100);
            C.Settle();
        }
    }
    if (pszTyped != nullptr) {
        const std::string Saved = WithoutBlanks(ReadFile(S.Dir.Path + (P.bQuillet ? "/MSGTMP" : "/message.txt")));
        *pnLost = long(WithoutBlanks(*pszTyped).size()) - long(Saved.size());
    }
    EndSession(S, P.bQuillet);
    return pWhy->empty() ? dBytes : -1;
}

void BM_Compare(benchmark::State &BenchState, const Peer *pPeer, int nGapMs, bool bPaging)
{
    if (!pPeer->bQuillet && !NanoFound()) {
        BenchState.SkipWithError("nano is not installed (as root: apt-get install nano)");
        return;
    }
    for (auto _ : BenchState) {
        const auto Start = Clock::now();
        std::string why;
        double dPerKey;
        long nLost = 0;
        if (bPaging) {
            const std::vector<std::string> Keys(kPageKeys, pPeer->bQuillet ? "\x1b[H\x1b[2J" : "\x16");
            dPerKey = BytesFor(*pPeer, MessageOfLines(200), Keys, kPageGapMs, nullptr, nullptr, &why) / kPageKeys;
        } else {
            dPerKey = BytesFor(*pPeer, "", Characters(kScript), nGapMs, &kScript, &nLost, &why) /
                      double(kScript.size());
            BenchState.counters["characters_lost"] = double(nLost);
            if (nLost != 0) g_Figures[pPeer->Name]["lost/" + std::to_string(nGapMs)] = double(nLost);
        }
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        if (!why.empty()) {
            BenchState.SkipWithError(why.c_str());
            return;
        }
        const std::string Figure = bPaging ? "page" : "type/" + std::to_string(nGapMs);
        g_Figures[pPeer->Name][Figure] = dPerKey;
        BenchState.counters[bPaging ? "bytes_per_page_key" : "bytes_per_typed_char"] = dPerKey;
    }
}

void PrintComparison(void)
{
    std::printf("\nBytes sent to the terminal (%zu characters of prose typed into an empty message;"
                " %d page keys on a 200-line message, 80 x 25):\n",
                kScript.size(), kPageKeys);
    std::printf("%-30s", "");
    for (int nGap : kGapsMs) std::printf("  per char, %2d ms", nGap);
    std::printf("  per page key\n");
    for (const Peer &P : kPeers) {
        if (g_Figures.count(P.Name) == 0) continue;
        std::printf("%-30s", P.Name.c_str());
        for (int nGap : kGapsMs) std::printf("  %16.2f", g_Figures[P.Name]["type/" + std::to_string(nGap)]);
        std::printf("  %13.1f\n", g_Figures[P.Name]["page"]);
        for (int nGap : kGapsMs)
            if (g_Figures[P.Name].count("lost/" + std::to_string(nGap)) != 0)
                std::printf("%-30s  at %d ms %.0f typed characters were not in the saved message\n", "",
                            nGap, g_Figures[P.Name]["lost/" + std::to_string(nGap)]);
    }
    // Each Quillet terminal beside the nano terminal it is most like.
    const std::pair<const char *, const char *> Pairs[] = {
        {"Quillet ANSI (BBS terminal)", "nano TERM=ansi"},
        {"Quillet ANSI, scroll regions", "nano TERM=xterm"},
        {"Quillet AVATAR", "nano TERM=ansi"}};
    for (const auto &[pszQuillet, pszNano] : Pairs) {
        if (g_Figures.count(pszQuillet) == 0 || g_Figures.count(pszNano) == 0) continue;
        std::printf("%-30s", (std::string(pszQuillet).substr(8) + " / " + std::string(pszNano).substr(5)).c_str());
        for (int nGap : kGapsMs) {
            const std::string Figure = "type/" + std::to_string(nGap);
            std::printf("  %16.2f", g_Figures[pszQuillet][Figure] / g_Figures[pszNano][Figure]);
        }
        std::printf("  %13.2f\n", g_Figures[pszQuillet]["page"] / g_Figures[pszNano]["page"]);
    }
}

// ---- Opening a long reply -------------------------------------------------------------
// A 10,000-line original as a BBS hands it over unquoted (lines of 60 to 78 characters,
// a blank line every eight): Quillet with QuoteStart Window opens it as its quote source
// (every paragraph re-wrapped under the prefix); the editor's own figure is Quillet with
// as much of it as the editor holds (65,000 characters) in the text; nano opens the
// 10,000-line file. Opening time: from starting the program to the last byte of its
// first screen. Then 30 Down keys, pasted (0 ms), fast (3 ms) and slow (20 ms): bytes per
// key, in the quote window and in the editor and nano's text.

constexpr int kDownKeys = 30;

std::string LongOriginal(void)
{
    std::string Text;
    for (unsigned i = 1; i <= 10000; ++i)
        Text += i % 8 == 0 ? std::string("\r\n") : BenchProse(60 + i % 19, i) + "\r\n";
    return Text;
}

struct OpenPeer {
    std::string Name;
    bool bQuillet;
    const char *pszTerm;
    bool bWindow;   // Quillet: the quote window; else the text in the editor
};

const OpenPeer kOpenPeers[] = {
    {"Quillet quote window, ANSI", true, "ansi", true},
    {"Quillet quote window, scroll", true, "vt", true},
    {"Quillet quote window, AVATAR", true, "avatar", true},
    {"Quillet editor, 65,000 chars", true, "ansi", false},
    {"nano TERM=ansi", false, "ansi", false},
    {"nano TERM=xterm", false, "xterm", false},
};

std::map<std::string, std::map<std::string, double>> g_OpenFigures;

void BM_Open(benchmark::State &BenchState, const OpenPeer *pPeer)
{
    if (!pPeer->bQuillet && !NanoFound()) {
        BenchState.SkipWithError("nano is not installed (as root: apt-get install nano)");
        return;
    }
    static const std::string s_sOriginal = LongOriginal();
    for (auto _ : BenchState) {
        const auto Start = Clock::now();
        Session S;
        bool bStarted;
        if (pPeer->bQuillet && pPeer->bWindow)
            bStarted = StartQuillet(S, pPeer->pszTerm, s_sOriginal, "QuoteStart Window\n");
        else if (pPeer->bQuillet)
            bStarted = StartQuillet(S, pPeer->pszTerm, s_sOriginal.substr(0, 65000), "QuoteStart Text\n");
        else
            bStarted = StartNano(S, pPeer->pszTerm, s_sOriginal);
        if (!bStarted) {
            EndSession(S, pPeer->bQuillet);
            BenchState.SkipWithError("cannot start it");
            return;
        }
        std::map<std::string, double> &Figures = g_OpenFigures[pPeer->Name];
        {
            Counter C(S.fd);
            C.Settle();
            const Clock::time_point Last{Clock::duration(C.lastAt.load())};
            Figures["open_ms"] = std::chrono::duration<double, std::milli>(Last - Start).count();
            Figures["open_bytes"] = double(C.nBytes);
            for (int nGap : kGapsMs) {
                const long nBefore = C.nBytes;
                SendKeys(S.fd, std::vector<std::string>(kDownKeys, "\x1b[B"), nGap);
                const long nAfter = C.Settle(nGap == 0 ? kQuietAfterPaste : kQuiet);
                Figures["down/" + std::to_string(nGap)] = double(nAfter - nBefore) / kDownKeys;
            }
        }
        EndSession(S, pPeer->bQuillet);
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        BenchState.counters["open_ms"] = Figures["open_ms"];
        BenchState.counters["bytes_per_down_key"] = Figures["down/3"];
    }
}

void PrintOpen(void)
{
    std::printf("\nOpening a 10,000-line original (Quillet: as the quote source; its editor: 65,000"
                " characters of it as the text; nano: the file), then %d Down keys:\n", kDownKeys);
    std::printf("%-30s  %10s  %10s", "", "open ms", "bytes");
    for (int nGap : kGapsMs) std::printf("  bytes/Down, %2d ms", nGap);
    std::printf("\n");
    for (const OpenPeer &P : kOpenPeers) {
        if (g_OpenFigures.count(P.Name) == 0) continue;
        std::map<std::string, double> &F = g_OpenFigures[P.Name];
        std::printf("%-30s  %10.1f  %10.0f", P.Name.c_str(), F["open_ms"], F["open_bytes"]);
        for (int nGap : kGapsMs) std::printf("  %17.1f", F["down/" + std::to_string(nGap)]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--quillet") == 0) RunQuilletDoor(argv[2], argc - 3, argv + 3);
    signal(SIGPIPE, SIG_IGN);
    for (const Peer &P : kPeers) {
        for (int nGap : kGapsMs) {
            const std::string Name = "compare/" + std::string(P.pszTerm) + (P.bQuillet ? "/quillet" : "/nano") +
                                     "/type/gap_ms:" + std::to_string(nGap);
            benchmark::RegisterBenchmark(Name.c_str(), BM_Compare, &P, nGap, false)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        }
        const std::string Name = "compare/" + std::string(P.pszTerm) + (P.bQuillet ? "/quillet" : "/nano") + "/page";
        benchmark::RegisterBenchmark(Name.c_str(), BM_Compare, &P, kPageGapMs, true)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    }
    for (const OpenPeer &P : kOpenPeers) {
        const std::string Name = "compare/open/" + std::string(P.pszTerm) +
                                 (P.bQuillet ? (P.bWindow ? "/quillet_quote_window" : "/quillet_editor") : "/nano");
        benchmark::RegisterBenchmark(Name.c_str(), BM_Open, &P)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintComparison();
    PrintOpen();
    return 0;
}
