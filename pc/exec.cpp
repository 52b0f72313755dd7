// EXEC: the child's memory taken from the chain and given back, and the child run.
#include "pc/exec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dos.h"
#include "pc/memory.h"
#include "pc/system.h"

namespace {

pc_dos_child_runner g_runner = nullptr;
// Both the smallest free block EXEC accepts for a child and the length of that block that gets
// overwritten, counted from the PSP.
uint16_t g_child_paragraphs = 0x1000;
uint16_t g_return_code = 0;

constexpr uint16_t kBadEnvironment = 0x0A;
constexpr size_t kEnvironmentLimit = 32768;

// The strings of an environment block, up to its empty string; false when there is
// none within the 32 KB an environment may have.
bool read_environment(uint16_t segment, std::vector<std::string>* strings, size_t* bytes)
{
    // The full 32 KB is read at once, so a segment where that read fails is refused however short
    // its strings are.
    std::vector<uint8_t> block(kEnvironmentLimit);
    if (!pc_mem_read(pc_mem_address(segment, 0), block.data(), block.size())) return false;
    const uint8_t* p = block.data();
    size_t at = 0;
    // For A=1, B=2 and the closing empty string, at goes 0, 4, 8 and stops on the zero there, so
    // bytes becomes 9, the closing zero included. An environment that starts with a zero gives no
    // strings and a size of 1.
    while (at < kEnvironmentLimit && p[at] != 0) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p + at, 0, kEnvironmentLimit - at));
        if (end == nullptr) return false;
        strings->emplace_back(reinterpret_cast<const char*>(p + at), static_cast<size_t>(end - (p + at)));
        at = static_cast<size_t>(end - p) + 1;
    }
    if (at >= kEnvironmentLimit) return false;
    *bytes = at + 1;
    return true;
}

uint16_t host_error_to_dos(int error)
{
    switch (error) {
    case ENOENT: return kPcDosFileNotFound;
    case ENOTDIR: return kPcDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kPcDosAccessDenied;
    case ENOEXEC: return 0x0B;
    case ENOMEM: return kPcDosNoMemory;
    case E2BIG: return kBadEnvironment;
    default: return 0x1F;  // general failure
    }
}

pc_dos_child run_on_host(const char* host_path, const char* const* argv, const char* const* envp)
{
    const pc_sys_child_status status = pc_sys().run_child(host_path, argv, envp);
    pc_dos_child child;
    // A start error decides first, since the other fields say nothing about a child that did not
    // run. An exit code keeps its low byte, as DOS has room for no more: 256 becomes 0.
    if (status.start_error != 0) {
        child.not_started = host_error_to_dos(status.start_error);
    } else if (status.signalled) {
        child.kind = 1;  // ended by a break
    } else {
        child.code = static_cast<uint8_t>(status.exit_code);
    }
    return child;
}

// Overwrites the range as loading a program would, with a xorshift sequence from a fixed seed, so
// each run writes the same bytes. The last write is cut short to stay below the end.
void fill_child_image(uint32_t from, uint32_t to)
{
    uint32_t state = 0x9E3779B9u;
    for (uint32_t a = from; a < to; a += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        uint8_t bytes[4] = {uint8_t(state), uint8_t(state >> 8), uint8_t(state >> 16), uint8_t(state >> 24)};
        pc_mem_write(a, bytes, std::min<uint32_t>(4, to - a));
    }
}

void set_owner(uint16_t segment, uint16_t owner)
{
    // A block's memory control block is the paragraph just before it.
    pc_mem_set_word(static_cast<uint16_t>(segment - 1), kPcMcbOwnerOffset, owner);
}

