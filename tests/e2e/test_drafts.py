"""Drafts end to end over TELNET: a call that ends before Send (the caller's socket
closed, SIGTERM, SIGKILL) keeps the caller's text, and the same caller's next call
offers it back; Cancel with changes asks; ESC and a letter in one burst is an Alt key
that changes nothing. The draft interval is cut to one second through the configuration
so the SIGKILL case needs no long wait (the built-in interval is ten seconds)."""

import os
import shutil
import signal
import tempfile

import pytest

from helpers import (QUILLET, SCRATCH_HEADER, SCRATCH_QUOTE, Caller, Scratch, Tmux, free_port,
                     program_pid, wait_for, wait_same_rows)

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


class Call:
    """The door started for one caller, and the caller connected; both ended on leaving."""

    def __init__(self, scratch, drafts, user=("Ada", "Lovelace")):
        port = free_port()
        self.tmux = Tmux([QUILLET, "-B", "38400", "-P", "0", "-C", drafts.config, "-USERNAME"] + list(user),
                         env={"PORTICO_COM1": "telnet:127.0.0.1:%d" % port, "PORTICO_CONSOLE": "tty"},
                         cwd=scratch.dir)
        self.tmux.start()
        self.caller = Caller(port)
        self.caller.connect()

    def __enter__(self):
        return self.tmux, self.caller

    def __exit__(self, *exc):
        self.caller.close()
        self.tmux.stop()


def type_words(caller, words):
    caller.wait_for_text(EDITING)
    caller.send(words)
    return caller.wait_for_text(words)


def send_through_menu(caller, tmux):
    caller.send("\x1a")
    caller.wait_for_text("Quillet Menu")
    caller.send("s")
    return tmux.wait_exit()


@pytest.mark.parametrize("how", ["socket closed", "SIGTERM", "SIGHUP", "SIGKILL"])
def test_a_call_that_ends_keeps_the_text_for_the_next(how):
    words = "Words kept when the %s" % how
    with Scratch() as scratch, Drafts() as drafts:
        with Call(scratch, drafts) as (tmux, caller):
            assert type_words(caller, words), caller.text()
            if how == "socket closed":
                caller.close()
                status = tmux.wait_exit()
                assert status == 1, "errorlevel 1: %s" % status
            elif how == "SIGTERM":
                os.kill(program_pid(tmux), signal.SIGTERM)
                assert tmux.wait_exit() is not False, "the door ends"
            elif how == "SIGHUP":
                # From a BBS that lost its caller: the carrier is gone.
                os.kill(program_pid(tmux), signal.SIGHUP)
                status = tmux.wait_exit()
                assert status == 1, "errorlevel 1: %s" % status
            else:
                # The draft is written within the interval while the text changes.
                assert wait_for(drafts.exists, 5), "a draft is there while typing"
                os.kill(program_pid(tmux), signal.SIGKILL)
                tmux.wait_exit()
        assert scratch.read("MSGTMP") == SCRATCH_QUOTE and scratch.read("MSGINF") == SCRATCH_HEADER, \
            "the files as the BBS wrote them"
        assert drafts.exists(), "the draft is kept"
        assert os.stat(drafts.path()).st_mode & 0o777 == 0o600, "the draft is the caller's alone"

        with Call(scratch, drafts) as (tmux, caller):
            assert caller.wait_for_text(QUESTION), "the next call asks: %s" % caller.text()
            assert "Charles Babbage" in caller.text() and "Restore it? [Y/n]" in caller.text(), caller.text()
            caller.send("Y")
            caller.wait_for_text(EDITING)
            assert caller.wait_for_text(words), "the draft is in the editor: %s" % caller.text()
            status = send_through_menu(caller, tmux)
            text = scratch.read("MSGTMP") or b""
            assert status == 0, "sent with errorlevel 0: %s" % status
            assert text.startswith(words.encode()) and SCRATCH_QUOTE in text, "MSGTMP holds the draft: %r" % text
            assert not drafts.exists(), "the draft is gone once sent"


