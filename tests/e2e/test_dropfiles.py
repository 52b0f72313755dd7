"""Quillet run by a BBS with every drop file it understands: the BBS writes the file into
its node directory and runs the editor from the message directory; a TELNET caller
writes a message while the sysop gives two minutes more; the drop file the BBS reads
back carries the new time and nothing else changed. Damaged drop files never crash the
door, and a local caller runs without a line."""

import random
import re
import socket

import pytest

import helpers as e2e
from helpers import (
    CALLINFO_BBS, CHAIN_TXT, DOOR_SYS_31, DOOR_SYS_5, DOOR_SYS_52, HEADER, QUOTE,
    RA2_TIME_LEFT, RA2_TIME_USED, SFDOORS_DAT, SFDOORS_DAT_39, TRIBBS_SYS, Board, dorinfo,
    dos, exitinfo_basic, exitinfo_extended, exitinfo_long, exitinfo_ra2, replaced, with_word,
    word_at)

QUILLET = e2e.QUILLET
EDITING = e2e.EDITING
NO_DROP_FILE = "Quillet: Unable to read door information (drop) file."

# Minutes left in every drop file below, and after the sysop's two Shift+Up presses (the
# editor has the plain arrows, so the kernel takes the time keys with Shift held).
MINUTES = 33
MORE = MINUTES + 2

BASIC_TIME_USED, BASIC_LIMIT = 0x183, 0x1B3


def status_rows(t):
    return t.capture()[23:25]


def wait_status(t, pattern, timeout=10.0):
    e2e.wait_for(lambda: re.search(pattern, "\n".join(status_rows(t))), timeout)
    return "\n".join(status_rows(t))


def start(board, com):
    """The BBS's launcher in the sysop's tmux; com is the COM port number the drop file
    names (its line is a TELNET listener on a free loopback port), None for local."""
    port = e2e.free_port()
    env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM%d" % (com or 1): "telnet:127.0.0.1:%d" % port}
    return e2e.Tmux(board.command(), env=env, cwd=board.root), port


def finish_call(name, board, t, typist, send):
    """The message is typed, the menu opened and Send chosen; the BBS sees errorlevel 0
    and both message files."""
    typist("Thank you, Charles.\r")
    e2e.wait_for(lambda: "Thank you, Charles." in t.text(), 10)
    send()
    t.wait_exit(15)
    assert board.errorlevel() == 0, \
        name + ": errorlevel 0 reaches the BBS: %s" % ((board.errorlevel(), t.text()[-300:]),)
    text = board.msg("MSGTMP") or b""
    assert text.startswith(b"Thank you, Charles.\r\n" + QUOTE[:-2]), \
        name + ": the message is written: %s" % (text,)
    assert board.msg("MSGINF") == HEADER, \
        name + ": the header is written: %s" % (board.msg("MSGINF"),)


def remote_session(name, files, expected, com=1, location="London, England", node=1,
                   menu_key="\x1a", minutes=MINUTES, drop_file="", ages=None):
    """files: {name: bytes} as the BBS writes them (ages: {name: seconds ago}); expected:
    {name: bytes} after the door (a file not named there must come back unchanged)."""
    more = minutes + 2
    with Board(QUILLET, node, drop_file) as board:
        for fname, data in files.items():
            board.drop(fname, data, (ages or {}).get(fname, 0))
        launched, port = start(board, com)
        with launched as t:
            caller = e2e.Caller(port)
            ok = caller.connect() and caller.wait_for_text(EDITING)
            assert ok, name + ": the caller reaches the editor: %s" % ((caller.text(), t.text()),)
            status = wait_status(t, r"Time: +%d mins" % minutes)
            assert (status.startswith("Ada Lovelace of %s at " % location if location
                                      else "Ada Lovelace at ")
                    and re.search(r"Time: +%d mins" % minutes, status)), \
                name + ": status line shows the caller and the time left: %s" % (status,)
            # A plain Up is the editor's (the cursor is already on the top line).
            t.send_keys("Up")
            t.send_keys("S-Up")
            t.send_keys("S-Up")
            status = wait_status(t, r"Time: +%d mins" % more)
            assert re.search(r"Time: +%d mins" % more, status), \
                name + ": two minutes more on the status line: %s" % (status,)
            assert "Time:" not in caller.text(), \
                name + ": the caller's screen never shows the status line: %s" % (caller.text(),)

            def send():
                caller.send(menu_key)
                caller.wait_for_text("Quillet Menu")
                caller.send("S")
            finish_call(name, board, t, caller.send, send)
            caller.close()
        for fname, data in files.items():
            want = expected.get(fname, data)
            got = board.node_file(fname)
            assert got == want, \
                name + ": %s as the BBS reads it back: %s" % (fname, diff(got, want))
        assert board.node_names() == sorted(files), \
            name + ": nothing else left in the node directory: %s" % (board.node_names(),)


