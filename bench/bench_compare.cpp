// Quillet beside a peer, in one run: the same 2,000 characters of prose typed into each,
// a 200-line message paged through, counting the bytes each sends to its terminal, and a
// 10,000-line original opened (Quillet's quote window) with the time it takes.
//
//   Quillet  on a loopback TELNET line (this program again, with --quillet TERM, runs it as
//            a door): an ANSI caller (a BBS terminal), an ANSI caller whose terminal has
//            scroll regions and insert/delete line (a VT-class terminal), an AVATAR caller.
//   nano     from the distribution, in an 80 x 25 pseudo-terminal with TERM=ansi and
//            TERM=xterm, started as a user starts it (no options, no rc files: -I), and
//            with --softwrap as a second column.
//
// Keys are pasted (one write), typed (each key once the echo of the one before has come),
// and sent 3 ms apart (fast typing) and 20 ms apart (slow typing); pages are turned 100 ms
// apart. Printed per run: bytes per typed character, bytes per page key, and the ratios to
// nano; CPU per key of the whole process (user and system time from /proc/<pid>/stat);
// system calls per typed key (strace -c -f over 500 keys, less a run without keys); peak
// resident memory (VmHWM) with a 60 KB message open; a 20,000-character paste. Without nano installed (make bench
// installs it as root) Quillet's figures are printed alone.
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
#include <climits>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/quillet.h"
#include "bench_loopback.h"
#include "bench_text.h"
#include <portico/portico.h>