def test_no_keeps_the_draft_and_other_callers_never_see_it():
    with Scratch() as scratch, Drafts() as drafts:
        with Call(scratch, drafts) as (tmux, caller):
            type_words(caller, "Ada's unsent words")
            caller.close()
            tmux.wait_exit()
        kept = open(drafts.path(), "rb").read()

        # Someone else: straight to the editor and the BBS's text.
        with Call(scratch, drafts, ("Charles", "Babbage")) as (tmux, caller):
            assert caller.wait_for_text(EDITING) and QUESTION not in caller.text(), caller.text()
            assert "Ada's unsent" not in caller.text()
            caller.send("\x1a")
            caller.wait_for_text("Quillet Menu")
            caller.send("c")
            assert tmux.wait_exit() == 0, "an unchanged message cancels at once"

        with Call(scratch, drafts) as (tmux, caller):
            caller.wait_for_text(QUESTION)
            caller.send("n")
            assert caller.wait_for_text(EDITING) and "Ada's unsent" not in caller.text(), caller.text()
            caller.close()
            tmux.wait_exit()
        assert open(drafts.path(), "rb").read() == kept, "n: the draft is kept as it was"

        with Call(scratch, drafts) as (tmux, caller):
            caller.wait_for_text(QUESTION)
            caller.send("n")
            type_words(caller, "A new message")
            status = send_through_menu(caller, tmux)
            assert status == 0 and (scratch.read("MSGTMP") or b"").startswith(b"A new"), status
            assert not drafts.exists(), "n then Send: the draft is gone"


def test_alt_keys_change_nothing_and_cancel_asks():
    with Scratch() as scratch, Drafts() as drafts, Call(scratch, drafts) as (tmux, caller):
        type_words(caller, "Careful words")
        # Alt-C as a VT terminal sends it: ESC and c in one packet.
        caller.send("\x1bc")
        wait_for(lambda: (caller.pump() or True) and False, 1.0)
        assert tmux.exit_status() is None and "Quillet Menu" not in caller.text() \
            and "Careful words" in caller.text(), "ESC c in one burst: no menu, no cancel: %s" % caller.text()

        caller.send("\x1b")   # Escape alone opens the menu; c after the latency chooses
        caller.wait_for_text("Quillet Menu")
        caller.send("c")
        assert caller.wait_for_text("Cancel this message and lose your changes? [y/N]"), caller.text()
        caller.send("n")
        wait_for(lambda: (caller.pump() or True) and "lose your changes" not in caller.text(), 5)
        assert tmux.exit_status() is None and "lose your changes" not in caller.text() \
            and "Careful words" in caller.text(), "n: back in the editor with the text: %s" % caller.text()
        caller.send(" still")
        assert caller.wait_for_text("Careful words still"), "typing goes on where the cursor was"
        assert wait_for(drafts.exists, 5), "a draft is kept meanwhile"

        caller.send("\x1a")
        caller.wait_for_text("Quillet Menu")
        caller.send("c")
        caller.wait_for_text("lose your changes")
        caller.send("y")
        status = tmux.wait_exit()
        assert status == 0, "y: cancelled with errorlevel 0: %s" % status
        assert scratch.read("MSGTMP") == SCRATCH_QUOTE and scratch.read("MSGINF") == SCRATCH_HEADER
        assert not drafts.exists(), "y: the draft is gone"


def test_the_restore_question_stands_on_a_clean_screen():
    with Scratch() as scratch, Drafts() as drafts:
        with Call(scratch, drafts) as (tmux, caller):
            type_words(caller, "Words kept for later")
            caller.close()
            tmux.wait_exit()

        with Call(scratch, drafts) as (tmux, caller):
            assert caller.wait_for_text("Restore it? [Y/n]"), caller.text()
            diff = wait_same_rows(caller, tmux)
            assert diff == [], "the question: both screens alike: %s" % (diff[:3],)
            assert "Portico door kit" not in caller.text(), \
                "the kit's opening line is cleared away: %s" % (caller.text(),)
            caller.send("Y")
            assert caller.wait_for_text("Words kept for later"), caller.text()
