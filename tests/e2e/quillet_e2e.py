"""Shared pieces of Quillet's end-to-end tests: the files a BBS leaves for the editor,
and the editor on a caller's line with the sysop's console in tmux."""

import os
import shutil
import tempfile

from portico_e2e import Tmux, build_dir

QUILLET = os.path.join(build_dir(), "quillet")
HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n"
QUOTE = b" CB> Could the engine compose music?\r\n\r\n"


class Scratch:
    """A directory with the files a BBS leaves for the editor (None: that file absent)."""

    def __init__(self, text=QUOTE, header=HEADER):
        self.dir = tempfile.mkdtemp(prefix="quillet-e2e-")
        if text is not None:
            self.write("MSGTMP", text)
        if header is not None:
            self.write("MSGINF", header)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        try:
            with open(os.path.join(self.dir, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)


def on_line(scratch, line):
    """Quillet for a caller on the line value (PORTICO_COM1), the console in tmux."""
    env = {"PORTICO_COM1": line, "PORTICO_CONSOLE": "tty"}
    return Tmux([QUILLET, "-B", "38400", "-P", "0", "-USERNAME", "Ada", "Lovelace"],
                env=env, cwd=scratch.dir)
