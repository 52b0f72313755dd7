"""A door session as the sysop and the caller live it: hello_door (and page_door) in
tmux, the sysop's 80x25 console, with a TELNET caller whose screen is rebuilt by an
independent terminal emulator and set against the sysop's pane, text and colours; the
sysop's keys, chat and paging, a silent caller let go, the status line, drop files read
and written back, local mode, two nodes at once, the ways a call ends and a line that
cannot be opened."""

import os
import re
import shutil
import socket
import tempfile

import pytest

import helpers as e2e
from helpers import BbsCaller, pane_has

DOOR = os.path.join(e2e.BUILD, "hello_door")
PAGE_DOOR = os.path.join(e2e.BUILD, "page_door")
PROMPT = "What is your favourite colour? "


DOOR_ARGS = ("-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace", "-TIMELEFT", "45")


def door(port, args=DOOR_ARGS, cwd=None, com=1):
    return e2e.Door(DOOR, port, args, cwd, com)


def dorinfo(port_line=b"COM1", graphics=b"1"):
    return (b"Analytical Engine BBS\r\nCHARLES\r\nBABBAGE\r\n" + port_line +
            b"\r\n38400 BAUD,N,8,1\r\n 0\r\nADA\r\nLOVELACE\r\nlondon, england\r\n" +
            graphics + b"\r\n50\r\n33\r\n")


def pane_matches(t, rows, pattern, timeout=10.0):
    """Waits until the pane's rows (0-based slice) match the pattern; returns the rows."""
    e2e.wait_for(lambda: re.search(pattern, "\n".join(t.capture()[rows])), timeout)
    return "\n".join(t.capture()[rows])


def greeted(c, name="Ada Lovelace"):
    ok = c.connect() and c.wait_for_text(PROMPT.rstrip())
    return ok and ("Hello, %s" % name) in c.text()


def agree(c, t, name):
    """Rows 1-23 of both screens agree, in text and cell for cell in colour."""
    diff = e2e.screens_differ(c, t)
    assert diff == [], "%s: %s" % (name, diff[:4])


def test_answer_on_both_screens():
    port = e2e.free_port()
    with door(port) as t:
        c = BbsCaller(port)
        assert greeted(c), "caller is greeted by name: %s" % (c.text(),)
        rows = c.rows(1, 3)
        assert (rows[0] == "Hello, Ada Lovelace, and welcome to this board!" and rows[1] == ""
                and rows[2] == PROMPT.rstrip()), \
            "the door clears the caller's screen first: %s" % (rows,)
        agree(c, t, "greeting: caller's rows 1-23 equal the sysop's")
        status = pane_matches(t, slice(23, 25), r"Ada Lovelace[\s\S]*Time: +45 mins")
        assert re.search(r"^Ada Lovelace", status) and re.search(r"Time: +45 mins", status), \
            "status line names the caller and the time left: %s" % (status,)
        assert "Time:" not in c.text(), "the status line is the sysop's alone: %s" % (c.text(),)

        # The sysop's time keys change the caller's minutes and the status line follows.
        t.send_keys("Up")
        status = pane_matches(t, slice(23, 25), r"Time: +46 mins")
        assert "Time: 46 mins" in status, "Up arrow gives the caller a minute: %s" % (status,)
        t.send_keys("Down", "Down")
        status = pane_matches(t, slice(23, 25), r"Time: +44 mins")
        assert "Time: 44 mins" in status, "Down arrow takes minutes away: %s" % (status,)
        t.send_keys("F10")
        e2e.wait_for(lambda: t.capture()[23:25] == ["", ""], 5)
        assert t.capture()[23:25] == ["", ""], \
            "F10 takes the status line away: %s" % (t.capture()[23:],)
        t.send_keys("F1")
        status = pane_matches(t, slice(23, 25), r"at 38400 BPS")
        assert status.startswith("Ada Lovelace at 38400 BPS") and "Time: 44 mins" in status, \
            "F1 draws it again with the line's speed: %s" % (status,)

        c.send("blue")
        assert c.wait_for_text(PROMPT + "blue"), \
            "the caller's typing comes back to the caller: %s" % (c.text(),)
        assert pane_has(t, PROMPT + "blue"), "and shows on the sysop's console: %s" % (t.text(),)
        agree(c, t, "typing: rows 1-23 agree")
        c.send("\x08\x08\x08\x08green\r")
        assert c.wait_for_text("So it is green. A fine choice."), \
            "backspaces edit the answer: %s" % (c.text(),)
        assert c.wait_for_text("Press any key to return"), \
            "the door asks for a last key: %s" % (c.text(),)
        agree(c, t, "answer: rows 1-23 agree")
        c.send("x")
        assert t.wait_exit() == 0, \
            "a key returns to the BBS with errorlevel 0: %s" % (t.exit_status(),)
        assert c.wait_closed(), "the caller's connection ends with the door: %s" % (c.text(),)
        c.close()


