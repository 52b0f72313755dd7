"""The caller's lines end to end: line_echo on telnet:, listen: and failing lines,
with the sysop's pane in tmux and the caller's screen in a terminal emulator."""

import os
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402

r = e2e.Results()
binary = os.path.join(e2e.build_dir(), "line_echo")


def door(line_value):
    return e2e.Tmux([binary], env={"PORTICO_COM1": line_value, "PORTICO_CONSOLE": "none"})


# A telnet caller: negotiation, echo, the two screens agree, hanging up ends the door.
port = e2e.free_port()
with door("telnet:127.0.0.1:%d" % port) as t:
    c = e2e.Caller(port)
    r.check("telnet caller connects", c.connect())
    r.check("door greets the caller", c.wait_for_text("line_echo ready"), c.text())
    for want in [(e2e.WILL, e2e.OPT_ECHO), (e2e.WILL, e2e.OPT_SGA),
                 (e2e.WILL, e2e.OPT_BINARY), (e2e.DO, e2e.OPT_BINARY)]:
        r.check("door offers %r" % (want,), want in c.options_seen, c.options_seen)
    c.send("hello, sysop\r\n")
    r.check("echo reaches the caller", c.wait_for_text("hello, sysop"), c.text())
    r.check("echo reaches the pane",
            e2e.wait_for(lambda: "hello, sysop" in t.text()), t.text())
    r.check("CR LF arrives as one CR", b"hello, sysop\r" in c.raw
            and b"hello, sysop\r\n" not in c.raw, bytes(c.raw[-20:]))
    diff = e2e.wait_same_rows(c, t)
    r.check("caller's rows 1-23 match the pane", diff == [], diff)
    c.raw.clear()
    c.send(b"a\xffb\x00c")
    r.check("IAC and NUL pass both ways",
            e2e.wait_for(lambda: (c.pump() or True) and b"a\xffb\x00c" in c.raw), bytes(c.raw))
    c.send("junk\x0cafter the form feed")
    r.check("the caller's terminal clears and homes on a form feed",
            e2e.wait_for(lambda: (c.pump() or True)
                         and c.rows(1, 1)[0] == "after the form feed"
                         and "junk" not in c.text()), c.rows(1, 3))
    c.raw.clear()
    block = bytes((i * 31) & 0x7F | 0x20 for i in range(20000))
    c.send(block)
    r.check("a 20000-byte burst comes back whole and in order",
            e2e.wait_for(lambda: (c.pump() or True) and len(c.raw) >= len(block), 20)
            and bytes(c.raw[:len(block)]) == block, len(c.raw))
    c.close()
    r.check("carrier loss ends the door with 0", t.wait_exit() == 0, t.exit_status())

# Ctrl-D makes the door drop DTR: the caller's connection closes.
port = e2e.free_port()
with door("telnet:127.0.0.1:%d" % port) as t:
    c = e2e.Caller(port)
    c.connect()
    c.wait_for_text("line_echo ready")
    c.send(b"bye\x04")
    r.check("DTR low closes the caller's connection", c.wait_closed(), c.text())
    r.check("output before the hang-up was delivered", b"bye" in c.raw, bytes(c.raw))
    r.check("door exits 3 after hanging up", t.wait_exit() == 3, t.exit_status())

# A raw listen: line passes TELNET-looking bytes untouched.
port = e2e.free_port()
with door("listen:127.0.0.1:%d" % port) as t:
    c = e2e.Caller(port, telnet=False)
    r.check("raw caller connects", c.connect())
    c.wait_for_text("line_echo ready")
    r.check("raw line sends no negotiation", not c.raw.startswith(b"\xff"), bytes(c.raw[:8]))
    c.raw.clear()
    c.send(b"\xff\xfb\x01x\r\n")
    r.check("raw bytes come back unchanged",
            e2e.wait_for(lambda: (c.pump() or True) and b"\xff\xfb\x01x\r\n" in c.raw),
            bytes(c.raw))
    c.close()
    r.check("raw door exits on carrier loss", t.wait_exit() == 0, t.exit_status())

