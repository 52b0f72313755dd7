"""Quillet end to end: the real binary in tmux (the sysop's console), locally and with a
telnet caller whose screen is rebuilt by an independent terminal emulator."""

from portico_e2e import Caller, Results, Tmux, free_port, same_rows, wait_for
from quillet_e2e import HEADER, QUILLET, QUOTE, Scratch, on_line

results = Results()


def pane_has(tmux, text, timeout=10.0):
    return wait_for(lambda: text in tmux.text(), timeout)


def remote(scratch, port):
    return on_line(scratch, "telnet:127.0.0.1:%d" % port)


def screens_agree(caller, tmux, name):
    """Waits until the caller's rows 1-23 equal the sysop's and records the check."""
    diff = wait_for(lambda: (caller.pump() or True) and not same_rows(caller, tmux), 5.0)
    results.check(name, diff, same_rows(caller, tmux)[:3])


def test_local_send():
    with Scratch() as scratch, Tmux([QUILLET, "-L", "-USERNAME", "Ada", "Lovelace"],
                                    env={"PORTICO_CONSOLE": "tty"}, cwd=scratch.dir) as tmux:
        results.check("local: header drawn", pane_has(tmux, "[ESC] for Quillet menu"), tmux.text())
        rows = tmux.capture()
        results.check("local: row 1 names the area and the number",
                      rows[0].startswith(" \u25a0 General chat") and rows[0].rstrip().endswith("#42"),
                      rows[0])
        results.check("local: header rows", rows[2] == "By: Ada Lovelace"
                      and rows[3] == "To: Charles Babbage" and rows[4] == "Re: The analytical engine",
                      rows[1:5])
        results.check("local: quoted text shown", rows[6].startswith(" CB> Could the engine"), rows[6])
        results.check("local: status line on rows 24-25", rows[23].strip() or rows[24].strip(), rows[23:])

        tmux.send_keys("Hello from the console", literal=True)
        tmux.send_keys("Enter")
        pane_has(tmux, "Hello from the console")
        tmux.send_keys("Escape")
        results.check("local: menu opens", pane_has(tmux, "Quillet Menu"), tmux.text())
        menu_row = tmux.capture()[2]
        results.check("local: menu items", "Send Message" in menu_row, menu_row)
        tmux.send_keys("s")
        results.check("local: send ends with errorlevel 0", tmux.wait_exit() == 0, tmux.exit_status())
        text = scratch.read("MSGTMP") or b""
        results.check("local: message written with CR LF",
                      text.startswith(b"Hello from the console\r\n CB> Could the engine")
                      and b"\x1a" not in text and b"\n" not in text.replace(b"\r\n", b""), text)
        results.check("local: header written back", scratch.read("MSGINF") == HEADER,
                      scratch.read("MSGINF"))


def test_caller_send_and_screens():
    port = free_port()
    with Scratch() as scratch, remote(scratch, port) as tmux:
        caller = Caller(port)
        results.check("telnet: caller connects", caller.connect())
        results.check("telnet: caller sees the header", caller.wait_for_text("[ESC] for Quillet menu"),
                      caller.text())
        screens_agree(caller, tmux, "telnet: caller's screen equals the sysop's after the header")

        caller.send("Dear Charles,\r")
        caller.wait_for_text("Dear Charles,")
        screens_agree(caller, tmux, "telnet: screens agree after typing")

        caller.send("\x1b")
        results.check("telnet: ESC opens the menu", caller.wait_for_text("Quillet Menu"), caller.text())
        screens_agree(caller, tmux, "telnet: screens agree with the menu open")

        caller.send("h")
        results.check("telnet: help window", caller.wait_for_text("Use the following keys"), caller.text())
        screens_agree(caller, tmux, "telnet: screens agree with help shown")
        caller.send("\r")
        wait_for(lambda: (caller.pump() or True) and "Use the following" not in caller.text(), 5)
        results.check("telnet: help window taken away", "Use the following" not in caller.text(),
                      caller.text())
        screens_agree(caller, tmux, "telnet: screens agree after help")

        caller.send("\x1a")   # Ctrl-Z opens the menu too
        caller.wait_for_text("Quillet Menu")
        caller.send("S")
        results.check("telnet: send ends with errorlevel 0", tmux.wait_exit() == 0, tmux.exit_status())
        text = scratch.read("MSGTMP") or b""
        results.check("telnet: message written", text.startswith(b"Dear Charles,\r\n CB> Could"), text)
        caller.close()