def test_sysop_answers_from_the_console():
    port = e2e.free_port()
    with door(port) as t:
        c = BbsCaller(port)
        greeted(c)
        t.send_keys("red", literal=True)
        assert c.wait_for_text(PROMPT + "red"), \
            "the sysop's keys reach the caller's screen: %s" % (c.text(),)
        t.send_keys("Enter")
        assert c.wait_for_text("So it is red."), \
            "the sysop's Enter ends the input: %s" % (c.text(),)
        agree(c, t, "sysop's answer: rows 1-23 agree")
        t.send_keys("Enter")
        assert t.wait_exit() == 0, "the sysop's key ends the door with 0: %s" % (t.exit_status(),)
        c.close()


def test_sysop_chat_and_keyboard_off():
    port = e2e.free_port()
    with door(port) as t:
        c = BbsCaller(port)
        greeted(c)
        c.send("ab")
        c.wait_for_text(PROMPT + "ab")
        t.send_keys("M-c")
        assert c.wait_for_text("The system operator has placed you in chat mode"), \
            "Alt-C: the caller is told of the chat: %s" % (c.text(),)
        t.send_keys("Hi from the sysop", literal=True)
        t.send_keys("Enter")
        c.wait_for_text("Hi from the sysop")
        c.send("hi back\r")
        assert c.wait_for_text("hi back") and "Hi from the sysop" in c.text(), \
            "chat: both sides' lines reach the caller: %s" % (c.text(),)
        agree(c, t, "chat: rows 1-23 agree")
        rows = c.rows(1, 10)
        sysop_row, caller_row = rows.index("Hi from the sysop"), rows.index("hi back")
        sysop_cell = c.screen.buffer[sysop_row][0]
        caller_cell = c.screen.buffer[caller_row][0]
        assert ((sysop_cell.fg, sysop_cell.bold, caller_cell.fg, caller_cell.bold)
                == ("red", True, "white", True)), \
            ("chat: the sysop writes in bright red, the caller in bright white: %s"
             % ((sysop_cell.fg, sysop_cell.bold, caller_cell.fg, caller_cell.bold),))
        pane = t.capture(escapes=True)
        assert ("\x1b[91mHi from the sysop" in pane[sysop_row]
                and "\x1b[97mhi back" in pane[caller_row]), \
            ("chat: the sysop's console shows the same colours: %s"
             % (pane[sysop_row:caller_row + 1],))
        c.send("\x1b")   # the caller's Escape does not end a chat
        t.send_keys("Escape")
        assert c.wait_for_text("Chat mode ended."), \
            "the sysop's Escape ends the chat: %s" % (c.text(),)
        c.send("c")
        assert c.wait_for_text("\nc") and pane_has(t, "Chat mode ended."), \
            "after the chat the answer goes on where it was: %s" % (c.text(),)

        t.send_keys("M-k")
        status = pane_matches(t, slice(23, 25), r"\[Keyboard\]")
        assert "[Keyboard]" in status, \
            "Alt-K: the status line says the caller's keyboard is off: %s" % (status,)
        c.send("zz\r")
        t.send_keys("d", "Enter")
        assert c.wait_for_text("So it is abcd. A fine choice."), \
            "keyboard off: the sysop's keys still count, the caller's do not: %s" % (c.text(),)
        t.send_keys("M-k")
        e2e.wait_for(lambda: "[Keyboard]" not in t.text(), 5)
        c.send("q")
        assert t.wait_exit() == 0, \
            "Alt-K again: the caller's key ends the door: %s" % (t.exit_status(),)
        c.close()


