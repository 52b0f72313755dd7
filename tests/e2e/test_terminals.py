"""Callers on today's terminals, end to end with the real Quillet: the distribution's
telnet client in a UTF-8 tmux pane (a VT-class caller), a scripted BBS terminal that
names itself, and long pastes over TELNET and raw lines."""

import re

from portico_e2e import Caller, Results, Tmux, free_port, listening, wait_for
from quillet_e2e import Scratch, on_line

results = Results()


def panes_differ(caller, sysop):
    """Rows 1-23 where the caller's pane and the sysop's differ."""
    mine, theirs = caller.capture(), sysop.capture()
    return [(row + 1, mine[row], theirs[row]) for row in range(23) if mine[row] != theirs[row]]


def wait_panes_agree(caller, sysop, timeout=10.0):
    wait_for(lambda: not panes_differ(caller, sysop), timeout)
    return panes_differ(caller, sysop)


def test_telnet_client_in_a_utf8_terminal():
    port = free_port()
    with Scratch(text=None) as scratch, on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        results.check("vt: the door listens", wait_for(lambda: listening(port)))
        with Tmux("telnet 127.0.0.1 %d" % port,
                  env={"LANG": "C.UTF-8", "TERM": "xterm-256color"}) as caller:
            results.check("vt: the caller sees the header",
                          wait_for(lambda: "[ESC] for Quillet menu" in caller.text()), caller.text())
            first = caller.text()
            results.check("vt: the telnet client's banner is cleared away",
                          "Escape character" not in first and "Connected to" not in first
                          and "Trying" not in first, first)
            diff = wait_panes_agree(caller, sysop)
            results.check("vt: the first screen is the sysop's, row for row", diff == [], diff[:3])
            results.check("vt: code page 437 signs drawn as themselves",
                          caller.capture()[0].startswith(" \u25a0 General chat"), caller.capture()[0])

            def keys(*names):
                for name in names:
                    caller.send_keys(name)

            def typed(text):
                caller.send_keys(text, literal=True)

            typed("Caf\u00e9 na\u00efve \u2500 ok")
            keys("Enter")
            typed("abcdef")
            keys("Left", "Left", "BSpace", "DC", "Home")      # Backspace, Delete, Home
            typed("X")
            keys("End")
            typed("Y")
            keys("Enter")
            typed("12345")
            keys("Home", "IC")                                  # Insert: overwrite
            typed("ab")
            keys("IC")                                          # and back
            typed("Z")
            keys("End", "Enter", "Up", "Up")
            typed("<")
            keys("Down", "Right")
            typed(">")
            keys("Home", "PPage")
            typed("!")
            keys("Home", "NPage")
            typed("end")
            # Page Down has left the last line at the top of the editing area.
            results.check("vt: the keys did their work on the screen",
                          wait_for(lambda: caller.capture()[6] == "end" == sysop.capture()[6]),
                          sysop.capture()[5:8])
            diff = wait_panes_agree(caller, sysop)
            results.check("vt: screens agree after editing", diff == [], diff[:3])

            keys("Escape")
            results.check("vt: the menu opens",
                          wait_for(lambda: "Quillet Menu" in caller.text()), caller.text())
            diff = wait_panes_agree(caller, sysop)
            results.check("vt: the menu's box is drawn as the sysop sees it", diff == [], diff[:3])
            results.check("vt: box lines", any(ch in caller.text() for ch in "\u2500\u2550\u2502\u2551"),
                          caller.text())
            keys("s")
            results.check("vt: sent with errorlevel 0", sysop.wait_exit() == 0, sysop.exit_status())
        text = scratch.read("MSGTMP") or b""
        want = b"!Caf\x82 na\x8bve \xc4 ok\r\n<XabcfY\r\nab>Z345\r\nend"
        results.check("vt: the message is saved as its code page 437 bytes",
                      text in (want, want + b"\r\n"), text)


# The header's date and time, which may move on between two calls.
DATE = re.compile(rb"\d\d-\d\d-\d\d \d\d:\d\d")


def first_screen(ttype):
    """The bytes of Quillet's first screen for a scripted caller with that terminal type
    (None: it refuses the question), with the header's date and time masked."""
    port = free_port()
    with Scratch(text=None) as scratch, on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        caller = Caller(port, ttype=ttype)
        caller.connect()
        caller.wait_for_text("[ESC] for Quillet menu")
        wait_for(lambda: (caller.pump(0.2) or True) and "#42" in caller.text() and not caller.pump(0.3))
        screen = DATE.sub(b"##-##-## ##:##", bytes(caller.raw))
        # Delete as a BBS terminal sends it: DEL removes the character at the cursor.
        caller.send("abc\x1b[D\x1b[D\x7f")
        caller.wait_for_text("ac")
        caller.send("\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("s")
        sysop.wait_exit()
        caller.close()
        return screen, scratch.read("MSGTMP") or b""


def test_a_bbs_terminal_that_names_itself():
    named, named_text = first_screen("ansi-bbs")
    plain, _ = first_screen(None)
    at = next((i for i, (a, b) in enumerate(zip(named, plain)) if a != b), min(len(named), len(plain)))
    results.check("bbs: the first screen is byte for byte that of a caller who does not say",
                  named == plain, (named[at - 30:at + 30], plain[at - 30:at + 30]))
    results.check("bbs: a form feed clears it", b"\x0c" in named, named[:80])
    # A terminal that says nothing may ignore the form feed: the ANSI clear follows it.
    results.check("bbs: the clear is the form feed, then the ANSI clear and home",
                  b"\x0c\x1b[2J\x1b[H" in named, named[:80])
    results.check("bbs: code page 437 bytes, no UTF-8",
                  b"\xfe" in named and "\u25a0".encode() not in named, named[:80])
    results.check("bbs: DEL deletes at the cursor", named_text.startswith(b"ac"), named_text)


def test_long_pastes_arrive_whole():
    words = "the quick brown fox jumps over the lazy dog %05d "
    paste = ""
    n = 0
    while len(paste) < 20000:
        line = ""
        while len(line) < 60:
            line += words % n
            n += 1
        paste += line.rstrip() + "\r"
    paste += "END-OF-PASTE"
    for kind, telnet in (("telnet", True), ("listen", False)):
        port = free_port()
        line = "%s:127.0.0.1:%d" % (kind, port)
        with Scratch(text=None) as scratch, on_line(scratch, line) as sysop:
            caller = Caller(port, telnet=telnet)
            caller.connect()
            caller.wait_for_text("[ESC] for Quillet menu")
            data = paste.encode("cp437")
            for i in range(0, len(data), 4000):
                caller.send(data[i:i + 4000])
                caller.pump(0.001)
            arrived = caller.wait_for_text("END-OF-PASTE", 120)
            results.check("%s paste: the end of %d characters arrives" % (kind, len(data)),
                          arrived, caller.rows(18, 23))
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("s")
            results.check("%s paste: sent" % kind, sysop.wait_exit(20) == 0, sysop.exit_status())
            text = scratch.read("MSGTMP") or b""
            expected = data.replace(b"\r", b"\r\n")
            results.check("%s paste: MSGTMP holds it whole, in order" % kind,
                          text in (expected, expected + b"\r\n"), (len(text), len(expected)))
            caller.close()


test_telnet_client_in_a_utf8_terminal()
test_a_bbs_terminal_that_names_itself()
test_long_pastes_arrive_whole()
results.finish()
