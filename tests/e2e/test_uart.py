"""The example door and Quillet with -NOFOSSIL: the kit drives the UART itself, on the
same TELNET line. Each session is played twice, through the FOSSIL driver and through
the UART, and what the caller sees (cell for cell), the files written and the
errorlevels must be the same; carrier loss and the sysop's keys work as before (the
ways a door's call ends through the UART are in test_door_session)."""

import os

import helpers as e2e
from helpers import SCRATCH_HEADER, SCRATCH_QUOTE, BbsCaller, Scratch

DOOR = os.path.join(e2e.BUILD, "hello_door")
QUILLET = e2e.QUILLET
PROMPT = "What is your favourite colour? "
DOOR_ARGS = ["-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace", "-TIMELEFT", "45"]
WAYS = (("FOSSIL", []), ("UART", ["-NOFOSSIL"]))


def door(port, extra, cwd=None, binary=DOOR, args=DOOR_ARGS):
    return e2e.Door(binary, port, list(args) + extra, cwd)


def settle(c, t, name):
    """Both screens agree on rows 1-23; the caller's cells are returned."""
    diff = e2e.screens_differ(c, t)
    assert diff == [], name + ": the caller's rows equal the sysop's: %s" % (diff[:4],)
    return e2e.caller_cells(c)


def play_door(extra):
    """The greeting, the sysop's time key, an answer with corrections; returns the
    caller's screens along the way and the errorlevel."""
    screens = []
    port = e2e.free_port()
    way = "UART" if extra else "FOSSIL"
    with door(port, extra) as t:
        c = BbsCaller(port)
        assert c.connect() and c.wait_for_text(PROMPT.rstrip()), \
            way + ": the caller is greeted: %s" % (c.text(),)
        screens.append(settle(c, t, way + " greeting"))
        t.send_keys("Up")
        status = "\n".join(e2e.wait_for(
            lambda: "Time: 46 mins" in "\n".join(t.capture()[23:25]) and t.capture()[23:25], 5)
            or t.capture()[23:25])
        assert "Time: 46 mins" in status, \
            way + ": the sysop's Up arrow gives a minute: %s" % (status,)
        c.send("blue")
        c.wait_for_text(PROMPT + "blue")
        screens.append(settle(c, t, way + " typing"))
        c.send("\x08\x08\x08\x08green\r")
        assert c.wait_for_text("Press any key to return"), \
            way + ": the answer comes back: %s" % (c.text(),)
        screens.append(settle(c, t, way + " answer"))
        c.send("x")
        level = t.wait_exit()
        assert c.wait_closed(), \
            way + ": the caller's connection ends with the door: %s" % (c.text(),)
        c.close()
    return screens, level


def test_door_the_same_both_ways():
    fossil, fossil_level = play_door([])
    uart, uart_level = play_door(["-NOFOSSIL"])
    assert fossil_level == 0 and uart_level == 0, \
        "door: errorlevel 0 both ways: %s" % ((fossil_level, uart_level),)
    for i, name in enumerate(("greeting", "typing", "answer")):
        diff = [(y + 1, x + 1) for y in range(23) for x in range(80)
                if fossil[i][y][x] != uart[i][y][x]]
        assert diff == [], \
            "door %s: the caller's screen is the FOSSIL run's, cell for cell: %s" % (name, diff[:5])


def read_messages(scratch):
    return {name: scratch.read(name) for name in ("MSGTMP", "MSGINF")}


def quillet(port, extra, scratch):
    return door(port, extra, cwd=scratch.dir, binary=QUILLET,
                args=["-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"])


def play_quillet(extra, paste):
    """Types a line, pastes a paragraph in one piece, opens the menu and sends; returns
    the caller's screens, the errorlevel and the files written."""
    way = "UART" if extra else "FOSSIL"
    with Scratch() as scratch:
        port = e2e.free_port()
        screens = []
        with quillet(port, extra, scratch) as t:
            c = BbsCaller(port)
            assert c.connect() and c.wait_for_text("[ESC] for Quillet menu"), \
                way + ": Quillet's header reaches the caller: %s" % (c.text(),)
            screens.append(settle(c, t, "Quillet " + way + " header"))
            c.send("Dear Charles,\r")
            c.wait_for_text("Dear Charles,")
            c.send(paste)
            assert c.wait_for_text("That is all.", 20), \
                way + ": the whole paste is shown: %s" % (c.text(),)
            screens.append(settle(c, t, "Quillet " + way + " pasted"))
            c.send("\x1b")
            c.wait_for_text("Quillet Menu")
            screens.append(settle(c, t, "Quillet " + way + " menu"))
            c.send("s")
            level = t.wait_exit()
            c.close()
        return screens, level, read_messages(scratch)


def test_quillet_the_same_both_ways():
    words = "the engine might compose elaborate and scientific pieces of music".split()
    paste = "".join(" ".join(words[i % 5:] + words[:i % 5]) + "\r" for i in range(30))
    paste += "That is all.\r"
    fossil, fossil_level, fossil_files = play_quillet([], paste)
    uart, uart_level, uart_files = play_quillet(["-NOFOSSIL"], paste)
    assert fossil_level == 0 and uart_level == 0, \
        "Quillet: errorlevel 0 both ways: %s" % ((fossil_level, uart_level),)
    typed = b"Dear Charles,\r\n" + paste.replace("\r", "\r\n").encode()
    assert uart_files["MSGTMP"].startswith(typed), \
        "Quillet: the message holds all that was pasted: %s" % (uart_files["MSGTMP"][:200],)
    assert uart_files == fossil_files, \
        "Quillet: the files are the FOSSIL run's: %s" % ((uart_files, fossil_files),)
    # Row 2 holds the time the editor started, which may be another minute.
    for i, name in enumerate(("header", "pasted", "menu")):
        diff = [(y + 1, x + 1) for y in range(23) for x in range(80)
                if y != 1 and fossil[i][y][x] != uart[i][y][x]]
        assert diff == [], \
            ("Quillet %s: the caller's screen is the FOSSIL run's, cell for cell: %s"
             % (name, diff[:5]))


def test_quillet_carrier_loss():
    with Scratch() as scratch:
        port = e2e.free_port()
        with quillet(port, ["-NOFOSSIL"], scratch) as t:
            c = BbsCaller(port)
            c.connect()
            c.wait_for_text("[ESC] for Quillet menu")
            c.send("words that are never sent\r")
            c.wait_for_text("never sent")
            c.close()
            status = t.wait_exit()
            assert status == 1, "Quillet UART, carrier lost: errorlevel 1: %s" % (status,)
        files = read_messages(scratch)
        assert files == {"MSGTMP": SCRATCH_QUOTE, "MSGINF": SCRATCH_HEADER}, \
            "Quillet UART, carrier lost: the files as the BBS wrote them: %s" % (files,)
