"""The manual: quillet(1) and portico(3) render without a warning (groff -ww, man -l, and
mandoc -T lint where it is installed); quillet(1) names every option -HELP lists and
the keywords of the sample configuration it mentions; -VERSION and --version print
the version without looking for a drop file."""

import os
import re
import shutil
import subprocess
import tempfile

import pytest

import helpers as e2e

SOURCE = e2e.SOURCE
QUILLET = e2e.QUILLET
PAGES = [os.path.join(SOURCE, "doc", name) for name in ("quillet.1", "portico.3")]
ENV = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=ENV, timeout=60, **kw)


def rendered(page):
    return run(["man", "-l", page]).stdout


@pytest.mark.parametrize("page", PAGES, ids=os.path.basename)
def test_page_renders_without_a_warning(page):
    name = os.path.basename(page)
    p = run(["groff", "-ww", "-man", "-Tutf8", page])
    assert p.returncode == 0 and p.stderr == "" and len(p.stdout) > 2000, \
        name + ": groff -ww renders it without a warning: %s" % (p.stderr[:500],)
    p = run(["man", "--warnings=w", "-l", page])
    assert p.returncode == 0 and p.stderr == "" and "SEE ALSO" in p.stdout, \
        name + ": man -l renders it without a warning: %s" % (p.stderr[:500],)
    if shutil.which("mandoc"):
        p = run(["mandoc", "-T", "lint", "-W", "warning", page])
        assert p.returncode == 0 and not p.stdout, \
            name + ": mandoc -T lint finds nothing: %s" % (p.stdout[:500],)


def test_quillet_page():
    page = rendered(PAGES[0])
    help_text = run([QUILLET, "-HELP"]).stdout
    options = sorted(set(re.findall(r"(?<![\w-])-(\?|[A-Z]+)\b", help_text)))
    missing = [o for o in options if "-" + o not in page]
    assert len(options) > 15 and not missing, \
        "quillet(1) names every option of -HELP (%d): %s" % (len(options), missing)
    for section in ("SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"):
        assert re.search(r"^" + section + r"$", page, re.M) is not None, "quillet(1) has " + section
    for needle in ("PORTICO_COM1", "PORTICO_CONSOLE", "DOOR32.SYS", "fd:3,telnet", "stdio",
                   "inetd", "systemd", "Accept=yes", "quillet.cfg", "InactivityTimeout",
                   "LogFileName", "--version"):
        assert needle in page, "quillet(1) mentions " + needle


def test_portico_page():
    portico = rendered(PAGES[1])
    for needle in ("portico/portico.h", "find_package(Portico", "Portico::portico",
                   "pkg-config", "pt_init", "pt_exit", "pt_read_config_file", "pt_logfile_open",
                   "hello_door", "share/doc/portico/examples"):
        assert needle in portico, "portico(3) mentions " + needle


def test_version_and_help_options():
    """-VERSION and --version: the version, errorlevel 0, and no drop file wanted."""
    help_text = run([QUILLET, "-HELP"]).stdout
    empty = tempfile.mkdtemp(prefix="quillet-version-")
    try:
        for option in ("-VERSION", "--version"):
            p = run([QUILLET, option], cwd=empty)
            assert (p.returncode == 0 and p.stdout.startswith("Quillet Version 1.00\n")
                    and "Portico door kit" in p.stdout and "drop" not in p.stdout), \
                option + " prints the version and ends with 0: %s" % ((p.returncode, p.stdout),)
        # A request for help is no failure.
        for option in ("--help", "-?", "-HELP"):
            p = run([QUILLET, option], cwd=empty)
            assert p.returncode == 0 and p.stdout == help_text, \
                option + " prints the help and ends with 0: %s" % ((p.returncode, p.stdout[:200]),)
    finally:
        shutil.rmtree(empty, ignore_errors=True)
