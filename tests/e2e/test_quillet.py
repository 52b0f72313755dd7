"""Quillet end to end: the real binary in tmux (the sysop's console), locally and with a
telnet caller whose screen is rebuilt by an independent terminal emulator."""

from helpers import (QUILLET, SCRATCH_HEADER, SCRATCH_QUOTE, Caller, Scratch, Tmux, free_port,
                     on_line, pane_has, same_rows, wait_for)


def remote(scratch, port):
    return on_line(scratch, "telnet:127.0.0.1:%d" % port)


def screens_agree(caller, tmux, name):
    """Waits until the caller's rows 1-23 equal the sysop's."""
    diff = wait_for(lambda: (caller.pump() or True) and not same_rows(caller, tmux), 5.0)
    assert diff, "%s: %s" % (name, same_rows(caller, tmux)[:3])


def test_local_send():
    with Scratch() as scratch, Tmux([QUILLET, "-L", "-USERNAME", "Ada", "Lovelace"],
                                    env={"PORTICO_CONSOLE": "tty"}, cwd=scratch.dir) as tmux:
        assert pane_has(tmux, "[ESC] for Quillet menu"), "local: header drawn: %s" % (tmux.text(),)
        rows = tmux.capture()
        assert rows[0].startswith(" \u25a0 General chat") and rows[0].rstrip().endswith("#42"), \
            "local: row 1 names the area and the number: %s" % (rows[0],)
        assert (rows[2] == "By: Ada Lovelace"
                and rows[3] == "To: Charles Babbage" and rows[4] == "Re: The analytical engine"), \
            "local: header rows: %s" % (rows[1:5],)
        assert rows[6].startswith(" CB> Could the engine"), \
            "local: quoted text shown: %s" % (rows[6],)
        assert rows[23].strip() or rows[24].strip(), \
            "local: status line on rows 24-25: %s" % (rows[23:],)

        tmux.send_keys("Hello from the console", literal=True)
        tmux.send_keys("Enter")
        pane_has(tmux, "Hello from the console")
        tmux.send_keys("Escape")
        assert pane_has(tmux, "Quillet Menu"), "local: menu opens: %s" % (tmux.text(),)
        menu_row = tmux.capture()[2]
        assert "Send Message" in menu_row, "local: menu items: %s" % (menu_row,)
        tmux.send_keys("s")
        assert tmux.wait_exit() == 0, \
            "local: send ends with errorlevel 0: %s" % (tmux.exit_status(),)
        text = scratch.read("MSGTMP") or b""
        assert (text.startswith(b"Hello from the console\r\n CB> Could the engine")
                and b"\x1a" not in text and b"\n" not in text.replace(b"\r\n", b"")), \
            "local: message written with CR LF: %s" % (text,)
        assert scratch.read("MSGINF") == SCRATCH_HEADER, \
            "local: header written back: %s" % (scratch.read("MSGINF"),)


