// The text drop files, read from files as BBSes write them and written back.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/session/ptdropf.h"
#include "support/vpc_drop.h"

namespace {

// clang-format off
const std::vector<std::string> kDoorSys52 = {
    "COM2:", "38400", "8", "3", "19200", "Y", "Y", "Y", "Y", "JOHN SMITH",
    "Springfield, IL", "217 555-1234", "217 555-4321", "SeCrEt", "100", "42", "12/20/26",
    "2700", "45", "GR", "24", "Y", "ABCDEFG", "1", "01/01/99", "17", "Z", "3", "5", "120",
    "9999", "01/15/70", "C:\\BBS\\FILES\\", "C:\\BBS\\MSGS\\", "Sam Sysop", "JOHNNY",
    "23:30", "Y", "N", "N", "N", "7", "0", "10:15", "21:00", "32768", "2", "500", "1200",
    "A valued caller", "0", "88",
};

const std::vector<std::string> kChainTxt = {
    "17", "Johnny", "John Smith", "None", "45", "M", "0.00", "12/20/26", "80", "24", "100",
    "0", "0", "1", "1", "    1800.00", "C:\\BBS\\GEN\\", "C:\\BBS\\DATA\\", "CALLER.LOG",
    "38400", "2", "The Board", "Secret", "3600", "0", "0", "0", "0", "0", "0",
};

const std::vector<std::string> kSFDoorsDat32 = {
    "17", "John Smith", "Secret", "John", "38400", "2", "45", "600", "C:\\BBS\\", "TRUE",
    "100", "3", "5", "0", "615", "0", "FALSE", "0", "0", "0", "TRUE", "3", "4", "1", "0",
    "0", "0", "120", "500", "1200", "217-555-1234", "Springfield",
};

const std::vector<std::string> kTribbsSys = {
    "17", "John Smith", "SECRET", "100", "N", "Y", "45", "217-555-1234", "Springfield, Il",
    "01/15/70", "1", "2", "38400", "57600", "Y", "Y", "The Board", "Sam Sysop", "Johnny", "N",
};

// The speed is followed by other text and the graphics line has a leading blank; both must still
// be read as numbers. The surname tests capitals after an apostrophe and after a hyphen.
const std::vector<std::string> kDorinfo = {
    "THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", " 0", "JOHN", "O'BRIEN-SMITH",
    "SPRINGFIELD, IL", "1", "100", "45",
};
// clang-format on

const std::vector<std::string> kDoorSys5 = {"JANE DOE", "2", "2400", "30", "G"};

const std::vector<std::string> kCallinfoBBS = [] {
    std::vector<std::string> lines(31, "0");
    lines[0] = "JOHN SMITH";
    lines[2] = "SPRINGFIELD";
    lines[3] = "100";
    lines[4] = "45";
    lines[5] = "MONO";
    lines[6] = "SECRET";
    lines[16] = "217-555-1234";
    lines[22] = "24";
    lines[28] = "COM3";
    lines[30] = "9600";
    return lines;
}();

// A member as text: a text member as it stands, a number in decimal.
template <size_t N> std::string Shown(const char (&szMember)[N])
{
    // The length is bounded by the array, so a member filled to its last byte without a NUL is not
    // read past its end.
    return std::string(szMember, strnlen(szMember, N));
}
// Limited to integers so that text members go to the overload above. Widening to long long also
// makes a BYTE print as a number rather than as a character, which is why user_sex has its own
// lambda in the table.
template <typename T>
requires std::is_integral_v<T>
    std::string Shown(T value)
{
    return std::to_string(static_cast<long long>(value));
}
// Expands to two initialisers, the member's name for messages and a function that reads it. The
// lambda captures nothing, so it converts to the plain pointer in LineCase, and it runs only when
// called: the table is built once but sees the record as it is after each read.
#define MEMBER(member) #member, [] { return Shown(pt_control.member); }

// One sample file of each text format, as a BBS writes it.
struct Sample {
    // Ties a sample to its rows in kLineCases by text comparison. A row whose name matches no
    // sample would be skipped without a failure.
    const char *pszFormat;
    const char *pszFile;
    // A reference, not a copy. The arrays stand above this table in the same file and are
    // therefore initialised before it.
    const std::vector<std::string> &lines;
    BYTE btInfoType;
    // False for the formats that are only read, DORINFO and CALLINFO.BBS, whose files must stay as
    // they are.
    bool bWrittenBack;
};
const Sample kSamples[] = {
    {"DORINFO", "dorinfo1.def", kDorinfo, INFO_DORINFO_DEF, false},
    {"DOOR.SYS", "door.sys", kDoorSys52, INFO_DOOR_SYS_LONG, true},
    {"DOOR.SYS short", "DOOR.SYS", kDoorSys5, INFO_DOOR_SYS_SHORT, true},
    {"CHAIN.TXT", "chain.txt", kChainTxt, INFO_CHAIN_TXT, true},
    {"SFDOORS.DAT", "SFDOORS.DAT", kSFDoorsDat32, INFO_SFDOORS_DAT, true},
    {"TRIBBS.SYS", "TRIBBS.SYS", kTribbsSys, INFO_TRIBBS_SYS, true},
    {"CALLINFO.BBS", "CALLINFO.BBS", kCallinfoBBS, INFO_CALLINFO_BBS, false},
};

// What each line of a sample puts into the control record.
struct LineCase {
    const char *pszFormat;
    // Counted from 1 and used only in the failure message; no line is looked up by it.
    int nLine;
    const char *pszMember;
    std::string (*pfValue)();
    std::string sValue;
};
const LineCase kLineCases[] = {
    {"DORINFO", 1, MEMBER(system_name), "THE BOARD"},
    {"DORINFO", 3, MEMBER(sysop_name), "Sam Sysop"},   // lines 2 and 3, as a name
    {"DORINFO", 4, MEMBER(port), "1"},
    {"DORINFO", 5, MEMBER(baud), "38400"},
    {"DORINFO", 8, MEMBER(user_name), "John O'brien-Smith"},
    {"DORINFO", 9, MEMBER(user_location), "Springfield, Il"},
    {"DORINFO", 10, MEMBER(user_ansi), "1"},
    {"DORINFO", 11, MEMBER(user_security), "100"},
    {"DORINFO", 12, MEMBER(user_timelimit), "45"},

    {"DOOR.SYS", 1, MEMBER(port), "1"},
    {"DOOR.SYS", 2, MEMBER(pt_connect_speed), "38400"},
    {"DOOR.SYS", 4, MEMBER(pt_node), "3"},
    {"DOOR.SYS", 5, MEMBER(baud), "19200"},
    // Held as a name for the session (status line, chat); upper-cased on the way out.
    {"DOOR.SYS", 10, MEMBER(user_name), "John Smith"},
    {"DOOR.SYS", 11, MEMBER(user_location), "Springfield, IL"},
    {"DOOR.SYS", 14, MEMBER(user_password), "SeCrEt"},
    {"DOOR.SYS", 15, MEMBER(user_security), "100"},
    {"DOOR.SYS", 16, MEMBER(user_numcalls), "42"},
    {"DOOR.SYS", 19, MEMBER(user_timelimit), "45"},
    {"DOOR.SYS", 20, MEMBER(user_ansi), "1"},
    {"DOOR.SYS", 20, MEMBER(user_rip), "0"},
    {"DOOR.SYS", 21, MEMBER(user_screen_length), "24"},
    {"DOOR.SYS", 26, MEMBER(user_num), "17"},
    {"DOOR.SYS", 30, MEMBER(user_todayk), "120"},
    {"DOOR.SYS", 32, MEMBER(user_birthday), "01/15/70"},
    {"DOOR.SYS", 35, MEMBER(sysop_name), "Sam Sysop"},
    {"DOOR.SYS", 36, MEMBER(user_handle), "Johnny"},
    {"DOOR.SYS", 37, MEMBER(event_starttime), "23:30"},
    {"DOOR.SYS", 38, MEMBER(user_error_free), "1"},
    {"DOOR.SYS", 44, MEMBER(user_logintime), "10:15"},
    {"DOOR.SYS", 45, MEMBER(user_lasttime), "21:00"},
    {"DOOR.SYS", 49, MEMBER(user_downk), "1200"},
    {"DOOR.SYS", 50, MEMBER(user_comment), "A valued caller"},
    {"DOOR.SYS", 52, MEMBER(user_messages), "88"},

    {"DOOR.SYS short", 1, MEMBER(user_name), "Jane Doe"},
    {"DOOR.SYS short", 2, MEMBER(port), "1"},
    {"DOOR.SYS short", 3, MEMBER(baud), "2400"},
    {"DOOR.SYS short", 4, MEMBER(user_timelimit), "30"},
    {"DOOR.SYS short", 5, MEMBER(user_ansi), "1"},

    {"CHAIN.TXT", 1, MEMBER(user_num), "17"},
    {"CHAIN.TXT", 2, MEMBER(user_handle), "Johnny"},
    {"CHAIN.TXT", 3, MEMBER(user_name), "John Smith"},
    {"CHAIN.TXT", 6, "user_sex", [] { return std::string(1, static_cast<char>(pt_control.user_sex)); }, "M"},
    {"CHAIN.TXT", 9, MEMBER(user_screenwidth), "80"},
    {"CHAIN.TXT", 16, MEMBER(user_timelimit), "30"},   // seconds, as minutes
    {"CHAIN.TXT", 20, MEMBER(baud), "38400"},
    {"CHAIN.TXT", 21, MEMBER(port), "1"},
    {"CHAIN.TXT", 23, MEMBER(user_password), "Secret"},

    {"SFDOORS.DAT", 1, MEMBER(user_num), "17"},
    {"SFDOORS.DAT", 5, MEMBER(baud), "38400"},
    {"SFDOORS.DAT", 6, MEMBER(port), "1"},
    {"SFDOORS.DAT", 7, MEMBER(user_timelimit), "45"},
    {"SFDOORS.DAT", 10, MEMBER(user_ansi), "1"},
    {"SFDOORS.DAT", 15, MEMBER(user_logintime), "10:15"},   // minutes since midnight
    {"SFDOORS.DAT", 17, MEMBER(sysop_next), "0"},
    {"SFDOORS.DAT", 21, MEMBER(user_error_free), "1"},
    {"SFDOORS.DAT", 23, MEMBER(user_file_area), "4"},
    {"SFDOORS.DAT", 30, MEMBER(user_downk), "1200"},
    {"SFDOORS.DAT", 32, MEMBER(user_location), "Springfield"},

    {"TRIBBS.SYS", 5, MEMBER(user_expert), "0"},
    {"TRIBBS.SYS", 6, MEMBER(user_ansi), "1"},
    {"TRIBBS.SYS", 10, MEMBER(user_birthday), "01-15-70"},   // held with dashes
    {"TRIBBS.SYS", 11, MEMBER(pt_node), "1"},
    {"TRIBBS.SYS", 12, MEMBER(port), "1"},
    {"TRIBBS.SYS", 13, MEMBER(pt_connect_speed), "38400"},
    {"TRIBBS.SYS", 14, MEMBER(baud), "57600"},
    {"TRIBBS.SYS", 15, MEMBER(pt_com_flow_control), "1"},
    {"TRIBBS.SYS", 17, MEMBER(system_name), "The Board"},
    {"TRIBBS.SYS", 19, MEMBER(user_handle), "Johnny"},

    {"CALLINFO.BBS", 1, MEMBER(user_name), "John Smith"},
    {"CALLINFO.BBS", 3, MEMBER(user_location), "Springfield"},
    {"CALLINFO.BBS", 4, MEMBER(user_security), "100"},
    {"CALLINFO.BBS", 5, MEMBER(user_timelimit), "45"},
    {"CALLINFO.BBS", 6, MEMBER(user_ansi), "0"},
    {"CALLINFO.BBS", 7, MEMBER(user_password), "Secret"},
    {"CALLINFO.BBS", 23, MEMBER(user_screen_length), "24"},
    {"CALLINFO.BBS", 29, MEMBER(port), "2"},
    {"CALLINFO.BBS", 31, MEMBER(baud), "9600"},
};
#undef MEMBER

// Each test drives the real search, reader and writer through these two helpers. The control
// record and the path of the file last read carry over from one call to the next within a test.
class TextFormatTest : public DropFileTest {
protected:
    // Writes the file, reads it through the search, and checks the result.
    void Read(const std::string &name, const std::vector<std::string> &lines, BOOL bExpected = TRUE)
    {
        WriteLines(name, lines);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with
        // whatever the record then holds.
        ASSERT_EQ(PTReadDropFile(), bExpected) << name;
    }
    // The writer takes no name and goes to the file that was last read, so the name given here
    // must be that same file. Its result is ignored: a write that fails shows up in the lines
    // returned.
    std::vector<std::string> WrittenBack(const std::string &name)
    {
        PTWriteDropFile();
        return DosLines(ReadFile(name));
    }
};

// Each sample is read line by line into the control record, and one that is written back
// comes back byte for byte as it was read; one that is not stays as it is whatever the
// session changed.
TEST_F(TextFormatTest, EachLineGoesToItsMemberAndComesBackAsItWasRead)
{
    for (const Sample &sample : kSamples) {
        Read(sample.pszFile, sample.lines);
        EXPECT_EQ(+pt_control.pt_info_type, sample.btInfoType) << sample.pszFormat;
        for (const LineCase &c : kLineCases) {
            if (std::strcmp(c.pszFormat, sample.pszFormat) == 0) {
                EXPECT_EQ(c.pfValue(), c.sValue) << c.pszFormat << " line " << c.nLine << ": " << c.pszMember;
            }
        }
        if (std::strcmp(sample.pszFormat, "DOOR.SYS") == 0) {
            EXPECT_EQ(btDoorSYSLock, 0);
        }
        if (sample.bWrittenBack) {
            EXPECT_EQ(WrittenBack(sample.pszFile), sample.lines) << sample.pszFormat;
            // The first comparison is by line and gives a readable failure. This one also covers
            // the line ends, which the split has dropped.
            EXPECT_EQ(ReadFile(sample.pszFile), DosText(sample.lines)) << sample.pszFormat;
        } else {
            const std::string sBefore = ReadFile(sample.pszFile);
            // Differs from the 45 in the samples, so a writer for this format would have something
            // to put in the file.
            pt_control.user_timelimit = 10;
            PTWriteDropFile();
            EXPECT_EQ(ReadFile(sample.pszFile), sBefore) << sample.pszFormat;
        }
        // Without this the next round could pick the old file. The samples are written within
        // seconds of each other, and a later candidate replaces an earlier one only when it is
        // more than ten seconds newer.
        std::filesystem::remove(Path(sample.pszFile));
    }
}

TEST_F(TextFormatTest, DorinfoCom0IsLocalAndEmptyLastNamesAddNothing)
{
    Read("DORINFO1.DEF", {"BBS", "SAM", "", "COM0", "38400", "0", "JOHN", "", "HERE", "0", "5", "60"});
    EXPECT_EQ(+pt_control.port, -1);
    EXPECT_EQ(+pt_control.baud, 0u);
    EXPECT_STREQ(pt_control.sysop_name, "Sam");
    EXPECT_STREQ(pt_control.user_name, "John");
    EXPECT_EQ(+pt_control.user_ansi, 0);
}

// Line 4 names the port: "COMn", a number, or nothing. Anything else is a damaged file,
// not a local call that nobody can type in.
TEST_F(TextFormatTest, DorinfoPortLineThatIsNoPortIsADamagedFile)
{
    // Letter case and a trailing blank do not matter, and an empty line or 0 means local. "COM"
    // without a number and "COM1x" with something after it make the whole read fail, and nPort is
    // then not compared.
    struct Case {
        const char *pszLine;
        bool bRead;
        INT16 nPort;
    };
    // clang-format off
    const Case cases[] = {
        {"COM2", true, 1}, {"com1 ", true, 0}, {"COM0", true, -1}, {"", true, -1},
        {"0", true, -1},   {"XYZ", false, 0},  {"../../x", false, 0}, {"COM", false, 0},
        {"COM1x", false, 0}, {"COM\x1b[2J", false, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        auto lines = kDorinfo;
        lines[3] = c.pszLine;
        Read("DORINFO1.DEF", lines, c.bRead ? TRUE : FALSE);
        if (c.bRead) {
            EXPECT_EQ(+pt_control.port, c.nPort) << c.pszLine;
        }
    }
}

// Each text ends one short of its field to leave room for the NUL. The sysop's and the caller's
// names are each joined from two lines of 300 characters and still have to stop at their own
// limit.
TEST_F(TextFormatTest, LongNamesAreCutToTheirFields)
{
    std::string longWord(300, 'X');
    Read("DORINFO1.DEF", {longWord, longWord, longWord, "COM1", "2400", "0", longWord, longWord,
                          longWord, "1", "70000", "99999"});
    EXPECT_EQ(std::strlen(pt_control.system_name), 39u);
    EXPECT_EQ(std::strlen(pt_control.sysop_name), 39u);
    EXPECT_EQ(std::strlen(pt_control.user_name), 35u);
    EXPECT_EQ(std::strlen(pt_control.user_location), 25u);
    EXPECT_EQ(+pt_control.port, 0);   // the lines after an over-long one stay in step
    EXPECT_EQ(+pt_control.baud, 2400u);
    // Numbers too large for their member wrap and are not held at the maximum: 70000 becomes 70000
    // - 65536 = 4464, and 99999 becomes -31073 as a signed 16-bit value.
    EXPECT_EQ(+pt_control.user_security, static_cast<WORD>(70000));
    EXPECT_EQ(+pt_control.user_timelimit, static_cast<INT16>(99999));
}

// A caller's name and location, typed by users of the BBS, are drawn by doors: an
// escape or another control byte in them is taken as a space, and the lines the session
// did not change still go back to the BBS as it wrote them.
TEST_F(TextFormatTest, ControlBytesInTheCallersTextAreTakenAsSpaces)
{
    std::vector<std::string> lines = kDoorSys52;
    // Only the escape byte turns into a space; the printable "[2J" behind it stays. Neither the
    // bracket nor the digit starts a new word, so what follows is put in lower case: "[2jsmith".
    lines[9] = "JOHN\x1b[2JSMITH";
    // clang-format off
    lines[10] = "Spring\x1b]52;c;aGk=\x07" "field\x7f";
    // clang-format on
    lines[34] = "Sam\tSysop";
    pt_control.user_timelimit = 0;
    Read("door.sys", lines);
    EXPECT_STREQ(pt_control.user_name, "John [2jsmith");
    // The escape, the 07 byte and the 7F byte each become one space, so the text keeps its length.
    // The location keeps its letter case, unlike the name.
    EXPECT_STREQ(pt_control.user_location, "Spring ]52;c;aGk= field ");
    EXPECT_STREQ(pt_control.sysop_name, "Sam Sysop");
    // From here the members as they stand count as what was read. The cleaned text differs from
    // the file's, and that difference alone must not cause a line to be rewritten.
    PTDropFileMarkUnchanged();
    std::vector<std::string> back = WrittenBack("door.sys");
    EXPECT_EQ(back[9], lines[9]);
    EXPECT_EQ(back[10], lines[10]);
    EXPECT_EQ(back[34], lines[34]);
}

TEST_F(TextFormatTest, DoorSysTimeFieldsFollowTheTimeLeft)
{
    Read("DOOR.SYS", kDoorSys52);
    pt_control.user_timelimit = 38;   // 10 minutes used, 3 given by the sysop
    auto lines = WrittenBack("DOOR.SYS");
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[17], "2280");
    EXPECT_EQ(lines[18], "38");
}

TEST_F(TextFormatTest, DoorSysOf40LinesKeepsAllItsLines)
{
    std::vector<std::string> forty(kDoorSys52.begin(), kDoorSys52.begin() + 40);
    Read("DOOR.SYS", forty);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS);
    EXPECT_STREQ(pt_control.user_handle, "Johnny");
    pt_control.user_timelimit = 50;
    auto want = forty;
    want[17] = "3000";
    want[18] = "50";
    EXPECT_EQ(WrittenBack("DOOR.SYS"), want);
}

