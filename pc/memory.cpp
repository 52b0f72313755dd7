// Conventional memory, the memory control block chain and the vector table, as bytes.
#include "pc/memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/ems.h"
#include "pc/env.h"
#include "pc/pic.h"
#include "pc/system.h"

namespace {

// Keeps the memory of a simulated DOS PC in one byte array: vector table, environment, PSP,
// program image and the chain of memory control blocks. ready() builds it on first use, and
// pc_mem_reset rebuilds it from a given setup. The chain exists solely as bytes in that array, so
// the DOS calls parse it afresh each time, and a program that overwrites a header gets the
// matching DOS error. Outside access goes through pc_mem_linear, which puts mapped EMS pages in
// place of the bytes under the page frame; the chain and vector code uses raw() and bypasses that.
struct Memory {
    bool built = false;
    // Used by the first build; build() replaces it with the setup it is given.
    pc_mem_setup setup;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPcMemSize);
    uint16_t environment = 0;  // data segment of the door's environment block
    uint16_t door_psp = 0;
    // Owner given to newly allocated blocks; starts as door_psp and changes through
    // pc_mem_set_current_psp.
    uint16_t current_psp = 0;
};

Memory& memory()
{
    // Never destroyed: exit handlers may still look at memory.
    static Memory& m = *new Memory;
    return m;
}

void build(const pc_mem_setup& setup);

Memory& ready()
{
    Memory& m = memory();
    if (!m.built) build(m.setup);
    return m;
}

// Neither builds memory nor checks the range: callers need ready() first and an address already
// known to be inside the array.
uint8_t* raw(uint32_t address) { return memory().bytes.data() + address; }

