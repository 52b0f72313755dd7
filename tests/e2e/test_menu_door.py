"""menu_door as a TELNET caller and the sysop live it: the ANSI menu the same on both
screens cell by cell, colours included; a hot key taken while the menu is still being
drawn; the bulletin's page prompt answered Y, = and N; the guest book's fields taking the
characters their formats allow and refusing the rest; and the way back to the board.
The door runs from a drop file at 9600 bps, so its files arrive at a modem's pace."""

import os
import shutil
import tempfile

import helpers as e2e
from helpers import BbsCaller

DOOR = os.path.join(e2e.BUILD, "menu_door")
FILES = os.path.join(e2e.SOURCE, "examples", "menu_door")
PROMPT = "Continue? [Y/n/=]"
UP, DOWN = "\x1b[A", "\x1b[B"


def node_dir():
    """The door's files and a DORINFO1.DEF for an ANSI caller at 9600 bps."""
    path = tempfile.mkdtemp(prefix="menu-door-e2e-")
    for name in ("MENU.ANS", "MENU.ASC", "BULLETIN.ASC"):
        shutil.copy(os.path.join(FILES, name), path)
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write(e2e.dos(e2e.dorinfo(speed="9600 BAUD,N,8,1")))
    return path


def since(c, mark):
    """What the caller has received since mark (an offset in c.raw), as text."""
    return bytes(c.raw[mark:]).decode("cp437")


def wait_since(c, mark, text, timeout=15.0):
    return e2e.wait_for(lambda: (c.pump() or True) and text in since(c, mark), timeout)


def agree(c, t, name):
    diff = e2e.screens_differ(c, t)
    assert diff == [], "%s: %s" % (name, diff[:4])


def agree_scrolled(c, t, name):
    """Once text has scrolled, the caller's 25-row terminal has scrolled at its row 25 and
    the sysop's window at row 23: the caller's rows 3-25 hold what the sysop's 1-23 do."""
    def differences():
        c.pump()
        pane = t.capture()[:23]
        return [(row + 1, mine, pane[row]) for row, mine in enumerate(c.rows(3, 25))
                if mine != pane[row]]
    e2e.wait_for(lambda: not differences(), 5.0)
    diff = differences()
    assert diff == [], "%s: %s" % (name, diff[:4])


def menu_and_hot_key(c, t):
    assert c.connect() and c.wait_for_text("Your choice:", 20), "the menu arrives: %s" % (c.text(),)
    rows = c.rows(1, 14)
    assert (rows[1].startswith("   \u2554\u2550")
            and "T H E   R E A D I N G   R O O M" in rows[2] and "[B]  Read the bulletin" in rows[5]), \
        "the ANSI version with its frame: %s" % (rows,)
    assert "Welcome, Ada Lovelace." in c.text(), "the caller is greeted by name: %s" % (c.text(),)
    agree(c, t, "menu: rows 1-23 agree, colours included")
    cell = e2e.caller_cells(c)[5][8]
    assert cell[1:] == (11, 1), "the hot key shows bright cyan on blue: %s" % (cell,)

    # Into the guest book and straight out, so the menu is drawn again; choose B as soon
    # as its frame starts to arrive.
    c.send("f")
    assert c.wait_for_text("The guest book"), "F opens the guest book: %s" % (c.text(),)
    c.send("\x1b")
    assert c.wait_for_text("Nothing was saved."), "Escape leaves it unsaved: %s" % (c.text(),)
    mark = len(c.raw)
    c.send(" ")
    assert wait_since(c, mark, "\u2554"), "the menu is drawn again: %s" % (since(c, mark),)
    c.send("b")
    assert wait_since(c, mark, "NEWS FROM THE SYSOP"), \
        "B mid-menu brings the bulletin: %s" % (since(c, mark),)
    shown = since(c, mark)
    assert "Your choice:" not in shown, "the menu stopped where the key came: %s" % (shown,)