// The shortest file read in this form has 31 lines. One with 30 is refused outright and is not
// read as the short form instead.
TEST_F(TextFormatTest, DoorSysEndingInsideTheMandatoryLinesFails)
{
    Read("DOOR.SYS", std::vector<std::string>(kDoorSys52.begin(), kDoorSys52.begin() + 30), FALSE);
    Read("DOOR.SYS", std::vector<std::string>(kDoorSys52.begin(), kDoorSys52.begin() + 31));
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS);
}

// A Linux BBS writes line 1 without the colon: 31 lines or more are the long form
// whatever line 1 looks like, and "COMn" names the port; the line goes back as it was.
TEST_F(TextFormatTest, DoorSysLongFormIsToldByItsLength)
{
    for (const char *pszLine1 : {"COM1", "COM2:", "com2", "junk"}) {
        auto lines = kDoorSys52;
        lines[0] = pszLine1;
        Read("door.sys", lines);
        EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_LONG) << pszLine1;
        EXPECT_STREQ(pt_control.user_name, "John Smith") << pszLine1;
        EXPECT_EQ(+pt_control.user_timelimit, 45) << pszLine1;
        // The port is checked for "COM1" alone. For "junk" the point is only that the file is
        // still read as the long form with its lines in step.
        if (std::string(pszLine1) == "COM1") {
            EXPECT_EQ(+pt_control.port, 0);
        }
        PTDropFileMarkUnchanged();
        EXPECT_EQ(WrittenBack("door.sys")[0], pszLine1);
    }
    // The same start cut to 31 lines gives the other type, so the length also decides between
    // INFO_DOOR_SYS and the long one.
    Read("DOOR.SYS", std::vector<std::string>(kDoorSys52.begin(), kDoorSys52.begin() + 31));
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS);
}