// The child's PSP: its memory top, parent, environment, FCBs and command tail.
void write_child_psp(uint16_t psp, uint16_t paragraphs, uint16_t parent, uint16_t environment,
                     const pc_dos_exec_block& block)
{
    const uint32_t at = pc_mem_address(psp, 0);
    std::vector<uint8_t> header(0x100, 0);
    // CD 20 is the INT 20h instruction that opens every PSP.
    header[0] = 0xCD;
    header[1] = 0x20;
    // The first segment past the block: a PSP at 2000h with 1000h paragraphs gives 3000h, stored
    // low byte first like the other words here.
    const uint16_t top = static_cast<uint16_t>(psp + paragraphs);
    header[2] = static_cast<uint8_t>(top);
    header[3] = static_cast<uint8_t>(top >> 8);
    header[0x16] = static_cast<uint8_t>(parent);
    header[0x17] = static_cast<uint8_t>(parent >> 8);
    header[0x2C] = static_cast<uint8_t>(environment);
    header[0x2D] = static_cast<uint8_t>(environment >> 8);
    if (block.fcb1 != nullptr) std::memcpy(&header[0x5C], block.fcb1, 16);
    if (block.fcb2 != nullptr) std::memcpy(&header[0x6C], block.fcb2, 16);
    // An empty tail, kept when the caller passes none: length 0 and a carriage return.
    header[0x80] = 0;
    header[0x81] = 0x0D;
    if (block.tail != nullptr) {
        // With 126 characters the closing carriage return lands at 81h + 7Eh = FFh, the last byte
        // of the PSP. The length byte is rewritten because the copy brought the caller's uncut
        // one.
        const size_t length = std::min<size_t>(block.tail[0], 126);
        std::memcpy(&header[0x80], block.tail, length + 1);
        header[0x80] = static_cast<uint8_t>(length);
        header[0x81 + length] = 0x0D;
    }
    pc_mem_write(at, header.data(), header.size());
}

}  // namespace

std::vector<std::string> pc_dos_tail_arguments(const uint8_t* tail)
{
    std::vector<std::string> words;
    if (tail == nullptr) return words;
    std::string text(reinterpret_cast<const char*>(tail + 1), std::min<size_t>(tail[0], 126));
    // The text ends at the first carriage return, even when the length byte claims more.
    text = text.substr(0, text.find('\r'));
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    size_t i = 0;
    while (i < text.size() && blank(text[i])) ++i;
    // The switch counts only with a blank or the end after it. "/C dir /w" gives "-c" and "dir
    // /w", "/C" alone gives "-c" and an empty string, and "/cdir" is an ordinary word.
    if (text.size() >= i + 2 && text[i] == '/' && (text[i + 1] == 'c' || text[i + 1] == 'C') &&
        (i + 2 == text.size() || blank(text[i + 2]))) {
        i += 2;
        while (i < text.size() && blank(text[i])) ++i;
        words.push_back("-c");
        words.push_back(text.substr(i));
        return words;
    }
    while (i < text.size()) {
        std::string word;
        bool quoted = false;
        // Quotes are dropped and may open in mid-word: a"b c"d is the one word ab cd. An unclosed
        // quote runs to the end, and "" gives an empty word.
        for (; i < text.size() && (quoted || !blank(text[i])); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else word += text[i];
        }
        words.push_back(word);
        while (i < text.size() && blank(text[i])) ++i;
    }
    return words;
}

