"""What the fault-injection tests share: the editor in the sysop's tmux, the BBS's
message files, a small tmpfs of its own, signals sent at a chosen moment, and the
temporaries a save might leave behind."""

import os
import re
import shutil
import subprocess
import tempfile
import threading

import portico_e2e as e2e

QUILLET = os.path.join(e2e.build_dir(), "quillet")
EDITING = "[ESC] for Quillet menu"
HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nOn the engine\r\n42\r\nGeneral chat\r\nNO\r\n"
BIG_QUOTE = b"".join(b" CB> %05d the engine weaves algebraic patterns as the loom weaves\r\n" % i
                     for i in range(970))   # 65,960 bytes, 64,990 characters as text
PAGE = 4096
ROOT = os.geteuid() == 0
OTHER_UID = OTHER_GID = 4321
NOBODY = 65534
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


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


def cancel_message(t):
    """Chooses Cancel and, when it asks because the text changed, answers y."""
    open_menu_and(t, "c")
    if pane_has(t, "lose your changes", 5):
        t.send_keys("y")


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
