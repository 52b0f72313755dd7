"""What a BBS does around its message editor: the drop files it writes (each format as
the BBS lays it out, CR LF lines), the node and message directories, and the launcher
that runs the door and reads its errorlevel."""

import os
import shlex
import shutil
import struct
import tempfile
import time

HEADER = b"Ada Lovelace\r\nCharles Babbage\r\nOn the engine\r\n42\r\nGeneral chat\r\nNO\r\n"
QUOTE = b" CB> Could the engine compose music?\r\n"

# The BBS's side: copy the drop files it made into the node directory, change to the
# message directory, run the editor with the node directory and node number, and keep
# the errorlevel for the batch file that follows.
# The door is told the node directory, or the drop file itself when the sysop names it.
LAUNCHER = """#!/bin/sh
spool=$1 node_dir=$2 msg_dir=$3 node=$4 quillet=$5 log=$6 drop_file=$7
mkdir -p "$node_dir" && cp -p "$spool"/* "$node_dir"/ || exit 90
cd "$msg_dir" || exit 91
"$quillet" -D "$node_dir${drop_file:+/$drop_file}" -N "$node"
level=$?
echo "errorlevel $level" > "$log"
exit $level
"""


def dos(lines):
    """Text lines as a DOS file: CR LF after each."""
    return b"".join((l if isinstance(l, bytes) else l.encode("cp437")) + b"\r\n" for l in lines)


def replaced(lines, changes):
    """The lines with some (1-based line number -> text) replaced."""
    out = list(lines)
    for number, text in changes.items():
        out[number - 1] = text
    return out