def test_caller_cancel_and_carrier_loss():
    for how in ("cancel", "drop"):
        port = free_port()
        with Scratch() as scratch, remote(scratch, port) as tmux:
            caller = Caller(port)
            caller.connect()
            caller.wait_for_text("[ESC] for Quillet menu")
            caller.send("words that are never sent\r")
            caller.wait_for_text("never sent")
            if how == "cancel":
                caller.send("\x1a")
                caller.wait_for_text("Quillet Menu")
                caller.send("c")
                results.check("telnet cancel: asks first, the text having changed",
                              caller.wait_for_text("Cancel this message and lose your changes? [y/N]"),
                              caller.text())
                caller.send("y")
                expected = 0
            else:
                caller.close()
                expected = 1
            status = tmux.wait_exit()
            results.check("telnet %s: errorlevel %d" % (how, expected), status == expected, status)
            results.check("telnet %s: files as the BBS wrote them" % how,
                          scratch.read("MSGTMP") == QUOTE and scratch.read("MSGINF") == HEADER)
            caller.close()


def test_split_screen_chat():
    port = free_port()
    with Scratch() as scratch, remote(scratch, port) as tmux:
        caller = Caller(port)
        caller.connect()
        caller.wait_for_text("[ESC] for Quillet menu")
        caller.send("Before the chat")
        caller.wait_for_text("Before the chat")
        screens_agree(caller, tmux, "chat: screens agree before")
        before = caller.rows(1, 23)

        tmux.send_keys("M-c")
        results.check("chat: the bar appears for the caller", caller.wait_for_text("Ctrl-A: Clear"),
                      caller.text())
        bar = caller.rows(12, 12)[0]
        results.check("chat: the bar names both sides",
                      bar.startswith(" Top : Sysop    Bottom : Ada Lovelace"), bar)
        tmux.send_keys("Hello from the sysop", literal=True)
        caller.wait_for_text("Hello from the sysop")
        caller.send("Hello from the caller")
        caller.wait_for_text("Hello from the caller")
        results.check("chat: sysop in the top half, caller in the bottom half",
                      caller.rows(1, 1)[0] == "Hello from the sysop"
                      and caller.rows(13, 13)[0] == "Hello from the caller", caller.text())
        caller.send("\x1b")   # the caller's ESC does not end the chat
        screens_agree(caller, tmux, "chat: screens agree during the chat")

        tmux.send_keys("Escape")
        wait_for(lambda: (caller.pump() or True) and caller.rows(1, 23) == before, 5)
        results.check("chat: the editing screen comes back unchanged", caller.rows(1, 23) == before,
                      caller.rows(1, 8))
        screens_agree(caller, tmux, "chat: screens agree after")

        caller.send(" and after\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("s")
        results.check("chat: editing goes on and sends", tmux.wait_exit() == 0, tmux.exit_status())
        text = scratch.read("MSGTMP") or b""
        results.check("chat: the message holds both parts", text.startswith(b"Before the chat and after"),
                      text)
        caller.close()


def test_empty_text_is_a_new_message():
    """A BBS that leaves an empty MSGTMP for a new message gets an editor to write it in."""
    with Scratch(text=b"") as scratch, Tmux([QUILLET, "-L", "-USERNAME", "Ada"],
                                            env={"PORTICO_CONSOLE": "tty"}, cwd=scratch.dir) as tmux:
        results.check("empty MSGTMP: the editor starts", pane_has(tmux, "[ESC] for Quillet menu"),
                      tmux.text())
        tmux.send_keys("A brand new message", literal=True)
        pane_has(tmux, "A brand new message")
        tmux.send_keys("Escape")
        pane_has(tmux, "Quillet Menu")
        tmux.send_keys("s")
        status = tmux.wait_exit()
        results.check("empty MSGTMP: sent with errorlevel 0", status == 0 and status is not False, status)
        results.check("empty MSGTMP: the message is written",
                      scratch.read("MSGTMP") == b"A brand new message" and scratch.read("MSGINF") == HEADER,
                      scratch.read("MSGTMP"))


def test_header_variants():
    """Odd header files, sent straight back: the number shown as its low 16 bits, the
    private flag only for YES in any case, every line the caller did not change written
    back as the BBS wrote it, and a short file given its missing lines empty."""
    cases = [
        (b"Ann\r\nBob\r\nSubj\r\n65539\r\nArea\r\nYes\r\n", "#3", True, None),
        (b"Ann\r\nBob\r\nSubj\r\n-1\r\nArea\r\nYES \r\n", "#65535", False, None),
        (b"Ann\r\nBob\nSubj\n70000\n" + b"A" * 60 + b"\nNO\nline seven\n", "#4464", False,
         b"Ann\r\nBob\r\nSubj\r\n70000\r\n" + b"A" * 60 + b"\r\nNO\r\nline seven\r\n"),
        (b"Ann\r\nBob\r\n", "#0", False, b"Ann\r\nBob\r\n\r\n0\r\n\r\nNO\r\n"),
    ]
    for header, number, private, written in cases:
        written = header if written is None else written
        with Scratch(text=None, header=header) as scratch, \
                Tmux([QUILLET, "-L", "-USERNAME", "Ann"], env={"PORTICO_CONSOLE": "tty"},
                     cwd=scratch.dir) as tmux:
            name = "header %r" % header.split(b"\r\n")[3:6]
            pane_has(tmux, "[ESC] for Quillet menu")
            rows = tmux.capture()
            results.check(name + ": number on row 1", rows[0].rstrip().endswith(number), rows[0])
            results.check(name + ": private marker", ("(Private)" in rows[1]) == private, rows[1])
            results.check(name + ": an absent text gives a blank message", rows[6] == "", rows[6])
            colours = tmux.capture(escapes=True)[0]
            results.check(name + ": row 1 colours", "[31m" in colours and "[97m" in colours
                          and "[34m" in colours and "[47m" in colours, colours)
            tmux.send_keys("Escape")
            pane_has(tmux, "Quillet Menu")
            tmux.send_keys("S")
            tmux.wait_exit()
            results.check(name + ": written back", scratch.read("MSGINF") == written,
                          scratch.read("MSGINF"))
            results.check(name + ": an empty message is saved empty", scratch.read("MSGTMP") == b"",
                          scratch.read("MSGTMP"))


def test_garbage_from_the_caller():
    """Random bytes, NULs, broken escape sequences and TELNET noise from the caller never
    crash the editor: it keeps going, or ends through its menu with files that are whole."""
    import random
    rng = random.Random(1234)
    noise = bytes(rng.randrange(256) for _ in range(20000))
    noise += b"\x1b[" * 200 + b"\x1b[99999;99999H" + b"\x00" * 500 + b"\xff\xfd\x18" * 100
    port = free_port()
    with Scratch() as scratch, remote(scratch, port) as tmux:
        caller = Caller(port)
        caller.connect()
        caller.wait_for_text("[ESC] for Quillet menu")
        for i in range(0, len(noise), 997):
            caller.send(noise[i:i + 997])
            caller.pump(0.001)
        status = tmux.exit_status()
        if status is None:
            # Still editing: clear the way with Enter and send what is there.
            caller.send("\r\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("s")
            status = tmux.wait_exit(20)
        results.check("garbage: the editor ends normally", status in (0,), status)
        results.check("garbage: the header is whole", scratch.read("MSGINF") == HEADER,
                      scratch.read("MSGINF"))
        text = scratch.read("MSGTMP") or b""
        results.check("garbage: the text is CR LF lines without Ctrl-Z",
                      b"\x1a" not in text and b"\n" not in text.replace(b"\r\n", b""), len(text))
        caller.close()


test_local_send()
test_header_variants()
test_garbage_from_the_caller()
test_caller_send_and_screens()
test_caller_cancel_and_carrier_loss()
test_split_screen_chat()
test_empty_text_is_a_new_message()
results.finish()
