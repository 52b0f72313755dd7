// Spell checking: the processor time Quillet spends from the caller's Ctrl-W to the first
// spelling window on the caller's line, and its start-up with and without a dictionary
// configured.
//
// Conditions: Quillet as a door on a loopback TELNET line (this program again, with
// --quillet, runs it), an ANSI caller at 38400 bps, the distribution's en_US dictionary.
// The message is 20,000 characters of prose in paragraphs of about 400 characters, with
// 50 misspelt words in it: spread through the text, or all of them in its last 1,000
// characters (the check reads the rest first). The door's time on the processor is read
// from /proc/<pid>/schedstat before the key and once the window's first line has arrived;
// the door waits for the key blocked, so the difference is the check's own work.
//
//   first      the call's first check: the dictionary is loaded then (the target: 50 ms)
//   again      a second check in the same call: the dictionary is there already
//   startup    from the program's start to the editing screen, SpellDictionary en_US and
//              SpellDictionary xx_NONE (not installed): the same, as nothing is loaded then
//
// The peer editors' checks run an outside program (nano's ^T starts a speller in the
// terminal), so no peer is timed beside it here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include "app/quillet.h"
#include "bench_loopback.h"
#include "bench_text.h"

namespace {

[[noreturn]] void RunQuilletDoor(void)
{
    std::vector<std::string> Words = {"quillet", "-B", "38400", "-P", "0", "-C", "quillet.cfg",
                                      "-USERNAME", "Bench", "Caller"};
    std::vector<char *> Argv;
    for (std::string &Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    std::exit(QuilletMain(static_cast<int>(Argv.size()) - 1, Argv.data()));
}

constexpr size_t kLength = 20000;
constexpr int kUnknown = 50;
const char *const apszMisspelt[] = {"messgae", "edtior", "sneds", "olny", "waht",
                                    "chnaged", "ovre", "calelr", "wrods", "parargaphs"};

// The prose with its paragraph breaks, and the misspelt words put in place of words from
// nFrom on, evenly.
std::string Message(size_t nFrom)
{
    std::string Text = BenchProse(kLength, 7);
    for (size_t n = 400; n < Text.size(); n += 400) {
        const size_t nSpace = Text.find(' ', n);
        if (nSpace == std::string::npos) break;
        Text.replace(nSpace, 1, "\r\n\r\n");
    }
    const size_t nStep = (Text.size() - nFrom) / kUnknown;
    for (int i = 0; i < kUnknown; ++i) {
        size_t nAt = Text.find(' ', nFrom + i * nStep);
        if (nAt == std::string::npos) break;
        ++nAt;
        const size_t nEnd = Text.find_first_of(" \r", nAt);
        Text.replace(nAt, nEnd - nAt, apszMisspelt[i % 10]);
    }
    Text.resize(kLength);
    return Text + "\r\n";
}

// Nanoseconds the process has run on a processor.
double CpuNs(pid_t pid)
{
    std::ifstream In("/proc/" + std::to_string(pid) + "/schedstat");
    double dNs = 0;
    In >> dNs;
    return dNs;
}

struct Door {
    std::string Dir;
    pid_t pid = -1;
    int fd = -1;
    std::string Seen;

    Door(const std::string &Text, const std::string &Dictionary)
    {
        char szDir[] = "/tmp/bench_spell.XXXXXX";
        if (mkdtemp(szDir) == nullptr) return;
        Dir = szDir;
        std::ofstream(Dir + "/MSGINF", std::ios::binary) << "Bench Caller\r\nAll\r\nSpelling\r\n1\r\nBench\r\nNO\r\n";
        std::ofstream(Dir + "/MSGTMP", std::ios::binary) << Text;
        std::ofstream(Dir + "/quillet.cfg") << "SpellDictionary " << Dictionary << "\nSpellWordsDirectory " << Dir
                                            << "/words\n";
        fd = BenchStartDoor({"bench_spell", "--quillet"}, Dir, &pid);
    }
    ~Door()
    {
        if (fd >= 0) close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code Error;
        if (!Dir.empty()) std::filesystem::remove_all(Dir, Error);
    }
    // Reads what the door sends until it holds the text (at most 30 s).
    bool WaitFor(const std::string &Text)
    {
        Seen.clear();
        for (int nPolls = 0; nPolls < 3000; ++nPolls) {
            if (Seen.find(Text) != std::string::npos) return true;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[65536];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            Seen.append(buf, static_cast<size_t>(n));
        }
        return false;
    }
    // Reads until nothing has come for 300 ms: what was sent is all drawn.
    void Settle()
    {
        for (int nQuiet = 0; nQuiet < 30;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) {
                ++nQuiet;
                continue;
            }
            char buf[65536];
            if (read(fd, buf, sizeof buf) <= 0) return;
            nQuiet = 0;
        }
    }
    void Send(const std::string &Keys) { (void)!write(fd, Keys.data(), Keys.size()); }
};

constexpr const char *kWindow = "Not in the dictionary: ";

// Ms of the door's processor time from the Ctrl-W to the first window.
double TimeToWindow(Door &D)
{
    const double dBefore = CpuNs(D.pid);
    D.Send("\x17");
    if (!D.WaitFor(kWindow)) return -1;
    return (CpuNs(D.pid) - dBefore) / 1e6;
}

void BM_FirstWindow(benchmark::State &State, size_t nFrom, bool bAgain)
{
    const std::string Text = Message(nFrom);
    double dMost = 0, dSum = 0;
    int nRuns = 0;
    for (auto _ : State) {
        Door D(Text, "en_US");
        if (D.fd < 0 || !D.WaitFor("[ESC] for Quillet menu")) {
            State.SkipWithError("the door did not start");
            return;
        }
        D.Settle();   // the first screen drawn whole
        double dMs = TimeToWindow(D);
        if (bAgain && dMs >= 0) {
            D.Send("q");
            D.WaitFor("Spell check done");
            D.Send("\r");
            D.Settle();
            dMs = TimeToWindow(D);
        }
        if (dMs < 0) {
            State.SkipWithError("no spelling window came");
            return;
        }
        State.SetIterationTime(dMs / 1000);
        dSum += dMs;
        dMost = std::max(dMost, dMs);
        ++nRuns;
    }
    State.counters["cpu_ms_mean"] = dSum / nRuns;
    State.counters["cpu_ms_most"] = dMost;
}

void BM_StartUp(benchmark::State &State, const char *pszDictionary)
{
    const std::string Text = Message(0);
    double dSum = 0;
    int nRuns = 0;
    for (auto _ : State) {
        Door D(Text, pszDictionary);
        if (D.fd < 0 || !D.WaitFor("[ESC] for Quillet menu")) {
            State.SkipWithError("the door did not start");
            return;
        }
        D.Settle();
        const double dMs = CpuNs(D.pid) / 1e6;
        State.SetIterationTime(dMs / 1000);
        dSum += dMs;
        ++nRuns;
    }
    State.counters["cpu_ms_mean"] = dSum / nRuns;
}

}   // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--quillet") == 0) RunQuilletDoor();
    signal(SIGPIPE, SIG_IGN);
    // clang-format off
    benchmark::RegisterBenchmark("spell/first/unknown_spread", BM_FirstWindow, 0, false)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spell/first/unknown_in_last_1000", BM_FirstWindow, kLength - 1000, false)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spell/again/unknown_spread", BM_FirstWindow, 0, true)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spell/again/unknown_in_last_1000", BM_FirstWindow, kLength - 1000, true)
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spell/startup/en_US", BM_StartUp, "en_US")
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spell/startup/no_dictionary", BM_StartUp, "xx_NONE")
        ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    // clang-format on
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