def test_caller_pages_the_sysop():
    """page_door: the caller pages, the status line tells the sysop, who answers with a
    chat; the page stops and the caller's menu comes back."""
    port = e2e.free_port()
    with e2e.Door(PAGE_DOOR, port, ("-B", "38400", "-P", "0", "-USERNAME", "Ada",
                                        "Lovelace")) as t:
        c = BbsCaller(port)
        assert c.connect() and c.wait_for_text("[Q]uit"), \
            "page: the menu reaches the caller: %s" % (c.text(),)
        c.send("p")
        c.wait_for_text("Why would you like to chat?")
        c.send("\r")
        assert c.wait_for_text("[Q]uit") and "(Blank line to cancel)" in c.text(), \
            "page: a blank reason cancels at once: %s" % (c.text(),)
        assert "[Want-Chat]" not in t.text(), \
            "page: a cancelled page wants no chat: %s" % (t.capture()[23:],)
        c.send("p")
        e2e.wait_for(lambda: (c.pump() or True) and c.raw.count(b"Why would you") == 2)
        c.send("about the engine\r")
        assert c.wait_for_text("Paging system operator for chat"), \
            "page: the caller is told: %s" % (c.text(),)
        assert "[Want-Chat]" in pane_matches(t, slice(23, 25), r"\[Want-Chat\]"), \
            "page: the sysop's status line shows the wish to chat: %s" % (t.capture()[23:],)
        assert e2e.wait_for(lambda: (c.pump() or True) and b".\x07." in c.raw, 5), \
            "page: dots and bells ring for the sysop: %s" % (bytes(c.raw[-40:]),)
        t.send_keys("M-c")
        assert c.wait_for_text("The system operator has placed you in chat mode"), \
            "page: the sysop answers with a chat: %s" % (c.text(),)
        t.send_keys("Hello, Ada", literal=True)
        c.wait_for_text("Hello, Ada")
        t.send_keys("Escape")
        c.wait_for_text("Chat mode ended.")
        assert (c.wait_for_text("[Q]uit", 5)
                and c.text().index("Chat mode ended.") < c.text().index("[Q]uit")), \
            "page: after the chat the page stops and the menu comes back: %s" % (c.text(),)
        e2e.wait_for(lambda: "[Want-Chat]" not in t.text(), 5)
        assert "[Want-Chat]" not in t.text(), \
            "page: the wish to chat is met: %s" % (t.capture()[23:],)
        agree(c, t, "page: rows 1-23 agree")
        c.send("q")
        assert t.wait_exit() == 0, "page: errorlevel 0: %s" % (t.exit_status(),)
        c.close()


IDLE_WARNING = "WARNING: Inactivity timeout in 10 seconds, press a key now to remain online."


def page_door(port, idle_seconds):
    return e2e.Door(PAGE_DOOR, port, ("-B", "38400", "-P", "0", "-IDLE", str(idle_seconds),
                                      "-USERNAME", "Ada", "Lovelace"))


def test_quiet_caller_is_warned_again_after_a_key():
    """page_door -IDLE 12: the warning comes 10 seconds before the end, so 2 seconds into
    a quiet spell; a key starts a new spell and so a new warning."""
    port = e2e.free_port()
    with page_door(port, 12):
        c = BbsCaller(port)
        c.connect()
        c.wait_for_text("[Q]uit")
        assert c.wait_for_text(IDLE_WARNING, 15), \
            "inactivity: the quiet caller is warned: %s" % (c.text(),)
        c.send("z")   # not an answer, but a key
        assert e2e.wait_for(lambda: (c.pump() or True) and c.text().count(IDLE_WARNING) == 2, 15), \
            "inactivity: a key re-arms the warning: %s" % (c.text(),)


def test_silent_caller_is_let_go():
    """page_door -IDLE 2: a caller who stays quiet is hung up on with errorlevel 4."""
    port = e2e.free_port()
    with page_door(port, 2) as t:
        c = BbsCaller(port)
        c.connect()
        assert (c.wait_for_text("Maximum user inactivity time has elapsed, please call again.",
                                20)), \
            "inactivity: the caller is told the call ends: %s" % (c.text(),)
        assert c.wait_closed(), "inactivity: the door hangs up: %s" % (c.text(),)
        assert t.wait_exit() == 4, "inactivity: errorlevel 4: %s" % (t.exit_status(),)
        c.close()


