// The swap engine on the virtual PC: the image out to EMS or a swap file and back byte
// for byte, the stub and the memory picture while the child runs, the vectors, and
// every way a swap can fail.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/personality/ptstat.h"
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "kit/spawn/ptspawn.h"
#include "kit/spawn/ptswap.h"
#include "pc/dosfile.h"
#include "pc/env.h"
#include "pc/idle.h"
#include "pc/pic.h"
#include "support/spawn_fixture.h"

namespace fs = std::filesystem;

namespace {

// Each test starts the child tool.exe through the spawn call and looks at the virtual PC from
// inside it. Before the call a test saves the door's image and sets up memory, EMS, vectors or a
// failure; g_child_body then runs in the child's place, where the stub, the memory blocks and the
// swapped data can be read. After the return the test compares the image and checks that no swap
// file or EMS handle is left. The child bodies capture nothing, so data reaches them and comes
// back through the namespace variables and static locals.
const char *const kArgs[] = {"tool.exe", nullptr};
const char *const kSmallEnv[] = {"A=1", nullptr};   // a copy of 5 bytes: 2 paragraphs

// The default environment fixes the size of the copy behind the stub; the tests that expect a
// resident size of 52h paragraphs rely on it.
INT16 Spawn(const char *const *apszEnv = kSmallEnv)
{
    return pt_spawnvpe(0, "tool.exe", kArgs, apszEnv);
}

uint16_t Psp() { return pc_mem_door_psp(); }

// Reads from the program's own segment, where the stub lies while the child runs. The length is
// fixed, so NUL bytes stay in the result and a caller that wants a C string has to cut it.
std::string StubText(uint16_t offset, size_t length)
{
    std::string s(length, '\0');
    pc_mem_read(pc_mem_address(Psp(), offset), s.data(), length);
    return s;
}

// Binary mode keeps every byte as it is. A file that can't be opened gives an empty string, which
// the size check after the spawn then catches.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SwapTest : public SpawnSession {
protected:
    // This override replaces the base class's SetUp, so it has to call it, and does so before it
    // makes the file the spawn looks for.
    void SetUp() override
    {
        SpawnSession::SetUp();
        MakeFile("tool.exe");
    }
};

// Filled by a test or its child body and compared after the spawn. They outlive a test, so a test
// that collects swapped bytes clears g_swapped first.
std::vector<uint8_t> g_image;
uint16_t g_handle;
std::vector<uint8_t> g_swapped;

}   // namespace

