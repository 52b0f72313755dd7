// C run-time file streams with DOS text mode, as glibc cookie streams over host files.
#include "pc/crt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/system.h"

namespace {

constexpr unsigned char kCtrlZ = 0x1A;
// Size of the stack buffers for raw bytes; stream_write doubles it because each LF can grow into
// two bytes.
constexpr size_t kChunk = 4096;

// The cookie behind each FILE* made here. An ordinary stream works through fd; a replacing one
// keeps fd at -1 and gathers its bytes in contents until the close. make_stream hands it to stdio,
// and from then on stream_close deletes it.
struct crt_stream {
    int fd = -1;
    bool text = false;
    bool at_ctrl_z = false;  // a text read met Ctrl-Z: the file ends there
    int64_t logical = 0;     // text: position counted in translated bytes
    // Stays set once a write fails, so later writes are refused and the close reports EOF even if
    // closing the descriptor succeeds.
    bool write_failed = false;
    // Streams that replace their target when closed collect the new contents here.
    bool atomic = false;
    bool abandon = false;
    // Already translated: for a text stream each LF is stored here as CR LF, ready to go to disk
    // unchanged.
    std::string contents;
    std::string target_path;
    // Lets pc_crt_abandon find the cookie from the FILE* it is given.
    FILE* file = nullptr;
};

std::vector<crt_stream*>& atomic_streams()
{
    static std::vector<crt_stream*>& streams = *new std::vector<crt_stream*>;  // outlives exit
    return streams;
}

// While replacements are held, closing a replacing stream only prepares its replacement.
bool g_holding = false;
// Replacements prepared but not yet put in place, in the order their streams were closed. Each one
// leaves the list through either replace_commit or replace_cancel.
std::vector<pc_sys_replacement*>& held_replacements()
{
    static std::vector<pc_sys_replacement*>& held = *new std::vector<pc_sys_replacement*>;
    return held;
}

// The stream's bytes as the file receives them.
void append_translated(crt_stream* s, const char* buffer, size_t size)
{
    if (!s->text) {
        s->contents.append(buffer, size);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        if (buffer[i] == '\n') s->contents.push_back('\r');
        s->contents.push_back(buffer[i]);
    }
}

// Unlists the stream first, because stream_close deletes it right after this returns, whatever the
// result. An abandoned stream then counts as a success with nothing prepared. A failure of either
// step becomes EOF with errno set.
int close_replacing(crt_stream* s)
{
    auto& list = atomic_streams();
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    if (s->abandon) return 0;
    pc_sys_replacement* replacement = nullptr;
    int error = pc_sys().replace_prepare(s->target_path, s->contents.data(), s->contents.size(),
                                         &replacement);
    if (error == 0) {
        // While holding, a close can only report a failure to prepare; a failed commit shows up
        // later, from pc_crt_commit_replacements.
        if (g_holding) held_replacements().push_back(replacement);
        else error = pc_sys().replace_commit(replacement);
    }
    if (error == 0) return 0;
    pc_sys().set_error(error);
    return EOF;
}

// The raw offset of a translated text position (CR not counted, the text ending at
// Ctrl-Z); *length gets the translated length when the text is shorter than target.
bool text_raw_offset(int fd, int64_t target, int64_t* raw, int64_t* length)
{
    unsigned char buffer[kChunk];
    int64_t offset = 0, count = 0;
    for (;;) {
        // Catches target 0 before anything is read, and a target reached on the last byte of a
        // chunk.
        if (count == target) {
            *raw = offset;
            *length = count;
            return true;
        }
        long n = pc_sys().pread(fd, buffer, sizeof(buffer), offset);
        if (n < 0) return false;
        if (n == 0) break;
        for (long i = 0; i < n; ++i, ++offset) {
            if (count == target) {
                *raw = offset;
                *length = count;
                return true;
            }
            if (buffer[i] == kCtrlZ) {
                *raw = offset;
                *length = count;
                return true;
            }
            if (buffer[i] != '\r') ++count;
        }
    }
    *raw = offset;
    *length = count;
    return true;
}

ssize_t stream_read(void* cookie, char* buffer, size_t size)
{
    crt_stream* s = static_cast<crt_stream*>(cookie);
    if (!s->text) return pc_sys().read(s->fd, buffer, size);
    if (s->at_ctrl_z) return 0;
    unsigned char raw[kChunk];
    for (;;) {
        // Asking for no more than size raw bytes is enough to keep the output within buffer, since
        // translation only removes bytes.
        long n = pc_sys().read(s->fd, raw, std::min(size, sizeof(raw)));
        if (n <= 0) return n;
        size_t out = 0;
        for (long i = 0; i < n; ++i) {
            if (raw[i] == kCtrlZ) {
                s->at_ctrl_z = true;
                // The whole chunk has been read, so step back over the rest: with n = 10 and the
                // Ctrl-Z at i = 3, moving by -7 leaves the descriptor at the Ctrl-Z.
                pc_sys().seek(s->fd, (int64_t)i - n, SEEK_CUR);  // stay on the Ctrl-Z
                break;
            }
            if (raw[i] != '\r') buffer[out++] = (char)raw[i];
        }
        // A chunk of nothing but CRs is not the end of the file: read on.
        if (out > 0 || s->at_ctrl_z) {
            // Counts only the bytes handed on, so CRs and the Ctrl-Z do not move the position that
            // ftell sees.
            s->logical += (int64_t)out;
            return (ssize_t)out;
        }
    }
}

// Returns size or 0. A cookie write function must signal failure with 0, never with a negative
// value.
ssize_t stream_write(void* cookie, const char* buffer, size_t size)
{
    crt_stream* s = static_cast<crt_stream*>(cookie);
    if (s->write_failed) return 0;
    if (s->atomic) {
        append_translated(s, buffer, size);
        // Counts the caller's bytes, not the stored ones: a "\n" adds 1 here though contents grows
        // by 2.
        s->logical += (int64_t)size;
        return (ssize_t)size;
    }
    if (!s->text) {
        if (pc_sys().write(s->fd, buffer, size) < 0) {
            s->write_failed = true;
            return 0;
        }
        return (ssize_t)size;
    }
    char raw[kChunk * 2];
    size_t used = 0;
    for (size_t i = 0; i < size; ++i) {
        if (buffer[i] == '\n') raw[used++] = '\r';
        raw[used++] = buffer[i];
        // One pass adds up to two bytes, so flushing at 8190 of the 8192 leaves room for a CR LF
        // pair. The second condition sends what remains after the last byte.
        if (used >= sizeof(raw) - 2 || i + 1 == size) {
            if (pc_sys().write(s->fd, raw, used) < 0) {
                s->write_failed = true;
                return 0;
            }
            used = 0;
        }
    }
    s->logical += (int64_t)size;
    return (ssize_t)size;
}

// Positions in a text stream are translated ones, so each seek is turned into a raw offset. On
// failure logical and at_ctrl_z keep their values, as they change only after the descriptor has
// moved.
int stream_seek(void* cookie, off64_t* position, int whence)
{
    crt_stream* s = static_cast<crt_stream*>(cookie);
    if (s->atomic) {
        // Written in one go at the close: only the position can be asked for.
        if (whence != SEEK_CUR || *position != 0) {
            pc_sys().set_error(ESPIPE);
            return -1;
        }
        *position = s->logical;
        return 0;
    }
    if (!s->text) {
        int64_t result = pc_sys().seek(s->fd, *position, whence);
        if (result < 0) return -1;
        *position = result;
        return 0;
    }
    // Answers a plain position query from the running count, without scanning the file.
    if (whence == SEEK_CUR && *position == 0) {
        *position = s->logical;
        return 0;
    }
    int64_t target;
    int64_t raw = 0, length = 0;
    switch (whence) {
    case SEEK_SET: target = *position; break;
    case SEEK_CUR: target = s->logical + *position; break;
    case SEEK_END:
        // No file reaches this target, so the scan runs to the Ctrl-Z or the end of the file and
        // length is the translated size.
        if (!text_raw_offset(s->fd, INT64_MAX, &raw, &length)) return -1;
        target = length + *position;
        break;
    default: pc_sys().set_error(EINVAL); return -1;
    }
    if (target < 0) {
        pc_sys().set_error(EINVAL);
        return -1;
    }
    if (!text_raw_offset(s->fd, target, &raw, &length)) return -1;
    // With a translated length of 5 ending at raw offset 6, target 8 gives raw offset 9.
    if (length < target) raw += target - length;  // beyond the end, as lseek allows
    if (pc_sys().seek(s->fd, raw, SEEK_SET) < 0) return -1;
    s->logical = target;
    // The new position may lie before the Ctrl-Z; if it does not, the next read meets it again.
    s->at_ctrl_z = false;
    *position = target;
    return 0;
}

// Called by fclose once stdio has passed on its buffered bytes. The descriptor is closed before
// write_failed is looked at, so it is released after a failed write too.
int stream_close(void* cookie)
{
    crt_stream* s = static_cast<crt_stream*>(cookie);
    int result = 0;
    if (s->atomic) {
        result = close_replacing(s);
    } else if (pc_sys().close(s->fd) != 0 || s->write_failed) {
        result = EOF;
    }
    delete s;
    return result;
}

struct parsed_mode {
    unsigned flags = 0;
    bool text = true;
    char cookie_mode[3] = {0, 0, 0};
};

// Accepts '+', 'b' and 't' in any order after the first letter; the later of 'b' and 't' wins and
// text is the default. "rb+" gives binary, read and write, with cookie_mode "r+".
bool parse_mode(const char* mode, parsed_mode* out)
{
    if (mode == nullptr || mode[0] == '\0') return false;
    bool plus = false;
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        if (*p == '+') plus = true;
        else if (*p == 'b') out->text = false;
        else if (*p == 't') out->text = true;
        else return false;
    }
    switch (mode[0]) {
    case 'r': out->flags = kPcSysRead | (plus ? kPcSysWrite : 0u); break;
    case 'w': out->flags = kPcSysWrite | kPcSysCreate | kPcSysTruncate | (plus ? kPcSysRead : 0u); break;
    case 'a': out->flags = kPcSysWrite | kPcSysCreate | kPcSysAppend | (plus ? kPcSysRead : 0u); break;
    default: return false;
    }
    out->cookie_mode[0] = mode[0];
    out->cookie_mode[1] = plus ? '+' : '\0';
    return true;
}

