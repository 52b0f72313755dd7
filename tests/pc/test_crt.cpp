// DOS text-mode and binary streams, and streams that replace their target on close.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "pc/crt.h"
#include "support/vpc_plat.h"

namespace {

// Checks the stdio streams the pc_crt functions hand out, comparing what a program reads or writes
// through them with the raw bytes on disk. ReadRaw and WriteRaw bypass the translation, while
// ReadAll and WriteAll go through it, so each test can set one side and look at the other. Later
// tests cover refused links and modes, and streams that replace their target only when fclose
// succeeds. Those count the entries in the scratch directory to prove that no temporary file stays
// behind.
class CrtTest : public VpcPlatTest {
protected:
    std::string ReadAll(const char* name, const char* mode)
    {
        FILE* f = pc_crt_fopen(name, mode);
        // A marker instead of an empty string, so a failed open cannot pass for an empty file.
        if (f == nullptr) return "<no file>";
        std::string out;
        char buffer[7];   // small, so reads cross the stream's own buffering
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
        fclose(f);
        return out;
    }
    // Returns void because the ASSERT macros leave by a plain return; a failure here ends the
    // helper, not the calling test.
    void WriteAll(const char* name, const char* mode, const std::string& text)
    {
        FILE* f = pc_crt_fopen(name, mode);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(fclose(f), 0);
    }
};

TEST_F(CrtTest, TextReadsDropCarriageReturnsAndEndAtCtrlZ)
{
    struct Case {
        std::string raw;
        std::string text;
    };
    // Strings with a zero byte are built with a length, which here also counts the literal's
    // closing zero: 11 raw bytes become 10 once the CR is dropped. The Ctrl-Z literal is split
    // before "after" because its first letters would otherwise be read as hex digits of the
    // escape.
    const Case cases[] = {
        // clang-format off
        {"Hello\r\nWorld\r\n", "Hello\nWorld\n"},
        {"no newline", "no newline"},
        {"lone\rcr\n", "lonecr\n"},
        {"end\r\n\x1A" "after the end\r\n", "end\n"},
        // clang-format on
        {"\x1A", ""},
        {"", ""},
        {std::string(9000, '\r') + "x", "x"},   // a run of CRs longer than a read
        {std::string("bin\0ary\xff\r\n", 11), std::string("bin\0ary\xff\n", 10)},
    };
    for (const Case& c : cases) {
        WriteRaw("MSGTMP", c.raw);
        EXPECT_EQ(ReadAll("MSGTMP.", "r"), c.text);
        EXPECT_EQ(ReadAll("msgtmp", "rt"), c.text);
        // Binary mode must give back everything, including the Ctrl-Z and whatever follows it.
        EXPECT_EQ(ReadAll("MSGTMP", "rb"), c.raw);
    }
}

TEST_F(CrtTest, TextWritesTurnLineFeedsIntoCrLfAndBinaryWritesAreUntouched)
{
    WriteAll("MSGINF.", "w", "From\nTo\n\nSubject");
    EXPECT_EQ(ReadRaw("MSGINF"), "From\r\nTo\r\n\r\nSubject");
    WriteAll("MSGINF.", "wb", "a\nb\r\n");
    EXPECT_EQ(ReadRaw("MSGINF"), "a\nb\r\n");
    // A mode without "b" means text, so only the appended line gains a CR; the bare LF already in
    // the file is not touched.
    WriteAll("msginf", "a", "c\n");
    EXPECT_EQ(ReadRaw("MSGINF"), "a\nb\r\nc\r\n");

    FILE* f = pc_crt_fopen("LOG.TXT", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%s %d\n", "line", 1);
    // Longer than a usual stdio buffer, so the line goes out in pieces and the translation must
    // hold across them.
    fputs(std::string(10000, 'z').c_str(), f);
    fputc('\n', f);
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadRaw("LOG.TXT"), "line 1\r\n" + std::string(10000, 'z') + "\r\n");
}

TEST_F(CrtTest, TextStreamRewindsAndTellsTranslatedPositions)
{
    WriteRaw("DORINFO1.DEF", "SYSTEM\r\nSYSOP\r\nLAST\r\n\x1Ajunk");
    FILE* f = pc_crt_fopen("dorinfo1.def", "r");
    ASSERT_NE(f, nullptr);
    char line[40];
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "SYSTEM\n");
    // Positions count translated characters: "SYSTEM\r\n" takes 8 bytes on disk, but the program
    // has read 7. The next line adds 6 and gives 13.
    EXPECT_EQ(ftell(f), 7);
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_EQ(ftell(f), 13);
    ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "SYSTEM\n");
    // 7 is the translated start of the second line; taken as a raw offset it would land on the LF
    // of the first.
    ASSERT_EQ(fseek(f, 7, SEEK_SET), 0);
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "SYSOP\n");
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 18);   // the text ends at Ctrl-Z
    EXPECT_EQ(fgets(line, sizeof(line), f), nullptr);
    EXPECT_TRUE(feof(f));
    // Also clears the end-of-file flag set by the failed fgets above.
    rewind(f);
    std::string all;
    while (fgets(line, sizeof(line), f) != nullptr) all += line;
    EXPECT_EQ(all, "SYSTEM\nSYSOP\nLAST\n");
    fclose(f);
}

