// Quillet's drafts: the file of a caller's unsent text, and whole sessions in which a
// call ends before Send and the next one gets the text back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_files.h"
#include "app/draft.h"
#include "app/quillet.h"
#include "kit/kernel/ptutil.h"
#include "pc/clock.h"
#include "support/vline.h"
#include "support/vpc_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kHeader =
    "Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n";
const std::string kQuote = " CB> Could the engine compose music?\r\n";

class DraftTest : public ::testing::Test {
protected:
    std::string sDirectory;
    void SetUp() override
    {
        session_enter_dir();
        setenv("TZ", "UTC", 1);
        sDirectory = session_dir() + ".state/quillet/drafts";
    }
    void TearDown() override { session_leave_dir(); }
    std::string DraftOf(const std::string &sName) const { return sDirectory + "/" + sName; }
};

tDraft SampleDraft(void)
{
    tDraft Draft;
    Draft.nSaved = 1766400000;
    PTStringCopy(Draft.szSaved, "2025-12-22 10:40", sizeof Draft.szSaved);
    Draft.asHeader = {"Ada", "Bob", "Subject, with \"quotes\"", "70000", "Area", "Yes"};
    Draft.sText = "First line\nsecond\n\nand \x1b[2J a last one without its line feed";
    return Draft;
}

}   // namespace

// ---- The file ------------------------------------------------------------------------

