"""Quillet as a Linux BBS, a sysop, a newcomer and a hostile caller find it: message
files in lower case, a Linux BBS's drop files (DOOR.SYS without the colon, a local
DOOR32.SYS the sysop gives a line, a damaged port line), a relayed TELNET caller's CR
NUL, a door started in the background of a terminal, what reaches the caller's terminal
from other users' text and from an endless subnegotiation, MSGTMP and MSGINF with lone
CRs or a NUL, links to another owner's file, the caller's screen at exit, a listening
line's wait for a caller, and the demos."""

import os
import subprocess

import helpers as e2e
from helpers import DOOR_SYS_52, HEADER, QUOTE, Board, Scratch, dorinfo, dos, on_line

QUILLET = e2e.QUILLET
EDITING = e2e.EDITING


class Checks:
    """Checks of one scenario, all made before it is judged: the first failure does not
    hide the others."""

    def __init__(self):
        self.failed = []

    def check(self, name, ok, detail=""):
        if not ok:
            self.failed.append(name + (": %s" % (detail,) if detail != "" else ""))
        return ok

    def __enter__(self):
        return self

    def __exit__(self, kind, *rest):
        if kind is None:
            assert not self.failed, "\n".join(self.failed)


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
    with Checks() as r:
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
    with Checks() as r:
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
    with Checks() as r:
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


class EditorCall:
    """Quillet on a telnet: line for a BBS-terminal caller (or one whose terminal type is
    ttype): (tmux, caller), or None when the caller does not reach the editor."""

    def __init__(self, r, scratch, name, ttype=None):
        port = e2e.free_port()
        self.tmux = on_line(scratch, "telnet:127.0.0.1:%d" % port)
        self.r, self.port, self.name, self.ttype = r, port, name, ttype

    def __enter__(self):
        t = self.tmux.start()
        c = e2e.Caller(self.port, ttype=self.ttype)
        ok = c.connect() and c.wait_for_text(EDITING, 15)
        self.r.check(self.name + ": the caller reaches the editor", ok, (c.text(), t.text()))
        return (t, c) if ok else None

    def __exit__(self, *exc):
        self.tmux.stop()


def test_other_users_text_reaches_no_terminal_as_commands():
    with Checks() as r:
        to = b"Charles\x1b]52;c;aGFja2Vk\x07Babbage"
        subject = b"\x1b]0;owned\x07\x1b[5;5HMOVED\x1b[2J"
        header = b"Ada Lovelace\r\n" + to + b"\r\n" + subject + b"\r\n42\r\nGeneral\x1b[5m\r\nNO\r\n"
        with Scratch(header=header) as scratch:
            with EditorCall(r, scratch, "header") as call:
                if call is None:
                    return
                t, c = call
                c.pump(0.3)
                r.check("header: no clipboard, title or cursor command reaches the caller",
                        b"\x1b]" not in c.raw and b"\x1b[5;5H" not in c.raw and b"MOVED\x1b" not in c.raw,
                        bytes(c.raw[:200]))
                r.check("header: the To and Subject are shown, control bytes as spaces",
                        "To: Charles ]52;c;aGFja2Vk Babbage" in c.text()
                        and "Re:  ]0;owned  [5;5HMOVED [2J" in c.text(), c.text())
                r.check("header: the sysop's screen agrees",
                        e2e.wait_same_rows(c, t, 1, 5) == [], e2e.same_rows(c, t, 1, 5))
                send_message(c, "Safe.\r")
                t.wait_exit(15)
                c.close()
            r.check("header: MSGINF goes back as the BBS wrote it", scratch.read("MSGINF") == header,
                    scratch.read("MSGINF"))


