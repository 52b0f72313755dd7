"""The sysop's DOS shell end to end: Quillet in tmux with a TELNET caller, the sysop
presses Alt-J, runs a command in the shell and comes back; and a door that runs a
command with pt_spawn, swapped out to a file."""

import glob
import os
import re
import shutil
import tempfile

import portico_e2e as e2e
from dropfile_bbs import Board, DOOR_SYS_5, HEADER, QUOTE, dos, replaced

BUILD = e2e.build_dir()
QUILLET = os.path.join(BUILD, "quillet")
RUN_DOOR = os.path.join(BUILD, "run_door")
EDITING = "[ESC] for Quillet menu"

# The command processor is the user's shell when no COMSPEC says otherwise.
os.environ.pop("COMSPEC", None)

r = e2e.Results()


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
            r.check("shell: the caller reaches the editor", ok, caller.text())
            if not ok:
                return
            caller.send("Before the shell")
            caller.wait_for_text("Before the shell")
            r.check("shell: screens agree before", not e2e.wait_same_rows(caller, t),
                    e2e.same_rows(caller, t)[:3])
            before = caller.rows(1, 23)
            status = lambda: "\n".join(t.capture()[23:25])
            e2e.wait_for(lambda: re.search(r"Time: +33 mins", status()))
            r.check("shell: 33 minutes left before", re.search(r"Time: +33 mins", status()), status())

            t.send_keys("M-j")
            r.check("shell: the caller sees the shell window",
                    caller.wait_for_text("The Sysop has shelled to DOS"), caller.text())
            window = caller.rows(9, 15)
            r.check("shell: the window is framed and titled",
                    "DOS Shell" in window[0] and "He/She will return in a few moments..." in window[4],
                    window)
            # The sysop's terminal now belongs to the shell, in its normal mode.
            def prompt():
                lines = [line for line in t.capture() if line.strip()]
                return EDITING not in t.text() and lines and lines[-1].rstrip()[-1:] in "$#"
            r.check("shell: the sysop's terminal goes to the shell, at its prompt",
                    e2e.wait_for(prompt), t.text())
            caller.send("typed during the shell")
            t.send_keys("echo shell-ok; exit", literal=True)
            t.send_keys("Enter")

            r.check("shell: the door's screen comes back to the sysop",
                    e2e.wait_for(lambda: EDITING in t.text()), t.text())
            e2e.wait_for(lambda: (caller.pump() or True) and caller.rows(1, 23) == before)
            r.check("shell: the caller's editor is exactly as before", caller.rows(1, 23) == before,
                    [row for row in caller.rows(1, 23) if row not in before][:3])
            r.check("shell: screens agree after", not e2e.wait_same_rows(caller, t),
                    e2e.same_rows(caller, t)[:3])
            r.check("shell: the caller's typing in the shell went nowhere",
                    "typed during" not in caller.text() and "typed during" not in t.text())
            r.check("shell: no minute charged for the shell",
                    re.search(r"Time: +33 mins", status()), status())

            caller.send(" and after")
            caller.wait_for_text("and after")
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("S")
            r.check("shell: the message is sent (errorlevel 0)", t.wait_exit(15) == 0, t.exit_status())
            r.check("shell: the shell's output was on the sysop's terminal",
                    "shell-ok" in t.text(), t.text())
            caller.close()
        text = board.msg("MSGTMP") or b""
        r.check("shell: the message holds what was typed",
                text.startswith(b"Before the shell and after" + QUOTE[:-2]), text)
        r.check("shell: the header is written", board.msg("MSGINF") == HEADER)
        r.check("shell: the time left goes back unchanged",
                board.node_file("DOOR.SYS") == dos(replaced(DOOR_SYS_5, {4: "33"})),
                board.node_file("DOOR.SYS"))
        r.check("shell: no swap file remains", not swap_files(board.msg_dir, board.node_dir),
                swap_files(board.msg_dir, board.node_dir))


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
            r.check("run door: the caller connects", caller.connect())
            r.check("run door: asked to wait, then told it is done",
                    caller.wait_for_text("Please wait...") and caller.wait_for_text("All done"),
                    caller.text())
            r.check("run door: screens agree after the command",
                    not e2e.wait_same_rows(caller, t), e2e.same_rows(caller, t)[:3])
            caller.send("x")
            r.check("run door: back to the BBS with errorlevel 0", t.wait_exit(15) == 0, t.exit_status())
            r.check("run door: the command ran on the sysop's terminal", "run-ok" in t.text(), t.text())
            caller.close()
        seen = open(os.path.join(scratch, "seen.txt")).read() if os.path.exists(
            os.path.join(scratch, "seen.txt")) else ""
        r.check("run door: the door was in a swap file while the command ran",
                seen.strip() == "swp1", seen)
        r.check("run door: no swap file remains", not swap_files(scratch), swap_files(scratch))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


test_quillet_shell()
test_run_door_swaps_to_a_file()
r.finish()