// A last component that does not exist still resolves, which lets "w" and "a" create files. It
// fails when a directory on the way is missing or the path does not fit the buffer.
bool host_name(const char* dos_name, std::string* host)
{
    std::vector<char> buffer(4096);
    if (dos_name == nullptr || !pc_dos_resolve_path(dos_name, buffer.data(), buffer.size()))
        return false;
    *host = buffer.data();
    return true;
}

FILE* make_stream(crt_stream* s, const char* cookie_mode)
{
    cookie_io_functions_t io{stream_read, stream_write, stream_seek, stream_close};
    FILE* file = fopencookie(s, cookie_mode, io);
    return file;
}

}  // namespace

FILE* pc_crt_fopen(const char* dos_name, const char* mode)
{
    parsed_mode parsed;
    std::string host;
    if (!parse_mode(mode, &parsed)) {
        pc_sys().set_error(EINVAL);
        return nullptr;
    }
    if (!host_name(dos_name, &host)) {
        pc_sys().set_error(ENOENT);
        return nullptr;
    }
    int fd = pc_sys().open(host, parsed.flags);
    if (fd < 0) return nullptr;
    crt_stream* s = new crt_stream;
    s->fd = fd;
    s->text = parsed.text;
    FILE* file = make_stream(s, parsed.cookie_mode);
    if (file == nullptr) {
        // Saved first, since the cleanup may change errno.
        int error = pc_sys().error();
        pc_sys().close(fd);
        delete s;
        pc_sys().set_error(error);
        return nullptr;
    }
    s->file = file;
    return file;
}

