"""menu_door as a TELNET caller and the sysop live it: the ANSI menu the same on both
screens cell by cell, colours included; a hot key taken while the menu is still being
drawn; the bulletin's page prompt answered Y, = and N; the guest book's fields taking the
characters their formats allow and refusing the rest; and the way back to the board.
The door runs from a drop file at 9600 bps, so its files arrive at a modem's pace."""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "support")]
import portico_e2e as e2e  # noqa: E402
import doore2e  # noqa: E402
import dropfile_bbs  # noqa: E402
from doore2e import BbsCaller  # noqa: E402

r = e2e.Results()
DOOR = os.path.join(e2e.build_dir(), "menu_door")
FILES = os.path.join(os.environ.get("PORTICO_SOURCE_DIR", os.path.join(HERE, "..", "..")),
                     "examples", "menu_door")
PROMPT = "Continue? [Y/n/=]"
UP, DOWN = "\x1b[A", "\x1b[B"


def node_dir():
    """The door's files and a DORINFO1.DEF for an ANSI caller at 9600 bps."""
    path = tempfile.mkdtemp(prefix="menu-door-e2e-")
    for name in ("MENU.ANS", "MENU.ASC", "BULLETIN.ASC"):
        shutil.copy(os.path.join(FILES, name), path)
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write(dropfile_bbs.dos(dropfile_bbs.dorinfo(speed="9600 BAUD,N,8,1")))
    return path


def since(c, mark):
    """What the caller has received since mark (an offset in c.raw), as text."""
    return bytes(c.raw[mark:]).decode("cp437")


def wait_since(c, mark, text, timeout=15.0):
    return e2e.wait_for(lambda: (c.pump() or True) and text in since(c, mark), timeout)


def agree(c, t, name):
    diff = doore2e.screens_differ(c, t)
    r.check(name, diff == [], diff[:4])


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
    r.check(name, diff == [], diff[:4])


def menu_and_hot_key(c, t):
    r.check("the menu arrives", c.connect() and c.wait_for_text("Your choice:", 20), c.text())
    rows = c.rows(1, 14)
    r.check("the ANSI version with its frame", rows[1].startswith("   \u2554\u2550")
            and "T H E   R E A D I N G   R O O M" in rows[2] and "[B]  Read the bulletin" in rows[5],
            rows)
    r.check("the caller is greeted by name", "Welcome, Ada Lovelace." in c.text(), c.text())
    agree(c, t, "menu: rows 1-23 agree, colours included")
    cell = doore2e.caller_cells(c)[5][8]
    r.check("the hot key shows bright cyan on blue", cell[1:] == (11, 1), cell)

    # Into the guest book and straight out, so the menu is drawn again; choose B as soon
    # as its frame starts to arrive.
    c.send("f")
    r.check("F opens the guest book", c.wait_for_text("The guest book"), c.text())
    c.send("\x1b")
    r.check("Escape leaves it unsaved", c.wait_for_text("Nothing was saved."), c.text())
    mark = len(c.raw)
    c.send(" ")
    r.check("the menu is drawn again", wait_since(c, mark, "\u2554"), since(c, mark))
    c.send("b")
    r.check("B mid-menu brings the bulletin", wait_since(c, mark, "NEWS FROM THE SYSOP"), since(c, mark))
    shown = since(c, mark)
    r.check("the menu stopped where the key came", "Your choice:" not in shown, shown)