namespace {

using Clock = std::chrono::steady_clock;

// 0: pasted in one write; kTyped: each key once the echo of the one before has come.
constexpr int kTyped = -1;
constexpr int kGapsMs[] = {0, kTyped, 3, 20};

const char *ModeName(int nGap)
{
    switch (nGap) {
    case 0: return "pasted";
    case kTyped: return "typed";
    case 3: return "3 ms";
    default: return "20 ms";
    }
}

std::string ModeKey(int nGap) { return nGap == kTyped ? "typed" : std::to_string(nGap); }
constexpr int kPageKeys = 10;
constexpr int kPageGapMs = 100;
// Output has ended once nothing has come for this long; after a paste longer, as a
// program may hold its output back while keys are waiting.
constexpr auto kQuiet = std::chrono::milliseconds(500);
constexpr auto kQuietAfterPaste = std::chrono::milliseconds(3000);

const std::string kScript = BenchProse(2000, 99);
// A long paste: 20,000 characters in one write.
const std::string kLongPaste = BenchProse(20000, 7);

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

// Typing as a person does: each key once the program has answered the one before (its
// first byte, then 1 ms without more).
void SendTyped(int fd, const std::vector<std::string> &Keys, const Counter &C)
{
    for (const std::string &Key : Keys) {
        const long nBefore = C.nBytes;
        if (write(fd, Key.data(), Key.size()) != ssize_t(Key.size())) return;
        const auto limit = Clock::now() + std::chrono::seconds(1);
        while (C.nBytes == nBefore && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        for (;;) {
            const Clock::time_point last{Clock::duration(C.lastAt.load())};
            if (Clock::now() - last >= std::chrono::milliseconds(1) || Clock::now() >= limit) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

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

// With bProgram, the quillet program itself (beside the benchmarks' directory) runs, not
// this program as the door, so that its memory is its own.
bool StartQuillet(Session &S, const char *pszTerm, const std::string &Message, const std::string &Config = "",
                  const std::vector<std::string> &Wrapper = {}, bool bProgram = false)
{
    if (S.Dir.Path.empty()) return false;
    S.Dir.Write("MSGINF", "Bench Caller\r\nAll\r\nThe benchmark\r\n1\r\nBench area\r\nNO\r\n");
    if (!Message.empty()) S.Dir.Write("MSGTMP", Message);
    std::vector<std::string> Args = {"bench_compare", "--quillet", pszTerm};
    if (!Config.empty()) {
        S.Dir.Write("quillet.cfg", Config);
        Args.insert(Args.end(), {"-C", S.Dir.Path + "/quillet.cfg"});
    }
    std::vector<std::string> Command;
    char szSelf[PATH_MAX] = {};
    if (readlink("/proc/self/exe", szSelf, sizeof szSelf - 1) <= 0) return false;
    if (bProgram) {
        const std::filesystem::path Program = std::filesystem::path(szSelf).parent_path().parent_path() / "quillet";
        if (!std::filesystem::exists(Program)) return false;
        Command = {Program.string(), "-B", "38400", "-P", "0", "-USERNAME", "Bench", "Caller"};
    } else if (!Wrapper.empty()) {
        // The wrapper (strace) runs this program, found by its own name.
        Command = Wrapper;
        Command.emplace_back(szSelf);
        Command.insert(Command.end(), Args.begin() + 1, Args.end());
    }
    S.fd = BenchStartDoor(Args, S.Dir.Path, &S.pid,
                          std::string(pszTerm) == "vt" ? ",vt,cp437" : ",bbs,cp437", Command);
    return S.fd >= 0;
}

bool NanoFound(void)
{
    return std::system("command -v nano >/dev/null 2>&1") == 0;
}

bool StartNano(Session &S, const char *pszTerm, const std::string &Message, bool bSoftwrap = false,
               const std::vector<std::string> &Wrapper = {})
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
        // As a user starts it; -I only keeps the distribution's and the user's rc files out.
        std::vector<std::string> Words = Wrapper;
        Words.insert(Words.end(), {"nano", "-I"});
        if (bSoftwrap) Words.emplace_back("--softwrap");
        Words.push_back(File);
        std::vector<char *> Argv;
        for (std::string &Word : Words) Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        execvp(Argv[0], Argv.data());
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
    std::string Name;   // as printed
    bool bQuillet;
    const char *pszTerm;   // Quillet: ansi, vt, avatar; nano: TERM
    bool bSoftwrap = false;
};

const Peer kPeers[] = {
    {"Quillet ANSI (BBS terminal)", true, "ansi"},
    {"Quillet ANSI, scroll regions", true, "vt"},
    {"Quillet AVATAR", true, "avatar"},
    {"nano TERM=ansi", false, "ansi"},
    {"nano TERM=xterm", false, "xterm"},
    {"nano --softwrap TERM=ansi", false, "ansi", true},
    {"nano --softwrap TERM=xterm", false, "xterm", true},
};

// CPU time a process has used so far, user and system, in microseconds.
struct CpuTimes {
    double dUser = 0, dSystem = 0;
};

CpuTimes CpuOf(pid_t pid)
{
    const std::string Stat = [&] {
        std::ifstream In("/proc/" + std::to_string(pid) + "/stat");
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }();
    CpuTimes Times;
    const size_t nEnd = Stat.rfind(')');
    if (nEnd == std::string::npos) return Times;
    // After the name: state (field 3) ... utime (14), stime (15).
    std::vector<std::string> Fields;
    std::string Field;
    for (size_t i = nEnd + 2; i <= Stat.size(); ++i) {
        if (i == Stat.size() || Stat[i] == ' ') {
            Fields.push_back(Field);
            Field.clear();
        } else {
            Field += Stat[i];
        }
    }
    if (Fields.size() < 13) return Times;
    const double dTick = 1e6 / double(sysconf(_SC_CLK_TCK));
    Times.dUser = std::atof(Fields[11].c_str()) * dTick;
    Times.dSystem = std::atof(Fields[12].c_str()) * dTick;
    return Times;
}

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
                int nGapMs, const std::string *pszTyped, long *pnLost, std::string *pWhy,
                CpuTimes *pCpu = nullptr)
{
    Session S;
    if (!(P.bQuillet ? StartQuillet(S, P.pszTerm, Message) : StartNano(S, P.pszTerm, Message, P.bSoftwrap))) {
        *pWhy = "cannot start it";
        EndSession(S, P.bQuillet);
        return -1;
    }
    double dBytes;
    {
        Counter C(S.fd);
        const long nDrawn = C.Settle();
        const CpuTimes Before = CpuOf(S.pid);
        if (nGapMs == kTyped) SendTyped(S.fd, Keys, C);
        else SendKeys(S.fd, Keys, nGapMs);
        dBytes = double(C.Settle(nGapMs == 0 ? kQuietAfterPaste : kQuiet) - nDrawn);
        if (pCpu != nullptr) {
            const CpuTimes After = CpuOf(S.pid);
            pCpu->dUser = (After.dUser - Before.dUser) / double(Keys.size());
            pCpu->dSystem = (After.dSystem - Before.dSystem) / double(Keys.size());
        }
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
            CpuTimes Cpu;
            dPerKey = BytesFor(*pPeer, "", Characters(kScript), nGapMs, &kScript, &nLost, &why, &Cpu) /
                      double(kScript.size());
            g_Figures[pPeer->Name]["user/" + ModeKey(nGapMs)] = Cpu.dUser;
            g_Figures[pPeer->Name]["system/" + ModeKey(nGapMs)] = Cpu.dSystem;
            BenchState.counters["characters_lost"] = double(nLost);
            if (nLost != 0) g_Figures[pPeer->Name]["lost/" + ModeKey(nGapMs)] = double(nLost);
        }
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        if (!why.empty()) {
            BenchState.SkipWithError(why.c_str());
            return;
        }
        const std::string Figure = bPaging ? "page" : "type/" + ModeKey(nGapMs);
        g_Figures[pPeer->Name][Figure] = dPerKey;
        BenchState.counters[bPaging ? "bytes_per_page_key" : "bytes_per_typed_char"] = dPerKey;
    }
}

// Each Quillet terminal beside the nano terminal it is most like, plain and soft-wrapping.
struct Pairing {
    const char *pszQuillet, *pszNano, *pszSoftwrap;
};
const Pairing kPairs[] = {
    {"Quillet ANSI (BBS terminal)", "nano TERM=ansi", "nano --softwrap TERM=ansi"},
    {"Quillet ANSI, scroll regions", "nano TERM=xterm", "nano --softwrap TERM=xterm"},
    {"Quillet AVATAR", "nano TERM=ansi", "nano --softwrap TERM=ansi"}};

// Bytes per character for a 20,000-character paste into an empty message, and whether
// every character reached the saved message.
void BM_LongPaste(benchmark::State &BenchState, const Peer *pPeer)
{
    if (!pPeer->bQuillet && !NanoFound()) {
        BenchState.SkipWithError("nano is not installed (as root: apt-get install nano)");
        return;
    }
    for (auto _ : BenchState) {
        const auto Start = Clock::now();
        std::string why;
        long nLost = 0;
        const double dPerKey = BytesFor(*pPeer, "", Characters(kLongPaste), 0, &kLongPaste, &nLost, &why) /
                               double(kLongPaste.size());
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        if (!why.empty()) {
            BenchState.SkipWithError(why.c_str());
            return;
        }
        g_Figures[pPeer->Name]["paste20k"] = dPerKey;
        g_Figures[pPeer->Name]["paste20k_lost"] = double(nLost);
        BenchState.counters["bytes_per_pasted_char"] = dPerKey;
        BenchState.counters["characters_lost"] = double(nLost);
    }
}

// A figure of a peer, 0 when it was not measured.
double FigureOf(const std::string &Name, const std::string &Key)
{
    const auto Peer = g_Figures.find(Name);
    if (Peer == g_Figures.end()) return 0;
    const auto Found = Peer->second.find(Key);
    return Found == Peer->second.end() ? 0 : Found->second;
}

// One figure of every peer, then each Quillet figure's ratio to nano's and nano --softwrap's.
template <typename Figure>
void PrintTable(const char *pszTitle, const std::vector<std::string> &Columns, const char *pszFormat,
                Figure figure)
{
    std::printf("\n%s\n%-30s", pszTitle, "");
    for (const std::string &Column : Columns) std::printf("  %14s", Column.c_str());
    std::printf("\n");
    for (const Peer &P : kPeers) {
        if (g_Figures.count(P.Name) == 0) continue;
        std::printf("%-30s", P.Name.c_str());
        for (size_t i = 0; i < Columns.size(); ++i) std::printf(pszFormat, figure(P.Name, i));
        std::printf("\n");
    }
    for (const Pairing &Pair : kPairs) {
        for (const char *pszNano : {Pair.pszNano, Pair.pszSoftwrap}) {
            if (g_Figures.count(Pair.pszQuillet) == 0 || g_Figures.count(pszNano) == 0) continue;
            std::printf("%-30s", (std::string(Pair.pszQuillet).substr(8) + " / " + std::string(pszNano).substr(5)).c_str());
            for (size_t i = 0; i < Columns.size(); ++i) {
                const double dNano = figure(pszNano, i);
                std::printf("  %14.2f", dNano > 0 ? figure(Pair.pszQuillet, i) / dNano : 0.0);
            }
            std::printf("\n");
        }
    }
}

void PrintComparison(void)
{
    std::vector<std::string> Columns;
    for (int nGap : kGapsMs) Columns.push_back(std::string("char, ") + ModeName(nGap));
    Columns.emplace_back("page key");
    char szTitle[200];
    // clang-format off
    std::snprintf(szTitle, sizeof szTitle,
                  "Bytes sent to the terminal (%zu characters of prose into an empty message; %d page"
                  " keys on a 200-line message, 80 x 25):", kScript.size(), kPageKeys);
    // clang-format on
    PrintTable(szTitle, Columns, "  %14.2f", [](const std::string &Name, size_t i) {
        return i < std::size(kGapsMs) ? FigureOf(Name, "type/" + ModeKey(kGapsMs[i])) : FigureOf(Name, "page");
    });
    for (const Peer &P : kPeers)
        for (int nGap : kGapsMs)
            if (FigureOf(P.Name, "lost/" + ModeKey(nGap)) != 0)
                std::printf("%-30s  %s: %.0f characters were not in the saved message\n", P.Name.c_str(),
                            ModeName(nGap), FigureOf(P.Name, "lost/" + ModeKey(nGap)));

    Columns.clear();
    for (int nGap : kGapsMs) {
        Columns.push_back(std::string(ModeName(nGap)) + " all");
        Columns.push_back(std::string(ModeName(nGap)) + " user");
    }
    // clang-format off
    PrintTable("CPU per character, us, of the whole process (user + system time from /proc/<pid>/stat;"
               " \"user\" is the program's own part):", Columns, "  %14.1f", [](const std::string &Name, size_t i) {
        const std::string Mode = ModeKey(kGapsMs[i / 2]);
        const double dUser = FigureOf(Name, "user/" + Mode);
        return i % 2 == 1 ? dUser : dUser + FigureOf(Name, "system/" + Mode);
    });
    // clang-format on
}

// ---- System calls and memory -----------------------------------------------------------
// System calls per typed key: the program under strace -c -f, typed 500 keys of the prose
// (each once the echo of the one before has come), less the same run with no keys.
// Peak memory: VmHWM of the program with a 60 KB message open and paged through.

constexpr int kStraceKeys = 500;

bool StraceFound(void)
{
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// The system calls of one run: in all, and reads.
struct CallCounts {
    double dAll = 0, dReads = 0;
};

CallCounts ParseStrace(const std::string &Path)
{
    CallCounts Counts;
    std::ifstream In(Path);
    std::string Line;
    while (std::getline(In, Line)) {
        std::vector<std::string> Words;
        std::string Word;
        for (char ch : Line + " ") {
            if (ch == ' ') {
                if (!Word.empty()) Words.push_back(Word);
                Word.clear();
            } else {
                Word += ch;
            }
        }
        if (Words.size() < 5 || Words[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        const std::string &Name = Words.back();
        const double dCalls = std::atof(Words[3].c_str());
        if (Name == "total") Counts.dAll = dCalls;
        else if (Name == "read" || Name == "recvfrom" || Name == "recvmsg" || Name == "readv" || Name == "recv")
            Counts.dReads += dCalls;
    }
    return Counts;
}

CallCounts CallsOfRun(const Peer &P, size_t nKeys, std::string *pWhy)
{
    Session S;
    const std::string Out = S.Dir.Path + "/strace.txt";
    const std::vector<std::string> Wrapper = {"strace", "-c", "-f", "-o", Out};
    const bool bStarted = P.bQuillet ? StartQuillet(S, P.pszTerm, "", "", Wrapper)
                                     : StartNano(S, P.pszTerm, "", P.bSoftwrap, Wrapper);
    if (!bStarted) {
        *pWhy = "cannot start it under strace";
        EndSession(S, P.bQuillet);
        return {};
    }
    {
        Counter C(S.fd);
        C.Settle();
        SendTyped(S.fd, Characters(kScript.substr(0, nKeys)), C);
        C.Settle();
    }
    // nano is left as a user leaves it (Ctrl-X, not saving), Quillet by the caller hanging
    // up; strace writes its counts once they have ended.
    if (!P.bQuillet) {
        SendKeys(S.fd, {"\x18", "n"}, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    if (S.fd >= 0) close(S.fd);
    S.fd = -1;
    EndChild(S.pid);
    return ParseStrace(Out);
}

void BM_Calls(benchmark::State &BenchState, const Peer *pPeer)
{
    if (!pPeer->bQuillet && !NanoFound()) {
        BenchState.SkipWithError("nano is not installed (as root: apt-get install nano)");
        return;
    }
    if (!StraceFound()) {
        BenchState.SkipWithError("strace is not installed (as root: apt-get install strace)");
        return;
    }
    for (auto _ : BenchState) {
        const auto Start = Clock::now();
        std::string why;
        const CallCounts Without = CallsOfRun(*pPeer, 0, &why);
        const CallCounts With = CallsOfRun(*pPeer, kStraceKeys, &why);
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        if (!why.empty() || With.dAll == 0) {
            BenchState.SkipWithError(why.empty() ? "strace counted nothing" : why.c_str());
            return;
        }
        auto &F = g_Figures[pPeer->Name];
        F["calls"] = (With.dAll - Without.dAll) / kStraceKeys;
        F["reads"] = (With.dReads - Without.dReads) / kStraceKeys;
        BenchState.counters["calls_per_key"] = F["calls"];
        BenchState.counters["reads_per_key"] = F["reads"];
    }
}

std::string SixtyKilobytes(void)
{
    std::string Text;
    for (unsigned i = 1; Text.size() < 60000; ++i)
        Text += i % 8 == 0 ? std::string("\r\n") : BenchProse(60 + i % 19, i) + "\r\n";
    return Text;
}

long PeakKilobytes(pid_t pid)
{
    std::ifstream In("/proc/" + std::to_string(pid) + "/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind("VmHWM:", 0) == 0) return std::atol(Line.c_str() + 6);
    return -1;
}

void BM_Memory(benchmark::State &BenchState, const Peer *pPeer)
{
    if (!pPeer->bQuillet && !NanoFound()) {
        BenchState.SkipWithError("nano is not installed (as root: apt-get install nano)");
        return;
    }
    static const std::string s_sMessage = SixtyKilobytes();
    for (auto _ : BenchState) {
        const auto Start = Clock::now();
        Session S;
        const bool bStarted = pPeer->bQuillet ? StartQuillet(S, pPeer->pszTerm, s_sMessage, "", {}, true)
                                              : StartNano(S, pPeer->pszTerm, s_sMessage, pPeer->bSoftwrap);
        if (!bStarted) {
            EndSession(S, pPeer->bQuillet);
            BenchState.SkipWithError("cannot start it");
            return;
        }
        long nKilobytes;
        {
            Counter C(S.fd);
            C.Settle();
            SendKeys(S.fd, std::vector<std::string>(kPageKeys, pPeer->bQuillet ? "\x1b[6~" : "\x16"), kPageGapMs);
            C.Settle();
            nKilobytes = PeakKilobytes(S.pid);
        }
        EndSession(S, pPeer->bQuillet);
        BenchState.SetIterationTime(std::chrono::duration<double>(Clock::now() - Start).count());
        g_Figures[pPeer->Name]["rss"] = double(nKilobytes) / 1024.0;
        BenchState.counters["peak_rss_kb"] = double(nKilobytes);
    }
}

void PrintCallsAndMemory(void)
{
    char szTitle[200];
    // clang-format off
    std::snprintf(szTitle, sizeof szTitle,
                  "System calls per typed key (strace -c -f over %d keys, less a run without keys), and"
                  " peak resident memory with a 60 KB message (MB):", kStraceKeys);
    // clang-format on
    PrintTable(szTitle, {"calls", "reads", "peak RSS"}, "  %14.2f", [](const std::string &Name, size_t i) {
        static const char *const apszFigures[] = {"calls", "reads", "rss"};
        return FigureOf(Name, apszFigures[i]);
    });
    // clang-format off
    PrintTable("A paste of 20,000 characters in one write: bytes per character, and characters not in"
               " the saved message:", {"bytes/char", "lost"}, "  %14.2f", [](const std::string &Name, size_t i) {
        return FigureOf(Name, i == 0 ? "paste20k" : "paste20k_lost");
    });
    // clang-format on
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
constexpr int kDownGapsMs[] = {0, 3, 20};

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
            for (int nGap : kDownGapsMs) {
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
    // clang-format off
    std::printf("\nOpening a 10,000-line original (Quillet: as the quote source; its editor: 65,000"
                " characters of it as the text; nano: the file), then %d Down keys:\n", kDownKeys);
    // clang-format on
    std::printf("%-30s  %10s  %10s", "", "open ms", "bytes");
    for (int nGap : kDownGapsMs) std::printf("  bytes/Down, %2d ms", nGap);
    std::printf("\n");
    for (const OpenPeer &P : kOpenPeers) {
        if (g_OpenFigures.count(P.Name) == 0) continue;
        std::map<std::string, double> &F = g_OpenFigures[P.Name];
        std::printf("%-30s  %10.1f  %10.0f", P.Name.c_str(), F["open_ms"], F["open_bytes"]);
        for (int nGap : kDownGapsMs) std::printf("  %17.1f", F["down/" + std::to_string(nGap)]);
        std::printf("\n");
    }
}

}   // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--quillet") == 0) RunQuilletDoor(argv[2], argc - 3, argv + 3);
    signal(SIGPIPE, SIG_IGN);
    for (const Peer &P : kPeers) {
        // clang-format off
        const std::string Who = "compare/" + std::string(P.pszTerm) +
                                (P.bQuillet ? "/quillet" : P.bSoftwrap ? "/nano_softwrap" : "/nano");
        // clang-format on
        for (int nGap : kGapsMs) {
            const std::string Name = Who + "/type/" + (nGap == kTyped ? "typed" : "gap_ms:" + std::to_string(nGap));
            // clang-format off
            benchmark::RegisterBenchmark(Name.c_str(), BM_Compare, &P, nGap, false)
                ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        }
        benchmark::RegisterBenchmark((Who + "/page").c_str(), BM_Compare, &P, kPageGapMs, true)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((Who + "/paste_20000").c_str(), BM_LongPaste, &P)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((Who + "/syscalls").c_str(), BM_Calls, &P)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((Who + "/memory_60kb").c_str(), BM_Memory, &P)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        // clang-format on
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
    PrintCallsAndMemory();
    PrintOpen();
    return 0;
}
