// Quillet on the virtual PC: the message files, the header, and whole editing sessions
// with a remote caller, each run in a child process so its errorlevel can be seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_files.h"
#include "app/quillet.h"
#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptutil.h"
#include "kit/serial/ptcom.h"
#include "pc/idle.h"
#include "pc/video.h"
#include "support/vline.h"
#include "support/vpc_editor.h"
#include "support/vpc_session.h"
#include "support/vpc_terminal.h"

namespace {

const std::string kHeader =
    "Ada Lovelace\r\nCharles Babbage\r\nThe analytical engine\r\n42\r\nGeneral chat\r\nNO\r\n";

class QuilletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_enter_dir();
        setenv("TZ", "UTC", 1);
    }
    void TearDown() override { session_leave_dir(); }
};

// ---- The header file ----------------------------------------------------------------

struct NumberCase {
    const char *pszLine;
    WORD wExpected;
};

TEST_F(QuilletTest, MessageNumberKeepsTheLow16Bits)
{
    // clang-format off
    const NumberCase aCases[] = {
        {"42", 42},     {"65535", 65535}, {"65536", 0}, {"65539", 3},
        {"-1", 65535},  {"  17xyz", 17},  {"abc", 0},   {"", 0},
        {"+9", 9},
    };
    // clang-format on
    for (const auto &c : aCases) {
        WriteBytes("MSGINF", std::string("a\r\nb\r\nc\r\n") + c.pszLine + "\r\narea\r\nNO\r\n");
        unMessageNum = 1234;
        LoadMessageInfo("MSGINF.");
        EXPECT_EQ(unMessageNum, c.wExpected) << "line 4: \"" << c.pszLine << "\"";
    }
}

TEST_F(QuilletTest, PrivateOnlyWhenTheFlagReadsYes)
{
    // clang-format off
    const std::pair<const char *, bool> aCases[] = {
        {"YES", true}, {"yes", true}, {"Yes", true}, {"Y", false},
        {"TRUE", false}, {"YES ", false}, {"NO", false}, {"", false},
    };
    // clang-format on
    for (const auto &[pszFlag, bExpected] : aCases) {
        WriteBytes("msginf", std::string("a\r\nb\r\nc\r\n1\r\narea\r\n") + pszFlag + "\r\n");
        LoadMessageInfo("MSGINF.");
        EXPECT_EQ((bool)bPrivate, bExpected) << "flag \"" << pszFlag << "\"";
    }
}

TEST_F(QuilletTest, FieldsAreCutToTheirSizes)
{
    const std::string sLong(120, 'x');
    WriteBytes("MSGINF", sLong + "\r\n" + sLong + "\r\n" + sLong + "\r\n7\r\n" + sLong + "\r\nYES\r\n");
    LoadMessageInfo("MSGINF.");
    EXPECT_EQ(std::string(szMessageFrom), std::string(35, 'x'));
    EXPECT_EQ(std::string(szMessageTo), std::string(35, 'x'));
    EXPECT_EQ(std::string(szMessageSubject), std::string(72, 'x'));
    EXPECT_EQ(std::string(szAreaName), std::string(40, 'x'));
    EXPECT_EQ(unMessageNum, 7);
    EXPECT_TRUE(bPrivate);
}

TEST_F(QuilletTest, MissingHeaderLinesGiveEmptyFields)
{
    WriteBytes("MSGINF", "From\r\nTo\r\nSubject\r\n");
    LoadMessageInfo("MSGINF.");
    EXPECT_STREQ(szMessageFrom, "From");
    EXPECT_STREQ(szMessageSubject, "Subject");
    EXPECT_EQ(unMessageNum, 0);
    EXPECT_STREQ(szAreaName, "");
    EXPECT_FALSE(bPrivate);
    // Written back as six lines: what was there as it was, the rest from the fields.
    ASSERT_TRUE(SaveMessageInfo("MSGINF."));
    EXPECT_EQ(ReadBytes("MSGINF"), "From\r\nTo\r\nSubject\r\n0\r\n\r\nNO\r\n");
}

TEST_F(QuilletTest, EachHeaderLineIsOneFieldHoweverLong)
{
    const std::string sFrom = std::string(400, 'a') + "Bob";
    WriteBytes("MSGINF", sFrom + "\r\nCharles\r\nsubject\r\n12\r\narea\r\nNO\r\n");
    LoadMessageInfo("MSGINF.");
    EXPECT_EQ(std::string(szMessageFrom), std::string(35, 'a'));
    EXPECT_STREQ(szMessageTo, "Charles");
    EXPECT_STREQ(szMessageSubject, "subject");
    EXPECT_EQ(unMessageNum, 12);
    EXPECT_STREQ(szAreaName, "area");
}

