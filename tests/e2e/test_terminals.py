"""Callers on today's terminals, end to end with the real Quillet: the distribution's
telnet client in a UTF-8 tmux pane (a VT-class caller), a scripted BBS terminal that
names itself, and long pastes over TELNET and raw lines."""

import re

from helpers import Caller, Scratch, Tmux, free_port, listening, on_line, wait_for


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
        assert wait_for(lambda: listening(port)), "vt: the door listens"
        with Tmux("telnet 127.0.0.1 %d" % port,
                  env={"LANG": "C.UTF-8", "TERM": "xterm-256color"}) as caller:
            assert wait_for(lambda: "[ESC] for Quillet menu" in caller.text()), \
                "vt: the caller sees the header: %s" % (caller.text(),)
            first = caller.text()
            assert ("Escape character" not in first and "Connected to" not in first
                    and "Trying" not in first), \
                "vt: the telnet client's banner is cleared away: %s" % (first,)
            diff = wait_panes_agree(caller, sysop)
            assert diff == [], "vt: the first screen is the sysop's, row for row: %s" % (diff[:3],)
            assert caller.capture()[0].startswith(" \u25a0 General chat"), \
                "vt: code page 437 signs drawn as themselves: %s" % (caller.capture()[0],)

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
            assert wait_for(lambda: caller.capture()[6] == "end" == sysop.capture()[6]), \
                "vt: the keys did their work on the screen: %s" % (sysop.capture()[5:8],)
            diff = wait_panes_agree(caller, sysop)
            assert diff == [], "vt: screens agree after editing: %s" % (diff[:3],)

            keys("Escape")
            assert wait_for(lambda: "Quillet Menu" in caller.text()), \
                "vt: the menu opens: %s" % (caller.text(),)
            diff = wait_panes_agree(caller, sysop)
            assert diff == [], "vt: the menu's box is drawn as the sysop sees it: %s" % (diff[:3],)
            assert any(ch in caller.text() for ch in "\u2500\u2550\u2502\u2551"), \
                "vt: box lines: %s" % (caller.text(),)
            keys("s")
            assert sysop.wait_exit() == 0, "vt: sent with errorlevel 0: %s" % (sysop.exit_status(),)
        text = scratch.read("MSGTMP") or b""
        want = b"!Caf\x82 na\x8bve \xc4 ok\r\n<XabcfY\r\nab>Z345\r\nend"
        assert text in (want, want + b"\r\n"), \
            "vt: the message is saved as its code page 437 bytes: %s" % (text,)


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
        # The first screen ends when the editing area has been cleared down to its last row
        # and the cursor has gone back to the text's first row.
        wait_for(lambda: (caller.pump() or True) and "#42" in caller.text()
                 and b"\x1b[23;1H" in caller.raw
                 and (caller.screen.cursor.y, caller.screen.cursor.x) == (6, 0))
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
    assert named == plain, \
        ("bbs: the first screen is byte for byte that of a caller who does not say: %s"
         % ((named[at - 30:at + 30], plain[at - 30:at + 30]),))
    assert b"\x0c" in named, "bbs: a form feed clears it: %s" % (named[:80],)
    # A terminal that says nothing may ignore the form feed: the ANSI clear follows it.
    assert b"\x0c\x1b[2J\x1b[H" in named, \
        "bbs: the clear is the form feed, then the ANSI clear and home: %s" % (named[:80],)
    assert b"\xfe" in named and "\u25a0".encode() not in named, \
        "bbs: code page 437 bytes, no UTF-8: %s" % (named[:80],)
    assert named_text.startswith(b"ac"), "bbs: DEL deletes at the cursor: %s" % (named_text,)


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
            assert arrived, \
                ("%s paste: the end of %d characters arrives: %s"
                 % (kind, len(data), caller.rows(18, 23)))
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("s")
            assert sysop.wait_exit(20) == 0, "%s paste: sent: %s" % (kind, sysop.exit_status())
            text = scratch.read("MSGTMP") or b""
            expected = data.replace(b"\r", b"\r\n")
            assert text in (expected, expected + b"\r\n"), \
                "%s paste: MSGTMP holds it whole, in order: %s" % (kind, (len(text), len(expected)))
            caller.close()
