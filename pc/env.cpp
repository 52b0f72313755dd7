// The DOS environment is the host's.
#include "pc/env.h"

#include "pc/host/dos.h"

const char* pc_dos_getenv(const char* name)
{
    if (name == nullptr || name[0] == '\0') return nullptr;
    return pc_host_getenv(name);
}

void pc_dos_setenv(const char* name, const char* value)
{
    if (name == nullptr || name[0] == '\0') return;
    pc_host_setenv(name, value);
}
