"""Pieces the door end-to-end tests share: a caller that can also send raw bytes, the
door in the sysop's console, and a cell-for-cell colour reading of both screens."""

import re
import shutil
import tempfile

import portico_e2e as e2e

PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]   # ANSI colour number -> PC colour index


class BbsCaller(e2e.Caller):
    def send_raw(self, data):
        """Bytes exactly as given (no IAC doubling), in one piece: answers to the door's
        options sent in between could land inside a subnegotiation of ours."""
        self.send_bytes(data)
        self.pump(0)


class Door(e2e.Tmux):
    """The door in the sysop's tmux console with a TELNET line on COMn. Without a
    directory of the test's own it runs in an empty one, and never with the BBS
    directories or node of the environment the tests run in."""

    def __init__(self, binary, port, args=(), cwd=None, com=1):
        self.scratch = None if cwd else tempfile.mkdtemp(prefix="door-e2e-")
        unset = [a for name in ("RA", "QUICK", "PCB", "BBS", "TASK") for a in ("-u", name)]
        super().__init__(["env"] + unset + [binary] + list(args), cwd=cwd or self.scratch,
                         env={"PORTICO_COM%d" % com: "telnet:127.0.0.1:%d" % port,
                              "PORTICO_CONSOLE": "tty"})

    def stop(self):
        super().stop()
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
            self.scratch = None



def pane_cells(t, rows=23):
    """The sysop's rows as (character, foreground 0-15 or None for a blank, background)
    cells, read from tmux's SGR output (the colour state runs on from row to row)."""
    fg, bold, bg, cells = 7, 0, 0, []
    for line in t.capture(escapes=True)[:rows]:
        row, i = [], 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                for p in [int(x) if x else 0 for x in m.group(1).split(";")]:
                    if p == 0:
                        fg, bold, bg = 7, 0, 0
                    elif p == 1:
                        bold = 8
                    elif p == 22:
                        bold = 0
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = ANSI_TO_PC[p % 10] | (8 if p >= 90 else 0)
                    elif p == 39:
                        fg = 7
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = ANSI_TO_PC[p % 10]
                    elif p == 49:
                        bg = 0
                i += m.end()
                continue
            row.append((line[i], fg | bold if line[i] != " " else None, bg))
            i += 1
        cells.append((row + [(" ", None, 0)] * 80)[:80])
    return cells


def caller_cells(c, rows=23):
    """The caller's rows in the same form as pane_cells."""
    def colour(name, default):
        return PC_COLOURS.index(name) if name in PC_COLOURS else default
    cells = []
    for y in range(rows):
        line = c.screen.buffer[y]
        row = []
        for x in range(80):
            ch = line[x]
            fg = colour(ch.fg, 7) | (8 if ch.bold else 0)
            row.append((ch.data, fg if ch.data != " " else None, colour(ch.bg, 0)))
        cells.append(row)
    return cells


def screens_differ(c, t, rows=23):
    """Waits (bounded) until the caller's rows 1..rows equal the sysop's in text, then
    compares every cell's colour. Returns the differences: ("text", row, caller's, pane's)
    or ("colour", row, column, caller's cell, pane's cell); empty when they agree."""
    diff = e2e.wait_same_rows(c, t, 1, rows, timeout=5.0)
    if diff:
        return [("text",) + d for d in diff]
    mine, pane = caller_cells(c, rows), pane_cells(t, rows)
    return [("colour", y + 1, x + 1, mine[y][x], pane[y][x])
            for y in range(rows) for x in range(80) if mine[y][x] != pane[y][x]]
