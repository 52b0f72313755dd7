"""The example door and Quillet with -NOFOSSIL: the kit drives the UART itself, on the
same TELNET line. Each session is played twice, through the FOSSIL driver and through
the UART, and what the caller sees (cell for cell), the files written and the
errorlevels must be the same; carrier loss and the sysop's keys work as before (the
ways a door's call ends through the UART are in test_door_session)."""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "support")]
import portico_e2e as e2e  # noqa: E402
import doore2e  # noqa: E402
from doore2e import BbsCaller  # noqa: E402

r = e2e.Results()
DOOR = os.path.join(e2e.build_dir(), "hello_door")
QUILLET = os.path.join(e2e.build_dir(), "quillet")
PROMPT = "What is your favourite colour? "
DOOR_ARGS = ["-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace", "-TIMELEFT", "45"]
HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n"
QUOTE = b" CB> Could the engine compose music?\r\n\r\n"
WAYS = (("FOSSIL", []), ("UART", ["-NOFOSSIL"]))


def door(port, extra, cwd=None, binary=DOOR, args=DOOR_ARGS):
    return doore2e.Door(binary, port, list(args) + extra, cwd)


def settle(c, t, name):
    """Both screens agree on rows 1-23; the caller's cells are returned."""
    diff = doore2e.screens_differ(c, t)
    r.check(name + ": the caller's rows equal the sysop's", diff == [], diff[:4])
    return doore2e.caller_cells(c)


def play_door(extra):
    """The greeting, the sysop's time key, an answer with corrections; returns the
    caller's screens along the way and the errorlevel."""
    screens = []
    port = e2e.free_port()
    way = "UART" if extra else "FOSSIL"
    with door(port, extra) as t:
        c = BbsCaller(port)
        r.check(way + ": the caller is greeted",
                c.connect() and c.wait_for_text(PROMPT.rstrip()), c.text())
        screens.append(settle(c, t, way + " greeting"))
        t.send_keys("Up")
        status = "\n".join(e2e.wait_for(
            lambda: "Time: 46 mins" in "\n".join(t.capture()[23:25]) and t.capture()[23:25], 5)
            or t.capture()[23:25])
        r.check(way + ": the sysop's Up arrow gives a minute", "Time: 46 mins" in status, status)
        c.send("blue")
        c.wait_for_text(PROMPT + "blue")
        screens.append(settle(c, t, way + " typing"))
        c.send("\x08\x08\x08\x08green\r")
        r.check(way + ": the answer comes back", c.wait_for_text("Press any key to return"),
                c.text())
        screens.append(settle(c, t, way + " answer"))
        c.send("x")
        level = t.wait_exit()
        r.check(way + ": the caller's connection ends with the door", c.wait_closed(), c.text())
        c.close()
    return screens, level


def test_door_the_same_both_ways():
    fossil, fossil_level = play_door([])
    uart, uart_level = play_door(["-NOFOSSIL"])
    r.check("door: errorlevel 0 both ways", fossil_level == 0 and uart_level == 0,
            (fossil_level, uart_level))
    for i, name in enumerate(("greeting", "typing", "answer")):
        diff = [(y + 1, x + 1) for y in range(23) for x in range(80)
                if fossil[i][y][x] != uart[i][y][x]]
        r.check("door %s: the caller's screen is the FOSSIL run's, cell for cell" % name,
                diff == [], diff[:5])


def message_dir():
    """A directory holding the message files a BBS leaves for the editor."""
    work = tempfile.mkdtemp(prefix="quillet-uart-")
    for name, data in (("MSGTMP", QUOTE), ("MSGINF", HEADER)):
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    return work


def read_messages(work):
    files = {}
    for name in ("MSGTMP", "MSGINF"):
        with open(os.path.join(work, name), "rb") as f:
            files[name] = f.read()
    return files


def quillet(port, extra, work):
    return door(port, extra, cwd=work, binary=QUILLET,
                args=["-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"])


def play_quillet(extra, paste):
    """Types a line, pastes a paragraph in one piece, opens the menu and sends; returns
    the caller's screens, the errorlevel and the files written."""
    work = message_dir()
    way = "UART" if extra else "FOSSIL"
    try:
        port = e2e.free_port()
        screens = []
        with quillet(port, extra, work) as t:
            c = BbsCaller(port)
            r.check(way + ": Quillet's header reaches the caller",
                    c.connect() and c.wait_for_text("[ESC] for Quillet menu"), c.text())
            screens.append(settle(c, t, "Quillet " + way + " header"))
            c.send("Dear Charles,\r")
            c.wait_for_text("Dear Charles,")
            c.send(paste)
            r.check(way + ": the whole paste is shown", c.wait_for_text("That is all.", 20),
                    c.text())
            screens.append(settle(c, t, "Quillet " + way + " pasted"))
            c.send("\x1b")
            c.wait_for_text("Quillet Menu")
            screens.append(settle(c, t, "Quillet " + way + " menu"))
            c.send("s")
            level = t.wait_exit()
            c.close()
        return screens, level, read_messages(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_quillet_the_same_both_ways():
    words = "the engine might compose elaborate and scientific pieces of music".split()
    paste = "".join(" ".join(words[i % 5:] + words[:i % 5]) + "\r" for i in range(30))
    paste += "That is all.\r"
    fossil, fossil_level, fossil_files = play_quillet([], paste)
    uart, uart_level, uart_files = play_quillet(["-NOFOSSIL"], paste)
    r.check("Quillet: errorlevel 0 both ways", fossil_level == 0 and uart_level == 0,
            (fossil_level, uart_level))
    typed = b"Dear Charles,\r\n" + paste.replace("\r", "\r\n").encode()
    r.check("Quillet: the message holds all that was pasted",
            uart_files["MSGTMP"].startswith(typed), uart_files["MSGTMP"][:200])
    r.check("Quillet: the files are the FOSSIL run's", uart_files == fossil_files,
            (uart_files, fossil_files))
    # Row 2 holds the time the editor started, which may be another minute.
    for i, name in enumerate(("header", "pasted", "menu")):
        diff = [(y + 1, x + 1) for y in range(23) for x in range(80)
                if y != 1 and fossil[i][y][x] != uart[i][y][x]]
        r.check("Quillet %s: the caller's screen is the FOSSIL run's, cell for cell" % name,
                diff == [], diff[:5])


def test_quillet_carrier_loss():
    work = message_dir()
    try:
        port = e2e.free_port()
        with quillet(port, ["-NOFOSSIL"], work) as t:
            c = BbsCaller(port)
            c.connect()
            c.wait_for_text("[ESC] for Quillet menu")
            c.send("words that are never sent\r")
            c.wait_for_text("never sent")
            c.close()
            status = t.wait_exit()
            r.check("Quillet UART, carrier lost: errorlevel 1", status == 1, status)
        files = read_messages(work)
        r.check("Quillet UART, carrier lost: the files as the BBS wrote them",
                files == {"MSGTMP": QUOTE, "MSGINF": HEADER}, files)
    finally:
        shutil.rmtree(work, ignore_errors=True)


test_door_the_same_both_ways()
test_quillet_the_same_both_ways()
test_quillet_carrier_loss()
r.finish()
