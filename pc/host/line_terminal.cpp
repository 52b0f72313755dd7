// The caller's terminal on a host line: what it is, found out once at the start of the
// call (the TELNET terminal type names its kind; a VT-class terminal is asked whether it
// takes UTF-8), and its UTF-8 input decoded to code page 437 for the reader.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>

#include "pc/host/cp437.h"
#include "pc/host/line_parts.h"
#include "pc/idle.h"

namespace pc_host_line {

namespace {

// The cursor-position requests around one character of two bytes in UTF-8 (e acute):
// a UTF-8 terminal moves one column, any other two. The line is cleared afterwards.
constexpr char kCharsetProbe[] = "\r\x1b[6n\xc3\xa9\x1b[6n";
constexpr char kProbeCleanUp[] = "\r\x1b[K";

// One byte of the caller's input, as the reader gets it: a UTF-8 character becomes its
// code page 437 byte, or nothing when code page 437 has none.
void put_input(HostLine* l, uint8_t b)
{
    if (!l->utf8 || (b < 0x80 && l->utf8_partial.empty())) {
        l->held.push_back(static_cast<char>(b));
        return;
    }
    l->utf8_partial.push_back(static_cast<char>(b));
    while (!l->utf8_partial.empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(l->utf8_partial.data());
        if (bytes[0] < 0x80) {
            l->held.push_back(l->utf8_partial[0]);
            l->utf8_partial.erase(0, 1);
            continue;
        }
        char32_t ch = 0;
        const size_t used = pc_utf8_decode(bytes, l->utf8_partial.size(), &ch);
        if (used == 0) return;  // the rest of the character is still to come
        const int code = ch != 0 ? pc_cp437_from_unicode(ch) : -1;
        if (code >= 0x80) l->held.push_back(static_cast<char>(code));
        l->utf8_partial.erase(0, used);
    }
}

bool report_prefix(const std::string& r)
{
    // ESC [ row ; column R
    if (r.size() >= 2 && r[1] != '[') return false;
    size_t i = 2;
    size_t digits = 0;
    while (i < r.size() && std::isdigit(static_cast<unsigned char>(r[i]))) ++i, ++digits;
    if (i == r.size()) return digits <= 4;
    if (r[i] != ';' || digits == 0) return false;
    ++i;
    digits = 0;
    while (i < r.size() && std::isdigit(static_cast<unsigned char>(r[i]))) ++i, ++digits;
    if (i == r.size()) return digits <= 4;
    return r[i] == 'R' && digits > 0 && i + 1 == r.size();
}

// ESC [ = or ? parameters c: a device-attributes answer (taken out like the reports).
bool attributes_prefix(const std::string& r)
{
    if (r.size() >= 2 && r[1] != '[') return false;
    if (r.size() >= 3 && r[2] != '=' && r[2] != '?') return false;
    if (r.size() > 64) return false;
    for (size_t i = 3; i < r.size(); ++i) {
        const char c = r[i];
        if (c == 'c') return i + 1 == r.size();
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ';') return false;
    }
    return true;
}

// The answer of the terminals that name themselves CTerm in it ("CTerm" in decimal
// character codes): they have scroll regions and insert/delete line.
constexpr std::string_view kScrollingAttributes = "\x1b[=67;84;101;114;109";

void flush_report(HostLine* l)
{
    for (char c : l->report) put_input(l, static_cast<uint8_t>(c));
    l->report.clear();
}

}  // namespace

// A data byte from the caller: while the character set is probed, the terminal's
// cursor-position reports are taken out; everything else is input.
void take_input(HostLine* l, uint8_t b)
{
    if (!l->probing) {
        put_input(l, b);
        return;
    }
    if (l->report.empty() && b != 0x1B) {
        put_input(l, b);
        return;
    }
    l->report.push_back(static_cast<char>(b));
    const bool attributes = attributes_prefix(l->report);
    if (!report_prefix(l->report) && !attributes) {
        l->report.pop_back();
        flush_report(l);
        if (b == 0x1B) l->report.push_back(static_cast<char>(b));
        else put_input(l, b);
        return;
    }
    if (attributes && l->report.size() >= 3 && l->report.back() == 'c') {
        l->scroll_answer = l->report.starts_with(kScrollingAttributes) &&
                           (l->report.size() == kScrollingAttributes.size() + 1 ||
                            l->report[kScrollingAttributes.size()] == ';');
        l->report.clear();
        return;
    }
    if (l->report.back() == 'R') {
        const int row = std::atoi(l->report.c_str() + 2);
        const int column = std::atoi(l->report.c_str() + l->report.find(';') + 1);
        l->reports.emplace_back(row, column);
        l->report.clear();
    }
}

