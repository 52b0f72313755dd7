"""Shared pieces of the end-to-end tests.

A door runs in a private tmux server (the sysop's 80x25 terminal); a caller connects
over TCP to its telnet: or listen: line and everything the caller receives is fed
into an independent terminal emulator, so the caller's screen can be set against the
sysop's pane. Every wait is bounded; nothing asserts a duration.
"""

import atexit
import os
import random
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import uuid

try:
    import pyte
except ImportError:  # an interpreter that does not see the Debian packages
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

COLS, ROWS = 80, 25

# Quillet keeps callers' drafts under XDG_STATE_HOME: the doors the tests run keep theirs
# in a directory of this run's own, never in the home of whoever runs the tests.
STATE_HOME = tempfile.mkdtemp(prefix="portico-e2e-state-")
os.environ["XDG_STATE_HOME"] = STATE_HOME
atexit.register(shutil.rmtree, STATE_HOME, True)

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
OPT_BINARY, OPT_ECHO, OPT_SGA, OPT_TTYPE = 0, 1, 3, 24


def wait_for(condition, timeout=10.0, interval=0.02):
    """Calls condition() until it returns something true or the time is up; returns
    the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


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


def build_dir():
    return os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")


class Results:
    """Counts checks and prints the closing "N passed, M failed" line."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok   " + name)
        else:
            self.failed += 1
            print("FAIL " + name + (": " + str(detail) if detail else ""))
        sys.stdout.flush()
        return ok

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)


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


class BBSScreen(pyte.Screen):
    """A caller's ANSI terminal as BBS terminal programs behave: ESC[2J clears the
    screen and homes the cursor (and the door's form feed arrives as ESC[2J ESC[H)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


class Caller:
    """A caller on a telnet: (telnet=True) or listen: line. What arrives goes into an
    80x25 terminal emulator; `raw` keeps the data bytes as received. With `ttype` the
    caller answers TELNET TERMINAL-TYPE with that name; without, it refuses."""

    def __init__(self, port, host="127.0.0.1", telnet=True, ttype=None):
        self.host, self.port, self.telnet = host, port, telnet
        self.ttype = ttype
        self.sock = None
        self.closed = False
        self.raw = bytearray()
        self.options_seen = []      # (command, option) pairs the door sent
        self.screen = BBSScreen(COLS, ROWS)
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
            wanted = (OPT_BINARY, OPT_SGA) + ((OPT_TTYPE,) if self.ttype else ())
            reply = WILL if option in wanted else WONT
        elif command == WILL:
            reply = DO if option in (OPT_BINARY, OPT_ECHO, OPT_SGA) else DONT
        else:
            return
        try:
            self.sock.send(bytes([IAC, reply, option]))
        except OSError:
            pass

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
            self.stream.feed(data.decode("cp437").replace("\x0c", "\x1b[2J\x1b[H"))

    def wait_for_text(self, text, timeout=10.0):
        return wait_for(lambda: (self.pump() or True) and text in self.text(), timeout)

    def wait_closed(self, timeout=10.0):
        return wait_for(lambda: (self.pump() or True) and self.closed, timeout)

    def rows(self, first=1, last=ROWS):
        """Screen rows first..last (1-based), trailing blanks removed."""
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