TEST_F(DraftTest, ANameBecomesAPlainFileName)
{
    // A name of letters, digits and blanks reads as itself; anything else adds the
    // name's hash, so that no path is made and no two callers share a file.
    // clang-format off
    const struct {
        const char *pszName;
        const char *pszFile;   // then, when hashed, eight hexadecimal digits
        bool bHashed;
    } aCases[] = {
        {"Ada Lovelace", "ada_lovelace", false}, {"BOB", "bob", false},
        {"", "_", false},                        {"../../etc/x", "______etc_x_", true},
        {"/", "__", true},                       {"J\x84rgen-2", "j_rgen_2_", true},
        {"..", "___", true},
    };
    // clang-format on
    for (const auto &c : aCases) {
        const std::string sFile = DraftFileName(c.pszName);
        EXPECT_EQ(sFile.substr(0, strlen(c.pszFile)), c.pszFile) << c.pszName;
        EXPECT_EQ(sFile.size(), strlen(c.pszFile) + (c.bHashed ? 8 : 0)) << c.pszName;
        EXPECT_EQ(sFile.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
            << c.pszName;
    }
    // Names that would have made one file make several.
    const char *apszAlike[] = {"Ada Love", "Ada.Love", "Ada_Love", "Ada-Love", "ada  love"};
    std::set<std::string> Files;
    for (const char *pszName : apszAlike)
        Files.insert(DraftFileName(pszName));
    EXPECT_EQ(Files.size(), std::size(apszAlike));
    EXPECT_EQ(DraftFileName("ADA LOVE"), DraftFileName("ada love"));   // the BBS ignores case
}

TEST_F(DraftTest, TheDefaultDirectoryFollowsTheStateHome)
{
    setenv("XDG_STATE_HOME", "/var/state", 1);
    setenv("HOME", "/home/ada", 1);
    EXPECT_EQ(DraftDefaultDirectory(), "/var/state/quillet/drafts");
    setenv("XDG_STATE_HOME", "relative", 1);   // not an absolute name: ignored
    EXPECT_EQ(DraftDefaultDirectory(), "/home/ada/.local/state/quillet/drafts");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(DraftDefaultDirectory(), "/home/ada/.local/state/quillet/drafts");
    unsetenv("HOME");
    EXPECT_EQ(DraftDefaultDirectory(), "");
}

TEST_F(DraftTest, ADraftIsWrittenWholeForItsOwnerAndReadBack)
{
    const tDraft Draft = SampleDraft();
    ASSERT_EQ(DraftWrite(DraftOf("ada"), Draft), 0);
    struct stat st;
    ASSERT_EQ(stat(DraftOf("ada").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(sDirectory.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    tDraft Read;
    ASSERT_TRUE(DraftRead(DraftOf("ada"), &Read));
    EXPECT_EQ(Read.nSaved, Draft.nSaved);
    EXPECT_STREQ(Read.szSaved, Draft.szSaved);
    EXPECT_EQ(Read.asHeader, Draft.asHeader);
    EXPECT_EQ(Read.sText, Draft.sText);
    EXPECT_EQ(DraftLineCount(Read.sText), 4u);

    // Replaced as every file is: the mode the sysop gave it stays, nothing is left beside it.
    chmod(DraftOf("ada").c_str(), 0640);
    tDraft Second = Draft;
    Second.sText = "shorter";
    ASSERT_EQ(DraftWrite(DraftOf("ada"), Second), 0);
    ASSERT_EQ(stat(DraftOf("ada").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(DraftRead(DraftOf("ada"), &Read));
    EXPECT_EQ(Read.sText, "shorter");
    EXPECT_EQ(std::distance(fs::directory_iterator(sDirectory), fs::directory_iterator()), 1);
}

TEST_F(DraftTest, ADamagedDraftIsNoDraft)
{
    ASSERT_EQ(DraftWrite(DraftOf("ada"), SampleDraft()), 0);
    const std::string sWhole = ReadBytes(DraftOf("ada"));
    std::vector<std::string> asDamaged = {
        "",
        sWhole.substr(0, sWhole.size() - 1),                                       // cut short
        sWhole + "x",                                                              // longer than it says
        "Something else\n" + sWhole.substr(16),                                    // not a draft
        sWhole.substr(0, 40),                                                      // cut inside the header
        std::string(sWhole).replace(sWhole.size() - 5, 1, std::string(1, '\0')),   // a NUL in the text
    };
    std::string sHuge = sWhole.substr(0, sWhole.rfind('\n', sWhole.find("First") - 1) + 1) + "99999\n";
    asDamaged.push_back(sHuge + std::string(99999, 'x'));   // more than the editor holds
    for (size_t i = 0; i < asDamaged.size(); ++i) {
        WriteBytes(DraftOf("ada"), asDamaged[i]);
        tDraft Read;
        EXPECT_FALSE(DraftRead(DraftOf("ada"), &Read)) << i;
    }
    tDraft Read;
    EXPECT_FALSE(DraftRead(DraftOf("nobody"), &Read));
    fs::create_directory(DraftOf("adir"));
    EXPECT_FALSE(DraftRead(DraftOf("adir"), &Read));
}

TEST_F(DraftTest, OnlyDraftsOlderThanTheDaysAreTidiedAway)
{
    ASSERT_EQ(DraftWrite(DraftOf("ada"), SampleDraft()), 0);
    for (const char *pszName : {"old_one", "recent", "Not.A.Draft", "linked"})
        WriteBytes(DraftOf(pszName), "x");
    fs::remove(DraftOf("linked"));
    WriteBytes(session_dir() + "/outside", "kept");
    fs::create_symlink(session_dir() + "/outside", DraftOf("linked"));
    WriteBytes(DraftOf(".ada.Ab12Cd"), "a temporary a killed write left");

    const int64_t nNow = 1766400000;
    const auto Age = [&](const char *pszName, int nDays) {
        struct timespec aTimes[2] = {{nNow - nDays * 86400, 0}, {nNow - nDays * 86400, 0}};
        utimensat(AT_FDCWD, DraftOf(pszName).c_str(), aTimes, AT_SYMLINK_NOFOLLOW);
    };
    Age("old_one", 31);
    Age("Not.A.Draft", 31);
    Age("linked", 31);
    Age("recent", 29);
    Age("ada", 0);
    DraftTidy(DraftOf("ada"), 30, nNow);
    EXPECT_FALSE(fs::exists(DraftOf("old_one")));
    EXPECT_TRUE(fs::exists(DraftOf("recent")));
    EXPECT_TRUE(fs::exists(DraftOf("Not.A.Draft")));
    EXPECT_TRUE(fs::is_symlink(DraftOf("linked")));
    EXPECT_EQ(ReadBytes(session_dir() + "/outside"), "kept");
    EXPECT_TRUE(fs::exists(DraftOf("ada")));
    EXPECT_FALSE(fs::exists(DraftOf(".ada.Ab12Cd")));

    Age("recent", 400);
    DraftTidy(DraftOf("ada"), 0, nNow);   // 0 keeps them all
    EXPECT_TRUE(fs::exists(DraftOf("recent")));
}

// ---- Whole sessions -----------------------------------------------------------------

namespace {

VLine g_line;
// What the session does once everything typed has been read: nothing, hang up, or end
// as a signal would (SIGTERM through the door's handler, or SIGKILL: nothing at all),
// after the given virtual seconds.
// clang-format off
enum class tThen { kNothing, kHangUp, kTerm, kKill };
// clang-format on
tThen g_Then;
int g_nSecondsAfter;
int64_t g_nReadAt;

void AfterTyping(void)
{
    if (g_Then == tThen::kNothing || !g_line.typed.empty())
        return;
    if (g_nReadAt < 0)
        g_nReadAt = pc_clock_unix_time();
    // A second at least, so that the editor has taken every key (the clock moves only
    // while the door waits for keys).
    if (pc_clock_unix_time() - g_nReadAt < std::max(g_nSecondsAfter, 1))
        return;
    switch (g_Then) {
    case tThen::kHangUp: vline_hang_up(&g_line); break;
    case tThen::kTerm: raise(SIGTERM); break;
    case tThen::kKill: _exit(99); break;
    default: break;
    }
}

void PrintScreen(void)
{
    for (int nRow = 1; nRow <= 23; ++nRow)
        printf("SCREEN%d:%s\n", nRow, session_screen_row(nRow).c_str());
    // What the caller was sent, as text: every control character a line end.
    std::string sSent = g_line.sent;
    for (char &ch : sSent)
        if ((unsigned char)ch < 0x20) ch = '\n';
    printf("SENT:%s\n", sSent.c_str());
}

SessionChild RunQuillet(const std::string &sKeys, tThen Then = tThen::kNothing, int nSecondsAfter = 0,
                        const char *pszCaller = "Ada Lovelace", const std::string &sConfig = "")
{
    if (!sConfig.empty()) WriteBytes("quillet.cfg", sConfig);
    return session_run_child([&] {
        g_line = VLine{};
        g_line.typed = sKeys;
        g_Then = Then;
        g_nSecondsAfter = nSecondsAfter;
        g_nReadAt = -1;
        vline_attach(&g_line, 0);
        pt_control.pt_ker_exec = AfterTyping;
        pt_control.pt_before_exit = PrintScreen;
        std::vector<std::string> args = {"-B", "38400", "-P", "0", "-USERNAME", pszCaller};
        if (!sConfig.empty()) {
            args.push_back("-C");
            args.push_back("quillet.cfg");
        }
        SessionArgs argv(args);
        QuilletMain(argv.argc(), argv.data());
    });
}

// What the caller saw and the sysop's screen at the end.
std::string Screen(const SessionChild &child)
{
    return child.out;
}

}   // namespace

TEST_F(DraftTest, ADroppedCallKeepsTheTextAndTheNextCallGetsItBack)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    SessionChild dropped = RunQuillet("Dear Charles,\r", tThen::kHangUp);
    ASSERT_TRUE(dropped.exited);
    EXPECT_EQ(dropped.exit_code, 1);
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
    tDraft Draft;
    ASSERT_TRUE(DraftRead(DraftOf("ada_lovelace"), &Draft));
    EXPECT_EQ(Draft.sText, "Dear Charles,\n" + std::string(" CB> Could the engine compose music?\n"));
    EXPECT_EQ(Draft.asHeader[1], "Charles Babbage");
    EXPECT_STREQ(Draft.szSaved, "2025-12-22 10:40");

    // Someone else calls: no question, no draft of theirs, Ada's stays.
    SessionChild other = RunQuillet("\x1AS", tThen::kNothing, 0, "Charles Babbage");
    EXPECT_EQ(Screen(other).find("unsent message"), std::string::npos);
    EXPECT_TRUE(fs::exists(DraftOf("ada_lovelace")));
    WriteBytes("MSGTMP", kQuote);

    SessionChild back = RunQuillet("Y and more\x1AS");
    ASSERT_TRUE(back.exited);
    EXPECT_EQ(back.exit_code, 0);
    EXPECT_NE(Screen(back).find("You have an unsent message to Charles Babbage, \"The analytical\n"),
              std::string::npos)
        << back.out;
    EXPECT_NE(Screen(back).find("engine\", from 2025-12-22 10:40 (2 lines). Restore it? [Y/n]"), std::string::npos)
        << back.out;
    EXPECT_EQ(ReadBytes("MSGTMP"), " and moreDear Charles,\r\n CB> Could the engine compose music?\r\n");
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace"))) << "sent: the draft is gone";
}

TEST_F(DraftTest, NoKeepsTheDraftUntilTheMessageIsSent)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    RunQuillet("Lost words", tThen::kHangUp);
    const std::string sKept = ReadBytes(DraftOf("ada_lovelace"));
    ASSERT_FALSE(sKept.empty());

    // n: the BBS's text as usual; a call that ends without a change leaves the draft as it was.
    SessionChild declined = RunQuillet("n", tThen::kHangUp);
    EXPECT_NE(Screen(declined).find("SCREEN7: CB> Could the engine"), std::string::npos) << declined.out;
    EXPECT_EQ(ReadBytes(DraftOf("ada_lovelace")), sKept);

    // Keys other than the answers wait; then n, and the message is sent: the draft is done.
    // clang-format off
    SessionChild sent = RunQuillet("xq\x1b[An" "Fresh\x1AS");
    // clang-format on
    EXPECT_EQ(sent.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "Fresh" + kQuote);
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace")));
}

TEST_F(DraftTest, TheKitEndingTheCallKeepsTheDraft)
{
    // Inactivity and the time used up end the call from inside the editor, as the sysop's
    // keys do: through the kit's exit, which keeps the draft first.
    const struct {
        const char *pszConfig;
        int nErrorlevel;
    } aCases[] = {{"InactivityTimeout 30\n", 4}, {"MaximumDoorTime 1\nInactivityTimeout 0\n", 3}};
    for (const auto &c : aCases) {
        fs::remove_all(sDirectory);
        WriteBytes("MSGTMP", kQuote);
        WriteBytes("MSGINF", kHeader);
        SessionChild child = RunQuillet("Left alone", tThen::kNothing, 0, "Ada Lovelace", c.pszConfig);
        ASSERT_TRUE(child.exited) << c.pszConfig;
        EXPECT_EQ(child.exit_code, c.nErrorlevel) << c.pszConfig;
        tDraft Draft;
        ASSERT_TRUE(DraftRead(DraftOf("ada_lovelace"), &Draft)) << c.pszConfig;
        EXPECT_EQ(Draft.sText, "Left alone CB> Could the engine compose music?\n");
        EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);
        EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
    }
}

TEST_F(DraftTest, CancelWithChangesAsksAndOnlyYesCancels)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    // Changes, Cancel, n: back with the text and the cursor where they were; then Cancel, y.
    // Any other key (an arrow) is no as well.
    // clang-format off
    SessionChild child = RunQuillet("Draft\x1A" "cn more\x1A" "C\x1b[A\x1A" "cy", tThen::kNothing);
    // clang-format on
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_NE(child.out.find("SCREEN7:Draft more CB> Could"), std::string::npos) << child.out;
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace")));
}

TEST_F(DraftTest, CancelGoesAtOnceWhenNothingWouldBeLostOrWhenAskingIsOff)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    // clang-format off
    SessionChild unchanged = RunQuillet("\x1A" "c");
    // clang-format on
    EXPECT_EQ(unchanged.exit_code, 0);

    // clang-format off
    SessionChild unasked = RunQuillet("Words\x1A" "c", tThen::kNothing, 0, "Ada Lovelace", "ConfirmCancel No\n");
    // clang-format on
    ASSERT_TRUE(unasked.exited);
    EXPECT_EQ(unasked.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);

    // A kept draft is work too: an unchanged message that would remove it asks first.
    RunQuillet("Kept", tThen::kHangUp);
    ASSERT_TRUE(fs::exists(DraftOf("ada_lovelace")));
    // clang-format off
    SessionChild asked = RunQuillet("n\x1A" "c\r\x1A" "cy");
    // clang-format on
    EXPECT_EQ(asked.exit_code, 0);
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace")));
}

TEST_F(DraftTest, EscapeAndALetterInOneBurstChangeNothing)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    // Alt-C, Alt-S and Alt-H as a VT caller's Alt key sends them: ignored by the editor.
    // clang-format off
    SessionChild child = RunQuillet("Kept\x1b" "c\x1bs\x1bh\x1A" "S");
    // clang-format on
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "Kept" + kQuote);
}

