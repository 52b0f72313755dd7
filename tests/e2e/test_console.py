"""The sysop's console end to end: console_probe runs in a tmux pane, draws a known
screen through the local screen driver and records the keys it reads. The pane must show
every code page 437 glyph, every colour pair, the framed window and the cursor where the
probe put them; the keys tmux sends must arrive as BIOS codes with their shift state; and
the terminal must be given back (main screen, same stty settings) after a normal exit and
after SIGTERM.
"""
import os
import re
import shutil
import subprocess
import tempfile

import pytest

import helpers as e2e
from helpers import wait_for

PROBE = os.path.join(e2e.BUILD, "console_probe")
SOCKET = None   # each test's own tmux server


@pytest.fixture
def work(request):
    """A directory of the test's own and a tmux server for its probe."""
    global SOCKET
    assert os.path.exists(PROBE) and shutil.which("tmux") is not None, \
        "console_probe or tmux missing"
    SOCKET = "quillet-console-%d-%s" % (os.getpid(), request.node.name)
    directory = tempfile.mkdtemp(prefix="console-e2e-")
    yield directory
    tmux("kill-server")
    shutil.rmtree(directory, ignore_errors=True)


def tmux(*args, check_rc=False):
    result = subprocess.run(["tmux", "-L", SOCKET] + list(args), capture_output=True,
                            text=True, timeout=10)
    if check_rc and result.returncode != 0:
        raise RuntimeError("tmux %s: %s" % (" ".join(args), result.stderr))
    return result.stdout


# ---- What the screen must show ---------------------------------------------------------

