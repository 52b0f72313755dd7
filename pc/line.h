// What is plugged into a serial port: a line the FOSSIL driver and the port's UART
// (pc/uart.h) read and write. Any member may be null (that service does nothing /
// reports nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a line knows of the caller's terminal.
struct pc_line_terminal {
    bool vt;          // VT-class (xterm and the like) rather than a BBS terminal
    bool utf8;        // the line translates code page 437 to UTF-8 and back
    bool can_scroll;  // has scroll regions and insert/delete line
    char type[41];    // the name it gave for itself (TELNET TERMINAL-TYPE), "" if none
    uint8_t rows;     // the caller's window (TELNET NAWS, or the cursor position at row
    uint8_t columns;  // 999, column 999); 0 when unknown
};

// A window of fewer columns or rows, or more, is taken for a wrong answer and ignored.
inline constexpr int kPcLineMinColumns = 20;
inline constexpr int kPcLineMinRows = 10;
inline constexpr int kPcLineMaxSize = 255;
inline constexpr bool pc_line_window_sound(int rows, int columns)
{
    return rows >= kPcLineMinRows && rows <= kPcLineMaxSize && columns >= kPcLineMinColumns &&
           columns <= kPcLineMaxSize;
}

struct pc_line {
    void* ctx;
    // Bring the call up (accept the caller, connect); false when it cannot.
    bool (*open)(void* ctx);
    // Without blocking: bytes read (0 = none yet), or -1 when the connection is gone.
    long (*read)(void* ctx, uint8_t* buffer, size_t capacity);
    // Without blocking: bytes taken (may be fewer than given), or -1 when gone. Output
    // the line holds (unsent) is passed on first; a length of 0 does only that.
    long (*write)(void* ctx, const uint8_t* buffer, size_t length);
    bool (*carrier)(void* ctx);
    void (*hang_up)(void* ctx);
    void (*set_dtr)(void* ctx, bool high);
    // bps and the FOSSIL/UART word format (bits 0-1 data bits - 5, bit 2 two stop
    // bits, bits 3-4 parity).
    void (*set_speed)(void* ctx, uint32_t bps, uint8_t word_format);
    // FOSSIL flow-control bits: 01h XON/XOFF on output, 02h RTS/CTS, 08h XON/XOFF on
    // input.
    void (*set_flow)(void* ctx, uint8_t flow);
    // The host handle to wait on for input, or -1. A host line has the idle call wait on
    // it from the time it is opened, whichever driver reads it.
    int (*wait_fd)(void* ctx);
    // The driver holds output the line did not take: the next idle wait also ends when
    // the line can take more (pc_idle_want_room), so the driver can wait with the idle
    // call's own wait and keep watching the sysop's keys and the deadlines meanwhile.
    void (*want_room)(void* ctx);
    // Waits at most ms milliseconds for the far end to take more output.
    void (*wait_room)(void* ctx, int ms);
    // The line is unplugged: free ctx.
    void (*release)(void* ctx);
    // The modem's status lines in the UART's modem status layout (kPcLineCTS ...);
    // null: CTS and DSR on, DCD from carrier().
    uint8_t (*modem_lines)(void* ctx);
    // The UART's request-to-send output (a real RTS line on a serial device).
    void (*set_rts)(void* ctx, bool high);
    // The caller's terminal, as the line's value forces it or the line finds it out from
    // the caller (once, waiting a moment for the answers). Call after open(). `ansi`: the
    // caller is known to take ANSI codes, so a BBS terminal may be asked where its
    // cursor goes too (a VT-class one always may).
    void (*terminal)(void* ctx, bool ansi, pc_line_terminal* out);
    // The caller's window as it is now (a TELNET client tells every resize), and how many
    // times it changed since the call began (a change undone at once counts too): false
    // when it is not known.
    bool (*window)(void* ctx, uint8_t* rows, uint8_t* columns, uint32_t* changes);
    // Translation to and from UTF-8 on or off (off for a caller whose codes carry bytes
    // that must arrive as they are: then no byte is changed at all).
    void (*set_utf8)(void* ctx, bool on);
    // Output the line took and still holds for the far end (TELNET escaping, UTF-8
    // translation); the drivers' buffers count as empty only once this is 0 too.
    size_t (*unsent)(void* ctx);
};

