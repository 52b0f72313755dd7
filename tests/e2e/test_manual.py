"""The manual: quillet(1) and portico(3) render without a warning (groff -ww, man -l, and
mandoc -T lint where it is installed); quillet(1) names every option -HELP lists and
the keywords of the sample configuration it mentions; -VERSION and --version print
the version without looking for a drop file."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402

r = e2e.Results()
SOURCE = os.environ.get("PORTICO_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
QUILLET = os.path.join(e2e.build_dir(), "quillet")
PAGES = [os.path.join(SOURCE, "doc", name) for name in ("quillet.1", "portico.3")]
ENV = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=ENV, timeout=60, **kw)


def rendered(page):
    return run(["man", "-l", page]).stdout


for page in PAGES:
    name = os.path.basename(page)
    p = run(["groff", "-ww", "-man", "-Tutf8", page])
    r.check(name + ": groff -ww renders it without a warning",
            p.returncode == 0 and p.stderr == "" and len(p.stdout) > 2000, p.stderr[:500])
    p = run(["man", "--warnings=w", "-l", page])
    r.check(name + ": man -l renders it without a warning",
            p.returncode == 0 and p.stderr == "" and "SEE ALSO" in p.stdout, p.stderr[:500])
    if shutil.which("mandoc"):
        p = run(["mandoc", "-T", "lint", "-W", "warning", page])
        r.check(name + ": mandoc -T lint finds nothing", p.returncode == 0 and not p.stdout,
                p.stdout[:500])

page = rendered(PAGES[0])
help_text = run([QUILLET, "-HELP"]).stdout
options = sorted(set(re.findall(r"(?<![\w-])-(\?|[A-Z]+)\b", help_text)))
missing = [o for o in options if "-" + o not in page]
r.check("quillet(1) names every option of -HELP (%d)" % len(options),
        len(options) > 15 and not missing, missing)
for section in ("SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"):
    r.check("quillet(1) has " + section, re.search(r"^" + section + r"$", page, re.M) is not None)
for needle in ("PORTICO_COM1", "PORTICO_CONSOLE", "DOOR32.SYS", "fd:3,telnet", "stdio",
               "inetd", "systemd", "Accept=yes", "quillet.cfg", "InactivityTimeout",
               "LogFileName", "--version"):
    r.check("quillet(1) mentions " + needle, needle in page)
portico = rendered(PAGES[1])
for needle in ("portico/portico.h", "find_package(Portico", "Portico::portico",
               "pkg-config", "pt_init", "pt_exit", "pt_read_config_file", "pt_logfile_open",
               "hello_door", "share/doc/portico/examples"):
    r.check("portico(3) mentions " + needle, needle in portico)

# -VERSION and --version: the version, errorlevel 0, and no drop file wanted.
empty = tempfile.mkdtemp(prefix="quillet-version-")
try:
    for option in ("-VERSION", "--version"):
        p = run([QUILLET, option], cwd=empty)
        r.check(option + " prints the version and ends with 0",
                p.returncode == 0 and p.stdout.startswith("Quillet Version 1.00\n")
                and "Portico door kit" in p.stdout and "drop" not in p.stdout, (p.returncode, p.stdout))
    p = run([QUILLET, "--help"], cwd=empty)
    r.check("--help is -HELP", p.returncode == 1 and p.stdout == help_text, p.stdout[:200])
finally:
    shutil.rmtree(empty, ignore_errors=True)

r.finish()
