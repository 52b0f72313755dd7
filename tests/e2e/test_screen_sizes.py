"""Callers' windows of every size, end to end with the real Quillet: the size told by
TELNET NAWS or found where the cursor stops, a window too small told so once, the
editing area growing with the rows, a resize while typing."""

from helpers import EDITING, Caller, Scratch, free_port, listening, on_line, wait_for


def call(scratch, port, **caller):
    """Quillet on a TELNET line, the console in tmux, and a caller connected."""
    sysop = on_line(scratch, "telnet:127.0.0.1:%d" % port)
    sysop.start()
    assert wait_for(lambda: listening(port)), "the door listens"
    c = Caller(port, **caller)
    assert c.connect(), "the caller connects"
    return sysop, c


NOTICE = ("Your screen is 40 x 20; this editor needs 80 x 24. Make the window larger, or "
          "press Enter to go on.")


def test_a_small_window_is_told_once_in_words_that_fit():
    port = free_port()
    with Scratch() as scratch:
        sysop, c = call(scratch, port, ttype="ansi-bbs", size=(40, 20), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and "press Enter" in c.text()), \
                "the notice comes: %s" % (c.text(),)
            lines = [r for r in c.rows() if r]
            assert " ".join(lines) == NOTICE, "the notice's words: %s" % (lines,)
            assert all(len(r) < 40 for r in lines), "every line fits: %s" % (lines,)
            assert EDITING not in sysop.text(), "the editor waits"
            c.send("\r")
            assert wait_for(lambda: EDITING in sysop.text()), "Enter goes on"
            assert wait_for(lambda: (c.pump() or True) and "By: Ada Lovelace" in c.text())
            assert "Your screen" not in c.text(), "told once"
        finally:
            c.close()
            sysop.stop()


def test_a_window_made_large_enough_goes_on_by_itself():
    port = free_port()
    with Scratch() as scratch:
        sysop, c = call(scratch, port, ttype="ansi-bbs", size=(60, 20), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and "press Enter" in c.text())
            c.resize(80, 24)
            assert wait_for(lambda: EDITING in sysop.text()), "the larger window goes on"
        finally:
            c.close()
            sysop.stop()


def test_an_80_by_24_window_is_not_told():
    port = free_port()
    with Scratch() as scratch:
        sysop, c = call(scratch, port, ttype="xterm", size=(80, 24), answers=True)
        try:
            assert wait_for(lambda: EDITING in sysop.text()), "the editor starts"
            assert wait_for(lambda: (c.pump() or True) and EDITING in c.text())
            assert "Your screen" not in c.text()
        finally:
            c.close()
            sysop.stop()