namespace {

// Reads the caller's answers until done() or the deadline; what the caller types
// meanwhile is kept for the reader.
template <typename Done>
void wait_for_answers(HostLine* l, Clock::time_point deadline, Done done)
{
    pc_idle_before_wait();
    while (!done() && !l->gone && l->held.size() < kHeldLimit) {
        flush_pending(l);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{l->fd_in, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        if (take_from_peer(l, kHeldLimit - l->held.size()) < 0) break;
    }
    flush_pending(l);
}

std::string lower_case(const std::string& name)
{
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower;
}

// Terminal types of the VT-class families; every other name is a BBS terminal.
bool is_vt_name(const std::string& name)
{
    // clang-format off
    static constexpr std::string_view kFamilies[] = {
        "xterm", "vt1", "vt2", "vt3", "vt4", "vt5", "screen", "tmux", "linux", "rxvt",
        "putty", "konsole", "gnome", "alacritty", "kitty", "foot",
    };
    // clang-format on
    const std::string lower = lower_case(name);
    for (std::string_view family : kFamilies)
        if (lower.starts_with(family)) return true;
    return false;
}

// The BBS terminals that name themselves and have scroll regions and insert/delete line;
// a plain "ansi" or "ansi-bbs" may be ANSI.SYS, which cannot scroll a part of the screen.
bool is_scrolling_bbs_name(const std::string& name)
{
    static constexpr std::string_view kFamilies[] = {
        "syncterm",
        "cterm",
        "qodem",
        "netrunner",
        "mtelnet",
    };
    const std::string lower = lower_case(name);
    for (std::string_view family : kFamilies)
        if (lower.starts_with(family)) return true;
    return false;
}

// The device-attributes question.
constexpr char kAskAttributes[] = "\x1b[c";

// The answer to kSizeProbe: where the cursor stopped is the window's last cell.
constexpr char kSizeProbe[] = "\x1b[999;999H\x1b[6n";

// Asks the terminal whether it takes UTF-8 (see kCharsetProbe) and, with `size`, its
// window's size, in one go; the cursor is put back where it was. True when the terminal
// takes UTF-8.
bool probe(HostLine* l, bool charset, bool size)
{
    l->probing = true;
    l->reports.clear();
    // The size question needs to know where to put the cursor back; the charset
    // question's first report says so already.
    std::string ask = charset ? kCharsetProbe : "\x1b[6n";
    // Kept too, for a terminal that moves without answering.
    // clang-format off
    if (size) ask = (l->vt ? "\x1b" "7" : "\x1b[s") + ask + kSizeProbe;
    // clang-format on
    // A BBS terminal is asked what it is too, first, so that its answer is in before the
    // reports the wait is for: the BBS terminals that scroll answer in a way of their own.
    if (!l->vt) ask = kAskAttributes + ask;
    const size_t wanted = (charset ? 2u : 1u) + (size ? 1u : 0u);
    send_out(l, ask.data(), ask.size());
    wait_for_answers(l, Clock::now() + kAnswerWait, [l, wanted] { return l->reports.size() >= wanted; });
    l->probing = false;
    flush_report(l);
    if (size && l->reports.size() >= wanted) {
        const auto [rows, columns] = l->reports[wanted - 1];
        if (pc_line_window_sound(rows, columns)) {
            l->rows = rows;
            l->columns = columns;
        }
    }
    std::string clean_up;
    if (size && !l->reports.empty()) {
        const auto [row, column] = l->reports[0];
        clean_up = "\x1b[" + std::to_string(row) + ";" + std::to_string(charset ? 1 : column) + "H";
        if (charset) clean_up += "\x1b[K";
    } else if (size) {
        // clang-format off
        clean_up = l->vt ? "\x1b" "8" : "\x1b[u";
        // clang-format on
        if (charset) clean_up += kProbeCleanUp;
    } else if (charset) {
        clean_up = kProbeCleanUp;
    }
    send_out(l, clean_up.data(), clean_up.size());
    flush_pending(l);
    return charset && l->reports.size() >= 2 && l->reports[0].first == l->reports[1].first &&
           l->reports[1].second - l->reports[0].second == 1;
}

// Finds out, once, what the caller's terminal is: the kind from the line's value or the
// TELNET terminal type (no answer is a BBS terminal), the character set from the value
// or, for a VT-class terminal, from asking it (no answer is code page 437); the window
// from TELNET NAWS or, for a VT-class or ANSI terminal, from asking it with the same
// question.
void settle(HostLine* l, bool ansi)
{
    if (l->settled) return;
    l->settled = true;
    const auto answered = [l] { return l->ttype_ask != Ask::asked && l->naws_ask != Ask::asked; };
    if (l->tn != nullptr && (l->ttype_ask == Ask::asked || l->naws_ask == Ask::asked))
        wait_for_answers(l, l->ttype_deadline, answered);
    l->vt = l->force_vt >= 0 ? l->force_vt == 1 : is_vt_name(l->ttype);
    if (l->gone) return;
    const bool charset = l->force_utf8 < 0 && l->vt;
    const bool size = l->rows == 0 && (l->vt || ansi);
    if (!charset && !size) return;
    if (!probe(l, charset, size)) return;
    // What the caller typed meanwhile was kept as it came: decode it now.
    std::string typed;
    typed.swap(l->held);
    l->utf8 = true;
    for (char c : typed) put_input(l, static_cast<uint8_t>(c));
}

}  // namespace

void line_terminal(void* ctx, bool ansi, pc_line_terminal* out)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    settle(l, ansi);
    *out = pc_line_terminal{};
    out->vt = l->vt;
    out->utf8 = l->utf8;
    out->can_scroll = l->vt || is_scrolling_bbs_name(l->ttype) || l->scroll_answer;
    const size_t n = l->ttype.size() < sizeof out->type - 1 ? l->ttype.size() : sizeof out->type - 1;
    std::memcpy(out->type, l->ttype.data(), n);
    out->type[n] = '\0';
    out->rows = static_cast<uint8_t>(l->rows);
    out->columns = static_cast<uint8_t>(l->columns);
}

bool line_window(void* ctx, uint8_t* rows, uint8_t* columns, uint32_t* changes)
{
    const HostLine* l = static_cast<const HostLine*>(ctx);
    if (l->rows == 0) return false;
    *rows = static_cast<uint8_t>(l->rows);
    *columns = static_cast<uint8_t>(l->columns);
    *changes = l->window_changes;
    return true;
}

void line_set_utf8(void* ctx, bool on)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    l->utf8 = on;
    l->as_they_are = !on;
    if (!on) {
        for (char c : l->utf8_partial) l->held.push_back(c);
        l->utf8_partial.clear();
    }
}

}  // namespace pc_host_line
