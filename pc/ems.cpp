// The expanded memory manager: handles owning pages of 16 KB, four physical pages in
// the frame, and a page map that can be saved and put back.
#include "pc/ems.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Page = std::array<uint8_t, kPcEmsPageSize>;

// Handle 0 can stand for an empty slot because pc_ems_allocate skips that number. The struct holds
// numbers rather than a pointer, so the page is looked up again at each use and a stale mapping
// reads as null.
struct Mapping {
    uint16_t handle = 0;  // 0: nothing mapped
    uint16_t logical = 0;
};

struct Injected {
    uint8_t function;
    uint32_t calls;
    uint8_t status;
};

// All state sits in one object, so pc_ems_reset can put everything back by assigning a fresh one.
struct Ems {
    pc_ems_setup setup;
    std::map<uint16_t, std::vector<Page>> handles;
    uint16_t next_handle = 1;
    std::array<Mapping, kPcEmsPhysicalPages> frame{};
    uint32_t busy_map = 0;
    uint32_t busy_release = 0;
    std::vector<Injected> failures;
    std::vector<pc_ems_call> trace;
};

Ems& ems()
{
    // Allocated and left alive on purpose: no destructor runs at exit, so code that runs during
    // shutdown can still call in here.
    static Ems& e = *new Ems;
    return e;
}

uint16_t allocated_pages()
{
    // The sum fits 16 bits because pc_ems_allocate refuses a request that would take it past
    // setup.pages, itself a uint16_t.
    size_t n = 0;
    for (const auto& h : ems().handles) n += h.second.size();
    return static_cast<uint16_t>(n);
}

// The answer for a call: an injected failure or busy, else the function's own.
uint8_t injected(uint8_t function)
{
    Ems& e = ems();
    for (size_t i = 0; i < e.failures.size(); ++i) {
        if (e.failures[i].function != function) continue;
        // With calls = 2, the first two calls of the function count down to 0 and go on, and the
        // third returns the status and removes the entry. Several entries for one function count
        // down side by side, but an entry that fires ends the loop, so those after it do not count
        // that call.
        if (e.failures[i].calls > 0) {
            --e.failures[i].calls;
            continue;
        }
        const uint8_t status = e.failures[i].status;
        e.failures.erase(e.failures.begin() + static_cast<long>(i));
        return status;
    }
    // clang-format off
    uint32_t* busy = function == 0x44 ? &e.busy_map : function == 0x45 ? &e.busy_release : nullptr;
    // clang-format on
    if (busy != nullptr && *busy > 0) {
        // Reached when no injected failure fired, so a call that fails by injection leaves the
        // busy count as it was.
        --*busy;
        return kPcEmsBusy;
    }
    return kPcEmsOk;
}

// One EMM call: refused when no manager is there or a test asked for a failure, else
// body() gives the status; every call is traced.
template <typename Body>
uint8_t call(uint8_t function, uint16_t arg, Body body)
{
    Ems& e = ems();
    // Without a manager the injected failures and busy counts are not consulted, and so not used
    // up.
    uint8_t status = e.setup.installed ? injected(function) : kPcEmsInternalError;
    if (status == kPcEmsOk) status = body();
    // Recorded after body() so that the entry holds the final status. Past 65536 entries calls
    // still work but go unrecorded.
    if (e.trace.size() < 65536) e.trace.push_back({function, arg, status});
    return status;
}

// The bytes of a handle's logical page, or null when the handle or the page does not exist.
uint8_t* page_bytes(uint16_t handle, uint16_t logical)
{
    // The pointer aims into the handle's own storage. Later allocations do not move it, since a
    // map keeps its nodes in place and a page vector is not resized after allocation, but a
    // release or reset ends its life.
    auto h = ems().handles.find(handle);
    if (h == ems().handles.end() || logical >= h->second.size()) return nullptr;
    return h->second[logical].data();
}

constexpr uint8_t kMapSignature[2] = {'E', 'M'};
// Two signature bytes and four for each physical page: 2 + 4 * 4 = 18. Save and restore both rely
// on this layout.
constexpr uint8_t kMapAreaSize = 2 + kPcEmsPhysicalPages * 4;

}  // namespace

uint8_t pc_ems_status(void)
{
    return call(0x40, 0, [] { return kPcEmsOk; });
}

uint8_t pc_ems_get_frame(uint16_t* segment)
{
    return call(0x41, 0, [&] {
        *segment = kPcEmsFrameSegment;
        return kPcEmsOk;
    });
}

uint8_t pc_ems_page_counts(uint16_t* unallocated, uint16_t* total)
{
    return call(0x42, 0, [&] {
        *total = ems().setup.pages;
        *unallocated = static_cast<uint16_t>(ems().setup.pages - allocated_pages());
        return kPcEmsOk;
    });
}

uint8_t pc_ems_allocate(uint16_t pages, uint16_t* handle)
{
    return call(0x43, pages, [&] {
        Ems& e = ems();
        if (pages == 0) return kPcEmsZeroPages;
        // Tested before the free count to tell two refusals apart. With 256 pages and 200 in use,
        // a request for 300 gets 87h, as it could not be met even when all are free, while one for
        // 100 gets 88h.
        if (pages > e.setup.pages) return kPcEmsTooManyPages;
        if (pages > e.setup.pages - allocated_pages()) return kPcEmsNotEnoughPages;
        // This limit also guarantees that the search below finds an unused number. The counter
        // runs on, so a released number is not handed out again until the counter has wrapped past
        // 65535.
        if (e.handles.size() >= 254) return kPcEmsNoHandles;
        while (e.handles.count(e.next_handle) || e.next_handle == 0) ++e.next_handle;
        *handle = e.next_handle++;
        e.handles[*handle].assign(pages, Page{});
        return kPcEmsOk;
    });
}

