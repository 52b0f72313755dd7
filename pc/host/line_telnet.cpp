// The TELNET filter of a host line: the options offered and asked for at the start, the
// client's commands and options taken out of its input, its end of line made one CR, the
// terminal type it names, and IAC doubled on the way out (libtelnet).
#include <cstring>

#include "pc/host/line_parts.h"

namespace pc_host_line {

namespace {

constexpr telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

void on_telnet(telnet_t*, telnet_event_t* ev, void* user)
{
    HostLine* l = static_cast<HostLine*>(user);
    switch (ev->type) {
    case TELNET_EV_DATA:
        for (size_t i = 0; i < ev->data.size; ++i) {
            const uint8_t b = static_cast<uint8_t>(ev->data.buffer[i]);
            // A client's end of line (CR LF, or CR NUL) reaches the door as one CR.
            if (l->after_cr && (b == '\n' || b == '\0')) {
                l->after_cr = false;
                continue;
            }
            l->after_cr = (b == '\r');
            take_input(l, b);
        }
        break;
    case TELNET_EV_SEND:
        l->pending.append(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_TTYPE:
        // Only the first answer: a client that is asked again gives its next name.
        if (ev->ttype.cmd == TELNET_TTYPE_IS && ev->ttype.name != nullptr &&
            l->ttype_ask == Ask::asked) {
            l->ttype.assign(ev->ttype.name, strnlen(ev->ttype.name, 40));
            l->ttype_ask = Ask::answered;
        }
        break;
    case TELNET_EV_SUBNEGOTIATION:
        // NAWS: columns and rows, 16 bits each; a size out of reason is ignored.
        if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(ev->sub.buffer);
            const int columns = b[0] << 8 | b[1];
            const int rows = b[2] << 8 | b[3];
            if (l->naws_ask != Ask::refused) l->naws_ask = Ask::answered;
            if (pc_line_window_sound(rows, columns) && (rows != l->rows || columns != l->columns)) {
                if (l->rows != 0) ++l->window_changes;
                l->rows = rows;
                l->columns = columns;
            }
        }
        break;
    default:
        break;  // other options, sub-negotiations, commands, warnings: taken out
    }
}

// libtelnet reports no refusal of an option that was asked for, so the peer's WONT
// TERMINAL-TYPE (and WONT NAWS) is looked for in the raw bytes (commands, sub-negotiations and doubled
// IAC followed as TELNET has them).
void watch_refusal(HostLine* l, const uint8_t* raw, size_t n)
{
    // clang-format off
    enum { kData, kIac, kWont, kOption, kSub, kSubIac };
    // clang-format on
    int& state = l->refusal_scan;
    for (size_t i = 0; i < n && (l->ttype_ask == Ask::asked || l->naws_ask == Ask::asked); ++i) {
        const uint8_t b = raw[i];
        switch (state) {
        case kData: state = b == TELNET_IAC ? kIac : kData; break;
        case kIac:
            state = b == TELNET_WONT                                         ? kWont
                    : b == TELNET_SB                                         ? kSub
                    : b == TELNET_WILL || b == TELNET_DO || b == TELNET_DONT ? kOption
                                                                             : kData;
            break;
        case kWont:
            if (b == TELNET_TELOPT_TTYPE && l->ttype_ask == Ask::asked) l->ttype_ask = Ask::refused;
            if (b == TELNET_TELOPT_NAWS && l->naws_ask == Ask::asked) l->naws_ask = Ask::refused;
            state = kData;
            break;
        case kOption: state = kData; break;
        case kSub: state = b == TELNET_IAC ? kSubIac : kSub; break;
        default: state = b == TELNET_SE ? kData : kSub; break;
        }
    }
}

// libtelnet keeps a subnegotiation in a buffer of its own and, once that is full, takes
// the rest for data: a peer's endless subnegotiation would reach the door as typed text.
// One longer than this is cut short here, its tail dropped up to IAC SE.
constexpr size_t kSubnegotiationLimit = 4096;

void cut_long_subnegotiations(HostLine* l, const uint8_t* raw, size_t n, std::string* out)
{
    // clang-format off
    enum { kData, kIac, kOption, kSub, kSubIac };
    // clang-format on
    int& state = l->sub_scan;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = raw[i];
        switch (state) {
        case kData:
            out->push_back(char(b));
            if (b == TELNET_IAC) state = kIac;
            break;
        case kIac:
            out->push_back(char(b));
            if (b == TELNET_SB) {
                state = kSub;
                l->sub_length = 0;
            } else {
                // clang-format off
                state = (b == TELNET_WILL || b == TELNET_WONT || b == TELNET_DO || b == TELNET_DONT)
                            ? kOption : kData;
                // clang-format on
            }
            break;
        case kOption:
            out->push_back(char(b));
            state = kData;
            break;
        case kSub:
            if (b == TELNET_IAC) {
                state = kSubIac;  // held until the next byte says what it is
            } else if (l->sub_length < kSubnegotiationLimit) {
                out->push_back(char(b));
                ++l->sub_length;
            }
            break;
        default:                    // kSubIac
            if (b == TELNET_IAC) {  // a doubled IAC: one data byte of the subnegotiation
                if (l->sub_length < kSubnegotiationLimit) {
                    out->append(2, char(TELNET_IAC));
                    ++l->sub_length;
                }
                state = kSub;
            } else {
                // IAC SE ends it; any other command ends it too, as libtelnet has it.
                out->push_back(char(TELNET_IAC));
                state = kIac;
                --i;
            }
            break;
        }
    }
}

}  // namespace

bool telnet_start(HostLine* l)
{
    l->tn = telnet_init(kTelopts, on_telnet, 0, l);
    if (l->tn == nullptr) {
        fail("out of memory");
        return false;
    }
    telnet_negotiate(l->tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(l->tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(l->tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(l->tn, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(l->tn, TELNET_DO, TELNET_TELOPT_SGA);
    // The window size comes before the terminal type's answer, so the wait for that
    // one covers both.
    telnet_negotiate(l->tn, TELNET_DO, TELNET_TELOPT_NAWS);
    l->naws_ask = Ask::asked;
    // The answer comes after those to the options above, so by then the client
    // also sends each key as it is typed. The question follows the DO at once: a
    // client that has the option on already (a BBS asked before handing the call
    // over) does not answer a second DO.
    telnet_negotiate(l->tn, TELNET_DO, TELNET_TELOPT_TTYPE);
    telnet_ttype_send(l->tn);
    l->ttype_ask = Ask::asked;
    l->ttype_deadline = Clock::now() + kAnswerWait;
    flush_pending(l);
    return true;
}

void telnet_receive(HostLine* l, const uint8_t* raw, size_t n)
{
    watch_refusal(l, raw, n);
    std::string filtered;
    cut_long_subnegotiations(l, raw, n, &filtered);
    telnet_recv(l->tn, filtered.data(), filtered.size());
    flush_pending(l);
}

// Bytes for the peer, after the pending ones.
void send_out(HostLine* l, const char* bytes, size_t len)
{
    if (l->tn != nullptr) telnet_send(l->tn, bytes, len);
    else l->pending.append(bytes, len);
}

}  // namespace pc_host_line