TEST_F(DraftTest, TheDraftIsWrittenWhileTypingSoAKilledDoorLosesAtMostTheInterval)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    // Killed outright 11 seconds after the last key: the draft of 10 seconds before is there.
    SessionChild killed = RunQuillet("Typed before the kill", tThen::kKill, 11);
    ASSERT_TRUE(killed.exited);
    EXPECT_EQ(killed.exit_code, 99);
    tDraft Draft;
    ASSERT_TRUE(DraftRead(DraftOf("ada_lovelace"), &Draft));
    EXPECT_EQ(Draft.sText, "Typed before the kill CB> Could the engine compose music?\n");
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);

    fs::remove(DraftOf("ada_lovelace"));
    SessionChild soon = RunQuillet("Too soon", tThen::kKill, 5, "Ada Lovelace", "DraftInterval 20\n");
    EXPECT_EQ(soon.exit_code, 99);
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace"))) << "nothing yet within the interval";
}

TEST_F(DraftTest, SigtermKeepsTheDraftAndEndsAsTheSignalAsks)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    SessionChild termed = RunQuillet("Before the signal", tThen::kTerm);
    EXPECT_FALSE(termed.exited) << "ended by the signal";
    tDraft Draft;
    ASSERT_TRUE(DraftRead(DraftOf("ada_lovelace"), &Draft));
    EXPECT_EQ(Draft.sText, "Before the signal CB> Could the engine compose music?\n");
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

