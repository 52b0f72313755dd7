// The caller's lines on the host: sockets (listening, connecting, inherited), standard
// I/O and serial devices, and the table of operations the PC's serial port uses. TELNET
// (line_telnet.cpp) and the terminal questions (line_terminal.cpp) sit on top.
#include "pc/host/line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "pc/host/cp437.h"
#include "pc/host/idle.h"
#include "pc/host/line_parts.h"
#include "pc/idle.h"

namespace pc_host_line {

// What the PC handed the lines: where a listening line reports its wait for a caller.
const pc_line_waiting* waiting = nullptr;

void fail(const std::string& what)
{
    pc_line_set_error(what.c_str());
}

namespace {

std::string errno_text(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Raw, non-blocking I/O on the line's handles: >0 bytes, 0 not now, -1 gone.
long raw_read(HostLine* l, uint8_t* buf, size_t cap)
{
    l->more = false;
    if (cap == 0) return 0;
    ssize_t n;
    if (l->socket) {
        n = recv(l->fd_in, buf, cap, MSG_DONTWAIT);
    } else {
        // A pipe or terminal may block: it is read without a look first only when the
        // wait found input on it.
        pollfd p{l->fd_in, POLLIN, 0};
        if (!pc_host_input_unread(l->fd_in) && poll(&p, 1, 0) <= 0) return 0;
        n = read(l->fd_in, buf, cap);
    }
    pc_host_input_taken(l->fd_in);
    if (n > 0) {
        l->more = static_cast<size_t>(n) == cap;
        return n;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    l->gone = true;
    return -1;
}

long raw_write(HostLine* l, const uint8_t* buf, size_t len)
{
    if (len == 0) return 0;
    ssize_t n;
    if (l->socket) {
        n = send(l->fd_out, buf, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
        pollfd p{l->fd_out, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) return 0;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            l->gone = true;
            return -1;
        }
        // A pipe that polls writable takes PIPE_BUF bytes without blocking.
        n = write(l->fd_out, buf, len < 512 ? len : 512);
    }
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    l->gone = true;
    return -1;
}

}  // namespace

void flush_pending(HostLine* l)
{
    size_t done = 0;
    while (done < l->pending.size()) {
        const long n = raw_write(l, reinterpret_cast<const uint8_t*>(l->pending.data()) + done,
                                 l->pending.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    l->pending.erase(0, done);
    if (l->gone) l->pending.clear();
    // Whoever handed it over, what is left wakes the next wait once the peer takes more.
    if (!l->pending.empty()) pc_idle_want_room(l->fd_out);
}

namespace {

// Open lines, whose TELNET or translated output still waiting is passed on before the
// door sleeps.
HostLine* open_lines[8];

void flush_before_wait()
{
    for (HostLine* l : open_lines)
        if (l != nullptr && !l->gone && !l->pending.empty()) flush_pending(l);
}

// A BBS that loses its caller sends the door SIGHUP: that is the carrier dropping, and
// the door ends the call as it does for carrier loss (its errorlevel, the files as they
// were), not by the signal. A door started with SIGHUP ignored keeps ignoring it.
volatile sig_atomic_t g_hung_up = 0;

void on_hang_up_signal(int)
{
    g_hung_up = 1;
}

void take_hang_up_signal()
{
    struct sigaction previous {};
    sigaction(SIGHUP, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) return;
    struct sigaction action {};
    action.sa_handler = on_hang_up_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the idle call's wait ends, so the kernel sees the carrier gone at once.
    sigaction(SIGHUP, &action, nullptr);
}

// The idle call waits on the line's input from now on, whichever driver reads it.
void watch_line(HostLine* l)
{
    static bool hooked = false;
    if (!hooked) {
        pc_idle_add_before_wait_hook(flush_before_wait);
        take_hang_up_signal();
        hooked = true;
    }
    for (HostLine*& slot : open_lines) {
        if (slot == nullptr) {
            slot = l;
            break;
        }
    }
    pc_idle_add_fd(l->fd_in);
}

void unwatch_line(HostLine* l)
{
    for (HostLine*& slot : open_lines)
        if (slot == l) slot = nullptr;
    if (l->fd_in >= 0) pc_idle_remove_fd(l->fd_in);
}

// Terminals put in raw mode, given back their settings at exit whatever road the
// program takes out (the kit's own exit handlers may still send through the line).
HostLine* raw_lines[8];

void restore_terminals()
{
    for (HostLine*& l : raw_lines) {
        if (l != nullptr && l->tty_saved) tcsetattr(l->fd_in, TCSANOW, &l->saved_tio);
        l = nullptr;
    }
}

void make_raw(HostLine* l, int fd)
{
    if (!isatty(fd) || tcgetattr(fd, &l->saved_tio) != 0) return;
    l->tty_saved = true;
    static bool hooked = false;
    if (!hooked) {
        std::atexit(restore_terminals);
        hooked = true;
    }
    for (HostLine*& slot : raw_lines) {
        if (slot == nullptr) {
            slot = l;
            break;
        }
    }
    termios t = l->saved_tio;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

bool is_socket(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void tune_socket(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool open_listen(HostLine* l)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string where = l->host + ":" + l->service;
    const int gai = getaddrinfo(l->host.empty() ? nullptr : l->host.c_str(),
                                l->service.c_str(), &hints, &res);
    if (gai != 0) {
        fail("cannot listen on " + where + ": " + gai_strerror(gai));
        return false;
    }
    int lfd = -1;
    std::string why = "no address";
    for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
        lfd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (lfd < 0) {
            why = std::strerror(errno);
            continue;
        }
        const int one = 1;
        setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(lfd, a->ai_addr, a->ai_addrlen) == 0 && listen(lfd, 1) == 0) break;
        why = std::strerror(errno);
        close(lfd);
        lfd = -1;
    }
    freeaddrinfo(res);
    if (lfd < 0) {
        fail("cannot listen on " + where + ": " + why);
        return false;
    }
    // The BBS hands over one caller: wait for it, with the console's keys watched.
    if (waiting == nullptr) {
        close(lfd);
        fail("cannot wait for a caller on " + where + ": the line is not plugged in");
        return false;
    }
    fcntl(lfd, F_SETFL, fcntl(lfd, F_GETFL) | O_NONBLOCK);
    const std::string shown =
        l->host.find(':') != std::string::npos ? "[" + l->host + "]:" + l->service : where;
    int cfd = -1;
    int accept_errno = 0;
    bool gave_up = false, timed_out = false;
    const long seconds = l->wait_seconds >= 0               ? l->wait_seconds
                         : waiting->wait_seconds != nullptr ? long(waiting->wait_seconds())
                                                            : 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    // The wait is reported to the PC, which tells the sysop and watches for Escape.
    waiting->begin(shown.c_str());
    pc_idle_add_fd(lfd);
    for (;;) {
        cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        accept_errno = errno;
        if (cfd >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        if (seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if ((timed_out = left.count() <= 0)) break;
            pc_idle_wake_within(uint32_t(std::min<long long>(left.count(), kPcIdleLongestWaitMs)));
        }
        if ((gave_up = !waiting->go_on())) break;
    }
    pc_idle_remove_fd(lfd);
    waiting->end(cfd >= 0);
    close(lfd);
    if (gave_up) {
        fail("the sysop gave up waiting for a caller on " + shown);
        return false;
    }
    if (timed_out) {
        fail("no caller on " + shown + " within " + std::to_string(seconds) +
             (seconds == 1 ? " second" : " seconds"));
        return false;
    }
    if (cfd < 0) {
        errno = accept_errno;
        fail(errno_text("cannot accept a caller on " + where));
        return false;
    }
    tune_socket(cfd);
    l->fd_in = l->fd_out = cfd;
    l->socket = l->owns_fds = true;
    return true;
}

bool open_connect(HostLine* l)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string where = l->host + ":" + l->service;
    const int gai = getaddrinfo(l->host.c_str(), l->service.c_str(), &hints, &res);
    if (gai != 0) {
        fail("cannot connect to " + where + ": " + gai_strerror(gai));
        return false;
    }
    int fd = -1;
    std::string why = "no address";
    for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        pc_idle_before_wait();
        int rc;
        do {
            rc = connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) break;
        why = std::strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        fail("cannot connect to " + where + ": " + why);
        return false;
    }
    tune_socket(fd);
    l->fd_in = l->fd_out = fd;
    l->socket = l->owns_fds = true;
    return true;
}

bool open_tty(HostLine* l)
{
    const int fd = ::open(l->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(errno_text("cannot open " + l->path));
        return false;
    }
    if (!isatty(fd)) {
        close(fd);
        fail(l->path + " is not a terminal device");
        return false;
    }
    l->fd_in = l->fd_out = fd;
    l->owns_fds = true;
    make_raw(l, fd);
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // The modem lines are read by hand (TIOCMGET), so a dropped DCD must not
        // block or cut off the handle itself.
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(fd, TCSANOW, &t);
    }
    return true;
}

bool line_open(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    bool ok = false;
    switch (l->kind) {
    case Kind::listen: ok = open_listen(l); break;
    case Kind::connect: ok = open_connect(l); break;
    case Kind::tty: ok = open_tty(l); break;
    case Kind::fd:
        if (fcntl(l->given_fd, F_GETFD) < 0) {
            fail("handle " + std::to_string(l->given_fd) + " is not open");
            break;
        }
        l->fd_in = l->fd_out = l->given_fd;
        l->socket = is_socket(l->given_fd);
        if (l->socket) tune_socket(l->given_fd);
        else make_raw(l, l->given_fd);
        ok = true;
        break;
    case Kind::stdio:
        l->fd_in = STDIN_FILENO;
        l->fd_out = STDOUT_FILENO;
        l->socket = is_socket(STDIN_FILENO) && is_socket(STDOUT_FILENO);
        make_raw(l, STDIN_FILENO);
        ok = true;
        break;
    }
    if (!ok) return false;
    // A write to a closed pipe or terminal is carrier loss, not a fatal signal.
    if (!l->socket) std::signal(SIGPIPE, SIG_IGN);
    if (l->telnet && !telnet_start(l)) return false;
    watch_line(l);
    return true;
}

}  // namespace

long take_from_peer(HostLine* l, size_t want)
{
    uint8_t raw[kReadSize];
    const long n = raw_read(l, raw, want < sizeof raw ? want : sizeof raw);
    if (n <= 0) return n;
    if (l->tn != nullptr) telnet_receive(l, raw, static_cast<size_t>(n));
    else if (!l->utf8 && !l->probing) l->held.append(reinterpret_cast<const char*>(raw), size_t(n));
    else
        for (long i = 0; i < n; ++i) take_input(l, raw[i]);
    return n;
}

namespace {

// The handle is read once for each wait that found input on it, and again only while
// each read fills its buffer; a read nobody announced would come back empty. A handle
// the wait no longer watches (it hung up, or the line is not waited on) is read as asked.
bool input_announced(HostLine* l)
{
    return l->more || !pc_idle_watches_input(l->fd_in);
}

long line_read(void* ctx, uint8_t* buf, size_t cap)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->held.empty()) {
        if (l->gone) return -1;
        flush_pending(l);
        // Options and commands produce no data; a burst of negotiation that fills the
        // read is followed by the next, so it does not hide the text behind it.
        for (int pass = 0; pass < 64 && l->held.empty() && input_announced(l); ++pass) {
            if (l->pending.size() >= kPendingLimit) break;
            const long n = take_from_peer(l, kReadSize);
            if (n < 0 && l->held.empty()) return -1;
            if (n <= 0) break;
        }
    }
    const size_t n = l->held.size() < cap ? l->held.size() : cap;
    std::memcpy(buf, l->held.data(), n);
    l->held.erase(0, n);
    return static_cast<long>(n);
}

// A VT-class terminal that does not take UTF-8 reads bytes 80h-9Fh as C1 control codes
// (9Bh is CSI): the code page 437 letters there go as their ISO 8859-1 forms, which such
// a terminal shows ('?' for the two it has none of).
// clang-format off
constexpr uint8_t kC1AsLatin1[32] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, '?',  '?',
};
// clang-format on

long line_write(void* ctx, const uint8_t* buf, size_t len)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->gone) return -1;
    if (len == 0) {
        flush_pending(l);
        return l->gone ? -1 : 0;
    }
    const bool c1_unsafe = l->vt && !l->utf8 && !l->as_they_are;
    if (l->tn == nullptr && !l->utf8 && !c1_unsafe && l->pending.empty()) return raw_write(l, buf, len);
    flush_pending(l);
    if (l->gone) return -1;
    if (l->pending.size() >= kPendingLimit) return 0;
    const size_t take = len < kChunk ? len : kChunk;
    if (l->utf8) {
        // Every code page 437 character becomes its UTF-8 form; control bytes, and with
        // them every escape sequence, stay as they are.
        std::string out;
        out.reserve(take * 3);
        for (size_t i = 0; i < take; ++i) {
            if (buf[i] < 0x80) out.push_back(static_cast<char>(buf[i]));
            else pc_utf8_append(out, pc_cp437_glyph(buf[i]));
        }
        send_out(l, out.data(), out.size());
    } else if (c1_unsafe) {
        std::string out(reinterpret_cast<const char*>(buf), take);
        for (char& c : out) {
            const uint8_t b = static_cast<uint8_t>(c);
            if (b >= 0x80 && b < 0xA0) c = static_cast<char>(kC1AsLatin1[b - 0x80]);
        }
        send_out(l, out.data(), out.size());
    } else {
        send_out(l, reinterpret_cast<const char*>(buf), take);
    }
    flush_pending(l);
    return l->gone ? -1 : static_cast<long>(take);
}