uint8_t pc_ems_map(uint8_t physical, uint16_t logical, uint16_t handle)
{
    return call(0x44, logical, [&] {
        Ems& e = ems();
        // The handle is checked first, so even an unmap needs one that exists.
        auto h = e.handles.find(handle);
        if (h == e.handles.end()) return kPcEmsBadHandle;
        if (physical >= kPcEmsPhysicalPages) return kPcEmsBadPhysicalPage;
        // Must come before the range check, which would refuse FFFFh as a bad logical page.
        if (logical == 0xFFFF) {  // 4.0: unmap
            e.frame[physical] = Mapping{};
            return kPcEmsOk;
        }
        if (logical >= h->second.size()) return kPcEmsBadLogicalPage;
        e.frame[physical] = Mapping{handle, logical};
        return kPcEmsOk;
    });
}

uint8_t pc_ems_release(uint16_t handle)
{
    return call(0x45, handle, [&] {
        Ems& e = ems();
        if (e.handles.erase(handle) == 0) return kPcEmsBadHandle;
        // Mappings left behind would show another owner's page once the handle number came round
        // again.
        for (Mapping& m : e.frame)
            if (m.handle == handle) m = Mapping{};
        return kPcEmsOk;
    });
}

uint8_t pc_ems_version(uint8_t* version)
{
    return call(0x46, 0, [&] {
        *version = ems().setup.version;
        return kPcEmsOk;
    });
}

uint8_t pc_ems_save_map(uint8_t* area)
{
    return call(0x4E, 0x00, [&] {
        std::memcpy(area, kMapSignature, 2);
        for (size_t i = 0; i < kPcEmsPhysicalPages; ++i) {
            const Mapping& m = ems().frame[i];
            uint8_t* p = area + 2 + i * 4;
            // Written low byte first whatever the host's byte order: handle 0102h is stored as 02
            // 01.
            p[0] = static_cast<uint8_t>(m.handle);
            p[1] = static_cast<uint8_t>(m.handle >> 8);
            p[2] = static_cast<uint8_t>(m.logical);
            p[3] = static_cast<uint8_t>(m.logical >> 8);
        }
        return kPcEmsOk;
    });
}

uint8_t pc_ems_restore_map(const uint8_t* area)
{
    return call(0x4E, 0x01, [&] {
        // Checked before anything changes, so a refused area leaves the current mapping as it was.
        if (std::memcmp(area, kMapSignature, 2) != 0) return kPcEmsBadMapArea;
        // Built aside and assigned whole at the end. An empty saved slot has handle 0, which no
        // allocation owns, so the lookup below gives null and it stays empty.
        std::array<Mapping, kPcEmsPhysicalPages> frame{};
        for (size_t i = 0; i < kPcEmsPhysicalPages; ++i) {
            const uint8_t* p = area + 2 + i * 4;
            Mapping m{static_cast<uint16_t>(p[0] | (p[1] << 8)), static_cast<uint16_t>(p[2] | (p[3] << 8))};
            // A page released since the map was saved is no longer mapped.
            frame[i] = page_bytes(m.handle, m.logical) != nullptr ? m : Mapping{};
        }
        ems().frame = frame;
        return kPcEmsOk;
    });
}

uint8_t pc_ems_map_area_size(uint8_t* size)
{
    return call(0x4E, 0x03, [&] {
        *size = kMapAreaSize;
        return kPcEmsOk;
    });
}

bool pc_ems_frame(uint16_t* segment)
{
    // Goes around call(), so asking leaves no trace entry and uses up no injected failure.
    if (!ems().setup.installed) return false;
    *segment = kPcEmsFrameSegment;
    return true;
}

uint8_t* pc_ems_frame_page(uint8_t physical)
{
    if (physical >= kPcEmsPhysicalPages) return nullptr;
    const Mapping& m = ems().frame[physical];
    return m.handle != 0 ? page_bytes(m.handle, m.logical) : nullptr;
}

void pc_ems_reset(const pc_ems_setup* setup)
{
    Ems& e = ems();
    // Handles, pages, mappings, pending failures and the trace all go, and page pointers given out
    // earlier become invalid.
    e = Ems{};
    if (setup != nullptr) e.setup = *setup;
}

void pc_ems_set_busy(uint8_t function, uint32_t times)
{
    // Sets the count rather than adding to it; other function numbers are ignored.
    if (function == 0x44) ems().busy_map = times;
    if (function == 0x45) ems().busy_release = times;
}

void pc_ems_fail_call(uint8_t function, uint32_t calls, uint8_t status)
{
    ems().failures.push_back({function, calls, status});
}

size_t pc_ems_trace_count(void) { return ems().trace.size(); }
// An index past the end throws std::out_of_range.
pc_ems_call pc_ems_trace_at(size_t index) { return ems().trace.at(index); }
void pc_ems_trace_clear(void) { ems().trace.clear(); }

const uint8_t* pc_ems_page_data(uint16_t handle, uint16_t logical)
{
    return page_bytes(handle, logical);
}

size_t pc_ems_open_handles(void) { return ems().handles.size(); }
