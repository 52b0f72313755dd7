// The C run time's file streams with DOS text mode. A stream opened without 'b' in
// its mode is a text stream: reading drops CR and ends at the first Ctrl-Z, writing
// turns LF into CR LF. Binary streams pass bytes untouched. The result is a real
// FILE*, so fgets, fread, fwrite, fprintf, fseek, ftell and fclose all work on it.
#pragma once

#include <cstdio>

// fopen by DOS name (resolved as pc_dos_resolve_path does). Modes "r", "w", "a",
// "r+", "w+", "a+", each with 'b' or 't'. Null (errno set) on failure.
FILE* pc_crt_fopen(const char* dos_name, const char* mode);

// Like pc_crt_fopen for "w", "wt" or "wb", but the bytes go to a temporary in the
// target's directory: fclose() flushes it, forces it to disk and renames it over the
// target. If any write failed, fclose returns EOF, the temporary is removed and the
// target stays as it was.
FILE* pc_crt_fopen_atomic(const char* dos_name, const char* mode);
// Closes a stream from pc_crt_fopen_atomic without touching the target.
void pc_crt_abandon(FILE* stream);