bool line_carrier(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->gone || g_hung_up) return false;
    if (l->kind == Kind::tty) {
        int bits = 0;
        if (ioctl(l->fd_in, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
    }
    return true;
}

void close_connection(HostLine* l)
{
    if (l->gone) return;
    flush_pending(l);
    l->gone = true;
    if (!l->socket) return;
    // Unread input at close makes the peer see a reset, which can cost it the last
    // output still on its way; take what is there first.
    char scrap[4096];
    for (int pass = 0; pass < 64 && recv(l->fd_in, scrap, sizeof scrap, MSG_DONTWAIT) > 0;)
        ++pass;
    shutdown(l->fd_out, SHUT_RDWR);
}

void line_hang_up(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind == Kind::tty) {
        const int dtr = TIOCM_DTR;
        ioctl(l->fd_out, TIOCMBIC, &dtr);
        return;
    }
    close_connection(l);
}

uint8_t line_modem_lines(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind == Kind::tty && !l->gone) {
        int bits = 0;
        if (ioctl(l->fd_in, TIOCMGET, &bits) == 0)
            return uint8_t(((bits & TIOCM_CTS) ? kPcLineCTS : 0) |
                           ((bits & TIOCM_DSR) ? kPcLineDSR : 0) |
                           ((bits & TIOCM_RNG) ? kPcLineRI : 0) |
                           ((bits & TIOCM_CAR && !g_hung_up) ? kPcLineDCD : 0));
    }
    return uint8_t(kPcLineCTS | kPcLineDSR | (l->gone || g_hung_up ? 0 : kPcLineDCD));
}

