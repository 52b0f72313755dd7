"""Callers' windows of every size, end to end with the real Quillet: the size told by
TELNET NAWS or found where the cursor stops, a window too small told so once, the
editing area growing with the rows, a resize while typing."""

import pytest

from helpers import (EDITING, Caller, Scratch, free_port, listening, on_line, wait_for,
                     wait_same_rows)


def call(scratch, port, console=(80, 25), **caller):
    """Quillet on a TELNET line, the console in tmux, and a caller connected."""
    sysop = on_line(scratch, "telnet:127.0.0.1:%d" % port, *console)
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


@pytest.mark.parametrize("columns, rows, how", [
    (80, 24, "naws"), (132, 50, "naws"), (100, 40, "position")])
def test_the_editing_area_grows_with_the_callers_rows(columns, rows, how):
    """Both screens as tall as the caller's window (25 rows at least): the editing area
    reaches two rows above the bottom, the sysop's status line on the last two, and the
    caller's screen is the sysop's row for row."""
    screen_rows = max(rows, 25)
    caller = (dict(ttype="ansi-bbs", naws=True) if how == "naws"
              else dict(ttype="xterm", answers=True))
    port = free_port()
    with Scratch(text=None) as scratch:
        sysop, c = call(scratch, port, console=(80, screen_rows), size=(columns, rows), **caller)
        try:
            assert wait_for(lambda: (c.pump() or True) and EDITING in c.text()), c.text()
            last = screen_rows - 2
            lines = last - 7 + 1
            c.send("\r".join("line %d" % n for n in range(1, lines + 1)))
            assert wait_for(lambda: (c.pump() or True) and c.rows(last, last)[0] == "line %d" % lines), \
                "the area's last row is row %d: %s" % (last, c.rows(7, screen_rows))
            assert c.rows(7, 7)[0] == "line 1", "nothing scrolled: %s" % (c.rows(7, 8),)
            assert wait_same_rows(c, sysop, 1, last) == [], "both screens agree"
            pane = sysop.capture()
            assert "Ada Lovelace" in pane[screen_rows - 2], \
                "the status line on the last two rows: %s" % (pane[-3:],)
            c.send("\r+")
            assert wait_for(lambda: (c.pump() or True) and "+" in c.rows(7, last - 1)), \
                "one more line moves the view: %s" % (c.rows(7, last),)
            assert wait_same_rows(c, sysop, 1, last) == [], "both screens agree after scrolling"
        finally:
            c.close()
            sysop.stop()


def test_the_notice_is_on_both_screens():
    port = free_port()
    with Scratch() as scratch:
        sysop, c = call(scratch, port, ttype="ansi-bbs", size=(40, 20), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and "press Enter" in c.text())
            assert wait_same_rows(c, sysop, 1, 20) == [], "the sysop sees the notice as the caller"
        finally:
            c.close()
            sysop.stop()


def test_a_resize_while_typing_redraws_at_the_next_key():
    """The caller's window grows and shrinks in the middle of typing: at the next key
    both screens are drawn for the new size, the text where it was and the key typed at
    the cursor's character."""
    port = free_port()
    with Scratch(text=None) as scratch:
        sysop, c = call(scratch, port, console=(80, 40), ttype="ansi-bbs", size=(80, 25), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and EDITING in c.text())
            c.send("\r".join("line %d" % n for n in range(1, 31)))
            c.send("\x1b[D\x1b[D")                      # two to the left: before "30"
            assert wait_for(lambda: (c.pump() or True) and "line 30" in c.text())
            before = c.rows(7, 23)
            at = 7 + before.index("line 30")
            c.resize(80, 40)
            c.send("X")
            assert wait_for(lambda: (c.pump() or True) and "line X30" in c.rows(7, 38)), c.rows(1, 40)
            assert c.rows(7, at) == before[:at - 7] + ["line X30"], \
                "no text moved: %s" % (c.rows(7, at),)
            assert wait_same_rows(c, sysop, 1, 38) == [], "both screens agree at 40 rows"
            assert "Ada Lovelace" in sysop.capture()[38], "the status line on rows 39 and 40"
            c.send("\x1b[F\r" + "\r".join("more %d" % n for n in range(1, 15)))
            assert wait_for(lambda: (c.pump() or True) and c.rows(at + 14, at + 14)[0] == "more 14"), \
                c.rows(7, 40)
            c.resize(80, 30)
            c.send("Y")
            assert wait_for(lambda: (c.pump() or True) and c.rows(28, 28)[0] == "more 14Y"), \
                "the cursor's line in view on the new last row: %s" % (c.rows(7, 30),)
            assert wait_same_rows(c, sysop, 1, 28) == [], "both screens agree at 30 rows"
            pane = sysop.capture()
            assert "Ada Lovelace" in pane[28], "the status line on rows 29 and 30: %s" % (pane[27:31],)
            assert pane[30:] == [""] * 10, "below the screen the console is blank"
            # Narrower and back: the terminal lost the right half; the next key draws it.
            c.resize(60, 30)
            c.resize(80, 30)
            c.send("Z")
            assert wait_for(lambda: (c.pump() or True) and c.rows(28, 28)[0] == "more 14YZ")
            assert wait_same_rows(c, sysop, 1, 28) == [], "both screens agree after the width came back"
        finally:
            c.close()
            sysop.stop()