# (how, the sysop's key or None when the caller hangs up, errorlevel, options); the door
# driving the UART itself (-NOFOSSIL) ends its calls the same ways.
CALL_ENDS = [("caller drops the connection", None, 1, ()),
             ("sysop presses Alt-H", "M-h", 2, ()),
             ("sysop presses Alt-L", "M-l", 2, ()),
             ("sysop presses Alt-D", "M-d", 5, ()),
             ("UART: caller drops the connection", None, 1, ("-NOFOSSIL",)),
             ("UART: sysop presses Alt-H", "M-h", 2, ("-NOFOSSIL",))]


@pytest.mark.parametrize("how, key, level, extra", CALL_ENDS, ids=[end[0] for end in CALL_ENDS])
def test_ways_a_call_ends(how, key, level, extra):
    port = e2e.free_port()
    with door(port, DOOR_ARGS + extra) as t:
        c = BbsCaller(port)
        greeted(c)
        c.send("half an ans")
        c.wait_for_text("half an ans")
        if key is None:
            c.close()
        else:
            t.send_keys(key)
            assert c.wait_closed(), \
                how + ": the caller's connection is closed: %s" % (c.text(),)
        status = t.wait_exit()
        assert status == level, "%s: errorlevel %d: %s" % (how, level, status)
        c.close()


def test_drop_file_from_the_bbs():
    """The BBS leaves DORINFO1.DEF: no options on the command line."""
    work = tempfile.mkdtemp(prefix="door-e2e-")
    try:
        with open(os.path.join(work, "DORINFO1.DEF"), "wb") as f:
            f.write(dorinfo())
        port = e2e.free_port()
        with door(port, args=(), cwd=work) as t:
            c = BbsCaller(port)
            assert greeted(c) and "welcome to Analytical Engine BBS!" in c.text(), \
                "drop file: greeting names the caller and the board: %s" % (c.text(),)
            status = pane_matches(t, slice(23, 25), r"Time: +33 mins")
            assert ("Ada Lovelace of London, England" in status and "Security: 50" in status
                    and "Time: 33 mins" in status), \
                "drop file: status line shows name, location and time: %s" % (status,)
            agree(c, t, "drop file: rows 1-23 agree")
            c.send("mauve\rx")
            assert t.wait_exit() == 0, "drop file: errorlevel 0: %s" % (t.exit_status(),)
            c.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_plain_terminal_on_com2():
    """A caller without ANSI on the second port gets text and no terminal codes at all."""
    work = tempfile.mkdtemp(prefix="door-e2e-")
    try:
        with open(os.path.join(work, "DORINFO1.DEF"), "wb") as f:
            f.write(dorinfo(b"COM2", b"0"))
        port = e2e.free_port()
        with door(port, args=(), cwd=work, com=2) as t:
            c = BbsCaller(port)
            assert greeted(c), "COM2: the caller on the second port is greeted: %s" % (c.text(),)
            c.send("grey\r")
            c.wait_for_text("Press any key")
            assert b"\x1b" not in c.raw, \
                "plain terminal: no escape sequence is ever sent: %s" % (bytes(c.raw),)
            agree(c, t, "plain terminal: rows 1-23 agree")
            c.send("x")
            assert t.wait_exit() == 0, "plain terminal: errorlevel 0: %s" % (t.exit_status(),)
            c.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_local_mode_asks_the_name():
    with e2e.Tmux([DOOR, "-L"], env={"PORTICO_CONSOLE": "tty"}) as t:
        assert (pane_has(t, "Your name: Sysop") and "This program has been started in local mode,"
                in t.text()), \
            "local mode: the name window offers the sysop's name: %s" % (t.text(),)
        t.send_keys(*(["BSpace"] * 5))
        t.send_keys("Grace Hopper", literal=True)
        t.send_keys("Enter")
        assert pane_has(t, "Hello, Grace Hopper"), \
            "local mode: the door greets the name typed: %s" % (t.text(),)
        assert "Your name" not in t.text(), "local mode: the window is gone: %s" % (t.text(),)
        status = pane_matches(t, slice(23, 25), r"Grace Hopper")
        assert status.startswith("Grace Hopper of Unknown Location"), \
            "local mode: the status line names the sysop's caller: %s" % (status,)
        t.send_keys("Enter")
        pane_has(t, "Press any key")
        t.send_keys("Enter")
        assert t.wait_exit() == 0, "local mode: errorlevel 0: %s" % (t.exit_status(),)


DOOR_SYS = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "ADA LOVELACE",
            "London, England", "555-0100", "555-0199", "SECRET", "50", "12", "12-01-26",
            "1800", "30", "GR", "23", "N", "1,2,3", "1", "12-31-99", "7", "Y", "3", "4", "0",
            "9999"]