TEST_F(TextFormatTest, DoorSysCom0IsLocal)
{
    auto lines = kDoorSys52;
    lines[0] = "COM0:";
    Read("DOOR.SYS", lines);
    EXPECT_EQ(+pt_control.port, -1);
    EXPECT_EQ(+pt_control.baud, 0u);
    EXPECT_EQ(WrittenBack("DOOR.SYS")[0], "COM0:");
}

TEST_F(TextFormatTest, DoorSysLockedSpeedLine)
{
    struct Case {
        const char *pszLine5;
        DWORD dwBaud;
    } const cases[] = {
        // clang-format off
        {"19200 N", 38400}, {"n", 38400}, {"Y", 19200}, {"57600", 57600},
        // clang-format on
    };
    for (const auto &c : cases) {
        auto lines = kDoorSys52;
        lines[4] = c.pszLine5;
        Read("DOOR.SYS", lines);
        EXPECT_EQ(+pt_control.baud, c.dwBaud) << c.pszLine5;
        // Written from the member only where the session changed the line's value.
        EXPECT_EQ(WrittenBack("DOOR.SYS")[4], c.pszLine5) << c.pszLine5;
        pt_control.pt_node = 9;   // a member on another line
        EXPECT_EQ(WrittenBack("DOOR.SYS")[4], c.pszLine5) << c.pszLine5;
        // Takes the present values as the starting point, so that the speed set next is the only
        // difference the writer finds.
        PTDropFileMarkUnchanged();
        pt_control.baud = 300;
        // With btDoorSYSLock cleared the new line is the bare speed; the Y or N of the old line
        // does not come back.
        btDoorSYSLock = 0;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[4], "300") << c.pszLine5;
    }
}

