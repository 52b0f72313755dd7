"""The caller's side of a door session: the real telnet client from the distribution
negotiates with hello_door and types into it, and a caller who sends binary bytes, NULs,
unfinished escape sequences, floods of text and of TELNET options never crashes or hangs
the door: it keeps answering and ends normally."""

import os
import random
import re

import pytest

import helpers as e2e
from helpers import BbsCaller

DOOR = os.path.join(e2e.BUILD, "hello_door")
PROMPT = "What is your favourite colour? "
ANSWER_MAX = 39   # hello_door's answer buffer holds 39 characters


def door(port):
    return e2e.Door(DOOR, port, ("-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"))


def answer_shown(c):
    """The answer on the caller's "So it is ..." row, or None before that row appears."""
    m = re.search(r"^So it is (.*)\. A fine choice\.$", c.text(), re.M)
    return m.group(1) if m else None


def test_real_telnet_client():
    port = e2e.free_port()
    with door(port) as t:
        # The client connects once: it must not try before the door listens.
        assert e2e.wait_for(lambda: e2e.listening(port)), "telnet client: the door listens"
        with e2e.Tmux(["telnet", "127.0.0.1", str(port)]) as tc:
            telnet_session(t, tc)


def telnet_session(t, tc):
    assert (e2e.wait_for(lambda: "Hello, Ada Lovelace" in tc.text()
                         and PROMPT.rstrip() in tc.text())), \
        "telnet client: the greeting reaches it: %s" % (tc.text(),)
    tc.send_keys("green", literal=True)
    # Before Enter: the client has gone to character mode and the door echoes.
    assert e2e.wait_for(lambda: PROMPT + "green" in t.text(), 5), \
        "telnet client: keys reach the door one by one: %s" % (t.text(),)
    assert (e2e.wait_for(lambda: PROMPT + "green" in tc.text(), 5)
            and "ggrr" not in tc.text()), \
        "telnet client: the door's echo shows once: %s" % (tc.text(),)
    tc.send_keys("Enter")
    assert e2e.wait_for(lambda: "So it is green. A fine choice." in t.text(), 5), \
        "telnet client: Enter ends the answer: %s" % (t.text(),)
    assert e2e.wait_for(lambda: "So it is green. A fine choice." in tc.text(), 5), \
        "telnet client: sees the reply: %s" % (tc.text(),)
    tc.send_keys("q", literal=True)
    assert t.wait_exit() == 0, "telnet client: errorlevel 0: %s" % (t.exit_status(),)
    assert e2e.wait_for(lambda: "Connection closed by foreign host." in tc.text(), 5), \
        "telnet client: told the connection closed: %s" % (tc.text(),)


def options_flood():
    iac = e2e.IAC
    out = bytearray()
    for _ in range(8):
        for opt in range(256):
            for cmd in (e2e.DO, e2e.DONT, e2e.WILL, e2e.WONT):
                out += bytes([iac, cmd, opt])
        out += bytes([iac, 241, iac, 246, iac, 249, iac, 244])   # NOP, AYT, GA, IP
    out += bytes([iac, e2e.SB, 24, 0]) + b"xterm" * 2000 + bytes([iac, e2e.SE])
    out += bytes([iac, e2e.SB, 31, 0, 80, 0, 25, iac, e2e.SE])
    out += bytes([iac, e2e.SE, iac, 200])                       # commands out of place
    return bytes(out)


def printable_noise(n, seed):
    rnd = random.Random(seed)
    return bytes(rnd.randrange(32, 127) for _ in range(n))


def binary_noise(n, seed):
    rnd = random.Random(seed)
    return bytes(b for b in (rnd.randrange(256) for _ in range(n)) if b not in (10, 13))


BURST = printable_noise(50000, 7)

# (name, bytes as they go on the wire, what comes after them, the answer expected or None
# when only its form is known)
CASES = [
    ("binary bytes", binary_noise(3000, 1).replace(b"\xff", b"\xff\xff"), b"\r", None),
    ("thousands of NULs", b"\x00" * 5000, b"\r", None),
    ("NULs between the letters", b"o" + b"\x00" * 100 + b"k", b"\r", "ok"),
    ("colour codes typed by the caller", b"`red` on `blue`", b"\r", "`red` on `blue`"),
    ("CR NUL ends the line", b"nul", b"\r\x00", "nul"),
    ("unfinished escape sequences",
     b"\x1b[" + b"a" + b"\x1b[12;" + b"b" + b"\x1bO" + b"c" + b"\x1b[" + b"9" * 300, b"\r", None),
    ("a lone escape at the end", b"end\x1b", b"\r", None),
    ("50000 bytes at once", BURST, b"\r", BURST[:ANSWER_MAX].decode()),
    ("a flood of TELNET options", options_flood() + b"flood over", b"\r", "flood over"),
]


@pytest.mark.parametrize("name, noise, after, expected", CASES, ids=[case[0] for case in CASES])
def test_bad_input(name, noise, after, expected):
    port = e2e.free_port()
    with door(port) as t:
        c = BbsCaller(port)
        c.connect()
        c.wait_for_text(PROMPT.rstrip())
        c.send_raw(noise)
        # Keys that find the door's input queue full are lost, so the line end is sent
        # again until the door takes one.
        for _ in range(6):
            c.send_raw(after)
            if c.wait_for_text("A fine choice.", 3):
                break
        got = answer_shown(c)
        assert got is not None, name + ": the door still answers: %s" % (c.text()[-300:],)
        if expected is not None:
            assert got == expected, name + ": the answer is what was typed: %s" % (got,)
        else:
            assert (len(got) <= ANSWER_MAX
                    and all(" " <= ch <= "~" for ch in got)), \
                (name + ": the answer holds only printable characters, at most %d: %s"
                 % (ANSWER_MAX, got))
        if t.exit_status() is None:   # a key left in the queue may have ended it
            diff = e2e.screens_differ(c, t)
            assert diff == [], \
                name + ": the two screens still agree, colours too: %s" % (diff[:4],)
        c.send_raw(b"x")
        status = t.wait_exit(15)
        assert status == 0, name + ": the door ends normally: %s" % (status,)
        c.close()


def test_hang_up_mid_sequence():
    port = e2e.free_port()
    with door(port) as t:
        c = BbsCaller(port)
        c.connect()
        c.wait_for_text(PROMPT.rstrip())
        c.send_raw(b"part\x1b[1;" + bytes([e2e.IAC, e2e.SB, 24]) + b"half a sub")
        c.close()
        status = t.wait_exit(15)
        assert status == 1, \
            "caller gone inside an escape and a subnegotiation: errorlevel 1: %s" % (status,)