def diff(got, want):
    if got is None or want is None:
        return (got, want)
    if b"\r\n" in want and len(want) < 4096:
        g, w = got.split(b"\r\n"), want.split(b"\r\n")
        rows = [(i + 1, a, b) for i, (a, b) in enumerate(zip(g, w)) if a != b]
        return {"lines": (len(g), len(w)), "differ (line, got, want)": rows[:5]}
    offsets = [i for i in range(min(len(got), len(want))) if got[i] != want[i]]
    return {"sizes": (len(got), len(want)), "differing offsets": [hex(o) for o in offsets[:8]]}


# ---- Each format, end to end ----------------------------------------------------------

DORINFO1_DEF = dos(dorinfo())

TEXT_FORMATS = [
    # DORINFO1.DEF and CALLINFO.BBS are not written back.
    ("DORINFO1.DEF", {"DORINFO1.DEF": DORINFO1_DEF}, {}, 1, "London, England"),
    ("node 3's dorinfo3.def", {"dorinfo3.def": DORINFO1_DEF}, {}, 1, "London, England", 3),
    ("CALLINFO.BBS", {"CALLINFO.BBS": dos(CALLINFO_BBS)}, {}, 1, "London, England"),
    # CHAIN.TXT carries the seconds left, as "    %d.00".
    ("CHAIN.TXT", {"chain.txt": dos(CHAIN_TXT)},
     {"chain.txt": dos(replaced(CHAIN_TXT, {16: "    %d.00" % (MORE * 60)}))}, 1, ""),
    ("SFDOORS.DAT of 32 lines", {"SFDOORS.DAT": dos(SFDOORS_DAT)},
     {"SFDOORS.DAT": dos(replaced(SFDOORS_DAT, {7: str(MORE)}))}, 1, "London, England"),
    ("SFMESS.DAT of 39 lines", {"sfmess.dat": dos(SFDOORS_DAT_39)},
     {"sfmess.dat": dos(replaced(SFDOORS_DAT_39, {7: str(MORE)}))}, 1, "London, England"),
    # DOOR.SYS: seconds left on line 18, minutes on line 19; the line names COM2.
    ("DOOR.SYS of 52 lines", {"door.sys": dos(DOOR_SYS_52)},
     {"door.sys": dos(replaced(DOOR_SYS_52, {18: str(MORE * 60), 19: str(MORE)}))}, 2,
     "London, England"),
    ("DOOR.SYS of 31 lines", {"DOOR.SYS": dos(DOOR_SYS_31)},
     {"DOOR.SYS": dos(replaced(DOOR_SYS_31, {18: str(MORE * 60), 19: str(MORE)}))}, 2,
     "London, England"),
    ("DOOR.SYS of 5 lines", {"Door.Sys": dos(DOOR_SYS_5)},
     {"Door.Sys": dos(replaced(DOOR_SYS_5, {4: str(MORE)}))}, 1, ""),
    # TRIBBS.SYS: the names the door holds as names come back as the BBS wrote them.
    ("TRIBBS.SYS", {"tribbs.sys": dos(TRIBBS_SYS)},
     {"tribbs.sys": dos(replaced(TRIBBS_SYS, {7: str(MORE)}))}, 1, "London, England"),
]


@pytest.mark.parametrize("case", TEXT_FORMATS, ids=[case[0] for case in TEXT_FORMATS])
def test_text_formats(case):
    remote_session(*case)


def lf(lines):
    """Text lines as a board that writes LF line ends does."""
    return dos(lines).replace(b"\r\n", b"\n")


