"""Saving a message under faults, with the real binary: into a nearly full disk and a
read-only one, through symbolic links, onto a hard-linked file and onto files another
user owns, and with SIGTERM or SIGKILL arriving at random points of the save of a
65,000-character message.

Whatever happens, MSGTMP and MSGINF are whole (as the BBS wrote them, or wholly new), no
temporary is left beside them (a killed save's is removed at the next start), links,
owners and modes stay, and a save that fails is told: the caller is still in the editor
to send again or cancel. Cases that need root (a tmpfs mount, other users) are skipped
without it."""

import os
import random
import shutil
import signal
import tempfile

import pytest

import helpers as e2e
from helpers import (
    AS_NOBODY, BIG_QUOTE, EDITING, HEADER, OTHER_GID, OTHER_UID, PAGE, QUILLET, TmpfsMount,
    cancel_message, editor, message_files, needs_root, open_menu_and, pane_has, program_pid, read, send_message,
    signal_after, temporaries, write)


# ---- The message files -------------------------------------------------------------

@needs_root("to mount a small tmpfs")
@pytest.mark.parametrize("how", ["send again", "cancel", "hang up", "room for the text only"])
def test_full_disk(how):
    """Too little room for the new text: the caller is told, nothing changes, and once
    there is room again Send works. Room for the text but not for the header: neither
    file changes. Cancelling, or the caller hanging up, after a failed save leaves the
    files as the BBS wrote them."""
    name = "full disk, " + how
    with TmpfsMount(512) as disk:
        message_files(disk.dir, BIG_QUOTE)
        # The new text needs a copy beside the old one; the header one page more.
        text_pages = (len(BIG_QUOTE) + 1 + PAGE - 1) // PAGE
        leave = (text_pages if how == "room for the text only" else text_pages // 2) * PAGE
        filler = disk.fill(leave)
        port = e2e.free_port()
        if how == "hang up":
            t = e2e.Tmux([QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                         env={"PORTICO_CONSOLE": "tty",
                              "PORTICO_COM1": "telnet:127.0.0.1:%d" % port}, cwd=disk.dir)
        else:
            t = editor(disk.dir)
        with t:
            caller = None
            if how == "hang up":
                caller = e2e.Caller(port)
                caller.connect()
                caller.wait_for_text(EDITING)
                caller.send("Z")
                caller.wait_for_text("Z CB>")
                caller.send("\x1a")
                caller.wait_for_text("Quillet Menu")
                caller.send("s")
            else:
                pane_has(t, EDITING)
                t.send_keys("Z", literal=True)
                open_menu_and(t, "s")
            told = pane_has(t, "Unable to save the message: the disk is full.")
            assert told, name + ": the caller and the sysop are told: %s" % (t.text(),)
            if caller is not None:
                assert caller.wait_for_text("Unable to save the message: the disk is full."), \
                    name + ": the caller sees it too: %s" % (caller.text(),)
            assert (read(os.path.join(disk.dir, "MSGTMP")) == BIG_QUOTE
                    and read(os.path.join(disk.dir, "MSGINF")) == HEADER
                    and temporaries(disk.dir) == []), \
                name + ": no file changed, no temporary left: %s" % (temporaries(disk.dir),)
            if how == "hang up":
                caller.close()
                status = t.wait_exit(15)
                assert status == 1, name + ": errorlevel 1: %s" % (status,)
            else:
                t.send_keys("Enter")
                e2e.wait_for(lambda: "Unable to save" not in t.text(), 5)
                assert "Unable to save" not in t.text() and t.capture()[6].startswith("Z CB> 00000"), \
                    name + ": back in the editor with the text: %s" % (t.capture()[6],)
                if how == "send again":
                    os.unlink(filler)
                    open_menu_and(t, "s")
                    status = t.wait_exit(15)
                    assert (status == 0
                            and read(os.path.join(disk.dir, "MSGTMP")) == b"Z" + BIG_QUOTE), \
                        name + ": sent once there is room: %s" % (status,)
                else:
                    cancel_message(t)
                    status = t.wait_exit(15)
                    assert status == 0, name + ": cancelled with errorlevel 0: %s" % (status,)
            if how != "send again":
                assert (read(os.path.join(disk.dir, "MSGTMP")) == BIG_QUOTE
                        and read(os.path.join(disk.dir, "MSGINF")) == HEADER), \
                    name + ": the files as the BBS wrote them"
            assert temporaries(disk.dir) == [], \
                name + ": no temporary left at the end: %s" % (temporaries(disk.dir),)


@needs_root("(a tmpfs mount, another user)")
def test_read_only():
    """A read-only disk: told, nothing changed. A directory the door's user may not
    write, holding files it may: written in place, the same files (inodes) as before."""
    with TmpfsMount(512) as disk:
        message_files(disk.dir)
        disk.remount("ro")
        with editor(disk.dir) as t:
            pane_has(t, EDITING)
            t.send_keys("Z", literal=True)
            open_menu_and(t, "s")
            assert pane_has(t, "Unable to save the message: the disk is read-only."), \
                "read-only disk: told: %s" % (t.text(),)
            t.send_keys("Enter")
            pane_has(t, EDITING)
            cancel_message(t)
            assert t.wait_exit(15) == 0, "read-only disk: cancelled with errorlevel 0"
        assert (read(os.path.join(disk.dir, "MSGINF")) == HEADER
                and read(os.path.join(disk.dir, "MSGTMP")).startswith(b" CB> Could")), \
            "read-only disk: the files as the BBS wrote them"

    directory = tempfile.mkdtemp(prefix="quillet-rodir-")
    try:
        os.chmod(directory, 0o755)   # root's: the door's user may not add files here
        message_files(directory)
        for f in ("MSGTMP", "MSGINF"):
            os.chmod(os.path.join(directory, f), 0o666)
        inodes = [os.stat(os.path.join(directory, f)).st_ino for f in ("MSGTMP", "MSGINF")]
        with editor(directory, prefix=AS_NOBODY) as t:
            status = send_message(t, "In place")
            assert status == 0, \
                "directory that takes no new files: sent: %s" % ((status, t.text()),)
        assert (read(os.path.join(directory, "MSGTMP")) == b"In place CB> Could the engine compose music?\r\n"
                and [os.stat(os.path.join(directory, f)).st_ino for f in ("MSGTMP", "MSGINF")] == inodes), \
            ("directory that takes no new files: the text written into the same file: %s"
             % (read(os.path.join(directory, "MSGTMP")),))
        assert sorted(os.listdir(directory)) == ["MSGINF", "MSGTMP"], \
            "directory that takes no new files: nothing else there: %s" % (os.listdir(directory),)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def test_links():
    """Symbolic links stay links (their targets get the message), and a hard link shares
    the new text."""
    root = tempfile.mkdtemp(prefix="quillet-links-")
    try:
        msgs, spool = os.path.join(root, "msgs"), os.path.join(root, "spool")
        os.mkdir(msgs)
        os.mkdir(spool)
        message_files(spool)
        os.symlink("../spool/MSGTMP", os.path.join(msgs, "MSGTMP"))
        os.symlink(os.path.join(spool, "MSGINF"), os.path.join(msgs, "MSGINF"))
        with editor(msgs) as t:
            status = send_message(t, "Linked")
        assert status == 0, "symbolic links: sent: %s" % (status,)
        assert all(os.path.islink(os.path.join(msgs, f)) for f in ("MSGTMP", "MSGINF")), \
            "symbolic links: still links"
        assert (read(os.path.join(spool, "MSGTMP")) == b"Linked CB> Could the engine compose music?\r\n"
                and read(os.path.join(spool, "MSGINF")) == HEADER), \
            ("symbolic links: the files they name hold the message: %s"
             % (read(os.path.join(spool, "MSGTMP")),))
        assert temporaries(msgs) == [] and temporaries(spool) == [], \
            "symbolic links: no temporary in either directory"

        hard = os.path.join(root, "hard")
        os.mkdir(hard)
        message_files(hard)
        os.link(os.path.join(hard, "MSGTMP"), os.path.join(hard, "MSGTMP.keep"))
        with editor(hard) as t:
            status = send_message(t, "Shared")
        assert (status == 0 and read(os.path.join(hard, "MSGTMP.keep")) == read(os.path.join(hard, "MSGTMP"))
                == b"Shared CB> Could the engine compose music?\r\n" and os.stat(os.path.join(hard, "MSGTMP")).st_nlink == 2), \
            ("hard link: both names hold the new text: %s"
             % (read(os.path.join(hard, "MSGTMP.keep")),))
    finally:
        shutil.rmtree(root, ignore_errors=True)


@needs_root("(another user's files)")
def test_files_another_user_owns():
    """A file the BBS's user owns keeps its owner, group and mode."""
    root = tempfile.mkdtemp(prefix="quillet-owners-")
    try:
        owned = os.path.join(root, "owned")
        os.mkdir(owned)
        message_files(owned)
        for f in ("MSGTMP", "MSGINF"):
            os.chown(os.path.join(owned, f), OTHER_UID, OTHER_GID)
            os.chmod(os.path.join(owned, f), 0o640)
        with editor(owned) as t:
            status = send_message(t, "Owned")
        stats = [os.stat(os.path.join(owned, f)) for f in ("MSGTMP", "MSGINF")]
        assert (status == 0 and read(os.path.join(owned, "MSGTMP")).startswith(b"Owned")
                and all((s.st_uid, s.st_gid, s.st_mode & 0o7777) == (OTHER_UID, OTHER_GID, 0o640) for s in stats)), \
            ("another user's files: sent and still theirs, mode 0640: %s"
             % ([(s.st_uid, s.st_gid, oct(s.st_mode)) for s in stats],))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def test_stale_temporaries():
    """A save killed outright leaves its temporary; the next start removes it (and only
    it: another program's file of a similar name stays)."""
    directory = tempfile.mkdtemp(prefix="quillet-stale-")
    try:
        message_files(directory)
        write(os.path.join(directory, ".MSGTMP.b7Qx2L"), BIG_QUOTE[:5000])
        write(os.path.join(directory, ".MSGINF.Zz9Yy8"), b"half a header")
        write(os.path.join(directory, ".MSGTMP.swp"), b"an editor's swap file")
        with editor(directory) as t:
            status = send_message(t, "After")
        assert (status == 0 and temporaries(directory) == []
                and sorted(os.listdir(directory)) == [".MSGTMP.swp", "MSGINF", "MSGTMP"]), \
            "stale temporaries: removed at start, the message sent: %s" % (os.listdir(directory),)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def test_signals_during_a_save():
    """SIGTERM at random points around the save of a 65,000-character message: the file
    is the old one or the whole new one, never part, and no temporary is left. SIGKILL
    cannot be held: a temporary it leaves is removed when the editor next starts."""
    rng = random.Random(1815)
    directory = tempfile.mkdtemp(prefix="quillet-signals-")
    new_text = b"Z" + BIG_QUOTE
    outcomes = {"old": 0, "new": 0}
    try:
        for number, sig in enumerate([signal.SIGTERM] * 16 + [signal.SIGKILL] * 8):
            name = "%s %d" % (signal.Signals(sig).name, number)
            message_files(directory, BIG_QUOTE)
            with editor(directory) as t:
                assert pane_has(t, EDITING), name + ": the editor starts: %s" % (t.text(),)
                pid = program_pid(t)
                t.send_keys("Z", literal=True)
                pane_has(t, "Z CB>")
                t.send_keys("Escape")
                pane_has(t, "Quillet Menu")
                # From just before Send reaches the editor to after it has saved.
                timer = signal_after(pid, sig, rng.uniform(0.0, 0.04))
                t.send_keys("s")
                timer.join()
                t.wait_exit(15)
            text = read(os.path.join(directory, "MSGTMP"))
            whole = text in (BIG_QUOTE, new_text)
            outcomes["old" if text == BIG_QUOTE else "new"] += 1
            assert whole, \
                (name + ": MSGTMP is whole, old or new: %s"
                 % ((len(text or b""), (text or b"")[:20]),))
            assert read(os.path.join(directory, "MSGINF")) == HEADER, name + ": MSGINF is whole"
            if sig == signal.SIGTERM:
                assert temporaries(directory) == [], \
                    name + ": no temporary left: %s" % (temporaries(directory),)
            else:
                # The next run of the editor clears what a killed save left.
                with editor(directory) as t:
                    pane_has(t, EDITING)
                    cancel_message(t)
                    t.wait_exit(15)
                assert temporaries(directory) == [], \
                    (name + ": no temporary left after the next start: %s"
                     % (temporaries(directory),))
        print("signals: %(old)d saves ended before writing, %(new)d were whole" % outcomes)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
