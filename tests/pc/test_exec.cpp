// The PC behind spawning: conventional memory and its block chain, expanded memory,
// DOS handles and the EMS device, FCB parsing, EXEC with a fake child, and a real child
// process on the host.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/dosfile.h"
#include "pc/ems.h"
#include "pc/env.h"
#include "pc/exec.h"
#include "pc/host/exec.h"
#include "pc/memory.h"
#include "support/vpc_plat.h"

namespace {

// Runs the simulated PC's memory, expanded memory, file handles and program start against each
// other. Most tests use this fixture, which lays out fresh conventional and expanded memory, so a
// damaged block chain or a removed EMS manager does not carry over. The exec tests first swap in a
// recording runner that looks at the child's memory while it is loaded, then start real shells on
// the host. Table-driven tests cover FCB parsing, command tails and the choice of COMSPEC, the
// last needing no memory set up.
class MemoryTest : public VpcPlatTest {
protected:
    void SetUp() override
    {
        VpcPlatTest::SetUp();
        pc_mem_reset(nullptr);
        pc_ems_reset(nullptr);
    }
};

uint16_t BlockSize(uint16_t segment)
{
    // A block's header fills the one paragraph just below it, so the header is found at segment -
    // 1. The cast brings the int result back to 16 bits.
    return pc_mem_word(static_cast<uint16_t>(segment - 1), kPcMcbSizeOffset);
}

uint16_t BlockOwner(uint16_t segment)
{
    return pc_mem_word(static_cast<uint16_t>(segment - 1), kPcMcbOwnerOffset);
}

// Builds a DOS command tail: a count byte, the text, then a carriage return that the count leaves
// out. " /c exit" gives a count of 8 in a vector of 10 bytes. The count is a single byte, so the
// text must stay below 256 characters.
std::vector<uint8_t> Tail(const std::string &text)
{
    std::vector<uint8_t> tail(text.size() + 2);
    tail[0] = static_cast<uint8_t>(text.size());
    std::memcpy(tail.data() + 1, text.data(), text.size());
    tail.back() = 0x0D;
    return tail;
}

}   // namespace

TEST_F(MemoryTest, DoorStartsWithItsEnvironmentPspAndOneFreeBlock)
{
    const uint16_t psp = pc_mem_door_psp();
    EXPECT_EQ(pc_dos_get_psp(), psp);
    // The PSP begins with the INT 20h instruction, whose first byte is 0xCD.
    EXPECT_EQ(pc_mem_byte(psp, 0), 0xCD);
    // Offset 0x2C of the PSP holds the segment of the program's environment.
    const uint16_t environment = pc_mem_word(psp, 0x2C);
    EXPECT_EQ(BlockOwner(environment), psp);
    EXPECT_EQ(BlockOwner(psp), psp);
    EXPECT_EQ(BlockSize(psp), 0x2400);
    uint16_t segment = 0, paragraphs = 0;
    ASSERT_TRUE(pc_mem_largest_free(&segment, &paragraphs));
    // The door's block ends at psp + 0x2400, the free block's header takes that paragraph, and the
    // usable part starts one further on.
    EXPECT_EQ(segment, psp + 0x2400 + 1);
    EXPECT_EQ(segment + paragraphs, kPcMemTop);

    // The environment holds the host's strings, COMSPEC among them, and follows changes.
    pc_dos_setenv("PORTICO_MEMORY_TEST", "yes");
    // The search covers a fixed 32 KB from the start of the environment, so the string is found
    // wherever the variables happen to lie.
    std::string block(32768, '\0');
    pc_mem_read(pc_mem_address(environment, 0), block.data(), block.size());
    // The length 24 takes in the closing zero, so a longer value that only starts with "yes" would
    // not match.
    EXPECT_NE(block.find(std::string("PORTICO_MEMORY_TEST=yes\0", 24)), std::string::npos);
    EXPECT_NE(block.find("COMSPEC="), std::string::npos);
}