inline constexpr uint8_t kPcLineCTS = 0x10;
inline constexpr uint8_t kPcLineDSR = 0x20;
inline constexpr uint8_t kPcLineRI = 0x40;
inline constexpr uint8_t kPcLineDCD = 0x80;

// While a line waits for its caller it reports so here, and the PC tells the sysop (a
// notice on the top row of the screen) and watches for the sysop giving up.
struct pc_line_waiting {
    // The wait for a caller on `where` begins.
    void (*begin)(const char* where);
    // Nobody has called yet: true after waiting a while (the idle call), false when the
    // sysop gives up (Escape).
    bool (*go_on)(void);
    // The wait is over, with or without a call.
    void (*end)(bool call_came);
    // How many seconds a line whose value does not say (,wait=SECONDS) waits for its
    // caller before it gives up; 0 for as long as it takes.
    uint32_t (*wait_seconds)(void);
};
// The sysop's wait for a caller (the configuration's CallerWait), in seconds; 0 for as
// long as it takes.
void pc_line_set_caller_wait(uint32_t seconds);
// Makes the lines that PORTICO_COM<n> values (and drop files) name.
struct pc_line_maker {
    // Fills *line for the value; false (and *why) when the value is not understood.
    // Sockets are made and callers accepted later, by the line's open().
    bool (*make)(const char* value, pc_line* line, std::string* why);
    // Handed where the lines it makes report their wait for a caller.
    void (*attach)(const pc_line_waiting* waiting);
};
// Plugs the maker in and hands it the PC's pc_line_waiting (not copied: it must outlive
// its use).
void pc_line_plug_maker(const pc_line_maker* maker);
// The maker plugged in, or null.
const pc_line_maker* pc_line_plugged_maker(void);

// Plugs a line into COM(port + 1); null unplugs. The line record is copied.
void pc_line_attach(uint8_t port, const pc_line* line);
// The line in a port, looking up PORTICO_COM<port + 1> on first use; null if none.
pc_line* pc_line_get(uint8_t port);
// Brings the call on a port's line up once for both ways of reaching it (the FOSSIL
// driver, the UART): accepts the caller, connects. The line, or null when the port has
// none or it cannot be brought up; the reason then goes to standard error, once, and
// the port stays without a line until another is plugged in.
pc_line* pc_line_bring_up(uint8_t port);
// The modem status lines of a line that is up (kPcLineCTS | kPcLineDSR | kPcLineDCD
// for a line without modem lines, DCD following its carrier).
uint8_t pc_line_modem_lines(pc_line* line);
// What a line that is up holds of the kit's output (0 for a line without unsent()).
size_t pc_line_unsent(pc_line* line);
// A drop file names the line itself: COM(port + 1) is the host handle the BBS left
// open, speaking TELNET or raw bytes (fd:N,telnet or fd:N). An explicit
// PORTICO_COM<port + 1>, or a line already plugged in, wins; then nothing changes and
// the result is false.
bool pc_line_offer_handle(uint8_t port, int handle, bool telnet);
// Why the last line from the environment could not be made ("" if it could).
const char* pc_line_error(void);
// A line that fails to open says why here (read back through pc_line_error).
void pc_line_set_error(const char* why);

// The caller's terminal on the line in a port; false (and *out cleared) when the port
// has no line or the line knows nothing of it.
bool pc_line_get_terminal(uint8_t port, bool ansi, pc_line_terminal* out);
// The caller's window on the line in a port now, and its count of changes; false when
// not known.
bool pc_line_get_window(uint8_t port, uint8_t* rows, uint8_t* columns, uint32_t* changes);
// Switches the UTF-8 translation of the line in a port on or off.
void pc_line_set_utf8(uint8_t port, bool on);

// The BIOS data area's COM port address words (0040h:0000h + 2 x port, ports 0-3);
// the standard addresses unless a test sets others.
uint16_t pc_bios_com_port_address(uint8_t port);
void pc_bios_set_com_port_address(uint8_t port, uint16_t address);
