"""Find, replace, undo and the character window end to end with the real Quillet: the
distribution's telnet client in a UTF-8 tmux pane sees the window's characters as
Unicode and the sysop's pane character for character; a BBS terminal gets the code page
437 bytes; the message stores code page 437."""

from portico_e2e import Caller, Results, Tmux, free_port, listening, wait_for
from quillet_e2e import Scratch, on_line

results = Results()


def panes_differ(caller, sysop):
    """Rows 1-23 where the two panes differ."""
    mine, theirs = caller.capture(), sysop.capture()
    return [(row + 1, mine[row], theirs[row]) for row in range(23) if mine[row] != theirs[row]]


def rows_differ(caller, sysop):
    """Rows 1-23 where the BBS caller's screen and the sysop's pane differ; character 255
    (no-break space) is a blank on both."""
    caller.pump()
    mine = [row.replace("\u00a0", " ").rstrip() for row in caller.rows(1, 23)]
    pane = sysop.capture()
    return [(row + 1, mine[row], pane[row]) for row in range(23) if mine[row] != pane[row]]


def wait_rows_agree(caller, sysop, timeout=10.0):
    wait_for(lambda: not rows_differ(caller, sysop), timeout)
    return rows_differ(caller, sysop)


def wait_panes_agree(caller, sysop, timeout=10.0):
    wait_for(lambda: not panes_differ(caller, sysop), timeout)
    return panes_differ(caller, sysop)


def test_a_utf8_caller_finds_replaces_undoes_and_picks():
    port = free_port()
    with Scratch(text=b"The cat sat on the mat.\r\n") as scratch, \
            on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        results.check("utf8: the door listens", wait_for(lambda: listening(port)))
        with Tmux("telnet 127.0.0.1 %d" % port,
                  env={"LANG": "C.UTF-8", "TERM": "xterm-256color"}) as caller:
            results.check("utf8: the caller sees the header",
                          wait_for(lambda: "[ESC] for Quillet menu" in caller.text()), caller.text())

            def step(name, keys, shown):
                for key in keys:
                    if key.startswith("="):
                        caller.send_keys(key[1:], literal=True)
                    else:
                        caller.send_keys(key)
                results.check("utf8: " + name, wait_for(lambda: shown(caller.text())), caller.text())
                diff = wait_panes_agree(caller, sysop)
                results.check("utf8: " + name + ": both screens agree", diff == [], diff[:3])

            step("the character window opens", ["C-p"], lambda t: "Any character" in t)
            results.check("utf8: its characters are their Unicode forms",
                          "\u00e9" in caller.text() and "\u2591" in caller.text() and "\u03b1" in caller.text(),
                          caller.text())
            step("a number picks, Enter types it", ["=130", "Enter"],
                 lambda t: "Any character" not in t and "\u00e9The cat" in t)
            step("find asks on the separator row", ["C-f"], lambda t: "Find:" in t.split("\n")[5])
            step("the match is shown", ["=MAT", "Enter"], lambda t: "Find:" not in t)
            step("replace asks at the match", ["C-r", "=cat", "Enter", "=dog", "Enter"],
                 lambda t: "Replace? [Y]es [N]o [A]ll [Q]uit" in t)
            step("all are replaced and told", ["a"], lambda t: "1 replaced." in t)
            step("the notice goes", ["Enter"], lambda t: "dog" in t and "replaced" not in t)
            step("undo takes the replacement back", ["C-u"], lambda t: "The cat sat" in t)
            step("redo puts it again", ["C-o"], lambda t: "The dog sat" in t)
            step("and undo once more", ["C-u"], lambda t: "The cat sat" in t)
            step("the menu", ["Escape"], lambda t: "Quillet Menu" in t)
            caller.send_keys("s")
            results.check("utf8: sent with errorlevel 0", sysop.wait_exit() == 0, sysop.exit_status())
        text = scratch.read("MSGTMP") or b""
        results.check("utf8: the message stores code page 437",
                      text == b"\x82The cat sat on the mat.\r\n", text)


def test_a_bbs_caller_gets_the_bytes():
    port = free_port()
    with Scratch(text=b"Hello\r\n") as scratch, on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        caller = Caller(port, ttype="ansi-bbs")
        caller.connect()
        caller.wait_for_text("[ESC] for Quillet menu")
        start = len(caller.raw)
        caller.send("\x10")
        caller.wait_for_text("Any character")
        diff = wait_rows_agree(caller, sysop)
        results.check("bbs: the window is the sysop's", diff == [], diff[:3])
        window = bytes(caller.raw[start:])
        results.check("bbs: code page 437 bytes, no UTF-8",
                      b"\x82" in window and b"\xe0" in window and "\u00e9".encode() not in window, window[:120])
        caller.send("\x1b[C\x1b[B\r")          # Right, Down, Enter: 128 + 1 + 16
        wait_for(lambda: (caller.pump() or True) and "Any character" not in caller.text())
        diff = wait_rows_agree(caller, sysop)
        results.check("bbs: the window is gone on both screens", diff == [], diff[:3])
        caller.send("\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("s")
        results.check("bbs: sent", sysop.wait_exit() == 0, sysop.exit_status())
        caller.close()
        text = scratch.read("MSGTMP") or b""
        results.check("bbs: the picked character is stored", text.startswith(b"\x91Hello"), text)


test_a_utf8_caller_finds_replaces_undoes_and_picks()
test_a_bbs_caller_gets_the_bytes()
results.finish()