TEST_F(MemoryTest, AllocateFreeAndResizeWorkOnTheChain)
{
    uint16_t a = 0, b = 0, largest = 0;
    ASSERT_EQ(pc_dos_allocate(0x100, &a, &largest), 0);
    ASSERT_EQ(pc_dos_allocate(0x200, &b, &largest), 0);
    // 0x100 paragraphs for the first block and one for the header of the second.
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(BlockOwner(a), pc_mem_door_psp());

    // Growing into a used block fails and says how far it could go.
    EXPECT_EQ(pc_dos_resize(a, 0x180, &largest), kPcDosNoMemory);
    // A failed resize reports the largest size possible in place, here the present one because b
    // follows directly, and leaves the block as it was.
    EXPECT_EQ(largest, 0x100);
    EXPECT_EQ(BlockSize(a), 0x100);
    // Freed, the next block is taken in; shrinking leaves a free block behind.
    EXPECT_EQ(pc_dos_free(b), 0);
    // With b free, the room from a is 0x100 + 1 + 0x200 paragraphs, the header between them
    // included, which is enough for 0x180.
    EXPECT_EQ(pc_dos_resize(a, 0x180, &largest), 0);
    EXPECT_EQ(BlockSize(a), 0x180);
    EXPECT_EQ(pc_dos_resize(a, 0x80, &largest), 0);
    // Cutting a to 0x80 puts a new header at a + 0x80, so the free block itself begins at a +
    // 0x81.
    EXPECT_EQ(BlockOwner(static_cast<uint16_t>(a + 0x80 + 1)), kPcMemOwnerFree);

    // More than there is: the largest free block comes back.
    uint16_t c = 0;
    // 0xF000 paragraphs is 960 KB, more than conventional memory can hold.
    EXPECT_EQ(pc_dos_allocate(0xF000, &c, &largest), kPcDosNoMemory);
    uint16_t segment = 0, paragraphs = 0;
    ASSERT_TRUE(pc_mem_largest_free(&segment, &paragraphs));
    EXPECT_EQ(largest, paragraphs);

    EXPECT_EQ(pc_dos_free(0x0001), kPcDosBadBlock);
    // Overwrites the signature byte in the header after a. The next allocation walks the chain,
    // meets it and reports the damage, so this has to come last in the test.
    pc_mem_set_byte(static_cast<uint16_t>(a + 0x80), 0, 'X');
    EXPECT_EQ(pc_dos_allocate(0x10, &c, &largest), kPcDosMcbDestroyed);
}

TEST_F(MemoryTest, ExpandedMemoryPagesAreSeenThroughTheFrame)
{
    uint8_t version = 0;
    EXPECT_EQ(pc_ems_status(), kPcEmsOk);
    EXPECT_EQ(pc_ems_version(&version), kPcEmsOk);
    // The version is packed decimal: 0x40 stands for 4.0.
    EXPECT_EQ(version, 0x40);
    uint16_t frame = 0, handle = 0, free_pages = 0, total = 0;
    EXPECT_EQ(pc_ems_get_frame(&frame), kPcEmsOk);
    EXPECT_EQ(frame, 0xD000);
    EXPECT_EQ(pc_ems_allocate(3, &handle), kPcEmsOk);
    EXPECT_EQ(pc_ems_page_counts(&free_pages, &total), kPcEmsOk);
    EXPECT_EQ(total - free_pages, 3);

    // A write to physical page 1 lands in the logical page mapped there.
    ASSERT_EQ(pc_ems_map(1, 2, handle), kPcEmsOk);
    // The frame's physical pages lie one after another, so page 1 starts one page size above the
    // frame.
    const uint32_t page1 = pc_mem_address(frame, 0) + kPcEmsPageSize;
    ASSERT_TRUE(pc_mem_write(page1 + 10, "swap", 4));
    EXPECT_EQ(std::memcmp(pc_ems_page_data(handle, 2) + 10, "swap", 4), 0);
    // One pointer never spans two physical pages; copies are split where they meet.
    EXPECT_EQ(pc_mem_linear(page1 - 2, 4), nullptr);
    // Page 0 must be mapped too before the write below can place its first half.
    ASSERT_EQ(pc_ems_map(0, 0, handle), kPcEmsOk);
    ASSERT_TRUE(pc_mem_write(page1 - 2, "edge", 4));
    EXPECT_EQ(std::memcmp(pc_ems_page_data(handle, 0) + kPcEmsPageSize - 2, "ed", 2), 0);
    EXPECT_EQ(std::memcmp(pc_ems_page_data(handle, 2), "ge", 2), 0);

    // The page map goes out and back; a damaged save area is refused.
    uint8_t size = 0;
    EXPECT_EQ(pc_ems_map_area_size(&size), kPcEmsOk);
    std::vector<uint8_t> area(size);
    EXPECT_EQ(pc_ems_save_map(area.data()), kPcEmsOk);
    ASSERT_EQ(pc_ems_map(1, 0, handle), kPcEmsOk);
    EXPECT_EQ(pc_ems_restore_map(area.data()), kPcEmsOk);
    // The save was made while page 1 showed logical page 2, so the restore has to undo the mapping
    // to logical page 0.
    EXPECT_EQ(pc_ems_frame_page(1), pc_ems_page_data(handle, 2));
    area[0] ^= 0xFF;
    EXPECT_EQ(pc_ems_restore_map(area.data()), kPcEmsBadMapArea);

    // Three pages were allocated, numbered 0 to 2, so 3 is the first one out of range; for
    // physical pages it is 4.
    EXPECT_EQ(pc_ems_map(0, 3, handle), kPcEmsBadLogicalPage);
    EXPECT_EQ(pc_ems_map(4, 0, handle), kPcEmsBadPhysicalPage);
    EXPECT_EQ(pc_ems_allocate(0, &handle), kPcEmsZeroPages);
    EXPECT_EQ(pc_ems_allocate(257, &handle), kPcEmsTooManyPages);
    // 254 is within the total but more than is left while three pages are held, whereas 257 is
    // beyond the total. These refused calls must not alter handle, as it is released just below.
    EXPECT_EQ(pc_ems_allocate(254, &handle), kPcEmsNotEnoughPages);
    EXPECT_EQ(pc_ems_release(handle), kPcEmsOk);
    EXPECT_EQ(pc_ems_release(handle), kPcEmsBadHandle);
    // Releasing a handle also takes its pages out of the frame.
    EXPECT_EQ(pc_ems_frame_page(0), nullptr);
}

