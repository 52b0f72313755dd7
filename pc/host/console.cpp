// The sysop's console on the controlling terminal: draws the video memory in the
// alternate screen (only the cells that changed), reads keys in raw mode, and gives the
// terminal back as it was on every way out.
#include "pc/host/console.h"
#include "pc/host/cp437.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/host/idle.h"
#include "pc/idle.h"

namespace {

// Shows the emulated video memory on the controlling terminal and turns terminal input into
// keyboard codes. Opening saves the terminal modes, hooks into the idle calls and switches to raw
// mode; from then on each idle call takes keys and redraws what changed. One global state holds
// the descriptors, the last drawn screen and undecoded input, while a few separate variables serve
// the signal handlers. Suspend and resume lend the terminal out in between, and closing, exit or
// an ending signal restores it.
constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[2J\x1b[?25l";
// Undoes the enter sequence, leaving the alternate screen last. Automatic wrap is off in between,
// so a character in the last column cannot scroll the picture.
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// A lone ESC is the Escape key once this long has passed with nothing after it.
constexpr int64_t kLoneEscapeMs = 60;

struct ConsoleState {
    bool active = false;
    bool suspended = false;
    bool line_on_tty = false;
    bool in_background = false;
    bool registered = false;
    int in_fd = -1;
    int out_fd = -1;
    struct termios saved {};
    bool has_modes = false;
    bool utf8 = true;
    // What the terminal shows (the frame of the last drawing), its size, and where in
    // the screen the view of a smaller terminal starts.
    std::vector<uint8_t> shadow, frame;
    int shadow_rows = 0, shadow_columns = 0;
    bool shadow_valid = false;
    int view_top = 0, view_left = 0;
    pc_video_cursor_view drawn_cursor{-1, -1, false};
    int rows = 25;
    int columns = 80;
    // Raw input not yet decoded, such as the start of an escape sequence or keys the keyboard
    // buffer had no room for.
    std::array<uint8_t, 64> pending{};
    size_t pending_count = 0;
    int64_t pending_since_ms = 0;
};

ConsoleState g_console;
// What the PC handed the console: the screen it draws and the keyboard buffer it feeds.
const pc_console_screen *g_screen = nullptr;
// Read by the signal handlers, which must not touch anything else.
volatile sig_atomic_t g_signal_out_fd = -1;
volatile sig_atomic_t g_signal_in_fd = -1;
struct termios g_signal_saved {};
volatile sig_atomic_t g_signal_has_modes = 0;
volatile sig_atomic_t g_resized = 0;

struct SavedAction {
    int signal;
    struct sigaction action;
};
// Holds the actions that were in force before the handlers went in, so an ending signal can be
// passed on to them.
std::array<SavedAction, 3> g_saved_actions = {{{SIGTERM, {}}, {SIGHUP, {}}, {SIGINT, {}}}};

int64_t MonotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Continues after short writes and interruptions. Any other error drops the rest silently, as
// there is nowhere to report it.
void WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The device number of this process's controlling terminal, or 0 when it has none.
dev_t ControllingTerminal()
{
    FILE *stat_file = std::fopen("/proc/self/stat", "r");
    if (stat_file == nullptr)
        return 0;
    char buffer[1024];
    size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, stat_file);
    std::fclose(stat_file);
    buffer[length] = '\0';
    // The command name is in parentheses and may hold anything; fields follow the last ')'.
    const char *after_name = std::strrchr(buffer, ')');
    if (after_name == nullptr)
        return 0;
    char state;
    int ppid, pgrp, session, tty_nr;
    // The fifth value after the name is the terminal's device number; the four before it are read
    // just to reach it.
    if (std::sscanf(after_name + 1, " %c %d %d %d %d", &state, &ppid, &pgrp, &session, &tty_nr) != 5)
        return 0;
    return static_cast<dev_t>(static_cast<unsigned>(tty_nr));
}

bool IsControllingTerminal(int fd)
{
    struct stat info;
    if (fd < 0 || !isatty(fd) || fstat(fd, &info) != 0)
        return false;
    const dev_t terminal = ControllingTerminal();
    return terminal != 0 && info.st_rdev == terminal;
}

// Whether a PORTICO_COMn line is the controlling terminal (stdio, or fd:N on it).
bool LineConfiguredOnTerminal()
{
    for (int port = 1; port <= 8; ++port) {
        char name[16];
        std::snprintf(name, sizeof(name), "PORTICO_COM%d", port);
        const char *value = std::getenv(name);
        if (value == nullptr)
            continue;
        // Accepts "stdio" alone or with options after a comma, but not a longer word such as
        // "stdiox".
        if (std::strncmp(value, "stdio", 5) == 0 && (value[5] == '\0' || value[5] == ',')) {
            if (IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO))
                return true;
        } else if (std::strncmp(value, "fd:", 3) == 0) {
            char *end = nullptr;
            long fd = std::strtol(value + 3, &end, 10);
            // If no digits follow "fd:", strtol leaves `end` where it started and the value is
            // ignored.
            if (end != value + 3 && fd >= 0 && fd < 65536 && IsControllingTerminal(static_cast<int>(fd)))
                return true;
        }
    }
    return false;
}

void ReadTerminalSize()
{
    struct winsize size;
    if (ioctl(g_console.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        g_console.rows = size.ws_row;
        g_console.columns = size.ws_col;
    } else {
        // Not a terminal that knows its size: room for the whole screen.
        g_console.rows = pc_video_max_rows;
        g_console.columns = pc_video_columns;
    }
}

void AppendMove(std::string &out, int row, int column)
{
    char move[32];
    // Terminal positions count from 1, so row 0, column 0 becomes ESC[1;1H.
    std::snprintf(move, sizeof(move), "\x1b[%d;%dH", row + 1, column + 1);
    out += move;
}

void RestoreTerminalFromSignal()
{
    const int out_fd = g_signal_out_fd;
    const int in_fd = g_signal_in_fd;
    if (out_fd < 0)
        return;
    // Cleared first so that a second signal does not restore again. The value -1 also tells
    // GivenBackBySignal that the terminal is no longer held.
    g_signal_out_fd = -1;
    ssize_t ignored = write(out_fd, kLeaveSequence, sizeof(kLeaveSequence) - 1);
    (void)ignored;
    if (g_signal_has_modes)
        tcsetattr(in_fd, TCSANOW, &g_signal_saved);
}

void OnEndingSignal(int signal)
{
    RestoreTerminalFromSignal();
    // Put back whatever was there before and deliver the signal again to it.
    for (const SavedAction &saved : g_saved_actions)
        if (saved.signal == signal)
            sigaction(signal, &saved.action, nullptr);
    // The signal is blocked while its handler runs, so this one stays pending and reaches the
    // restored action once the handler returns.
    raise(signal);
}

void OnResize(int)
{
    // Only a flag is set here; the next refresh measures the terminal and redraws.
    g_resized = 1;
}

void RingBell()
{
    if (g_console.active && !g_console.suspended)
        WriteAll(g_console.out_fd, "\a", 1);
}

void TakeKeys()
{
    ConsoleState &c = g_console;
    if (!c.active || c.suspended)
        return;
    if (c.pending_count < c.pending.size()) {
        ssize_t got = read(c.in_fd, c.pending.data() + c.pending_count, c.pending.size() - c.pending_count);
        pc_host_input_taken(c.in_fd);
        if (got > 0) {
            c.pending_count += static_cast<size_t>(got);
            c.pending_since_ms = MonotonicMs();
        }
    }
    const bool timed_out = MonotonicMs() - c.pending_since_ms >= kLoneEscapeMs;
    while (c.pending_count > 0 && g_screen->key_room() > 0) {
        pc_console_key key{};
        size_t used = pc_console_decode_key(c.pending.data(), c.pending_count,
                                            !timed_out && c.pending_count < c.pending.size(), &key);
        if (used == 0)
            break;
        if (key.code != 0)
            g_screen->push_key(key.code, key.shift);
        std::memmove(c.pending.data(), c.pending.data() + used, c.pending_count - used);
        c.pending_count -= used;
    }
}

// A signal handler gave the terminal back and the door carried on (its own handler did
// not end it): leave the terminal alone from then on.
bool GivenBackBySignal()
{
    if (g_console.active && !g_console.suspended && g_signal_out_fd < 0)
        g_console.suspended = true;
    return g_console.suspended;
}

// Before the door sleeps: draw, and wake in time to take a lone ESC as the Escape key.
void BeforeWait()
{
    pc_console_refresh();
    ConsoleState &c = g_console;
    // Bytes left while the keyboard buffer is full wait for it, not for the clock.
    if (!c.active || c.suspended || c.pending_count == 0 || g_screen->key_room() == 0)
        return;
    const int64_t left = c.pending_since_ms + kLoneEscapeMs - MonotonicMs();
    pc_idle_wake_within(left > 0 ? static_cast<uint32_t>(left) : 0);
}

void IdleHook()
{
    // Checked before reading, or keys would be taken from a terminal already given back.
    if (GivenBackBySignal())
        return;
    TakeKeys();
    pc_console_refresh();
}

// The exit routine and signal handlers are installed once per process and stay through later
// closes and reopens.
void RegisterOnce()
{
    if (g_console.registered)
        return;
    g_console.registered = true;
    // Registered after the idle registry exists, so it runs before that is torn down.
    std::atexit(pc_console_close);
    for (SavedAction &saved : g_saved_actions) {
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        sigaction(saved.signal, &action, &saved.action);
        // A signal the door was started to ignore stays ignored: it ends nothing.
        if (saved.action.sa_handler == SIG_IGN && !(saved.action.sa_flags & SA_SIGINFO))
            sigaction(saved.signal, &saved.action, nullptr);
    }
    struct sigaction resize {};
    resize.sa_handler = OnResize;
    sigemptyset(&resize.sa_mask);
    // Without this, a resize could make an interrupted system call elsewhere in the door fail with
    // EINTR.
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, nullptr);
}

void EnterRawMode()
{
    struct termios raw = g_console.saved;
    // Input translation is turned off, so Enter arrives as CR and Ctrl-S and Ctrl-Q arrive as keys
    // instead of stopping output.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // With ISIG off, Ctrl-C comes in as byte 3 rather than raising SIGINT.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (g_console.has_modes)
        tcsetattr(g_console.in_fd, TCSANOW, &raw);
    WriteAll(g_console.out_fd, kEnterSequence, sizeof(kEnterSequence) - 1);
    // The enter sequence clears the screen, so the old shadow no longer matches and the next
    // refresh must draw everything.
    g_console.shadow_valid = false;
    g_console.drawn_cursor = {-1, -1, false};
}

void LeaveRawMode()
{
    WriteAll(g_console.out_fd, kLeaveSequence, sizeof(kLeaveSequence) - 1);
    if (g_console.has_modes)
        tcsetattr(g_console.in_fd, TCSANOW, &g_console.saved);
}

}  // namespace