void put_word(uint32_t address, uint16_t value)
{
    raw(address)[0] = static_cast<uint8_t>(value);
    raw(address)[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t get_word(uint32_t address)
{
    return static_cast<uint16_t>(raw(address)[0] | (raw(address)[1] << 8));
}

// ---- The chain --------------------------------------------------------------------------

struct Block {
    uint16_t mcb;
    uint8_t signature;
    uint16_t owner;
    uint16_t size;
    uint16_t data() const { return static_cast<uint16_t>(mcb + 1); }
    // Computed in 32 bits so that a damaged size cannot wrap: mcb 9000h with size FFFFh gives
    // 19000h, which valid() rejects, where 16 bits would give 9000h, the block itself.
    uint32_t next() const { return static_cast<uint32_t>(mcb) + 1 + size; }
};

Block read_block(uint16_t mcb)
{
    const uint32_t at = pc_mem_address(mcb, 0);
    return {mcb, raw(at)[0], get_word(at + kPcMcbOwnerOffset), get_word(at + kPcMcbSizeOffset)};
}

void write_block(uint16_t mcb, uint8_t signature, uint16_t owner, uint16_t size)
{
    const uint32_t at = pc_mem_address(mcb, 0);
    raw(at)[0] = signature;
    put_word(at + kPcMcbOwnerOffset, owner);
    put_word(at + kPcMcbSizeOffset, size);
    // Clears the rest of the 16-byte header: bytes 5 to 15, after signature, owner and size.
    std::memset(raw(at + 5), 0, 11);
}

bool valid(const Block& b)
{
    if (b.signature != kPcMcbMore && b.signature != kPcMcbLast) return false;
    // A block may end exactly at the top, so equality is allowed.
    return b.next() <= kPcMemTop;
}

// Walks the chain; visit(block) returns false to stop. False when the chain is broken.
template <typename Visit>
bool walk(Visit visit)
{
    uint32_t mcb = kPcMemFirstBlock;
    for (;;) {
        // Reached when the block ending at the top was not marked as the last: such a chain counts
        // as broken. The loop must end, because next() is at least one paragraph beyond mcb.
        if (mcb >= kPcMemTop) return false;
        Block b = read_block(static_cast<uint16_t>(mcb));
        if (!valid(b)) return false;
        if (!visit(b)) return true;
        if (b.signature == kPcMcbLast) return true;
        mcb = b.next();
    }
}

// Joins free blocks that follow one another, as DOS does when it looks for memory.
bool coalesce()
{
    uint32_t mcb = kPcMemFirstBlock;
    for (;;) {
        if (mcb >= kPcMemTop) return false;
        Block b = read_block(static_cast<uint16_t>(mcb));
        if (!valid(b)) return false;
        if (b.signature == kPcMcbLast) return true;
        if (b.owner == kPcMemOwnerFree && b.next() < kPcMemTop) {
            Block n = read_block(static_cast<uint16_t>(b.next()));
            if (!valid(n)) return false;
            if (n.owner == kPcMemOwnerFree) {
                // The second header becomes usable space, so free blocks of 3 and 5 paragraphs
                // make one of 9. Taking the second block's signature keeps the end mark when that
                // block was the last.
                write_block(b.mcb, n.signature, kPcMemOwnerFree,
                            static_cast<uint16_t>(b.size + 1 + n.size));
                // Stays on the same block, so a run of three or more free blocks ends up as one.
                continue;
            }
        }
        mcb = b.next();
    }
}

// Cuts a block to `size` paragraphs; the rest becomes a free block after it.
void split(const Block& b, uint16_t size, uint16_t owner)
{
    if (b.size > size) {
        // One paragraph goes to the new header: cutting 20 to 10 leaves 9 free. Cutting 10 to 9
        // leaves a free block of size 0, which is still a valid link in the chain.
        const uint16_t rest = static_cast<uint16_t>(b.size - size - 1);
        // The remainder inherits the old signature, since it now stands where the block used to
        // end; the front part is then always followed by another block.
        write_block(static_cast<uint16_t>(b.mcb + 1 + size), b.signature, kPcMemOwnerFree, rest);
        write_block(b.mcb, kPcMcbMore, owner, size);
    } else {
        write_block(b.mcb, b.signature, owner, b.size);
    }
}

// ---- Start-up ---------------------------------------------------------------------------

void write_environment(Memory& m)
{
    pc_dos_boot_environment();
    const uint32_t start = pc_mem_address(m.environment, 0);
    const size_t capacity = static_cast<size_t>(kPcMemEnvironmentParagraphs) * 16;
    std::string program = pc_sys().program_path();
    std::replace(program.begin(), program.end(), '/', '\\');
    program = "C:" + program;
    if (program.size() > 79) program.resize(79);
    // The strings, then a NUL, then the word 1 and the program's name.
    const size_t room = std::min<size_t>(capacity - 1 - 2 - program.size() - 1, 32766);
    std::memset(raw(start), 0, capacity);
    size_t used = 0;
    for (const std::string& s : pc_sys().environment()) {
        // Skipping instead of stopping lets a shorter string later in the list still get in.
        if (used + s.size() + 1 > room) continue;  // a string that does not fit is left out
        std::memcpy(raw(start + used), s.c_str(), s.size() + 1);
        used += s.size() + 1;
    }
    if (used == 0) ++used;  // an empty environment is one NUL before the final one
    raw(start + used)[0] = 0;
    put_word(start + used + 1, 1);
    std::memcpy(raw(start + used + 3), program.c_str(), program.size() + 1);
}

void write_psp(Memory& m)
{
    const uint16_t psp = m.door_psp;
    const uint32_t at = pc_mem_address(psp, 0);
    std::memset(raw(at), 0, 0x100);
    raw(at)[0] = 0xCD;  // INT 20h
    raw(at)[1] = 0x20;
    put_word(at + 0x02, kPcMemTop);
    put_word(at + 0x16, kPcMemOwnerDos);
    static const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(raw(at + 0x18), handles, sizeof handles);
    // The environment is stored as a segment, so build() must have set m.environment before this
    // runs.
    put_word(at + 0x2C, m.environment);
    put_word(at + 0x2E, 0xFFFE);  // the stack DOS saw at the last call: SS:SP
    put_word(at + 0x30, static_cast<uint16_t>(psp + 0x1000));
    // Size of the handle table, followed by a far pointer to it (offset, then segment): the 20
    // bytes copied to 18h in this same PSP.
    put_word(at + 0x32, 20);
    put_word(at + 0x34, 0x18);
    put_word(at + 0x36, psp);
    raw(at + 0x50)[0] = 0xCD;  // INT 21h, RETF
    raw(at + 0x51)[0] = 0x21;
    raw(at + 0x52)[0] = 0xCB;
    std::memset(raw(at + 0x5D), ' ', 11);
    std::memset(raw(at + 0x6D), ' ', 11);
    // An empty command tail: length 0, then the carriage return that ends it.
    raw(at + 0x80)[0] = 0;
    raw(at + 0x81)[0] = 0x0D;
}

// The program image is bytes of its own, the same on every run.
void fill_image(uint32_t from, uint32_t to)
{
    // A fixed, nonzero seed makes the bytes repeat on every build; from zero the shifts and XORs
    // would yield nothing but zeros.
    uint32_t state = 0x2F6B1D35u;
    for (uint32_t a = from; a < to; ++a) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        raw(a)[0] = static_cast<uint8_t>(state);
    }
}

void build(const pc_mem_setup& setup)
{
    Memory& m = memory();
    m.setup = setup;
    // Set before the work below, so that a call to ready() made during it does not start a second
    // build.
    m.built = true;
    std::fill(m.bytes.begin(), m.bytes.end(), 0);
    // Every vector starts at an address of its own in the BIOS, the IRQs' at its handler
    // for an unexpected interrupt (pc/pic.h).
    for (unsigned v = 0; v < 256; ++v) {
        // Dropping the low three bits lets one comparison cover a group of eight vectors: 0Dh &
        // F8h is 08h.
        const bool irq = (v & 0xF8) == kPcIrqVectorsMaster || (v & 0xF8) == kPcIrqVectorsSlave;
        // Eight bytes apart, so vector 21h gets offset 1108h. The offset word comes first, then
        // the segment.
        put_word(v * 4, irq ? kPcBiosUnexpectedInterrupt : static_cast<uint16_t>(0x1000 + v * 8));
        put_word(v * 4 + 2, kPcBiosSegment);
    }
    const uint16_t env_mcb = kPcMemFirstBlock;
    m.environment = static_cast<uint16_t>(env_mcb + 1);
    const uint16_t psp_mcb = static_cast<uint16_t>(m.environment + kPcMemEnvironmentParagraphs);
    m.door_psp = static_cast<uint16_t>(psp_mcb + 1);
    m.current_psp = m.door_psp;
    // At least 40h paragraphs (1024 bytes), so the 256-byte PSP fits with some image after it.
    const uint16_t program = std::max<uint16_t>(setup.program_paragraphs, 0x40);
    const uint16_t free_mcb = static_cast<uint16_t>(m.door_psp + program);
    const uint16_t foreign = setup.foreign_paragraphs;
    // Counts back from the top, with one more paragraph for the header. Without a foreign block
    // this is the top itself, and the free block reaches all the way up.
    const uint16_t foreign_mcb = static_cast<uint16_t>(kPcMemTop - (foreign ? foreign + 1 : 0));

    write_block(env_mcb, kPcMcbMore, m.door_psp, kPcMemEnvironmentParagraphs);
    write_block(psp_mcb, kPcMcbMore, m.door_psp, program);
    write_block(free_mcb, foreign ? kPcMcbMore : kPcMcbLast, kPcMemOwnerFree,
                static_cast<uint16_t>(foreign_mcb - free_mcb - 1));
    if (foreign) write_block(foreign_mcb, kPcMcbLast, kPcMemOwnerDos, foreign);

    write_environment(m);
    write_psp(m);
    fill_image(pc_mem_address(m.door_psp, 0x100), pc_mem_address(free_mcb, 0));
}

}  // namespace