TEST_F(MemoryTest, EmsDeviceOpensOnlyWhenTheManagerIsThere)
{
    uint16_t handle = 0, info = 0;
    uint8_t ready = 0;
    ASSERT_EQ(pc_dos_open("EMMXXXX0", 0, &handle), 0);
    EXPECT_EQ(pc_dos_ioctl_info(handle, &info), 0);
    // Bit 7 tells a character device from a disk file, which is how a program knows it did not
    // open a file that happens to have this name.
    EXPECT_TRUE(info & 0x80);
    EXPECT_EQ(pc_dos_ioctl_output_status(handle, &ready), 0);
    EXPECT_EQ(ready, 0xFF);
    EXPECT_EQ(pc_dos_close(handle), 0);

    pc_ems_setup absent;
    absent.installed = false;
    pc_ems_reset(&absent);
    EXPECT_EQ(pc_dos_open("EMMXXXX0", 0, &handle), kPcDosFileNotFound);
    EXPECT_EQ(pc_ems_status(), kPcEmsInternalError);
}

TEST_F(MemoryTest, FileHandlesReadWriteSeekAndCreateNew)
{
    uint16_t handle = 0, done = 0;
    ASSERT_EQ(pc_dos_create_new("SWAP1", 0, &handle), 0);
    EXPECT_EQ(pc_dos_write(handle, "0123456789", 10, &done), 0);
    EXPECT_EQ(done, 10);
    uint32_t position = 0;
    EXPECT_EQ(pc_dos_seek(handle, 0, 4, &position), 0);
    // Method 0 seeks from the start of the file, so the position returned equals the offset.
    EXPECT_EQ(position, 4u);
    char buffer[8] = {};
    EXPECT_EQ(pc_dos_read(handle, buffer, 8, &done), 0);
    // Eight bytes are asked for but only six remain after offset 4; the short count marks the end
    // and is no error.
    EXPECT_EQ(std::string(buffer, done), "456789");
    EXPECT_EQ(pc_dos_close(handle), 0);
    EXPECT_EQ(pc_dos_close(handle), kPcDosBadHandle);

    uint16_t other = 0;
    EXPECT_EQ(pc_dos_create_new("swap1", 0, &other), kPcDosFileExists);   // DOS names ignore case
    EXPECT_EQ(pc_dos_open("nodir\\x", 0, &other), kPcDosPathNotFound);
    EXPECT_EQ(pc_dos_open("absent", 0, &other), kPcDosFileNotFound);

    // A full disk: the write comes up short.
    ASSERT_EQ(pc_dos_create("SWAP2", 0, &handle), 0);
    pc_dos_limit_file_writes(3);
    // A full disk is not an error code in DOS: the call succeeds and only the count of 3 out of 6
    // shows it, so callers must compare the two.
    EXPECT_EQ(pc_dos_write(handle, "abcdef", 6, &done), 0);
    EXPECT_EQ(done, 3);
    // The limit is set without naming a handle, so it is lifted here before other writes can meet
    // it.
    pc_dos_limit_file_writes(-1);
    pc_dos_close(handle);
}

struct FcbCase {
    const char *text;
    // 0 when the text names no drive, otherwise counted from 1, so "c:" gives 3.
    uint8_t drive;
    const char *name;   // 11 characters
    // 1 when the name contains wildcards, 0 when it does not.
    uint8_t result;
    const char *rest;
};

