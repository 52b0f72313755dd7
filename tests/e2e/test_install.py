"""make install into a scratch DESTDIR, then a door author's project built against the
installed kit: with find_package(Portico), with pkg-config, and the installed example
doors with their own CMakeLists.txt. The installed Quillet runs."""

import os
import shutil
import subprocess
import tempfile

import helpers as e2e

SOURCE = e2e.SOURCE
PREFIX = "/usr/local"

DOOR_CMAKE = """cmake_minimum_required(VERSION 3.20)
project(mydoor CXX)
find_package(Portico 1.0 REQUIRED)
add_executable(mydoor mydoor.cpp)
target_link_libraries(mydoor PRIVATE Portico::portico)
"""

DOOR_CPP = r"""#include <cstdio>
#include <portico/portico.h>

int main(int argc, char *argv[])
{
    std::snprintf(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "%s", "My Door");
    std::snprintf(pt_control.pt_prog_version, sizeof pt_control.pt_prog_version, "%s", "0.1");
    pt_parse_cmd_line(argc, argv);
    pt_control.pt_config_file = pt_read_config_file;
    pt_init();
    pt_printf("Hello, %s!\n\r", pt_control.user_name);
    pt_get_key(TRUE);
    pt_exit(0, FALSE);
}
"""


def run(args, **kw):
    env = dict(os.environ)
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
        env.pop(name, None)
    env.update(kw.pop("env", {}))
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=280, **kw)


def tail(p):
    return (p.stdout + p.stderr)[-1500:]


def test_install_and_build_doors_against_it():
    scratch = tempfile.mkdtemp(prefix="portico-install-")
    try:
        dest = os.path.join(scratch, "dest")
        installed = dest + PREFIX
        p = run(["make", "-C", SOURCE, "install", "DESTDIR=" + dest, "PREFIX=" + PREFIX,
                 "BUILD=" + os.path.join(scratch, "build"), "JOBS=2"])
        assert p.returncode == 0, "make install DESTDIR=... succeeds: %s" % (tail(p),)
        for path in ("bin/quillet", "lib/libportico.a", "include/portico/portico.h",
                     "lib/cmake/Portico/PorticoConfig.cmake",
                     "lib/cmake/Portico/PorticoConfigVersion.cmake", "lib/pkgconfig/portico.pc",
                     "share/man/man1/quillet.1", "share/man/man3/portico.3",
                     "share/doc/quillet/quillet.cfg", "share/doc/portico/examples/hello_door.cpp",
                     "share/doc/portico/examples/CMakeLists.txt"):
            assert os.path.isfile(os.path.join(installed, path)), "installed: " + path
        headers = sorted(os.path.relpath(os.path.join(d, n), installed + "/include")
                         for d, _, names in os.walk(installed + "/include") for n in names)
        assert headers == ["portico/portico.h"], \
            "installed: the public header and nothing of the kit's insides: %s" % (headers,)

        p = run([installed + "/bin/quillet", "--version"], cwd=scratch)
        assert (p.returncode == 0
                and p.stdout.startswith("Quillet Version")), \
            "the installed quillet runs: %s" % (tail(p),)

        project = os.path.join(scratch, "mydoor")
        os.mkdir(project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write(DOOR_CMAKE)
        with open(os.path.join(project, "mydoor.cpp"), "w") as f:
            f.write(DOOR_CPP)
        out = os.path.join(scratch, "mydoor-build")
        p = run(["cmake", "-S", project, "-B", out, "-DCMAKE_PREFIX_PATH=" + installed])
        assert p.returncode == 0, "find_package(Portico) finds the installed kit: %s" % (tail(p),)
        p = run(["cmake", "--build", out, "-j", "2"])
        assert p.returncode == 0, "the door builds against it: %s" % (tail(p),)
        p = run([os.path.join(out, "mydoor"), "-VERSION"], cwd=scratch)
        assert (p.returncode == 0 and p.stdout.startswith("My Door 0.1\n")
                and "Portico door kit" in p.stdout), "the door runs: %s" % (tail(p),)

        pc_env = {"PKG_CONFIG_PATH": installed + "/lib/pkgconfig"}
        p = run(["pkg-config", "--cflags", "--libs", "portico"], env=pc_env)
        assert p.returncode == 0 and installed in p.stdout, "pkg-config portico: %s" % (tail(p),)
        door = os.path.join(scratch, "door-pc")
        q = run(["g++", "-o", door, os.path.join(project, "mydoor.cpp")] + p.stdout.split())
        assert q.returncode == 0, "a door builds with pkg-config's flags: %s" % (tail(q),)
        q = run([door, "--version"], cwd=scratch)
        assert q.returncode == 0 and q.stdout.startswith("My Door"), "and runs: %s" % (tail(q),)

        examples = os.path.join(scratch, "examples-build")
        p = run(["cmake", "-S", installed + "/share/doc/portico/examples", "-B", examples,
                 "-DCMAKE_PREFIX_PATH=" + installed])
        assert p.returncode == 0, "the installed examples configure: %s" % (tail(p),)
        p = run(["cmake", "--build", examples, "-j", "2"])
        assert p.returncode == 0 and os.path.isfile(os.path.join(examples, "hello_door")), \
            "the installed examples build: %s" % (tail(p),)

        # menu_door runs from its installed display files; elsewhere it says what is
        # missing where the sysop can still read it.
        files = installed + "/share/doc/portico/examples/menu_door"
        for name in ("MENU.ANS", "MENU.ASC", "BULLETIN.ASC"):
            assert os.path.isfile(os.path.join(files, name)), "installed: menu_door/" + name
        door = [os.path.join(examples, "menu_door"), "-L", "-USERNAME", "Ada", "Lovelace"]
        with e2e.Tmux(door, env={"PORTICO_CONSOLE": "tty"}, cwd=files) as t:
            assert e2e.pane_has(t, "R E A D I N G   R O O M"), t.text()
            t.send_keys("q")
            t.wait_exit(15)
            assert t.exit_status() == 0, t.text()
        with e2e.Tmux(door, env={"PORTICO_CONSOLE": "tty"}, cwd=scratch) as t:
            t.wait_exit(15)
            assert t.exit_status() == 0, t.text()
            assert e2e.pane_has(t, "Menu Door: the display file MENU (.RIP, .AVT, .ANS or .ASC)"
                                " was not found"), t.text()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
