// Replacing the whole contents of a file the way its owner expects: the file that a
// symbolic link names is the one replaced, and it keeps its mode, owner, group and hard
// links.
//
// The new contents normally go to a temporary beside the file, given the file's mode,
// owner and group, forced to disk and renamed over it, so that the file is always either
// wholly old or wholly new. Where a new file cannot be what the old one was (it has more
// than one link, it is not a regular file, its owner or group cannot be given to a new
// file, or its directory takes no new files) the contents are written into the file
// itself instead: room is reserved first, then the bytes are written, the size set,
// synced and checked, and on a failure the old bytes are put back.
//
// From prepare to commit or cancel the signals that end the program (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) wait, so that they never stop a replacement half-way. A temporary
// left by a program that was killed outright is removed by pc_host_replace_clean.
#pragma once

#include <cstddef>
#include <string>

#include "pc/system.h"


// Gets `size` bytes ready to replace `path`: written beside it, or room reserved in it.
// 0 with *replacement set, or the host's errno with nothing changed.
int pc_host_replace_prepare(const std::string& path, const void* data, size_t size,
                            pc_sys_replacement** replacement);
// Puts the prepared contents in place and frees the replacement: 0, or the errno with
// the file as it was.
int pc_host_replace_commit(pc_sys_replacement* replacement);
// Drops a prepared replacement; the file stays as it was.
void pc_host_replace_cancel(pc_sys_replacement* replacement);
// Removes the temporaries beside `path` that a replacement left when its program was
// killed (a running replacement holds a lock on its own, which is left alone).
void pc_host_replace_clean(const std::string& path);