FILE* pc_crt_fopen_atomic(const char* dos_name, const char* mode)
{
    parsed_mode parsed;
    std::string host;
    // parse_mode comes first because it rejects a null mode before mode[0] is read. '+' is refused
    // because nothing can be read back from the collected contents.
    if (!parse_mode(mode, &parsed) || mode[0] != 'w' || parsed.cookie_mode[1] == '+') {
        pc_sys().set_error(EINVAL);
        return nullptr;
    }
    if (!host_name(dos_name, &host)) {
        pc_sys().set_error(ENOENT);
        return nullptr;
    }
    // Reported at the open, before the caller writes anything, rather than at the close.
    if (pc_sys().is_directory(host)) {
        pc_sys().set_error(EISDIR);
        return nullptr;
    }
    crt_stream* s = new crt_stream;
    s->text = parsed.text;
    s->atomic = true;
    s->target_path = host;
    FILE* file = make_stream(s, "w");
    if (file == nullptr) {
        int error = pc_sys().error();
        delete s;
        pc_sys().set_error(error);
        return nullptr;
    }
    s->file = file;
    // Listed only once the stream exists, so each entry has a valid file to match.
    atomic_streams().push_back(s);
    return file;
}

void pc_crt_abandon(FILE* stream)
{
    if (stream == nullptr) return;
    for (crt_stream* s : atomic_streams()) {
        if (s->file == stream) {
            s->abandon = true;
            break;
        }
    }
    // The fclose still flushes into contents, but close_replacing then sees the flag and drops it.
    // It also takes the stream off the list, so it must come after the loop. A stream not on the
    // list is simply closed.
    fclose(stream);
}