# Lines that cannot be had: the door cannot open its port.
busy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
busy.bind(("127.0.0.1", 0))
busy.listen(1)
failing = [("address in use", "telnet:127.0.0.1:%d" % busy.getsockname()[1], "in use"),
           ("connection refused", "connect:127.0.0.1:%d" % e2e.free_port(), "refused"),
           ("no such device", "tty:/nonexistent/ttyS7", "No such file"),
           ("not a line", "carrier-pigeon", "not a line")]
for name, value, reason in failing:
    with door(value) as t:
        status = t.wait_exit()
        text = t.text()
        r.check(name + ": exit 1", status == 1, status)
        r.check(name + ": the serial port message",
                "Unable to access serial port, cannot continue." in text, text)
        r.check(name + ": one line naming the reason", reason in text, text)
busy.close()

# Standard I/O as the line (a door run with redirected I/O), plain and TELNET.
import subprocess  # noqa: E402


def run_stdio(value, feed, until=None, close_stdout_first=False):
    """Runs line_echo on standard I/O, types `feed`, reads until `until` has come back
    (bounded), then ends the input. Returns (exit status, bytes read)."""
    import select
    env = dict(os.environ, PORTICO_COM1=value, PORTICO_CONSOLE="none")
    p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=env)
    out = b""
    if close_stdout_first:
        p.stdout.close()
    try:
        p.stdin.write(feed)
        p.stdin.flush()
    except OSError:
        pass
    if not close_stdout_first:
        fd = p.stdout.fileno()

        def more():
            nonlocal out
            if select.select([fd], [], [], 0.05)[0]:
                chunk = os.read(fd, 65536)
                out += chunk
                return not chunk
            return False
        e2e.wait_for(lambda: more() or (until is not None and until in out), 10)
    try:
        p.stdin.close()
    except OSError:
        pass
    if not close_stdout_first:
        out += p.stdout.read()
    try:
        status = p.wait(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        status = "hung"
    return status, out


status, out = run_stdio("stdio", b"typed\x00\xff", until=b"typed\x00\xfftyped")
r.check("stdio: echo comes back on standard output", b"typed\x00\xff" in out, out)
r.check("stdio: end of input is carrier loss", status == 0, status)
status, out = run_stdio("stdio,telnet", b"hi\r\n", until=b"hi\rhi\r")
r.check("stdio,telnet: negotiation goes out first", out.startswith(b"\xff\xfb\x01"), out[:6])
r.check("stdio,telnet: CR LF arrives as CR", b"hi\r" in out and b"hi\r\n" not in out, out)
status, out = run_stdio("stdio", b"x" * 5000, close_stdout_first=True)
r.check("stdio: a closed output is carrier loss, not a signal", status == 0, status)

# An inherited connected socket.
door_end, caller_end = socket.socketpair()
env = dict(os.environ, PORTICO_COM1="fd:%d" % door_end.fileno(), PORTICO_CONSOLE="none")
p = subprocess.Popen([binary], pass_fds=[door_end.fileno()], stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=env)
door_end.close()
caller_end.settimeout(10)
got = b""
try:
    while b"ready" not in got:
        chunk = caller_end.recv(4096)
        if not chunk:
            break
        got += chunk
    caller_end.sendall(b"via fd\x04")
    while b"via fd" not in got:
        chunk = caller_end.recv(4096)
        if not chunk:
            break
        got += chunk
except OSError:
    pass
r.check("fd:N: the inherited socket carries the call", b"via fd" in got, got)
try:
    status = p.wait(timeout=20)
except subprocess.TimeoutExpired:
    p.kill()
    status = "hung"
r.check("fd:N: hanging up ends the door with 3", status == 3, status)
caller_end.close()

r.finish()
