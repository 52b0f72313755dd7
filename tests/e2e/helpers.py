"""What the end-to-end tests share.

A door runs in a private tmux server (the sysop's 80x25 terminal); a caller connects
over TCP to its telnet: or listen: line and everything the caller receives is fed
into an independent terminal emulator, so the caller's screen can be set against the
sysop's pane. Every wait is bounded and ends at a sign that what is awaited has
happened; nothing asserts a duration. Around the doors: the files a BBS leaves for the
editor and the drop files it writes, the launcher that runs a door as a BBS does, and
the pieces of the fault-injection tests (a small tmpfs, signals at a chosen moment).

The binaries are taken from PORTICO_BUILD_DIR (CTest sets it), else from build/ in the
source tree.
"""

import atexit
import os
import random
import re
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import pytest

try:
    import pyte
except ImportError:  # an interpreter that does not see the Debian packages
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

SOURCE = os.environ.get("PORTICO_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(os.environ.get("PORTICO_BUILD_DIR", os.path.join(SOURCE, "build")))
QUILLET = os.path.join(BUILD, "quillet")
EDITING = "[ESC] for Quillet menu"

COLS, ROWS = 80, 25

# Quillet keeps callers' drafts under XDG_STATE_HOME: the doors the tests run keep theirs
# in directories of this run's own, never in the home of whoever runs the tests.
STATE_HOME = tempfile.mkdtemp(prefix="portico-e2e-state-")
os.environ["XDG_STATE_HOME"] = STATE_HOME
atexit.register(shutil.rmtree, STATE_HOME, True)

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
OPT_BINARY, OPT_ECHO, OPT_SGA, OPT_TTYPE, OPT_NAWS = 0, 1, 3, 24, 31


def wait_for(condition, timeout=10.0, interval=0.02):
    """Calls condition() until it returns something true or the time is up; returns
    the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def read(path):
    """The file's bytes, None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


PORT_CLAIMS = os.path.join(tempfile.gettempdir(), "portico-e2e-ports-%d" % os.getuid())
CLAIM_LIFETIME = 900   # seconds; no test holds a port longer


def free_port():
    """A loopback TCP port that nothing listens on right now and that no other test
    running at the same time has been given. Taken below the kernel's ephemeral range, so
    that no outgoing connection holds it either, and claimed with a file of its own:
    tests run side by side, and the kernel hands the same free port to two that ask one
    after the other."""
    os.makedirs(PORT_CLAIMS, exist_ok=True)
    rnd = random.SystemRandom()
    for _ in range(1000):
        port = rnd.randrange(20000, 32000)
        claim = os.path.join(PORT_CLAIMS, str(port))
        try:
            if time.time() - os.stat(claim).st_mtime > CLAIM_LIFETIME:
                os.unlink(claim)
        except OSError:
            pass
        try:
            os.close(os.open(claim, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
        except OSError:
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise RuntimeError("no free loopback port")


def listening(port):
    """True when something listens on the loopback TCP port (looked up in /proc, so
    that no connection is made to a door waiting for its one caller)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if len(fields) > 3 and fields[3] == "0A" and int(fields[1].split(":")[1], 16) == port:
                return True
    return False


class Tmux:
    """A program running in a private tmux server, as the sysop sees it."""

    def __init__(self, command, env=None, cwd=None, width=COLS, height=ROWS):
        self.server = "portico-" + uuid.uuid4().hex[:10]
        self.command = command if isinstance(command, str) else shlex.join(command)
        self.env = dict(env or {})
        self.cwd = cwd or os.getcwd()
        self.width, self.height = width, height
        self.started = False
        self.status_file = os.path.join(tempfile.gettempdir(), self.server + ".status")

    def _tmux(self, *args, check=True):
        base_env = dict(os.environ)
        base_env.pop("TMUX", None)
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, env=base_env, check=check,
                              timeout=30)

    def start(self):
        args = ["new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                "-c", self.cwd]
        # A UTF-8 terminal unless a test says otherwise, whatever the locale of the run.
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": ""}
        # Each program a state directory of its own: no draft one test left meets another.
        env["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="run-", dir=STATE_HOME)
        env.update(self.env)
        for key, value in env.items():
            args += ["-e", "%s=%s" % (key, value)]
        # The exit status goes to a file and the pane stays as the program left it
        # (tmux's own dead-pane notice would scroll it).
        args.append("%s; echo $? > %s; while :; do sleep 60; done"
                    % (self.command, shlex.quote(self.status_file)))
        # The status row off before the session exists, so the program gets all 25 rows.
        self._tmux("start-server", ";", "set-option", "-g", "status", "off", ";", *args)
        self.started = True
        return self

    def capture(self, escapes=False):
        """The pane as a list of `height` lines (with SGR escapes when asked)."""
        args = ["capture-pane", "-p", "-N"]
        if escapes:
            args.append("-e")
        out = self._tmux(*args, check=False).stdout
        lines = out.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        lines += [""] * (self.height - len(lines))
        return [line.rstrip() if not escapes else line for line in lines[:self.height]]

    def text(self):
        return "\n".join(self.capture())

    def cursor(self):
        """The pane's cursor: (column, row), 1-based, and whether it shows."""
        out = self._tmux("display-message", "-p", "-t", "0",
                         "#{cursor_x} #{cursor_y} #{cursor_flag}", check=False).stdout.split()
        if len(out) != 3:
            return (0, 0), False
        return (int(out[0]) + 1, int(out[1]) + 1), out[2] == "1"

    def resize(self, width, height):
        """The sysop's terminal changes size (the program gets SIGWINCH)."""
        self.width, self.height = width, height
        self._tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height), check=False)

    def send_keys(self, *keys, literal=False):
        """tmux key names ("Escape", "C-a", "F1", "Up") or, literal, plain text."""
        args = ["send-keys", "-t", "0"]
        if literal:
            args.append("-l")
        self._tmux(*(args + list(keys)), check=False)

    def exit_status(self):
        """The program's exit code once it has ended, else None."""
        try:
            with open(self.status_file) as f:
                text = f.read().strip()
        except OSError:
            return None
        return int(text) if text.lstrip("-").isdigit() else None

    def wait_exit(self, timeout=10.0):
        return wait_for(lambda: self.exit_status() is not None, timeout) and self.exit_status()

    def stop(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False
            try:
                os.unlink(self.status_file)
            except OSError:
                pass

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def pane_has(t, text, timeout=10.0):
    """Waits (bounded) until the sysop's pane shows text."""
    return wait_for(lambda: text in t.text(), timeout)


class BBSScreen(pyte.Screen):
    """A caller's ANSI terminal as BBS terminal programs behave: ESC[2J clears the
    screen and homes the cursor (and the door's form feed arrives as ESC[2J ESC[H)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


class Caller:
    """A caller on a telnet: (telnet=True) or listen: line. What arrives goes into a
    terminal emulator of `size` (columns, rows; 80x25); `raw` keeps the data bytes as
    received. With `ttype` the caller answers TELNET TERMINAL-TYPE with that name;
    without, it refuses. With `naws` it tells its size by TELNET NAWS (and `resize`
    tells a new one); with `answers` it reports where its cursor is when asked."""

    def __init__(self, port, host="127.0.0.1", telnet=True, ttype=None, size=(COLS, ROWS),
                 naws=False, answers=False):
        self.host, self.port, self.telnet = host, port, telnet
        self.ttype = ttype
        self.naws, self.answers = naws, answers
        self.sock = None
        self.closed = False
        self.raw = bytearray()
        self.options_seen = []      # (command, option) pairs the door sent
        self.screen = BBSScreen(*size)
        self.stream = pyte.Stream(self.screen)
        self._pending = bytearray()  # an unfinished TELNET command

    def connect(self, timeout=10.0):
        def attempt():
            try:
                self.sock = socket.create_connection((self.host, self.port), timeout=1)
                self.sock.setblocking(False)
                return True
            except OSError:
                return False
        return wait_for(attempt, timeout, 0.02)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        if self.telnet:
            data = data.replace(b"\xff", b"\xff\xff")
        self.send_bytes(data)

    def send_bytes(self, data):
        """Bytes exactly as given, in one piece."""
        self.sock.setblocking(True)
        try:
            self.sock.sendall(data)
        except OSError:
            self.closed = True
        finally:
            self.sock.setblocking(False)

    def _answer(self, command, option):
        self.options_seen.append((command, option))
        if command == DO:
            wanted = ((OPT_BINARY, OPT_SGA) + ((OPT_TTYPE,) if self.ttype else ())
                      + ((OPT_NAWS,) if self.naws else ()))
            reply = WILL if option in wanted else WONT
        elif command == WILL:
            reply = DO if option in (OPT_BINARY, OPT_ECHO, OPT_SGA) else DONT
        else:
            return
        try:
            self.sock.send(bytes([IAC, reply, option]))
        except OSError:
            pass
        if command == DO and option == OPT_NAWS and self.naws:
            self.send_bytes(self._naws_report())

    def _naws_report(self):
        size = struct.pack(">HH", self.screen.columns, self.screen.lines)
        return bytes([IAC, SB, OPT_NAWS]) + size.replace(b"\xff", b"\xff\xff") + bytes([IAC, SE])

    def resize(self, columns, rows):
        """The caller's window changes: the emulator takes the new size, and the door is
        told by TELNET NAWS."""
        self.screen.resize(rows, columns)
        self.send_bytes(self._naws_report())

    def _decode(self, data):
        """Takes TELNET commands out; returns the data bytes."""
        buf = self._pending + data
        out = bytearray()
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            cmd = buf[i + 1]
            if cmd == IAC:
                out.append(IAC)
                i += 2
            elif cmd in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    break
                self._answer(cmd, buf[i + 2])
                i += 3
            elif cmd == SB:
                end = buf.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    break
                if self.ttype and buf[i + 2:end] == bytes([OPT_TTYPE, 1]):   # SEND
                    self.send_bytes(bytes([IAC, SB, OPT_TTYPE, 0]) + self.ttype.encode()
                                    + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2
        self._pending = bytearray(buf[i:])
        return bytes(out)

    def pump(self, timeout=0.05):
        """Reads what has arrived (waiting up to timeout for the first bytes)."""
        if self.sock is None or self.closed:
            return 0
        got = 0
        deadline = time.monotonic() + timeout
        while True:
            try:
                chunk = self.sock.recv(65536)
            except BlockingIOError:
                if got or time.monotonic() >= deadline:
                    return got
                time.sleep(0.005)
                continue
            except OSError:
                chunk = b""
            if not chunk:
                self.closed = True
                return got
            got += len(chunk)
            data = self._decode(chunk) if self.telnet else chunk
            self.raw += data
            # A BBS terminal takes form feed as "clear the screen and home the cursor".
            text = data.decode("cp437").replace("\x0c", "\x1b[2J\x1b[H")
            if not self.answers:
                self.stream.feed(text)
                continue
            pieces = text.split("\x1b[6n")
            for n, piece in enumerate(pieces):
                self.stream.feed(piece)
                if n + 1 < len(pieces):
                    self.send("\x1b[%d;%dR" % (self.screen.cursor.y + 1, self.screen.cursor.x + 1))

    def wait_for_text(self, text, timeout=10.0):
        return wait_for(lambda: (self.pump() or True) and text in self.text(), timeout)

    def wait_closed(self, timeout=10.0):
        return wait_for(lambda: (self.pump() or True) and self.closed, timeout)

    def rows(self, first=1, last=None):
        """Screen rows first..last (1-based; the last row of the screen), trailing blanks
        removed."""
        last = self.screen.lines if last is None else last
        return [self.screen.display[r - 1].rstrip() for r in range(first, last + 1)]

    def text(self):
        return "\n".join(self.rows())

    def close(self):
        if self.sock is not None:
            try:
                self.sock.close()
            except OSError:
                pass
            self.sock = None
        self.closed = True


def same_rows(caller, tmux, first=1, last=23):
    """The rows (1-based) where the caller's screen and the sysop's pane differ, as
    (row, caller's text, pane text); empty when they agree."""
    pane = tmux.capture()
    mine = caller.rows(first, last)
    return [(first + i, a, pane[first - 1 + i]) for i, a in enumerate(mine)
            if a != pane[first - 1 + i]]


def wait_same_rows(caller, tmux, first=1, last=23, timeout=10.0):
    """Waits (bounded) until the caller's rows first..last match the pane; returns the
    differences left ([] when they agree)."""
    def agree():
        caller.pump()
        return not same_rows(caller, tmux, first, last)
    wait_for(agree, timeout)
    return same_rows(caller, tmux, first, last)


# ---- Quillet's message files ---------------------------------------------------------

SCRATCH_HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n"
SCRATCH_QUOTE = b" CB> Could the engine compose music?\r\n\r\n"


class Scratch:
    """A directory with the files a BBS leaves for the editor (None: that file absent)."""

    def __init__(self, text=SCRATCH_QUOTE, header=SCRATCH_HEADER):
        self.dir = tempfile.mkdtemp(prefix="quillet-e2e-")
        if text is not None:
            self.write("MSGTMP", text)
        if header is not None:
            self.write("MSGINF", header)

    def write(self, name, data):
        write(os.path.join(self.dir, name), data)

    def read(self, name):
        return read(os.path.join(self.dir, name))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def on_line(scratch, line, width=COLS, height=ROWS):
    """Quillet for a caller on the line value (PORTICO_COM1), the console in tmux (of
    width x height)."""
    env = {"PORTICO_COM1": line, "PORTICO_CONSOLE": "tty"}
    return Tmux([QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                env=env, cwd=scratch.dir, width=width, height=height)


# ---- Doors: a caller that sends raw bytes, the door in the console, colours ----------

PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]   # ANSI colour number -> PC colour index


class BbsCaller(Caller):
    def send_raw(self, data):
        """Bytes exactly as given (no IAC doubling), in one piece: answers to the door's
        options sent in between could land inside a subnegotiation of ours."""
        self.send_bytes(data)
        self.pump(0)


class Door(Tmux):
    """The door in the sysop's tmux console with a TELNET line on COMn. Without a
    directory of the test's own it runs in an empty one, and never with the BBS
    directories or node of the environment the tests run in."""

    def __init__(self, binary, port, args=(), cwd=None, com=1):
        self.scratch = None if cwd else tempfile.mkdtemp(prefix="door-e2e-")
        unset = [a for name in ("RA", "QUICK", "PCB", "BBS", "TASK") for a in ("-u", name)]
        super().__init__(["env"] + unset + [binary] + list(args), cwd=cwd or self.scratch,
                         env={"PORTICO_COM%d" % com: "telnet:127.0.0.1:%d" % port,
                              "PORTICO_CONSOLE": "tty"})

    def stop(self):
        super().stop()
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None



def pane_cells(t, rows=23):
    """The sysop's rows as (character, foreground 0-15 or None for a blank, background)
    cells, read from tmux's SGR output (the colour state runs on from row to row)."""
    fg, bold, bg, cells = 7, 0, 0, []
    for line in t.capture(escapes=True)[:rows]:
        row, i = [], 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                for p in [int(x) if x else 0 for x in m.group(1).split(";")]:
                    if p == 0:
                        fg, bold, bg = 7, 0, 0
                    elif p == 1:
                        bold = 8
                    elif p == 22:
                        bold = 0
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = ANSI_TO_PC[p % 10] | (8 if p >= 90 else 0)
                    elif p == 39:
                        fg = 7
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = ANSI_TO_PC[p % 10]
                    elif p == 49:
                        bg = 0
                i += m.end()
                continue
            row.append((line[i], fg | bold if line[i] != " " else None, bg))
            i += 1
        cells.append((row + [(" ", None, 0)] * 80)[:80])
    return cells


def caller_cells(c, rows=23):
    """The caller's rows in the same form as pane_cells."""
    def colour(name, default):
        return PC_COLOURS.index(name) if name in PC_COLOURS else default
    cells = []
    for y in range(rows):
        line = c.screen.buffer[y]
        row = []
        for x in range(80):
            ch = line[x]
            fg = colour(ch.fg, 7) | (8 if ch.bold else 0)
            row.append((ch.data, fg if ch.data != " " else None, colour(ch.bg, 0)))
        cells.append(row)
    return cells


def screens_differ(c, t, rows=23):
    """Waits (bounded) until the caller's rows 1..rows equal the sysop's in text, then
    compares every cell's colour. Returns the differences: ("text", row, caller's, pane's)
    or ("colour", row, column, caller's cell, pane's cell); empty when they agree."""
    diff = wait_same_rows(c, t, 1, rows, timeout=5.0)
    if diff:
        return [("text",) + d for d in diff]
    mine, pane = caller_cells(c, rows), pane_cells(t, rows)
    return [("colour", y + 1, x + 1, mine[y][x], pane[y][x])
            for y in range(rows) for x in range(80) if mine[y][x] != pane[y][x]]


# ---- What a BBS does around its message editor ----------------------------------------

HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nOn the engine\r\n42\r\nGeneral chat\r\nNO\r\n"
QUOTE = b" CB> Could the engine compose music?\r\n"

# The BBS's side: copy the drop files it made into the node directory, change to the
# message directory, run the editor with the node directory and node number, and keep
# the errorlevel for the batch file that follows.
# The door is told the node directory, or the drop file itself when the sysop names it.
LAUNCHER = """#!/bin/sh
spool=$1 node_dir=$2 msg_dir=$3 node=$4 quillet=$5 log=$6 drop_file=$7
mkdir -p "$node_dir" && cp -p "$spool"/* "$node_dir"/ || exit 90
cd "$msg_dir" || exit 91
"$quillet" -D "$node_dir${drop_file:+/$drop_file}" -N "$node"
level=$?
echo "errorlevel $level" > "$log"
exit $level
"""


def dos(lines):
    """Text lines as a DOS file: CR LF after each."""
    return b"".join((l if isinstance(l, bytes) else l.encode("cp437")) + b"\r\n" for l in lines)


def replaced(lines, changes):
    """The lines with some (1-based line number -> text) replaced."""
    out = list(lines)
    for number, text in changes.items():
        out[number - 1] = text
    return out


class Board:
    """One BBS node: a spool of drop files, the node directory the launcher fills, the
    message directory with MSGINF and MSGTMP, and the launcher."""

    def __init__(self, quillet, node=1, drop_file=""):
        self.root = tempfile.mkdtemp(prefix="bbs-e2e-")
        self.spool = os.path.join(self.root, "spool")
        self.node_dir = os.path.join(self.root, "node%d" % node)
        self.msg_dir = os.path.join(self.root, "msgs")
        self.log = os.path.join(self.root, "errorlevel.log")
        self.node = node
        self.quillet = quillet
        self.drop_file = drop_file
        for d in (self.spool, self.msg_dir):
            os.mkdir(d)
        self.launcher = os.path.join(self.root, "bbs.sh")
        with open(self.launcher, "w") as f:
            f.write(LAUNCHER)
        os.chmod(self.launcher, 0o755)
        self.write_msg("MSGINF", HEADER)
        self.write_msg("MSGTMP", QUOTE)

    def drop(self, name, data, age=0):
        """A drop file written `age` seconds ago."""
        path = os.path.join(self.spool, name)
        with open(path, "wb") as f:
            f.write(data)
        when = time.time() - age
        os.utime(path, (when, when))

    def write_msg(self, name, data):
        with open(os.path.join(self.msg_dir, name), "wb") as f:
            f.write(data)

    def msg(self, name):
        return read(os.path.join(self.msg_dir, name))

    def node_file(self, name):
        return read(os.path.join(self.node_dir, name))

    def node_names(self):
        try:
            return sorted(os.listdir(self.node_dir))
        except OSError:
            return []

    def errorlevel(self):
        text = read(self.log)
        if not text or not text.startswith(b"errorlevel "):
            return None
        return int(text.split()[1])

    def command(self):
        return " ".join(shlex.quote(a) for a in (
            self.launcher, self.spool, self.node_dir, self.msg_dir, str(self.node),
            self.quillet, self.log, self.drop_file))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


# ---- The text formats, as the boards write them ---------------------------------------

def dorinfo(com="COM1", speed="38400 BAUD,N,8,1", minutes=33):
    return ["Analytical Engine BBS", "CHARLES", "BABBAGE", com, speed, " 0", "ADA",
            "LOVELACE", "london, england", "1", "50", str(minutes)]


CHAIN_TXT = [
    "7", "Countess", "Ada Lovelace", "London", "36", "F", "0.00", "12/21/26", "80", "24",
    "50", "0", "0", "1", "1", "    1980.00", "C:\\BBS\\GEN\\", "C:\\BBS\\DATA\\", "CALLER.LOG",
    "38400", "1", "Analytical Engine BBS", "Engine", "600", "0", "0", "0", "0", "0", "0",
]

SFDOORS_DAT = [
    "7", "Ada Lovelace", "Engine", "ADA", "38400", "1", "33", "720", "C:\\BBS\\", "TRUE",
    "50", "3", "4", "0", "720", "0", "FALSE", "0", "0", "0", "TRUE", "2", "3", "1", "0",
    "0", "0", "0", "10", "20", "555-1234", "London, England",
]

# The 39-line form: RIP and chat flags, the port's IRQ and address, three more raw lines.
SFDOORS_DAT_39 = SFDOORS_DAT + ["1", "FALSE", "FALSE", "0", "4", "1016", "0"]

DOOR_SYS_52 = [
    "COM2:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "ADA LOVELACE", "London, England",
    "555-1234", "555-4321", "ENGINE", "50", "99", "12/21/26", "1980", "33", "GR", "24", "Y",
    "1,2,3", "7", "12/31/27", "7", "X", "3", "4", "0", "9999", "12/10/15", "C:\\BBS\\FILES\\",
    "C:\\BBS\\MSGS\\", "Charles Babbage", "COUNTESS", "02:30", "Y", "N", "N", "N", "7", "0",
    "12:00", "11:15", "32768", "2", "10", "20", "The first programmer", "0", "12",
]

DOOR_SYS_31 = DOOR_SYS_52[:31]

DOOR_SYS_5 = ["Ada Lovelace", "1", "38400", "33", "G"]

CALLINFO_BBS = [
    "Ada Lovelace", "1", "London, England", "50", "33", "COLOR", "ENGINE", "7", "99",
    "12:00", "12/22/26", "0", "0", "0", "0", "0", "555-1234", "12:00", "12/21/26", "0", "0",
    "0", "24", "0", "0", "0", "0", "0", "COM1", "0", "38400",
]

TRIBBS_SYS = [
    "7", "Ada Lovelace", "engine", "50", "N", "Y", "33", "555-1234", "London, England",
    "12/10/15", "1", "1", "38400", "38400", "Y", "Y", "ANALYTICAL ENGINE BBS",
    "CHARLES BABBAGE", "Countess", "N",
]


# ---- EXITINFO.BBS ----------------------------------------------------------------------

def _pstr(buf, offset, text):
    data = text.encode("cp437")
    buf[offset] = len(data)
    buf[offset + 1:offset + 1 + len(data)] = data


def _word(buf, offset, value):
    struct.pack_into("<H", buf, offset, value & 0xFFFF)


def _long(buf, offset, value):
    struct.pack_into("<I", buf, offset, value & 0xFFFFFFFF)


def _pattern(buf, start, end, seed):
    """Bytes the door must keep as they are: a pattern no field would produce."""
    for i in range(start, end):
        buf[i] = (seed + 37 * i) & 0xFF


def word_at(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def exitinfo_basic_record(size=476, time_used=10, limit=60):
    """The basic record (the first 476 bytes of the basic, long and extended forms)."""
    b = bytearray(max(size, 476))
    _word(b, 0x000, 38400)
    _long(b, 0x002, 4321)
    _pstr(b, 0x006, "Charles Babbage")
    _pattern(b, 0x02A, 0x0AA, 11)
    _pstr(b, 0x0AA, "01-01-26")
    for hour in range(24):
        _word(b, 0x0B3 + 2 * hour, hour * 3)
    _pstr(b, 0x0F1, "Ada Lovelace")
    _pstr(b, 0x115, "London, England")
    _pstr(b, 0x12F, "ENGINE")
    _pstr(b, 0x13F, "555-4321")
    _pstr(b, 0x14C, "555-1234")
    _pstr(b, 0x159, "11:15")
    _pstr(b, 0x15F, "12-21-26")
    b[0x168] = 0x08                       # ANSI
    b[0x169:0x16D] = b"\x81\x42\x24\x18"  # flags
    _word(b, 0x171, 12)
    _word(b, 0x175, 50)
    _word(b, 0x177, 99)
    _word(b, 0x179, 3)
    _word(b, 0x17B, 4)
    _word(b, 0x183, time_used)
    _word(b, 0x185, 24)
    _pattern(b, 0x18C, 0x18F, 5)
    _pstr(b, 0x190, "02:30")
    b[0x196] = 20
    _pstr(b, 0x1A4, "12:00")
    _pstr(b, 0x1AA, "12-22-26")
    _word(b, 0x1B3, limit)
    _long(b, 0x1B5, 50)
    _word(b, 0x1BD, 7)
    return b


def exitinfo_basic(size=476, logon_password="LOGON"):
    b = exitinfo_basic_record(size)
    _pstr(b, 0x1C5, "10:00")
    _pstr(b, 0x1CB, logon_password)
    return bytes(b[:size])


def exitinfo_long(size=1000):
    b = exitinfo_basic_record(size)
    b[0x1C6] = 2
    _pstr(b, 0x1C7, "MAIN")
    _pstr(b, 0x1D0, "MESSAGE")
    _pstr(b, 0x27B, "EDITOR")
    _pattern(b, 0x284, 0x2BC, 23)
    b[0x2BD] = 0x5A
    _pattern(b, 0x2BF, size, 31)
    return bytes(b)


def exitinfo_extended():
    b = bytearray(exitinfo_basic(476))
    x = bytearray(1017)
    _pstr(x, 0x002, "MAIN")
    _pstr(x, 0x00B, "MESSAGE")
    x[0x1C4] = 2
    _pstr(x, 0x1C5, "Countess")
    _pstr(x, 0x1E9, "The first programmer")
    _pstr(x, 0x23A, "12-10-15")
    _pattern(x, 0x243, 0x25C, 41)
    _pstr(x, 0x25C, "12-10-15")
    _pstr(x, 0x265, "12-31-27")
    x[0x26E] = 80
    x[0x26F] = 2
    x[0x270] = 3
    x[0x271] = 1
    x[0x2C2] = 1
    x[0x392:0x395] = b"\x1f\x4e\x03"
    _pattern(x, 0x395, 1017, 53)
    return bytes(b + x)


# Where the RemoteAccess 2 record keeps the minutes used today (after six 32-bit counts
# in the block at 0x2B9) and the minutes left.
RA2_TIME_USED = 0x2D1
RA2_TIME_LEFT = 0x50D


def exitinfo_ra2(minutes=33, time_used=10):
    b = bytearray(2363)
    _word(b, 0x000, 38400)
    _long(b, 0x002, 4321)
    _pstr(b, 0x006, "Charles Babbage")
    _pstr(b, 0x02A, "Difference")
    _pstr(b, 0x0AA, "01-01-26")
    for hour in range(24):
        _word(b, 0x0B3 + 2 * hour, hour * 3)
    _pstr(b, 0x0F1, "Ada Lovelace")
    _pstr(b, 0x115, "London, England")
    _pstr(b, 0x12F, "Analytical Society")
    _pstr(b, 0x162, "12 St James's Square")
    _pstr(b, 0x1FB, "Countess")
    _pstr(b, 0x21F, "The first programmer")
    _long(b, 0x270, 0xDEADBEEF)
    _pstr(b, 0x274, "555-4321")
    _pstr(b, 0x284, "555-1234")
    _pstr(b, 0x294, "11:15")
    _pstr(b, 0x29A, "12-21-26")
    b[0x2A3] = 0x08                       # ANSI
    _pattern(b, 0x2A5, 0x2B3, 17)         # flags, credit, pending, messages
    _word(b, 0x2B3, 50)
    _long(b, 0x2B5, 77)
    _long(b, 0x2B9, 99)
    _long(b, 0x2BD, 3)
    _long(b, 0x2C1, 4)
    _word(b, RA2_TIME_USED, time_used)
    _word(b, 0x2D3, 24)
    _word(b, 0x2D6, 1)
    _pattern(b, 0x2D8, 0x2D8 + 200, 29)
    _pstr(b, 0x468, "12-10-15")
    _pstr(b, 0x471, "12-10-15")
    _pstr(b, 0x47A, "12-31-27")
    b[0x483] = 80
    b[0x484] = 1
    _word(b, 0x4AA, 2)
    _word(b, 0x4AC, 3)
    b[0x4AE] = ord("Z")
    b[0x4B2] = 2                          # sex: female
    _pstr(b, 0x4BA, "ENGINE")
    b[0x4E9] = 1
    _pstr(b, 0x4EA, "02:30")
    b[0x4F0] = 20
    _pstr(b, 0x4FE, "12:00")
    _pstr(b, 0x504, "12-22-26")
    _word(b, RA2_TIME_LEFT, minutes)
    _long(b, 0x50F, 50)
    _word(b, 0x513, 7)
    _pstr(b, 0x51B, "10:00")
    _long(b, 0x521, 0x12345678)
    _pstr(b, 0x528, "MAIN")
    b[0x6EA] = 1
    _pattern(b, 0x6EB, 0x7B3, 61)
    b[0x7B3] = 1
    b[0x8D7] = 1                          # the first status line
    _pstr(b, 0x8D8, "MAIN")
    _pattern(b, 0x8E6, 2363, 67)
    return bytes(b)


def with_word(data, offset, value):
    b = bytearray(data)
    _word(b, offset, value)
    return bytes(b)


# ---- Saving under faults ----------------------------------------------------------------

BIG_QUOTE = b"".join(b" CB> %05d the engine weaves algebraic patterns as the loom weaves\r\n" % i
                     for i in range(970))   # 65,960 bytes, 64,990 characters as text
PAGE = 4096
ROOT = os.geteuid() == 0
OTHER_UID = OTHER_GID = 4321
NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def needs_root(why):
    """Marks a test that cannot run without root: skipped, saying why, as another user."""
    return pytest.mark.skipif(not ROOT, reason="needs root " + why)


def temporaries(directory):
    """Names that are not the files themselves: what a save left behind."""
    return sorted(n for n in os.listdir(directory) if re.match(r"^\..+\.[A-Za-z0-9]{6}$", n))


class TmpfsMount:
    """A small tmpfs of its own (root only)."""

    def __init__(self, size_kb):
        self.dir = tempfile.mkdtemp(prefix="quillet-tmpfs-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kb, "tmpfs", self.dir],
                       check=True)

    def free_bytes(self):
        st = os.statvfs(self.dir)
        return st.f_bavail * st.f_frsize

    def fill(self, leave_bytes):
        """Fills the disk but for about leave_bytes (in whole pages)."""
        path = os.path.join(self.dir, "filler")
        with open(path, "wb") as f:
            f.write(b"\0" * max(0, self.free_bytes() - leave_bytes))
        return path

    def remount(self, options):
        subprocess.run(["mount", "-o", "remount," + options, self.dir], check=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # Lazily: a pane's shell that is still ending may have it as its directory.
        subprocess.run(["umount", "-l", self.dir], check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def editor(cwd, args=("-L", "-USERNAME", "Ada", "Lovelace"), prefix=()):
    """Quillet in the sysop's tmux, in local mode unless args say otherwise; prefix runs
    it as another user."""
    command = list(prefix) + [QUILLET] + list(args)
    return Tmux(command, env={"PORTICO_CONSOLE": "tty"}, cwd=cwd)


def open_menu_and(t, key):
    t.send_keys("Escape")
    pane_has(t, "Quillet Menu")
    t.send_keys(key)


def cancel_message(t):
    """Chooses Cancel and, when it asks because the text changed, answers y."""
    open_menu_and(t, "c")
    if pane_has(t, "lose your changes", 5):
        t.send_keys("y")


def send_message(t, typed):
    """Types at the start of the text and chooses Send; the editor ends."""
    if not pane_has(t, EDITING):
        return None
    t.send_keys(typed, literal=True)
    pane_has(t, typed)
    open_menu_and(t, "s")
    return t.wait_exit(15)


def message_files(directory, text=b" CB> Could the engine compose music?\r\n"):
    write(os.path.join(directory, "MSGTMP"), text)
    write(os.path.join(directory, "MSGINF"), HEADER)


def signal_after(pid, sig, delay):
    """Sends sig to pid after delay seconds, from now; joined by the caller."""
    def send():
        try:
            os.kill(pid, sig)
        except (ProcessLookupError, TypeError):
            pass
    timer = threading.Timer(delay, send)
    timer.start()
    return timer


def program_pid(t):
    """The editor's process id while it runs (the child of the pane's shell), else None."""
    pane = t._tmux("display-message", "-p", "-t", "0", "#{pane_pid}", check=False).stdout.strip()
    try:
        with open("/proc/%s/task/%s/children" % (pane, pane)) as f:
            for child in f.read().split():
                with open("/proc/%s/comm" % child) as comm:
                    if comm.read().strip() == "quillet":
                        return int(child)
    except (OSError, ValueError):
        pass
    return None
