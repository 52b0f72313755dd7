"""Replying with the quote window, end to end: the real Quillet on a TELNET line, the
caller's screen rebuilt by an independent terminal emulator and compared with the
sysop's console in tmux."""

from helpers import QUILLET, SCRATCH_HEADER, Caller, Scratch, Tmux, free_port, same_rows, wait_for

ORIGINAL = b"First line\r\nSecond line\r\nThird line\r\nFourth line\r\nFifth line\r\n\r\n"
DOWN = "\x1b[B"


def screens_agree(caller, tmux, name):
    diff = wait_for(lambda: (caller.pump() or True) and not same_rows(caller, tmux), 5.0)
    assert diff, "%s: %s" % (name, same_rows(caller, tmux)[:3])


def shows(caller, first, last, rows):
    return wait_for(lambda: (caller.pump() or True) and caller.rows(first, last) == rows, 5.0)


def test_reply_inserts_marked_and_single_lines():
    port = free_port()
    with Scratch(text=ORIGINAL) as scratch:
        scratch.write("quillet.cfg", b"QuoteStart Window\n")
        env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"}
        with Tmux([QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                  env=env, cwd=scratch.dir) as tmux:
            caller = Caller(port)
            assert caller.connect(), "the caller connects"
            assert caller.wait_for_text("[Enter] insert"), \
                "a reply starts with the window open: %s" % (caller.text(),)
            assert caller.wait_for_text(" CB> Fifth line"), \
                "the original's lines are offered prefixed: %s" % (caller.text(),)
            screens_agree(caller, tmux, "screens agree with the window open")

            # Mark the second and third lines, insert them; then the fifth alone.
            for key in (DOWN, " ", " "):
                caller.send(key)
                caller.pump(0.2)
            screens_agree(caller, tmux, "screens agree with two lines marked")
            caller.send("\r")
            assert shows(caller, 7, 8, [" CB> Second line", " CB> Third line"]), \
                "the marked lines arrive above the window: %s" % (caller.rows(7, 9),)
            caller.send(DOWN)
            caller.pump(0.2)
            caller.send("\r")
            assert shows(caller, 9, 9, [" CB> Fifth line"]), \
                "the single line follows them: %s" % (caller.rows(7, 10),)
            screens_agree(caller, tmux, "screens agree after inserting")

            caller.send("\x1b")
            assert wait_for(lambda: (caller.pump() or True) and "[Enter] insert" not in caller.text(), 5.0), \
                "Escape closes the window: %s" % (caller.text(),)
            screens_agree(caller, tmux, "screens agree with the window closed")
            caller.send("My answer.")
            caller.wait_for_text("My answer.")
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("s")
            assert tmux.wait_exit() == 0, "sent with errorlevel 0: %s" % (tmux.exit_status(),)
            text = scratch.read("MSGTMP")
            assert text == b" CB> Second line\r\n CB> Third line\r\n CB> Fifth line\r\nMy answer.", \
                "MSGTMP holds the chosen lines, prefixed, in order, and the answer: %r" % (text,)
            assert scratch.read("MSGINF") == SCRATCH_HEADER, "MSGINF as the BBS wrote it"
            caller.close()
