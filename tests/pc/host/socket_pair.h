// The line tests' far end: a connected pair of local sockets, the door's end and the
// caller's, the TELNET command bytes, and reading what a line has decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pc/idle.h"
#include "pc/line.h"

#include <sys/socket.h>
#include <unistd.h>

struct Pair {
    int door = -1, peer = -1;
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, &door), 0); }
    ~Pair()
    {
        if (door >= 0) close(door);
        if (peer >= 0) close(peer);
    }
};

constexpr char IAC = char(255), DONT = char(254), DO = char(253), WONT = char(252),
               WILL = char(251), SB = char(250), SE = char(240);

// The idle call looks at the host's handles without waiting: a line reads its handle
// only after a wait found input there.
inline void Look()
{
    pc_idle_wake_within(0);
    pc_idle_wait();
}

// Reads what the line has decoded, until `want` bytes or nothing more comes.
inline std::string ReadLine(pc_line& l, size_t want)
{
    std::string out;
    uint8_t buf[512];
    for (int pass = 0; pass < 10000 && out.size() < want; ++pass) {
        const long n = l.read(l.ctx, buf, sizeof buf);
        if (n < 0) break;
        if (n == 0) Look();
        out.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    return out;
}
