// Code page 437 and Unicode: the 256 glyphs the PC shows, and UTF-8 both ways. The
// sysop's console draws with them, and a UTF-8 caller's line translates with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode character shown for a code page 437 code (0 and 255 show as a space).
char32_t pc_cp437_glyph(uint8_t code);
// The code page 437 code of a Unicode character: the character itself below 80h, a code
// from 80h to FEh above, or -1 when code page 437 has none.
int pc_cp437_from_unicode(char32_t ch);

// Appends a character of the Basic Multilingual Plane as UTF-8.
void pc_utf8_append(std::string &out, char32_t ch);
// Decodes the UTF-8 character at the start of bytes (count > 0, bytes[0] >= 80h). Returns
// its length with *ch set; 0 when the bytes end inside it; or, for bytes that are no
// UTF-8, how many of them to drop, with *ch = 0.
size_t pc_utf8_decode(const uint8_t *bytes, size_t count, char32_t *ch);
