// The caller's lines on the host: what PORTICO_COM<n> names.
//   telnet:HOST:PORT   listen, take one caller, speak TELNET
//   listen:HOST:PORT   listen, take one caller, raw bytes
//   connect:HOST:PORT  connect to a bridge, raw bytes
//   fd:N               an inherited connected socket or terminal
//   stdio              standard input and output
//   tty:PATH           a serial device (termios, modem lines)
// Options follow, each after a comma:
//   ,telnet            after fd:N, stdio or connect:...: the peer speaks TELNET
//   ,vt / ,bbs         the caller's terminal is VT-class / a BBS terminal (otherwise the
//                      TELNET terminal type decides; no answer means a BBS terminal)
//   ,utf8 / ,cp437     its character set (otherwise a VT-class terminal is asked; no
//                      answer means code page 437)
#pragma once

#include <string>

#include "pc/line.h"

// Fills *line for the value; false (and *why) when the value is not understood.
// Sockets are made and callers accepted later, by the line's open().
bool pc_host_line_make(const char* value, pc_line* line, std::string* why);
// Where a listening line reports its wait for a caller, handed over by the PC when the
// maker is plugged in (pc_line_plug_maker). Until then such a line cannot be opened.
void pc_host_line_attach(const pc_line_waiting* waiting);