bool pc_console_open(void)
{
    ConsoleState &c = g_console;
    if (c.active)
        return true;
    const char *setting = std::getenv("PORTICO_CONSOLE");
    const bool forced = setting != nullptr && std::strcmp(setting, "tty") == 0;
    if (setting != nullptr && std::strcmp(setting, "none") == 0)
        return false;
    if (!forced && (c.line_on_tty || LineConfiguredOnTerminal()))
        return false;

    // Two handles on the terminal: reads must not block, writes must not be cut short.
    int out_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out_fd < 0)
        return false;
    int in_fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A program started in the background of a terminal (by a daemon whose terminal it
    // inherited) would draw over whatever is in its foreground, and be stopped by the
    // terminal's job control the moment it read the keys.
    const bool foreground = in_fd >= 0 && isatty(in_fd) && tcgetpgrp(in_fd) == getpgrp();
    if (!foreground) {
        c.in_background = in_fd >= 0 && isatty(in_fd);
        if (in_fd >= 0)
            close(in_fd);
        close(out_fd);
        return false;
    }
    c.in_background = false;
    return pc_console_open_on(in_fd, out_fd);
}

void pc_host_console_attach(const pc_console_screen *screen)
{
    g_screen = screen;
}

bool pc_console_open_on(int in_fd, int out_fd)
{
    ConsoleState &c = g_console;
    if (c.active || g_screen == nullptr) {
        close(in_fd);
        close(out_fd);
        return c.active;
    }
    c.has_modes = tcgetattr(in_fd, &c.saved) == 0;
    fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    c.in_fd = in_fd;
    c.out_fd = out_fd;
    c.pending_count = 0;
    c.utf8 = pc_console_utf8_locale();
    pc_idle_add_fd(in_fd);
    pc_idle_add_hook(IdleHook);
    pc_idle_add_before_wait_hook(BeforeWait);
    g_screen->set_bell_hook(RingBell);
    RegisterOnce();
    g_signal_saved = c.saved;
    g_signal_has_modes = c.has_modes;
    g_signal_in_fd = in_fd;
    g_signal_out_fd = out_fd;

    ReadTerminalSize();
    EnterRawMode();
    c.active = true;
    c.suspended = false;
    pc_console_refresh();
    return true;
}

