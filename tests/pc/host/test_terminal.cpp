// The caller's terminal as the host line finds it out (TELNET terminal type, the UTF-8
// question) or is told by its value, and the translation of a UTF-8 caller's line; over
// a socket pair whose far end answers as a real terminal does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/fossil.h"
#include "pc/uart.h"
#include "pc/host/line.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "socket_pair.h"

namespace {

constexpr char TTYPE = 24;
constexpr char NAWS = 31;

// A caller's terminal on the far end: it answers the terminal-type question (or refuses
// it, or says nothing) and cursor-position requests, with the column its cursor is in,
// counting characters as a UTF-8 terminal does or bytes as any other.
struct FakeTerminal {
    int fd = -1;
    bool telnet = true;
    std::string ttype;   // "" answers nothing
    bool refuse = false;
    bool option_on_already = false;   // a BBS asked before: a second DO draws no answer
    bool utf8 = true;
    std::string typed_with_the_answer;   // typed just before the first position report
    int rows = 25, columns = 80;         // its window; the cursor stays inside it
    bool naws = false;                   // tells its window's size when asked (TELNET NAWS)
    std::string attributes;              // its answer to the device-attributes question ("": none)

    std::mutex mutex;
    std::string received;   // the data bytes that reached it
    int position_requests = 0;

    std::atomic<bool> stop{false};
    std::thread thread;

    void Start()
    {
        thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    ~FakeTerminal() { Stop(); }

    std::string Received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    int PositionRequests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return position_requests;
    }

private:
    int row = 1, column = 1;
    std::string in;

public:
    // A client's report of its window: columns and rows, 16 bits each, IAC doubled.
    static std::string NawsReport(int columns, int rows)
    {
        std::string s{IAC, SB, NAWS};
        for (int v : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
            s.push_back(static_cast<char>(v));
            if (static_cast<char>(v) == IAC) s.push_back(IAC);
        }
        return s + std::string{IAC, SE};
    }
    void Type(const std::string& s) { Send(s); }

private:
    void Send(const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

    void Run()
    {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            char buf[1024];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, size_t(n));
            Consume();
        }
    }

    // Takes what is complete from `in`.
    void Consume()
    {
        size_t i = 0;
        while (i < in.size()) {
            const size_t used = telnet && in[i] == IAC ? Command(i) : Data(i);
            if (used == 0) break;
            i += used;
        }
        in.erase(0, i);
    }

    size_t Command(size_t i)
    {
        if (i + 2 >= in.size()) return 0;
        const char cmd = in[i + 1];
        if (cmd == SB) {
            const size_t end = in.find(std::string{IAC, SE}, i);
            if (end == std::string::npos) return 0;
            if (in[i + 2] == TTYPE && !ttype.empty())
                Send(std::string{IAC, SB, TTYPE, 0} + ttype + std::string{IAC, SE});
            return end + 2 - i;
        }
        if (cmd == DO && in[i + 2] == NAWS) {
            if (naws) Send(std::string{IAC, WILL, NAWS} + NawsReport(columns, rows));
            else Send({IAC, WONT, NAWS});
        }
        if (cmd == DO && in[i + 2] == TTYPE && !option_on_already) {
            if (refuse) Send({IAC, WONT, TTYPE});
            else if (!ttype.empty()) Send({IAC, WILL, TTYPE});
        }
        return 3;
    }