// RIP turns on both flags, while a word that merely begins with it, "RIPX", turns on neither.
// Letter case does not matter, but the line goes back in the case it came in unless a flag
// changes.
TEST_F(TextFormatTest, DoorSysGraphicsLine)
{
    struct Case {
        const char *pszLine;
        BYTE btRip, btAnsi;
    } const cases[] = {
        // clang-format off
        {"RIP", 1, 1}, {"rip", 1, 1}, {"GR", 0, 1}, {"g", 0, 1}, {"NG", 0, 0}, {"RIPX", 0, 0},
        // clang-format on
    };
    for (const auto &c : cases) {
        auto lines = kDoorSys52;
        lines[19] = c.pszLine;
        Read("DOOR.SYS", lines);
        EXPECT_EQ(+pt_control.user_rip, c.btRip) << c.pszLine;
        EXPECT_EQ(+pt_control.user_ansi, c.btAnsi) << c.pszLine;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[19], c.pszLine) << c.pszLine;
        // A door that changes the graphics writes the line in the form's own words.
        pt_control.user_rip = 0;
        // Flips the ANSI flag, so the line differs from the file in each case: "RIP", "GR" and "g"
        // become "NG", and "NG" and "RIPX" become "GR".
        pt_control.user_ansi = c.btAnsi ? 0 : 1;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[19], c.btAnsi ? "NG" : "GR") << c.pszLine;
        // With user_rip set the line is "RIP" whatever user_ansi holds; here it is 0 for some
        // cases and 1 for others.
        pt_control.user_rip = 1;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[19], "RIP") << c.pszLine;
    }
}