TEST_F(QuilletTest, HeaderLinesTheSessionDidNotChangeGoBackAsTheBbsWroteThem)
{
    // A number beyond 16 bits, fields longer than the header holds, a flag in its own
    // case, LF line ends, and a line the header does not know.
    const std::string sLong(60, 'L');
    const std::string sFile = sLong + "\n" + sLong + "\n" + std::string(90, 's') + "\n70000\n" + sLong +
                              "\nYes\nextra line\n";
    WriteBytes("MSGINF", sFile);
    LoadMessageInfo("MSGINF.");
    EXPECT_EQ(unMessageNum, 4464);
    EXPECT_EQ(std::string(szAreaName), std::string(40, 'L'));
    EXPECT_TRUE(bPrivate);
    ASSERT_TRUE(SaveMessageInfo("MSGINF."));
    std::string sCrLf;
    for (char ch : sFile)
        sCrLf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(ReadBytes("MSGINF"), sCrLf);

    // A field that did change is written from the header.
    LoadMessageInfo("MSGINF.");
    bPrivate = FALSE;
    PTStringCopy(szMessageTo, "Ada", sizeof szMessageTo);
    ASSERT_TRUE(SaveMessageInfo("MSGINF."));
    EXPECT_EQ(ReadBytes("MSGINF"), sLong + "\r\nAda\r\n" + std::string(90, 's') + "\r\n70000\r\n" + sLong +
                                       "\r\nNO\r\nextra line\r\n");
    EXPECT_FALSE(std::filesystem::exists("MSGINF."));   // the DOS name, not a new file
}

// CR LF, LF and a CR alone each end a line; a header written with lone CRs keeps its
// six fields, and is written back line for line.
TEST_F(QuilletTest, EveryKindOfLineEndEndsAHeaderLine)
{
    for (const char *pszEnd : {"\r\n", "\n", "\r"}) {
        std::string sFile;
        for (const char *pszLine : {"Ada", "Charles", "On the engine", "42", "General", "YES"})
            sFile += std::string(pszLine) + pszEnd;
        WriteBytes("MSGINF", sFile);
        LoadMessageInfo("MSGINF.");
        EXPECT_STREQ(szMessageTo, "Charles") << "line end " << (int)pszEnd[1];
        EXPECT_STREQ(szMessageSubject, "On the engine");
        EXPECT_EQ(unMessageNum, 42);
        EXPECT_STREQ(szAreaName, "General");
        EXPECT_TRUE(bPrivate);
        ASSERT_TRUE(SaveMessageInfo("MSGINF."));
        EXPECT_EQ(ReadBytes("MSGINF"), "Ada\r\nCharles\r\nOn the engine\r\n42\r\nGeneral\r\nYES\r\n");
    }
}

// The To and Subject come from another user: an escape in them would reach the caller's
// terminal as a command. They are held with spaces for control bytes, and the lines go
// back to the BBS as it wrote them.
TEST_F(QuilletTest, ControlBytesInTheHeaderAreHeldAsSpaces)
{
    const std::string sTo = "Charles\x1b]52;c;aGk=\x07";
    // clang-format off
    const std::string sSubject = "\x1b[2J\x1b]0;title\x07" "Engine\x7f";
    // clang-format on
    const std::string sFile = "Ada\r\n" + sTo + "\r\n" + sSubject + "\r\n42\r\nArea\x1b[5m\r\nNO\r\n";
    WriteBytes("MSGINF", sFile);
    LoadMessageInfo("MSGINF.");
    EXPECT_STREQ(szMessageTo, "Charles ]52;c;aGk= ");
    EXPECT_STREQ(szMessageSubject, " [2J ]0;title Engine ");
    EXPECT_STREQ(szAreaName, "Area [5m");
    ASSERT_TRUE(SaveMessageInfo("MSGINF."));
    EXPECT_EQ(ReadBytes("MSGINF"), sFile);
}

// ---- The message text ---------------------------------------------------------------

TEST_F(QuilletTest, TextLoadsInTextModeUpToCtrlZ)
{
    // clang-format off
    WriteBytes("MSGTMP", "line one\r\nline two\r\n\x1A" "after the end\r\n");
    // clang-format on
    char *psz = nullptr;
    size_t unSize = 0;
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_EQ(std::string(psz), "line one\nline two\n");
    EXPECT_EQ(unSize, 18u);
    ASSERT_TRUE(SaveFile("MSGTMP.", psz));
    EXPECT_EQ(ReadBytes("MSGTMP"), "line one\r\nline two\r\n");
    free(psz);
}