void line_set_rts(void* ctx, bool high)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind != Kind::tty) return;
    const int rts = TIOCM_RTS;
    ioctl(l->fd_out, high ? TIOCMBIS : TIOCMBIC, &rts);
}

void line_set_dtr(void* ctx, bool high)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind == Kind::tty) {
        const int dtr = TIOCM_DTR;
        ioctl(l->fd_out, high ? TIOCMBIS : TIOCMBIC, &dtr);
        return;
    }
    // Without modem lines, dropping DTR ends the call.
    if (!high) close_connection(l);
}

speed_t speed_constant(uint32_t bps)
{
    switch (bps) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

void line_set_speed(void* ctx, uint32_t bps, uint8_t word_format)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind != Kind::tty) return;
    termios t{};
    if (tcgetattr(l->fd_out, &t) != 0) return;
    const speed_t s = speed_constant(bps);
    if (s != B0) {
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
    }
    constexpr tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD)) | sizes[word_format & 3];
    if (word_format & 0x04) t.c_cflag |= CSTOPB;
    switch ((word_format >> 3) & 3) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 3: t.c_cflag |= PARENB; break;
    default: break;
    }
    tcsetattr(l->fd_out, TCSANOW, &t);
}

void line_set_flow(void* ctx, uint8_t flow)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->kind != Kind::tty) return;
    termios t{};
    if (tcgetattr(l->fd_out, &t) != 0) return;
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF);
    if (flow & 0x02) t.c_cflag |= CRTSCTS;
    if (flow & 0x01) t.c_iflag |= IXON;
    if (flow & 0x08) t.c_iflag |= IXOFF;
    tcsetattr(l->fd_out, TCSANOW, &t);
}

