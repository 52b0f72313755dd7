"""Quillet on a Linux BBS: a launcher that accepts the caller itself and hands Quillet the
socket as handle 3 with a DOOR32.SYS naming it (no PORTICO_COM1); quillet.cfg changing
the inactivity time-out and the chat colours, with a bad line reported by its number;
the log file of a call with chat and carrier loss; the console under a locale without
UTF-8; and the notice while a telnet: line waits for its caller, which Escape ends the
way a line that cannot be opened does."""

import os
import re
import socket
import sys

import helpers as e2e
from helpers import Board

QUILLET = e2e.QUILLET
EDITING = e2e.EDITING

# The BBS's side: listen for the caller, take the call, leave the socket on handle 3 and
# a DOOR32.SYS naming it, run the door from the message directory, keep its errorlevel.
LAUNCHER = r'''#!/usr/bin/env python3
import os, socket, subprocess, sys
port, node_dir, msg_dir, quillet, log = sys.argv[1:6]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(port)))
listener.listen(1)
caller, _ = listener.accept()
listener.close()
os.dup2(caller.fileno(), 3)
caller.close()
os.makedirs(node_dir, exist_ok=True)
with open(os.path.join(node_dir, "DOOR32.SYS"), "wb") as f:
    f.write(b"".join(l + b"\r\n" for l in (
        b"2", b"3", b"38400", b"Analytical Engine BBS", b"7", b"Ada Lovelace",
        b"Countess", b"50", b"33", b"1", b"1")))
env = dict(os.environ)
env.pop("PORTICO_COM1", None)
level = subprocess.call([quillet, "-D", node_dir], cwd=msg_dir, pass_fds=(3,), env=env)
with open(log, "w") as f:
    f.write("errorlevel %d\n" % level)
'''


def test_door32_socket_on_handle_3():
    with Board(QUILLET) as board:
        launcher = os.path.join(board.root, "bbs32.py")
        with open(launcher, "w") as f:
            f.write(LAUNCHER)
        port = e2e.free_port()
        command = [sys.executable, launcher, str(port), board.node_dir, board.msg_dir,
                   QUILLET, board.log]
        with e2e.Tmux(command, env={"PORTICO_CONSOLE": "tty"}, cwd=board.root) as t:
            c = e2e.Caller(port)
            assert c.connect(), "door32: the BBS takes the call"
            assert c.wait_for_text(EDITING, 15), \
                ("door32: the caller sees the editor over the handed-over socket: %s"
                 % (c.text()[-300:],))
            assert (e2e.WILL, e2e.OPT_ECHO) in c.options_seen, \
                "door32: TELNET is spoken on it: %s" % (c.options_seen[:6],)
            door32 = board.node_file("DOOR32.SYS")
            c.send("Dear Charles, the engine weaves algebra.\r")
            c.wait_for_text("weaves algebra")
            c.send("\x1a")
            c.wait_for_text("Quillet Menu")
            c.send("s")
            t.wait_exit(15)
            assert board.errorlevel() == 0, \
                "door32: errorlevel 0: %s" % ((board.errorlevel(), t.text()[-300:]),)
            text = board.msg("MSGTMP") or b""
            assert text.startswith(b"Dear Charles, the engine weaves algebra.\r\n"), \
                "door32: the message is written: %s" % (text[:80],)
            assert board.node_file("DOOR32.SYS") == door32, \
                ("door32: DOOR32.SYS is left as the BBS wrote it: %s"
                 % (board.node_file("DOOR32.SYS"),))
            c.close()


CONFIG = (
    "; the sysop's settings\r\n"
    "ChatUserColour   bright yellow on blue\r\n"
    "ChatSysopColour  purple\r\n"                     # line 3: no such colour
    "ChatSysopColour  bright magenta\r\n"
    "LogFileName      {log}\r\n"
    "InactivityTimeout {timeout}\r\n"
)


def remote(directory, port, config_name="quillet.cfg"):
    env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"}
    return e2e.Tmux([QUILLET, "-C", config_name, "-B", "38400", "-P", "0",
                     "-USERNAME", "Ada", "Lovelace"], env=env, cwd=directory)