class Board:
    """One BBS node: a spool of drop files, the node directory the launcher fills, the
    message directory with MSGINF and MSGTMP, and the launcher."""

    def __init__(self, quillet, node=1, drop_file=""):
        self.root = tempfile.mkdtemp(prefix="bbs-e2e-")
        self.spool = os.path.join(self.root, "spool")
        self.node_dir = os.path.join(self.root, "node%d" % node)
        self.msg_dir = os.path.join(self.root, "msgs")
        self.log = os.path.join(self.root, "errorlevel.log")
        self.node = node
        self.quillet = quillet
        self.drop_file = drop_file
        for d in (self.spool, self.msg_dir):
            os.mkdir(d)
        self.launcher = os.path.join(self.root, "bbs.sh")
        with open(self.launcher, "w") as f:
            f.write(LAUNCHER)
        os.chmod(self.launcher, 0o755)
        self.write_msg("MSGINF", HEADER)
        self.write_msg("MSGTMP", QUOTE)

    def drop(self, name, data, age=0):
        """A drop file written `age` seconds ago."""
        path = os.path.join(self.spool, name)
        with open(path, "wb") as f:
            f.write(data)
        when = time.time() - age
        os.utime(path, (when, when))

    def write_msg(self, name, data):
        with open(os.path.join(self.msg_dir, name), "wb") as f:
            f.write(data)

    @staticmethod
    def _read(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def msg(self, name):
        return self._read(os.path.join(self.msg_dir, name))

    def node_file(self, name):
        return self._read(os.path.join(self.node_dir, name))

    def node_names(self):
        try:
            return sorted(os.listdir(self.node_dir))
        except OSError:
            return []

    def errorlevel(self):
        text = self._read(self.log)
        if not text or not text.startswith(b"errorlevel "):
            return None
        return int(text.split()[1])

    def command(self):
        return " ".join(shlex.quote(a) for a in (
            self.launcher, self.spool, self.node_dir, self.msg_dir, str(self.node),
            self.quillet, self.log, self.drop_file))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


# ---- The text formats, as the boards write them ---------------------------------------

def dorinfo(com="COM1", speed="38400 BAUD,N,8,1", minutes=33):
    return ["Analytical Engine BBS", "CHARLES", "BABBAGE", com, speed, " 0", "ADA",
            "LOVELACE", "london, england", "1", "50", str(minutes)]


CHAIN_TXT = [
    "7", "Countess", "Ada Lovelace", "London", "36", "F", "0.00", "12/21/26", "80", "24",
    "50", "0", "0", "1", "1", "    1980.00", "C:\\BBS\\GEN\\", "C:\\BBS\\DATA\\", "CALLER.LOG",
    "38400", "1", "Analytical Engine BBS", "Engine", "600", "0", "0", "0", "0", "0", "0",
]

SFDOORS_DAT = [
    "7", "Ada Lovelace", "Engine", "ADA", "38400", "1", "33", "720", "C:\\BBS\\", "TRUE",
    "50", "3", "4", "0", "720", "0", "FALSE", "0", "0", "0", "TRUE", "2", "3", "1", "0",
    "0", "0", "0", "10", "20", "555-1234", "London, England",
]

# The 39-line form: RIP and chat flags, the port's IRQ and address, three more raw lines.
SFDOORS_DAT_39 = SFDOORS_DAT + ["1", "FALSE", "FALSE", "0", "4", "1016", "0"]

DOOR_SYS_52 = [
    "COM2:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "ADA LOVELACE", "London, England",
    "555-1234", "555-4321", "ENGINE", "50", "99", "12/21/26", "1980", "33", "GR", "24", "Y",
    "1,2,3", "7", "12/31/27", "7", "X", "3", "4", "0", "9999", "12/10/15", "C:\\BBS\\FILES\\",
    "C:\\BBS\\MSGS\\", "Charles Babbage", "COUNTESS", "02:30", "Y", "N", "N", "N", "7", "0",
    "12:00", "11:15", "32768", "2", "10", "20", "The first programmer", "0", "12",
]

DOOR_SYS_31 = DOOR_SYS_52[:31]

DOOR_SYS_5 = ["Ada Lovelace", "1", "38400", "33", "G"]

CALLINFO_BBS = [
    "Ada Lovelace", "1", "London, England", "50", "33", "COLOR", "ENGINE", "7", "99",
    "12:00", "12/22/26", "0", "0", "0", "0", "0", "555-1234", "12:00", "12/21/26", "0", "0",
    "0", "24", "0", "0", "0", "0", "0", "COM1", "0", "38400",
]

TRIBBS_SYS = [
    "7", "Ada Lovelace", "engine", "50", "N", "Y", "33", "555-1234", "London, England",
    "12/10/15", "1", "1", "38400", "38400", "Y", "Y", "ANALYTICAL ENGINE BBS",
    "CHARLES BABBAGE", "Countess", "N",
]


# ---- EXITINFO.BBS ----------------------------------------------------------------------

def _pstr(buf, offset, text):
    data = text.encode("cp437")
    buf[offset] = len(data)
    buf[offset + 1:offset + 1 + len(data)] = data


def _word(buf, offset, value):
    struct.pack_into("<H", buf, offset, value & 0xFFFF)


def _long(buf, offset, value):
    struct.pack_into("<I", buf, offset, value & 0xFFFFFFFF)


def _pattern(buf, start, end, seed):
    """Bytes the door must keep as they are: a pattern no field would produce."""
    for i in range(start, end):
        buf[i] = (seed + 37 * i) & 0xFF


def word_at(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def exitinfo_basic_record(size=476, time_used=10, limit=60):
    """The basic record (the first 476 bytes of the basic, long and extended forms)."""
    b = bytearray(max(size, 476))
    _word(b, 0x000, 38400)
    _long(b, 0x002, 4321)
    _pstr(b, 0x006, "Charles Babbage")
    _pattern(b, 0x02A, 0x0AA, 11)
    _pstr(b, 0x0AA, "01-01-26")
    for hour in range(24):
        _word(b, 0x0B3 + 2 * hour, hour * 3)
    _pstr(b, 0x0F1, "Ada Lovelace")
    _pstr(b, 0x115, "London, England")
    _pstr(b, 0x12F, "ENGINE")
    _pstr(b, 0x13F, "555-4321")
    _pstr(b, 0x14C, "555-1234")
    _pstr(b, 0x159, "11:15")
    _pstr(b, 0x15F, "12-21-26")
    b[0x168] = 0x08                       # ANSI
    b[0x169:0x16D] = b"\x81\x42\x24\x18"  # flags
    _word(b, 0x171, 12)
    _word(b, 0x175, 50)
    _word(b, 0x177, 99)
    _word(b, 0x179, 3)
    _word(b, 0x17B, 4)
    _word(b, 0x183, time_used)
    _word(b, 0x185, 24)
    _pattern(b, 0x18C, 0x18F, 5)
    _pstr(b, 0x190, "02:30")
    b[0x196] = 20
    _pstr(b, 0x1A4, "12:00")
    _pstr(b, 0x1AA, "12-22-26")
    _word(b, 0x1B3, limit)
    _long(b, 0x1B5, 50)
    _word(b, 0x1BD, 7)
    return b


def exitinfo_basic(size=476, logon_password="LOGON"):
    b = exitinfo_basic_record(size)
    _pstr(b, 0x1C5, "10:00")
    _pstr(b, 0x1CB, logon_password)
    return bytes(b[:size])


def exitinfo_long(size=1000):
    b = exitinfo_basic_record(size)
    b[0x1C6] = 2
    _pstr(b, 0x1C7, "MAIN")
    _pstr(b, 0x1D0, "MESSAGE")
    _pstr(b, 0x27B, "EDITOR")
    _pattern(b, 0x284, 0x2BC, 23)
    b[0x2BD] = 0x5A
    _pattern(b, 0x2BF, size, 31)
    return bytes(b)


def exitinfo_extended():
    b = bytearray(exitinfo_basic(476))
    x = bytearray(1017)
    _pstr(x, 0x002, "MAIN")
    _pstr(x, 0x00B, "MESSAGE")
    x[0x1C4] = 2
    _pstr(x, 0x1C5, "Countess")
    _pstr(x, 0x1E9, "The first programmer")
    _pstr(x, 0x23A, "12-10-15")
    _pattern(x, 0x243, 0x25C, 41)
    _pstr(x, 0x25C, "12-10-15")
    _pstr(x, 0x265, "12-31-27")
    x[0x26E] = 80
    x[0x26F] = 2
    x[0x270] = 3
    x[0x271] = 1
    x[0x2C2] = 1
    x[0x392:0x395] = b"\x1f\x4e\x03"
    _pattern(x, 0x395, 1017, 53)
    return bytes(b + x)


# Where the RemoteAccess 2 record keeps the minutes used today (after six 32-bit counts
# in the block at 0x2B9) and the minutes left.
RA2_TIME_USED = 0x2D1
RA2_TIME_LEFT = 0x50D


def exitinfo_ra2(minutes=33, time_used=10):
    b = bytearray(2363)
    _word(b, 0x000, 38400)
    _long(b, 0x002, 4321)
    _pstr(b, 0x006, "Charles Babbage")
    _pstr(b, 0x02A, "Difference")
    _pstr(b, 0x0AA, "01-01-26")
    for hour in range(24):
        _word(b, 0x0B3 + 2 * hour, hour * 3)
    _pstr(b, 0x0F1, "Ada Lovelace")
    _pstr(b, 0x115, "London, England")
    _pstr(b, 0x12F, "Analytical Society")
    _pstr(b, 0x162, "12 St James's Square")
    _pstr(b, 0x1FB, "Countess")
    _pstr(b, 0x21F, "The first programmer")
    _long(b, 0x270, 0xDEADBEEF)
    _pstr(b, 0x274, "555-4321")
    _pstr(b, 0x284, "555-1234")
    _pstr(b, 0x294, "11:15")
    _pstr(b, 0x29A, "12-21-26")
    b[0x2A3] = 0x08                       # ANSI
    _pattern(b, 0x2A5, 0x2B3, 17)         # flags, credit, pending, messages
    _word(b, 0x2B3, 50)
    _long(b, 0x2B5, 77)
    _long(b, 0x2B9, 99)
    _long(b, 0x2BD, 3)
    _long(b, 0x2C1, 4)
    _word(b, RA2_TIME_USED, time_used)
    _word(b, 0x2D3, 24)
    _word(b, 0x2D6, 1)
    _pattern(b, 0x2D8, 0x2D8 + 200, 29)
    _pstr(b, 0x468, "12-10-15")
    _pstr(b, 0x471, "12-10-15")
    _pstr(b, 0x47A, "12-31-27")
    b[0x483] = 80
    b[0x484] = 1
    _word(b, 0x4AA, 2)
    _word(b, 0x4AC, 3)
    b[0x4AE] = ord("Z")
    b[0x4B2] = 2                          # sex: female
    _pstr(b, 0x4BA, "ENGINE")
    b[0x4E9] = 1
    _pstr(b, 0x4EA, "02:30")
    b[0x4F0] = 20
    _pstr(b, 0x4FE, "12:00")
    _pstr(b, 0x504, "12-22-26")
    _word(b, RA2_TIME_LEFT, minutes)
    _long(b, 0x50F, 50)
    _word(b, 0x513, 7)
    _pstr(b, 0x51B, "10:00")
    _long(b, 0x521, 0x12345678)
    _pstr(b, 0x528, "MAIN")
    b[0x6EA] = 1
    _pattern(b, 0x6EB, 0x7B3, 61)
    b[0x7B3] = 1
    b[0x8D7] = 1                          # the first status line
    _pstr(b, 0x8D8, "MAIN")
    _pattern(b, 0x8E6, 2363, 67)
    return bytes(b)


def with_word(data, offset, value):
    b = bytearray(data)
    _word(b, offset, value)
    return bytes(b)
