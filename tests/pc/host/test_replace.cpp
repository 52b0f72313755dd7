// Replacing a file through pc_crt_fopen_atomic keeps what the file is: the target of a
// symbolic link, its mode, owner, group and hard links; a failure is reported and leaves
// the file as it was; signals wait; leftovers of a killed program are cleaned up.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/crt.h"
#include "support/vpc_plat.h"

namespace {

constexpr uid_t kOtherUser = 65534;   // nobody
constexpr gid_t kOtherGroup = 65534;

class ReplaceTest : public VpcPlatTest {
protected:
    // Replaces a file through the DOS name; the result of fclose, errno in *error.
    static int Replace(const char* name, const std::string& text, int* error = nullptr)
    {
        FILE* f = pc_crt_fopen_atomic(name, "wb");
        if (f == nullptr) {
            if (error != nullptr) *error = errno;
            return EOF;
        }
        fwrite(text.data(), 1, text.size(), f);
        errno = 0;
        int result = fclose(f);
        if (error != nullptr) *error = errno;
        return result;
    }
    struct stat Stat(const std::string& name) const
    {
        struct stat st {};
        EXPECT_EQ(lstat(Path(name).c_str(), &st), 0) << name;
        return st;
    }
    // The names in the scratch directory (no temporary may be among them).
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs body as another user in a child process (the tests run as root), the scratch
    // directory writable by that user or not. The body's EXPECTs would count only in the
    // child, so it returns its verdict.
    void AsOtherUser(bool bDirectoryWritable, const std::function<bool()>& body)
    {
        chmod(scratch_.c_str(), bDirectoryWritable ? 0777 : 0755);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(2);
            _exit(body() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

TEST_F(ReplaceTest, ASymbolicLinkStaysALinkAndItsTargetIsReplaced)
{
    MakeDir("spool");
    WriteRaw("spool/real.txt", "old\r\n");
    ASSERT_EQ(symlink("spool/real.txt", Path("MSGTMP").c_str()), 0);
    ASSERT_EQ(symlink("MSGTMP", Path("LINK2").c_str()), 0);   // a chain of two
    ASSERT_EQ(Replace("link2", "new\r\n"), 0);
    EXPECT_TRUE(S_ISLNK(Stat("MSGTMP").st_mode));
    EXPECT_TRUE(S_ISLNK(Stat("LINK2").st_mode));
    EXPECT_EQ(ReadRaw("spool/real.txt"), "new\r\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"LINK2", "MSGTMP", "spool"}));
    // clang-format off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("spool")),
                            std::filesystem::directory_iterator()), 1);
    // clang-format on

    // A link to a file not there yet creates it where the link points.
    ASSERT_EQ(symlink("spool/fresh.txt", Path("DOOR.SYS").c_str()), 0);
    ASSERT_EQ(Replace("DOOR.SYS", "x"), 0);
    EXPECT_EQ(ReadRaw("spool/fresh.txt"), "x");
    EXPECT_TRUE(S_ISLNK(Stat("DOOR.SYS").st_mode));
}

TEST_F(ReplaceTest, HardLinksModeOwnerAndGroupAreKept)
{
    WriteRaw("MSGINF", "old header\r\n");
    ASSERT_EQ(link(Path("MSGINF").c_str(), Path("COPY").c_str()), 0);
    chmod(Path("MSGINF").c_str(), 0640);
    ASSERT_EQ(Replace("MSGINF", "new header\r\n"), 0);
    EXPECT_EQ(ReadRaw("COPY"), "new header\r\n");   // written in place: both names see it
    EXPECT_EQ(Stat("MSGINF").st_nlink, 2u);
    EXPECT_EQ(Stat("MSGINF").st_ino, Stat("COPY").st_ino);
    EXPECT_EQ(Stat("MSGINF").st_mode & 07777, 0640u);

    // Shorter and longer contents in place: the size follows.
    ASSERT_EQ(Replace("MSGINF", "s"), 0);
    EXPECT_EQ(ReadRaw("COPY"), "s");
    ASSERT_EQ(Replace("MSGINF", std::string(10000, 'L')), 0);
    EXPECT_EQ(ReadRaw("COPY"), std::string(10000, 'L'));

    WriteRaw("DOOR.SYS", "COM1:\r\n");
    chmod(Path("DOOR.SYS").c_str(), 0604);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Path("DOOR.SYS").c_str(), 4321, 5432), 0);   // the BBS's own user
    }
    const struct stat before = Stat("DOOR.SYS");
    ASSERT_EQ(Replace("door.sys", "COM2:\r\n"), 0);
    const struct stat after = Stat("DOOR.SYS");
    EXPECT_EQ(ReadRaw("DOOR.SYS"), "COM2:\r\n");
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Names(), (std::vector<std::string>{"COPY", "DOOR.SYS", "MSGINF"}));
}