def test_lone_cr_line_ends():
    with Checks() as r:
        header = b"Ada Lovelace\rCharles Babbage\rThe analytical engine\r42\rGeneral chat\rYES\r"
        quote = b" CB> first line\r CB> second line\r\r"
        with Scratch(text=quote, header=header) as scratch:
            with EditorCall(r, scratch, "lone cr") as call:
                if call is None:
                    return
                t, c = call
                r.check("lone cr: the header has all six fields",
                        "Re: The analytical engine" in c.text() and "#42" in c.text()
                        and "(Private)" in c.text() and "General chat" in c.text(), c.text())
                r.check("lone cr: the quote keeps its lines",
                        " CB> first line" in c.rows(7, 7)[0] and " CB> second line" in c.rows(8, 8)[0],
                        c.rows(7, 9))
                send_message(c, "Reply.\r")
                t.wait_exit(15)
                c.close()
            r.check("lone cr: the message is sent line for line",
                    scratch.read("MSGTMP") == b"Reply.\r\n CB> first line\r\n CB> second line\r\n\r\n",
                    scratch.read("MSGTMP"))
            r.check("lone cr: the header is written back whole",
                    scratch.read("MSGINF") == header.replace(b"\r", b"\r\n"), scratch.read("MSGINF"))


def test_nul_in_the_message():
    with Checks() as r:
        text = bytes((i * 37) % 256 if (i * 37) % 256 not in (0x1A, 0x0D, 0x0A) else 0x20
                     for i in range(20000))
        text = b"Before the NUL\x00after it. " + text.replace(b"\x1b", b" ")
        with Scratch(text=text) as scratch:
            with EditorCall(r, scratch, "nul") as call:
                if call is None:
                    return
                t, c = call
                r.check("nul: the caller is told", c.wait_for_text("NUL bytes", 10), c.text())
                c.send("\r")
                r.check("nul: the text after the NUL is there", c.wait_for_text("Before the NUL after it."),
                        c.text())
                c.send("\x1a")
                c.wait_for_text("Quillet Menu")
                c.send("s")
                t.wait_exit(15)
                c.close()
            saved = scratch.read("MSGTMP") or b""
            r.check("nul: the whole text is saved, the NULs as spaces",
                    saved.startswith(b"Before the NUL after it. ") and len(saved) >= len(text) - 100
                    and b"\x00" not in saved, (len(saved), saved[:40]))


def test_the_callers_screen_is_left_clean():
    with Checks() as r:
        for ttype, key in ((None, "\x1a"), ("xterm", "\x1b")):
            kind = "vt" if ttype else "bbs"
            with Scratch() as scratch:
                with EditorCall(r, scratch, "clean exit (%s)" % kind, ttype) as call:
                    if call is None:
                        continue
                    t, c = call
                    c.send("Thanks.\r")
                    c.wait_for_text("Thanks.")
                    c.send(key)
                    c.wait_for_text("Quillet Menu")
                    c.send("s")
                    t.wait_exit(15)
                    c.wait_closed(5)
                    cursor = c.screen.cursor
                    r.check("clean exit (%s): the cursor is at the start of the last row" % kind,
                            (cursor.y, cursor.x) == (e2e.ROWS - 1, 0), (cursor.y, cursor.x))
                    r.check("clean exit (%s): in plain colours" % kind,
                            (cursor.attrs.fg, cursor.attrs.bg, cursor.attrs.bold) == ("default", "default", False),
                            cursor.attrs)
                    r.check("clean exit (%s): the last row is empty for the BBS's text" % kind,
                            c.rows(e2e.ROWS, e2e.ROWS) == [""], c.rows(e2e.ROWS - 1, e2e.ROWS))



def caller_writes(r, name, board, launched, port):
    """A TELNET caller reaches the editor, writes and sends; errorlevel 0 and the message."""
    with launched as t:
        c = e2e.Caller(port)
        ok = c.connect() and c.wait_for_text(EDITING, 15)
        r.check(name + ": the caller reaches the editor", ok, (c.text(), t.text()))
        if not ok:
            return
        send_message(c, "Written.\r")
        t.wait_exit(15)
        c.close()
    r.check(name + ": errorlevel 0", board.errorlevel() in (0, None), board.errorlevel())
    r.check(name + ": the message is written",
            (board.msg("MSGTMP") or b"").startswith(b"Written.\r\n"), board.msg("MSGTMP"))


def test_door_sys_without_the_colon():
    # A Linux BBS writes line 1 as COM1: the 52-line form all the same.
    with Checks() as r:
        with Board(QUILLET) as board:
            board.drop("door.sys", dos(["COM1"] + DOOR_SYS_52[1:]))
            launched, port = start(board)
            caller_writes(r, "door.sys COM1", board, launched, port)
            r.check("door.sys COM1: line 1 goes back as the BBS wrote it",
                    (board.node_file("door.sys") or b"").startswith(b"COM1\r\n"),
                    (board.node_file("door.sys") or b"")[:20])


