// The one place where the PC meets its host: the only pc/ file that names pc/host/.
#include "pc/wiring.h"

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/host/clock.h"
#include "pc/host/console.h"
#include "pc/host/dos.h"
#include "pc/host/exec.h"
#include "pc/host/idle.h"
#include "pc/host/line.h"
#include "pc/host/replace.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "pc/system.h"

namespace {

// Gathers the host's functions into constant tables, one for each PC interface, and pc_plug_host
// hands their addresses to the interfaces that are still empty. The tables have static storage, so
// those pointers stay valid for as long as the program runs.
constexpr pc_clock_source kHostClock = {
    pc_host_monotonic_ms,
    pc_host_unix_time,
    pc_host_unix_ms,
    pc_host_local_time,
    pc_host_make_time,
};

constexpr pc_idle_waiter kHostWait = {
    pc_host_wait,
    pc_host_input_taken,
    pc_host_input_unread,
};

// clang-format off
constexpr pc_console kHostConsole = {
    pc_host_console_attach, pc_console_open, pc_console_close, pc_console_active,
    pc_console_suspend, pc_console_in_background,
};
// clang-format on

constexpr pc_line_maker kHostLines = {pc_host_line_make, pc_host_line_attach};

// Entries are matched to the members of pc_system by position, so a member added or moved there
// needs the same change here. The compiler notices a swap only when the two types differ.
constexpr pc_system kHostSystem = {
    pc_host_list_dir,
    pc_host_stat,
    pc_host_is_directory,
    pc_host_getcwd,
    pc_host_chdir,
    pc_host_program_path,
    pc_host_unlink,
    pc_host_rename,
    pc_host_disk_space,
    pc_host_open,
    pc_host_read,
    pc_host_pread,
    pc_host_write,
    pc_host_seek,
    pc_host_close,
    pc_host_errno,
    pc_host_set_errno,
    pc_host_getenv,
    pc_host_setenv,
    pc_host_environment,
    pc_host_run_child,
    pc_host_replace_prepare,
    pc_host_replace_commit,
    pc_host_replace_cancel,
    pc_host_replace_clean,
    pc_host_link_check,
};

}  // namespace

void pc_plug_host(void)
{
    // Each interface is tested separately: with a virtual clock already plugged in, the clock
    // stays and the other empty ones get the host. A repeated call replaces nothing.
    if (pc_clock_plugged() == nullptr) pc_clock_plug(&kHostClock);
    if (pc_idle_plugged() == nullptr) pc_idle_plug(&kHostWait);
    if (pc_console_plugged() == nullptr) pc_console_plug(&kHostConsole);
    if (pc_line_plugged_maker() == nullptr) pc_line_plug_maker(&kHostLines);
    if (pc_sys_plugged() == nullptr) pc_sys_plug(&kHostSystem);
}