TEST_F(DraftTest, AnEmptyDraftDirectoryKeepsNone)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    const std::string sConfig = "DraftDirectory\nDraftDays 5\n";
    RunQuillet("Not kept", tThen::kHangUp, 0, "Ada Lovelace", sConfig);
    EXPECT_FALSE(fs::exists(session_dir() + ".state"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);   // no draft here
}

TEST_F(DraftTest, BadDraftSettingsAreReportedAndTheRestStands)
{
    WriteBytes("MSGINF", kHeader);
    WriteBytes("quillet.cfg", "DraftDirectory relative/dir\nDraftDays many\nDraftInterval 0\nConfirmCancel maybe\n"
                              "NoSuchThing 1\n");
    SessionChild child = session_run_child(
        [] {
            g_line = VLine{};
            // clang-format off
            g_line.typed = "\x1A" "S";
            // clang-format on
            vline_attach(&g_line, 0);
            SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
            QuilletMain(argv.argc(), argv.data());
        },
        true);
    EXPECT_EQ(child.exit_code, 0);
    // clang-format off
    for (const char *pszLine : {"line 1: DraftDirectory: expects a full directory name",
                                "line 2: DraftDays: expects a number from 0 to 3650", "line 3: DraftInterval: expects",
                                "line 4: ConfirmCancel: expects Yes or No", "line 5: not a keyword: \"NoSuchThing\""})
        EXPECT_NE(child.out.find(pszLine), std::string::npos) << pszLine << "\n" << child.out;
    // clang-format on
}