TEST_F(TextFormatTest, DoorSysLinesTooLongForTheirSlotComeBackWhole)
{
    auto lines = kDoorSys52;
    lines[22] = std::string(120, 'C');   // line 23, cut to its slot when read
    lines[26] = std::string(200, 'Z');   // line 27, also a raw slot
    lines[9] = std::string(90, 'N');     // the caller's name, longer than the member
    Read("DOOR.SYS", lines);
    EXPECT_EQ(+pt_control.user_num, 17);   // the lines after them are in step
    // A change on another line makes the writer produce a changed file, in which the long lines
    // still have to come from the original text and not from the shortened copies.
    pt_control.user_timelimit = 44;
    auto written = WrittenBack("DOOR.SYS");
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[22], lines[22]);
    EXPECT_EQ(written[26], lines[26]);
    EXPECT_EQ(written[9], lines[9]);
    EXPECT_EQ(written[18], "44");
}

TEST_F(TextFormatTest, DoorSysLine24WithCommasIsOneLine)
{
    auto lines = kDoorSys52;
    lines[23] = "1,2,3,";
    Read("DOOR.SYS", lines);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_LONG);
    EXPECT_STREQ(pt_control.user_subdate, "01/01/99");   // line 25 is still line 25
    EXPECT_EQ(+pt_control.user_num, 17);
    EXPECT_EQ(+pt_control.user_messages, 88);
    pt_control.user_timelimit = 44;
    auto want = lines;
    want[17] = "2640";
    want[18] = "44";
    EXPECT_EQ(WrittenBack("DOOR.SYS"), want);
}