def test_a_local_door32_gives_way_to_the_sysops_line():
    door32 = dos(["0", "0", "38400", "Analytical Engine BBS", "7", "Ada Lovelace", "Countess",
                  "50", "33", "1", "1"])
    with Checks() as r:
        for name, args in (("door32 local, -P and -B", ["-P", "0", "-B", "38400"]),
                           ("door32 local, PORTICO_COM1 alone", [])):
            with Board(QUILLET) as board:
                os.makedirs(board.node_dir)
                e2e.write(os.path.join(board.node_dir, "DOOR32.SYS"), door32)
                port = e2e.free_port()
                env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM1": "telnet:127.0.0.1:%d" % port}
                command = "%s -D %s %s; echo errorlevel $? > %s" % (
                    QUILLET, os.path.join(board.node_dir, "DOOR32.SYS"), " ".join(args), board.log)
                caller_writes(r, name, board, e2e.Tmux(command, env=env, cwd=board.msg_dir), port)


def test_a_damaged_port_line_is_a_damaged_drop_file():
    with Checks() as r:
        for line4 in ("XYZ", "../../x"):
            name = "dorinfo port %r" % line4
            with Board(QUILLET) as board:
                board.drop("DORINFO1.DEF", dos(dorinfo(com=line4)))
                launched, _ = start(board, {"PORTICO_CONSOLE": "none"})
                with launched as t:
                    status = t.wait_exit(15)
                    text = t.text()
                r.check(name + ": the door ends at once", status is not None and status is not False,
                        text)
                r.check(name + ": errorlevel 7", board.errorlevel() == 7, (board.errorlevel(), text))
                r.check(name + ": the usual message",
                        "Quillet: Unable to read door information (drop) file." in text, text)


