// The DOS environment is the host's. As DOS puts COMSPEC into the first environment at
// boot, the host's is given one when it has none: the user's shell, else /bin/sh.
#include "pc/env.h"

#include "pc/memory.h"
#include "pc/system.h"

void pc_dos_boot_environment(void)
{
    static bool booted = false;
    if (booted) return;
    booted = true;
    const char* comspec = pc_sys().getenv("COMSPEC");
    if (comspec != nullptr && comspec[0] != '\0') return;
    const char* shell = pc_sys().getenv("SHELL");
    pc_sys().setenv("COMSPEC", shell != nullptr && shell[0] == '/' ? shell : "/bin/sh");
}

const char* pc_dos_getenv(const char* name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    pc_dos_boot_environment();
    return pc_sys().getenv(name);
}

void pc_dos_setenv(const char* name, const char* value)
{
    if (name == nullptr || name[0] == '\0') return;
    pc_dos_boot_environment();
    pc_sys().setenv(name, value);
    pc_mem_environment_changed();
}