def cell_colours(c, row, text):
    """(fg, bg, bold) of the caller's cell where text starts on the row (1-based)."""
    line = c.rows(row, row)[0]
    col = line.find(text)
    if col < 0:
        return None
    cell = c.screen.buffer[row - 1][col]
    return cell.fg, cell.bg, cell.bold


def pane_sgr(pane, text):
    """The SGR parameters of the escapes right before text in a captured pane."""
    m = re.search(r"((?:\x1b\[[0-9;]*m)*)" + re.escape(text), pane)
    return set(re.findall(r"\d+", m.group(1))) if m else set()


def row_of(c, text):
    for number, line in enumerate(c.rows(), 1):
        if text in line:
            return number
    return None


def test_config_chat_colours_log_and_carrier_loss():
    with Board(QUILLET) as board:
        log = os.path.join(board.root, "quillet.log")
        with open(os.path.join(board.msg_dir, "quillet.cfg"), "w") as f:
            f.write(CONFIG.format(log=log, timeout=600))
        port = e2e.free_port()
        with remote(board.msg_dir, port) as t:
            c = e2e.Caller(port)
            c.connect()
            assert c.wait_for_text(EDITING, 15), \
                "config: the editor starts: %s" % (c.text()[-200:],)
            t.send_keys("M-c")   # the sysop's chat key
            e2e.wait_for(lambda: "Ctrl-A: Clear" in t.text(), 10)
            t.send_keys("Hello from the sysop", literal=True)
            c.wait_for_text("Hello from the sysop")
            c.send("Hello from the caller")
            c.wait_for_text("Hello from the caller")
            sysop_row, caller_row = row_of(c, "Hello from the sysop"), row_of(c, "Hello from the caller")
            assert (sysop_row and cell_colours(c, sysop_row, "Hello from the sysop")
                    in (("magenta", "black", True), ("magenta", "default", True))), \
                ("config: the sysop's half in ChatSysopColour (bright magenta): %s"
                 % (sysop_row and cell_colours(c, sysop_row, "Hello from the sysop"),))
            assert (caller_row and cell_colours(c, caller_row, "Hello from the caller")
                    in (("brown", "blue", True), ("yellow", "blue", True))), \
                ("config: the caller's half in ChatUserColour (bright yellow on blue): %s"
                 % (caller_row and cell_colours(c, caller_row, "Hello from the caller"),))
            pane = "\n".join(t.capture(escapes=True))
            assert ({"95"} <= pane_sgr(pane, "Hello from the sysop")
                    and {"93", "44"} <= pane_sgr(pane, "Hello from the caller")), \
                ("config: the sysop's console shows the same colours: %s"
                 % ((pane_sgr(pane, "Hello from the sysop"), pane_sgr(pane, "Hello from the caller")),))
            t.send_keys("Escape")   # the sysop ends the chat
            e2e.wait_for(lambda: EDITING in t.text(), 10)
            c.close()              # carrier lost
            t.wait_exit(15)
            assert t.exit_status() == 1, \
                "config: carrier loss ends with errorlevel 1: %s" % (t.exit_status(),)
            report = "Quillet: quillet.cfg, line 3: ChatSysopColour: expects a colour"
            assert e2e.wait_for(lambda: report in t.text(), 5), \
                ("config: the bad line is reported with its number and keyword: %s"
                 % (t.text()[-400:],))
        try:
            with open(log) as f:
                lines = f.read().splitlines()
        except OSError:
            lines = []
        texts = [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Quillet node 1: ", "", l) for l in lines]
        assert (lines and all(re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Quillet node 1: ", l)
                              for l in lines)), \
            "log: every line is dated and names the program and node: %s" % (lines,)
        assert (texts == ["Ada Lovelace entering door",
                          "quillet.cfg, line 3: ChatSysopColour: expects a colour such as "
                          "\"bright white on blue\", not \"purple\"; line ignored",
                          "Entering sysop chat mode", "Terminating sysop chat mode",
                          "Carrier lost, exiting door", "Exiting door with errorlevel 1"]), \
            "log: the lines of the call: %s" % (texts,)


def test_inactivity_timeout_from_the_config():
    """InactivityTimeout 2: inside the 10 seconds' warning at once, and ended 2 seconds
    after the last key."""
    with Board(QUILLET) as board:
        with open(os.path.join(board.msg_dir, "door.cfg"), "w") as f:
            f.write("InactivityTimeout 2\n")
        port = e2e.free_port()
        with remote(board.msg_dir, port, "door.cfg") as t:
            c = e2e.Caller(port)
            c.connect()
            c.wait_for_text(EDITING, 15)
            assert c.wait_for_text("WARNING: Inactivity timeout", 30), \
                ("inactivity: the caller is warned long before the built-in 200 seconds: %s"
                 % (c.text()[-300:],))
            t.wait_exit(30)
            assert t.exit_status() == 4, \
                "inactivity: the call ends with errorlevel 4: %s" % (t.exit_status(),)
            assert c.wait_for_text("Maximum user inactivity", 5), \
                "inactivity: the caller is told: %s" % (c.text()[-300:],)
            c.close()


def test_console_without_utf8():
    for name, env, box in (("C locale", {"LANG": "C", "TERM": "vt100"}, "+- Quillet Menu -+"),
                           ("UTF-8 locale", {"LANG": "C.UTF-8"}, "\u250c\u2500 Quillet Menu \u2500\u2510")):
        with Board(QUILLET) as board:
            env = dict(env, PORTICO_CONSOLE="tty")
            with e2e.Tmux([QUILLET, "-L", "-USERNAME", "Ada"], env=env, cwd=board.msg_dir) as t:
                e2e.wait_for(lambda: EDITING in t.text(), 10)
                t.send_keys("Escape")
                shown = e2e.wait_for(lambda: box in t.text(), 10)
                assert shown, \
                    ("%s: %s"
                     % (name + ": the menu's box is drawn with " + repr(box[:2]), t.text()[:400]))
                if name == "C locale":
                    assert all(ord(ch) < 128 for ch in t.text()), \
                        name + ": nothing but ASCII reaches the terminal: %s" % (t.text()[:200],)
                t.send_keys("c")
                t.wait_exit(10)


def test_waiting_for_a_caller_and_giving_up():
    port = e2e.free_port()
    with Board(QUILLET) as board:
        env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"}
        cmd = [QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada"]
        with e2e.Tmux(cmd, env=env, cwd=board.msg_dir) as t:
            notice = "Waiting for a caller on 127.0.0.1:%d..." % port
            assert e2e.wait_for(lambda: notice in t.text(), 10), \
                "waiting: the console says so: %s" % (t.text()[:200],)
            t.send_keys("Escape")
            gave_up = t.wait_exit(10)
            assert gave_up is not None, "waiting: Escape ends the door: %s" % (t.text()[-300:],)
            gave_up_text = t.text()

        # A line that cannot be opened: its port is taken.
        with socket.socket() as busy:
            busy.bind(("127.0.0.1", 0))
            busy.listen(1)
            env["PORTICO_COM1"] = "telnet:127.0.0.1:%d" % busy.getsockname()[1]
            with e2e.Tmux(cmd, env=env, cwd=board.msg_dir) as t:
                failed = t.wait_exit(10)
                failed_text = t.text()
        assert gave_up == failed and failed is not None, \
            ("waiting: Escape ends with the errorlevel of a line that cannot be opened: %s"
             % ((gave_up, failed),))
        fatal = [l for l in failed_text.splitlines() if l.startswith("Quillet: ")]
        assert fatal and all(l in gave_up_text for l in fatal), \
            ("waiting: and with the same start-up failure message: %s"
             % ((fatal, gave_up_text[-300:]),))
        assert "gave up waiting for a caller" in gave_up_text, \
            "waiting: the reason is given: %s" % (gave_up_text[-300:],)