def bulletin_pauses(c, t):
    r.check("the first screenful ends in the prompt", c.wait_for_text(PROMPT), c.text())
    r.check("after 20 lines of a 23-line screen", "3. File areas" in c.text()
            and "Uploads are checked" not in c.text(), c.text())
    agree(c, t, "page prompt: rows 1-23 agree")
    mark = len(c.raw)
    c.send("Y")
    r.check("Y shows the next screenful", wait_since(c, mark, "5. The guest book")
            and wait_since(c, mark, PROMPT) and "6. Meeting" not in since(c, mark), since(c, mark))
    mark = len(c.raw)
    c.send("=")
    r.check("= shows the rest without pausing", wait_since(c, mark, "-- The Sysop")
            and PROMPT not in since(c, mark), since(c, mark))
    r.check("then the door's own prompt", c.wait_for_text("Press any key for the menu"), c.text())
    agree_scrolled(c, t, "end of the bulletin: the same lines on both screens")

    mark = len(c.raw)
    c.send(" ")
    r.check("back at the menu", wait_since(c, mark, "Your choice:", 20), since(c, mark))
    mark = len(c.raw)
    c.send("b")
    r.check("the bulletin again", wait_since(c, mark, PROMPT), since(c, mark))
    mark = len(c.raw)
    c.send("n")
    r.check("N stops it", wait_since(c, mark, "Press any key for the menu")
            and "Uploads are checked" not in since(c, mark),
            since(c, mark))
    agree(c, t, "stopped bulletin: rows 1-23 agree")
    mark = len(c.raw)
    c.send(" ")
    r.check("and the menu once more", wait_since(c, mark, "Your choice:", 20), since(c, mark))


def field_row(c, row):
    return c.rows(row, row)[0][17:].rstrip("\u00b7 ")


def guest_book(c, t):
    c.send("F")
    r.check("the form opens", c.wait_for_text("Up and Down move"), c.text())
    c.send("aDA lOVELACE 3rd")
    r.check("the name takes letters and spaces, capitalised",
            e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 4) == "Ada Lovelace Rd"),
            field_row(c, 4))
    c.send("\r")
    c.send("x12/25-2026")
    r.check("the birthday takes digits; its dashes are fixed",
            e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 6) == "12-25-2026"),
            field_row(c, 6))
    c.send(DOWN + "+44 (0)20 x7946-0000")
    r.check("the telephone takes digits, spaces and signs, not letters",
            e2e.wait_for(lambda: (c.pump() or True) and field_row(c, 8) == "+44 (0)20 7946-0000"),
            field_row(c, 8))
    agree(c, t, "form: rows 1-23 agree, colours included")
    # Up goes back a field; the birthday is full, so a digit typed there is dropped.
    c.send(UP + "9" + DOWN + "\r")
    r.check("Enter on the last field shows what was entered",
            c.wait_for_text("Thank you for signing the guest book."), c.text())
    text = c.text()
    r.check("the form's three answers", "Your name: Ada Lovelace Rd" in text
            and "Birthday: 12-25-2026" in text and "Telephone: +44 (0)20 7946-0000" in text, text)
    agree(c, t, "answers: rows 1-23 agree")


def test_menu_door():
    port = e2e.free_port()
    path = node_dir()
    try:
        with doore2e.Door(DOOR, port, ("-D", path), cwd=path) as t:
            c = BbsCaller(port)
            menu_and_hot_key(c, t)
            bulletin_pauses(c, t)
            guest_book(c, t)
            mark = len(c.raw)
            c.send(" ")
            r.check("the menu after the form", wait_since(c, mark, "Your choice:", 20), since(c, mark))
            c.send("q")
            r.check("Q returns to the board with errorlevel 0", t.wait_exit(15) == 0, t.exit_status())
            r.check("the caller hears the goodbye", "Goodbye." in since(c, mark) or c.wait_for_text("Goodbye."),
                    c.text())
            r.check("and the line closes", c.wait_closed(), c.text())
            c.close()
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_plain_caller_gets_the_asc_menu():
    port = e2e.free_port()
    path = node_dir()
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write(dropfile_bbs.dos(dropfile_bbs.replaced(dropfile_bbs.dorinfo(speed="38400 BAUD,N,8,1"),
                                                       {10: "0"})))
    try:
        with doore2e.Door(DOOR, port, ("-D", path), cwd=path) as t:
            c = BbsCaller(port)
            r.check("plain caller: a menu arrives", c.connect() and c.wait_for_text("Your choice:", 20),
                    c.text())
            r.check("plain caller: MENU.ASC, without a colour code", b"\x1b[" not in bytes(c.raw)
                    and "\u2554" in c.text(), bytes(c.raw)[:80])
            c.send("Q")
            r.check("plain caller: Q leaves", t.wait_exit(15) == 0, t.exit_status())
            c.close()
    finally:
        shutil.rmtree(path, ignore_errors=True)


test_menu_door()
test_plain_caller_gets_the_asc_menu()
r.finish()
