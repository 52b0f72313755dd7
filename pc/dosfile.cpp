// DOS file handles over host files, the EMS device, and FCB name parsing.
#include "pc/dosfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/ems.h"
#include "pc/system.h"

namespace {

// clang-format off
enum class Kind { none, standard, file, ems_device };
// clang-format on

struct Handle {
    Kind kind = Kind::none;
    // The host descriptor for standard and file handles; it stays -1 for a free slot and for the
    // EMS device, which has no host file behind it.
    int fd = -1;
};

constexpr size_t kHandles = 255;    // FILES=255
constexpr uint16_t kFirstFree = 5;  // 0-4: standard input, output, error, auxiliary, printer

// The index in handles is the DOS handle number. The vector keeps its initial size, so a Handle
// pointer from lookup stays valid. The two limits are shared by all handles of kind file, not kept
// per handle.
struct Files {
    std::vector<Handle> handles = std::vector<Handle>(kHandles);
    int64_t write_limit = -1;
    int64_t read_limit = -1;
    Files()
    {
        // Handles 3 and 4 stay Kind::none, so lookup rejects them, and take_handle does not give
        // them out.
        for (int i = 0; i < 3; ++i) handles[i] = {Kind::standard, i};
    }
};

Files& files()
{
    // The object is allocated once and not destroyed, so code that runs during process exit can
    // still use the table.
    static Files& f = *new Files;
    return f;
}

Handle* lookup(uint16_t handle)
{
    if (handle >= kHandles || files().handles[handle].kind == Kind::none) return nullptr;
    return &files().handles[handle];
}

uint16_t take_handle(Kind kind, int fd, uint16_t* handle)
{
    auto& table = files().handles;
    // The lowest free slot wins, so a number just closed may come back from the next open. When
    // the table is full the caller still owns fd.
    for (uint16_t h = kFirstFree; h < kHandles; ++h) {
        if (table[h].kind != Kind::none) continue;
        table[h] = {kind, fd};
        *handle = h;
        return kPcDosOk;
    }
    return kPcDosTooManyFiles;
}

uint16_t dos_error_of(int error)
{
    switch (error) {
    case ENOENT: return kPcDosFileNotFound;
    case ENOTDIR: return kPcDosPathNotFound;
    case EMFILE:
    case ENFILE: return kPcDosTooManyFiles;
    case EEXIST: return kPcDosFileExists;
    default: return kPcDosAccessDenied;
    }
}

// A device is found by its name in any directory, with or without an extension.
bool is_ems_device(const char* name)
{
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    // Only the part up to the first '.' counts: for "C:\X\emmxxxx0.sys", base points at
    // "emmxxxx0.sys" and n is 8.
    size_t n = 0;
    while (base[n] != '\0' && base[n] != '.') ++n;
    if (n != std::strlen(kPcEmsDeviceName)) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(base[i])) != kPcEmsDeviceName[i]) return false;
    uint16_t segment;
    // The segment value is discarded; the name counts as a device only while pc_ems_frame
    // succeeds, otherwise it is treated as an ordinary file name.
    return pc_ems_frame(&segment);
}

uint16_t open_file(const char* name, unsigned flags, uint16_t* handle)
{
    if (name == nullptr || handle == nullptr) return kPcDosFileNotFound;
    char host[4096];
    if (!pc_dos_resolve_path(name, host, sizeof host)) return kPcDosPathNotFound;
    const int fd = pc_sys().open(host, flags);
    if (fd < 0) return dos_error_of(pc_sys().error());
    const uint16_t result = take_handle(Kind::file, fd, handle);
    // Without a table slot nothing else would hold fd, so it is closed here to avoid leaking it.
    if (result != kPcDosOk) pc_sys().close(fd);
    return result;
}

// Takes up to `count` of the remaining bytes of a limit (-1: none).
uint16_t limited(int64_t& limit, uint16_t count)
{
    if (limit < 0) return count;
    // With limit 100 and count 512 this gives 100 and leaves 0, so the next call gives 0. The cast
    // cannot lose bits, because the limit is below a 16-bit count when it is chosen.
    const uint16_t n = limit < count ? static_cast<uint16_t>(limit) : count;
    limit -= n;
    return n;
}

bool fcb_terminator(char ch)
{
    const unsigned char c = static_cast<unsigned char>(ch);
    // The unsigned value keeps characters from 0x80 up from looking negative and so ending the
    // name. NUL, space and tab all fall below 0x21.
    return c < 0x21 || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

bool fcb_separator(char ch)
{
    // strchr also finds the NUL that ends its set, so without the first test the skipping loop in
    // pc_dos_parse_fcb would run past the end of the text.
    return ch != '\0' && std::strchr(":.;,=+ \t", ch) != nullptr;
}

// Copies one field (name or extension); '*' fills the rest with '?'.
const char* parse_field(const char* p, uint8_t* field, size_t width, bool* wild)
{
    size_t i = 0;
    // Characters beyond width are consumed but not stored: "LONGFILENAME.TXT" stores LONGFILE and
    // still stops at the '.', so the extension is found.
    while (*p != '\0' && !fcb_terminator(*p)) {
        if (*p == '*') {
            while (i < width) field[i++] = '?';
            *wild = true;
        } else if (i < width) {
            if (*p == '?') *wild = true;
            field[i++] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(*p)));
        }
        ++p;
    }
    return p;
}

}  // namespace

