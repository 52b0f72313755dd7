// Whole-file replacement: through a temporary renamed over the file, or in place where a
// new file could not keep what the old one is.
#include "pc/host/replace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct pc_sys_replacement {
    std::string target;     // the file itself, symbolic links resolved
    std::string temp_path;  // empty when written in place
    int fd = -1;
    // In place: the bytes to write, and the old ones to put back if that fails.
    std::vector<char> data;
    std::vector<char> old_data;
    bool have_old = false;
};

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kMaxLinks = 40;      // symbolic links followed, as the kernel does
constexpr size_t kTempSuffix = 7;  // "." and the six characters mkostemp fills in

int g_hold_depth = 0;
sigset_t g_saved_mask;

void HoldSignals()
{
    if (g_hold_depth++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kEndingSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &g_saved_mask);
}

// A signal that arrived meanwhile is delivered here, with every file whole.
void ReleaseSignals()
{
    if (g_hold_depth == 0 || --g_hold_depth > 0) return;
    sigprocmask(SIG_SETMASK, &g_saved_mask, nullptr);
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (which may not exist yet).
std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buffer((size_t)st.st_size + 256);
        ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) return current;
        std::string link(buffer.data(), (size_t)n);
        current = link[0] == '/' ? link : DirectoryOf(current) + "/" + link;
    }
    return current;
}