    size_t Data(size_t i)
    {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b == 0x1B) {
            // A control sequence: the position request is answered, others change nothing.
            size_t j = i + 1;
            if (j >= in.size()) return 0;
            if (in[j] != '[') return 2;
            ++j;
            while (j < in.size() && (in[j] < 0x40 || in[j] > 0x7E)) ++j;
            if (j >= in.size()) return 0;
            const std::string seq = in.substr(i, j + 1 - i);
            if (seq.back() == 'H') {
                // Cursor position: stops at the window's edges.
                const size_t semi = seq.find(';');
                const int r = std::atoi(seq.c_str() + 2);
                const int c = semi == std::string::npos ? 1 : std::atoi(seq.c_str() + semi + 1);
                row = std::min(std::max(r, 1), rows);
                column = std::min(std::max(c, 1), columns);
            }
            if (seq == "\x1b[c" && !attributes.empty()) Send(attributes);
            if (seq == "\x1b[6n") {
                std::lock_guard<std::mutex> lock(mutex);
                if (position_requests++ == 0) Send(typed_with_the_answer);
                Send("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R");
            }
            std::lock_guard<std::mutex> lock(mutex);
            received += seq;
            return seq.size();
        }
        if (b == '\r') column = 1;
        else if (b == '\n') ++row;
        else if (b >= 0x20 && !(utf8 && b >= 0x80 && b < 0xC0)) ++column;
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(static_cast<char>(b));
        return 1;
    }
};

