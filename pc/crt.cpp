// C run-time file streams with DOS text mode (first bodies).
#include "pc/crt.h"

FILE* pc_crt_fopen(const char* dos_name, const char* mode) { return fopen(dos_name, mode); }
FILE* pc_crt_fopen_atomic(const char* dos_name, const char* mode) { return fopen(dos_name, mode); }
void pc_crt_abandon(FILE* stream) { if (stream) fclose(stream); }
