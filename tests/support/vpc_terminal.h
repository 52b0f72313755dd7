// A virtual PC for the terminal tests: the kit set up by hand (no drop file, no kernel
// runs, so a test feeds the input queue itself), an optional caller's line whose far end
// the test reads, and a virtual clock that moves a little on every idle call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/vline.h"

// clang-format off
enum class VpcTerm { kPlain, kAnsi, kAvatar };
// clang-format on

// Remote when line is not null (it must outlive the test); local mode otherwise.
void vpc_terminal_start(VLine *line, VpcTerm term);
void vpc_terminal_stop(void);
// Queues character events as the kernel would: remote bytes from the caller, or local.
void vpc_terminal_queue(std::string_view bytes, bool remote = true);
// Every cell of the local screen's whole 80 x 25 array, character then attribute.
std::string vpc_terminal_cells(void);
// Rebuilds the screen a caller's ANSI terminal shows from the bytes it received, with an
// independent terminal emulator (python3 with pyte). The result is 80 x rows cells,
// character then attribute; "" (with why set) when no such emulator is at hand.
std::string vpc_terminal_decode_ansi(const std::string &bytes, int rows, std::string *why);
// Where rows 1 to 23 of a rebuilt caller's screen (as vpc_terminal_decode_ansi gives it)
// differ from the local screen, as "row R, column C: ..."; "" when they agree. A blank
// shows only its background, so its foreground is not compared.
std::string vpc_terminal_caller_difference(const std::string &remote);