uint16_t pc_dos_exec(const char* program, const pc_dos_exec_block* block)
{
    if (program == nullptr || program[0] == '\0' || block == nullptr) return kPcDosFileNotFound;
    char host[4096];
    if (!pc_dos_resolve_path(program, host, sizeof host)) return kPcDosPathNotFound;
    pc_sys_entry entry;
    if (!pc_sys().stat(host, &entry)) return kPcDosFileNotFound;
    // The child is told where it is as DOS tells it: the whole path.
    std::string full = host[0] == '/' ? std::string(host) : pc_sys().getcwd() + "/" + host;
    if (!entry.is_regular) return kPcDosAccessDenied;

    const uint16_t parent = pc_dos_get_psp();
    const uint16_t source = block->environment != 0 ? block->environment : pc_mem_word(parent, 0x2C);
    std::vector<std::string> strings;
    size_t env_bytes = 0;
    // Read before anything is allocated, so a bad environment leaves nothing to give back.
    if (!read_environment(source, &strings, &env_bytes)) return kBadEnvironment;

    // The environment copy, with the program's name after it as DOS 3 leaves it.
    const size_t name_length = std::min<size_t>(std::strlen(program), 127);
    // After the strings come a count word, the name and its zero. With 9 bytes of strings and a
    // 5-letter name that is 9 + 2 + 5 + 1 = 17 bytes, rounded up to 2 paragraphs.
    const size_t copy_bytes = env_bytes + 2 + name_length + 1;
    uint16_t env_segment = 0, largest = 0;
    uint16_t error = pc_dos_allocate(static_cast<uint16_t>((copy_bytes + 15) / 16), &env_segment, &largest);
    if (error != 0) return error;
    std::vector<uint8_t> copy(copy_bytes, 0);
    pc_mem_read(pc_mem_address(source, 0), copy.data(), env_bytes);
    // Low byte of the count word, 1; its high byte and the name's closing zero come from the
    // zeroed vector.
    copy[env_bytes] = 1;
    std::memcpy(&copy[env_bytes + 2], program, name_length);
    pc_mem_write(pc_mem_address(env_segment, 0), copy.data(), copy.size());

    // The PSP and image go in the largest free block, all of it.
    uint16_t psp = 0, paragraphs = 0;
    // Measured after the environment has its block, so that block is already out of the free
    // memory. On failure the environment must be freed by hand, as it does not yet belong to the
    // child.
    if (!pc_mem_largest_free(&psp, &paragraphs) || paragraphs < g_child_paragraphs ||
        pc_dos_allocate(paragraphs, &psp, &largest) != 0) {
        pc_dos_free(env_segment);
        return kPcDosNoMemory;
    }
    // Both blocks are made the child's own, because the clean-up after the run releases memory by
    // owner.
    set_owner(env_segment, psp);
    set_owner(psp, psp);
    write_child_psp(psp, paragraphs, parent, env_segment, *block);
    // Starts behind the 100h bytes of the PSP just written. At the minimum of 10h paragraphs start
    // and end meet and nothing is filled.
    fill_child_image(pc_mem_address(psp, 0x100), pc_mem_address(static_cast<uint16_t>(psp + g_child_paragraphs), 0));
    // DOS keeps the caller's stack in its PSP at every call.
    pc_mem_set_word(parent, 0x2E, 0xFFF0);
    pc_mem_set_word(parent, 0x30, static_cast<uint16_t>(parent + 0x0800));

    std::vector<std::string> args = pc_dos_tail_arguments(block->tail);
    // The path goes in before any pointer is taken: argv and envp point into args and strings,
    // which must stay unchanged until the runner returns.
    args.insert(args.begin(), full);
    std::vector<const char*> argv, envp;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (const std::string& s : strings) envp.push_back(s.c_str());
    envp.push_back(nullptr);

    // The child is the current process while it runs; the parent is put back before either way out
    // below.
    pc_mem_set_current_psp(psp);
    const pc_dos_child child =
        (g_runner != nullptr ? g_runner : run_on_host)(full.c_str(), argv.data(), envp.data());
    pc_mem_set_current_psp(parent);

    if (child.not_started != 0) {
        // A child that did not start keeps nothing, and the return code of the previous child
        // stays readable.
        pc_mem_release_owner(psp, 0);
        return child.not_started;
    }
    const bool resident = child.kind == 3;
    // A resident child keeps at least 10h paragraphs, the 256 bytes of its PSP, even if it asked
    // for less.
    pc_mem_release_owner(psp, resident ? std::max<uint16_t>(child.resident_paragraphs, 0x10) : 0);
    // Kind in the high byte, code in the low: kind 3 with code 5 reads as 0305h.
    g_return_code = static_cast<uint16_t>((child.kind << 8) | child.code);
    return 0;
}

uint16_t pc_dos_get_return_code(void)
{
    const uint16_t code = g_return_code;
    g_return_code = 0;
    return code;
}

void pc_dos_set_child_runner(pc_dos_child_runner runner)
{
    g_runner = runner;
}

void pc_dos_set_child_paragraphs(uint16_t paragraphs)
{
    // The PSP is written as a full 256 bytes, so a block under 10h paragraphs would be overrun.
    g_child_paragraphs = std::max<uint16_t>(paragraphs, 0x10);
}