struct Line {
    pc_line line{};
    explicit Line(const std::string& value)
    {
        std::string why;
        EXPECT_TRUE(pc_host_line_make(value.c_str(), &line, &why)) << why;
    }
    ~Line()
    {
        if (line.release != nullptr) line.release(line.ctx);
    }
    std::string Read(size_t want) { return ReadLine(line, want); }
    long Write(const std::string& s)
    {
        return line.write(line.ctx, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
};

// A call: the far end (as the test sets it up) answering, the door's line open on it.
struct Call {
    Pair p;
    FakeTerminal far;
    std::unique_ptr<Line> l;

    ~Call() { far.Stop(); }
    bool Open(const std::string& options)
    {
        far.fd = p.peer;
        far.telnet = options.find("telnet") != std::string::npos;
        far.Start();
        l = std::make_unique<Line>("fd:" + std::to_string(p.door) + options);
        return l->line.open(l->line.ctx);
    }
    pc_line_terminal Terminal(bool ansi = false)
    {
        pc_line_terminal t{};
        l->line.terminal(l->line.ctx, ansi, &t);
        return t;
    }
};

TEST(HostTerminal, TheKindAndTheCharacterSetAsFoundOrForced)
{
    struct Case {
        const char* options;   // after fd:N
        const char* ttype;
        bool refuse;
        bool utf8_terminal;
        bool vt, utf8, can_scroll, asked_position;   // a VT-class terminal: its charset and window
        const char* type;                            // nullptr: not looked at
    } const cases[] = {
        {",telnet", "XTERM-256COLOR", false, true, true, true, true, true, "XTERM-256COLOR"},
        {",telnet", "xterm", false, false, true, false, true, true, "xterm"},
        {",telnet", "putty", false, true, true, true, true, true, "putty"},
        {",telnet", "ansi-bbs", false, true, false, false, false, false, "ansi-bbs"},
        {",telnet", "SyncTERM", false, true, false, false, true, false, "SyncTERM"},
        {",telnet", "CTerm", false, true, false, false, true, false, "CTerm"},
        {",telnet", "qodem", false, true, false, false, true, false, "qodem"},
        {",telnet", "NetRunner", false, true, false, false, true, false, "NetRunner"},
        {",telnet", "mTelnet", false, true, false, false, true, false, "mTelnet"},
        {",telnet", "ansi", false, true, false, false, false, false, "ansi"},
        {",telnet", "", true, true, false, false, false, false, ""},
        {",telnet,bbs", "xterm", false, true, false, false, false, false, nullptr},
        {",telnet,cp437", "linux", false, true, true, false, true, true, "linux"},
        {",telnet,vt", "ansi", false, true, true, true, true, true, "ansi"},
        {",telnet,utf8", "", true, false, false, true, false, false, ""},
        {"", "", false, true, false, false, false, false, ""},
        {",vt", "", false, true, true, true, true, true, ""},
        {",vt", "", false, false, true, false, true, true, ""},
        {",bbs,utf8", "", false, false, false, true, false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.options) + " " + c.ttype;
        Call call;
        FakeTerminal& far = call.far;
        far.ttype = c.ttype;
        far.refuse = c.refuse;
        far.utf8 = c.utf8_terminal;
        ASSERT_TRUE(call.Open(c.options)) << name;
        const pc_line_terminal t = call.Terminal();
        EXPECT_EQ(t.vt, c.vt) << name;
        EXPECT_EQ(t.utf8, c.utf8) << name;
        EXPECT_EQ(t.can_scroll, c.can_scroll) << name;
        if (c.type != nullptr) {
            EXPECT_STREQ(t.type, c.type) << name;
        }
        EXPECT_EQ(far.PositionRequests() > 0, c.asked_position) << name;
        if (c.asked_position) {
            // The question's traces are taken off the caller's line afterwards, the cursor
            // back on its row.
            for (int pass = 0; pass < 2000 && far.Received().find("\x1b[1;1H") == std::string::npos; ++pass)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_NE(far.Received().find("\x1b[1;1H"), std::string::npos) << name;
        }
        // Asked once: the answer stays.
        EXPECT_EQ(call.Terminal().utf8, t.utf8) << name;
    }
}

TEST(HostTerminal, TheWindowFromNawsOrFromWhereTheCursorStops)
{
    struct Case {
        const char* options;
        const char* ttype;
        bool naws;
        int columns, rows;   // the far end's window
        bool ansi;           // the kit knows the caller takes ANSI
        int want_columns, want_rows;
        int position_requests;
    } const cases[] = {
        // NAWS answers: no position asked for it (a VT caller is asked its charset only).
        {",telnet", "ansi-bbs", true, 132, 50, true, 132, 50, 0},
        {",telnet", "xterm", true, 40, 20, false, 40, 20, 2},
        // No NAWS: a VT-class or ANSI terminal is asked where row 999, column 999 is.
        {",telnet", "xterm", false, 100, 40, false, 100, 40, 3},
        {",telnet", "ansi-bbs", false, 80, 24, true, 80, 24, 2},
        {",telnet", "ansi-bbs", false, 80, 24, false, 0, 0, 0},
        {",vt", "", false, 60, 20, false, 60, 20, 3},
        {"", "", false, 132, 60, true, 132, 60, 2},
        // Sizes out of reason are no answer.
        {",telnet", "ansi-bbs", true, 15, 8, false, 0, 0, 0},
        {",vt,utf8", "", false, 19, 30, false, 0, 0, 2},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.options) + " " + c.ttype + " " +
                                 std::to_string(c.columns) + "x" + std::to_string(c.rows);
        Call call;
        call.far.ttype = c.ttype;
        call.far.naws = c.naws;
        call.far.columns = c.columns;
        call.far.rows = c.rows;
        ASSERT_TRUE(call.Open(c.options)) << name;
        const pc_line_terminal t = call.Terminal(c.ansi);
        EXPECT_EQ(t.columns, c.want_columns) << name;
        EXPECT_EQ(t.rows, c.want_rows) << name;
        EXPECT_EQ(call.far.PositionRequests(), c.position_requests) << name;
        if (c.position_requests > 0) {
            // The cursor goes back to where it was: the far end's first row here.
            // clang-format off
            for (int pass = 0; pass < 2000 && call.far.Received().find("\x1b[1;1H") == std::string::npos &&
                               call.far.Received().find("\r\x1b[K") == std::string::npos; ++pass)
                // clang-format on
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::string got = call.far.Received();
            EXPECT_TRUE(got.find("\x1b[1;1H") != std::string::npos || got.ends_with("\r\x1b[K")) << name;
        }
        uint8_t rows = 0, columns = 0;
        uint32_t changes = 0;
        EXPECT_EQ(call.l->line.window(call.l->line.ctx, &rows, &columns, &changes), c.want_rows != 0) << name;
    }
}

// A BBS terminal that does not name itself is asked what it is with the window question,
// in the same wait: the answer of the terminals with scroll regions gives it them, and
// no answer is taken for typing.
TEST(HostTerminal, TheDeviceAttributesAnswerOfAScrollingBbsTerminal)
{
    struct Case {
        const char* attributes;
        bool can_scroll;
    } const cases[] = {
        {"\x1b[=67;84;101;114;109;49;45;48c", true},
        {"\x1b[=67;84;101;114;109c", true},
        {"\x1b[=67;84;101;114;1090c", false},
        {"\x1b[?1;2c", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Call call;
        call.far.ttype = "ansi-bbs";
        call.far.attributes = c.attributes;
        call.far.typed_with_the_answer = "hi";
        call.far.rows = 24;
        ASSERT_TRUE(call.Open(",telnet")) << c.attributes;
        const pc_line_terminal t = call.Terminal(true);
        EXPECT_FALSE(t.vt) << c.attributes;
        EXPECT_EQ(t.can_scroll, c.can_scroll) << c.attributes;
        EXPECT_EQ(t.rows, 24) << c.attributes;
        EXPECT_NE(call.far.Received().find("\x1b[c"), std::string::npos) << c.attributes;
        EXPECT_EQ(call.l->Read(2), "hi") << c.attributes;
        EXPECT_EQ(call.l->Read(1), "") << c.attributes;
    }
}

TEST(HostTerminal, EveryLaterNawsReportIsAResize)
{
    Call call;
    call.far.ttype = "ansi-bbs";
    call.far.naws = true;
    ASSERT_TRUE(call.Open(",telnet"));
    ASSERT_EQ(call.Terminal().rows, 25);
    // Typed keys around the reports reach the reader; the reports do not.
    call.far.Type("a" + FakeTerminal::NawsReport(255, 60) + "b" + FakeTerminal::NawsReport(300, 70) +
                  FakeTerminal::NawsReport(0, 0) + "c");
    EXPECT_EQ(call.l->Read(3), "abc");
    uint8_t rows = 0, columns = 0;
    uint32_t changes = 0;
    ASSERT_TRUE(call.l->line.window(call.l->line.ctx, &rows, &columns, &changes));
    EXPECT_EQ(rows, 60);
    EXPECT_EQ(columns, 255);
    EXPECT_EQ(changes, 1u);
    // Narrower and back in one go is two changes, though the size is as it was.
    call.far.Type(FakeTerminal::NawsReport(60, 60) + FakeTerminal::NawsReport(255, 60) + "d");
    EXPECT_EQ(call.l->Read(1), "d");
    ASSERT_TRUE(call.l->line.window(call.l->line.ctx, &rows, &columns, &changes));
    EXPECT_EQ(columns, 255);
    EXPECT_EQ(changes, 3u);
}

TEST(HostTerminal, AClientThatHasTheOptionOnAlreadyIsAskedAnyway)
{
    Call call;
    call.far.ttype = "PuTTY";
    call.far.option_on_already = true;
    ASSERT_TRUE(call.Open(",telnet"));
    const pc_line_terminal t = call.Terminal();
    EXPECT_STREQ(t.type, "PuTTY");
    EXPECT_TRUE(t.vt);
}

TEST(HostTerminal, WhatTheCallerTypesWhileAskedIsKeptAndDecoded)
{
    Call call;
    call.far.ttype = "xterm";
    call.far.typed_with_the_answer = "hi \xc3\xa9";   // e acute in UTF-8
    ASSERT_TRUE(call.Open(",telnet"));
    ASSERT_TRUE(call.Terminal().utf8);
    EXPECT_EQ(call.l->Read(4), "hi \x82");
}

TEST(HostTerminal, AUtf8CallersLineTranslatesBothWays)
{
    for (const char* options : {",utf8", ",telnet,utf8"}) {
        Pair p;
        Line l("fd:" + std::to_string(p.door) + options);
        ASSERT_TRUE(l.line.open(l.line.ctx));
        char scrap[512];
        while (recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
        }
        // Out: code page 437 text as UTF-8; control bytes and escape sequences as they are.
        const std::string out = "\xda\xc4\xbf Caf\x82 \x1b[1;33m\x07\r\n\xfe\x7f";
        EXPECT_EQ(l.Write(out), long(out.size())) << options;
        const std::string want = "\u250c\u2500\u2510 Caf\u00e9 \x1b[1;33m\x07\r\n\u25a0\x7f";
        std::string got;
        for (int pass = 0; pass < 1000 && got.size() < want.size(); ++pass) {
            const ssize_t n = recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT);
            if (n > 0) got.append(scrap, size_t(n));
        }
        EXPECT_EQ(got, want) << options;

        // In: UTF-8 as code page 437, a byte at a time; what code page 437 has not (the
        // euro sign), and bytes that are no UTF-8, are dropped.
        const std::string typed = "na\u00efve \u2500\u20ac\xff\xc3x\x1b[A";
        for (char b : typed) send(p.peer, &b, 1, MSG_NOSIGNAL);
        EXPECT_EQ(l.Read(11), "na\x8bve \xc4x\x1b[A") << options;

        // Switched off (an AVATAR caller): every byte as it is.
        l.line.set_utf8(l.line.ctx, false);
        EXPECT_EQ(l.Write("\xc4"), 1);
        char b = 0;
        for (int pass = 0; pass < 100 && recv(p.peer, &b, 1, MSG_DONTWAIT) != 1; ++pass) {
        }
        EXPECT_EQ(b, '\xc4') << options;
    }
}

// A VT-class terminal without UTF-8 takes bytes 80h-9Fh for C1 control codes (9Bh is
// CSI): those code page 437 letters go as their ISO 8859-1 forms, unless the kit wants
// every byte as it is (an AVATAR caller's codes).
TEST(HostTerminal, AVtCallerWithoutUtf8GetsNoC1ControlCodes)
{
    Pair p;
    Line l("fd:" + std::to_string(p.door) + ",vt,cp437");
    ASSERT_TRUE(l.line.open(l.line.ctx));
    pc_line_terminal t{};
    l.line.terminal(l.line.ctx, true, &t);
    ASSERT_TRUE(t.vt);
    ASSERT_FALSE(t.utf8);
    char scrap[256];
    while (recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
    const auto Through = [&](const std::string& out) {
        EXPECT_EQ(l.Write(out), long(out.size()));
        std::string got;
        for (int pass = 0; pass < 1000 && got.size() < out.size(); ++pass) {
            const ssize_t n = recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT);
            if (n > 0) got.append(scrap, size_t(n));
        }
        return got;
    };
    // clang-format off
    EXPECT_EQ(Through("Caf\x82 \x9b" "2J \x9e\xc4\x1b[0m"), "Caf\xe9 \xa2" "2J ?\xc4\x1b[0m");
    // clang-format on
    l.line.set_utf8(l.line.ctx, false);
    EXPECT_EQ(Through("\x16\x01\x9b"), "\x16\x01\x9b");
}

// Translated output that waits for a slow caller is not overtaken when the translation
// is switched off: what is written next goes after it.
TEST(HostTerminal, OutputKeepsItsOrderWhenTheTranslationIsSwitchedOff)
{
    Pair p;
    Line l("fd:" + std::to_string(p.door) + ",utf8");
    ASSERT_TRUE(l.line.open(l.line.ctx));
    const std::string box(2048, '\xc4');
    size_t accepted = 0;
    for (int pass = 0; pass < 10000; ++pass) {
        const long n = l.Write(box);
        ASSERT_GE(n, 0);
        if (n == 0) break;
        accepted += size_t(n);
    }
    l.line.set_utf8(l.line.ctx, false);
    std::string got;
    char scrap[4096];
    for (ssize_t n; (n = recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT)) > 0;)
        got.append(scrap, size_t(n));
    EXPECT_EQ(l.Write("Z"), 1);
    for (int pass = 0; pass < 1000 && got.size() < 3 * accepted + 1; ++pass) {
        const ssize_t n = recv(p.peer, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0) got.append(scrap, size_t(n));
    }
    ASSERT_EQ(got.size(), 3 * accepted + 1);
    EXPECT_EQ(got.find('Z'), got.size() - 1);
}