TEST_F(TextFormatTest, DoorSysShortForm)
{
    Read("DOOR.SYS", kDoorSys5);
    pt_control.user_timelimit = 12;
    EXPECT_EQ(WrittenBack("DOOR.SYS"), (std::vector<std::string>{"JANE DOE", "2", "2400", "12", "G"}));

    Read("DOOR.SYS", {"JANE DOE", "0", "2400", "30", "M"});
    EXPECT_EQ(+pt_control.port, -1);
    // A local caller gets speed 0 in the record while the file says 2400. That zero is not a
    // change made by the session, so the 2400 is still there in the write below.
    EXPECT_EQ(+pt_control.baud, 0u);
    pt_control.user_timelimit = 31;
    EXPECT_EQ(WrittenBack("DOOR.SYS"), (std::vector<std::string>{"JANE DOE", "0", "2400", "31", "M"}));
    // A name the door changes is written as the form writes it.
    PTStringCopy(pt_control.user_name, "Jane Roe", sizeof pt_control.user_name);
    // The name goes out in the member's own letter case here, whereas the long form writes a
    // changed name in capitals.
    EXPECT_EQ(WrittenBack("DOOR.SYS")[0], "Jane Roe");

    // All five lines are needed; a file that stops before the graphics line is refused.
    Read("DOOR.SYS", {"JANE DOE", "0", "2400", "30"}, FALSE);
}

TEST_F(TextFormatTest, ChainTxtTimeAndLocalSpeed)
{
    auto lines = kChainTxt;
    lines[19] = "KB";
    lines[14] = "0";
    Read("CHAIN.TXT", lines);
    EXPECT_EQ(+pt_control.baud, 0u);
    pt_control.user_timelimit = 600;   // seconds above 32767
    auto written = WrittenBack("CHAIN.TXT");
    EXPECT_EQ(written[14], "0");
    EXPECT_EQ(written[15], "    36000.00");
    EXPECT_EQ(written[19], "KB");
    EXPECT_EQ(written, [&] { auto l = lines; l[15] = "    36000.00"; return l; }());
}

TEST_F(TextFormatTest, SFDoorsDatOptionalLines)
{
    auto lines = kSFDoorsDat32;
    for (const char *psz : {"0", "TRUE", "false", "X", "5", "744", "Q"})
        lines.push_back(psz);
    Read("sfmain.dat", lines);
    EXPECT_EQ(+pt_control.user_rip, 1);
    EXPECT_EQ(+pt_control.user_wantchat, 0);
    EXPECT_EQ(+pt_control.pt_com_irq, 5);
    EXPECT_EQ(+pt_control.pt_com_address, 744);
    pt_control.user_wantchat = 1;
    // The changed flag is written in capitals although the file had "false" in small letters. The
    // other lines, "X" and "Q" among them, come back as they were.
    lines[34] = "TRUE";
    EXPECT_EQ(WrittenBack("sfmain.dat"), lines);
    // This file is complete. Left in place, it could be found in the next read, which has to fail
    // because its own file is one line short.
    std::filesystem::remove(Path("sfmain.dat"));

    Read("SFDOORS.DAT", std::vector<std::string>(kSFDoorsDat32.begin(), kSFDoorsDat32.end() - 1), FALSE);
}

