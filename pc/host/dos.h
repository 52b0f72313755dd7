// The host's files, directories, environment and process, as the DOS model needs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/system.h"

// The entries of a directory (without "." and ".."); false when it cannot be read.
bool pc_host_list_dir(const std::string& path, std::vector<pc_sys_entry>* entries);
// What a path is; false when it does not exist.
bool pc_host_stat(const std::string& path, pc_sys_entry* entry);
bool pc_host_is_directory(const std::string& path);
// The current directory (absolute); empty on failure.
std::string pc_host_getcwd(void);
bool pc_host_chdir(const std::string& path);
// The running program's own file (absolute); empty when the host cannot say.
std::string pc_host_program_path(void);
// 0, or the host's errno.
int pc_host_unlink(const std::string& path);
int pc_host_rename(const std::string& from, const std::string& to);
// Free and total bytes of the file system holding path.
bool pc_host_disk_space(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes);

// Files by handle (kPcSys... flags).
// A handle, or -1 with errno set. Directories are refused (EISDIR).
// clang-format off
int  pc_host_open(const std::string& path, unsigned flags);
long pc_host_read(int fd, void* buffer, size_t size);            // -1 on error
long pc_host_pread(int fd, void* buffer, size_t size, int64_t offset);
long pc_host_write(int fd, const void* buffer, size_t size);     // all or -1
int64_t pc_host_seek(int fd, int64_t offset, int whence);        // SEEK_*; -1 on error
int  pc_host_close(int fd);                                      // 0 or -1
int  pc_host_errno(void);
void pc_host_set_errno(int error);
// clang-format on

// The environment.
const char* pc_host_getenv(const char* name);
void pc_host_setenv(const char* name, const char* value);  // null value removes it
// Every "NAME=value" string of the environment, in the host's order.
std::vector<std::string> pc_host_environment(void);

// Whether a symbolic link may be followed (kPcSysLinkFine ...): only to a plain file of
// the link's own owner, as the kernel's protected-symlinks rule has it.
int pc_host_link_check(const std::string& path);
