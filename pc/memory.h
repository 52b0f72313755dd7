// Conventional memory: the PC's first megabyte as real bytes. It holds the interrupt
// vector table at 0000:0000, the DOS memory control block chain, the door's
// environment block and its PSP with the program image, and the EMS page frame at
// D000h (pc/ems.h). The door itself runs natively; the image is what the swap engine
// moves out and back, so its bytes are the model's, not the program's.
//
// Layout at start (segments): the chain begins at kPcMemFirstBlock with the door's
// environment block (a 32 KB block, as a command processor started with a large
// environment gives), then the door's PSP block, then one free block to A000h.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kPcMemSize = 0x100000;      // the real-mode address space
inline constexpr uint16_t kPcMemTop = 0xA000;         // conventional memory ends at 640 KB
inline constexpr uint16_t kPcMemFirstBlock = 0x0A00;  // the first memory control block
inline constexpr uint16_t kPcMemEnvironmentParagraphs = 0x0802;
inline constexpr uint16_t kPcMemOwnerFree = 0x0000;
inline constexpr uint16_t kPcMemOwnerDos = 0x0008;

// DOS error codes of the memory services.
inline constexpr uint16_t kPcDosMcbDestroyed = 7;
inline constexpr uint16_t kPcDosNoMemory = 8;
inline constexpr uint16_t kPcDosBadBlock = 9;

// A memory control block: signature 'M' (more follow) or 'Z' (the last), the owner's
// PSP (0 free), the size in paragraphs (not counting the block's own paragraph).
inline constexpr uint8_t kPcMcbMore = 'M';
inline constexpr uint8_t kPcMcbLast = 'Z';
inline constexpr uint16_t kPcMcbOwnerOffset = 1;
inline constexpr uint16_t kPcMcbSizeOffset = 3;

// Linear address of segment:offset.
constexpr uint32_t pc_mem_address(uint16_t segment, uint16_t offset)
{
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

// The bytes at [address, address + length) when they are one piece of memory (inside
// the megabyte, and inside one 16 KB page of the EMS frame); null otherwise.
uint8_t* pc_mem_linear(uint32_t address, size_t length);
uint8_t pc_mem_byte(uint16_t segment, uint16_t offset);
void pc_mem_set_byte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t pc_mem_word(uint16_t segment, uint16_t offset);
void pc_mem_set_word(uint16_t segment, uint16_t offset, uint16_t value);
// Copies in pieces the EMS frame allows; false when a range leaves the megabyte.
bool pc_mem_read(uint32_t address, void* out, size_t length);
bool pc_mem_write(uint32_t address, const void* in, size_t length);
bool pc_mem_move(uint32_t to, uint32_t from, size_t length);

// ---- DOS services ---------------------------------------------------------------------
// INT 21h 62h: the current PSP (the door's, or a running child's).
uint16_t pc_dos_get_psp(void);
// INT 21h 48h: allocate paragraphs for the current PSP; 0, or kPcDosNoMemory with the
// largest free block in *largest, or kPcDosMcbDestroyed.
uint16_t pc_dos_allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* largest);
// INT 21h 49h: free the block at segment; 0, kPcDosBadBlock or kPcDosMcbDestroyed.
uint16_t pc_dos_free(uint16_t segment);
// INT 21h 4Ah: resize the block at segment, taking in the free blocks after it;
// 0, kPcDosNoMemory (the most it can have in *largest), kPcDosBadBlock, kPcDosMcbDestroyed.
uint16_t pc_dos_resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest);
// INT 21h 35h / 25h: interrupt vectors in the table at 0000:0000, as segment:offset. The
// same vectors as the handler form of these calls (pc/pic.h) reads and writes.
void pc_dos_get_vector(uint8_t vector, uint16_t* segment, uint16_t* offset);
void pc_dos_set_vector(uint8_t vector, uint16_t segment, uint16_t offset);

// ---- For EXEC and the environment -------------------------------------------------------
// Makes a PSP the current one (EXEC while a child runs) and back.
void pc_mem_set_current_psp(uint16_t psp);
// The DOS environment changed: the door's environment block is written again.
void pc_mem_environment_changed(void);
// Frees every block a PSP owns (a child that ended); keeps its PSP block, cut to
// keep_paragraphs, when that is not 0 (a child that stayed resident).
void pc_mem_release_owner(uint16_t psp, uint16_t keep_paragraphs);
// The largest free block (its data segment and size); false when the chain is broken.
bool pc_mem_largest_free(uint16_t* segment, uint16_t* paragraphs);

// ---- For tests ------------------------------------------------------------------------
struct pc_mem_setup {
    uint16_t program_paragraphs = 0x2400;  // the door's PSP block: PSP and 144 KB image
    uint16_t foreign_paragraphs = 0;       // a block of another owner at the top of memory
};
// Builds the memory afresh (null: the defaults). Also done on first use.
void pc_mem_reset(const pc_mem_setup* setup);
// The door's PSP segment.
uint16_t pc_mem_door_psp(void);