TEST_F(TextFormatTest, TribbsSysSpeedsAndShortBirthday)
{
    auto lines = kTribbsSys;
    lines[9] = "01/1";   // the separators are only set where the date has characters
    lines[13] = "0";     // no locked speed: the connection speed
    lines[14] = "N";
    Read("TRIBBS.SYS", lines);
    EXPECT_STREQ(pt_control.user_birthday, "01-1");
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.pt_com_flow_control, 2);
    pt_control.user_timelimit = 5;
    auto written = WrittenBack("TRIBBS.SYS");
    EXPECT_EQ(written[6], "5");
    // The file keeps its slash although the member holds a dash: that difference comes from
    // reading and is not a change to write.
    EXPECT_EQ(written[9], "01/1");
    EXPECT_EQ(written[13], "0");
    EXPECT_EQ(written[14], "N");
    EXPECT_STREQ(pt_control.user_birthday, "01-1");   // the member keeps its dashes
}

TEST_F(TextFormatTest, EveryFormatFailsWhenAMandatoryLineIsMissing)
{
    // clang-format off
    struct Case {
        const char *pszName;
        size_t nMandatory;
    } const cases[] = {
        {"DORINFO1.DEF", 12}, {"CHAIN.TXT", 30}, {"SFDOORS.DAT", 32},
        {"CALLINFO.BBS", 31}, {"TRIBBS.SYS", 20},
    };
    // clang-format on
    for (const auto &c : cases) {
        // A "1" is accepted on each line of these formats, as a port or a speed for instance, so
        // only the number of lines can make the first read fail.
        std::vector<std::string> lines(c.nMandatory - 1, "1");
        Read(c.pszName, lines, FALSE);
        lines.push_back("1");
        Read(c.pszName, lines, TRUE);
        // The file is now complete and would be a valid find for the next round, whose first read
        // must fail.
        std::filesystem::remove(Path(c.pszName));
    }
}

TEST_F(TextFormatTest, BinaryGarbageIsReadWithoutHarm)
{
    std::string garbage;
    // The factor 37 is odd, so each run of 256 steps goes through every byte value once: NUL, line
    // ends, escape and the rest.
    for (int i = 0; i < 4000; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    // A proper first line in front lets the port line be accepted where a format begins with one,
    // so the reader gets on to the garbage behind it.
    garbage.insert(0, "COM1:\n");
    for (const char *pszName : {"DOOR.SYS", "CHAIN.TXT", "DORINFO1.DEF", "TRIBBS.SYS", "SFDOORS.DAT"}) {
        WriteFile(pszName, garbage);
        // Either result will do here; the test asks only that reading and then writing end
        // normally and that the name stays terminated within its member.
        PTReadDropFile();
        PTWriteDropFile();
        std::filesystem::remove(Path(pszName));
        EXPECT_LT(std::strlen(pt_control.user_name), sizeof(pt_control.user_name));
    }
}

TEST_F(TextFormatTest, NulBytesAndLoneLastLinesDoNotMergeLines)
{
    auto lines = kChainTxt;
    std::string text = DosText(lines);
    text.replace(text.find("0.00"), 1, std::string("0\0", 2));   // raw line 7 with a NUL
    text.erase(text.size() - 2);                                 // no line end at the end
    WriteFile("CHAIN.TXT", text);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.baud, 38400u);   // lines 20 and 21 in step
    EXPECT_EQ(+pt_control.port, 1);
    pt_control.user_timelimit = 31;
    PTWriteDropFile();
    std::string want = text;
    // Only the time differs, 31 * 60 = 1860 seconds. Old and new text are both 11 characters, so
    // the bytes around them stay where they were.
    want.replace(want.find("    1800.00"), 11, "    1860.00");
    EXPECT_EQ(ReadFile("CHAIN.TXT"), want);   // the NUL and the missing last line end too
}

TEST_F(TextFormatTest, AWriteBackThatCannotBeDoneIsReported)
{
    Read("DOOR.SYS", kDoorSys52);
    // Points the writer at a directory that does not exist. It has to return FALSE without
    // creating that directory and without turning to the DOOR.SYS it read from.
    std::strcpy(szDropFilePath, Path("gone/DOOR.SYS").string().c_str());
    pt_control.user_timelimit = 1;
    EXPECT_FALSE(PTWriteDropFile());
    EXPECT_FALSE(std::filesystem::exists(Path("gone")));
    EXPECT_EQ(ReadFile("DOOR.SYS"), DosText(kDoorSys52));
}