void pc_console_close(void)
{
    ConsoleState &c = g_console;
    if (!c.active)
        return;
    g_signal_out_fd = -1;
    if (!c.suspended)
        LeaveRawMode();
    pc_idle_remove_fd(c.in_fd);
    pc_idle_remove_hook(IdleHook);
    pc_idle_remove_before_wait_hook(BeforeWait);
    g_screen->set_bell_hook(nullptr);
    close(c.in_fd);
    close(c.out_fd);
    c.in_fd = -1;
    c.out_fd = -1;
    c.active = false;
    c.suspended = false;
}

bool pc_console_utf8_locale(void)
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
            continue;
        std::string lower(value);
        for (char &ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The first variable that is set and not empty decides alone: LC_ALL=C gives false even
        // when LANG names UTF-8.
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return false;
}

bool pc_console_active(void)
{
    // Stays true while suspended.
    return g_console.active;
}

bool pc_console_in_background(void)
{
    return g_console.in_background;
}

void pc_console_line_uses_fd(int fd)
{
    if (!IsControllingTerminal(fd))
        return;
    const char *setting = std::getenv("PORTICO_CONSOLE");
    if (setting != nullptr && std::strcmp(setting, "tty") == 0)
        return;
    // Remembered so that later calls to pc_console_open refuse too, not just closed for now.
    g_console.line_on_tty = true;
    pc_console_close();
}

