"""Drafts end to end over TELNET: a call that ends before Send (the caller's socket
closed, SIGTERM, SIGKILL) keeps the caller's text, and the same caller's next call
offers it back; Cancel with changes asks; ESC and a letter in one burst is an Alt key
that changes nothing. The draft interval is cut to one second for the SIGKILL case
through the configuration (the built-in interval is ten seconds)."""

import os
import shutil
import signal
import tempfile

from fault_e2e import program_pid
from portico_e2e import Caller, Results, Tmux, free_port, wait_for
from quillet_e2e import HEADER, QUILLET, QUOTE, Scratch

results = Results()
EDITING = "[ESC] for Quillet menu"
QUESTION = "You have an unsent message to"


class Drafts:
    """A draft directory of the test's own (named in a configuration file)."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quillet-drafts-")
        self.config = os.path.join(self.dir, "quillet.cfg")
        with open(self.config, "w") as f:
            f.write("DraftDirectory %s/drafts\nDraftInterval 1\n" % self.dir)

    def path(self, name="ada_lovelace"):
        return os.path.join(self.dir, "drafts", name)

    def exists(self, name="ada_lovelace"):
        return os.path.exists(self.path(name))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def door(scratch, drafts, port, user=("Ada", "Lovelace")):
    return Tmux([QUILLET, "-B", "38400", "-P", "0", "-C", drafts.config, "-USERNAME"] + list(user),
                env={"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"},
                cwd=scratch.dir)


def call(scratch, drafts, user=("Ada", "Lovelace")):
    """Starts the door and connects its caller; (tmux, caller)."""
    port = free_port()
    tmux = door(scratch, drafts, port, user).start()
    caller = Caller(port)
    caller.connect()
    return tmux, caller


def until_editing(caller):
    return caller.wait_for_text(EDITING)


def send_through_menu(caller, tmux):
    caller.send("\x1a")
    caller.wait_for_text("Quillet Menu")
    caller.send("s")
    return tmux.wait_exit()


def restore_and_send(scratch, drafts, name, words):
    """The next call: the question, Y, Send; MSGTMP then holds the words."""
    tmux, caller = call(scratch, drafts)
    try:
        asked = caller.wait_for_text(QUESTION)
        results.check(name + ": the next call asks", asked, caller.text())
        results.check(name + ": the question names the message",
                      "Charles Babbage" in caller.text() and "Restore it? [Y/n]" in caller.text(),
                      caller.text())
        caller.send("Y")
        until_editing(caller)
        results.check(name + ": the draft is in the editor", caller.wait_for_text(words), caller.text())
        status = send_through_menu(caller, tmux)
        text = scratch.read("MSGTMP") or b""
        results.check(name + ": sent with errorlevel 0", status == 0, status)
        results.check(name + ": MSGTMP holds the draft", text.startswith(words.encode()) and QUOTE in text, text)
        results.check(name + ": the draft is gone once sent", not drafts.exists())
    finally:
        caller.close()
        tmux.stop()


def type_words(caller, words):
    until_editing(caller)
    caller.send(words)
    return caller.wait_for_text(words)


def test_call_ends_then_restore():
    for how in ("socket closed", "SIGTERM", "SIGKILL"):
        words = "Words kept when the %s" % how
        with Scratch() as scratch, Drafts() as drafts:
            tmux, caller = call(scratch, drafts)
            type_words(caller, words)
            if how == "socket closed":
                caller.close()
                status = tmux.wait_exit()
                results.check(how + ": errorlevel 1", status == 1, status)
            elif how == "SIGTERM":
                os.kill(program_pid(tmux), signal.SIGTERM)
                results.check(how + ": the door ends", tmux.wait_exit() is not False, tmux.exit_status())
            else:
                # The draft is written within the interval while the text changes.
                results.check(how + ": a draft is there while typing", wait_for(drafts.exists, 5))
                os.kill(program_pid(tmux), signal.SIGKILL)
                tmux.wait_exit()
            caller.close()
            tmux.stop()
            results.check(how + ": files as the BBS wrote them",
                          scratch.read("MSGTMP") == QUOTE and scratch.read("MSGINF") == HEADER)
            mode = os.stat(drafts.path()).st_mode & 0o777 if drafts.exists() else None
            results.check(how + ": the draft is the caller's alone", mode == 0o600, mode)
            restore_and_send(scratch, drafts, how, words)


def test_no_keeps_the_draft_and_others_never_see_it():
    with Scratch() as scratch, Drafts() as drafts:
        tmux, caller = call(scratch, drafts)
        type_words(caller, "Ada's unsent words")
        caller.close()
        tmux.wait_exit()
        tmux.stop()
        kept = open(drafts.path(), "rb").read()

        # Someone else: straight to the editor, the BBS's text, no draft of Ada's.
        tmux, caller = call(scratch, drafts, ("Charles", "Babbage"))
        results.check("another caller: no question", until_editing(caller) and QUESTION not in caller.text(),
                      caller.text())
        results.check("another caller: the BBS's text", "Ada's unsent" not in caller.text())
        caller.send("\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("c")
        results.check("another caller: an unchanged message cancels at once", tmux.wait_exit() == 0,
                      tmux.exit_status())
        caller.close()
        tmux.stop()

        tmux, caller = call(scratch, drafts)
        caller.wait_for_text(QUESTION)
        caller.send("n")
        results.check("n: the BBS's text as usual", until_editing(caller) and "Ada's unsent" not in caller.text(),
                      caller.text())
        caller.close()
        tmux.wait_exit()
        tmux.stop()
        results.check("n: the draft is kept as it was", open(drafts.path(), "rb").read() == kept)

        tmux, caller = call(scratch, drafts)
        caller.wait_for_text(QUESTION)
        caller.send("n")
        until_editing(caller)
        caller.send("A new message")
        caller.wait_for_text("A new message")
        status = send_through_menu(caller, tmux)
        results.check("n then Send: sent", status == 0 and (scratch.read("MSGTMP") or b"").startswith(b"A new"),
                      status)
        results.check("n then Send: the draft is gone", not drafts.exists())
        caller.close()
        tmux.stop()


def test_alt_keys_and_cancel():
    with Scratch() as scratch, Drafts() as drafts:
        tmux, caller = call(scratch, drafts)
        type_words(caller, "Careful words")
        # Alt-C as a VT terminal sends it: ESC and c in one packet.
        caller.send("\x1bc")
        wait_for(lambda: (caller.pump() or True) and False, 1.0)
        results.check("ESC c in one burst: no menu, no cancel", tmux.exit_status() is None
                      and "Quillet Menu" not in caller.text() and "Careful words" in caller.text(),
                      caller.text())

        caller.send("\x1b")   # Escape alone opens the menu, c after the latency chooses
        caller.wait_for_text("Quillet Menu")
        caller.send("c")
        results.check("Cancel with changes asks",
                      caller.wait_for_text("Cancel this message and lose your changes? [y/N]"), caller.text())
        caller.send("n")
        wait_for(lambda: (caller.pump() or True) and "lose your changes" not in caller.text(), 5)
        results.check("n: back in the editor with the text", tmux.exit_status() is None
                      and "lose your changes" not in caller.text() and "Careful words" in caller.text(),
                      caller.text())
        caller.send(" still")
        results.check("n: typing goes on where the cursor was", caller.wait_for_text("Careful words still"),
                      caller.text())
        results.check("a draft is kept meanwhile", wait_for(drafts.exists, 5))

        caller.send("\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("c")
        caller.wait_for_text("lose your changes")
        caller.send("y")
        status = tmux.wait_exit()
        results.check("y: cancelled with errorlevel 0", status == 0, status)
        results.check("y: MSGTMP as the BBS wrote it",
                      scratch.read("MSGTMP") == QUOTE and scratch.read("MSGINF") == HEADER)
        results.check("y: the draft is gone", not drafts.exists())
        caller.close()
        tmux.stop()


test_call_ends_then_restore()
test_no_keeps_the_draft_and_others_never_see_it()
test_alt_keys_and_cancel()
results.finish()
