"""Saving under faults, with the real binary: a message saved into a nearly full disk and
a read-only one, through symbolic links, onto a hard-linked file and onto files another
user owns, and with SIGTERM or SIGKILL arriving at random points of the save of a
65,000-character message; then the same for each text drop file written back at exit.

Whatever happens, the BBS's files are whole (as it wrote them, or wholly new), no
temporary is left beside them (a killed save's is removed at the next start), links,
owners and modes stay, and a save that fails is told: the caller is still in the editor
to send again or cancel. Cases that need root (a tmpfs mount, other users) say so and
are skipped without it."""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402
from dropfile_bbs import CHAIN_TXT, DOOR_SYS_52, SFDOORS_DAT, TRIBBS_SYS, dos, replaced  # noqa: E402

r = e2e.Results()
QUILLET = os.path.join(e2e.build_dir(), "quillet")
EDITING = "[ESC] for Quillet menu"
HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nOn the engine\r\n42\r\nGeneral chat\r\nNO\r\n"
BIG_QUOTE = b"".join(b" CB> %05d the engine weaves algebraic patterns as the loom weaves\r\n" % i
                     for i in range(970))   # 65,960 bytes, 64,990 characters as text
PAGE = 4096
ROOT = os.geteuid() == 0
OTHER_UID = OTHER_GID = 4321
NOBODY = 65534


def skip(name, why):
    print("skip " + name + ": " + why)


