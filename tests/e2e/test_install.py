"""make install into a scratch DESTDIR, then a door author's project built against the
installed kit: with find_package(Portico), with pkg-config, and the installed example
doors with their own CMakeLists.txt. The installed Quillet runs."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portico_e2e as e2e  # noqa: E402

r = e2e.Results()
SOURCE = os.environ.get("PORTICO_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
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


def main():
    scratch = tempfile.mkdtemp(prefix="portico-install-")
    try:
        dest = os.path.join(scratch, "dest")
        installed = dest + PREFIX
        p = run(["make", "-C", SOURCE, "install", "DESTDIR=" + dest, "PREFIX=" + PREFIX,
                 "BUILD=" + os.path.join(scratch, "build"), "JOBS=2"])
        if not r.check("make install DESTDIR=... succeeds", p.returncode == 0, tail(p)):
            return
        for path in ("bin/quillet", "lib/libportico.a", "include/portico/portico.h",
                     "lib/cmake/Portico/PorticoConfig.cmake",
                     "lib/cmake/Portico/PorticoConfigVersion.cmake", "lib/pkgconfig/portico.pc",
                     "share/man/man1/quillet.1", "share/man/man3/portico.3",
                     "share/doc/quillet/quillet.cfg", "share/doc/portico/examples/hello_door.cpp",
                     "share/doc/portico/examples/CMakeLists.txt"):
            r.check("installed: " + path, os.path.isfile(os.path.join(installed, path)))
        headers = sorted(os.path.relpath(os.path.join(d, n), installed + "/include")
                         for d, _, names in os.walk(installed + "/include") for n in names)
        r.check("installed: the public header and nothing of the kit's insides",
                headers == ["portico/portico.h"], headers)

        p = run([installed + "/bin/quillet", "--version"], cwd=scratch)
        r.check("the installed quillet runs", p.returncode == 0
                and p.stdout.startswith("Quillet Version"), tail(p))

        project = os.path.join(scratch, "mydoor")
        os.mkdir(project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write(DOOR_CMAKE)
        with open(os.path.join(project, "mydoor.cpp"), "w") as f:
            f.write(DOOR_CPP)
        out = os.path.join(scratch, "mydoor-build")
        p = run(["cmake", "-S", project, "-B", out, "-DCMAKE_PREFIX_PATH=" + installed])
        ok = r.check("find_package(Portico) finds the installed kit", p.returncode == 0, tail(p))
        if ok:
            p = run(["cmake", "--build", out, "-j", "2"])
            r.check("the door builds against it", p.returncode == 0, tail(p))
            p = run([os.path.join(out, "mydoor"), "-VERSION"], cwd=scratch)
            r.check("the door runs", p.returncode == 0 and p.stdout.startswith("My Door 0.1\n")
                    and "Portico door kit" in p.stdout, tail(p))

        pc_env = {"PKG_CONFIG_PATH": installed + "/lib/pkgconfig"}
        p = run(["pkg-config", "--cflags", "--libs", "portico"], env=pc_env)
        r.check("pkg-config portico", p.returncode == 0 and installed in p.stdout, tail(p))
        if p.returncode == 0:
            door = os.path.join(scratch, "door-pc")
            q = run(["g++", "-o", door, os.path.join(project, "mydoor.cpp")] + p.stdout.split())
            r.check("a door builds with pkg-config's flags", q.returncode == 0, tail(q))
            q = run([door, "--version"], cwd=scratch)
            r.check("and runs", q.returncode == 0 and q.stdout.startswith("My Door"), tail(q))

        examples = os.path.join(scratch, "examples-build")
        p = run(["cmake", "-S", installed + "/share/doc/portico/examples", "-B", examples,
                 "-DCMAKE_PREFIX_PATH=" + installed])
        if r.check("the installed examples configure", p.returncode == 0, tail(p)):
            p = run(["cmake", "--build", examples, "-j", "2"])
            r.check("the installed examples build", p.returncode == 0
                    and os.path.isfile(os.path.join(examples, "hello_door")), tail(p))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


main()
r.finish()
