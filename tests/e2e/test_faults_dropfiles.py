"""Writing the text drop files back under faults, with the real binary: each of
CHAIN.TXT, SFDOORS.DAT, DOOR.SYS and TRIBBS.SYS through a symbolic link, onto a hard
link, onto a file the BBS's user owns, in a node directory the door's user may not add
files to, into a full disk, and with SIGTERM at random points while it is written. The
file is whole (as the BBS wrote it, or with the session's new time and nothing else
changed), the link, owner and mode stay, no temporary is left, and a failure is said to
the sysop. Cases that need root are skipped without it."""

import contextlib
import os
import random
import re
import shutil
import signal
import tempfile

import pytest

import helpers as e2e
from helpers import (
    AS_NOBODY, CHAIN_TXT, DOOR_SYS_52, EDITING, OTHER_GID, OTHER_UID, SFDOORS_DAT, TRIBBS_SYS,
    TmpfsMount, dos, editor, message_files, needs_root, pane_has, program_pid, read, replaced,
    signal_after, temporaries, write)


# Each format as a local call (no line to open), with what one minute more changes.
LOCAL_DROP_FILES = [
    ("CHAIN.TXT", replaced(CHAIN_TXT, {20: "KB", 21: "0"}), {16: "    2040.00"}),
    ("SFDOORS.DAT", replaced(SFDOORS_DAT, {5: "0", 6: "0"}), {7: "34"}),
    ("DOOR.SYS", replaced(DOOR_SYS_52, {1: "COM0:", 2: "0"}), {18: "2040", 19: "34"}),
    ("TRIBBS.SYS", replaced(TRIBBS_SYS, {12: "0", 13: "0", 14: "0"}), {7: "34"}),
]


def drop_session(node_dir, msgs, drop_name, kill=None, prefix=()):
    """The sysop gives a minute and the caller sends; kill: a signal sent at a random
    moment after Send, while the drop file is written back. The pane's text at the end."""
    with editor(msgs, ["-D", os.path.join(node_dir, drop_name)], prefix) as t:
        if not pane_has(t, EDITING):
            return None, t.text()
        pid = program_pid(t)
        t.send_keys("S-Up")
        e2e.wait_for(lambda: re.search(r"Time: +34 mins", "\n".join(t.capture()[23:25])), 10)
        t.send_keys("Escape")
        pane_has(t, "Quillet Menu")
        timer = signal_after(pid, signal.SIGTERM, kill) if kill is not None else None
        t.send_keys("s")
        if timer is not None:
            timer.join()
        status = t.wait_exit(15)
        return status, t.text()


@contextlib.contextmanager
def board_dirs():
    """A board's message directory (with the message files), node directory and a spool
    beside them, all in a directory of their own: (root, msgs, node, spool)."""
    root = tempfile.mkdtemp(prefix="quillet-drop-")
    try:
        msgs, node, spool = (os.path.join(root, d) for d in ("msgs", "node1", "spool"))
        for d in (msgs, node, spool):
            os.mkdir(d)
        message_files(msgs)
        yield root, msgs, node, spool
    finally:
        shutil.rmtree(root, ignore_errors=True)


each_format = pytest.mark.parametrize("fname, lines, changes", LOCAL_DROP_FILES,
                                      ids=[case[0] for case in LOCAL_DROP_FILES])


@each_format
def test_written_back_through_links(fname, lines, changes):
    """Through a symbolic link and onto a hard link: the link stays and has the new time;
    a temporary of a write-back killed outright is removed at the next start."""
    before, after = dos(lines), dos(replaced(lines, changes))
    with board_dirs() as (root, msgs, node, spool):
        write(os.path.join(spool, fname), before)
        os.symlink(os.path.join(spool, fname), os.path.join(node, fname))
        status, _ = drop_session(node, msgs, fname)
        assert (status == 0 and os.path.islink(os.path.join(node, fname))
                and read(os.path.join(spool, fname)) == after), \
            (fname + " through a symbolic link: the link stays, its file has the new time: %s"
             % (read(os.path.join(spool, fname)),))
        assert temporaries(spool) == [] and temporaries(node) == [], \
            fname + " through a symbolic link: no temporary"
        os.unlink(os.path.join(node, fname))

        write(os.path.join(node, fname), before)
        os.link(os.path.join(node, fname), os.path.join(spool, fname + ".keep"))
        # What a write-back killed outright would have left: gone at the next start.
        write(os.path.join(node, "." + fname + ".Kq7Zp2"), before[:10])
        write(os.path.join(node, "." + fname + ".notours"), b"kept")
        status, _ = drop_session(node, msgs, fname)
        assert temporaries(node) == [] and os.path.exists(os.path.join(node, "." + fname + ".notours")), \
            (fname + ": a killed write-back's temporary is removed, nothing else: %s"
             % (os.listdir(node),))
        assert (status == 0
                and read(os.path.join(spool, fname + ".keep")) == after
                and os.stat(os.path.join(node, fname)).st_nlink == 2), \
            fname + " hard-linked: both names have the new time"