def temporaries(directory):
    """Names that are not the files themselves: what a save left behind."""
    return sorted(n for n in os.listdir(directory) if re.match(r"^\..+\.[A-Za-z0-9]{6}$", n))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class TmpfsMount:
    """A small tmpfs of its own (root only)."""

    def __init__(self, size_kb):
        self.dir = tempfile.mkdtemp(prefix="quillet-tmpfs-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kb, "tmpfs", self.dir],
                       check=True)

    def free_bytes(self):
        st = os.statvfs(self.dir)
        return st.f_bavail * st.f_frsize

    def fill(self, leave_bytes):
        """Fills the disk but for about leave_bytes (in whole pages)."""
        path = os.path.join(self.dir, "filler")
        with open(path, "wb") as f:
            f.write(b"\0" * max(0, self.free_bytes() - leave_bytes))
        return path

    def remount(self, options):
        subprocess.run(["mount", "-o", "remount," + options, self.dir], check=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # Lazily: a pane's shell that is still ending may have it as its directory.
        subprocess.run(["umount", "-l", self.dir], check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


def editor(cwd, args=("-L", "-USERNAME", "Ada", "Lovelace"), prefix=()):
    """Quillet in the sysop's tmux, in local mode unless args say otherwise; prefix runs
    it as another user."""
    command = list(prefix) + [QUILLET] + list(args)
    return e2e.Tmux(command, env={"PORTICO_CONSOLE": "tty"}, cwd=cwd)


def pane_has(t, text, timeout=10.0):
    return e2e.wait_for(lambda: text in t.text(), timeout)


def open_menu_and(t, key):
    t.send_keys("Escape")
    pane_has(t, "Quillet Menu")
    t.send_keys(key)


def send_message(t, typed):
    """Types at the start of the text and chooses Send; the editor ends."""
    if not pane_has(t, EDITING):
        return None
    t.send_keys(typed, literal=True)
    pane_has(t, typed)
    open_menu_and(t, "s")
    return t.wait_exit(15)


def message_files(directory, text=b" CB> Could the engine compose music?\r\n"):
    write(os.path.join(directory, "MSGTMP"), text)
    write(os.path.join(directory, "MSGINF"), HEADER)


# ---- The message files -------------------------------------------------------------

def test_full_disk():
    """Too little room for the new text: the caller is told, nothing changes, and once
    there is room again Send works. Room for the text but not for the header: neither
    file changes. Cancelling, or the caller hanging up, after a failed save leaves the
    files as the BBS wrote them."""
    if not ROOT:
        return skip("full disk", "needs root to mount a small tmpfs")
    for how in ("send again", "cancel", "hang up", "room for the text only"):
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
                r.check(name + ": the caller and the sysop are told", told, t.text())
                if caller is not None:
                    r.check(name + ": the caller sees it too",
                            caller.wait_for_text("Unable to save the message: the disk is full."),
                            caller.text())
                r.check(name + ": no file changed, no temporary left",
                        read(os.path.join(disk.dir, "MSGTMP")) == BIG_QUOTE
                        and read(os.path.join(disk.dir, "MSGINF")) == HEADER
                        and temporaries(disk.dir) == [], temporaries(disk.dir))
                if how == "hang up":
                    caller.close()
                    status = t.wait_exit(15)
                    r.check(name + ": errorlevel 1", status == 1, status)
                else:
                    t.send_keys("Enter")
                    e2e.wait_for(lambda: "Unable to save" not in t.text(), 5)
                    r.check(name + ": back in the editor with the text",
                            "Unable to save" not in t.text() and t.capture()[6].startswith("Z CB> 00000"),
                            t.capture()[6])
                    if how == "send again":
                        os.unlink(filler)
                        open_menu_and(t, "s")
                        status = t.wait_exit(15)
                        r.check(name + ": sent once there is room", status == 0
                                and read(os.path.join(disk.dir, "MSGTMP")) == b"Z" + BIG_QUOTE, status)
                    else:
                        open_menu_and(t, "c")
                        status = t.wait_exit(15)
                        r.check(name + ": cancelled with errorlevel 0", status == 0, status)
                if how != "send again":
                    r.check(name + ": the files as the BBS wrote them",
                            read(os.path.join(disk.dir, "MSGTMP")) == BIG_QUOTE
                            and read(os.path.join(disk.dir, "MSGINF")) == HEADER)
                r.check(name + ": no temporary left at the end", temporaries(disk.dir) == [],
                        temporaries(disk.dir))


def test_read_only():
    """A read-only disk: told, nothing changed. A directory the door's user may not
    write, holding files it may: written in place, the same files (inodes) as before."""
    if not ROOT:
        return skip("read-only disk and directory", "needs root (a tmpfs mount, another user)")
    with TmpfsMount(512) as disk:
        message_files(disk.dir)
        disk.remount("ro")
        with editor(disk.dir) as t:
            pane_has(t, EDITING)
            t.send_keys("Z", literal=True)
            open_menu_and(t, "s")
            r.check("read-only disk: told", pane_has(t, "Unable to save the message: the disk is read-only."),
                    t.text())
            t.send_keys("Enter")
            pane_has(t, EDITING)
            open_menu_and(t, "c")
            r.check("read-only disk: cancelled with errorlevel 0", t.wait_exit(15) == 0)
        r.check("read-only disk: the files as the BBS wrote them",
                read(os.path.join(disk.dir, "MSGINF")) == HEADER
                and read(os.path.join(disk.dir, "MSGTMP")).startswith(b" CB> Could"))

    directory = tempfile.mkdtemp(prefix="quillet-rodir-")
    try:
        os.chmod(directory, 0o755)   # root's: the door's user may not add files here
        message_files(directory)
        for f in ("MSGTMP", "MSGINF"):
            os.chmod(os.path.join(directory, f), 0o666)
        inodes = [os.stat(os.path.join(directory, f)).st_ino for f in ("MSGTMP", "MSGINF")]
        prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        with editor(directory, prefix=prefix) as t:
            status = send_message(t, "In place")
            r.check("directory that takes no new files: sent", status == 0, (status, t.text()))
        r.check("directory that takes no new files: the text written into the same file",
                read(os.path.join(directory, "MSGTMP")) == b"In place CB> Could the engine compose music?\r\n"
                and [os.stat(os.path.join(directory, f)).st_ino for f in ("MSGTMP", "MSGINF")] == inodes,
                read(os.path.join(directory, "MSGTMP")))
        r.check("directory that takes no new files: nothing else there",
                sorted(os.listdir(directory)) == ["MSGINF", "MSGTMP"], os.listdir(directory))
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def test_links_and_owners():
    """Symbolic links stay links (their targets get the message), a hard link shares the
    new text, and a file the BBS's user owns keeps its owner, group and mode."""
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
        r.check("symbolic links: sent", status == 0, status)
        r.check("symbolic links: still links",
                all(os.path.islink(os.path.join(msgs, f)) for f in ("MSGTMP", "MSGINF")))
        r.check("symbolic links: the files they name hold the message",
                read(os.path.join(spool, "MSGTMP")) == b"Linked CB> Could the engine compose music?\r\n"
                and read(os.path.join(spool, "MSGINF")) == HEADER, read(os.path.join(spool, "MSGTMP")))
        r.check("symbolic links: no temporary in either directory",
                temporaries(msgs) == [] and temporaries(spool) == [])

        hard = os.path.join(root, "hard")
        os.mkdir(hard)
        message_files(hard)
        os.link(os.path.join(hard, "MSGTMP"), os.path.join(hard, "MSGTMP.keep"))
        with editor(hard) as t:
            status = send_message(t, "Shared")
        r.check("hard link: both names hold the new text",
                status == 0 and read(os.path.join(hard, "MSGTMP.keep")) == read(os.path.join(hard, "MSGTMP"))
                == b"Shared CB> Could the engine compose music?\r\n" and os.stat(os.path.join(hard, "MSGTMP")).st_nlink == 2,
                read(os.path.join(hard, "MSGTMP.keep")))

        if not ROOT:
            return skip("files another user owns", "needs root")
        owned = os.path.join(root, "owned")
        os.mkdir(owned)
        message_files(owned)
        for f in ("MSGTMP", "MSGINF"):
            os.chown(os.path.join(owned, f), OTHER_UID, OTHER_GID)
            os.chmod(os.path.join(owned, f), 0o640)
        with editor(owned) as t:
            status = send_message(t, "Owned")
        stats = [os.stat(os.path.join(owned, f)) for f in ("MSGTMP", "MSGINF")]
        r.check("another user's files: sent and still theirs, mode 0640",
                status == 0 and read(os.path.join(owned, "MSGTMP")).startswith(b"Owned")
                and all((s.st_uid, s.st_gid, s.st_mode & 0o7777) == (OTHER_UID, OTHER_GID, 0o640) for s in stats),
                [(s.st_uid, s.st_gid, oct(s.st_mode)) for s in stats])
    finally:
        shutil.rmtree(root, ignore_errors=True)


def signal_after(pid, sig, delay):
    """Sends sig to pid after delay seconds, from now; joined by the caller."""
    def send():
        try:
            os.kill(pid, sig)
        except (ProcessLookupError, TypeError):
            pass
    timer = threading.Timer(delay, send)
    timer.start()
    return timer


def program_pid(t):
    """The editor's process id while it runs (the child of the pane's shell), else None."""
    pane = t._tmux("display-message", "-p", "-t", "0", "#{pane_pid}", check=False).stdout.strip()
    try:
        with open("/proc/%s/task/%s/children" % (pane, pane)) as f:
            for child in f.read().split():
                with open("/proc/%s/comm" % child) as comm:
                    if comm.read().strip() == "quillet":
                        return int(child)
    except (OSError, ValueError):
        pass
    return None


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
                if not pane_has(t, EDITING):
                    r.check(name + ": the editor starts", False, t.text())
                    continue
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
            r.check(name + ": MSGTMP is whole, old or new", whole, (len(text or b""), (text or b"")[:20]))
            r.check(name + ": MSGINF is whole", read(os.path.join(directory, "MSGINF")) == HEADER)
            if sig == signal.SIGTERM:
                r.check(name + ": no temporary left", temporaries(directory) == [], temporaries(directory))
            else:
                # The next run of the editor clears what a killed save left.
                with editor(directory) as t:
                    pane_has(t, EDITING)
                    open_menu_and(t, "c")
                    t.wait_exit(15)
                r.check(name + ": no temporary left after the next start", temporaries(directory) == [],
                        temporaries(directory))
        print("signals: %(old)d saves ended before writing, %(new)d were whole" % outcomes)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# ---- The text drop files ---------------------------------------------------------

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
            status, _ = drop_session(node, msgs, fname)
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
                prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
                status, text = drop_session(node, msgs, fname, prefix=prefix)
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


test_full_disk()
test_read_only()
test_links_and_owners()
test_signals_during_a_save()
test_drop_files_under_faults()
r.finish()