int line_wait_fd(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    return l->gone ? -1 : l->fd_in;
}

size_t line_unsent(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    return l->gone ? 0 : l->pending.size();
}

void line_want_room(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (!l->gone) pc_idle_want_room(l->fd_out);
}

void line_wait_room(void* ctx, int ms)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (l->gone) return;
    pollfd p{l->fd_out, POLLOUT, 0};
    poll(&p, 1, ms);
}

void line_release(void* ctx)
{
    HostLine* l = static_cast<HostLine*>(ctx);
    if (!l->gone && l->fd_out >= 0) flush_pending(l);
    if (l->tn != nullptr) telnet_free(l->tn);
    unwatch_line(l);
    if (l->tty_saved) tcsetattr(l->fd_in, TCSANOW, &l->saved_tio);
    for (HostLine*& slot : raw_lines)
        if (slot == l) slot = nullptr;
    if (l->owns_fds && l->fd_in >= 0) close(l->fd_in);
    delete l;
}

bool split_host_port(std::string_view rest, HostLine* l, std::string* why)
{
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == rest.size()) {
        *why = "expected HOST:PORT";
        return false;
    }
    std::string_view host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    l->host = std::string(host);
    l->service = std::string(rest.substr(colon + 1));
    return true;
}

// The options after the line's kind: ",telnet", ",vt" or ",bbs", ",utf8" or ",cp437",
// ",wait=SECONDS".
bool parse_options(std::string_view options, HostLine* l, bool* telnet, std::string* why)
{
    for (bool more = true; more;) {
        const size_t comma = options.find(',');
        const std::string_view option = options.substr(0, comma);
        more = comma != std::string_view::npos;
        if (more) options = options.substr(comma + 1);
        int* setting = nullptr;
        int value = 0;
        if (option == "telnet") {
            *telnet = true;
            continue;
        }
        if (option.starts_with("wait=")) {
            const std::string digits(option.substr(5));
            char* end = nullptr;
            errno = 0;
            const long n = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
            if (digits.empty() || *end != '\0' || errno != 0 || n < 0 || n > 86400 ||
                !std::isdigit(static_cast<unsigned char>(digits[0]))) {
                *why = "expected \",wait=SECONDS\" with SECONDS from 0 to 86400";
                return false;
            }
            l->wait_seconds = n;
            continue;
        }
        if (option == "vt" || option == "bbs") {
            setting = &l->force_vt;
            value = option == "vt";
        } else if (option == "utf8" || option == "cp437") {
            setting = &l->force_utf8;
            value = option == "utf8";
        } else {
            *why = "unknown line option \"," + std::string(option) +
                   "\" (telnet, vt, bbs, utf8, cp437 or wait=SECONDS)";
            return false;
        }
        if (*setting >= 0 && *setting != value) {
            *why = setting == &l->force_vt ? "\",vt\" and \",bbs\" together"
                                           : "\",utf8\" and \",cp437\" together";
            return false;
        }
        *setting = value;
    }
    return true;
}

}  // namespace

}  // namespace pc_host_line