void pc_console_suspend(void)
{
    ConsoleState &c = g_console;
    if (!c.active || c.suspended)
        return;
    // The terminal is restored before the handler is disarmed, so a signal in between still finds
    // it covered.
    LeaveRawMode();
    g_signal_out_fd = -1;
    c.suspended = true;
}

void pc_console_resume(void)
{
    ConsoleState &c = g_console;
    if (!c.active || !c.suspended)
        return;
    c.suspended = false;
    // The modes saved at the start are kept: a child that left the terminal raw must not
    // make the door's exit leave it so.
    g_signal_out_fd = c.out_fd;
    // The size may have changed while another program had the terminal.
    ReadTerminalSize();
    EnterRawMode();
    pc_console_refresh();
}

namespace {

// What the console's terminal shows: the frame of cells, and where the screen's cells
// and cursor are in it.
struct Layout {
    int frame_rows, frame_columns;
    bool whole;       // the screen at the top left, as it is
    bool notice;      // the first row says the terminal is too small
    int text_rows;    // the screen's rows above the status line
    int view_rows;    // rows of them shown, from view_top
    int status_rows;  // 2: the status line's rows; 1: its one-row form; 0: none
};

constexpr int kLeastRows = 10, kLeastColumns = 40;

Layout Lay(int screen_rows, int status_rows)
{
    const ConsoleState &c = g_console;
    Layout l{};
    l.frame_columns = c.columns < pc_video_columns ? c.columns : pc_video_columns;
    l.whole = c.rows >= screen_rows && c.columns >= pc_video_columns;
    l.text_rows = screen_rows - status_rows;
    if (l.whole) {
        l.frame_rows = screen_rows;
        l.view_rows = l.text_rows;
        l.status_rows = status_rows;
        return l;
    }
    l.frame_rows = c.rows < pc_video_max_rows ? c.rows : pc_video_max_rows;
    l.notice = c.rows < kLeastRows || c.columns < kLeastColumns;
    int left = l.frame_rows - (l.notice ? 1 : 0);
    if (status_rows > 0 && left > 0) {
        // Both rows when they fit whole with a row of text above them, else the one row.
        l.status_rows = c.columns >= pc_video_columns && left >= status_rows + 1 ? status_rows : 1;
        left -= l.status_rows;
    }
    l.view_rows = left < l.text_rows ? left : l.text_rows;
    if (l.view_rows < 0) l.view_rows = 0;
    return l;
}

// Moves the view just enough to have the cursor in it.
int Follow(int top, int shown, int total, int at)
{
    if (at >= 0 && at < total) {
        if (at < top) top = at;
        if (at >= top + shown) top = at - shown + 1;
    }
    if (top > total - shown) top = total - shown;
    return top < 0 ? 0 : top;
}

}  // namespace

