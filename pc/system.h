// What the PC's DOS and C run time stand on: files, directories, the environment, the
// program's own file, child programs, and replacing a file whole. A table of operations
// that the host implements (pc/host/dos, pc/host/exec, pc/host/replace), plugged in at
// start (pc/wiring.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// clang-format off
struct pc_sys_entry {
    std::string name;
    bool     is_directory = false;
    bool     is_regular = false;
    bool     writable = false;
    uint64_t size = 0;
    int64_t  mtime = 0;   // seconds since 1970
    int64_t  mtime_ns = 0;   // nanoseconds since 1970: which of two files was written last
};
// clang-format on

// How a file is opened.
// clang-format off
enum : unsigned {
    kPcSysRead      = 1u << 0,
    kPcSysWrite     = 1u << 1,
    kPcSysCreate    = 1u << 2,
    kPcSysTruncate  = 1u << 3,
    kPcSysAppend    = 1u << 4,
    kPcSysExclusive = 1u << 5,   // with kPcSysCreate: fails (EEXIST) when the file exists
};
// clang-format on

// How a child program ended.
struct pc_sys_child_status {
    int start_error = 0;     // the host's errno when the program could not be started
    bool signalled = false;  // ended by a signal
    int signal = 0;
    int exit_code = 0;
};

// A file's new contents made ready, not yet in place.
struct pc_sys_replacement;

struct pc_system {
    // The entries of a directory (without "." and ".."); false when it cannot be read.
    bool (*list_dir)(const std::string& path, std::vector<pc_sys_entry>* entries);
    // What a path is; false when it does not exist.
    bool (*stat)(const std::string& path, pc_sys_entry* entry);
    bool (*is_directory)(const std::string& path);
    // The current directory (absolute); empty on failure.
    std::string (*getcwd)(void);
    bool (*chdir)(const std::string& path);
    // The running program's own file (absolute); empty when the host cannot say.
    std::string (*program_path)(void);
    // 0, or the host's errno.
    int (*unlink)(const std::string& path);
    int (*rename)(const std::string& from, const std::string& to);
    // Free and total bytes of the file system holding path.
    bool (*disk_space)(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes);

    // Files by handle: a handle, or -1 with the error set; directories are refused.
    int (*open)(const std::string& path, unsigned flags);
    long (*read)(int fd, void* buffer, size_t size);  // -1 on error
    long (*pread)(int fd, void* buffer, size_t size, int64_t offset);
    long (*write)(int fd, const void* buffer, size_t size);  // all or -1
    int64_t (*seek)(int fd, int64_t offset, int whence);     // SEEK_*; -1 on error
    int (*close)(int fd);                                    // 0 or -1
    // The host's errno.
    int (*error)(void);
    void (*set_error)(int error);

    // The environment.
    const char* (*getenv)(const char* name);
    void (*setenv)(const char* name, const char* value);  // null value removes it
    // Every "NAME=value" string of the environment, in the host's order.
    std::vector<std::string> (*environment)(void);

    // Runs path with argv (argv[0] first) and envp, each ending with null, and waits for
    // it, the sysop's terminal handed to it meanwhile (pc/host/exec.h).
    pc_sys_child_status (*run_child)(const char* path, const char* const* argv,
                                     const char* const* envp);

    // Replacing the whole contents of a file so that it keeps its links, owner and mode
    // (pc/host/replace.h): prepare, then commit or cancel; clean removes what a killed
    // program left.
    int (*replace_prepare)(const std::string& path, const void* data, size_t size,
                           pc_sys_replacement** replacement);
    int (*replace_commit)(pc_sys_replacement* replacement);
    void (*replace_cancel)(pc_sys_replacement* replacement);
    void (*replace_clean)(const std::string& path);

    // Whether a path that is a symbolic link may be followed: kPcSysLinkFine (also for a
    // path that is no link, or does not exist), or why not.
    int (*link_check)(const std::string& path);
};

enum : int {
    kPcSysLinkFine = 0,
    kPcSysLinkOtherOwner,  // the link and the file it leads to have different owners
    kPcSysLinkNotAFile,    // it leads to something that is not a plain file, or nowhere
};

// Plugs the system in (the table is not copied: it must outlive its use).
void pc_sys_plug(const pc_system* system);
// The system plugged in, or null.
const pc_system* pc_sys_plugged(void);
// The system plugged in; the host's when nothing else has been.
const pc_system& pc_sys(void);