def as_boards_write_them():
    """Drop files as real boards write them: names in odd case, LF-only lines, a final
    Ctrl-Z, lines beyond those the format knows, lines longer than 80 characters, a list
    with commas on DOOR.SYS line 24; and what they become after a session in which the
    sysop gives time (only the lines that carry the time differ, byte for byte)."""
    chain = replaced(CHAIN_TXT, {2: "CoUnTeSs", 3: "ADA LOVELACE", 4: "KB1ABC", 23: "SeCrEt"})
    door = replaced(DOOR_SYS_52, {10: "ada lovelace", 24: "1,2,3,4", 33: "C:\\" + "LONG\\" * 24,
                                  36: "CoUnTeSs"}) + ["extra %d" % i for i in range(6)]
    door35 = DOOR_SYS_52[:35]
    sfdoors = replaced(SFDOORS_DAT_39, {2: "Ada LOVELACE", 3: "EnGiNe"}) + ["extra 1", "extra 2"]
    tribbs = replaced(TRIBBS_SYS, {2: "ada lovelace", 18: "charles BABBAGE", 19: "CoUnTeSs"})
    return [
        ("CHAIN.TXT, LF lines and Ctrl-Z", "CHAIN.TXT", lf(chain) + b"\x1a",
         lf(replaced(chain, {16: "    %d.00" % (MORE * 60)})) + b"\x1a", 1, ""),
        ("DOOR.SYS of 58 lines", "DOOR.SYS", dos(door) + b"\x1a",
         dos(replaced(door, {18: str(MORE * 60), 19: str(MORE)})) + b"\x1a", 2, "London, England"),
        ("DOOR.SYS of 35 LF lines", "door.sys", lf(door35),
         lf(replaced(door35, {18: str(MORE * 60), 19: str(MORE)})), 2, "London, England"),
        ("SFDOORS.DAT of 41 lines", "SFDOORS.DAT", dos(sfdoors),
         dos(replaced(sfdoors, {7: str(MORE)})), 1, "London, England"),
        ("TRIBBS.SYS, LF lines and Ctrl-Z", "TRIBBS.SYS", lf(tribbs) + b"\x1a",
         lf(replaced(tribbs, {7: str(MORE)})) + b"\x1a", 1, "London, England"),
    ]


BOARD_FILES = as_boards_write_them()


@pytest.mark.parametrize("name, fname, data, after, com, location", BOARD_FILES,
                         ids=[case[0] for case in BOARD_FILES])
def test_as_boards_write_them(name, fname, data, after, com, location):
    remote_session(name, {fname: data}, {fname: after}, com, location)


def test_which_file():
    """A node directory holding DORINFO1.DEF and DOOR.SYS: the file written last wins, but
    a later name in the search order only when it is more than 10 seconds newer; a drop
    file named on the command line is read whatever else lies beside it."""
    dorinfo_def = dos(dorinfo(minutes=20))
    door_sys = dos(DOOR_SYS_52)
    door_sys_after = dos(replaced(DOOR_SYS_52, {18: str(MORE * 60), 19: str(MORE)}))
    both = {"DORINFO1.DEF": dorinfo_def, "DOOR.SYS": door_sys}
    remote_session("DOOR.SYS 5 s newer than DORINFO1.DEF", both, {}, minutes=20,
                   ages={"DORINFO1.DEF": 5})
    remote_session("DOOR.SYS 30 s newer than DORINFO1.DEF", both, {"DOOR.SYS": door_sys_after},
                   com=2, ages={"DORINFO1.DEF": 30})
    remote_session("DOOR.SYS named with -D", both, {"DOOR.SYS": door_sys_after}, com=2,
                   drop_file="door.sys")


def exitinfo_forms():
    """EXITINFO.BBS in each record form, and what it becomes after the session. The
    basic record's limit rises by what the sysop gave and its minutes used fall by it
    (the minutes spent are not counted, as the session is short); the RemoteAccess 2
    record stores the minutes left. Every other byte comes back as it was."""
    basic = exitinfo_basic()
    short = exitinfo_basic(460, logon_password="")
    longer = exitinfo_long(1000)
    extended = exitinfo_extended()
    ra2 = exitinfo_ra2(MINUTES)

    def basic_after(data, size=None):
        data = with_word(with_word(data, BASIC_LIMIT, word_at(data, BASIC_LIMIT) + 2),
                         BASIC_TIME_USED, word_at(data, BASIC_TIME_USED) - 2)
        return data if size is None else data[:size]

    return [
        ("EXITINFO.BBS basic", "EXITINFO.BBS", basic, basic_after(basic)),
        # 460 bytes are read as the basic record and written back as the whole 476.
        ("EXITINFO.BBS basic of 460 bytes", "exitinfo.bbs", short,
         basic_after(exitinfo_basic(476, logon_password=""))),
        # The long record: 902 bytes read and written back; the rest of the file stays.
        ("EXITINFO.BBS long", "EXITINFO.BBS", longer, basic_after(longer)),
        ("EXITINFO.BBS extended", "ExitInfo.Bbs", extended, basic_after(extended)),
        ("EXITINFO.BBS RemoteAccess 2", "EXITINFO.BBS", ra2,
         with_word(with_word(ra2, RA2_TIME_LEFT, MORE), RA2_TIME_USED,
                   word_at(ra2, RA2_TIME_USED) - 2)),
    ]