// Lines ending in a CR alone stay lines; a NUL is loaded (and so saved) as a space,
// and the text after it is kept.
TEST_F(QuilletTest, LoneCarriageReturnsEndLinesAndNulsBecomeSpaces)
{
    WriteBytes("MSGTMP", "one\rtwo\r\rthree\r\nfour\nfive\r");
    char *psz = nullptr;
    size_t unSize = 0;
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_EQ(std::string(psz), "one\ntwo\n\nthree\nfour\nfive\n");
    EXPECT_FALSE(bTextHadNul);
    free(psz);

    std::string sBinary = "head";
    sBinary += std::string(1, '\0') + "tail";
    for (int i = 0; i < 20000; ++i)
        sBinary += (char)(i % 7 == 0 ? 0 : 'a' + i % 26);
    WriteBytes("MSGTMP", sBinary);
    psz = nullptr;
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_EQ(unSize, sBinary.size());
    EXPECT_EQ(std::string(psz, 9), "head tail");
    EXPECT_TRUE(bTextHadNul);
    ASSERT_TRUE(SaveFile("MSGTMP.", psz));
    std::string sSaved = sBinary;
    for (char &ch : sSaved)
        if (ch == '\0') ch = ' ';
    EXPECT_EQ(ReadBytes("MSGTMP"), sSaved);
    free(psz);
}

TEST_F(QuilletTest, EmptyAndAbsentTextFiles)
{
    char *psz = nullptr;
    size_t unSize = 99;
    LoadFile("MSGTMP.", &psz, &unSize);
    EXPECT_EQ(psz, nullptr);
    EXPECT_EQ(unSize, 99u);

    WriteBytes("MSGTMP", "");
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_EQ(unSize, 0u);
    EXPECT_EQ(psz[0], '\0');
    free(psz);
}

TEST_F(QuilletTest, AHugeBinaryTextIsCutToWhatTheEditorHoldsAndSaysSo)
{
    std::string sBytes;
    for (int i = 0; i < 70000; ++i)
        sBytes += (char)(i % 251 == 26 ? 'z' : i % 251);   // binary, NULs, no Ctrl-Z
    WriteBytes("MSGTMP", sBytes);
    char *psz = nullptr;
    size_t unSize = 0;
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_LE(unSize, 65534u);
    EXPECT_EQ(psz[unSize], '\0');
    EXPECT_TRUE(bTextTooLong);
    free(psz);

    // Exactly as much as the editor holds is not too long.
    WriteBytes("MSGTMP", std::string(65534, 'x'));
    LoadFile("MSGTMP.", &psz, &unSize);
    ASSERT_NE(psz, nullptr);
    EXPECT_EQ(unSize, 65534u);
    EXPECT_FALSE(bTextTooLong);
    free(psz);
}

// ---- Whole sessions -----------------------------------------------------------------

// Runs Quillet in a child process with a remote ANSI caller on COM1 who types `keys`;
// with bHangUp the caller hangs up once everything typed has been read.
struct SessionResult {
    SessionChild child;
    std::string sent;
};

VLine g_line;
bool g_bHangUpWhenRead;
std::vector<std::string> g_asRows;

void KernelHook(void)
{
    if (g_bHangUpWhenRead && g_line.typed.empty())
        vline_hang_up(&g_line);
}

// Prints rows 1 to 6 of the sysop's screen with their attributes before the kit closes.
void PrintHeaderRows(void)
{
    const uint8_t *pbtVideo = pc_video_memory();
    for (int nRow = 0; nRow < 6; ++nRow) {
        std::string sRow;
        for (int nCol = 0; nCol < 80; ++nCol)
            sRow += (char)pbtVideo[(nRow * 80 + nCol) * 2];
        printf("ROW%d:%s\n", nRow + 1, sRow.c_str());
        printf("ATTR%d:", nRow + 1);
        for (int nCol = 0; nCol < 80; ++nCol)
            printf("%02X", pbtVideo[(nRow * 80 + nCol) * 2 + 1]);
        printf("\n");
    }
}

