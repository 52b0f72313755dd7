"""The sysop's DOS shell end to end: Quillet in tmux with a TELNET caller, the sysop
presses Alt-J, runs a command in the shell and comes back; and a door that runs a
command with pt_spawn, swapped out to a file."""

import glob
import os
import re
import shutil
import tempfile

import helpers as e2e
from helpers import Board, DOOR_SYS_5, HEADER, QUOTE, dos, replaced

QUILLET = e2e.QUILLET
RUN_DOOR = os.path.join(e2e.BUILD, "run_door")
EDITING = e2e.EDITING

# The command processor is the user's shell when no COMSPEC says otherwise.
os.environ.pop("COMSPEC", None)


def swap_files(*dirs):
    return sorted(f for d in dirs for f in glob.glob(os.path.join(d, "swp*")))


def test_quillet_shell():
    with Board(QUILLET) as board:
        board.drop("DOOR.SYS", dos(DOOR_SYS_5))
        port = e2e.free_port()
        env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM1": "telnet:127.0.0.1:%d" % port,
               "SHELL": "/bin/sh"}
        with e2e.Tmux(board.command(), env=env, cwd=board.root) as t:
            caller = e2e.Caller(port)
            ok = caller.connect() and caller.wait_for_text(EDITING)
            assert ok, "shell: the caller reaches the editor: %s" % (caller.text(),)
            caller.send("Before the shell")
            caller.wait_for_text("Before the shell")
            assert not e2e.wait_same_rows(caller, t), \
                "shell: screens agree before: %s" % (e2e.same_rows(caller, t)[:3],)
            before = caller.rows(1, 23)
            status = lambda: "\n".join(t.capture()[23:25])
            e2e.wait_for(lambda: re.search(r"Time: +33 mins", status()))
            assert re.search(r"Time: +33 mins", status()), \
                "shell: 33 minutes left before: %s" % (status(),)

            t.send_keys("M-j")
            assert caller.wait_for_text("The Sysop has shelled to DOS"), \
                "shell: the caller sees the shell window: %s" % (caller.text(),)
            window = caller.rows(9, 15)
            assert "DOS Shell" in window[0] and "He/She will return in a few moments..." in window[4], \
                "shell: the window is framed and titled: %s" % (window,)
            # The sysop's terminal now belongs to the shell, in its normal mode.
            def prompt():
                lines = [line for line in t.capture() if line.strip()]
                return EDITING not in t.text() and lines and lines[-1].rstrip()[-1:] in "$#"
            assert e2e.wait_for(prompt), \
                "shell: the sysop's terminal goes to the shell, at its prompt: %s" % (t.text(),)
            caller.send("typed during the shell")
            t.send_keys("echo shell-ok; exit", literal=True)
            t.send_keys("Enter")

            assert e2e.wait_for(lambda: EDITING in t.text()), \
                "shell: the door's screen comes back to the sysop: %s" % (t.text(),)
            e2e.wait_for(lambda: (caller.pump() or True) and caller.rows(1, 23) == before)
            assert caller.rows(1, 23) == before, \
                ("shell: the caller's editor is exactly as before: %s"
                 % ([row for row in caller.rows(1, 23) if row not in before][:3],))
            assert not e2e.wait_same_rows(caller, t), \
                "shell: screens agree after: %s" % (e2e.same_rows(caller, t)[:3],)
            assert "typed during" not in caller.text() and "typed during" not in t.text(), \
                "shell: the caller's typing in the shell went nowhere"
            assert re.search(r"Time: +33 mins", status()), \
                "shell: no minute charged for the shell: %s" % (status(),)

            caller.send(" and after")
            caller.wait_for_text("and after")
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("S")
            assert t.wait_exit(15) == 0, \
                "shell: the message is sent (errorlevel 0): %s" % (t.exit_status(),)
            assert "shell-ok" in t.text(), \
                "shell: the shell's output was on the sysop's terminal: %s" % (t.text(),)
            caller.close()
        text = board.msg("MSGTMP") or b""
        assert text.startswith(b"Before the shell and after" + QUOTE[:-2]), \
            "shell: the message holds what was typed: %s" % (text,)
        assert board.msg("MSGINF") == HEADER, "shell: the header is written"
        assert board.node_file("DOOR.SYS") == dos(replaced(DOOR_SYS_5, {4: "33"})), \
            "shell: the time left goes back unchanged: %s" % (board.node_file("DOOR.SYS"),)
        assert not swap_files(board.msg_dir, board.node_dir), \
            "shell: no swap file remains: %s" % (swap_files(board.msg_dir, board.node_dir),)


def test_run_door_swaps_to_a_file():
    scratch = tempfile.mkdtemp(prefix="run-door-e2e-")
    try:
        port = e2e.free_port()
        env = {"PORTICO_CONSOLE": "tty", "PORTICO_COM1": "telnet:127.0.0.1:%d" % port,
               "SHELL": "/bin/sh"}
        command = [RUN_DOOR, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace",
                   "-DISKSWAP", "-RUN", "ls swp* > seen.txt; echo run-ok"]
        with e2e.Tmux(command, env=env, cwd=scratch) as t:
            caller = e2e.Caller(port)
            assert caller.connect(), "run door: the caller connects"
            assert caller.wait_for_text("Please wait...") and caller.wait_for_text("All done"), \
                "run door: asked to wait, then told it is done: %s" % (caller.text(),)
            assert not e2e.wait_same_rows(caller, t), \
                "run door: screens agree after the command: %s" % (e2e.same_rows(caller, t)[:3],)
            caller.send("x")
            assert t.wait_exit(15) == 0, \
                "run door: back to the BBS with errorlevel 0: %s" % (t.exit_status(),)
            assert "run-ok" in t.text(), \
                "run door: the command ran on the sysop's terminal: %s" % (t.text(),)
            caller.close()
        seen = open(os.path.join(scratch, "seen.txt")).read() if os.path.exists(
            os.path.join(scratch, "seen.txt")) else ""
        assert seen.strip() == "swp1", \
            "run door: the door was in a swap file while the command ran: %s" % (seen,)
        assert not swap_files(scratch), \
            "run door: no swap file remains: %s" % (swap_files(scratch),)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