// Returns a pointer to `length` contiguous bytes, or null when the range leaves memory or touches
// the EMS frame without staying in one physical page. A range under a page with nothing mapped
// gets the ordinary bytes there. The pointer reflects the mapping at the time of the call, so
// fetch it again after a page is remapped.
uint8_t* pc_mem_linear(uint32_t address, size_t length)
{
    ready();
    // Subtracting instead of adding keeps a huge length from wrapping past the check.
    if (address > kPcMemSize || length > kPcMemSize - address) return nullptr;
    uint16_t frame = 0;
    if (length > 0 && pc_ems_frame(&frame)) {
        const uint32_t start = pc_mem_address(frame, 0);
        const uint32_t end = start + kPcEmsPhysicalPages * kPcEmsPageSize;
        if (address < end && address + length > start) {
            // Inside the frame: within one physical page, where the mapped page is seen.
            const uint32_t offset = address - start;
            // The first test also guards `offset`, which has wrapped when address lies below the
            // frame.
            if (address < start || address + length > end ||
                offset / kPcEmsPageSize != (offset + length - 1) / kPcEmsPageSize)
                return nullptr;
            uint8_t* page = pc_ems_frame_page(static_cast<uint8_t>(offset / kPcEmsPageSize));
            if (page != nullptr) return page + offset % kPcEmsPageSize;
        }
    }
    return raw(address);
}

