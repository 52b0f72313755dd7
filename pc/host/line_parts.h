// The pieces of a host line, shared by its three files and by nothing else:
//   line.cpp           the transports (sockets, standard I/O, serial devices) and the
//                      line's table of operations
//   line_telnet.cpp    the TELNET filter between the transport and the reader
//   line_terminal.cpp  the questions to the caller's terminal (its kind, its character
//                      set) and UTF-8 input decoded to code page 437
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <termios.h>

#include <libtelnet.h>

#include "pc/line.h"

namespace pc_host_line {

// clang-format off
enum class Kind { listen, connect, fd, stdio, tty };
// clang-format on

// While the peer does not read, TELNET or translated output (and our answers to its
// options) wait here; beyond this much nothing more is taken from the kit or read from
// the peer.
constexpr size_t kPendingLimit = 8192;
constexpr size_t kChunk = 2048;
// The most one read of the handle takes: a paste arrives in one call.
constexpr size_t kReadSize = 16384;
// What the caller types while the line waits for its terminal's answers is kept, up to
// this much; the rest waits in the socket.
constexpr size_t kHeldLimit = 4096;
// How long the caller's terminal has to answer each question at the start of the call.
constexpr std::chrono::milliseconds kAnswerWait{500};

using Clock = std::chrono::steady_clock;

// The TELNET TERMINAL-TYPE question.
// clang-format off
enum class Ask { none, asked, answered, refused };
// clang-format on

struct HostLine {
    Kind kind = Kind::stdio;
    bool telnet = false;
    std::string host, service, path;
    int given_fd = -1;
    long wait_seconds = -1;  // ,wait=SECONDS for a caller (-1: as the PC says)

    int fd_in = -1, fd_out = -1;
    bool socket = false;
    bool gone = false;
    bool more = false;  // the last read filled its buffer: more may be waiting
    bool owns_fds = false;
    bool tty_saved = false;
    termios saved_tio{};

    telnet_t* tn = nullptr;
    std::string pending;    // bytes for the peer not yet written
    std::string held;       // decoded input the reader has not taken yet
    bool after_cr = false;  // a CR was the last data byte

    // The caller's terminal: what the line's value forces (-1: find out) and what was
    // found out, once, when it was first asked for.
    int force_vt = -1, force_utf8 = -1;
    bool settled = false;
    bool vt = false, utf8 = false;
    bool as_they_are = false;  // the kit switched translation off: every byte as it is
    std::string ttype;
    Ask ttype_ask = Ask::none;
    Clock::time_point ttype_deadline{};
    // The caller's window: TELNET NAWS (every later report a resize), else the cursor
    // position at row 999, column 999 asked once at the start; 0 x 0 while unknown.
    Ask naws_ask = Ask::none;
    int rows = 0, columns = 0;
    uint32_t window_changes = 0;  // sizes told after the first
    int refusal_scan = 0;         // where watch_refusal is in the TELNET command stream
    int sub_scan = 0;             // where the subnegotiation cutter is in it
    size_t sub_length = 0;        // bytes of the subnegotiation passed on so far
    std::string utf8_partial;     // the start of a character that the next bytes end

    // While the character set is probed, cursor-position reports are taken out of the
    // input: the one being read, and those complete (row, column).
    bool probing = false;
    // A BBS terminal that answered the device-attributes question as the BBS terminals
    // with scroll regions do.
    bool scroll_answer = false;
    std::string report;
    std::vector<std::pair<int, int>> reports;
};

// ---- line.cpp: the transports --------------------------------------------------------
void fail(const std::string& what);
// Writes what waits in pending as far as the peer takes it.
void flush_pending(HostLine* l);
// Reads what the handle has now (at most want bytes, in one call) and decodes it into
// held: 0 nothing, -1 gone, else the raw bytes read.
long take_from_peer(HostLine* l, size_t want);

// ---- line_telnet.cpp: the TELNET filter ----------------------------------------------
// Starts TELNET on an open line: the options offered and asked for, and the question of
// the terminal's type. False when it cannot.
bool telnet_start(HostLine* l);
// Raw bytes from the peer through the filter: data into held, commands taken out.
void telnet_receive(HostLine* l, const uint8_t* raw, size_t n);
// Bytes for the peer, after the pending ones (IAC doubled on a TELNET line).
void send_out(HostLine* l, const char* bytes, size_t len);

// ---- line_terminal.cpp: the caller's terminal ----------------------------------------
// A data byte from the caller on its way to the reader.
void take_input(HostLine* l, uint8_t b);
void line_terminal(void* ctx, bool ansi, pc_line_terminal* out);
bool line_window(void* ctx, uint8_t* rows, uint8_t* columns, uint32_t* changes);
void line_set_utf8(void* ctx, bool on);

}  // namespace pc_host_line
