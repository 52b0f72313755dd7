// Expanded memory (LIM EMS, INT 67h) behind the device "EMMXXXX0": pages of 16 KB held
// in memory, seen through a 64 KB page frame at D000h of conventional memory
// (pc/memory.h). One function per EMM function the kit calls; each returns AH, the
// EMM's status (0 = done).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kPcEmsPageSize = 16384;
inline constexpr uint8_t kPcEmsPhysicalPages = 4;
inline constexpr uint16_t kPcEmsFrameSegment = 0xD000;
inline constexpr char kPcEmsDeviceName[] = "EMMXXXX0";

// EMM status codes.
inline constexpr uint8_t kPcEmsOk = 0x00;
inline constexpr uint8_t kPcEmsInternalError = 0x80;
inline constexpr uint8_t kPcEmsBusy = 0x82;
inline constexpr uint8_t kPcEmsBadHandle = 0x83;
inline constexpr uint8_t kPcEmsNoHandles = 0x85;
inline constexpr uint8_t kPcEmsTooManyPages = 0x87;
inline constexpr uint8_t kPcEmsNotEnoughPages = 0x88;
inline constexpr uint8_t kPcEmsZeroPages = 0x89;
inline constexpr uint8_t kPcEmsBadLogicalPage = 0x8A;
inline constexpr uint8_t kPcEmsBadPhysicalPage = 0x8B;
inline constexpr uint8_t kPcEmsBadMapArea = 0xA3;

uint8_t pc_ems_status(void);                                              // 40h
uint8_t pc_ems_get_frame(uint16_t* segment);                              // 41h: BX
uint8_t pc_ems_page_counts(uint16_t* unallocated, uint16_t* total);       // 42h: BX, DX
uint8_t pc_ems_allocate(uint16_t pages, uint16_t* handle);                // 43h: BX pages, DX
uint8_t pc_ems_map(uint8_t physical, uint16_t logical, uint16_t handle);  // 44h: AL, BX, DX
uint8_t pc_ems_release(uint16_t handle);                                  // 45h: DX
uint8_t pc_ems_version(uint8_t* version);                                 // 46h: AL, BCD (32h = 3.2)
uint8_t pc_ems_save_map(uint8_t* area);                                   // 4E00h: ES:DI
uint8_t pc_ems_restore_map(const uint8_t* area);                          // 4E01h: DS:SI
uint8_t pc_ems_map_area_size(uint8_t* size);                              // 4E03h: AL

// Whether the driver (and its device) is there; its frame segment.
bool pc_ems_frame(uint16_t* segment);
// The page mapped at a physical page of the frame, or null.
uint8_t* pc_ems_frame_page(uint8_t physical);

// ---- For tests ------------------------------------------------------------------------
struct pc_ems_setup {
    bool installed = true;
    uint16_t pages = 256;    // 4 MB
    uint8_t version = 0x40;  // 4.0
};
void pc_ems_reset(const pc_ems_setup* setup);  // null: the defaults
// The next `times` calls of function 44h or 45h answer "busy" (82h).
void pc_ems_set_busy(uint8_t function, uint32_t times);
// The call of `function` (40h..4Eh) after `calls` more calls answers `status` once.
void pc_ems_fail_call(uint8_t function, uint32_t calls, uint8_t status);
struct pc_ems_call {
    uint8_t function;
    uint16_t arg;  // 43h pages, 44h logical page, 45h handle
    uint8_t status;
};
size_t pc_ems_trace_count(void);
pc_ems_call pc_ems_trace_at(size_t index);
void pc_ems_trace_clear(void);
// A logical page's bytes (null when the handle or page does not exist).
const uint8_t* pc_ems_page_data(uint16_t handle, uint16_t logical);
size_t pc_ems_open_handles(void);
