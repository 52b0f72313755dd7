"""Find, replace, undo and the character window end to end with the real Quillet: the
distribution's telnet client in a UTF-8 tmux pane sees the window's characters as
Unicode and the sysop's pane cell for cell, colours included; a BBS terminal gets the
code page 437 bytes and its screen, rebuilt by an independent emulator, is the sysop's;
the message stores code page 437."""

from helpers import (Caller, Scratch, Tmux, caller_cells, free_port, listening, on_line, pane_cells,
                     screens_differ, wait_for)


def panes_differ(caller, sysop):
    """Cells of rows 1-23 where the two panes differ: the characters everywhere, the
    colours in the editing area (rows 7-23), where the windows and the match are. (A
    row the header clears in colour reads back from a tmux pane without it.)"""
    mine, theirs = pane_cells(caller), pane_cells(sysop)
    return [(y + 1, x + 1, mine[y][x], theirs[y][x]) for y in range(23) for x in range(80)
            if mine[y][x][0] != theirs[y][x][0] or (y >= 6 and mine[y][x] != theirs[y][x])]


def test_a_utf8_caller_finds_replaces_undoes_and_picks():
    port = free_port()
    with Scratch(text=b"The cat sat on the mat.\r\n") as scratch, \
            on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        assert wait_for(lambda: listening(port)), "the door listens"
        with Tmux("telnet 127.0.0.1 %d" % port, env={"LANG": "C.UTF-8", "TERM": "xterm-256color"}) as caller:
            assert wait_for(lambda: "[ESC] for Quillet menu" in caller.text()), caller.text()

            def step(name, keys, shown):
                for key in keys:
                    if key.startswith("="):
                        caller.send_keys(key[1:], literal=True)
                    else:
                        caller.send_keys(key)
                assert wait_for(lambda: shown(caller.text())), "%s: %s" % (name, caller.text())
                wait_for(lambda: not panes_differ(caller, sysop), 5.0)
                diff = panes_differ(caller, sysop)
                assert diff == [], "%s: both screens: %s" % (name, diff[:3])

            step("the character window opens", ["C-p"], lambda t: "Any character" in t)
            assert all(ch in caller.text() for ch in "\u00e9\u2591\u03b1"), \
                "its characters are their Unicode forms: %s" % caller.text()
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
            assert sysop.wait_exit() == 0, sysop.exit_status()
        assert scratch.read("MSGTMP") == b"\x82The cat sat on the mat.\r\n"


def test_a_bbs_caller_gets_the_bytes_and_the_highlight():
    port = free_port()
    with Scratch(text=b"Hello\r\n") as scratch, on_line(scratch, "telnet:127.0.0.1:%d" % port) as sysop:
        caller = Caller(port, ttype="ansi-bbs")
        assert caller.connect(), "the caller connects"
        assert caller.wait_for_text("[ESC] for Quillet menu")
        start = len(caller.raw)
        caller.send("\x10")
        assert caller.wait_for_text("Any character")
        window = bytes(caller.raw[start:])
        assert b"\x82" in window and b"\xe0" in window and "\u00e9".encode() not in window, window[:120]
        # Character 255, a no-break space, is a blank on both screens.
        def rows_differ():
            caller.pump()
            mine = [row.replace("\u00a0", " ").rstrip() for row in caller.rows(1, 23)]
            return [(y + 1, mine[y], pane) for y, pane in enumerate(sysop.capture()[:23]) if mine[y] != pane]
        wait_for(lambda: not rows_differ(), 5.0)
        assert rows_differ() == []
        caller.send("\x1b[C\x1b[B\r")          # Right, Down, Enter: 128 + 1 + 16
        assert wait_for(lambda: (caller.pump() or True) and "Any character" not in caller.text())
        assert screens_differ(caller, sysop) == []

        caller.send("\x06ell\r")                # Ctrl-F: the match is shown in the text's colours swapped
        assert wait_for(lambda: (caller.pump() or True) and caller_cells(caller)[6][2] == ("e", 0, 3)), \
            caller_cells(caller)[6][:6]
        assert screens_differ(caller, sysop) == []
        caller.send("\x1b[C")                   # the next key takes it away
        assert wait_for(lambda: (caller.pump() or True) and caller_cells(caller)[6][2][2] == 0)
        assert screens_differ(caller, sysop) == []

        caller.send("\x1a")
        assert caller.wait_for_text("Quillet Menu")
        caller.send("s")
        assert sysop.wait_exit() == 0, sysop.exit_status()
        caller.close()
        text = scratch.read("MSGTMP") or b""
        assert text.startswith(b"\x91Hello"), text