def test_drop_file_written_back():
    """The sysop gives the caller two minutes; DOOR.SYS tells the BBS on the way out."""
    work = tempfile.mkdtemp(prefix="door-e2e-")
    path = os.path.join(work, "DOOR.SYS")
    try:
        with open(path, "wb") as f:
            f.write("".join(line + "\r\n" for line in DOOR_SYS).encode())
        port = e2e.free_port()
        with door(port, args=(), cwd=work) as t:
            c = BbsCaller(port)
            assert greeted(c), "DOOR.SYS: the caller is greeted: %s" % (c.text(),)
            status = pane_matches(t, slice(23, 25), r"Time: +30 mins")
            assert "Time: 30 mins" in status, \
                "DOOR.SYS: status line shows the file's minutes: %s" % (status,)
            t.send_keys("Up", "Up")
            pane_matches(t, slice(23, 25), r"Time: +32 mins")
            c.send("teal\r")
            c.wait_for_text("Press any key")
            c.send("x")
            assert t.wait_exit() == 0, "DOOR.SYS: errorlevel 0: %s" % (t.exit_status(),)
            c.close()
        with open(path, "rb") as f:
            written = f.read()
        want = list(DOOR_SYS)
        want[17], want[18] = "1920", "32"   # seconds and minutes left
        assert written == "".join(line + "\r\n" for line in want).encode(), \
            ("DOOR.SYS: written back with the sysop's two minutes, all else as it came: %s"
             % (written,))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_two_nodes_at_once():
    """Two callers on two nodes of the same board, each with a door of their own."""
    ports = [e2e.free_port(), e2e.free_port()]
    names = [("Ada", "Lovelace"), ("Grace", "Hopper")]
    with door(ports[0], ("-B", "38400", "-P", "0", "-N", "1", "-USERNAME") + names[0]) as t1, \
            door(ports[1], ("-B", "38400", "-P", "1", "-N", "2", "-USERNAME") + names[1],
                 com=2) as t2:
        c1, c2 = BbsCaller(ports[0]), BbsCaller(ports[1])
        assert greeted(c1, "Ada Lovelace") and greeted(c2, "Grace Hopper"), \
            "two nodes: each caller is greeted by name: %s" % ((c1.text()[:60], c2.text()[:60]),)
        assert ("[Node: 2]" in pane_matches(t2, slice(23, 25), r"\[Node: 2\]")
                and "[Node: 1]" in pane_matches(t1, slice(23, 25), r"\[Node: 1\]")), \
            ("two nodes: each status line shows its node: %s"
             % ((t1.capture()[23], t2.capture()[23]),))
        c2.send("cobol\r")
        c1.send("lace\r")
        assert c1.wait_for_text("So it is lace.") and c2.wait_for_text("So it is cobol."), \
            "two nodes: each door hears only its own caller: %s" % ((c1.text(), c2.text()),)
        agree(c1, t1, "two nodes: node 1's screens agree")
        agree(c2, t2, "two nodes: node 2's screens agree")
        c1.close()
        assert t1.wait_exit() == 1 and t2.exit_status() is None, \
            ("two nodes: one caller hanging up ends only that door: %s"
             % ((t1.exit_status(), t2.exit_status()),))
        c2.send("x")
        assert t2.wait_exit() == 0, "two nodes: the other ends normally: %s" % (t2.exit_status(),)
        c2.close()


def test_port_in_use():
    busy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    busy.bind(("127.0.0.1", 0))
    busy.listen(1)
    try:
        with door(busy.getsockname()[1]) as t:
            status = t.wait_exit()
            text = t.text()
            assert status == 0, "port in use: exit code 0: %s" % (status,)
            # Without its line the port has neither a FOSSIL driver nor a UART.
            assert "Hello Door: No UART at specified port address, cannot continue." in text, \
                "port in use: the start-up error names the program: %s" % (text,)
            assert 0 <= text.find("Address already in use") < text.find("Hello Door: No UART"), \
                "port in use: the line's reason comes first: %s" % (text,)
            assert "Use the -HELP command line option for help, or -LOCAL for local mode." in text, \
                "port in use: the hint follows, as the command line was read: %s" % (text,)
            assert "Hello, " not in text, "port in use: no greeting: %s" % (text,)
    finally:
        busy.close()
