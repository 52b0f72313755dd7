// Files, directories, environment: the POSIX calls behind the DOS model.
#include "pc/host/dos.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Wraps POSIX file, directory and environment calls in plain functions whose failures come back as
// false, an empty string, -1 or an errno value. Directory listing and single-path lookup both run
// stat first and share one helper that turns the result into an entry, so the two report the same
// fields. Handles are bare descriptors: the caller opens one, passes it to the read, write and
// seek calls, and must close it. Several path functions take an empty path as the current
// directory.
static void fill_entry(const struct stat& st, const std::string& path, pc_sys_entry* entry)
{
    entry->is_directory = S_ISDIR(st.st_mode);
    entry->is_regular = S_ISREG(st.st_mode);
    entry->writable = access(path.c_str(), W_OK) == 0;
    entry->size = (uint64_t)st.st_size;
    entry->mtime = (int64_t)st.st_mtime;
    entry->mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

bool pc_host_list_dir(const std::string& path, std::vector<pc_sys_entry>* entries)
{
    entries->clear();
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) return false;
    std::string prefix = path.empty() ? std::string() : path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // An entry whose stat fails, such as a dangling link, is still listed, but only its name is
    // filled in here.
    while (dirent* de = readdir(dir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
        pc_sys_entry entry;
        entry.name = de->d_name;
        struct stat st;
        std::string full = prefix + entry.name;
        if (stat(full.c_str(), &st) == 0) fill_entry(st, full, &entry);
        entries->push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

bool pc_host_stat(const std::string& path, pc_sys_entry* entry)
{
    struct stat st;
    if (stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
    // The name is what follows the last slash: "a/b.txt" gives "b.txt", while "a/" and an empty
    // path give an empty name.
    size_t slash = path.find_last_of('/');
    entry->name = slash == std::string::npos ? path : path.substr(slash + 1);
    fill_entry(st, path.empty() ? "." : path, entry);
    return true;
}

bool pc_host_is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string pc_host_getcwd(void)
{
    std::vector<char> buffer(PATH_MAX + 1);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
    return std::string(buffer.data());
}

std::string pc_host_program_path(void)
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

bool pc_host_chdir(const std::string& path)
{
    // Unlike the lookups above, an empty path is not replaced by "." here, and chdir fails on it.
    return chdir(path.c_str()) == 0;
}

int pc_host_unlink(const std::string& path)
{
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int pc_host_rename(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool pc_host_disk_space(const std::string& path, uint64_t* free_bytes, uint64_t* total_bytes)
{
    // Free space counts the blocks open to unprivileged users (f_bavail), in units of f_frsize:
    // 1000 blocks of 4096 give 4096000 bytes. The casts make the products 64 bits wide.
    struct statvfs vfs;
    if (statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return false;
    *free_bytes = (uint64_t)vfs.f_bavail * vfs.f_frsize;
    *total_bytes = (uint64_t)vfs.f_blocks * vfs.f_frsize;
    return true;
}

int pc_host_open(const std::string& path, unsigned flags)
{
    // Keeps the handle from leaking into programs the process executes.
    int oflags = O_CLOEXEC;
    // Read and write together need O_RDWR, since the POSIX access modes are not bits to be
    // combined; with neither flag the file opens read-only.
    if ((flags & kPcSysRead) && (flags & kPcSysWrite)) oflags |= O_RDWR;
    else if (flags & kPcSysWrite) oflags |= O_WRONLY;
    else oflags |= O_RDONLY;
    if (flags & kPcSysCreate) oflags |= O_CREAT;
    if (flags & kPcSysTruncate) oflags |= O_TRUNC;
    if (flags & kPcSysAppend) oflags |= O_APPEND;
    if (flags & kPcSysExclusive) oflags |= O_EXCL;
    int fd = open(path.c_str(), oflags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    // A read-only open of a directory succeeds on POSIX, so the refusal has to come after it.
    // errno is set after close, which could overwrite it.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

long pc_host_read(int fd, void* buffer, size_t size)
{
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        // A signal that arrives before any data is no error, so the read is retried. A short count
        // goes back as it is, and 0 means end of file.
        if (n < 0 && errno == EINTR) continue;
        return (long)n;
    }
}

long pc_host_pread(int fd, void* buffer, size_t size, int64_t offset)
{
    for (;;) {
        ssize_t n = pread(fd, buffer, size, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        return (long)n;
    }
}

long pc_host_write(int fd, const void* buffer, size_t size)
{
    const char* p = (const char*)buffer;
    size_t done = 0;
    // A short write goes on where it stopped: if 4 of 10 bytes are taken, the next call offers the
    // other 6. On -1, earlier bytes may already be written. Size 0 returns 0 without a call.
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += (size_t)n;
    }
    return (long)done;
}

int64_t pc_host_seek(int fd, int64_t offset, int whence)
{
    return (int64_t)lseek(fd, (off_t)offset, whence);
}

int pc_host_close(int fd)
{
    return close(fd) == 0 ? 0 : -1;
}

int pc_host_errno(void) { return errno; }
void pc_host_set_errno(int error) { errno = error; }

const char* pc_host_getenv(const char* name)
{
    // The pointer refers to the environment itself, so a later change to the variable can
    // invalidate it; copy the text to keep it.
    return getenv(name);
}

void pc_host_setenv(const char* name, const char* value)
{
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
}

extern char** environ;

std::vector<std::string> pc_host_environment(void)
{
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        strings.emplace_back(*entry);
    return strings;
}

int pc_host_link_check(const std::string& path)
{
    struct stat link;
    // lstat looks at the link itself, stat below at its target. A path that is missing or no link
    // counts as fine; a dangling link, or one to a directory, is reported as not a file.
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return kPcSysLinkFine;
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return kPcSysLinkNotAFile;
    return target.st_uid == link.st_uid ? kPcSysLinkFine : kPcSysLinkOtherOwner;
}
