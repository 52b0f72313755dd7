// DOS services over the host's files and directories.
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/system.h"

namespace {

// ---- DOS names ----------------------------------------------------------------------

bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

// Compares byte by byte after toupper; the casts matter because toupper is undefined for negative
// char values.
bool same_letters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i])) return false;
    return true;
}

// A trailing '.' says "no extension": "MSGTMP." is the file MSGTMP.
std::string strip_trailing_dots(const std::string& component)
{
    // These two are directory links, and stripping them would leave nothing. A component such as
    // "..." does become empty, which callers treat as a bad path.
    if (component == "." || component == "..") return component;
    std::string out = component;
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

struct dos_path {
    std::string root;  // "/" for an absolute path, "" for relative
    std::vector<std::string> components;
    bool trailing_separator = false;
};

// Needs a non-null name. "C:\GAMES\\A.TXT" gives root "/" and the components GAMES and A.TXT; "C:"
// alone gives no root and no components.
dos_path split_dos_path(const char* dos_name)
{
    dos_path path;
    // The drive is dropped because every letter stands for the same host tree. As a result
    // "C:FILE" is relative to the current directory.
    if (isalpha((unsigned char)dos_name[0]) && dos_name[1] == ':') dos_name += 2;
    std::string s(dos_name);
    if (!s.empty() && is_separator(s[0])) path.root.push_back('/');
    path.trailing_separator = !s.empty() && is_separator(s.back());
    std::string current;
    for (char ch : s) {
        if (is_separator(ch)) {
            // Doubled or leading separators yield no empty components.
            if (!current.empty()) path.components.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) path.components.push_back(current);
    return path;
}

// An empty dir means the current directory, so the name stays relative; the "/" test avoids
// "//name" at the root.
std::string join(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The name on disk in `dir` for a DOS component. A directory: the exact spelling when
// it exists, else the first (in byte order) that differs only in letter case. A file:
// of the names that differ only in letter case, the one written last (a BBS that writes
// "msgtmp" beside a "MSGTMP" left from an earlier call means its own), the exact
// spelling on a tie. Empty if none.
std::string find_on_disk(const std::string& dir, const std::string& component,
                         bool directory_only)
{
    if (component == "." || component == "..") return component;
    pc_sys_entry entry;
    if (directory_only && pc_sys().stat(join(dir, component), &entry) && entry.is_directory)
        return component;
    std::vector<pc_sys_entry> entries;
    if (!pc_sys().list_dir(dir.empty() ? "." : dir, &entries)) {
        // A directory that cannot be listed may still let its files be opened by name.
        return !directory_only && pc_sys().stat(join(dir, component), &entry) ? component
                                                                              : std::string();
    }
    const pc_sys_entry* best = nullptr;
    for (const auto& e : entries) {
        if (directory_only && !e.is_directory) continue;
        if (!same_letters(e.name, component)) continue;
        if (best == nullptr) {
            best = &e;
            continue;
        }
        if (directory_only) {
            if (e.name < best->name) best = &e;
        } else if (e.mtime_ns != best->mtime_ns) {
            if (e.mtime_ns > best->mtime_ns) best = &e;
        } else if (e.name == component || (best->name != component && e.name < best->name)) {
            best = &e;
        }
    }
    return best != nullptr ? best->name : std::string();
}

// Resolves the directory components of a path (all of them, or all but the last).
bool resolve_directories(const dos_path& path, size_t count, std::string* host_dir)
{
    // Each component is looked up inside the directory found so far, so the result carries the
    // host's spelling throughout. On failure *host_dir is not touched.
    std::string dir = path.root;
    for (size_t i = 0; i < count; ++i) {
        std::string component = strip_trailing_dots(path.components[i]);
        if (component.empty()) return false;
        std::string found = find_on_disk(dir, component, true);
        if (found.empty()) return false;
        dir = join(dir, found);
    }
    *host_dir = dir;
    return true;
}

// clang-format off
enum class resolve_result { ok, missing, no_path };
// clang-format on

// The host path of a DOS name; a last component that does not exist keeps its spelling.
resolve_result resolve(const char* dos_name, std::string* host_path)
{
    if (dos_name == nullptr || dos_name[0] == '\0') return resolve_result::no_path;
    dos_path path = split_dos_path(dos_name);
    // Only a root or a bare drive, such as "\" or "C:", comes without components. Handling it here
    // also keeps the size() - 1 below from wrapping.
    if (path.components.empty()) {
        *host_path = path.root.empty() ? "." : path.root;
        return resolve_result::ok;
    }
    std::string dir;
    if (!resolve_directories(path, path.components.size() - 1, &dir))
        return resolve_result::no_path;
    std::string last = strip_trailing_dots(path.components.back());
    if (last.empty()) return resolve_result::no_path;
    // A name ending in a separator can match only a directory; a plain file of that name gives
    // missing.
    std::string found = find_on_disk(dir, last, path.trailing_separator);
    *host_path = join(dir, found.empty() ? last : found);
    return found.empty() ? resolve_result::missing : resolve_result::ok;
}

// ---- 8.3 names and patterns ---------------------------------------------------------

bool valid_83_char(char ch)
{
    unsigned char c = (unsigned char)ch;
    // The comparison with 0x20 rules out blanks, control characters and NUL, which strchr would
    // otherwise find at the end of its string. Bytes from 0x80 up are accepted.
    return c > 0x20 && strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

// The host name as an 8.3 name in FCB form (11 characters, blank-padded, upper case);
// false when it has no 8.3 form.
bool name_to_fcb(const std::string& name, char fcb[11])
{
    memset(fcb, ' ', 11);
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    for (char ch : base)
        if (!valid_83_char(ch)) return false;
    for (char ch : ext)
        if (!valid_83_char(ch)) return false;
    for (size_t i = 0; i < base.size(); ++i) fcb[i] = (char)toupper((unsigned char)base[i]);
    for (size_t i = 0; i < ext.size(); ++i) fcb[8 + i] = (char)toupper((unsigned char)ext[i]);
    return true;
}

// A search pattern in FCB form: '*' fills the rest of its field with '?', and each
// field is cut at its length as DOS cuts it.
void pattern_to_fcb(const std::string& pattern, char fcb[11])
{
    memset(fcb, ' ', 11);
    size_t dot = pattern.find('.');
    std::string base = pattern.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
    // Characters after a '*' have no effect, since the field is full by then. "LONGFILENAME.TXT"
    // is cut to "LONGFILETXT".
    auto fill = [](const std::string& part, char* field, size_t width) {
        for (size_t i = 0, j = 0; i < part.size() && j < width; ++i) {
            if (part[i] == '*') {
                while (j < width) field[j++] = '?';
            } else if (part[i] == '.') {
                break;
            } else {
                field[j++] = (char)toupper((unsigned char)part[i]);
            }
        }
    };
    fill(base, fcb, 8);
    fill(ext, fcb + 8, 3);
}

// Both sides are already upper case, so bytes are compared directly. '?' also matches the padding
// blank, which lets "A?" find "A".
bool fcb_matches(const char pattern[11], const char name[11])
{
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

bool has_wildcards(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// ---- Find-first / find-next ---------------------------------------------------------

uint8_t g_default_dta[128];
int32_t g_free_clusters = -1;  // a test's free-cluster count; -1: the host's
// Where the find calls write their record. It points at the built-in area or at a buffer the
// caller owns, which has to stay valid while it is set.
uint8_t* g_dta = g_default_dta;

// Directories of searches in progress, kept by number so the 21 bytes DOS leaves to
// itself in the find record can name them. They are absolute: a search survives a
// change of current directory.
std::vector<std::string>& search_dirs()
{
    static std::vector<std::string>& dirs = *new std::vector<std::string>;  // outlives exit
    return dirs;
}

uint16_t search_dir_id(const std::string& dir)
{
    std::string absolute = dir;
    if (absolute.empty() || absolute[0] != '/') absolute = join(pc_sys().getcwd(), dir);
    auto& dirs = search_dirs();
    for (size_t i = 0; i < dirs.size(); ++i)
        if (dirs[i] == absolute) return (uint16_t)i;
    if (dirs.size() >= 0xFFFF) dirs.clear();  // never in practice; old searches then end
    dirs.push_back(absolute);
    return (uint16_t)(dirs.size() - 1);
}

// Layout of the reserved part of the find record.
constexpr size_t kStateDrive = 0, kStatePattern = 1, kStateAttributes = 12, kStateIndex = 13,
                 kStateDir = 15, kStateFlags = 17, kStateMagic = 18;
constexpr uint8_t kFlagSingle = 0x01;  // a search for one name, which has no next match
// Marks a record that pc_dos_find_first filled, as against other data a program may keep in its
// transfer area.
constexpr char kMagic[3] = {'P', 'C', 'F'};

void put_word(uint8_t* p, uint16_t w)
{
    p[0] = (uint8_t)w;
    p[1] = (uint8_t)(w >> 8);
}
uint16_t get_word(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The DOS attribute of a host entry; false for what DOS has no word for (devices,
// sockets).
bool entry_attributes(const pc_sys_entry& entry, uint8_t* attributes)
{
    uint8_t attr;
    if (entry.is_directory) attr = kPcDosAttrDirectory;
    else if (entry.is_regular) attr = (uint8_t)(kPcDosAttrArchive | (entry.writable ? 0 : kPcDosAttrReadOnly));
    else return false;
    if (!entry.name.empty() && entry.name[0] == '.' && entry.name != "." && entry.name != "..")
        attr |= kPcDosAttrHidden;
    *attributes = attr;
    return true;
}

// Hidden, system and directory entries are found only when the search asks for them.
bool attributes_wanted(uint8_t attributes, uint16_t mask)
{
    // The mask adds kinds of entries and never narrows: plain files are found with any mask. A
    // hidden directory needs both bits, so asking for directories alone does not find it.
    // Read-only and archive play no part.
    uint8_t special = attributes & (kPcDosAttrHidden | kPcDosAttrSystem | kPcDosAttrDirectory);
    return (special & ~mask) == 0;
}

// Packs hour, minute and half seconds as 5, 6 and 5 bits, and years since 1980, month and day as
// 7, 4 and 5 bits. 13:45:30 gives 26624 + 1440 + 15 = 28079. An odd second is rounded down.
void dos_date_time(int64_t mtime, uint16_t* time, uint16_t* date)
{
    pc_dos_datetime local{};
    if (!pc_clock_local(mtime, &local) || local.year < 1980) {
        *time = 0;
        *date = (1 << 5) | 1;  // 1 January 1980
        return;
    }
    // Seven bits hold years up to 1980 + 127 = 2107; later times are pinned to the last value the
    // format can express.
    if (local.year > 2107) {
        *time = (23 << 11) | (59 << 5) | 29;
        *date = (uint16_t)((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = (uint16_t)((local.hour << 11) | (local.minute << 5) | (local.second / 2));
    *date = (uint16_t)(((local.year - 1980) << 9) | (local.month << 5) | local.day);
}

void fill_record(uint8_t* record, const pc_sys_entry& entry, const std::string& name,
                 uint8_t attributes)
{
    record[kPcDosFindAttrOffset] = attributes;
    uint16_t time = 0, date = 0;
    dos_date_time(entry.mtime, &time, &date);
    put_word(record + kPcDosFindTimeOffset, time);
    put_word(record + kPcDosFindDateOffset, date);
    uint32_t size = entry.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)entry.size;
    put_word(record + kPcDosFindSizeOffset, (uint16_t)size);
    put_word(record + kPcDosFindSizeOffset + 2, (uint16_t)(size >> 16));
    memset(record + kPcDosFindNameOffset, 0, 13);
    memcpy(record + kPcDosFindNameOffset, name.data(), std::min<size_t>(name.size(), 12));
}

struct match {
    pc_sys_entry entry;
    uint8_t attributes;
};

// The 8.3 entries of a directory that a pattern and attribute mask find, by name.
std::vector<match> wildcard_matches(const std::string& dir, const char pattern[11],
                                    uint16_t mask)
{
    std::vector<match> matches;
    std::vector<pc_sys_entry> entries;
    if (!pc_sys().list_dir(dir, &entries)) return matches;
    for (auto& e : entries) {
        char fcb[11];
        uint8_t attributes;
        if (!name_to_fcb(e.name, fcb) || !fcb_matches(pattern, fcb)) continue;
        if (!entry_attributes(e, &attributes) || !attributes_wanted(attributes, mask)) continue;
        matches.push_back({std::move(e), attributes});
    }
    std::sort(matches.begin(), matches.end(),
              [](const match& a, const match& b) { return a.entry.name < b.entry.name; });
    return matches;
}

bool record_is_ours(const uint8_t* record)
{
    return memcmp(record + kStateMagic, kMagic, sizeof(kMagic)) == 0;
}

// Recognizes "\", "/" and a drive letter with a separator such as "C:\". Each test stops at a
// terminator before the next character is read.
bool is_root_name(const char* name)
{
    if (is_separator(name[0]) && name[1] == '\0') return true;
    return isalpha((unsigned char)name[0]) && name[1] == ':' && is_separator(name[2]) &&
           name[3] == '\0';
}

// ---- Exit ---------------------------------------------------------------------------

std::vector<void (*)(void)>& exit_handlers()
{
    // Never destroyed: the handlers run while the run time is ending the process.
    static std::vector<void (*)(void)>& handlers = *new std::vector<void (*)(void)>;
    return handlers;
}

void run_exit_handlers(void)
{
    auto& handlers = exit_handlers();
    // Runs the handlers in reverse order of registration. Each is removed before its call, so it
    // cannot run twice even if it ends the process itself, and one added by a running handler is
    // run next.
    while (!handlers.empty()) {
        void (*handler)(void) = handlers.back();
        handlers.pop_back();
        handler();
    }
}

// Registered before anything else can register with the run time, so these handlers
// run last, after the kit's own at-exit work.
[[maybe_unused]] const int exit_registered = (exit_handlers(), std::atexit(run_exit_handlers), 0);

}  // namespace

// ---- Services -----------------------------------------------------------------------

uint16_t pc_dos_version(void)
{
    return 0x0005;  // DOS 5.00: AL major, AH minor
}

uint8_t* pc_dos_get_dta(void) { return g_dta; }

void pc_dos_set_dta(uint8_t* dta)
{
    // Null goes back to the built-in area, so g_dta is never null.
    g_dta = dta != nullptr ? dta : g_default_dta;
}

uint16_t pc_dos_find_first(const char* pattern, uint16_t attributes)
{
    uint8_t* record = g_dta;
    memset(record, 0, kPcDosFindRecordSize);
    if (pattern == nullptr || pattern[0] == '\0') return kPcDosFileNotFound;
    dos_path path = split_dos_path(pattern);
    if (path.components.empty() || path.trailing_separator) return kPcDosFileNotFound;
    std::string dir;
    if (!resolve_directories(path, path.components.size() - 1, &dir)) return kPcDosPathNotFound;
    std::string last = path.components.back();

    record[kStateDrive] = 3;
    record[kStateAttributes] = (uint8_t)attributes;
    memcpy(record + kStateMagic, kMagic, sizeof(kMagic));
    put_word(record + kStateDir, search_dir_id(dir));

    if (!has_wildcards(last)) {
        // One name: found by its letters whether or not it has an 8.3 form.
        record[kStateFlags] = kFlagSingle;
        std::string name = strip_trailing_dots(last);
        if (name.empty()) return kPcDosFileNotFound;
        std::string found = find_on_disk(dir, name, false);
        pc_sys_entry entry;
        uint8_t attr;
        if (found.empty() || !pc_sys().stat(join(dir, found), &entry)) return kPcDosFileNotFound;
        entry.name = found;
        if (!entry_attributes(entry, &attr) || !attributes_wanted(attr, attributes))
            return kPcDosFileNotFound;
        name_to_fcb(found, reinterpret_cast<char*>(record + kStatePattern));
        fill_record(record, entry, found, attr);
        return kPcDosOk;
    }

    char fcb[11];
    pattern_to_fcb(last, fcb);
    memcpy(record + kStatePattern, fcb, 11);
    std::vector<match> matches = wildcard_matches(dir.empty() ? "." : dir, fcb, attributes);
    if (matches.empty()) return kPcDosNoMoreFiles;
    put_word(record + kStateIndex, 1);
    fill_record(record, matches[0].entry, matches[0].entry.name, matches[0].attributes);
    return kPcDosOk;
}

// Continues from the record alone: it rebuilds the match list from the saved directory, pattern
// and attributes, then takes the entry at the saved index. The transfer area therefore has to hold
// the same record as after the previous call.
uint16_t pc_dos_find_next(void)
{
    uint8_t* record = g_dta;
    if (!record_is_ours(record) || (record[kStateFlags] & kFlagSingle)) return kPcDosNoMoreFiles;
    uint16_t dir_id = get_word(record + kStateDir);
    // The record lies in memory the program can write to, so the number is checked before it is
    // used as an index.
    if (dir_id >= search_dirs().size()) return kPcDosNoMoreFiles;
    char fcb[11];
    memcpy(fcb, record + kStatePattern, 11);
    std::vector<match> matches =
        wildcard_matches(search_dirs()[dir_id], fcb, record[kStateAttributes]);
    uint16_t index = get_word(record + kStateIndex);
    if (index >= matches.size()) {
        // Later calls then return from the first test without listing the directory again.
        record[kStateFlags] |= kFlagSingle;
        return kPcDosNoMoreFiles;
    }
    put_word(record + kStateIndex, (uint16_t)(index + 1));
    fill_record(record, matches[index].entry, matches[index].entry.name, matches[index].attributes);
    return kPcDosOk;
}

uint16_t pc_dos_get_attributes(const char* name, uint16_t* attributes)
{
    if (name == nullptr || name[0] == '\0') return kPcDosFileNotFound;
    if (is_root_name(name)) {
        *attributes = kPcDosAttrDirectory;
        return kPcDosOk;
    }
    std::string host;
    switch (resolve(name, &host)) {
    case resolve_result::no_path: return kPcDosPathNotFound;
    case resolve_result::missing: return kPcDosFileNotFound;
    case resolve_result::ok: break;
    }
    pc_sys_entry entry;
    uint8_t attr;
    if (!pc_sys().stat(host, &entry) || !entry_attributes(entry, &attr)) return kPcDosFileNotFound;
    *attributes = attr;
    return kPcDosOk;
}

uint8_t pc_dos_get_drive(void)
{
    return 2;  // C:
}

uint8_t pc_dos_set_drive(uint8_t)
{
    // The argument is ignored, since changing drives changes nothing in a single tree.
    return 26;  // drives A: to Z:, all of them the host's one tree
}

uint16_t pc_dos_get_current_dir(uint8_t drive, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) return kPcDosPathNotFound;
    buffer[0] = '\0';
    if (drive > 26) return kPcDosInvalidDrive;
    std::string cwd = pc_sys().getcwd();
    if (cwd.empty()) return kPcDosPathNotFound;
    size_t start = cwd.find_first_not_of('/');
    std::string dos = start == std::string::npos ? std::string() : cwd.substr(start);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    if (dos.size() + 1 > size) return kPcDosPathNotFound;
    memcpy(buffer, dos.c_str(), dos.size() + 1);
    return kPcDosOk;
}

uint16_t pc_dos_set_current_dir(const char* path)
{
    std::string host;
    if (path == nullptr || resolve(path, &host) != resolve_result::ok) return kPcDosPathNotFound;
    if (!pc_sys().is_directory(host) || !pc_sys().chdir(host)) return kPcDosPathNotFound;
    return kPcDosOk;
}

uint16_t pc_dos_delete(const char* name)
{
    std::string host;
    switch (name == nullptr ? resolve_result::missing : resolve(name, &host)) {
    case resolve_result::no_path: return kPcDosPathNotFound;
    case resolve_result::missing: return kPcDosFileNotFound;
    case resolve_result::ok: break;
    }
    pc_sys_entry entry;
    if (!pc_sys().stat(host, &entry)) return kPcDosFileNotFound;
    if (!entry.is_regular) return kPcDosAccessDenied;
    return pc_sys().unlink(host) == 0 ? kPcDosOk : kPcDosAccessDenied;
}

uint16_t pc_dos_rename(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr) return kPcDosFileNotFound;
    std::string host_from, host_to;
    switch (resolve(from, &host_from)) {
    case resolve_result::no_path: return kPcDosPathNotFound;
    case resolve_result::missing: return kPcDosFileNotFound;
    case resolve_result::ok: break;
    }
    resolve_result target = resolve(to, &host_to);
    if (target == resolve_result::no_path) return kPcDosPathNotFound;
    // DOS never renames over an existing file (a name differing only in case is the
    // same file to DOS, and renaming it to itself is allowed).
    if (target == resolve_result::ok && host_to != host_from) return kPcDosAccessDenied;
    return pc_sys().rename(host_from, host_to) == 0 ? kPcDosOk : kPcDosAccessDenied;
}

void pc_dos_set_free_clusters(int32_t clusters)
{
    // A negative value returns to the host's figure; larger counts are capped at 65535 because DOS
    // reports them in 16 bits.
    g_free_clusters = clusters < 0 ? -1 : std::min<int32_t>(clusters, 0xFFFF);
}

uint16_t pc_dos_disk_free(uint8_t drive, uint16_t* sectors_per_cluster,
                          uint16_t* free_clusters, uint16_t* bytes_per_sector,
                          uint16_t* total_clusters)
{
    if (drive > 26) return kPcDosInvalidDrive;
    uint64_t free_bytes = 0, total_bytes = 0;
    if (!pc_sys().disk_space(".", &free_bytes, &total_bytes)) return kPcDosInvalidDrive;
    // 32 KB clusters of 512-byte sectors; the counts are 16-bit, so at most 2 GB shows.
    constexpr uint64_t kClusterBytes = 64 * 512;
    auto clusters = [](uint64_t bytes) {
        return (uint16_t)std::min<uint64_t>(bytes / kClusterBytes, 0xFFFF);
    };
    if (sectors_per_cluster) *sectors_per_cluster = 64;
    if (bytes_per_sector) *bytes_per_sector = 512;
    if (free_clusters) *free_clusters = g_free_clusters >= 0 ? (uint16_t)g_free_clusters : clusters(free_bytes);
    if (total_clusters) *total_clusters = clusters(total_bytes);
    return kPcDosOk;
}

void pc_dos_exit(uint8_t code)
{
    // Run here, the handlers come before the run time's own exit work. They empty the list, so the
    // registered at-exit call then finds nothing left to do.
    run_exit_handlers();
    std::exit(code);
}

namespace {
// An empty string means that no name is set and the host's program path applies.
std::string& program_name_override()
{
    static std::string name;
    return name;
}
}  // namespace

bool pc_dos_program_name(char* buffer, size_t size)
{
    const std::string name =
        program_name_override().empty() ? pc_sys().program_path() : program_name_override();
    if (name.empty() || buffer == nullptr || name.size() >= size) return false;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

void pc_dos_set_program_name(const char* name)
{
    program_name_override() = name != nullptr ? name : "";
}

void pc_dos_add_exit_handler(void (*handler)(void))
{
    if (handler == nullptr) return;
    auto& handlers = exit_handlers();
    // A handler already waiting is not added again and keeps its place in the order.
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
        handlers.push_back(handler);
}

bool pc_dos_resolve_path(const char* dos_name, char* host_path, size_t size)
{
    if (host_path == nullptr || size == 0) return false;
    host_path[0] = '\0';
    std::string host;
    // A missing last component is still a success, so a caller can create the file; only an
    // unusable directory part or name fails. The result is never cut short: a path that does not
    // fit gives false and an empty string.
    if (resolve(dos_name, &host) == resolve_result::no_path) return false;
    if (host.size() + 1 > size) return false;
    memcpy(host_path, host.c_str(), host.size() + 1);
    return true;
}

bool pc_dos_name_matches(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr) return false;
    char name_fcb[11], pattern_fcb[11];
    // A name without an 8.3 form matches no pattern, not even "*.*", in line with what a wildcard
    // search finds. Nothing is looked up on disk.
    if (!name_to_fcb(name, name_fcb)) return false;
    pattern_to_fcb(pattern, pattern_fcb);
    return fcb_matches(pattern_fcb, name_fcb);
}
