// The caller's lines on the host.
#include "pc/host/line.h"

bool pc_host_line_make(const char* value, pc_line* line, std::string* why)
{
    (void)value;
    *line = pc_line{};
    *why = "this kind of line is not available";
    return false;
}