// Drop files as boards write them, read and written back after a session in which the
// sysop gave time: only the lines that carry the time differ, byte for byte.
TEST_F(TextFormatTest, OnlyTheLinesTheSessionChangedComeBackChanged)
{
    // Joins lines with a bare newline, as files from other systems have them. The writer has to
    // keep that line end and not turn it into CR LF.
    auto Lf = [](const std::vector<std::string> &lines) {
        std::string text;
        for (const auto &line : lines)
            text += line + "\n";
        return text;
    };
    // Replaces the first match only, so the searched text includes the line ends around a number:
    // a bare "45" could match inside another line. A text that is not found is reported and the
    // file text comes back unaltered.
    auto Swap = [](std::string text, const std::string &from, const std::string &to) {
        const size_t nAt = text.find(from);
        EXPECT_NE(nAt, std::string::npos) << from;
        return nAt == std::string::npos ? text : text.replace(nAt, from.size(), to);
    };
    // The values chosen below do not survive being read as names: "McDonald" or "SeCrEt" would
    // come back in other letters if the writer took them from the members and not from the
    // original lines.
    std::vector<std::string> odd = kChainTxt;
    odd[22] = "SeCrEt";          // the password, read as a name
    odd[3] = "KB1ABC";           // the callsign
    odd[2] = "Angus McDonald";   // the name
    std::vector<std::string> sfOdd = kSFDoorsDat32;
    sfOdd[1] = "Angus McDonald";
    std::vector<std::string> tribbsOdd = kTribbsSys;
    tribbsOdd[1] = "Angus McDonald";
    tribbsOdd[16] = "tHE bOARD";
    std::vector<std::string> doorLong = kDoorSys52;
    // Makes 60 lines, eight beyond the 52 of the sample, and these have to be carried through as
    // well.
    for (int i = 0; i < 8; ++i)
        doorLong.push_back("extra line " + std::to_string(i));
    // A length between the 31 required lines and the full 52, ending in the middle of the optional
    // ones.
    std::vector<std::string> door35(kDoorSys52.begin(), kDoorSys52.begin() + 35);
    doorLong[49] = std::string(150, 'c');   // a comment longer than any slot
    std::vector<std::string> doorComma = kDoorSys52;
    doorComma[23] = "1,2,3,4";

    struct Case {
        const char *pszName;
        std::string sFile;
        // In the longer DOOR.SYS files one pair covers two neighbouring lines, the seconds and the
        // minutes: 2700 and 45 become 2820 and 47.
        std::vector<std::pair<std::string, std::string>> aChanges;   // line text before, after
    } const cases[] = {
        {"CHAIN.TXT", DosText(odd), {{"    1800.00\r\n", "    1920.00\r\n"}}},
        {"CHAIN.TXT", Lf(odd) + "\x1A", {{"    1800.00\n", "    1920.00\n"}}},
        {"SFDOORS.DAT", DosText(sfOdd), {{"\r\n45\r\n", "\r\n47\r\n"}}},
        {"SFDOORS.DAT", Lf(sfOdd) + "more\nlines\n", {{"\n45\n", "\n47\n"}}},
        {"TRIBBS.SYS", DosText(tribbsOdd) + "\x1A", {{"\r\n45\r\n", "\r\n47\r\n"}}},
        {"DOOR.SYS", DosText(doorLong), {{"\r\n2700\r\n45\r\n", "\r\n2820\r\n47\r\n"}}},
        {"DOOR.SYS", Lf(door35), {{"\n2700\n45\n", "\n2820\n47\n"}}},
        {"DOOR.SYS", DosText(doorComma) + "\x1A", {{"\r\n2700\r\n45\r\n", "\r\n2820\r\n47\r\n"}}},
        {"DOOR.SYS", "John Smith\n1\n38400\n45\nG\n\x1A", {{"\n45\n", "\n47\n"}}},
    };
    for (const auto &c : cases) {
        WriteFile(c.pszName, c.sFile);
        ASSERT_TRUE(PTReadDropFile()) << c.pszName;
        const std::string sBefore = ReadFile(c.pszName);
        EXPECT_TRUE(PTWriteDropFile()) << c.pszName;
        // A first write with nothing changed must leave every byte in place, including a closing
        // 1A byte and surplus lines at the end.
        EXPECT_EQ(ReadFile(c.pszName), sBefore) << c.pszName << ": nothing changed";
        // CHAIN.TXT was read as 30 minutes and the others as 45, so both values add two: 32 * 60 =
        // 1920 and 47 * 60 = 2820 seconds.
        if (std::string(c.pszName) == "CHAIN.TXT")
            pt_control.user_timelimit = 32;
        else
            pt_control.user_timelimit = 47;
        EXPECT_TRUE(PTWriteDropFile()) << c.pszName;
        // The expected text is made from the original file and not from the first write, so the
        // second write is measured against what the BBS left.
        std::string want = c.sFile;
        for (const auto &[from, to] : c.aChanges)
            want = Swap(want, from, to);
        EXPECT_EQ(ReadFile(c.pszName), want) << c.pszName;
        std::filesystem::remove(Path(c.pszName));
    }
}

}   // namespace