@needs_root("(another user's files)")
@each_format
def test_written_back_to_the_bbs_users_file(fname, lines, changes):
    """Onto a file the BBS's user owns: owner, group and mode kept; in a node directory
    the door's user may not add files to: written in place."""
    before, after = dos(lines), dos(replaced(lines, changes))
    with board_dirs() as (root, msgs, node, spool):
        write(os.path.join(node, fname), before)
        os.chown(os.path.join(node, fname), OTHER_UID, OTHER_GID)
        os.chmod(os.path.join(node, fname), 0o640)
        status, _ = drop_session(node, msgs, fname)
        st = os.stat(os.path.join(node, fname))
        assert (status == 0 and read(os.path.join(node, fname)) == after
                and (st.st_uid, st.st_gid, st.st_mode & 0o7777) == (OTHER_UID, OTHER_GID, 0o640)), \
            (fname + " owned by the BBS's user: the new time, owner, group and mode kept: %s"
             % ((st.st_uid, st.st_gid, oct(st.st_mode)),))

        # The BBS's file, writable by the door's user, in a node directory it may not add
        # files to: written in place.
        write(os.path.join(node, fname), before)
        os.chmod(os.path.join(node, fname), 0o666)
        os.chmod(node, 0o755)
        os.chmod(root, 0o755)
        os.chmod(msgs, 0o777)
        for f in ("MSGTMP", "MSGINF"):
            os.chmod(os.path.join(msgs, f), 0o666)
        status, text = drop_session(node, msgs, fname, prefix=AS_NOBODY)
        assert status == 0 and read(os.path.join(node, fname)) == after, \
            (fname + " in a directory the door may not add to: updated in place: %s"
             % ((status, text[-300:]),))


@each_format
def test_sigterm_while_written_back(fname, lines, changes):
    """SIGTERM at random points while the file is written: whole, old or new."""
    before, after = dos(lines), dos(replaced(lines, changes))
    rng = random.Random(fname)
    with board_dirs() as (root, msgs, node, spool):
        for attempt in range(6):
            write(os.path.join(node, fname), before)
            status, _ = drop_session(node, msgs, fname, kill=rng.uniform(0.0, 0.04))
            back = read(os.path.join(node, fname))
            assert back in (before, after), \
                "%s with SIGTERM %d: whole, old or new: %s" % (fname, attempt, back)
            assert temporaries(node) == [], \
                "%s with SIGTERM %d: no temporary: %s" % (fname, attempt, temporaries(node))


@needs_root("to mount a small tmpfs")
@each_format
def test_written_back_into_a_full_disk(fname, lines, changes):
    """Into a full disk: the sysop is told, the file stays as the BBS wrote it."""
    before = dos(lines)
    with TmpfsMount(256) as disk:
        node = os.path.join(disk.dir, "node1")
        os.mkdir(node)
        write(os.path.join(node, fname), before)
        msgs = tempfile.mkdtemp(prefix="quillet-msgs-")
        try:
            message_files(msgs)
            disk.fill(0)
            status, text = drop_session(node, msgs, fname)
            assert "Quillet: Unable to write back the drop file: the disk is full." in text, \
                fname + " into a full disk: the sysop is told: %s" % (text[-400:],)
            assert read(os.path.join(node, fname)) == before and temporaries(node) == [], \
                (fname + " into a full disk: the file as the BBS wrote it, no temporary: %s"
                 % (temporaries(node),))
            assert status == 0 and read(os.path.join(msgs, "MSGTMP")) is not None, \
                fname + " into a full disk: the message is still sent: %s" % (status,)
        finally:
            shutil.rmtree(msgs, ignore_errors=True)