def bulletin_pauses(c, t):
    assert c.wait_for_text(PROMPT), "the first screenful ends in the prompt: %s" % (c.text(),)
    assert ("3. File areas" in c.text()
            and "Uploads are checked" not in c.text()), \
        "after 20 lines of a 23-line screen: %s" % (c.text(),)
    agree(c, t, "page prompt: rows 1-23 agree")
    mark = len(c.raw)
    c.send("Y")
    assert (wait_since(c, mark, "5. The guest book")
            and wait_since(c, mark, PROMPT) and "6. Meeting" not in since(c, mark)), \
        "Y shows the next screenful: %s" % (since(c, mark),)
    mark = len(c.raw)
    c.send("=")
    assert (wait_since(c, mark, "-- The Sysop")
            and PROMPT not in since(c, mark)), \
        "= shows the rest without pausing: %s" % (since(c, mark),)
    assert c.wait_for_text("Press any key for the menu"), \
        "then the door's own prompt: %s" % (c.text(),)
    agree_scrolled(c, t, "end of the bulletin: the same lines on both screens")

    mark = len(c.raw)
    c.send(" ")
    assert wait_since(c, mark, "Your choice:", 20), "back at the menu: %s" % (since(c, mark),)
    mark = len(c.raw)
    c.send("b")
    assert wait_since(c, mark, PROMPT), "the bulletin again: %s" % (since(c, mark),)
    mark = len(c.raw)
    c.send("n")
    assert (wait_since(c, mark, "Press any key for the menu")
            and "Uploads are checked" not in since(c, mark)), "N stops it: %s" % (since(c, mark),)
    agree(c, t, "stopped bulletin: rows 1-23 agree")
    mark = len(c.raw)
    c.send(" ")
    assert wait_since(c, mark, "Your choice:", 20), "and the menu once more: %s" % (since(c, mark),)


def field_row(c, row):
    return c.rows(row, row)[0][17:].rstrip("\u00b7 ")


def guest_book(c, t):
    c.send("F")
    assert c.wait_for_text("Up and Down move"), "the form opens: %s" % (c.text(),)
    c.send("aDA lOVELACE 3rd")
    assert e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 4) == "Ada Lovelace Rd"), \
        "the name takes letters and spaces, capitalised: %s" % (field_row(c, 4),)
    c.send("\r")
    c.send("x12/25-2026")
    assert e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 6) == "12-25-2026"), \
        "the birthday takes digits; its dashes are fixed: %s" % (field_row(c, 6),)
    c.send(DOWN + "+44 (0)20 x7946-0000")
    assert e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 8) == "+44 (0)20 7946-0000"), \
        "the telephone takes digits, spaces and signs, not letters: %s" % (field_row(c, 8),)
    agree(c, t, "form: rows 1-23 agree, colours included")
    # Up goes back a field; the birthday is full, so a digit typed there is dropped.
    c.send(UP + "9" + DOWN + "\r")
    assert c.wait_for_text("Thank you for signing the guest book."), \
        "Enter on the last field shows what was entered: %s" % (c.text(),)
    text = c.text()
    assert ("Your name: Ada Lovelace Rd" in text
            and "Birthday: 12-25-2026" in text and "Telephone: +44 (0)20 7946-0000" in text), \
        "the form's three answers: %s" % (text,)
    agree(c, t, "answers: rows 1-23 agree")


def test_menu_door():
    port = e2e.free_port()
    path = node_dir()
    try:
        with e2e.Door(DOOR, port, ("-D", path), cwd=path) as t:
            c = BbsCaller(port)
            menu_and_hot_key(c, t)
            bulletin_pauses(c, t)
            guest_book(c, t)
            mark = len(c.raw)
            c.send(" ")
            assert wait_since(c, mark, "Your choice:", 20), \
                "the menu after the form: %s" % (since(c, mark),)
            c.send("q")
            assert t.wait_exit(15) == 0, \
                "Q returns to the board with errorlevel 0: %s" % (t.exit_status(),)
            assert "Goodbye." in since(c, mark) or c.wait_for_text("Goodbye."), \
                "the caller hears the goodbye: %s" % (c.text(),)
            assert c.wait_closed(), "and the line closes: %s" % (c.text(),)
            c.close()
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_plain_caller_gets_the_asc_menu():
    port = e2e.free_port()
    path = node_dir()
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write(e2e.dos(e2e.replaced(e2e.dorinfo(speed="38400 BAUD,N,8,1"),
                                                       {10: "0"})))
    try:
        with e2e.Door(DOOR, port, ("-D", path), cwd=path) as t:
            c = BbsCaller(port)
            assert c.connect() and c.wait_for_text("Your choice:", 20), \
                "plain caller: a menu arrives: %s" % (c.text(),)
            assert (b"\x1b[" not in bytes(c.raw)
                    and "\u2554" in c.text()), \
                "plain caller: MENU.ASC, without a colour code: %s" % (bytes(c.raw)[:80],)
            c.send("Q")
            assert t.wait_exit(15) == 0, "plain caller: Q leaves: %s" % (t.exit_status(),)
            c.close()
    finally:
        shutil.rmtree(path, ignore_errors=True)