def test_caller_send_and_screens():
    port = free_port()
    with Scratch() as scratch, remote(scratch, port) as tmux:
        caller = Caller(port)
        assert caller.connect(), "telnet: caller connects"
        assert caller.wait_for_text("[ESC] for Quillet menu"), \
            "telnet: caller sees the header: %s" % (caller.text(),)
        screens_agree(caller, tmux, "telnet: caller's screen equals the sysop's after the header")

        caller.send("Dear Charles,\r")
        caller.wait_for_text("Dear Charles,")
        screens_agree(caller, tmux, "telnet: screens agree after typing")

        caller.send("\x1b")
        assert caller.wait_for_text("Quillet Menu"), \
            "telnet: ESC opens the menu: %s" % (caller.text(),)
        screens_agree(caller, tmux, "telnet: screens agree with the menu open")

        caller.send("h")
        assert caller.wait_for_text("Use the following keys"), \
            "telnet: help window: %s" % (caller.text(),)
        screens_agree(caller, tmux, "telnet: screens agree with help shown")
        caller.send("\r")
        wait_for(lambda: (caller.pump() or True) and "Use the following" not in caller.text(), 5)
        assert "Use the following" not in caller.text(), \
            "telnet: help window taken away: %s" % (caller.text(),)
        screens_agree(caller, tmux, "telnet: screens agree after help")

        caller.send("\x1a")   # Ctrl-Z opens the menu too
        caller.wait_for_text("Quillet Menu")
        caller.send("S")
        assert tmux.wait_exit() == 0, \
            "telnet: send ends with errorlevel 0: %s" % (tmux.exit_status(),)
        text = scratch.read("MSGTMP") or b""
        assert text.startswith(b"Dear Charles,\r\n CB> Could"), \
            "telnet: message written: %s" % (text,)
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
                assert caller.wait_for_text("Cancel this message and lose your changes? [y/N]"), \
                    "telnet cancel: asks first, the text having changed: %s" % caller.text()
                caller.send("y")
                expected = 0
            else:
                caller.close()
                expected = 1
            status = tmux.wait_exit()
            assert status == expected, "telnet %s: errorlevel %d: %s" % (how, expected, status)
            assert scratch.read("MSGTMP") == SCRATCH_QUOTE and scratch.read("MSGINF") == SCRATCH_HEADER, \
                "telnet %s: files as the BBS wrote them" % how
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
        assert caller.wait_for_text("Ctrl-A: Clear"), \
            "chat: the bar appears for the caller: %s" % (caller.text(),)
        bar = caller.rows(12, 12)[0]
        assert bar.startswith(" Top : Sysop    Bottom : Ada Lovelace"), \
            "chat: the bar names both sides: %s" % (bar,)
        tmux.send_keys("Hello from the sysop", literal=True)
        caller.wait_for_text("Hello from the sysop")
        caller.send("Hello from the caller")
        caller.wait_for_text("Hello from the caller")
        assert (caller.rows(1, 1)[0] == "Hello from the sysop"
                and caller.rows(13, 13)[0] == "Hello from the caller"), \
            "chat: sysop in the top half, caller in the bottom half: %s" % (caller.text(),)
        caller.send("\x1b")   # the caller's ESC does not end the chat
        screens_agree(caller, tmux, "chat: screens agree during the chat")

        tmux.send_keys("Escape")
        wait_for(lambda: (caller.pump() or True) and caller.rows(1, 23) == before, 5)
        assert caller.rows(1, 23) == before, \
            "chat: the editing screen comes back unchanged: %s" % (caller.rows(1, 8),)
        screens_agree(caller, tmux, "chat: screens agree after")

        caller.send(" and after\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("s")
        assert tmux.wait_exit() == 0, "chat: editing goes on and sends: %s" % (tmux.exit_status(),)
        text = scratch.read("MSGTMP") or b""
        assert text.startswith(b"Before the chat and after"), \
            "chat: the message holds both parts: %s" % (text,)
        caller.close()


def test_empty_text_is_a_new_message():
    """A BBS that leaves an empty MSGTMP for a new message gets an editor to write it in."""
    with Scratch(text=b"") as scratch, Tmux([QUILLET, "-L", "-USERNAME", "Ada"],
                                            env={"PORTICO_CONSOLE": "tty"}, cwd=scratch.dir) as tmux:
        assert pane_has(tmux, "[ESC] for Quillet menu"), \
            "empty MSGTMP: the editor starts: %s" % (tmux.text(),)
        tmux.send_keys("A brand new message", literal=True)
        pane_has(tmux, "A brand new message")
        tmux.send_keys("Escape")
        pane_has(tmux, "Quillet Menu")
        tmux.send_keys("s")
        status = tmux.wait_exit()
        assert status == 0 and status is not False, \
            "empty MSGTMP: sent with errorlevel 0: %s" % (status,)
        assert scratch.read("MSGTMP") == b"A brand new message" and scratch.read("MSGINF") == SCRATCH_HEADER, \
            "empty MSGTMP: the message is written: %s" % (scratch.read("MSGTMP"),)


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
            assert rows[0].rstrip().endswith(number), name + ": number on row 1: %s" % (rows[0],)
            assert ("(Private)" in rows[1]) == private, name + ": private marker: %s" % (rows[1],)
            assert rows[6] == "", name + ": an absent text gives a blank message: %s" % (rows[6],)
            colours = tmux.capture(escapes=True)[0]
            assert ("[31m" in colours and "[97m" in colours
                    and "[34m" in colours and "[47m" in colours), \
                name + ": row 1 colours: %s" % (colours,)
            tmux.send_keys("Escape")
            pane_has(tmux, "Quillet Menu")
            tmux.send_keys("S")
            tmux.wait_exit()
            assert scratch.read("MSGINF") == written, \
                name + ": written back: %s" % (scratch.read("MSGINF"),)
            assert scratch.read("MSGTMP") == b"", \
                name + ": an empty message is saved empty: %s" % (scratch.read("MSGTMP"),)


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
        assert status in (0,), "garbage: the editor ends normally: %s" % (status,)
        assert scratch.read("MSGINF") == SCRATCH_HEADER, \
            "garbage: the header is whole: %s" % (scratch.read("MSGINF"),)
        text = scratch.read("MSGTMP") or b""
        assert b"\x1a" not in text and b"\n" not in text.replace(b"\r\n", b""), \
            "garbage: the text is CR LF lines without Ctrl-Z: %s" % (len(text),)
        caller.close()