uint16_t pc_dos_open(const char* name, uint8_t access, uint16_t* handle)
{
    // The low three bits hold the access; the higher bits are ignored, so 0x42 opens for both
    // reading and writing.
    if ((access & 0x07) > 2) return kPcDosInvalidAccess;
    if (name != nullptr && handle != nullptr && is_ems_device(name))
        return take_handle(Kind::ems_device, -1, handle);
    // clang-format off
    const unsigned flags = (access & 0x07) == 0 ? kPcSysRead
                         : (access & 0x07) == 1 ? kPcSysWrite
                                                : kPcSysRead | kPcSysWrite;
    // clang-format on
    return open_file(name, flags, handle);
}

uint16_t pc_dos_create(const char* name, uint16_t, uint16_t* handle)
{
    return open_file(name, kPcSysRead | kPcSysWrite | kPcSysCreate | kPcSysTruncate, handle);
}

uint16_t pc_dos_create_new(const char* name, uint16_t, uint16_t* handle)
{
    // The device counts as an existing file. For real files the same code comes from dos_error_of
    // when the host reports EEXIST.
    if (name != nullptr && is_ems_device(name)) return kPcDosFileExists;
    return open_file(name, kPcSysRead | kPcSysWrite | kPcSysCreate | kPcSysExclusive, handle);
}

uint16_t pc_dos_close(uint16_t handle)
{
    Handle* h = lookup(handle);
    if (h == nullptr) return kPcDosBadHandle;
    // Must come before the slot is reset, which forgets fd. The EMS device has no descriptor to
    // close.
    if (h->kind == Kind::file) pc_sys().close(h->fd);
    // The standard handles stay the host's: closing them only forgets them here.
    *h = Handle{};
    return kPcDosOk;
}

uint16_t pc_dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* done)
{
    Handle* h = lookup(handle);
    *done = 0;
    if (h == nullptr || h->kind == Kind::ems_device) return kPcDosBadHandle;
    // The test limit applies to files, not to the standard handles. want fits 16 bits, so the
    // count read does too.
    const uint16_t want = h->kind == Kind::file ? limited(files().read_limit, count) : count;
    const long n = pc_sys().read(h->fd, buffer, want);
    if (n < 0) return kPcDosAccessDenied;
    *done = static_cast<uint16_t>(n);
    return kPcDosOk;
}

uint16_t pc_dos_write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* done)
{
    Handle* h = lookup(handle);
    *done = 0;
    if (h == nullptr || h->kind == Kind::ems_device) return kPcDosBadHandle;
    // Text for standard error while the console draws on the same terminal would be
    // drawn over: the console gives the terminal back first, so the text stays there.
    if (h->kind == Kind::standard && h->fd == 2 && pc_console_get().active())
        pc_console_get().suspend();
    // With a write limit of 100, a 512-byte write sends 100 bytes and reports success with 100 in
    // *done; the next one sends nothing and reports success with 0. Callers must compare *done
    // with count to notice a full disk.
    const uint16_t give = h->kind == Kind::file ? limited(files().write_limit, count) : count;
    if (give == 0) return kPcDosOk;
    if (pc_sys().write(h->fd, buffer, give) < 0) return kPcDosAccessDenied;
    *done = give;
    return kPcDosOk;
}

uint16_t pc_dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* position)
{
    Handle* h = lookup(handle);
    // Standard handles and the EMS device cannot be positioned and are refused as bad handles.
    if (h == nullptr || h->kind != Kind::file) return kPcDosBadHandle;
    // clang-format off
    if (origin > 2) return 1;   // invalid function
    const int64_t at = pc_sys().seek(h->fd, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    // *position is left untouched on any error.
    if (at < 0) return 25;      // seek error
    // clang-format on
    if (position) *position = static_cast<uint32_t>(at);
    return kPcDosOk;
}

uint16_t pc_dos_ioctl_info(uint16_t handle, uint16_t* info)
{
    Handle* h = lookup(handle);
    if (h == nullptr) return kPcDosBadHandle;
    // Bit 7 (0x80) tells devices from files: it is set in the first two values and clear in
    // 0x0002.
    switch (h->kind) {
    case Kind::ems_device: *info = 0x80C0; break;  // a device that takes IOCTL
    case Kind::standard: *info = 0x80D3; break;    // console device
    default: *info = 0x0002; break;                // a file on drive C:
    }
    return kPcDosOk;
}

uint16_t pc_dos_ioctl_output_status(uint16_t handle, uint8_t* status)
{
    Handle* h = lookup(handle);
    if (h == nullptr) return kPcDosBadHandle;
    // Needed just for the call; the EMS device is ready if pc_ems_frame succeeds at this moment,
    // while other open handles report ready without asking.
    uint16_t segment;
    *status = h->kind != Kind::ems_device || pc_ems_frame(&segment) ? 0xFF : 0x00;
    return kPcDosOk;
}

uint8_t pc_dos_parse_fcb(const char* text, uint8_t al, uint8_t* fcb, const char** next)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // Without this bit, text such as ";A" stops at the ';' and leaves the name blank.
    if (al & 0x01)
        while (fcb_separator(*p)) ++p;
    fcb[0] = 0;
    // Blanks first, so short or absent fields come out padded with spaces.
    std::memset(fcb + 1, ' ', 11);
    uint8_t result = 0;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        fcb[0] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(p[0])) - 'A' + 1);
        p += 2;
    }
    bool wild = false;
    p = parse_field(p, fcb + 1, 8, &wild);
    if (*p == '.') p = parse_field(p + 1, fcb + 9, 3, &wild);
    if (wild) result = 1;
    // Points at the character that ended the parse, so a caller can go on to a second name from
    // there.
    if (next != nullptr) *next = p;
    return result;
}

// Replaces whatever remained of the earlier limit; bytes already written do not count against the
// new one.
void pc_dos_limit_file_writes(int64_t bytes) { files().write_limit = bytes; }
void pc_dos_limit_file_reads(int64_t bytes) { files().read_limit = bytes; }