TEST_F(ReplaceTest, AFileANewFileCouldNotStandForIsWrittenInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as a user who may not write the directory";
    // The BBS's file, writable by the door's user, in a directory that takes no new files.
    WriteRaw("DOOR.SYS", "COM1:\r\nold line\r\n");
    chmod(Path("DOOR.SYS").c_str(), 0666);
    const ino_t inode = Stat("DOOR.SYS").st_ino;
    AsOtherUser(false, [] {
        int error = 0;
        bool ok = Replace("DOOR.SYS", "COM2:\r\nnew line\r\n", &error) == 0;
        // A file that does not exist cannot be made there: reported, not ignored.
        return ok && Replace("NEW.TXT", "x", &error) == EOF && error == EACCES;
    });
    EXPECT_EQ(ReadRaw("DOOR.SYS"), "COM2:\r\nnew line\r\n");
    EXPECT_EQ(Stat("DOOR.SYS").st_ino, inode);
    EXPECT_EQ(Stat("DOOR.SYS").st_uid, 0u);
    EXPECT_FALSE(Exists("NEW.TXT"));

    // The door's own file, but in a group the door's user cannot give a new file.
    WriteRaw("MSGTMP", "old\r\n");
    ASSERT_EQ(chown(Path("MSGTMP").c_str(), kOtherUser, 0), 0);
    chmod(Path("MSGTMP").c_str(), 0664);
    AsOtherUser(true, [] { return Replace("MSGTMP", "new\r\n") == 0; });
    EXPECT_EQ(ReadRaw("MSGTMP"), "new\r\n");
    EXPECT_EQ(Stat("MSGTMP").st_gid, 0u);
    EXPECT_EQ(Stat("MSGTMP").st_uid, kOtherUser);
    EXPECT_EQ(Names(), (std::vector<std::string>{"DOOR.SYS", "MSGTMP"}));
}

TEST_F(ReplaceTest, AFileThatCannotBeReplacedIsReportedWithItsReason)
{
    MakeDir("MSGINF");
    int error = 0;
    EXPECT_EQ(Replace("MSGINF", "x", &error), EOF);
    EXPECT_EQ(error, EISDIR);
    EXPECT_STREQ(pc_crt_error_text(EISDIR), "a directory has its name");
    EXPECT_STREQ(pc_crt_error_text(ENOSPC), "the disk is full");
    EXPECT_STREQ(pc_crt_error_text(EROFS), "the disk is read-only");
}

TEST_F(ReplaceTest, HeldReplacementsChangeTogetherOrNotAtAll)
{
    WriteRaw("MSGTMP", "old text\r\n");
    WriteRaw("MSGINF", "old header\r\n");
    for (bool bCommit : {false, true}) {
        pc_crt_hold_replacements();
        ASSERT_EQ(Replace("MSGTMP", "new text\r\n"), 0);
        ASSERT_EQ(Replace("MSGINF", "new header\r\n"), 0);
        EXPECT_EQ(ReadRaw("MSGTMP"), "old text\r\n");   // nothing in place yet
        if (bCommit) {
            EXPECT_EQ(pc_crt_commit_replacements(), 0);
            EXPECT_EQ(ReadRaw("MSGTMP"), "new text\r\n");
            EXPECT_EQ(ReadRaw("MSGINF"), "new header\r\n");
        } else {
            pc_crt_cancel_replacements();
            EXPECT_EQ(ReadRaw("MSGTMP"), "old text\r\n");
            EXPECT_EQ(ReadRaw("MSGINF"), "old header\r\n");
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"MSGINF", "MSGTMP"}));
    }
    // Not held any more: a close replaces at once.
    ASSERT_EQ(Replace("MSGTMP", "at once\r\n"), 0);
    EXPECT_EQ(ReadRaw("MSGTMP"), "at once\r\n");
}

volatile sig_atomic_t g_signals_seen = 0;
void CountSignal(int) { g_signals_seen = g_signals_seen + 1; }

TEST_F(ReplaceTest, EndingSignalsWaitUntilTheFilesAreInPlace)
{
    struct sigaction action {
    }, old_term{}, old_hup{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &old_term);
    sigaction(SIGHUP, &action, &old_hup);
    WriteRaw("MSGTMP", "old\r\n");
    pc_crt_hold_replacements();
    ASSERT_EQ(Replace("MSGTMP", "new\r\n"), 0);
    raise(SIGTERM);
    raise(SIGHUP);
    EXPECT_EQ(g_signals_seen, 0);
    EXPECT_EQ(pc_crt_commit_replacements(), 0);
    EXPECT_EQ(g_signals_seen, 2);   // delivered once the file is whole
    EXPECT_EQ(ReadRaw("MSGTMP"), "new\r\n");
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
}

TEST_F(ReplaceTest, LeftoversOfAKilledReplacementAreRemoved)
{
    WriteRaw("MSGTMP", "text\r\n");
    WriteRaw(".MSGTMP.a1B2c3", "stale");
    WriteRaw(".MSGTMP.Z9y8X7", "held by a replacement still running");
    WriteRaw(".MSGTMP.keep", "not ours");
    WriteRaw(".MSGINF.q1w2e3", "another file's");
    int fd = open(Path(".MSGTMP.Z9y8X7").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pc_crt_remove_stale_temporaries("msgtmp.");
    close(fd);
    EXPECT_EQ(Names(), (std::vector<std::string>{".MSGINF.q1w2e3", ".MSGTMP.Z9y8X7", ".MSGTMP.keep",
                                                 "MSGTMP"}));
    pc_crt_remove_stale_temporaries("MSGINF");   // beside a file not there: still cleaned
    EXPECT_FALSE(Exists(".MSGINF.q1w2e3"));
    EXPECT_EQ(ReadRaw("MSGTMP"), "text\r\n");
}

}   // namespace
