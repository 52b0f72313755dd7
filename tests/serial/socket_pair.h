// The line tests' far end: a connected pair of local sockets, the door's end and the
// caller's, and the TELNET command bytes.
#pragma once

#include <gtest/gtest.h>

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
