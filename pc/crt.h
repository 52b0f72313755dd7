// The C run time's file streams with DOS text mode. A stream opened without 'b' in
// its mode is a text stream: reading drops CR and ends at the first Ctrl-Z, writing
// turns LF into CR LF. Binary streams pass bytes untouched. The result is a real
// FILE*, so fgets, fread, fwrite, fprintf, fseek, ftell and fclose all work on it.
#pragma once

#include <cstdio>

// fopen by DOS name (resolved as pc_dos_resolve_path does). Modes "r", "w", "a",
// "r+", "w+", "a+", each with 'b' or 't'. Null (errno set) on failure.
FILE* pc_crt_fopen(const char* dos_name, const char* mode);

// Like pc_crt_fopen for "w", "wt" or "wb", but the target is replaced as a whole when
// the stream is closed (pc/host/replace.h: through a temporary beside it, or in place
// where a new file could not keep its links, owner or mode; a symbolic link's target
// is the file replaced). Until then the target is untouched. fclose returns EOF with
// errno set when the target could not be replaced; it is then as it was.
FILE* pc_crt_fopen_atomic(const char* dos_name, const char* mode);
// Closes a stream from pc_crt_fopen_atomic without touching the target.
void pc_crt_abandon(FILE* stream);

// Files that must change together. After pc_crt_hold_replacements, closing a stream
// from pc_crt_fopen_atomic only gets its replacement ready (fclose still reports a
// failure to do so); pc_crt_commit_replacements then puts them all in place in the
// order they were closed (0, or the errno of the first that failed, the rest being
// dropped), pc_crt_cancel_replacements drops them all.
void pc_crt_hold_replacements(void);
int pc_crt_commit_replacements(void);
void pc_crt_cancel_replacements(void);

// Removes what an earlier replacement of the file left behind when its program was
// killed in the middle of it.
void pc_crt_remove_stale_temporaries(const char* dos_name);

// Why a file could not be written, in plain words for a user ("the disk is full").
const char* pc_crt_error_text(int error);

// A file that must not be reached through a link that leads elsewhere (the BBS's message
// and drop files): null when the DOS name may be opened, else why not, in words
// ("a link to a file of another owner"). A link is followed only to a plain file of its
// own owner.
const char* pc_crt_link_refusal(const char* dos_name);
