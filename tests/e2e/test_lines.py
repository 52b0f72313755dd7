"""The caller's lines end to end: line_echo on telnet:, listen: and failing lines,
with the sysop's pane in tmux and the caller's screen in a terminal emulator."""

import os
import select
import socket
import subprocess

import helpers as e2e

LINE_ECHO = os.path.join(e2e.BUILD, "line_echo")


def door(line_value):
    return e2e.Tmux([LINE_ECHO], env={"PORTICO_COM1": line_value, "PORTICO_CONSOLE": "none"})


def test_telnet_caller():
    """A telnet caller: negotiation, echo, the two screens agree, hanging up ends the door."""
    port = e2e.free_port()
    with door("telnet:127.0.0.1:%d" % port) as t:
        c = e2e.Caller(port)
        assert c.connect(), "telnet caller connects"
        assert c.wait_for_text("line_echo ready"), "door greets the caller: %s" % (c.text(),)
        for want in [(e2e.WILL, e2e.OPT_ECHO), (e2e.WILL, e2e.OPT_SGA),
                     (e2e.WILL, e2e.OPT_BINARY), (e2e.DO, e2e.OPT_BINARY)]:
            assert want in c.options_seen, "door offers %r: %s" % (want, c.options_seen)
        c.send("hello, sysop\r\n")
        assert c.wait_for_text("hello, sysop"), "echo reaches the caller: %s" % (c.text(),)
        assert e2e.wait_for(lambda: "hello, sysop" in t.text()), \
            "echo reaches the pane: %s" % (t.text(),)
        assert (b"hello, sysop\r" in c.raw
                and b"hello, sysop\r\n" not in c.raw), \
            "CR LF arrives as one CR: %s" % (bytes(c.raw[-20:]),)
        diff = e2e.wait_same_rows(c, t)
        assert diff == [], "caller's rows 1-23 match the pane: %s" % (diff,)
        c.raw.clear()
        c.send(b"a\xffb\x00c")
        assert e2e.wait_for(lambda: (c.pump() or True) and b"a\xffb\x00c" in c.raw), \
            "IAC and NUL pass both ways: %s" % (bytes(c.raw),)
        c.send("junk\x0cafter the form feed")
        assert (e2e.wait_for(lambda: (c.pump() or True)
                             and c.rows(1, 1)[0] == "after the form feed"
                             and "junk" not in c.text())), \
            "the caller's terminal clears and homes on a form feed: %s" % (c.rows(1, 3),)
        c.raw.clear()
        block = bytes((i * 31) & 0x7F | 0x20 for i in range(20000))
        c.send(block)
        assert (e2e.wait_for(lambda: (c.pump() or True) and len(c.raw) >= len(block), 20)
                and bytes(c.raw[:len(block)]) == block), \
            "a 20000-byte burst comes back whole and in order: %s" % (len(c.raw),)
        c.close()
        assert t.wait_exit() == 0, "carrier loss ends the door with 0: %s" % (t.exit_status(),)


def test_dtr_low_hangs_up():
    """Ctrl-D makes the door drop DTR: the caller's connection closes."""
    port = e2e.free_port()
    with door("telnet:127.0.0.1:%d" % port) as t:
        c = e2e.Caller(port)
        c.connect()
        c.wait_for_text("line_echo ready")
        c.send(b"bye\x04")
        assert c.wait_closed(), "DTR low closes the caller's connection: %s" % (c.text(),)
        assert b"bye" in c.raw, "output before the hang-up was delivered: %s" % (bytes(c.raw),)
        assert t.wait_exit() == 3, "door exits 3 after hanging up: %s" % (t.exit_status(),)


def test_raw_listen_line():
    """A raw listen: line passes TELNET-looking bytes untouched."""
    port = e2e.free_port()
    with door("listen:127.0.0.1:%d" % port) as t:
        c = e2e.Caller(port, telnet=False)
        assert c.connect(), "raw caller connects"
        c.wait_for_text("line_echo ready")
        assert not c.raw.startswith(b"\xff"), "raw line sends no negotiation: %s" % (bytes(c.raw[:8]),)
        c.raw.clear()
        c.send(b"\xff\xfb\x01x\r\n")
        assert e2e.wait_for(lambda: (c.pump() or True) and b"\xff\xfb\x01x\r\n" in c.raw), \
            "raw bytes come back unchanged: %s" % (bytes(c.raw),)
        c.close()
        assert t.wait_exit() == 0, "raw door exits on carrier loss: %s" % (t.exit_status(),)


def test_lines_that_cannot_be_opened():
    """Lines that cannot be had: the door cannot open its port."""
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
            assert status == 1, name + ": exit 1: %s" % (status,)
            assert "Unable to access serial port, cannot continue." in text, \
                name + ": the serial port message: %s" % (text,)
            assert reason in text, name + ": one line naming the reason: %s" % (text,)
    busy.close()


def run_stdio(value, feed, until=None, close_stdout_first=False):
    """Runs line_echo on standard I/O, types `feed`, reads until `until` has come back
    (bounded), then ends the input. Returns (exit status, bytes read)."""
    env = dict(os.environ, PORTICO_COM1=value, PORTICO_CONSOLE="none")
    p = subprocess.Popen([LINE_ECHO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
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


def test_stdio_line():
    """Standard I/O as the line (a door run with redirected I/O), plain and TELNET."""
    status, out = run_stdio("stdio", b"typed\x00\xff", until=b"typed\x00\xfftyped")
    assert b"typed\x00\xff" in out, "stdio: echo comes back on standard output: %s" % (out,)
    assert status == 0, "stdio: end of input is carrier loss: %s" % (status,)
    status, out = run_stdio("stdio,telnet", b"hi\r\n", until=b"hi\rhi\r")
    assert out.startswith(b"\xff\xfb\x01"), "stdio,telnet: negotiation goes out first: %s" % (out[:6],)
    assert b"hi\r" in out and b"hi\r\n" not in out, "stdio,telnet: CR LF arrives as CR: %s" % (out,)
    status, out = run_stdio("stdio", b"x" * 5000, close_stdout_first=True)
    assert status == 0, "stdio: a closed output is carrier loss, not a signal: %s" % (status,)


def test_inherited_socket():
    """An inherited connected socket."""
    door_end, caller_end = socket.socketpair()
    env = dict(os.environ, PORTICO_COM1="fd:%d" % door_end.fileno(), PORTICO_CONSOLE="none")
    p = subprocess.Popen([LINE_ECHO], pass_fds=[door_end.fileno()], stdout=subprocess.DEVNULL,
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
    assert b"via fd" in got, "fd:N: the inherited socket carries the call: %s" % (got,)
    try:
        status = p.wait(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        status = "hung"
    assert status == 3, "fd:N: hanging up ends the door with 3: %s" % (status,)
    caller_end.close()


