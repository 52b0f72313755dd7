// The system the PC's DOS stands on: what is plugged in.
#include "pc/system.h"

#include "pc/wiring.h"

namespace {

const pc_system* g_system = nullptr;

}  // namespace

void pc_sys_plug(const pc_system* system)
{
    g_system = system;
}

const pc_system* pc_sys_plugged(void)
{
    return g_system;
}

const pc_system& pc_sys(void)
{
    if (g_system == nullptr) pc_plug_host();
    return *g_system;
}
