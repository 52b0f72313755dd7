// DOS file handles (INT 21h 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 5Bh), device IOCTL (4400h,
// 4407h) and file-name parsing into an FCB (29h). Names are DOS names, resolved as
// pc/dos.h resolves them; handles 0, 1 and 2 are the host's standard input, output
// and error; the one device is the expanded memory manager's "EMMXXXX0".
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kPcDosTooManyFiles = 4;
inline constexpr uint16_t kPcDosBadHandle = 6;
inline constexpr uint16_t kPcDosInvalidAccess = 12;

// 3Dh: AL = access (0 read, 1 write, 2 both). 0 or a DOS error.
uint16_t pc_dos_open(const char* name, uint8_t access, uint16_t* handle);
// 3Ch: create or truncate; 5Bh: create only a file that does not exist (80 if it does).
uint16_t pc_dos_create(const char* name, uint16_t attributes, uint16_t* handle);
uint16_t pc_dos_create_new(const char* name, uint16_t attributes, uint16_t* handle);
uint16_t pc_dos_close(uint16_t handle);
// 3Fh / 40h: AX is the count done (*done); a short count is not an error.
uint16_t pc_dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
uint16_t pc_dos_write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done);
// 42h: AL = origin (0 start, 1 current, 2 end); the new position in *position.
uint16_t pc_dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position);
// 4400h: device information (DX); bit 7 set for a device.
uint16_t pc_dos_ioctl_info(uint16_t handle, uint16_t* info);
// 4407h: output status (AL): FFh ready, 0 not.
uint16_t pc_dos_ioctl_output_status(uint16_t handle, uint8_t* status);
// 29h: parses one file name at text into the unopened FCB (drive, 8 name, 3 extension:
// 12 bytes). AL bit 0 skips leading separators. Returns AL (0, 1 wildcards, FFh a bad
// drive); *next is where parsing stopped.
uint8_t pc_dos_parse_fcb(const char* text, uint8_t al, uint8_t* fcb, const char** next);

// ---- For tests ------------------------------------------------------------------------
// Writes to files stop short once this many more bytes have gone out (a full disk);
// -1: no limit.
void pc_dos_limit_file_writes(int64_t bytes);
// Files that reads stop short in, after this many more bytes; -1: no limit.
void pc_dos_limit_file_reads(int64_t bytes);