void pc_console_refresh(void)
{
    ConsoleState &c = g_console;
    if (!c.active || GivenBackBySignal())
        return;
    std::string out;
    if (g_resized) {
        g_resized = 0;
        ReadTerminalSize();
        out += "\x1b[0m\x1b[2J";
        c.shadow_valid = false;
    }
    const uint8_t *memory = g_screen->cells();
    const int screen_rows = g_screen->rows();
    const char *one_row = "";
    int status_rows = g_screen->status(&one_row);
    if (status_rows > screen_rows) status_rows = screen_rows;
    const pc_video_cursor_view cursor = g_screen->cursor();
    const Layout l = Lay(screen_rows, status_rows);
    if (!l.whole) {
        c.view_top = Follow(c.view_top, l.view_rows, l.text_rows, cursor.visible ? cursor.row : -1);
        c.view_left = Follow(c.view_left, l.frame_columns, pc_video_columns, cursor.visible ? cursor.column : -1);
    } else {
        c.view_top = c.view_left = 0;
    }

    // The frame: the shown cells, row by row.
    std::vector<uint8_t> &frame = c.frame;
    frame.assign(static_cast<size_t>(l.frame_rows) * l.frame_columns * 2, 0);
    const auto put = [&](int row, int column, uint8_t ch, uint8_t attr) {
        uint8_t *cell = frame.data() + (static_cast<size_t>(row) * l.frame_columns + column) * 2;
        cell[0] = ch;
        cell[1] = attr;
    };
    const auto put_text = [&](int row, const char *text, uint8_t attr) {
        const size_t length = std::strlen(text);
        for (int column = 0; column < l.frame_columns; ++column)
            put(row, column, static_cast<size_t>(column) < length ? static_cast<uint8_t>(text[column]) : ' ', attr);
    };
    const auto put_screen_row = [&](int row, int screen_row) {
        for (int column = 0; column < l.frame_columns; ++column) {
            const int offset = (screen_row * pc_video_columns + column + c.view_left) * 2;
            put(row, column, memory[offset], memory[offset + 1]);
        }
    };
    for (int row = 0; row < l.frame_rows; ++row)
        for (int column = 0; column < l.frame_columns; ++column)
            put(row, column, ' ', 0x07);
    int row = 0;
    if (l.whole) {
        for (; row < l.frame_rows; ++row)
            put_screen_row(row, row);
    } else {
        if (l.notice) {
            char notice[96];
            std::snprintf(notice, sizeof notice, "Console %d x %d is too small: %d x %d at least",
                          c.columns, c.rows, kLeastColumns, kLeastRows);
            put_text(row++, notice, 0x70);
        }
        for (int n = 0; n < l.view_rows; ++n)
            put_screen_row(row++, c.view_top + n);
        if (l.status_rows == 1) {
            put_text(l.frame_rows - 1, one_row, 0x70);
        } else {
            for (int n = 0; n < l.status_rows; ++n)
                put_screen_row(l.frame_rows - l.status_rows + n, screen_rows - l.status_rows + n);
        }
    }

    const bool layout_same = c.shadow_rows == l.frame_rows && c.shadow_columns == l.frame_columns;
    if (c.shadow_valid && !layout_same)
        out += "\x1b[0m\x1b[2J";
    if (!layout_same)
        c.shadow_valid = false;
    c.shadow_rows = l.frame_rows;
    c.shadow_columns = l.frame_columns;
    const bool cells_same = c.shadow_valid && c.shadow == frame;

    // Where the screen's cursor is in the frame, if it shows there.
    int cursor_row = -1, cursor_column = cursor.column - c.view_left;
    if (cursor.visible) {
        if (l.whole)
            cursor_row = cursor.row;
        else if (cursor.row >= c.view_top && cursor.row < c.view_top + l.view_rows)
            cursor_row = cursor.row - c.view_top + (l.notice ? 1 : 0);
    }
    const bool cursor_shown = cursor_row >= 0 && cursor_row < l.frame_rows && cursor_column >= 0 &&
                              cursor_column < l.frame_columns;
    const pc_video_cursor_view drawn{cursor_shown ? cursor_row : -1, cursor_shown ? cursor_column : -1,
                                     cursor_shown};
    if (cells_same && drawn.row == c.drawn_cursor.row && drawn.column == c.drawn_cursor.column &&
        drawn.visible == c.drawn_cursor.visible && out.empty())
        return;

    if (!cells_same) {
        out += "\x1b[?25l";
        int at_row = -1, at_column = -1;
        int attribute = -1;
        for (int r = 0; r < l.frame_rows; ++r) {
            for (int column = 0; column < l.frame_columns; ++column) {
                const size_t offset = (static_cast<size_t>(r) * l.frame_columns + column) * 2;
                const uint8_t ch = frame[offset];
                const uint8_t attr = frame[offset + 1];
                if (c.shadow_valid && c.shadow[offset] == ch && c.shadow[offset + 1] == attr)
                    continue;
                if (r != at_row || column != at_column)
                    AppendMove(out, r, column);
                if (attr != attribute) {
                    char sgr[32];
                    out.append(sgr, pc_console_attribute_sgr(attr, sgr, sizeof(sgr)));
                    attribute = attr;
                }
                if (c.utf8)
                    pc_utf8_append(out, pc_cp437_glyph(ch));
                else
                    out.push_back(pc_console_ascii_glyph(ch));
                at_row = r;
                at_column = column + 1 < c.columns ? column + 1 : -1;
            }
        }
        c.shadow.swap(frame);
        c.shadow_valid = true;
        out += "\x1b[0m";
    }
    if (drawn.visible) {
        AppendMove(out, drawn.row, drawn.column);
        out += "\x1b[?25h";
    } else {
        out += "\x1b[?25l";
    }
    c.drawn_cursor = drawn;
    WriteAll(c.out_fd, out.data(), out.size());
}