@pytest.mark.parametrize("width, height", [(80, 24), (100, 40), (60, 20), (30, 8)])
def test_the_sysops_console_of_any_size(width, height):
    """An 80 x 25 screen on a console of another size: the rows around the cursor, the
    status line kept on the bottom rows (in one row when the two do not fit whole), a
    larger console with the screen at the top left, a tiny one told so."""
    port = free_port()
    with Scratch(text=None) as scratch:
        sysop, c = call(scratch, port, console=(width, height), ttype="ansi-bbs",
                        size=(80, 25), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and EDITING in c.text())
            c.send("\r".join("line %d" % n for n in range(1, 15)) + " and the end of it at col 70")
            assert wait_for(lambda: (c.pump() or True) and "at col 70" in c.text())
            expected_line = "line 14 and the end of it at col 70"
            pane = None

            def drawn():
                nonlocal pane
                pane = sysop.capture()
                (x, y), shown = sysop.cursor()
                return shown and 1 <= y <= height and pane[y - 1].strip() != "" \
                    and (expected_line[-(x - 1):] if x > 1 else "") in pane[y - 1] + " "
            ok = wait_for(drawn, timeout=5)
            (x, y), shown = sysop.cursor()
            if width < 40 or height < 10:
                assert pane[0].startswith("Console %d x %d is too small" % (width, height)), pane
            assert shown, "the cursor shows: %s" % (pane,)
            assert ok, "the cursor at the end of the typed line: %s %s" % ((x, y), pane)
            if height >= 25 and width >= 80:
                assert pane[:23] == c.rows(1, 23), "the whole screen at the top left"
                assert "Ada Lovelace" in pane[23], "the status line on rows 24 and 25"
                assert all(r == "" for r in pane[25:]), "below the screen, blank"
            elif width >= 80:
                assert "Ada Lovelace" in pane[height - 2] and "Time" in pane[height - 1], \
                    "both status rows at the bottom: %s" % (pane[-3:],)
            elif width >= 40:
                assert pane[height - 1] == "60 mins  (F9)=Help  Ada Lovelace", \
                    "the status line in one row: %s" % (pane[-2:],)
            else:
                assert pane[height - 1].startswith("60 mins  (F9)=Help"), \
                    "what fits of the one row: %s" % (pane[-2:],)
        finally:
            c.close()
            sysop.stop()


def test_the_console_follows_its_terminals_resizes():
    port = free_port()
    with Scratch(text=None) as scratch:
        sysop, c = call(scratch, port, console=(80, 25), ttype="ansi-bbs", size=(80, 25), naws=True)
        try:
            assert wait_for(lambda: (c.pump() or True) and EDITING in c.text())
            assert wait_for(lambda: "Ada Lovelace" in sysop.capture()[23])
            sysop.resize(60, 20)
            assert wait_for(lambda: "(F9)=Help" in sysop.capture()[19]), sysop.capture()
            sysop.resize(80, 25)
            assert wait_for(lambda: "Ada Lovelace" in sysop.capture()[23]), sysop.capture()
            assert wait_same_rows(c, sysop, 1, 23) == []
        finally:
            c.close()
            sysop.stop()
