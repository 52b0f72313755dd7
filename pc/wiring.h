// The one place where the PC meets its host: the host's clock, wait, console, lines and
// system plugged into the PC's interfaces (pc/clock.h, pc/idle.h, pc/console.h,
// pc/line.h, pc/system.h). Tests plug virtual twins into the same interfaces instead.
#pragma once

// Plugs the host into every interface that has nothing plugged in yet. Each interface
// calls it when it is first used with nothing plugged in, which the clock is at start.
void pc_plug_host(void);