void pc_crt_hold_replacements(void)
{
    g_holding = true;
}

// Ends holding whatever the outcome. If the second of three fails, the third is cancelled and the
// second's error returned; an empty list gives 0.
int pc_crt_commit_replacements(void)
{
    g_holding = false;
    int first_error = 0;
    for (pc_sys_replacement* replacement : held_replacements()) {
        // After one failed, the rest are dropped: the files stay as a set.
        if (first_error != 0) pc_sys().replace_cancel(replacement);
        else first_error = pc_sys().replace_commit(replacement);
    }
    held_replacements().clear();
    return first_error;
}

void pc_crt_cancel_replacements(void)
{
    g_holding = false;
    for (pc_sys_replacement* replacement : held_replacements()) pc_sys().replace_cancel(replacement);
    held_replacements().clear();
}

// Does nothing when the name cannot be resolved.
void pc_crt_remove_stale_temporaries(const char* dos_name)
{
    std::string host;
    if (host_name(dos_name, &host)) pc_sys().replace_clean(host);
}

// The texts are string literals, so the caller must not free them. Any other code, 0 included,
// gets the general wording.
const char* pc_crt_error_text(int error)
{
    switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "permission to write it is denied";
    case EISDIR: return "a directory has its name";
    case ENOENT:
    case ENOTDIR: return "its directory does not exist";
    case EFBIG: return "the file would be too large";
    case EIO: return "the disk reported an error";
    case ENAMETOOLONG: return "its name is too long";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case ENOMEM: return "there is not enough memory";
    default: return "the file could not be written";
    }
}

const char* pc_crt_link_refusal(const char* dos_name)
{
    std::string host;
    // Null also comes back when no check was made: the name did not resolve, or the host supplies
    // no link_check.
    if (!host_name(dos_name, &host) || pc_sys().link_check == nullptr) return nullptr;
    switch (pc_sys().link_check(host)) {
    case kPcSysLinkOtherOwner: return "a link to a file of another owner";
    case kPcSysLinkNotAFile: return "a link to something that is not a plain file";
    default: return nullptr;
    }
}
