"""Replying with the quote window, end to end: the real Quillet on a TELNET line, the
caller's screen rebuilt by an independent terminal emulator and compared with the
sysop's console in tmux."""

from portico_e2e import Caller, Results, Tmux, free_port, same_rows, wait_for
from quillet_e2e import HEADER, QUILLET, Scratch

results = Results()

ORIGINAL = b"First line\r\nSecond line\r\nThird line\r\nFourth line\r\nFifth line\r\n\r\n"
DOWN = "\x1b[B"


def screens_agree(caller, tmux, name):
    diff = wait_for(lambda: (caller.pump() or True) and not same_rows(caller, tmux), 5.0)
    results.check(name, diff, same_rows(caller, tmux)[:3])


def test_reply_inserts_marked_and_single_lines():
    port = free_port()
    with Scratch(text=ORIGINAL) as scratch:
        scratch.write("quillet.cfg", b"QuoteStart Window\n")
        env = {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"}
        with Tmux([QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                  env=env, cwd=scratch.dir) as tmux:
            caller = Caller(port)
            results.check("quote: caller connects", caller.connect())
            results.check("quote: a reply starts with the window open",
                          caller.wait_for_text("[Enter] insert"), caller.text())
            results.check("quote: the original's lines are offered prefixed",
                          caller.wait_for_text(" CB> Fifth line"), caller.text())
            screens_agree(caller, tmux, "quote: screens agree with the window open")

            # Mark the second and third lines, insert them; then the fifth alone.
            caller.send(DOWN)
            caller.pump(0.2)
            caller.send(" ")
            caller.pump(0.2)
            caller.send(" ")
            caller.pump(0.2)
            screens_agree(caller, tmux, "quote: screens agree with two lines marked")
            caller.send("\r")
            results.check("quote: the marked lines arrive above the window",
                          caller.wait_for_text(" CB> Third line") and
                          wait_for(lambda: (caller.pump() or True) and
                                   caller.rows(7, 8) == [" CB> Second line", " CB> Third line"], 5.0),
                          caller.rows(7, 9))
            caller.send(DOWN)
            caller.pump(0.2)
            caller.send("\r")
            wait_for(lambda: (caller.pump() or True) and caller.rows(9, 9) == [" CB> Fifth line"], 5.0)
            screens_agree(caller, tmux, "quote: screens agree after inserting")

            caller.send("\x1b")
            results.check("quote: Escape closes the window",
                          wait_for(lambda: (caller.pump() or True) and "[Enter] insert" not in caller.text(),
                                   5.0), caller.text())
            screens_agree(caller, tmux, "quote: screens agree with the window closed")
            caller.send("My answer.")
            caller.wait_for_text("My answer.")
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("s")
            results.check("quote: sent with errorlevel 0", tmux.wait_exit() == 0, tmux.exit_status())
            text = scratch.read("MSGTMP")
            results.check("quote: MSGTMP holds the chosen lines, prefixed, in order, and the answer",
                          text == b" CB> Second line\r\n CB> Third line\r\n CB> Fifth line\r\nMy answer.",
                          text)
            results.check("quote: MSGINF as the BBS wrote it", scratch.read("MSGINF") == HEADER)
            caller.close()


if __name__ == "__main__":
    test_reply_inserts_marked_and_single_lines()
    results.finish()