SessionChild RunQuillet(const std::string &keys, bool bHangUp = false,
                        std::vector<std::string> args = {"-B", "38400", "-P", "0"},
                        bool bWithStandardError = false)
{
    // clang-format off
    return session_run_child([&] {
        g_line = VLine{};
        g_line.typed = keys;
        g_bHangUpWhenRead = bHangUp;
        vline_attach(&g_line, 0);
        pt_control.pt_ker_exec = KernelHook;
        pt_control.pt_before_exit = PrintHeaderRows;
        SessionArgs argv(args);
        QuilletMain(argv.argc(), argv.data());
    }, bWithStandardError);
    // clang-format on
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string Row(const SessionChild &child, const std::string &tag)
{
    const std::string key = tag + ":";
    size_t pos = child.out.find(key);
    if (pos == std::string::npos)
        return "";
    size_t end = child.out.find('\n', pos);
    return child.out.substr(pos + key.size(), end - pos - key.size());
}

TEST_F(QuilletTest, SendingWritesBothFiles)
{
    WriteBytes("MSGINF", kHeader);
    SessionChild child = RunQuillet("Hello there\r\x1AS");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "Hello there\r\n");
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

TEST_F(QuilletTest, HeaderRowsAreDrawnExactly)
{
    WriteBytes("MSGINF", "Ada\r\nBob\r\nSubject line\r\n7\r\nGeneral\r\nYES\r\n");
    // clang-format off
    SessionChild child = RunQuillet("\x1A" "C");
    // clang-format on
    ASSERT_TRUE(child.exited);

    std::string sRow1 = std::string(" \xFE General") + std::string(34, ' ') +
                        "[ESC] for Quillet menu       " + "#7    " + " ";
    EXPECT_EQ(Row(child, "ROW1"), sRow1.substr(0, 80));
    // Red on grey for the area part, bright white on grey for the hint, blue on grey
    // for the number.
    const std::string sAttr1 = Row(child, "ATTR1");
    EXPECT_EQ(sAttr1.substr(0, 2 * 44), Repeat("74", 44));
    EXPECT_EQ(sAttr1.substr(2 * 44, 2 * 29), Repeat("7F", 29));
    EXPECT_EQ(sAttr1.substr(2 * 73, 2 * 7), Repeat("71", 7));

    const std::string sRow2 = Row(child, "ROW2");
    EXPECT_EQ(sRow2.substr(0, 18), "Dt: 22-12-25 10:40");
    EXPECT_EQ(sRow2.substr(22, 9), "(Private)");
    EXPECT_EQ(Row(child, "ROW3").substr(0, 7), "By: Ada");
    EXPECT_EQ(Row(child, "ROW4").substr(0, 7), "To: Bob");
    EXPECT_EQ(Row(child, "ROW5").substr(0, 16), "Re: Subject line");
    EXPECT_EQ(Row(child, "ROW6"), std::string(80, ' '));
    EXPECT_EQ(Row(child, "ATTR6").substr(0, 4), "1010");
}

TEST_F(QuilletTest, CancellingLeavesTheFilesAsTheBbsWroteThem)
{
    const std::string sText = "> quoted\r\n> text\r\n\x1Atrailer";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    // clang-format off
    SessionChild child = RunQuillet("more words\r\x1A" "cy");
    // clang-format on
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), sText);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