uint8_t pc_mem_byte(uint16_t segment, uint16_t offset)
{
    const uint8_t* p = pc_mem_linear(pc_mem_address(segment, offset), 1);
    // Where pc_mem_linear gives no memory, reads yield FFh, and pc_mem_set_byte drops the write.
    return p != nullptr ? *p : 0xFF;
}

void pc_mem_set_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    if (uint8_t* p = pc_mem_linear(pc_mem_address(segment, offset), 1)) *p = value;
}

uint16_t pc_mem_word(uint16_t segment, uint16_t offset)
{
    // The offset wraps within the segment: a word at FFFFh takes its high byte from offset 0.
    // Going byte by byte also lets a word straddle two EMS pages.
    return static_cast<uint16_t>(pc_mem_byte(segment, offset) |
                                 (pc_mem_byte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void pc_mem_set_word(uint16_t segment, uint16_t offset, uint16_t value)
{
    pc_mem_set_byte(segment, offset, static_cast<uint8_t>(value));
    pc_mem_set_byte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

namespace {

// The longest piece from address that pc_mem_linear gives in one.
size_t piece(uint32_t address, size_t length)
{
    // Pieces end at multiples of the page size in the linear address. With 4000h-byte pages, 5
    // bytes at 3FFEh go as 2 and then 3.
    const size_t to_page = kPcEmsPageSize - address % kPcEmsPageSize;
    return std::min(length, to_page);
}

// Calls visit(memory, bytes done before, bytes) for each piece; false when one is not
// memory.
template <typename Visit>
bool each_piece(uint32_t address, size_t length, Visit visit)
{
    for (size_t done = 0; done < length;) {
        const size_t n = piece(address + static_cast<uint32_t>(done), length - done);
        uint8_t* p = pc_mem_linear(address + static_cast<uint32_t>(done), n);
        // Pieces before this one have already been visited, so a failed pc_mem_write may have
        // stored the start of its data.
        if (p == nullptr) return false;
        visit(p, done, n);
        done += n;
    }
    return true;
}

}  // namespace

bool pc_mem_read(uint32_t address, void* out, size_t length)
{
    auto* dst = static_cast<uint8_t*>(out);
    return each_piece(address, length, [&](uint8_t* p, size_t done, size_t n) {
        std::memcpy(dst + done, p, n);
    });
}

bool pc_mem_write(uint32_t address, const void* in, size_t length)
{
    const auto* src = static_cast<const uint8_t*>(in);
    return each_piece(address, length, [&](uint8_t* p, size_t done, size_t n) {
        std::memcpy(p, src + done, n);
    });
}

bool pc_mem_move(uint32_t to, uint32_t from, size_t length)
{
    // The whole source is read before anything is written, so overlapping ranges move correctly
    // and a failed read leaves the target untouched.
    std::vector<uint8_t> copy(length);
    return pc_mem_read(from, copy.data(), length) && pc_mem_write(to, copy.data(), length);
}

uint16_t pc_dos_get_psp(void)
{
    return ready().current_psp;
}

// First fit: takes the lowest free block that is large enough and cuts it to size. `*largest` is
// filled in just for kPcDosNoMemory, so asking for FFFFh paragraphs is a way to learn the biggest
// free block.
uint16_t pc_dos_allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest)
{
    Memory& m = ready();
    if (largest) *largest = 0;
    // Merging first lets neighbouring freed blocks satisfy one request, and checks the chain to
    // its end, which the walk below does not do once it finds a fit.
    if (!coalesce()) return kPcDosMcbDestroyed;
    Block chosen{};
    bool found = false;
    uint16_t biggest = 0;
    const bool whole = walk([&](const Block& b) {
        if (b.owner != kPcMemOwnerFree) return true;
        biggest = std::max(biggest, b.size);
        if (b.size >= paragraphs) {
            chosen = b;
            found = true;
            return false;
        }
        return true;
    });
    if (!whole) return kPcDosMcbDestroyed;
    if (!found) {
        if (largest) *largest = biggest;
        return kPcDosNoMemory;
    }
    split(chosen, paragraphs, m.current_psp);
    if (segment) *segment = chosen.data();
    return 0;
}

uint16_t pc_dos_free(uint16_t segment)
{
    ready();
    // Segment 0 has no header paragraph before it. The top itself is accepted because a block of
    // size 0 may have its header in the last paragraph.
    if (segment == 0 || segment > kPcMemTop) return kPcDosBadBlock;
    Block b = read_block(static_cast<uint16_t>(segment - 1));
    if (!valid(b)) return kPcDosBadBlock;
    // Neighbours are not joined here; coalesce() does that at the next allocation or query.
    write_block(b.mcb, b.signature, kPcMemOwnerFree, b.size);
    return 0;
}

// Resizes in place without moving data. Nothing is written until the reach is known, so a failure
// leaves the chain as it was. A block of 10 followed by a free 6 reaches 17: a request for 14
// leaves 2 free, and one for 20 fails with 17 in `*largest`.
uint16_t pc_dos_resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest)
{
    ready();
    if (largest) *largest = 0;
    if (segment == 0 || segment > kPcMemTop) return kPcDosBadBlock;
    Block b = read_block(static_cast<uint16_t>(segment - 1));
    if (!valid(b)) return kPcDosBadBlock;
    // What the block could reach by taking in the free blocks that follow it.
    uint32_t reach = b.size;
    uint8_t signature = b.signature;
    uint32_t next = b.next();
    while (reach < paragraphs && signature == kPcMcbMore) {
        if (next >= kPcMemTop) return kPcDosMcbDestroyed;
        Block n = read_block(static_cast<uint16_t>(next));
        if (!valid(n)) return kPcDosMcbDestroyed;
        if (n.owner != kPcMemOwnerFree) break;
        reach += 1u + n.size;
        // The enlarged block ends where the absorbed one did, so it must take over its end mark
        // too.
        signature = n.signature;
        next = n.next();
    }
    if (reach < paragraphs) {
        if (largest) *largest = static_cast<uint16_t>(reach);
        return kPcDosNoMemory;
    }
    b.size = static_cast<uint16_t>(reach);
    b.signature = signature;
    split(b, paragraphs, b.owner);
    return 0;
}

void pc_dos_get_vector(uint8_t vector, uint16_t* segment, uint16_t* offset)
{
    ready();
    if (offset) *offset = get_word(vector * 4u);
    if (segment) *segment = get_word(vector * 4u + 2);
}

void pc_dos_set_vector(uint8_t vector, uint16_t segment, uint16_t offset)
{
    ready();
    put_word(vector * 4u, offset);
    put_word(vector * 4u + 2, segment);
}

void pc_mem_set_current_psp(uint16_t psp)
{
    ready().current_psp = psp;
}

void pc_mem_environment_changed(void)
{
    Memory& m = memory();
    // Before the first build there is nothing to refresh: build() writes the environment itself.
    if (m.built) write_environment(m);
}

// With keep_paragraphs 0, frees every block that psp owns. Otherwise it just trims the block
// holding the PSP and leaves the others owned: 100h cut to 40h frees BFh. A keep size at or above
// the block's size changes nothing.
void pc_mem_release_owner(uint16_t psp, uint16_t keep_paragraphs)
{
    ready();
    // Collected first, so that the chain is not rewritten while it is being walked.
    std::vector<Block> owned;
    walk([&](const Block& b) {
        if (b.owner == psp) owned.push_back(b);
        return true;
    });
    for (const Block& b : owned) {
        if (keep_paragraphs != 0 && b.data() == psp) {
            if (keep_paragraphs < b.size) split(b, keep_paragraphs, psp);
            continue;
        }
        if (keep_paragraphs == 0) write_block(b.mcb, b.signature, kPcMemOwnerFree, b.size);
    }
}

bool pc_mem_largest_free(uint16_t* segment, uint16_t* paragraphs)
{
    ready();
    if (!coalesce()) return false;
    Block best{};
    bool found = false;
    const bool whole = walk([&](const Block& b) {
        // Among equal sizes the lowest block wins; `!found` lets a block of size 0 count when
        // there is no larger one.
        if (b.owner == kPcMemOwnerFree && (!found || b.size > best.size)) {
            best = b;
            found = true;
        }
        return true;
    });
    if (!whole || !found) return false;
    *segment = best.data();
    *paragraphs = best.size;
    return true;
}

// Null selects the default setup. All contents, allocations and vectors are lost and the current
// PSP is the door's again, but the array is refilled in place, so plain pointers into it stay
// valid.
void pc_mem_reset(const pc_mem_setup* setup)
{
    build(setup != nullptr ? *setup : pc_mem_setup{});
}

uint16_t pc_mem_door_psp(void)
{
    return ready().door_psp;
}
