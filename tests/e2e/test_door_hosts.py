"""Quillet as a Linux BBS's door module runs it: DOOR32.SYS without a handle, start-up
failures that must reach the sysop when the door's terminal is thrown away, and SIGHUP
from a BBS that lost its caller."""

import os
import signal
import subprocess

from helpers import QUILLET, SCRATCH_HEADER as HEADER, SCRATCH_QUOTE as QUOTE, Caller, Scratch, free_port

DOOR32_NO_HANDLE = b"2\r\n-1\r\n38400\r\nThe Analytical Engine\r\n17\r\nAda Lovelace\r\nCountess\r\n" \
                   b"100\r\n45\r\n1\r\n1\r\n"


def run_door(scratch, args, env_extra=None):
    """Quillet as a BBS daemon starts it: no console, standard output thrown away."""
    env = dict(os.environ, PORTICO_CONSOLE="none")
    env.pop("PORTICO_COM1", None)
    env.update(env_extra or {})
    return subprocess.Popen([QUILLET] + args, cwd=scratch.dir, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def send_and_wait(caller, proc):
    caller.send("\x1a")
    assert caller.wait_for_text("Quillet Menu"), caller.text()
    caller.send("s")
    return proc.wait(15)


def test_door32_handle_minus_one_takes_the_sysops_line():
    with Scratch() as scratch:
        scratch.write("DOOR32.SYS", DOOR32_NO_HANDLE)
        port = free_port()
        proc = run_door(scratch, ["-D", "DOOR32.SYS"], {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port})
        try:
            caller = Caller(port)
            assert caller.connect(), "the door listens on the sysop's line"
            assert caller.wait_for_text("[ESC] for Quillet menu"), caller.text()
            caller.send("Typed through the sysop's line.\r")
            assert caller.wait_for_text("Typed through")
            assert send_and_wait(caller, proc) == 0
            assert scratch.read("MSGTMP").startswith(b"Typed through the sysop's line.\r\n")
            caller.close()
        finally:
            if proc.poll() is None:
                proc.kill()


def test_door32_handle_minus_one_without_a_line_names_the_reason():
    with Scratch() as scratch:
        scratch.write("DOOR32.SYS", DOOR32_NO_HANDLE)
        proc = run_door(scratch, ["-D", "DOOR32.SYS"])
        _, err = proc.communicate(timeout=15)
        assert proc.returncode == 7
        assert b"DOOR32.SYS names handle -1; set PORTICO_COM1" in err, err
        assert b"Quillet: Unable to read door information (drop) file." in err, err
        assert scratch.read("DOOR32.SYS") == DOOR32_NO_HANDLE
        assert scratch.read("MSGTMP") == QUOTE and scratch.read("MSGINF") == HEADER


def test_a_start_up_failure_reaches_standard_error_and_the_log():
    with Scratch() as scratch:
        scratch.write("quillet.cfg", b"LogFileName node1.log\r\n")
        proc = run_door(scratch, ["-C", "quillet.cfg"])
        _, err = proc.communicate(timeout=15)
        assert proc.returncode == 7
        assert b"Quillet: Unable to read door information (drop) file." in err, err
        log = scratch.read("node1.log") or b""
        assert b"Could not start: Unable to read door information (drop) file." in log, log


def test_sighup_is_a_hang_up_not_a_death_by_signal():
    with Scratch() as scratch:
        port = free_port()
        proc = run_door(scratch, ["-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                        {"PORTICO_COM1": "telnet:127.0.0.1:%d" % port})
        try:
            caller = Caller(port)
            assert caller.connect()
            assert caller.wait_for_text("[ESC] for Quillet menu"), caller.text()
            caller.send("Words the BBS will not get.")
            assert caller.wait_for_text("Words the BBS")
            proc.send_signal(signal.SIGHUP)
            assert proc.wait(15) == 1, "errorlevel 1, as for carrier loss"
            assert scratch.read("MSGTMP") == QUOTE and scratch.read("MSGINF") == HEADER
            caller.close()
        finally:
            if proc.poll() is None:
                proc.kill()

