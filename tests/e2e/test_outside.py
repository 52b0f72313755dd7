"""Quillet as a Linux BBS, a sysop and a hostile caller find it: message files in lower
case, a Linux BBS's drop files, a relayed TELNET caller's CR NUL, a door started in the
background of a terminal, and what reaches the caller's terminal from other users'
text."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402
from dropfile_bbs import HEADER, QUOTE, Board, dorinfo, dos  # noqa: E402

r = e2e.Results()
QUILLET = os.path.join(e2e.build_dir(), "quillet")
EDITING = "[ESC] for Quillet menu"


def start(board, extra_env=None):
    """The BBS's launcher in the sysop's tmux, COM1 a TELNET listener."""
    port = e2e.free_port()
    env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM1": "telnet:127.0.0.1:%d" % port}
    env.update(extra_env or {})
    return e2e.Tmux(board.command(), env=env, cwd=board.root), port


def lower_case_board():
    """A node whose BBS writes its files in lower case: msginf, dorinfo1.def, and no
    msgtmp for a new message."""
    board = Board(QUILLET)
    for name in ("MSGINF", "MSGTMP"):
        os.unlink(os.path.join(board.msg_dir, name))
    board.write_msg("msginf", HEADER)
    board.drop("dorinfo1.def", dos(dorinfo()))
    return board


def send_message(caller, text):
    caller.send(text)
    caller.wait_for_text(text.strip()[-20:])
    caller.send("\x1a")
    caller.wait_for_text("Quillet Menu")
    caller.send("s")


def msg_names(board):
    return sorted(n for n in os.listdir(board.msg_dir) if not n.startswith("."))


def test_lower_case_message_files():
    with lower_case_board() as board:
        launched, port = start(board)
        with launched as t:
            c = e2e.Caller(port)
            ok = c.connect() and c.wait_for_text(EDITING, 15)
            r.check("lower case: the caller reaches the editor", ok, (c.text(), t.text()))
            send_message(c, "A new message.\r")
            t.wait_exit(15)
            c.close()
        r.check("lower case: errorlevel 0", board.errorlevel() == 0, board.errorlevel())
        r.check("lower case: the new message is written as msgtmp, as the BBS looks for it",
                msg_names(board) == ["msginf", "msgtmp"], msg_names(board))
        r.check("lower case: it holds the message",
                (board.msg("msgtmp") or b"").startswith(b"A new message.\r\n"), board.msg("msgtmp"))

    # What an older run left in capitals is older than what the BBS wrote for this call.
    with lower_case_board() as board:
        stale_header = HEADER.replace(b"Charles Babbage", b"Stale Header")
        board.write_msg("MSGINF", stale_header)
        board.write_msg("MSGTMP", b"The last caller's text.\r\n")
        old = os.path.getmtime(os.path.join(board.msg_dir, "msginf")) - 60
        for name in ("MSGINF", "MSGTMP"):
            os.utime(os.path.join(board.msg_dir, name), (old, old))
        board.write_msg("msginf", HEADER)
        board.write_msg("msgtmp", QUOTE)
        launched, port = start(board)
        with launched as t:
            c = e2e.Caller(port)
            ok = c.connect() and c.wait_for_text(EDITING, 15)
            r.check("stale capitals: the editor shows the BBS's header, not the stale one",
                    ok and "Charles Babbage" in c.text() and "Stale Header" not in c.text(),
                    c.text())
            r.check("stale capitals: the editor holds this call's quote",
                    "Could the engine compose music?" in c.text()
                    and "last caller" not in c.text(), c.text())
            send_message(c, "Reply.\r")
            t.wait_exit(15)
            c.close()
        r.check("stale capitals: the reply replaces the file the BBS wrote",
                (board.msg("msgtmp") or b"").startswith(b"Reply.\r\n"), board.msg("msgtmp"))
        r.check("stale capitals: the stale files are left as they were",
                board.msg("MSGTMP") == b"The last caller's text.\r\n"
                and board.msg("MSGINF") == stale_header, (board.msg("MSGTMP"), board.msg("MSGINF")))


def test_cr_nul_on_a_raw_line():
    # A BBS relays a TELNET client's bytes raw: every Enter arrives as CR NUL.
    scratch = Board(QUILLET)
    with scratch as board:
        port = e2e.free_port()
        env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM1": "listen:127.0.0.1:%d" % port}
        command = [QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"]
        with e2e.Tmux(command, env=env, cwd=board.msg_dir) as t:
            c = e2e.Caller(port, telnet=False)
            ok = c.connect() and c.wait_for_text(EDITING, 15)
            r.check("cr nul: the caller reaches the editor", ok, c.text())
            c.send(b"one\r\x00two\r\x00\r\x00three")
            c.wait_for_text("three")
            c.send(b"\x1a")
            c.wait_for_text("Quillet Menu")
            c.send(b"s")
            t.wait_exit(15)
            c.close()
        text = board.msg("MSGTMP") or b""
        r.check("cr nul: every Enter is one line break and no character is lost",
                text.startswith(b"one\r\ntwo\r\n\r\nthree"), text[:40])


def test_console_in_the_background():
    # A BBS daemon started from a terminal runs the door in its own process group.
    with Board(QUILLET) as board:
        board.drop("DORINFO1.DEF", dos(dorinfo()))
        log = os.path.join(board.root, "door.log")
        with open(os.path.join(board.msg_dir, "quillet.cfg"), "w") as f:
            f.write("LogFileName %s\n" % log)
        port = e2e.free_port()
        env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port}
        command = "sh -c 'set -m; %s & wait'" % board.command()
        with e2e.Tmux(command, env=env, cwd=board.root) as t:
            c = e2e.Caller(port)
            ok = c.connect() and c.wait_for_text(EDITING, 15)
            r.check("background: the caller reaches the editor", ok, c.text())
            r.check("background: nothing is drawn on the daemon's terminal",
                    EDITING not in t.text() and "Ada Lovelace" not in t.text(), t.text())
            if not ok:
                return
            send_message(c, "From the background.\r")
            t.wait_exit(15)
            c.close()
        r.check("background: errorlevel 0", board.errorlevel() == 0, board.errorlevel())
        try:
            with open(log) as f:
                text = f.read()
        except OSError:
            text = ""
        r.check("background: the log says the console is not used",
                "No sysop console: the program is not in the foreground of its terminal" in text,
                text)


test_lower_case_message_files()
test_cr_nul_on_a_raw_line()
test_console_in_the_background()
r.finish()