EXITINFO_FORMS = exitinfo_forms()


@pytest.mark.parametrize("name, fname, data, after", EXITINFO_FORMS,
                         ids=[case[0] for case in EXITINFO_FORMS])
def test_exitinfo_forms(name, fname, data, after):
    """EXITINFO.BBS with the board's DORINFO1.DEF beside it."""
    remote_session(name, {fname: data, "DORINFO1.DEF": DORINFO1_DEF}, {fname: after},
                   menu_key="\x1b")


# ---- Calls that end another way ----------------------------------------------------------

def ended_session(name, files, expected, keys, level, com=1):
    """The sysop presses keys (tmux names) or, with keys None, the caller hangs up; the
    BBS sees the errorlevel, the message files as it left them and the drop files as
    expected (a file not named there unchanged)."""
    with Board(QUILLET) as board:
        for fname, data in files.items():
            board.drop(fname, data)
        launched, port = start(board, com)
        with launched as t:
            caller = e2e.Caller(port)
            ok = caller.connect() and caller.wait_for_text(EDITING)
            assert ok, name + ": the caller reaches the editor: %s" % (t.text(),)
            caller.send("words never sent")
            caller.wait_for_text("words never sent")
            if keys is None:
                caller.close()
            else:
                for key in keys[:-1]:
                    t.send_keys(key)
                # The last key ends the call: first see the ones before it on the status line.
                minutes = MINUTES + keys.count("S-Up") - keys.count("S-Down")
                wait_status(t, r"Time: +%d mins" % minutes)
                t.send_keys(keys[-1])
                if level == 2:
                    assert caller.wait_closed(), \
                        name + ": the door hangs up on the caller: %s" % (caller.text(),)
            t.wait_exit(20)
            assert board.errorlevel() == level, \
                name + ": errorlevel %d: %s" % (level, (board.errorlevel(), t.text()[-200:]))
            caller.close()
        assert board.msg("MSGTMP") == QUOTE and board.msg("MSGINF") == HEADER, \
            name + ": message files as the BBS left them"
        for fname, data in files.items():
            want = expected.get(fname, data)
            got = board.node_file(fname)
            assert got == want, \
                name + ": %s as the BBS reads it back: %s" % (fname, diff(got, want))


def test_calls_that_end_otherwise():
    dorinfo_def = dos(dorinfo())
    longer = exitinfo_long(1000)
    hung_up = bytearray(longer)
    hung_up[0x2BC] = 1
    ended_session("long EXITINFO.BBS, sysop hangs up (Alt-H)",
                  {"EXITINFO.BBS": longer, "DORINFO1.DEF": dorinfo_def},
                  {"EXITINFO.BBS": bytes(hung_up)}, ["M-h"], 2)
    ended_session("long EXITINFO.BBS, caller drops carrier",
                  {"EXITINFO.BBS": longer, "DORINFO1.DEF": dorinfo_def}, {}, None, 1)
    ended_session("DOOR.SYS, sysop locks the caller out (Alt-L)", {"DOOR.SYS": dos(DOOR_SYS_52)},
                  {"DOOR.SYS": dos(replaced(DOOR_SYS_52, {15: "0", 18: str((MINUTES + 1) * 60),
                                                          19: str(MINUTES + 1)}))},
                  ["S-Up", "M-l"], 2, com=2)
    ra2 = exitinfo_ra2(MINUTES)
    ended_session("RemoteAccess 2 EXITINFO.BBS, three minutes less, back to the BBS (Alt-D)",
                  {"EXITINFO.BBS": ra2, "DORINFO1.DEF": dorinfo_def},
                  {"EXITINFO.BBS": with_word(with_word(ra2, RA2_TIME_LEFT, MINUTES - 3),
                                             RA2_TIME_USED, word_at(ra2, RA2_TIME_USED) + 3)},
                  ["S-Down", "S-Down", "S-Down", "M-d"], 5)
    ended_session("CHAIN.TXT, back to the BBS (Alt-D)", {"CHAIN.TXT": dos(CHAIN_TXT)}, {},
                  ["M-d"], 5)


# ---- Local callers ----------------------------------------------------------------------