TEST_F(CrtTest, TextStreamReadsBackWhatItWrote)
{
    FILE* f = pc_crt_fopen("WORK.TXT", "w+");
    ASSERT_NE(f, nullptr);
    fputs("one\ntwo\n", f);
    // Eight characters as the program sees them, though the file holds ten bytes with the two
    // added CRs.
    EXPECT_EQ(ftell(f), 8);
    rewind(f);
    char line[16];
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "one\n");
    // C requires a seek or a flush when an update stream turns from reading to writing, and again
    // from writing to reading, hence the fseek calls around this fputs.
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    fputs("three\n", f);
    ASSERT_EQ(fseek(f, 8, SEEK_SET), 0);
    ASSERT_NE(fgets(line, sizeof(line), f), nullptr);
    EXPECT_STREQ(line, "three\n");
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadRaw("WORK.TXT"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(CrtTest, BinaryStreamsSeekAndUpdateInPlace)
{
    WriteRaw("EXITINFO.BBS", std::string(100, '\0'));
    FILE* f = pc_crt_fopen("exitinfo.bbs", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 100);
    ASSERT_EQ(fseek(f, 10, SEEK_SET), 0);
    ASSERT_EQ(fwrite("\r\n\x1A", 1, 3, f), 3u);
    ASSERT_EQ(fseek(f, 9, SEEK_SET), 0);
    char back[5];
    ASSERT_EQ(fread(back, 1, 5, f), 5u);
    // Reading starts one byte before the written three, so the zeros on both sides show that
    // nothing was translated, shifted or overwritten.
    EXPECT_EQ(std::string(back, 5), std::string("\0\r\n\x1A\0", 5));
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadRaw("EXITINFO.BBS").size(), 100u);
}

// A link is followed only to a plain file of the link's own owner.
TEST_F(CrtTest, LinksThatLeadElsewhereAreRefused)
{
    WriteRaw("own.txt", "mine");
    MakeDir("adir");
    // The target is relative to the link's own directory, so the link works wherever the scratch
    // directory lies.
    ASSERT_EQ(symlink("own.txt", Path("MSGTMP").c_str()), 0);
    ASSERT_EQ(symlink("adir", Path("MSGINF").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path("DOOR.SYS").c_str()), 0);
    // Null means no objection, and it is also the answer for a plain file and for a name that does
    // not exist.
    EXPECT_EQ(pc_crt_link_refusal("MSGTMP."), nullptr);
    EXPECT_EQ(pc_crt_link_refusal("own.txt"), nullptr);
    EXPECT_EQ(pc_crt_link_refusal("ABSENT.TXT"), nullptr);
    EXPECT_STREQ(pc_crt_link_refusal("MSGINF."), "a link to something that is not a plain file");
    EXPECT_STREQ(pc_crt_link_refusal("door.sys"), "a link to something that is not a plain file");
    // Changing a file's owner needs root, so this part runs only there; 4321 merely has to differ
    // from root's id 0.
    if (geteuid() == 0) {
        WriteRaw("theirs.txt", "another user's");
        ASSERT_EQ(chown(Path("theirs.txt").c_str(), 4321, 4321), 0);
        ASSERT_EQ(symlink("theirs.txt", Path("CHAIN.TXT").c_str()), 0);
        EXPECT_STREQ(pc_crt_link_refusal("CHAIN.TXT"), "a link to a file of another owner");
        // The link's owner is what counts: one of theirs to their own file is fine.
        ASSERT_EQ(lchown(Path("CHAIN.TXT").c_str(), 4321, 4321), 0);
        EXPECT_EQ(pc_crt_link_refusal("CHAIN.TXT"), nullptr);
    }
}