bool WriteAllAt(int fd, const char* data, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, offset + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

bool ReadAll(int fd, std::vector<char>* out)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    out->resize((size_t)st.st_size);
    size_t done = 0;
    while (done < out->size()) {
        ssize_t n = pread(fd, out->data() + done, out->size() - done, (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    out->resize(done);
    return true;
}

// A file of the same length holding the given bytes, on disk.
int WriteWhole(int fd, const char* data, size_t size)
{
    if (!WriteAllAt(fd, data, size, 0)) return errno;
    if (ftruncate(fd, (off_t)size) != 0) return errno;
    if (fsync(fd) != 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    return (size_t)st.st_size == size ? 0 : EIO;
}

// A new temporary beside the target, locked while it lives and given the target's mode,
// owner and group. EPERM when the owner or group cannot be given to it.
int MakeTemp(pc_sys_replacement* r, const struct stat* old)
{
    const std::string pattern = DirectoryOf(r->target) + "/." + BaseOf(r->target) + ".XXXXXX";
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return errno;
        flock(fd, LOCK_EX);
        // A cleaner that found the name before the lock was taken may have removed it.
        struct stat mine, there;
        if (fstat(fd, &mine) != 0 || stat(name.data(), &there) != 0 || mine.st_ino != there.st_ino ||
            mine.st_dev != there.st_dev) {
            close(fd);
            continue;
        }
        r->fd = fd;
        r->temp_path = name.data();
        if (old != nullptr) {
            const uid_t uid = old->st_uid == mine.st_uid ? (uid_t)-1 : old->st_uid;
            const gid_t gid = old->st_gid == mine.st_gid ? (gid_t)-1 : old->st_gid;
            if ((uid != (uid_t)-1 || gid != (gid_t)-1) && fchown(fd, uid, gid) != 0) return EPERM;
            if (fchmod(fd, old->st_mode & 07777) != 0) return errno;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            if (fchmod(fd, 0666 & ~mask) != 0) return errno;
        }
        return 0;
    }
    return EEXIST;
}

void DropTemp(pc_sys_replacement* r)
{
    if (r->fd >= 0) close(r->fd);
    r->fd = -1;
    if (!r->temp_path.empty()) unlink(r->temp_path.c_str());
    r->temp_path.clear();
}

void SyncDirectory(const std::string& path)
{
    int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int PrepareInPlace(pc_sys_replacement* r, const char* data, size_t size)
{
    r->fd = open(r->target.c_str(), O_RDWR | O_CLOEXEC);
    if (r->fd >= 0) {
        r->have_old = ReadAll(r->fd, &r->old_data);
    } else {
        r->fd = open(r->target.c_str(), O_WRONLY | O_CLOEXEC);
        if (r->fd < 0) return errno;
    }
    struct stat st;
    if (fstat(r->fd, &st) != 0) return errno;
    // The room is taken before a byte changes, so a full disk leaves the old contents.
    if (S_ISREG(st.st_mode) && (off_t)size > st.st_size &&
        fallocate(r->fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return errno;
    r->data.assign(data, data + size);
    return 0;
}

int CommitInPlace(pc_sys_replacement* r)
{
    struct stat st;
    const bool regular = fstat(r->fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        // A device or pipe takes the bytes as they come.
        return WriteAllAt(r->fd, r->data.data(), r->data.size(), 0) || errno == ESPIPE ? 0 : errno;
    }
    int error = WriteWhole(r->fd, r->data.data(), r->data.size());
    if (error != 0 && r->have_old) WriteWhole(r->fd, r->old_data.data(), r->old_data.size());
    return error;
}

bool IsOurTempName(const std::string& name, const std::string& base)
{
    if (name.size() != base.size() + 1 + kTempSuffix || name[0] != '.' ||
        name.compare(1, base.size(), base) != 0 || name[base.size() + 1] != '.')
        return false;
    for (size_t i = base.size() + 2; i < name.size(); ++i) {
        const char ch = name[i];
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return false;
    }
    return true;
}

}  // namespace

int pc_host_replace_prepare(const std::string& path, const void* data, size_t size,
                            pc_sys_replacement** replacement)
{
    *replacement = nullptr;
    pc_sys_replacement* r = new pc_sys_replacement;
    r->target = ResolveLinks(path);
    struct stat st;
    const bool exists = stat(r->target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        delete r;
        return EISDIR;
    }
    HoldSignals();
    const char* bytes = static_cast<const char*>(data);
    bool in_place = exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1);
    int error = 0;
    if (!in_place) {
        error = MakeTemp(r, exists ? &st : nullptr);
        if (error == 0 && (!WriteAllAt(r->fd, bytes, size, 0) || fsync(r->fd) != 0)) error = errno;
        if (error != 0) {
            DropTemp(r);
            // A directory that takes no new file, or an owner a new file cannot have.
            in_place = exists && (error == EACCES || error == EPERM);
        }
    }
    if (in_place) error = PrepareInPlace(r, bytes, size);
    if (error != 0) {
        DropTemp(r);
        delete r;
        ReleaseSignals();
        return error;
    }
    *replacement = r;
    return 0;
}

int pc_host_replace_commit(pc_sys_replacement* r)
{
    if (r == nullptr) return EINVAL;
    int error = 0;
    if (!r->temp_path.empty()) {
        if (rename(r->temp_path.c_str(), r->target.c_str()) != 0) error = errno;
        else {
            r->temp_path.clear();
            SyncDirectory(r->target);
        }
    } else {
        error = CommitInPlace(r);
    }
    DropTemp(r);
    delete r;
    ReleaseSignals();
    return error;
}

void pc_host_replace_cancel(pc_sys_replacement* r)
{
    if (r == nullptr) return;
    DropTemp(r);
    delete r;
    ReleaseSignals();
}

void pc_host_replace_clean(const std::string& path)
{
    const std::string target = ResolveLinks(path);
    const std::string directory = DirectoryOf(target);
    const std::string base = BaseOf(target);
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (IsOurTempName(entry->d_name, base)) names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        const std::string full = directory + "/" + name;
        struct stat there;
        if (lstat(full.c_str(), &there) != 0 || !S_ISREG(there.st_mode) || there.st_uid != geteuid())
            continue;
        int fd = open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat mine;
        // Held by a replacement still running (in this program or another): not stale.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
            mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
            unlink(full.c_str());
        close(fd);
    }
}
