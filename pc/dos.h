// DOS (INT 21h) services, one function per DOS function the kit calls, working on
// the host's files. DOS names are resolved against what is on disk: letter case is
// ignored, '\' and '/' both separate, a trailing '.' means "no extension", and a
// drive letter ("C:") names the host's root when followed by a separator, else
// the current directory. The current drive is always C:.
#pragma once

#include <cstddef>
#include <cstdint>

// DOS error codes the services return.
// clang-format off
inline constexpr uint16_t kPcDosOk             = 0;
inline constexpr uint16_t kPcDosFileNotFound   = 2;
inline constexpr uint16_t kPcDosPathNotFound   = 3;
inline constexpr uint16_t kPcDosAccessDenied   = 5;
inline constexpr uint16_t kPcDosInvalidDrive   = 15;
inline constexpr uint16_t kPcDosNoMoreFiles    = 18;
inline constexpr uint16_t kPcDosFileExists     = 80;
// clang-format on

// DOS attribute bits.
// clang-format off
inline constexpr uint8_t kPcDosAttrReadOnly  = 0x01;
inline constexpr uint8_t kPcDosAttrHidden    = 0x02;
inline constexpr uint8_t kPcDosAttrSystem    = 0x04;
inline constexpr uint8_t kPcDosAttrVolume    = 0x08;
inline constexpr uint8_t kPcDosAttrDirectory = 0x10;
inline constexpr uint8_t kPcDosAttrArchive   = 0x20;
// clang-format on

// The find record that find-first/find-next fill in the disk transfer area.
inline constexpr size_t kPcDosFindRecordSize = 43;
inline constexpr size_t kPcDosFindReserved = 21;  // search state kept between calls
inline constexpr size_t kPcDosFindAttrOffset = 21;
inline constexpr size_t kPcDosFindTimeOffset = 22;  // WORD: bits 0-4 seconds/2, 5-10 minutes, 11-15 hours
inline constexpr size_t kPcDosFindDateOffset = 24;  // WORD: bits 0-4 day, 5-8 month, 9-15 year - 1980
inline constexpr size_t kPcDosFindSizeOffset = 26;  // DWORD
inline constexpr size_t kPcDosFindNameOffset = 30;  // 8.3 name, NUL-terminated, 13 bytes

// INT 21h 30h: AX with the major version in AL, the minor in AH.
uint16_t pc_dos_version(void);
// INT 21h 2Fh / 1Ah: the disk transfer area (null until set).
uint8_t* pc_dos_get_dta(void);
void pc_dos_set_dta(uint8_t* dta);
// INT 21h 4Eh: CX = attributes, DS:DX = pattern. Fills the 43-byte record in the
// DTA. 0, or kPcDosFileNotFound / kPcDosPathNotFound / kPcDosNoMoreFiles.
uint16_t pc_dos_find_first(const char* pattern, uint16_t attributes);
// INT 21h 4Fh: the next match for the search whose record is in the DTA.
uint16_t pc_dos_find_next(void);
// INT 21h 4300h: the attributes of a file or directory; 0 or a DOS error.
uint16_t pc_dos_get_attributes(const char* name, uint16_t* attributes);
// INT 21h 19h: the current drive, 0 = A.
uint8_t pc_dos_get_drive(void);
// INT 21h 0Eh: select a drive (only C: exists); returns the number of drives.
uint8_t pc_dos_set_drive(uint8_t drive);
// INT 21h 47h: the current directory of a drive (0 = default, 3 = C) without drive
// or leading '\' (DOS passes a 64-byte buffer); 0, kPcDosInvalidDrive, or
// kPcDosPathNotFound when the host's directory does not fit the buffer.
uint16_t pc_dos_get_current_dir(uint8_t drive, char* buffer, size_t size);
// INT 21h 3Bh: change the current directory; 0 or kPcDosPathNotFound.
uint16_t pc_dos_set_current_dir(const char* path);
// INT 21h 41h: delete a file; 0 or a DOS error.
uint16_t pc_dos_delete(const char* name);
// INT 21h 56h: rename a file; 0 or a DOS error.
uint16_t pc_dos_rename(const char* from, const char* to);
// INT 21h 36h: free space of a drive (0 = default); 0 or kPcDosInvalidDrive (FFFFh in AX).
uint16_t pc_dos_disk_free(uint8_t drive, uint16_t* sectors_per_cluster,
                          uint16_t* free_clusters, uint16_t* bytes_per_sector,
                          uint16_t* total_clusters);
// For tests: the free clusters 36h reports (-1: the host's free space).
void pc_dos_set_free_clusters(int32_t clusters);
// INT 21h 4Ch: end the process with an errorlevel. Runs the exit handlers first
// (last added first), then the C run time's own exit work.
[[noreturn]] void pc_dos_exit(uint8_t code);
// Handlers run by pc_dos_exit (and at normal process exit); each runs once.
void pc_dos_add_exit_handler(void (*handler)(void));

// The program's own full name, as DOS 3 and later leave it after the environment block
// (on the host: the running program's file). False when it does not fit or is unknown.
bool pc_dos_program_name(char* buffer, size_t size);
// For tests: the name pc_dos_program_name gives from now on (null: the real one).
void pc_dos_set_program_name(const char* name);

// The host path for a DOS name: existing components are matched without regard to
// case; a name that does not exist yet keeps its spelling (less a trailing '.') in
// the directory found for it. False when it does not fit or a directory on the way
// does not exist.
bool pc_dos_resolve_path(const char* dos_name, char* host_path, size_t size);

// 8.3 pattern match of a name against a DOS wildcard pattern ('*', '?'), letter case
// ignored, as find-first matches.
bool pc_dos_name_matches(const char* pattern, const char* name);
