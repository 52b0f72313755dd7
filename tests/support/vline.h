// A virtual caller's line for tests: plug it into a port, then read what the kit sent
// and type what the caller types. It can hang up and can take less than it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line.h"

struct VLine {
    std::string sent;                 // everything the kit sent, in order
    std::string typed;                // what the caller typed that the driver has not read
    bool carrier = true;              // false once the caller has hung up
    size_t accept_limit = SIZE_MAX;   // bytes the far end still takes before it refuses
    bool hang_up_on_dtr_low = true;   // a socket-like line: DTR low ends the call
    bool open_fails = false;          // the line cannot be brought up
    bool dtr = false;
    int opens = 0;
    int dtr_lowered = 0;
    uint32_t speed = 0;   // last speed set, 0 if none
    uint8_t word_format = 0;
    int speed_sets = 0;
    int flow = -1;                // last flow-control bits passed on, -1 if none
    size_t max_read = SIZE_MAX;   // bytes handed over per read, to split input
    size_t unsent = 0;            // output the line itself still holds for the far end
    int room_waits = 0;           // times the driver waited for the far end to take more
    size_t room_per_wait = 0;     // bytes the far end then takes (added to accept_limit)
    bool cts = true;              // the modem's status lines (DCD is `carrier`)
    bool dsr = true;
    bool ri = false;
    bool rts = true;   // the UART's RTS as last set
    int rts_drops = 0;
    pc_line_terminal terminal{};    // what the line says of the caller's terminal; its
                                    // rows and columns are the window now (a resize)
    int terminal_asked_ansi = -1;   // what the kit said of ANSI when it asked, -1 if never
    uint32_t window_changes = 0;    // resizes the line reports (a test counts them up)
    int utf8_set = -1;              // the last translation switch the kit made, -1 if none
    // A caller that reads read_bps bytes a second of the virtual clock and holds at most
    // window bytes sent and not yet read (0: the far end takes everything at once). A
    // driver's wait for room lets the virtual clock go on by the time it waits.
    uint32_t read_bps = 0;
    size_t window = 0;
    uint64_t sent_total = 0;   // bytes sent to the slow caller, also those taken since
    uint64_t read_total = 0;   // bytes the slow caller has read of them
    uint64_t read_at_ms = 0;   // virtual time it read up to
    uint64_t read_carry = 0;   // part of a byte read, in bytes x 1000
};

// Plugs the line into COM(port + 1). The VLine must outlive the test.
void vline_attach(VLine* line, uint8_t port = 0);
void vline_type(VLine* line, std::string_view bytes);
// What the kit has sent since the last call.
std::string vline_take_sent(VLine* line);
void vline_hang_up(VLine* line);
// Bytes a slow caller (read_bps) has been sent and not read yet, by the virtual clock.
size_t vline_unread(VLine* line);