CONTROL_GLYPHS = (" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642"
                  "\u2640\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8"
                  "\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def glyph(code):
    if code < 32:
        return CONTROL_GLYPHS[code]
    if code == 127:
        return "\u2302"
    if code == 255:
        return " "
    return bytes([code]).decode("cp437")


# PC colour bits are blue, green, red; the terminal's order is red, green, blue.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def expected_colours(attribute):
    fg = PC_TO_ANSI[attribute & 7] + (8 if attribute & 8 else 0)
    bg = PC_TO_ANSI[(attribute >> 4) & 7]
    return (fg, bg, bool(attribute & 0x80))


SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_screen(text):
    """capture-pane -e output: per row, a list of (character, fg, bg, blink). The colours
    carry on from one row to the next, as the capture only sends changes."""
    screen = []
    cells = []
    fg, bg, blink = None, None, False
    line = text
    pos = 0
    while pos < len(line):
        if line[pos] == "\n":
            screen.append(cells)
            cells = []
            pos += 1
            continue
        match = SGR.match(line, pos)
        if match:
            params = [int(p) if p else 0 for p in re.split("[;:]", match.group(1))] or [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, blink = None, None, False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p - 40
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = params[i + 2]
                    else:
                        bg = params[i + 2]
                    i += 2
                i += 1
            pos = match.end()
            continue
        if line[pos] == "\x1b":  # some other sequence: skip it
            other = re.compile(r"\x1b\[[0-9;:?]*[A-Za-z]").match(line, pos)
            pos = other.end() if other else pos + 1
            continue
        cells.append((line[pos], fg, bg, blink))
        pos += 1
    screen.append(cells)
    return screen


# ---- Running the probe -----------------------------------------------------------------

def start_probe(work, width=80, height=25, console="tty", extra_env="", probe_args=""):
    config = os.path.join(work, "tmux.conf")
    with open(config, "w") as f:
        f.write("set -g status off\nset -g escape-time 0\n")
    inner = "echo \\$\\$ > pid; exec '%s' keys %s" % (PROBE, probe_args)
    script = ("cd '%s' && stty -g > before; sh -c \"%s\"; echo $? > rc; stty -g > after; "
              "echo PROBE-ENDED; sleep 60" % (work, inner))
    env = "env -u PORTICO_CONSOLE TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 %s" % extra_env
    if console is not None:
        env += " PORTICO_CONSOLE=%s" % console
    tmux("-f", config, "new-session", "-d", "-x", str(width), "-y", str(height),
         "%s sh -c '%s'" % (env, script.replace("'", "'\"'\"'")), check_rc=True)


def read(work, name):
    try:
        with open(os.path.join(work, name)) as f:
            return f.read()
    except OSError:
        return ""


def key_lines(work):
    return [line for line in read(work, "keys").splitlines() if line and line != "ready"]


def pane_rows():
    return tmux("capture-pane", "-p").split("\n")


def wait_ended(work):
    return wait_for(lambda: read(work, "rc").strip() != "" and "PROBE-ENDED" in tmux("capture-pane", "-p"))


def check_restored(label, work, rc):
    assert read(work, "rc").strip() == rc, \
        "%s: the probe ended with %s: rc=%r" % (label, rc, read(work, "rc"))
    assert read(work, "before") == read(work, "after") and read(work, "before") != "", \
        "%s: stty settings as before: %r vs %r" % (label, read(work, "before"), read(work, "after"))
    assert tmux("display-message", "-p", "#{alternate_on}").strip() == "0", \
        label + ": alternate screen left"
    assert tmux("display-message", "-p", "#{cursor_flag}").strip() == "1", label + ": cursor shown"


def test_full_screen(work):
    start_probe(work)
    ready = wait_for(lambda: "Ready." in tmux("capture-pane", "-p"))
    assert ready, "the probe draws its screen: %s" % (tmux("capture-pane", "-p"),)
    assert tmux("display-message", "-p", "#{pane_width}x#{pane_height}").strip() == "80x25", \
        "the pane is 80 x 25"
    assert tmux("display-message", "-p", "#{alternate_on}").strip() == "1", \
        "the door runs in the alternate screen"

    rows = pane_rows()
    for r in range(8):
        want = "".join(glyph(r * 32 + i) for i in range(32))
        got = rows[r][:32].ljust(32)
        assert got == want, "glyphs %d-%d: %r != %r" % (r * 32, r * 32 + 31, got, want)

    coloured = parse_screen(tmux("capture-pane", "-e", "-p"))
    wrong = []
    for r in range(16):
        cells = coloured[r]
        for k in range(16):
            attribute = r * 16 + k
            cell = cells[40 + k] if len(cells) > 40 + k else None
            if cell is None or cell[0] != "x" or cell[1:] != expected_colours(attribute):
                wrong.append((hex(attribute), cell))
    assert not wrong, "all 256 colour pairs: %s" % (wrong[:8],)

    top = "\u2553" + "\u2500" * 10 + " Probe " + "\u2500" * 10 + "\u2556"
    side = "\u2551" + " " * 27 + "\u2551"
    bottom = "\u2559" + "\u2500" * 27 + "\u255C"
    window_ok = (rows[17][1:30] == top and rows[18][1:30] == side and
                 rows[19][1:30] == "\u2551 Ready." + " " * 20 + "\u2551" and
                 rows[20][1:30] == side and rows[21][1:30] == bottom)
    assert window_ok, "the framed window: %s" % ("\n".join(rows[17:22]),)
    frame = coloured[17]
    assert len(frame) > 14 and frame[1][1:] == (15, 4, False) and frame[13][1:] == (11, 4, False), \
        "window border and title colours: %s" % (frame[:16],)
    assert tmux("display-message", "-p", "#{cursor_x} #{cursor_y} #{cursor_flag}").strip() == "59 19 1", \
        "the hardware cursor at column 60, row 20"

    sent = [("F1", "3B00 00"), ("M-c", "2E00 08"), ("Up", "4800 00"), ("S-Up", "4800 02"),
            ("NPage", "5100 00"), ("DC", "5300 00"), ("Escape", "011B 00"), ("a", "1E61 00"),
            ("C-a", "1E01 00"), ("Enter", "1C0D 00")]
    for n, (key, want) in enumerate(sent, 1):
        tmux("send-keys", key)
        # One at a time: a lone ESC must not run into the next key.
        wait_for(lambda: len(key_lines(work)) >= n)
        lines = key_lines(work)
        got = lines[n - 1] if len(lines) >= n else None
        assert got == want, "key %s: got %r, want %r" % (key, got, want)

    tmux("send-keys", "q")
    assert wait_ended(work), "normal exit"
    check_restored("normal exit", work, "0")


def ended_by_signal(work, name, number):
    start_probe(work)
    ready = wait_for(lambda: "Ready." in tmux("capture-pane", "-p"))
    assert ready, name + " run: the probe draws its screen"
    pid = wait_for(lambda: read(work, "pid").strip())
    if not pid:
        return
    os.kill(int(pid), number)
    assert wait_ended(work), name + " ends the probe"
    check_restored(name, work, str(128 + number))


def test_sigterm(work):
    ended_by_signal(work, "SIGTERM", 15)


def test_sighup(work):
    ended_by_signal(work, "SIGHUP", 1)


def test_small_terminal(work):
    start_probe(work, width=60, height=20)
    ready = wait_for(lambda: "xxxxxxxxxxxxxxxx" in tmux("capture-pane", "-p"))
    assert ready, "a 60 x 20 terminal shows what fits"
    rows = pane_rows()
    assert rows[1][:32] == "".join(glyph(32 + i) for i in range(32)), \
        "small terminal: glyph rows: %s" % (rows[1],)
    assert rows[17][1:30].startswith("\u2553" + "\u2500" * 10 + " Probe"), \
        "small terminal: window top: %s" % (rows[17],)
    assert all(len(row) <= 60 for row in rows), "small terminal: nothing wraps"
    # Made bigger, the console draws the part that was cut off.
    tmux("resize-window", "-x", "80", "-y", "25")
    bottom = "\u2559" + "\u2500" * 27 + "\u255C"
    grown = wait_for(lambda: len(pane_rows()) > 21 and pane_rows()[21][1:30] == bottom)
    assert grown, \
        "small terminal: grown, the whole screen shows: %s" % ("\n".join(pane_rows()),)
    tmux("send-keys", "q")
    assert wait_ended(work), "small terminal: keys still read and exit"
    check_restored("small terminal", work, "0")


def without_console(label, work, console, extra_env="", probe_args=""):
    start_probe(work, console=console, extra_env=extra_env, probe_args=probe_args)
    pid = wait_for(lambda: read(work, "pid").strip())
    started = wait_for(lambda: "ready" in read(work, "keys"))
    assert pid and started, label + ": the probe runs"
    # The terminal stays as it was, echoing what is typed: once a key's echo is in the
    # pane, the pane has shown whatever the probe sent before it.
    tmux("send-keys", "q")
    echoed = wait_for(lambda: "q" in [row.strip() for row in pane_rows()])
    assert (echoed and "Ready." not in tmux("capture-pane", "-p") and
            tmux("display-message", "-p", "#{alternate_on}").strip() == "0"), \
        label + ": nothing is drawn: %s" % (tmux("capture-pane", "-p"),)
    assert read(work, "rc").strip() == "", label + ": no local keys"
    if pid:
        os.kill(int(pid), 15)
    wait_ended(work)


def test_no_console(work):
    without_console("PORTICO_CONSOLE=none", work, "none")


def test_line_on_terminal(work):
    # By default the console is off when the caller's line is this very terminal.
    without_console("line on the terminal", work, None, "PORTICO_COM1=stdio")


def test_line_handle_on_terminal(work):
    # The line's owner says its handle (standard input here) is the terminal.
    without_console("line handle on the terminal", work, None, probe_args="0")


def test_default_console(work):
    start_probe(work, console=None)
    assert wait_for(lambda: "Ready." in tmux("capture-pane", "-p")), \
        "by default a terminal gets the console"
    tmux("send-keys", "q")
    assert wait_ended(work), "default console: exit"
    check_restored("default console", work, "0")