def test_a_listening_line_waits_only_as_long_as_it_is_told():
    # No console, and nobody calls: the line option, or the configuration, ends the wait.
    with Checks() as r:
        for name, suffix, config in (("wait=1", ",wait=1", b""),
                                     ("CallerWait 1", "", b"CallerWait 1\r\n")):
            with Scratch() as scratch:
                port = e2e.free_port()
                scratch.write("quillet.cfg", config + b"LogFileName node1.log\r\n")
                env = dict(os.environ, PORTICO_CONSOLE="none",
                           PORTICO_COM1="telnet:127.0.0.1:%d%s" % (port, suffix))
                proc = subprocess.Popen([QUILLET, "-C", "quillet.cfg", "-B", "38400", "-P", "0",
                                         "-USERNAME", "Ada", "Lovelace"], cwd=scratch.dir,
                                        env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    _, err = proc.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    _, err = proc.communicate()
                why = b"no caller on 127.0.0.1:%d within 1 second" % port
                r.check(name + ": the start-up failure's errorlevel", proc.returncode == 7,
                        (proc.returncode, err))
                r.check(name + ": standard error says why", why in err, err)
                r.check(name + ": the log has the start-up failure",
                        b"Could not start" in (scratch.read("node1.log") or b""),
                        scratch.read("node1.log"))
                r.check(name + ": the message files are as they were",
                        scratch.read("MSGTMP") == e2e.SCRATCH_QUOTE, scratch.read("MSGTMP"))


@e2e.needs_root("to give a file to another owner")
def test_links_to_another_owners_file_are_refused():
    with Checks() as r:
        for name, make in (("MSGTMP", "msg"), ("MSGINF", "msg"), ("DORINFO1.DEF", "drop")):
            with Scratch() as scratch:
                elsewhere = os.path.join(scratch.dir, "elsewhere")
                os.mkdir(elsewhere)
                target = os.path.join(elsewhere, "secret")
                e2e.write(target, b"another user's file\r\n")
                os.chown(target, e2e.OTHER_UID, e2e.OTHER_GID)
                link = os.path.join(scratch.dir, name)
                if os.path.exists(link):
                    os.unlink(link)
                os.symlink(target, link)
                args = ["-L"] if make == "msg" else ["-D", "DORINFO1.DEF"]
                env = dict(os.environ, PORTICO_CONSOLE="none")
                env.pop("PORTICO_COM1", None)
                proc = subprocess.Popen([QUILLET] + args + ["-USERNAME", "Ada", "Lovelace"],
                                        cwd=scratch.dir, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                try:
                    _, err = proc.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    _, err = proc.communicate()
                why = b"%s is a link to a file of another owner; refused" % name.encode()
                r.check(name + ": the start-up failure's errorlevel", proc.returncode == 7,
                        (proc.returncode, err))
                r.check(name + ": the sysop is told why", why in err, err)
                r.check(name + ": the other owner's file is untouched",
                        e2e.read(target) == b"another user's file\r\n" and os.path.islink(link),
                        e2e.read(target))


def test_the_demo_reads_as_it_should():
    with Checks() as r:
        demo = os.path.join(e2e.SOURCE, "app", "demo.sh")
        with e2e.Tmux(["sh", demo, QUILLET], cwd=e2e.SOURCE) as t:
            instruction = "Write a reply on the first line, then press Escape and S"
            r.check("demo: the instruction is shown before the editor",
                    e2e.pane_has(t, "Press Enter to start the editor.") and instruction in t.text(),
                    t.text())
            t.send_keys("Enter")
            r.check("demo: the editor starts", e2e.pane_has(t, EDITING), t.text())
            t.send_keys("Un café, Charles?", literal=True)
            e2e.pane_has(t, "Un caf")
            t.send_keys("Escape")
            e2e.pane_has(t, "Quillet Menu")
            t.send_keys("s")
            t.wait_exit(15)
            text = t.text()
            r.check("demo: ends with errorlevel 0", t.exit_status() == 0, text)
            r.check("demo: the instruction is still there to read", instruction in text, text)
            r.check("demo: the saved reply shows its accented letters, above the quote",
                    "--- MSGTMP\nUn café, Charles?\n CB> Could the engine compose music" in text, text)


def test_the_demo_with_a_caller():
    # make demo-caller: a sample node, Quillet waiting on a telnet: line, the command to
    # run in another terminal.
    with Checks() as r:
        port = e2e.free_port()
        demo = os.path.join(e2e.SOURCE, "app", "demo.sh")
        with e2e.Tmux(["sh", demo, QUILLET, str(port)], cwd=e2e.SOURCE) as t:
            r.check("demo-caller: says what to run in another terminal",
                    e2e.pane_has(t, "telnet 127.0.0.1 %d" % port), t.text())
            t.send_keys("Enter")
            c = e2e.Caller(port)
            ok = c.connect() and c.wait_for_text(EDITING, 15)
            r.check("demo-caller: the caller reaches the editor", ok, (c.text(), t.text()))
            if not ok:
                return
            r.check("demo-caller: the sample node's caller is on the status line",
                    e2e.pane_has(t, "Ada Lovelace of London, England"), t.text())
            send_message(c, "From the other terminal.\r")
            t.wait_exit(15)
            c.close()
            r.check("demo-caller: the reply is shown when it ends",
                    e2e.pane_has(t, "--- MSGTMP\nFrom the other terminal.\n\n CB> Could"), t.text())


def test_an_endless_subnegotiation_is_no_typing():
    # 200 KB of one TELNET subnegotiation, then what the caller really types.
    with Checks() as r:
        with Scratch() as scratch:
            with EditorCall(r, scratch, "subnegotiation") as call:
                if call is None:
                    return
                t, c = call
                flood = bytes([e2e.IAC, e2e.SB, e2e.OPT_TTYPE, 0]) + b"x" * 200000
                c.send_bytes(flood + bytes([e2e.IAC, 240]) + b"Typed.")
                c.wait_for_text("Typed.", 20)
                c.send("\x1a")
                c.wait_for_text("Quillet Menu")
                c.send("s")
                t.wait_exit(15)
                c.close()
            text = scratch.read("MSGTMP") or b""
            r.check("subnegotiation: only what was typed reaches the message",
                    text.startswith(b"Typed. CB> Could") and b"xxx" not in text, text[:60])
