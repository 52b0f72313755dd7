"""Writing the text drop files back under faults, with the real binary: each of
CHAIN.TXT, SFDOORS.DAT, DOOR.SYS and TRIBBS.SYS through a symbolic link, onto a hard
link, onto a file the BBS's user owns, in a node directory the door's user may not add
files to, into a full disk, and with SIGTERM at random points while it is written. The
file is whole (as the BBS wrote it, or with the session's new time and nothing else
changed), the link, owner and mode stay, no temporary is left, and a failure is said to
the sysop. Cases that need root say so and are skipped without it."""

import os
import random
import re
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402
from dropfile_bbs import CHAIN_TXT, DOOR_SYS_52, SFDOORS_DAT, TRIBBS_SYS, dos, replaced  # noqa: E402
from fault_e2e import (  # noqa: E402
    AS_NOBODY, EDITING, OTHER_GID, OTHER_UID, ROOT, TmpfsMount, editor, message_files, pane_has,
    program_pid, read, signal_after, skip, temporaries, write)

r = e2e.Results()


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


def test_drop_files_under_faults():
    """Each text drop file written back through a symbolic link, onto a hard link, onto a
    file the BBS's user owns, into a full disk, and with SIGTERM at random points: whole
    (as the BBS wrote it, or with the new time), the link, owner and mode kept, no
    temporary left, and a failure said to the sysop."""
    rng = random.Random(1843)
    for fname, lines, changes in LOCAL_DROP_FILES:
        before, after = dos(lines), dos(replaced(lines, changes))
        root = tempfile.mkdtemp(prefix="quillet-drop-")
        try:
            msgs, node, spool = (os.path.join(root, d) for d in ("msgs", "node1", "spool"))
            for d in (msgs, node, spool):
                os.mkdir(d)
            message_files(msgs)

            write(os.path.join(spool, fname), before)
            os.symlink(os.path.join(spool, fname), os.path.join(node, fname))
            status, _ = drop_session(node, msgs, fname)
            r.check(fname + " through a symbolic link: the link stays, its file has the new time",
                    status == 0 and os.path.islink(os.path.join(node, fname))
                    and read(os.path.join(spool, fname)) == after, read(os.path.join(spool, fname)))
            r.check(fname + " through a symbolic link: no temporary", temporaries(spool) == [] and
                    temporaries(node) == [])
            os.unlink(os.path.join(node, fname))

            write(os.path.join(node, fname), before)
            os.link(os.path.join(node, fname), os.path.join(spool, fname + ".keep"))
            # What a write-back killed outright would have left: gone at the next start.
            write(os.path.join(node, "." + fname + ".Kq7Zp2"), before[:10])
            write(os.path.join(node, "." + fname + ".notours"), b"kept")
            status, _ = drop_session(node, msgs, fname)
            r.check(fname + ": a killed write-back's temporary is removed, nothing else",
                    temporaries(node) == [] and os.path.exists(os.path.join(node, "." + fname + ".notours")),
                    os.listdir(node))
            os.unlink(os.path.join(node, "." + fname + ".notours"))
            r.check(fname + " hard-linked: both names have the new time", status == 0
                    and read(os.path.join(spool, fname + ".keep")) == after
                    and os.stat(os.path.join(node, fname)).st_nlink == 2)
            os.unlink(os.path.join(spool, fname + ".keep"))

            if ROOT:
                write(os.path.join(node, fname), before)
                os.chown(os.path.join(node, fname), OTHER_UID, OTHER_GID)
                os.chmod(os.path.join(node, fname), 0o640)
                status, _ = drop_session(node, msgs, fname)
                st = os.stat(os.path.join(node, fname))
                r.check(fname + " owned by the BBS's user: the new time, owner, group and mode kept",
                        status == 0 and read(os.path.join(node, fname)) == after
                        and (st.st_uid, st.st_gid, st.st_mode & 0o7777) == (OTHER_UID, OTHER_GID, 0o640),
                        (st.st_uid, st.st_gid, oct(st.st_mode)))

                # The BBS's file, writable by the door's user, in a node directory it may
                # not add files to: written in place.
                write(os.path.join(node, fname), before)
                os.chmod(os.path.join(node, fname), 0o666)
                os.chmod(node, 0o755)
                os.chmod(root, 0o755)
                os.chmod(msgs, 0o777)
                for f in ("MSGTMP", "MSGINF"):
                    os.chmod(os.path.join(msgs, f), 0o666)
                status, text = drop_session(node, msgs, fname, prefix=AS_NOBODY)
                r.check(fname + " in a directory the door may not add to: updated in place",
                        status == 0 and read(os.path.join(node, fname)) == after, (status, text[-300:]))
            else:
                skip(fname + " owned by another user, or in a read-only directory", "needs root")

            for attempt in range(6):
                write(os.path.join(node, fname), before)
                status, _ = drop_session(node, msgs, fname, kill=rng.uniform(0.0, 0.04))
                back = read(os.path.join(node, fname))
                r.check("%s with SIGTERM %d: whole, old or new" % (fname, attempt), back in (before, after),
                        back)
                r.check("%s with SIGTERM %d: no temporary" % (fname, attempt), temporaries(node) == [],
                        temporaries(node))
        finally:
            shutil.rmtree(root, ignore_errors=True)

        if not ROOT:
            skip(fname + " into a full disk", "needs root to mount a small tmpfs")
            continue
        with TmpfsMount(256) as disk:
            node = os.path.join(disk.dir, "node1")
            os.mkdir(node)
            write(os.path.join(node, fname), before)
            msgs = tempfile.mkdtemp(prefix="quillet-msgs-")
            try:
                message_files(msgs)
                disk.fill(0)
                status, text = drop_session(node, msgs, fname)
                r.check(fname + " into a full disk: the sysop is told",
                        "Quillet: Unable to write back the drop file: the disk is full." in text,
                        text[-400:])
                r.check(fname + " into a full disk: the file as the BBS wrote it, no temporary",
                        read(os.path.join(node, fname)) == before and temporaries(node) == [],
                        temporaries(node))
                r.check(fname + " into a full disk: the message is still sent", status == 0
                        and read(os.path.join(msgs, "MSGTMP")) is not None, status)
            finally:
                shutil.rmtree(msgs, ignore_errors=True)


test_drop_files_under_faults()
r.finish()