namespace {

// Words typed, left long enough for a draft to be written, then undone back to the
// BBS's text; then sLater is typed (and the line hangs up once that is read, if asked).
std::string g_sLater;
bool g_bLaterTyped;
bool g_bHangUpAfterLater;

void UndoAfterTheDraft(void)
{
    if (!g_line.carrier || !g_line.typed.empty())
        return;
    if (g_nReadAt < 0)
        g_nReadAt = pc_clock_unix_time();
    if (pc_clock_unix_time() - g_nReadAt < 12)
        return;
    if (!g_bLaterTyped) {
        g_bLaterTyped = true;
        vline_type(&g_line, g_sLater);
        g_nReadAt = -1;
        return;
    }
    if (g_bHangUpAfterLater)
        vline_hang_up(&g_line);
}

SessionChild RunUndoneAfterTheDraft(const std::string &sLater, bool bHangUp)
{
    return session_run_child([&] {
        g_line = VLine{};
        g_line.typed = "Second thoughts";
        g_sLater = sLater;
        g_bLaterTyped = false;
        g_bHangUpAfterLater = bHangUp;
        g_nReadAt = -1;
        vline_attach(&g_line, 0);
        pt_control.pt_ker_exec = UndoAfterTheDraft;
        pt_control.pt_before_exit = PrintScreen;
        SessionArgs argv({"-B", "38400", "-P", "0", "-USERNAME", "Ada Lovelace"});
        QuilletMain(argv.argc(), argv.data());
    });
}

}   // namespace

TEST_F(DraftTest, WordsUndoneAfterTheirDraftLeaveNothingToLoseOrRestore)
{
    WriteBytes("MSGTMP", kQuote);
    WriteBytes("MSGINF", kHeader);
    // Undone to the text as it started: Cancel has nothing to ask about.
    // clang-format off
    SessionChild cancelled = RunUndoneAfterTheDraft("\x15\x1A" "c", true);
    // clang-format on
    ASSERT_TRUE(cancelled.exited);
    EXPECT_EQ(cancelled.exit_code, 0) << cancelled.out;
    EXPECT_EQ(cancelled.out.find("lose your changes"), std::string::npos) << cancelled.out;
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace")));
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);

    // Undone, then the call drops: no draft of the words taken back is offered next time.
    SessionChild dropped = RunUndoneAfterTheDraft("\x15", true);
    ASSERT_TRUE(dropped.exited);
    EXPECT_EQ(dropped.exit_code, 1);
    EXPECT_FALSE(fs::exists(DraftOf("ada_lovelace")));
    EXPECT_EQ(ReadBytes("MSGTMP"), kQuote);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}