TEST_F(SwapTest, MeasuresTheProgramAndTheMemoryAboveIt)
{
    DWORD dwSwap = 0, dwTotal = 0;
    ASSERT_EQ(_xsize(Psp(), &dwSwap, &dwTotal), 0);
    // The program's block has 2400h paragraphs, and the first 10h, the PSP, are not part of what
    // is swapped: 23F0h x 16 = 147,200 bytes.
    EXPECT_EQ(dwSwap, (0x2400u - 0x10) * 16);
    EXPECT_EQ(dwTotal, (uint32_t)(kPcMemTop - Psp()) * 16);

    // A signature that is neither 'M' nor 'Z' breaks the chain.
    pc_mem_set_byte(static_cast<uint16_t>(Psp() + 0x2400), 0, 'X');
    // The damaged byte is the signature of the block header right after the program's, at PSP +
    // 2400h. The spawn must notice it before it moves anything, so no child runs.
    EXPECT_EQ(_xsize(Psp(), &dwSwap, &dwTotal), 7);
    EXPECT_EQ(Spawn(), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(g_children.empty());
}

struct MediumCase {
    const char *name;
    // True turns EMS off through pt_swapping_noems, so that the image goes to a file.
    bool disk;
};

class SwapMedium : public SwapTest, public ::testing::WithParamInterface<MediumCase> {};

TEST_P(SwapMedium, ImageGoesOutAndComesBackByteForByte)
{
    pt_control.pt_swapping_noems = GetParam().disk;
    g_image = DoorImage();
    g_swapped.clear();
    // A lambda without captures can read a static local, but not an ordinary one. It is assigned
    // on a line of its own because an initializer would run for the first parameter only.
    static bool s_disk;
    s_disk = GetParam().disk;
    g_child_body = [] {
        // The stub sits over the image's start, and the program's block is cut to it.
        EXPECT_EQ(StubText(0x0100, 79).c_str(), std::string("tool.exe"));
        EXPECT_EQ(StubText(kPTStubMessage, 13), "spawn error\r\n");
        EXPECT_EQ(pc_mem_byte(Psp(), kPTStubIret), 0xCF);
        EXPECT_EQ(StubText(0x0500, 5), std::string("A=1\0\0", 5));
        // The EXEC block names the copied environment, the tail and the two FCBs.
        const uint16_t words[7] = {static_cast<uint16_t>(Psp() + 0x50), 0x014F, Psp(), 0x022C, Psp(),
                                   0x023C, Psp()};
        // The first word is a segment, the other six are offset and segment pairs. PSP + 50h is
        // the same place as offset 500h in the program's segment, where the environment copy was
        // just read.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(pc_mem_word(Psp(), static_cast<uint16_t>(0x021E + 2 * i)), words[i]) << i;
        // A count byte of 0 and the closing carriage return: kArgs has no arguments after the
        // program's name.
        EXPECT_EQ(StubText(0x014F, 2), std::string("\0\r", 2));
        // 5 bytes of environment + 51Bh = 520h, which is 52h paragraphs: 50h up to the copy and 2
        // for the copy itself.
        const uint16_t resident = (5 + 0x51B) / 16;
        EXPECT_EQ(pc_mem_word(static_cast<uint16_t>(Psp() - 1), kPcMcbSizeOffset), resident);
        // What went out is the image as it was.
        if (s_disk) {
            const std::string file = ReadFile(session_dir() + "/swp1");
            g_swapped.assign(file.begin(), file.end());
        } else {
            // The stub keeps the EMS handle at offset 260h. The loop below takes pages until the
            // handle has no more, so it needs no page count.
            const uint16_t handle = pc_mem_word(Psp(), 0x0260);
            for (uint16_t page = 0; const uint8_t *p = pc_ems_page_data(handle, page); ++page)
                g_swapped.insert(g_swapped.end(), p, p + kPcEmsPageSize);
        }
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    // EMS pages are whole 16K units, so more than the image may have gone out. This must hold
    // before std::equal, which reads as many bytes from g_swapped as g_image has.
    ASSERT_GE(g_swapped.size(), g_image.size());
    EXPECT_TRUE(std::equal(g_image.begin(), g_image.end(), g_swapped.begin()));
    EXPECT_EQ(DoorImage(), g_image);
    // The block was cut to the stub for the child; it has to have its full size again before the
    // door goes on.
    EXPECT_EQ(pc_mem_word(static_cast<uint16_t>(Psp() - 1), kPcMcbSizeOffset), 0x2400);
    EXPECT_FALSE(fs::exists(session_dir() + "/swp1"));
    EXPECT_EQ(pc_ems_open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Media, SwapMedium,
                         ::testing::Values(MediumCase{"Ems", false}, MediumCase{"Disk", true}),
                         [](const ::testing::TestParamInfo<MediumCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SwapTest, ExactMultipleOf16KUsesThatManyPagesWithAFullLastOne)
{
    // Program block, the copy's block header and its 2 paragraphs: 10h + 9 x 400h.
    pc_mem_setup setup;
    // 240Dh paragraphs, of which 23FDh are left after the PSP. One for the header and two for the
    // environment copy make 2400h, exactly nine pages of 400h paragraphs.
    setup.program_paragraphs = 0x10 + 9 * 0x400 - 3;
    pc_mem_reset(&setup);
    g_image = DoorImage();
    g_swapped.clear();
    g_child_body = [] {
        g_handle = pc_mem_word(Psp(), 0x0260);
        // Pages count from 0, so 8 is the ninth and last, and asking for page 9 must give null.
        const uint8_t *last = pc_ems_page_data(g_handle, 8);
        if (last != nullptr)
            g_swapped.assign(last, last + kPcEmsPageSize);
        EXPECT_EQ(pc_ems_page_data(g_handle, 9), nullptr);
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    int allocations = 0;
    // 43h is the EMS call that allocates pages. Rounding up a size that is already a multiple
    // would show here as a request for ten.
    for (size_t i = 0; i < pc_ems_trace_count(); ++i)
        if (pc_ems_trace_at(i).function == 0x43) {
            ++allocations;
            EXPECT_EQ(pc_ems_trace_at(i).arg, 9);
        }
    EXPECT_EQ(allocations, 1);
    // The last page ends with the environment copy: the whole page went out.
    ASSERT_EQ(g_swapped.size(), kPcEmsPageSize);
    // The image fills the last page except for 48 bytes: 16 of block header and 32 of environment
    // copy.
    EXPECT_TRUE(std::equal(g_image.end() - (kPcEmsPageSize - 48), g_image.end(), g_swapped.begin()));
    // The copy's two paragraphs are the last 32 bytes, and its text takes the first 5 of them.
    EXPECT_EQ(std::string(g_swapped.end() - 32, g_swapped.end() - 27), std::string("A=1\0\0", 5));
    EXPECT_EQ(DoorImage(), g_image);
}

struct NoEmsCase {
    const char *name;
    pc_ems_setup ems;
};

// No case sets pt_swapping_noems, so the engine itself has to find EMS unfit and turn to the file.
// Four pages hold 64K, while the image of 147,200 bytes needs nine.
class EmsUnusable : public SwapTest, public ::testing::WithParamInterface<NoEmsCase> {};

TEST_P(EmsUnusable, SwapGoesToAFile)
{
    pc_ems_reset(&GetParam().ems);
    g_image = DoorImage();
    static bool s_file;
    s_file = false;
    g_child_body = [] {
        // Looked up while the child runs, because the swap file is gone again once the spawn has
        // returned.
        s_file = fs::exists(session_dir() + "/swp1");
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    EXPECT_TRUE(s_file);
    EXPECT_EQ(DoorImage(), g_image);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmsUnusable,
                         ::testing::Values(NoEmsCase{"NotInstalled", {false, 256, 0x40}},
                                           NoEmsCase{"Version31", {true, 256, 0x31}},
                                           NoEmsCase{"TooFewPages", {true, 4, 0x40}}),
                         [](const ::testing::TestParamInfo<NoEmsCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(SwapTest, DoorsOwnPageMapIsBackAfterAnEmsSwap)
{
    uint16_t handle = 0;
    // The door has pages of its own in the frame, in crossed order, so that a map reset to some
    // default would not pass. Swapping maps other pages there and must put these back.
    ASSERT_EQ(pc_ems_allocate(2, &handle), kPcEmsOk);
    ASSERT_EQ(pc_ems_map(0, 1, handle), kPcEmsOk);
    ASSERT_EQ(pc_ems_map(3, 0, handle), kPcEmsOk);
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(pc_ems_frame_page(0), pc_ems_page_data(handle, 1));
    EXPECT_EQ(pc_ems_frame_page(3), pc_ems_page_data(handle, 0));
    // The one handle still open is the door's own; the swap's has been released.
    EXPECT_EQ(pc_ems_open_handles(), 1u);
}

TEST_F(SwapTest, BusyManagerIsAskedAgain)
{
    g_image = DoorImage();
    // 44h maps a page and 45h releases a handle. Giving up on the first would spoil the image, and
    // on the second would leave a handle open.
    pc_ems_set_busy(0x44, 3);
    pc_ems_set_busy(0x45, 2);
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(g_children.size(), 1u);
    EXPECT_EQ(DoorImage(), g_image);
    EXPECT_EQ(pc_ems_open_handles(), 0u);
}

TEST_F(SwapTest, VectorsPointAtTheStubsIretWhileTheChildRunsAndComeBack)
{
    const uint8_t vectors[] = {0x00, 0x01, 0x02, 0x03, 0x1B, 0x23, 0x1C};
    for (uint8_t v : vectors)
        pc_dos_set_vector(v, 0x4000, static_cast<uint16_t>(0x100 + v));
    // Kind 0 puts the timer vector in the table to be saved and restored, but not pointed at the
    // IRET. The child therefore sees the old address and may change it.
    ASSERT_EQ(addvect(0x1C, 0), 0);
    g_child_body = [] {
        for (uint8_t v : {0x00, 0x01, 0x02, 0x03, 0x1B, 0x23}) {
            uint16_t seg = 0, off = 0;
            pc_dos_get_vector(v, &seg, &off);
            EXPECT_EQ(seg, Psp()) << int(v);
            EXPECT_EQ(off, kPTStubIret) << int(v);
        }
        EXPECT_EQ(pc_mem_byte(Psp(), kPTStubIret), 0xCF);
        uint16_t seg = 0, off = 0;
        pc_dos_get_vector(0x1C, &seg, &off);
        EXPECT_EQ(seg, 0x4000);                    // kept as it was
        pc_dos_set_vector(0x1C, 0x1234, 0x5678);   // a child that takes the timer
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    for (uint8_t v : vectors) {
        uint16_t seg = 0, off = 0;
        pc_dos_get_vector(v, &seg, &off);
        EXPECT_EQ(seg, 0x4000) << int(v);
        EXPECT_EQ(off, 0x100 + v) << int(v);
    }
}

TEST_F(SwapTest, TheUARTHandlerIsAFarAddressTheSpawnKeepsAndGivesBack)
{
    tPortHandle h = nullptr;
    ASSERT_EQ(PTComAlloc(&h), kPTRCSuccess);
    PTComSetPreferredMethod(h, kComMethodUART);
    vline_attach(&line, 0);
    ASSERT_EQ(PTComOpen(h), kPTRCSuccess);
    // The test means nothing unless the port took the UART method, since that is what installs the
    // handler on 0Ch, the vector of IRQ 4.
    ASSERT_EQ(h->nMethod, kComMethodUART);
    static uint16_t s_seg, s_off;
    pc_dos_get_vector(0x0C, &s_seg, &s_off);   // the handler 25h installed, as ES:BX
    EXPECT_EQ(s_seg, kPcHandlerSegment);
    ASSERT_EQ(addvect(0x0C, kPTVectorFrozen), 0);
    g_child_body = [] {
        uint16_t seg = 0, off = 0;
        pc_dos_get_vector(0x0C, &seg, &off);
        EXPECT_EQ(seg, s_seg);
        EXPECT_EQ(off, s_off);
        pc_dos_set_vector(0x0C, 0x1234, 0x5678);   // a child that takes the line's IRQ
        // The address the child set belongs to no handler of the virtual PC, so the lookup gives
        // null until the spawn restores the vector.
        EXPECT_EQ(pc_dos_get_vector(0x0C), nullptr);
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(pc_dos_get_vector(0x0C), PTComUARTInterrupt);
    // What the caller types after the child reaches the door through the handler.
    vline_type(&line, "back");
    pc_dos_idle();
    char ach[8];
    WORD n = 0;
    PTComGetBuffer(h, reinterpret_cast<BYTE *>(ach), sizeof ach, &n);
    EXPECT_EQ(std::string(ach, n), "back");
    PTComClose(h);
    PTComFree(h);
}

TEST(SwapVectorTable, AddvectChecksItsArgumentsAndHasFourteenSlots)
{
    EXPECT_EQ(addvect(256, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(addvect(-1, 1), -1);
    EXPECT_EQ(addvect(0x10, 2), -1);
    EXPECT_EQ(errno, EINVAL);
    // The table starts with entries for 00h to 03h, 1Bh and 23h, which makes 23h index 5.
    EXPECT_EQ(addvect(0x23, 0), 0);   // changes the entry there, takes no slot
    EXPECT_EQ(aPTSwapVectors[5].btKind, 0);
    // 60h to 6Dh take the fourteen free slots, so 70h finds none.
    for (int v = 0x60; v < 0x60 + 14; ++v)
        EXPECT_EQ(addvect(v, 1), 0);
    EXPECT_EQ(addvect(0x70, 1), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(addvect(0x60, 0), 0);   // one already there can still change
}

TEST_F(SwapTest, WithoutSwappingAChildTooLargeFailsAndTheDoorGoesOn)
{
    g_image = DoorImage();
    // 7000h paragraphs are 448K, more than is free above the door but not more than is free once
    // the door is swapped out.
    pc_dos_set_child_paragraphs(0x7000);
    pt_control.pt_swapping_disable = TRUE;
    EXPECT_EQ(Spawn(), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(g_children.empty());
    EXPECT_EQ(DoorImage(), g_image);

    // Swapped out, the same child fits.
    pt_control.pt_swapping_disable = FALSE;
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(g_children.size(), 1u);
    EXPECT_EQ(DoorImage(), g_image);

    // Left in memory, a small child runs above the door and its image stays as it is.
    pc_dos_set_child_paragraphs(0x1000);
    pt_control.pt_swapping_disable = TRUE;
    // With the trace emptied here, a count of 0 afterwards shows that the EMS manager wasn't
    // called at all.
    pc_ems_trace_clear();
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(g_children.size(), 2u);
    EXPECT_EQ(pc_ems_trace_count(), 0u);
    EXPECT_EQ(DoorImage(), g_image);
}

TEST_F(SwapTest, MemoryTheChildNeedsFreeAnywayMeansNoSwap)
{
    g_image = DoorImage();
    // A global the engine reads on each spawn, so the test sets it back to 0 afterwards for the
    // tests that follow.
    _required = 64;
    pc_ems_trace_clear();
    g_child_body = [] {
        EXPECT_EQ(pc_mem_word(static_cast<uint16_t>(Psp() - 1), kPcMcbSizeOffset), 0x2400);
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    _required = 0;
    // Other EMS calls are allowed; only an allocation would mean that a swap was begun.
    for (size_t i = 0; i < pc_ems_trace_count(); ++i)
        EXPECT_NE(pc_ems_trace_at(i).function, 0x43);
    EXPECT_EQ(DoorImage(), g_image);
}

TEST_F(SwapTest, BlockOfAnotherOwnerAboveIsLeftInPlace)
{
    pc_mem_setup setup;
    setup.foreign_paragraphs = 0x800;
    pc_mem_reset(&setup);
    g_image = DoorImage();
    // The other owner's 800h paragraphs end at the top of memory and their header takes one more,
    // so the header lies 801h below it.
    const uint16_t foreign = static_cast<uint16_t>(kPcMemTop - 0x801);
    g_child_body = [] {
        // The free block after the stub ends where the other owner's begins.
        const uint16_t resident = (5 + 0x51B) / 16;
        // The program's header is at PSP - 1, so the next one follows its block at PSP + resident.
        // It must be 'M', as 'Z' would end the chain and hide the other owner's block.
        const uint16_t free_mcb = static_cast<uint16_t>(Psp() + resident);
        EXPECT_EQ(pc_mem_byte(free_mcb, 0), 'M');
        return pc_dos_child{};
    };
    EXPECT_EQ(Spawn(), 0);
    EXPECT_EQ(pc_mem_byte(foreign, 0), 'Z');
    EXPECT_EQ(pc_mem_word(foreign, kPcMcbOwnerOffset), kPcMemOwnerDos);
    EXPECT_EQ(pc_mem_word(foreign, kPcMcbSizeOffset), 0x800);
    EXPECT_EQ(DoorImage(), g_image);
    DWORD dwSwap = 0, dwTotal = 0;
    EXPECT_EQ(_xsize(Psp(), &dwSwap, &dwTotal), 0);
    EXPECT_EQ(dwTotal, (uint32_t)(foreign - Psp()) * 16);
}

struct SwapOutFailure {
    const char *name;
    bool disk;
};

class SwapOutFails : public SwapTest, public ::testing::WithParamInterface<SwapOutFailure> {};

TEST_P(SwapOutFails, ProgramStaysWholeAndNothingIsLeftBehind)
{
    g_image = DoorImage();
    pt_control.pt_swapping_noems = GetParam().disk;
    // The file breaks off at 100,000 of the image's 147,200 bytes. In the other case a mapping
    // call fails with status 80h.
    if (GetParam().disk)
        pc_dos_limit_file_writes(100000);
    else
        pc_ems_fail_call(0x44, 3, 0x80);
    EXPECT_EQ(Spawn(), -1);
    EXPECT_EQ(errno, EACCES);
    // Lifted before the last spawn, which uses the same medium and would fail again otherwise.
    pc_dos_limit_file_writes(-1);
    EXPECT_TRUE(g_children.empty());
    EXPECT_EQ(DoorImage(), g_image);
    EXPECT_EQ(pc_ems_open_handles(), 0u);
    EXPECT_FALSE(fs::exists(session_dir() + "/swp1"));
    EXPECT_EQ(Spawn(), 0);   // and the next one works
}

INSTANTIATE_TEST_SUITE_P(Media, SwapOutFails,
                         ::testing::Values(SwapOutFailure{"EmsMapping", false},
                                           SwapOutFailure{"DiskFull", true}),
                         [](const ::testing::TestParamInfo<SwapOutFailure> &info) {
                             return std::string(info.param.name);
                         });

struct ReadBackFailure {
    const char *name;
    bool disk;
    // Null stands for a child that stays resident, which keeps the memory the image has to return
    // to.
    void (*arrange)(void);   // what makes the read-back fail, set up inside the child
};

class ReadBackFails : public SwapTest, public ::testing::WithParamInterface<ReadBackFailure> {};

TEST_P(ReadBackFails, DoorEndsWithSpawnErrorAndExitCode1)
{
    const ReadBackFailure &c = GetParam();
    pt_control.pt_swapping_noems = c.disk;
    static void (*s_arrange)(void);
    s_arrange = c.arrange;
    // clang-format off
    const SessionChild ended = session_run_child([] {
        g_child_body = [] {
            if (s_arrange == nullptr)
                return pc_dos_child{0, 3, 0, 0x100};   // stays resident above the stub
            // Arranged from inside the child, when the image is already out, so that only the way
            // back meets the failure.
            s_arrange();
            return pc_dos_child{};
        };
        Spawn();
    }, true);
    // clang-format on
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_NE(ended.out.find("spawn error\r\n"), std::string::npos) << ended.out;
    EXPECT_FALSE(fs::exists(session_dir() + "/swp1"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReadBackFails,
    ::testing::Values(
        ReadBackFailure{"ResidentChildEms", false, nullptr},
        ReadBackFailure{"ResidentChildDisk", true, nullptr},
        ReadBackFailure{"EmsMapping", false, [] { pc_ems_fail_call(0x44, 0, 0x80); }},
        ReadBackFailure{"DiskRead", true, [] { pc_dos_limit_file_reads(1000); }}),
    [](const ::testing::TestParamInfo<ReadBackFailure> &info) { return std::string(info.param.name); });