TEST(HostTerminal, TheLineValueOptions)
{
    // clang-format off
    struct Case {
        const char* value;
        bool ok;
    } const cases[] = {
        {"fd:3,telnet,vt", true},   {"fd:3,vt,telnet", true},     {"stdio,bbs,cp437", true},
        {"telnet:h:1,vt,utf8", true}, {"listen:h:1,cp437", true}, {"tty:/dev/ttyS0,utf8", true},
        {"connect:h:1,telnet,bbs", true}, {"fd:3,vt,vt", true},
        {"fd:3,vt,bbs", false},     {"fd:3,utf8,cp437", false},   {"fd:3,", false},
        {"fd:3,ansi", false},       {"fd:3,,vt", false},          {"telnet:h:1,vt,telnet", false},
        {"fd:3,VT", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        pc_line l{};
        std::string why;
        EXPECT_EQ(pc_host_line_make(c.value, &l, &why), c.ok) << c.value;
        if (l.release != nullptr) l.release(l.ctx);
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.value;
        }
    }
}

// Whichever driver the kit uses, a receive side that is full leaves the rest in the
// socket and stops the idle call waiting on it.
class HostFullReceive : public ::testing::TestWithParam<INT16> {};

BYTE PortOf(INT16 nMethod)
{
    return nMethod == kComMethodUART ? 3 : 1;
}