TEST_F(QuilletTest, LosingCarrierLeavesTheFilesAndEndsWithErrorlevel1)
{
    const std::string sText = "> quoted\r\n";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    SessionChild child = RunQuillet("half a mess", true);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_EQ(ReadBytes("MSGTMP"), sText);
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

TEST_F(QuilletTest, AnEmptyTextIsANewMessage)
{
    WriteBytes("MSGTMP", "");
    WriteBytes("MSGINF", kHeader);
    SessionChild child = RunQuillet("A new message\r\x1AS");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "A new message\r\n");
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

// Fails the save while MSGTMP is a directory; takes it away once the caller has been
// told, when bClearAfterNotice is set.
bool g_bClearAfterNotice;
void RemoveDirectoryOnceTold(void)
{
    KernelHook();
    if (g_bClearAfterNotice && g_line.sent.find("Unable to save the message") != std::string::npos)
        std::filesystem::remove("MSGTMP");
}

TEST_F(QuilletTest, AFailedSaveIsToldAndTheTextStaysToSendAgainOrCancel)
{
    WriteBytes("MSGINF", kHeader);
    for (bool bClear : {false, true}) {
        std::filesystem::remove_all("MSGTMP");
        std::filesystem::create_directory("MSGTMP");
        g_bClearAfterNotice = bClear;
        // Send (refused: told, Enter), more words, Send again, then Cancel if still refused.
        SessionChild child = session_run_child([&] {
            g_line = VLine{};
            // clang-format off
            g_line.typed = std::string("Kept text") + "\x1AS" + "\r" + " and more" + "\x1AS" + "\r\x1A" "Cy";
            // clang-format on
            vline_attach(&g_line, 0);
            pt_control.pt_ker_exec = RemoveDirectoryOnceTold;
            SessionArgs argv({"-B", "38400", "-P", "0"});
            QuilletMain(argv.argc(), argv.data());
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exit_code, 0);
        EXPECT_EQ(ReadBytes("MSGINF"), kHeader) << bClear;
        if (bClear) {
            EXPECT_EQ(ReadBytes("MSGTMP"), "Kept text and more");
        } else {
            EXPECT_TRUE(std::filesystem::is_directory("MSGTMP"));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
                  2);   // MSGINF and MSGTMP, no temporary
    }
}

TEST_F(QuilletTest, ATooLongTextIsToldBeforeEditing)
{
    std::string sText;
    while (sText.size() < 70000)
        sText += std::string(70, 'q') + "\r\n";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    VLine *pLine = &g_line;
    SessionChild child = session_run_child([&] {
        g_line = VLine{};
        g_line.typed = "\r\x1AS";
        vline_attach(pLine, 0);
        pt_control.pt_before_exit = [] {
            const bool bTold = g_line.sent.find("Message too long: only its first 65,534 characters") !=
                               std::string::npos;
            printf("TOLD:%d\n", bTold ? 1 : 0);
        };
        SessionArgs argv({"-B", "38400", "-P", "0"});
        QuilletMain(argv.argc(), argv.data());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_NE(child.out.find("TOLD:1"), std::string::npos);
    // What was sent is what could be edited: 65,534 characters, CR LF on the disk.
    const std::string sSaved = ReadBytes("MSGTMP");
    size_t unChars = 0;
    for (char ch : sSaved)
        unChars += ch != '\r';
    EXPECT_EQ(unChars, 65534u);
    EXPECT_EQ(sSaved, sText.substr(0, sSaved.size()));
}

TEST_F(QuilletTest, APasteWhileTheTooLongNoticeIsUpReachesTheText)
{
    std::string sText;
    while (sText.size() < 70000)
        sText += std::string(70, 'q') + "\r\n";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    std::string sPaste;
    while (sPaste.size() < 500)
        sPaste += "Pasted while told. ";
    sPaste.resize(500);
    SessionChild child = session_run_child([&] {
        g_line = VLine{};
        // Ten lines deleted to make room, the paste, then Enter for the notice; all in one
        // burst, before the notice is even drawn.
        g_line.typed = std::string(10, '\x19') + sPaste + "\r\x1AS";
        vline_attach(&g_line, 0);
        SessionArgs argv({"-B", "38400", "-P", "0"});
        QuilletMain(argv.argc(), argv.data());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    std::string sSaved = ReadBytes("MSGTMP");
    std::erase(sSaved, '\r');
    std::erase(sSaved, '\n');
    EXPECT_EQ(sSaved.substr(0, sPaste.size()), sPaste);
    EXPECT_EQ(sSaved.find_first_not_of('q', sPaste.size()), std::string::npos);
}

// Text that comes in one burst with a control sequence the kit reads and ignores
// (Shift-Tab, a paste's end marker) is on the caller's screen while the door waits for
// the next key, not only once one comes.
int g_nWaitingRuns;

void HangUpOnceWaiting(void)
{
    if (!g_line.carrier || !g_line.typed.empty() || PTInQueueWaiting(hPTInputQueue))
        return;
    if (++g_nWaitingRuns < 40)
        return;
    printf("SHOWN:%d\n", g_line.sent.find("typed") != std::string::npos ? 1 : 0);
    vline_hang_up(&g_line);
}

TEST_F(QuilletTest, TextBeforeAnIgnoredSequenceIsShownWithoutWaitingForAnotherKey)
{
    WriteBytes("MSGINF", kHeader);
    for (const char *pszAfter : {"\x1b[Z", "\x1b[201~"}) {
        SessionChild child = session_run_child([&] {
            g_line = VLine{};
            g_line.typed = std::string("typed") + pszAfter;
            g_nWaitingRuns = 0;
            vline_attach(&g_line, 0);
            pt_control.pt_ker_exec = HangUpOnceWaiting;
            SessionArgs argv({"-B", "38400", "-P", "0"});
            QuilletMain(argv.argc(), argv.data());
        });
        ASSERT_TRUE(child.exited) << pszAfter + 1;
        EXPECT_EQ(child.exit_code, 1) << pszAfter + 1;
        EXPECT_NE(child.out.find("SHOWN:1"), std::string::npos) << pszAfter + 1 << "\n"
                                                                << child.out;
    }
}

TEST_F(QuilletTest, ACallerWithoutAnsiOrAvatarIsToldAndEndsWithErrorlevel8)
{
    WriteBytes("MSGTMP", "The BBS's text.\r\n");
    WriteBytes("MSGINF", kHeader);
    SessionChild child = session_run_child([&] {
        g_line = VLine{};
        vline_attach(&g_line, 0);
        pt_control.pt_before_exit = [] { printf("SENT:%s\n", g_line.sent.c_str()); };
        SessionArgs argv({"-B", "38400", "-P", "0", "-G", "0"});
        QuilletMain(argv.argc(), argv.data());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 8);
    EXPECT_NE(child.out.find("needs a terminal with ANSI or AVATAR codes"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find('\x1b'), std::string::npos) << "no codes for a terminal without them";
    EXPECT_EQ(ReadBytes("MSGTMP"), "The BBS's text.\r\n");
    EXPECT_EQ(ReadBytes("MSGINF"), kHeader);
}

TEST_F(QuilletTest, AStartUpFailureEndsWithErrorlevel7)
{
    // No drop file; then a line on a port nothing is plugged into.
    const struct {
        std::vector<std::string> args;
        const char *pszMessage;
    } aCases[] = {
        {{}, "Quillet: Unable to read door information (drop) file."},
        {{"-B", "38400", "-P", "1"}, "Quillet: No UART at specified port address, cannot continue."},
    };
    for (const auto &Case : aCases) {
        SessionChild child = RunQuillet("", false, Case.args, true);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.exit_code, 7) << child.out;
        EXPECT_NE(child.out.find(Case.pszMessage), std::string::npos) << child.out;
    }
}

TEST_F(QuilletTest, AMissingHeaderFileAsksForEnterThenEditsWithAnEmptyHeader)
{
    SessionChild child = RunQuillet("\rNew text\x1AS");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "New text");
    EXPECT_EQ(ReadBytes("MSGINF"), "\r\n\r\n\r\n0\r\n\r\nNO\r\n");
}

TEST_F(QuilletTest, HelpComesBackToTheMessage)
{
    WriteBytes("MSGINF", kHeader);
    // Menu, Help, Enter to leave it, more typing, then send.
    SessionChild child = session_run_child([&] {
        g_line = VLine{};
        g_line.typed = "First\x1AH\rSecond\x1AS";
        vline_attach(&g_line, 0);
        pt_control.pt_before_exit = [] {
            for (const char *pszLine : {"[BACKSPACE]: Moves cursor left, deleting characters.",
                                        "terminal doesn't support this key, you can also use",
                                        "[CTRL]-[Q]: Quote window: lines of the message you answer."})
                printf("HELP:%d\n", g_line.sent.find(pszLine) != std::string::npos ? 1 : 0);
        };
        SessionArgs argv({"-B", "38400", "-P", "0"});
        QuilletMain(argv.argc(), argv.data());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"), "FirstSecond");
    EXPECT_EQ(child.out.find("HELP:0"), std::string::npos) << child.out;
}

// ---- A slow caller ------------------------------------------------------------------

// A caller who reads 240 bytes a second through a small window, and types each key once
// it has read everything the door sent: the door sleeps with its output waiting.
constexpr uint32_t kSlowBps = 240;
constexpr size_t kSlowWindow = 256;
const std::string kPageDown = "\x1b[H\x1b[2J";   // the key sequence of a BBS terminal

std::vector<std::string> g_asKeys;
size_t g_nNextKey;
size_t g_nHangUpAtKey;   // the caller hangs up while this key's output is on its way
bool g_bShown;
uint32_t g_uLastIdleCalls;
uint32_t g_uIdleCallsAtHangUp;
size_t g_nSentAtHangUp;

std::string Hex(const std::string &bytes)
{
    static const char szDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : bytes) {
        out += szDigits[ch >> 4];
        out += szDigits[ch & 15];
    }
    return out;
}

std::string Unhex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs at every kernel run: the caller types its next key once it has read everything
// (or hangs up in the middle of reading); after the last key, once the door waits for
// another with everything read, it shows what the caller got and the sysop's rows, and
// hangs up.
void SlowCallerHook(void)
{
    if (!g_line.carrier)
        return;
    const uint32_t uIdleCalls = pc_idle_get_counts().dos_idle;
    const bool bWaitingForKey = uIdleCalls != g_uLastIdleCalls;
    g_uLastIdleCalls = uIdleCalls;
    WORD wOutbound = 1;
    PTComOutbound(hSerialPort, &wOutbound);
    const bool bAllRead = wOutbound == 0 && vline_unread(&g_line) == 0;
    if (g_nHangUpAtKey != SIZE_MAX && g_nNextKey == g_nHangUpAtKey + 1 && !bAllRead) {
        g_uIdleCallsAtHangUp = uIdleCalls;
        g_nSentAtHangUp = g_line.sent.size();
        vline_hang_up(&g_line);
        return;
    }
    if (!bAllRead || !g_line.typed.empty() || PTInQueueWaiting(hPTInputQueue))
        return;
    if (g_nNextKey < g_asKeys.size()) {
        vline_type(&g_line, g_asKeys[g_nNextKey++]);
        return;
    }
    if (g_bShown || !bWaitingForKey)
        return;
    g_bShown = true;
    printf("SENT:%s\n", Hex(g_line.sent).c_str());
    for (int nRow = 1; nRow <= 23; ++nRow)
        printf("SCREEN%d:%s\n", nRow, session_screen_row(nRow).c_str());
    vline_hang_up(&g_line);
}

void PrintHangUp(void)
{
    if (g_nSentAtHangUp == SIZE_MAX)
        return;
    printf("IDLE:%u\nAFTER:%zu\n", pc_idle_get_counts().dos_idle - g_uIdleCallsAtHangUp,
           g_line.sent.size() - g_nSentAtHangUp);
}

// Quillet on a 200-line message with the keys typed one by one; a read_bps of 0 is a
// fast caller.
SessionChild RunPagingCaller(uint32_t uReadBps, size_t nHangUpAtKey = SIZE_MAX)
{
    std::string sText;
    for (int nLine = 1; nLine <= 200; ++nLine)
        sText += "Line " + std::to_string(nLine) + " of a long message, paged through by a slow caller.\r\n";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    return session_run_child([&] {
        g_line = VLine{};
        g_line.read_bps = uReadBps;
        g_line.window = kSlowWindow;
        g_asKeys = {kPageDown, kPageDown, kPageDown, kPageDown, kPageDown, "x"};
        g_nNextKey = 0;
        g_nHangUpAtKey = nHangUpAtKey;
        g_nSentAtHangUp = SIZE_MAX;
        g_bShown = false;
        vline_attach(&g_line, 0);
        pt_control.pt_ker_exec = SlowCallerHook;
        pt_control.pt_before_exit = PrintHangUp;
        SessionArgs argv({"-B", "38400", "-P", "0"});
        QuilletMain(argv.argc(), argv.data());
    });
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST_F(QuilletTest, ASlowCallerPagingGetsEveryByteAndTheSysopsScreen)
{
    SessionChild slow = RunPagingCaller(kSlowBps);
    ASSERT_TRUE(slow.exited);
    EXPECT_EQ(slow.exit_code, 1);   // the caller hung up at the end
    const std::string sSent = Unhex(Row(slow, "SENT"));
    ASSERT_GT(sSent.size(), 5 * kSlowWindow) << slow.out;

    std::filesystem::remove_all(session_dir() + ".state");   // the draft the hang-up kept
    SessionChild fast = RunPagingCaller(0);
    EXPECT_EQ(Hex(sSent), Row(fast, "SENT"));

    std::string why;
    const std::string sCells = vpc_terminal_decode_ansi(sSent, 23, &why);
    ASSERT_FALSE(sCells.empty()) << why;
    for (int nRow = 1; nRow <= 23; ++nRow) {
        std::string sCaller;
        for (int nColumn = 0; nColumn < 80; ++nColumn)
            sCaller += sCells[((nRow - 1) * 80 + nColumn) * 2];
        EXPECT_EQ(Trimmed(sCaller), Row(slow, "SCREEN" + std::to_string(nRow))) << "row " << nRow;
    }
    // Paged five times from line 1 by 16 lines, the key typed on line 81.
    EXPECT_EQ(Row(slow, "SCREEN7").substr(0, 10), "xLine 81 o");
}

// A slow caller who does not wait for the screen: each key is typed once a little of
// the last one's output has arrived, so a redraw throws away output the driver holds.
size_t g_nSentAtLastKey;
void HastyCallerHook(void)
{
    if (!g_line.carrier)
        return;
    if (g_nNextKey < g_asKeys.size()) {
        if (g_line.typed.empty() && g_line.sent.size() >= g_nSentAtLastKey + 120) {
            vline_type(&g_line, g_asKeys[g_nNextKey++]);
            g_nSentAtLastKey = g_line.sent.size();
        }
        return;
    }
    WORD wOutbound = 1;
    PTComOutbound(hSerialPort, &wOutbound);
    const uint32_t uIdleCalls = pc_idle_get_counts().dos_idle;
    const bool bWaitingForKey = uIdleCalls != g_uLastIdleCalls;
    g_uLastIdleCalls = uIdleCalls;
    if (g_bShown || wOutbound != 0 || vline_unread(&g_line) != 0 || !g_line.typed.empty() ||
        PTInQueueWaiting(hPTInputQueue) || !bWaitingForKey)
        return;
    g_bShown = true;
    printf("SENT:%s\n", Hex(g_line.sent).c_str());
    for (int nRow = 1; nRow <= 23; ++nRow)
        printf("SCREEN%d:%s\n", nRow, session_screen_row(nRow).c_str());
    vline_hang_up(&g_line);
}

SessionChild RunHastyCaller(const char *pszEmulation)
{
    std::string sText;
    for (int nLine = 1; nLine <= 200; ++nLine)
        sText += "Line " + std::to_string(nLine) + " of a long message, paged by a hasty caller.\r\n";
    WriteBytes("MSGTMP", sText);
    WriteBytes("MSGINF", kHeader);
    // clang-format off
    WriteBytes("DOOR32.SYS", std::string("2\r\n0\r\n38400\r\nThe Engine\r\n1\r\nAda Lovelace\r\n"
                                         "Ada\r\n100\r\n60\r\n") + pszEmulation + "\r\n1\r\n");
    // clang-format on
    return session_run_child([&] {
        g_line = VLine{};
        g_line.read_bps = kSlowBps;
        g_line.window = kSlowWindow;
        const std::string kPageUp = "\x1b[V";
        g_asKeys = {kPageDown, kPageDown, "x", kPageDown, kPageUp, "y", kPageDown, kPageDown, "z"};
        g_nNextKey = 0;
        g_nSentAtLastKey = 0;
        g_bShown = false;
        vline_attach(&g_line, 0);
        pt_control.pt_ker_exec = HastyCallerHook;
        SessionArgs argv({"-D", "DOOR32.SYS"});
        QuilletMain(argv.argc(), argv.data());
    });
}

TEST_F(QuilletTest, AHastySlowCallersScreenIsTheSysopsOnAnsiAndAvatar)
{
    for (const char *pszEmulation : {"1", "2"}) {
        const bool bAvatar = pszEmulation[0] == '2';
        std::filesystem::remove_all(session_dir() + ".state");   // the draft the last hang-up kept
        SessionChild child = RunHastyCaller(pszEmulation);
        ASSERT_TRUE(child.exited);
        const std::string sSent = Unhex(Row(child, "SENT"));
        ASSERT_FALSE(sSent.empty()) << child.out;
        std::string why;
        std::string sCallerRows;
        if (bAvatar) {
            sCallerRows = vpc_editor_decode_avatar(sSent, 23);
        } else {
            const std::string sCells = vpc_terminal_decode_ansi(sSent, 23, &why);
            ASSERT_FALSE(sCells.empty()) << why;
            for (size_t i = 0; i < sCells.size(); i += 2)
                sCallerRows += sCells[i];
        }
        ASSERT_EQ(sCallerRows.size(), 23u * 80) << (bAvatar ? "AVATAR" : "ANSI");
        for (int nRow = 1; nRow <= 23; ++nRow)
            EXPECT_EQ(Trimmed(sCallerRows.substr(size_t(nRow - 1) * 80, 80)),
                      Row(child, "SCREEN" + std::to_string(nRow)))
                << (bAvatar ? "AVATAR" : "ANSI") << " row " << nRow;
    }
}

TEST_F(QuilletTest, ASlowCallerWhoHangsUpWhileOutputWaitsEndsTheCallAtOnce)
{
    SessionChild child = RunPagingCaller(kSlowBps, 2);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 1);
    EXPECT_EQ(Row(child, "SENT"), "");   // it never came to wait for the next key
    EXPECT_LE(std::stoi(Row(child, "IDLE")), 1) << child.out;
    EXPECT_EQ(Row(child, "AFTER"), "0");
}

}   // namespace
