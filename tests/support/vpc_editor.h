// Helpers for the multi-line editor's tests: scripted keys, the editor's view of the
// screen, a reallocation function that counts and moves, and rebuilding an AVATAR
// caller's screen from the bytes it received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <portico/portico.h>
#include "kit/widgets/ptedit.h"

// Queues local key events, as the sysop's keyboard would deliver them.
void vpc_editor_queue_chars(std::string_view bytes);
void vpc_editor_queue_key(BYTE btScanCode);

// A heap copy of text in a block of nSize bytes (at least the text and its NUL).
char *vpc_editor_heap_text(std::string_view text, size_t nSize);

// The reallocation function handed to the editor: it always moves the block (so a
// stale pointer shows under the sanitizers), counts its calls and remembers the last
// size asked for; it refuses when vpc_editor_realloc_refuse is set.
void *vpc_editor_realloc(void *pBlock, size_t nSize);
extern int vpc_editor_realloc_calls;
extern size_t vpc_editor_realloc_last_size;
extern bool vpc_editor_realloc_refuse;

// The characters of the area's rows on the local screen (1-based screen coordinates).
std::vector<std::string> vpc_editor_local_rows(int nLeft, int nTop, int nRight, int nBottom);
// What each area row should show for the state: its line's characters (control bytes as
// spaces) followed by blanks to the area's width.
std::vector<std::string> vpc_editor_expected_rows(const tPTEditState &State);
// The screen lines of the state's index, as strings.
std::vector<std::string> vpc_editor_lines(const tPTEditState &State);

// Rows 1 to nRows of an AVATAR caller's screen rebuilt from the bytes, 80 characters a
// row; "" when the kit's interpreter cannot rebuild screens (yet).
std::string vpc_editor_decode_avatar(const std::string &bytes, int nRows);