def nobody_listens(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return False
    except OSError:
        return True


LOCAL_CALLERS = [
    ("local DORINFO1.DEF (COM0)", "DORINFO1.DEF",
     dorinfo(com="COM0", speed="0 BAUD,N,8,1"), None),
    ("local DOOR.SYS (COM0:)", "DOOR.SYS",
     replaced(DOOR_SYS_52, {1: "COM0:", 2: "0"}), {18: str(MORE * 60), 19: str(MORE)}),
    ("local short DOOR.SYS (port 0, speed 0)", "door.sys",
     replaced(DOOR_SYS_5, {2: "0", 3: "0"}), {4: str(MORE)}),
]


@pytest.mark.parametrize("name, fname, lines, changes", LOCAL_CALLERS, ids=[case[0] for case in LOCAL_CALLERS])
def test_local_callers(name, fname, lines, changes):
    with Board(QUILLET) as board:
        board.drop(fname, dos(lines))
        launched, port = start(board, None)
        with launched as t:
            ok = e2e.wait_for(lambda: EDITING in t.text(), 10)
            assert ok, name + ": the editor starts: %s" % (t.text(),)
            assert nobody_listens(port), name + ": no line is opened"
            status = wait_status(t, r"Time: +%d mins" % MINUTES)
            assert (status.startswith("Ada Lovelace ")
                    and re.search(r"Time: +%d mins" % MINUTES, status)), \
                name + ": status line names the caller, local: %s" % (status,)
            t.send_keys("S-Up")
            t.send_keys("S-Up")
            status = wait_status(t, r"Time: +%d mins" % MORE)
            assert re.search(r"Time: +%d mins" % MORE, status), \
                name + ": two minutes more: %s" % (status,)

            def send():
                t.send_keys("Escape")
                e2e.wait_for(lambda: "Quillet Menu" in t.text(), 10)
                t.send_keys("s")
            def type_locally(text):
                t.send_keys(text.rstrip("\r"), literal=True)
                if text.endswith("\r"):
                    t.send_keys("Enter")
            finish_call(name, board, t, type_locally, send)
        want = dos(lines if changes is None else replaced(lines, changes))
        assert board.node_file(fname) == want, \
            name + ": %s as the BBS reads it back: %s" % (fname, diff(board.node_file(fname), want))


# ---- Damaged drop files -----------------------------------------------------------------

START_UP_FAILED = 7


def refused(name, files, present=None):
    """The door must end at start-up with the drop-file error, the start-up failure's
    errorlevel, every file in the node directory as the BBS left it, and the message
    files untouched."""
    with Board(QUILLET) as board:
        for fname, data in files.items():
            board.drop(fname, data)
        launched, _ = start(board, 1)
        with launched as t:
            t.wait_exit(15)
            text = t.text()
            assert NO_DROP_FILE in text, name + ": ends with the drop-file error: %s" % (text,)
            assert EDITING not in text, name + ": the editor never started: %s" % (text,)
            assert board.errorlevel() == START_UP_FAILED, \
                name + ": errorlevel %d: %s" % (START_UP_FAILED, board.errorlevel())
        assert (all(board.node_file(f) == d for f, d in files.items())
                and board.node_names() == sorted(files)), \
            name + ": drop files untouched: %s" % (board.node_names(),)
        assert board.msg("MSGTMP") == QUOTE and board.msg("MSGINF") == HEADER, \
            name + ": message files untouched"


def survives(name, fname, data):
    """Whatever the door makes of the file, it does not crash. It refuses the file at
    start-up (the start-up failure's errorlevel), leaving it alone; or it starts with
    what it could read: then it edits and
    sends with errorlevel 0, or, given no terminal codes or no time at all, ends at once
    (errorlevel 8, "terminal refused", or 3, "time used up") without touching the message
    files."""
    with Board(QUILLET) as board:
        board.drop(fname, data)
        launched, port = start(board, 1)
        with launched as t:
            def settled():
                return EDITING in t.text() or t.exit_status() is not None
            if not e2e.wait_for(settled, 10):
                # A file that names COM1 at some speed: the door waits for its caller.
                caller = e2e.Caller(port)
                caller.connect(5)
                e2e.wait_for(lambda: (caller.pump() or True) and settled(), 10)
            if EDITING in t.text():
                t.send_keys("Escape")
                e2e.wait_for(lambda: "Quillet Menu" in t.text(), 10)
                t.send_keys("s")
                t.wait_exit(15)
                assert board.errorlevel() == 0, \
                    (name + ": edits and ends with errorlevel 0: %s"
                     % ((board.errorlevel(), t.text()),))
                return
            t.wait_exit(15)
            text = t.text()
            if "Quillet: " in text:
                assert board.errorlevel() == START_UP_FAILED and board.node_file(fname) == data, \
                    (name + ": refused at start-up with errorlevel %d, the file as it was: %s"
                     % (START_UP_FAILED, (board.errorlevel(), text)))
            else:
                back = board.node_file(fname) or b""
                assert (board.errorlevel() in (3, 8) and board.msg("MSGTMP") == QUOTE
                        and board.msg("MSGINF") == HEADER), \
                    name + ": ends at once without editing: %s" % ((board.errorlevel(), text),)
                assert (back == data or (back.endswith(b"\r\n") and all(
                            len(line) <= 80 for line in back.split(b"\r\n")))), \
                    (name + ": what is written back is a DOS text file of short lines: %s"
                     % (back[:200],))


def test_damaged_files_are_refused():
    rng = random.Random(1842)
    dorinfo_def = dos(dorinfo())
    basic = exitinfo_basic()
    refused("EXITINFO.BBS of 451 bytes", {"EXITINFO.BBS": basic[:451], "DORINFO1.DEF": dorinfo_def})
    refused("EXITINFO.BBS of 100 bytes", {"exitinfo.bbs": basic[:100], "dorinfo1.def": dorinfo_def})
    refused("EXITINFO.BBS without its DORINFO1.DEF", {"EXITINFO.BBS": basic})
    refused("binary DORINFO1.DEF without a line end",
            {"DORINFO1.DEF": bytes(rng.choice(range(256)) for _ in range(3000))
             .replace(b"\n", b"").replace(b"\x1a", b"")})
    refused("CHAIN.TXT that ends after 20 lines", {"CHAIN.TXT": dos(CHAIN_TXT[:20])})
    refused("SFDOORS.DAT that ends after 31 lines", {"SFDOORS.DAT": dos(SFDOORS_DAT[:31])})
    refused("TRIBBS.SYS that starts with Ctrl-Z", {"TRIBBS.SYS": b"\x1a" + dos(TRIBBS_SYS)})


def test_random_files_never_crash_the_door():
    """Random bytes, once as they come (a Ctrl-Z ends a DOS text file early) and once
    without Ctrl-Z, so that every line of the format is filled with binary data."""
    for seed in (1, 2):
        rng = random.Random(seed)
        junk = bytes(rng.getrandbits(8) for _ in range(20000))
        for fname in ("DOOR.SYS", "CALLINFO.BBS", "dorinfo1.def", "CHAIN.TXT", "TRIBBS.SYS",
                      "SFDOORS.DAT", "EXITINFO.BBS"):
            survives("random %s %d" % (fname, seed), fname, junk[:4096])
            survives("random %s %d without Ctrl-Z" % (fname, seed), fname,
                     junk.replace(b"\x1a", b""))


def test_binary_fields_in_door_sys():
    """Binary data inside the lines of a well-formed DOOR.SYS: the door starts with what
    it can read, and the file it writes back differs only in the time lines."""
    junk = bytes(b for b in bytes(random.Random(7).getrandbits(8) for _ in range(400))
                 if b not in (0x0A, 0x0D, 0x1A))
    lines = replaced(DOOR_SYS_52, {3: junk[:90], 10: junk[90:400], 11: junk[:60],
                                   22: b"\x00\x1b[2J" + junk[:20], 50: junk[100:300]})
    with Board(QUILLET) as board:
        board.drop("DOOR.SYS", dos(lines))
        launched, port = start(board, 2)
        with launched as t:
            caller = e2e.Caller(port)
            ok = caller.connect() and caller.wait_for_text(EDITING)
            assert ok, \
                "DOOR.SYS with binary fields: the caller reaches the editor: %s" % (t.text(),)
            t.send_keys("S-Up")
            t.send_keys("S-Up")
            wait_status(t, r"Time: +%d mins" % MORE)
            finish_call("DOOR.SYS with binary fields", board, t, caller.send,
                        lambda: (caller.send("\x1a"), caller.wait_for_text("Quillet Menu"),
                                 caller.send("S")))
            caller.close()
        want = dos(replaced(lines, {18: str(MORE * 60), 19: str(MORE)}))
        assert board.node_file("DOOR.SYS") == want, \
            ("DOOR.SYS with binary fields: only the time lines differ: %s"
             % (diff(board.node_file("DOOR.SYS"), want),))