bool WaitsOnLine(INT16 nMethod)
{
    return nMethod == kComMethodUART ? pc_uart_get_registers(PortOf(nMethod)).watching_line
                                     : pc_fossil_waits_on_line(PortOf(nMethod));
}

TEST_P(HostFullReceive, LeavesTheRestInTheSocketAndIsNotWaitedOn)
{
    const INT16 nMethod = GetParam();
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(1);
    Pair p;
    setenv(("PORTICO_COM" + std::to_string(PortOf(nMethod) + 1)).c_str(),
           ("fd:" + std::to_string(p.door)).c_str(), 1);
    tPortHandle h = nullptr;
    PTComAlloc(&h);
    PTComSetPort(h, PortOf(nMethod));
    PTComSetPreferredMethod(h, nMethod);
    ASSERT_EQ(PTComOpen(h), kPTRCSuccess);
    ASSERT_EQ(h->nMethod, nMethod);
    EXPECT_TRUE(WaitsOnLine(nMethod));
    std::string pasted;
    // More than the driver's receive side and the line's one read take.
    for (int i = 0; i < 3 * int(kPcFossilRxBufferSize) + 32768; ++i)
        pasted.push_back(char('a' + i % 26));
    ASSERT_EQ(send(p.peer, pasted.data(), pasted.size(), 0), ssize_t(pasted.size()));
    WORD nWaiting = 0;
    for (int i = 0; i < 10; ++i) pc_dos_idle();   // the drivers take what they have room for
    PTComInbound(h, &nWaiting);
    int nUnread = 0;
    ioctl(p.door, FIONREAD, &nUnread);
    EXPECT_GT(nUnread, 0) << "the socket keeps what the driver has no room for";
    EXPECT_FALSE(WaitsOnLine(nMethod)) << "a handle that is always readable would end every wait";

    std::string got;
    BYTE b;
    for (size_t i = 0; i < 4 * pasted.size() && got.size() < pasted.size(); ++i)
        if (PTComGetByte(h, &b, FALSE) == kPTRCSuccess) got.push_back(char(b));
        else pc_dos_idle();
    EXPECT_EQ(got, pasted);
    PTComInbound(h, &nWaiting);
    EXPECT_TRUE(WaitsOnLine(nMethod));
    PTComClose(h);
    PTComFree(h);
    // The handle is closed with the pair; a line left plugged in would read its number's
    // next owner.
    pc_line_attach(PortOf(nMethod), nullptr);
}
INSTANTIATE_TEST_SUITE_P(Drivers, HostFullReceive,
                         ::testing::Values(INT16(kComMethodFOSSIL), INT16(kComMethodUART)),
                         [](const auto& info) {
                             return info.param == kComMethodUART ? "UART" : "FOSSIL";
                         });

}   // namespace