class FcbParse : public ::testing::TestWithParam<FcbCase> {};

TEST_P(FcbParse, NameDriveWildcardsAndWhereItStopped)
{
    const FcbCase &c = GetParam();
    uint8_t fcb[16] = {};
    const char *next = nullptr;
    // Option 0x01 skips leading separators, which is why ";,=longername.text" still yields a name.
    EXPECT_EQ(pc_dos_parse_fcb(c.text, 0x01, fcb, &next), c.result);
    EXPECT_EQ(fcb[0], c.drive);
    // Eight characters of name and three of extension, without a dot and padded with blanks.
    // Longer parts are cut, so "longername.text" becomes LONGERNA and TEX, and "*" is spread out
    // as question marks.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(fcb + 1), 11), c.name);
    EXPECT_STREQ(next, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, FcbParse,
                         ::testing::Values(FcbCase{" foo.txt bar", 0, "FOO     TXT", 0, " bar"},
                                           FcbCase{"c:*.b?", 3, "????????B? ", 1, ""},
                                           FcbCase{";,=longername.text", 0, "LONGERNATEX", 0, ""},
                                           FcbCase{"", 0, "           ", 0, ""},
                                           FcbCase{"/c echo", 0, "           ", 0, "/c echo"}));

struct TailCase {
    const char *tail;
    std::vector<std::string> words;
};

class TailWords : public ::testing::TestWithParam<TailCase> {};

// A leading /c in either case becomes the shell's -c, and all text after it stays one argument,
// empty if there is none. Other tails, "/cx" included, are split at blanks, with quotes holding
// words together.
TEST_P(TailWords, BecomeTheChildsArguments)
{
    EXPECT_EQ(pc_dos_tail_arguments(Tail(GetParam().tail).data()), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TailWords,
    ::testing::Values(TailCase{" /c echo shell-ok; exit", {"-c", "echo shell-ok; exit"}},
                      TailCase{" /C", {"-c", ""}},
                      TailCase{" /cx", {"/cx"}},
                      TailCase{" a  \"b c\" d", {"a", "b c", "d"}},
                      TailCase{"", {}}));

namespace {

// The runner is a plain function without a context argument, so what it sees is left in these
// variables for the test.
std::vector<std::string> g_argv;
uint16_t g_child_psp;
uint16_t g_child_env;
std::string g_child_tail;

pc_dos_child Recorder(const char *, const char *const *argv, const char *const *)
{
    g_argv.clear();
    for (size_t i = 0; argv[i] != nullptr; ++i)
        g_argv.emplace_back(argv[i]);
    // Read while the child is loaded, when the current PSP is the child's and not the door's.
    g_child_psp = pc_dos_get_psp();
    g_child_env = pc_mem_word(g_child_psp, 0x2C);
    // In the PSP the tail's count byte is at 0x80 and its text follows from 0x81.
    g_child_tail.assign(pc_mem_byte(g_child_psp, 0x80), '\0');
    pc_mem_read(pc_mem_address(g_child_psp, 0x81), g_child_tail.data(), g_child_tail.size());
    // The 3 and the 9 come back as the high and low byte of the return code, 0x0309, and 0x20 is
    // the number of paragraphs the child keeps.
    return pc_dos_child{0, 3, 9, 0x20};
}

}   // namespace

TEST_F(MemoryTest, ExecLoadsTheChildInFreeMemoryAndKeepsWhatAResidentOneHolds)
{
    // An empty file is enough, since the recorder takes the place of starting it.
    WriteRaw("child.exe", "");
    pc_dos_set_child_runner(Recorder);
    const std::vector<uint8_t> tail = Tail(" /c exit");
    // The block only points at the tail, so the vector has to live as long as the block is used.
    pc_dos_exec_block block{0, tail.data(), nullptr, nullptr};
    const uint16_t door = pc_mem_door_psp();
    ASSERT_EQ(pc_dos_exec("CHILD.EXE", &block), 0);
    EXPECT_EQ(pc_dos_get_return_code(), 0x0309);
    EXPECT_EQ(pc_dos_get_return_code(), 0);   // read once
    EXPECT_EQ(pc_dos_get_psp(), door);
    EXPECT_EQ(g_argv, (std::vector<std::string>{Path("child.exe").string(), "-c", "exit"}));
    EXPECT_EQ(g_child_tail, " /c exit");
    EXPECT_GT(g_child_psp, door);
    // It stayed resident: its PSP block, cut to what it keeps, and its environment remain.
    EXPECT_EQ(BlockOwner(g_child_psp), g_child_psp);
    EXPECT_EQ(BlockSize(g_child_psp), 0x20);
    // The child was given an environment block of its own, owned by its PSP and not by the door's.
    EXPECT_EQ(BlockOwner(g_child_env), g_child_psp);

    EXPECT_EQ(pc_dos_exec("absent.exe", &block), kPcDosFileNotFound);
    EXPECT_EQ(pc_dos_exec("nodir\\child.exe", &block), kPcDosPathNotFound);
    MakeDir("adir");
    EXPECT_EQ(pc_dos_exec("adir", &block), kPcDosAccessDenied);
    // 0xA000 paragraphs is 640 KB, more than is free with the door loaded, so the exec fails
    // before any child starts.
    pc_dos_set_child_paragraphs(0xA000);
    EXPECT_EQ(pc_dos_exec("child.exe", &block), kPcDosNoMemory);
    pc_dos_set_child_paragraphs(0x1000);
    // Null brings back the host's own runner, which the next test relies on to start a real shell.
    pc_dos_set_child_runner(nullptr);
}

TEST_F(MemoryTest, ExecRunsARealChildOnTheHost)
{
    const std::vector<uint8_t> exit7 = Tail(" /c exit 7");
    pc_dos_exec_block block{0, exit7.data(), nullptr, nullptr};
    ASSERT_EQ(pc_dos_exec("/bin/sh", &block), 0);
    // A normal end leaves the high byte zero, so the whole word equals the exit status.
    EXPECT_EQ(pc_dos_get_return_code(), 7);

    // The child reads nothing from the door's input, and has none of its other handles.
    const int stray = open("/dev/null", O_RDONLY);   // inherited but for the spawn's care
    ASSERT_GE(stray, 3);
    // The shell exits with 0 only if both hold: read fails at once because its input is at the
    // end, and the stray descriptor's number is not open in the child.
    const std::string check = " /c read x; [ $? -ne 0 ] && [ ! -e /proc/self/fd/" + std::to_string(stray) + " ]";
    const std::vector<uint8_t> tail = Tail(check);
    // Only the pointer changes; the rest of the block is used again.
    block.tail = tail.data();
    ASSERT_EQ(pc_dos_exec("/bin/sh", &block), 0);
    EXPECT_EQ(pc_dos_get_return_code(), 0);
    close(stray);

    // The shell itself expands $$ to its own process id and so interrupts itself.
    const std::vector<uint8_t> killed = Tail(" /c kill -INT $$");
    block.tail = killed.data();
    ASSERT_EQ(pc_dos_exec("/bin/sh", &block), 0);
    EXPECT_EQ(pc_dos_get_return_code(), 0x0100);   // ended by a break

    const char *const argv[] = {"/nonexistent/program", nullptr};
    const char *const envp[] = {nullptr};
    // Called below the DOS layer, because pc_dos_exec reports a missing file itself before
    // starting anything. A program that cannot be started shows up in start_error as an errno
    // value, apart from any exit status.
    EXPECT_EQ(pc_host_run_child("/nonexistent/program", argv, envp).start_error, ENOENT);
}

struct ComspecCase {
    const char *name;
    const char *comspec;   // the host's, or null
    const char *shell;
    const char *expected;
};

class DosComspec : public ::testing::TestWithParam<ComspecCase> {};

// DOS sets COMSPEC at boot, which is the first use of the environment in the process.
TEST_P(DosComspec, ComesFromTheHostElseTheUsersShellElseBinSh)
{
    const ComspecCase &c = GetParam();
    // Both variables must be in place before the first pc_dos_getenv, which fixes COMSPEC; a null
    // value means the host does not have the variable at all.
    for (auto [name, value] : {std::pair{"COMSPEC", c.comspec}, std::pair{"SHELL", c.shell}}) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ASSERT_NE(pc_dos_getenv("COMSPEC"), nullptr);
    EXPECT_STREQ(pc_dos_getenv("COMSPEC"), c.expected);
}

// COMSPEC wins over SHELL, a SHELL without a full path is passed over, and /bin/sh is the last
// resort. The lambda names each case by its first field, so those names must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosComspec,
    ::testing::Values(ComspecCase{"HostsOwn", "/usr/bin/dosshell", "/bin/bash", "/usr/bin/dosshell"},
                      ComspecCase{"UsersShell", nullptr, "/bin/bash", "/bin/bash"},
                      ComspecCase{"RelativeShellIsNotTaken", nullptr, "bash", "/bin/sh"},
                      ComspecCase{"NoShell", nullptr, nullptr, "/bin/sh"}),
    [](const ::testing::TestParamInfo<ComspecCase> &info) { return std::string(info.param.name); });