TEST_F(CrtTest, OpeningFailsCleanly)
{
    MakeDir("ADIR");
    // Cleared first so that ENOENT can only come from the open that follows.
    errno = 0;
    EXPECT_EQ(pc_crt_fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(pc_crt_fopen("ADIR", "r"), nullptr);
    EXPECT_EQ(pc_crt_fopen("NODIR\\FILE.TXT", "w"), nullptr);
    for (const char* mode : {"", "x", "rw", "r+q", "z"})
        EXPECT_EQ(pc_crt_fopen("ANY.TXT", mode), nullptr) << mode;
    // A bad mode must be turned down before the file is touched; "rw" contains a "w" yet may not
    // create anything.
    EXPECT_FALSE(Exists("ANY.TXT"));
    // Replacing on close starts from an empty file, so modes that build on the old contents are
    // refused.
    EXPECT_EQ(pc_crt_fopen_atomic("ANY.TXT", "r+"), nullptr);
    EXPECT_EQ(pc_crt_fopen_atomic("ANY.TXT", "a"), nullptr);
    EXPECT_EQ(pc_crt_fopen_atomic("ADIR", "w"), nullptr);
}

TEST_F(CrtTest, ReplaceOnCloseLeavesTheTargetUntilComplete)
{
    WriteRaw("MSGTMP", "old text\r\n");
    FILE* f = pc_crt_fopen_atomic("msgtmp.", "w");
    ASSERT_NE(f, nullptr);
    fputs("new text\n", f);
    // Pushes the text out of the stdio buffer, so the old contents seen next are not merely due to
    // unwritten data.
    fflush(f);
    EXPECT_EQ(ReadRaw("MSGTMP"), "old text\r\n");   // not yet
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadRaw("MSGTMP"), "new text\r\n");
    // clang-format off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_),
                            std::filesystem::directory_iterator()), 1);   // no temporary left
    // clang-format on

    f = pc_crt_fopen_atomic("MSGTMP", "wb");
    ASSERT_NE(f, nullptr);
    fputs("abandoned\n", f);
    // Takes the place of fclose: the stream is given up and the target keeps its last complete
    // contents.
    pc_crt_abandon(f);
    EXPECT_EQ(ReadRaw("MSGTMP"), "new text\r\n");
    // clang-format off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_),
                            std::filesystem::directory_iterator()), 1);
    // clang-format on

    f = pc_crt_fopen_atomic("FRESH.TXT", "w");   // a target that did not exist
    ASSERT_NE(f, nullptr);
    fputs("x\n", f);
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(ReadRaw("FRESH.TXT"), "x\r\n");
}

TEST_F(CrtTest, FailedWriteLeavesTheTargetAsItWas)
{
    WriteRaw("MSGTMP", "precious\r\n");
    // The file system "fills" at 4 KB (put back when the test ends).
    // clang-format off
    struct FileSizeLimit {
        rlimit old{};
        // Past the limit the kernel sends SIGXFSZ, which by default kills the process; ignored,
        // the write fails with EFBIG instead. Member initialisers run before the constructor body,
        // so the signal is ignored before the limit drops.
        void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; keeping the old hard limit lets an unprivileged process
        // raise it again.
        FileSizeLimit() { getrlimit(RLIMIT_FSIZE, &old); rlimit small{4096, old.rlim_max};
                          setrlimit(RLIMIT_FSIZE, &small); }
        // Works as a destructor so that an ASSERT leaving the test early still lifts the limit,
        // which holds for the whole process.
        ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); signal(SIGXFSZ, old_handler); }
    } limit;
    // clang-format on
    std::string big(20000, 'b');
    // Through a temporary, and in place for a file with another hard link.
    WriteRaw("LINKED", "also precious\r\n");
    // Renaming a temporary over LINKED would cut it loose from LINKED2, so this file is written in
    // place and must get its old bytes back on failure. With MSGTMP that makes the three entries
    // counted below.
    ASSERT_EQ(link(Path("LINKED").c_str(), Path("LINKED2").c_str()), 0);
    for (const char* name : {"MSGTMP", "LINKED"}) {
        const std::string before = ReadRaw(name);
        FILE* f = pc_crt_fopen_atomic(name, "w");
        ASSERT_NE(f, nullptr);
        fwrite(big.data(), 1, big.size(), f);
        // Reset after the fwrite, whose result is ignored, so that fclose itself has to report
        // EFBIG.
        errno = 0;
        EXPECT_EQ(fclose(f), EOF) << name;
        EXPECT_EQ(errno, EFBIG) << name;
        EXPECT_EQ(ReadRaw(name), before) << name;
    }
    // clang-format off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_),
                            std::filesystem::directory_iterator()), 3);
    // clang-format on

    // A plain stream reports the failure too.
    FILE* f = pc_crt_fopen("OTHER.TXT", "w");
    ASSERT_NE(f, nullptr);
    fwrite(big.data(), 1, big.size(), f);
    EXPECT_EQ(fclose(f), EOF);
}

}   // namespace