using namespace pc_host_line;

void pc_host_line_attach(const pc_line_waiting* w)
{
    waiting = w;
}

bool pc_host_line_make(const char* value, pc_line* line, std::string* why)
{
    *line = pc_line{};
    std::string_view v = value != nullptr ? value : "";
    HostLine tmp;
    bool telnet_suffix = false;
    const size_t comma = v.find(',');
    if (comma != std::string_view::npos) {
        if (!parse_options(v.substr(comma + 1), &tmp, &telnet_suffix, why)) return false;
        v = v.substr(0, comma);
    }
    tmp.utf8 = tmp.force_utf8 == 1;

    if (v.starts_with("telnet:") || v.starts_with("listen:")) {
        if (telnet_suffix) {
            *why = "\",telnet\" goes only after fd:N, stdio or connect:HOST:PORT";
            return false;
        }
        tmp.kind = Kind::listen;
        tmp.telnet = v.starts_with("telnet:");
        if (!split_host_port(v.substr(7), &tmp, why)) return false;
    } else if (v.starts_with("connect:")) {
        tmp.kind = Kind::connect;
        tmp.telnet = telnet_suffix;
        if (!split_host_port(v.substr(8), &tmp, why)) return false;
    } else if (v.starts_with("fd:")) {
        const std::string digits(v.substr(3));
        char* end = nullptr;
        errno = 0;
        const long n = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || errno != 0 || n < 0 || n > 65535) {
            *why = "expected fd:N with N a handle number";
            return false;
        }
        tmp.kind = Kind::fd;
        tmp.given_fd = static_cast<int>(n);
        tmp.telnet = telnet_suffix;
    } else if (v == "stdio") {
        tmp.kind = Kind::stdio;
        tmp.telnet = telnet_suffix;
    } else if (v.starts_with("tty:") && v.size() > 4) {
        if (telnet_suffix) {
            *why = "\",telnet\" goes only after fd:N, stdio or connect:HOST:PORT";
            return false;
        }
        tmp.kind = Kind::tty;
        tmp.path = std::string(v.substr(4));
    } else {
        *why = "not a line (telnet:, listen:, connect:, fd:, stdio or tty:)";
        return false;
    }

    HostLine* l = new HostLine(std::move(tmp));
    line->ctx = l;
    line->open = line_open;
    line->read = line_read;
    line->write = line_write;
    line->carrier = line_carrier;
    line->hang_up = line_hang_up;
    line->set_dtr = line_set_dtr;
    line->set_speed = line_set_speed;
    line->set_flow = line_set_flow;
    line->wait_fd = line_wait_fd;
    line->want_room = line_want_room;
    line->wait_room = line_wait_room;
    line->release = line_release;
    line->modem_lines = line_modem_lines;
    line->set_rts = line_set_rts;
    line->terminal = line_terminal;
    line->window = line_window;
    line->set_utf8 = line_set_utf8;
    line->unsent = line_unsent;
    return true;
}
