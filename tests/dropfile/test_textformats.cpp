// The text drop files, read from files as BBSes write them and written back.
#include <cstring>

#include "kit/session/portico.h"
#include "kit/session/ptdropf.h"
#include "support/vpc_drop.h"

namespace {

const std::vector<std::string> kDoorSys52 = {
    "COM2:", "38400", "8", "3", "19200", "Y", "Y", "Y", "Y", "JOHN SMITH",
    "Springfield, IL", "217 555-1234", "217 555-4321", "SeCrEt", "100", "42", "12/20/26",
    "2700", "45", "GR", "24", "Y", "ABCDEFG", "1", "01/01/99", "17", "Z", "3", "5", "120",
    "9999", "01/15/70", "C:\\BBS\\FILES\\", "C:\\BBS\\MSGS\\", "Sam Sysop", "JOHNNY",
    "23:30", "Y", "N", "N", "N", "7", "0", "10:15", "21:00", "32768", "2", "500", "1200",
    "A valued caller", "0", "88",
};

// Index 15 holds the time left in seconds with two decimals, and 1800.00 is the 30 minutes the
// tests expect. The 45 at index 4 is a different value. Keep the leading blanks, since the
// round-trip test compares the lines exactly.
const std::vector<std::string> kChainTxt = {
    "17", "Johnny", "John Smith", "None", "45", "M", "0.00", "12/20/26", "80", "24", "100",
    "0", "0", "1", "1", "    1800.00", "C:\\BBS\\GEN\\", "C:\\BBS\\DATA\\", "CALLER.LOG",
    "38400", "2", "The Board", "Secret", "3600", "0", "0", "0", "0", "0", "0",
};

// These 32 lines are the shortest file the reader accepts for this format. The 615 at index 14 is
// a time of day in minutes since midnight: 10 * 60 + 15 is read as 10:15.
const std::vector<std::string> kSFDoorsDat32 = {
    "17", "John Smith", "Secret", "John", "38400", "2", "45", "600", "C:\\BBS\\", "TRUE",
    "100", "3", "5", "0", "615", "0", "FALSE", "0", "0", "0", "TRUE", "3", "4", "1", "0",
    "0", "0", "120", "500", "1200", "217-555-1234", "Springfield",
};

// Index 12 is the connection speed and index 13 the locked speed. They differ here so that a test
// can tell which of the two ended up in which field.
const std::vector<std::string> kTribbsSys = {
    "17", "John Smith", "SECRET", "100", "N", "Y", "45", "217-555-1234", "Springfield, Il",
    "01/15/70", "1", "2", "38400", "57600", "Y", "Y", "The Board", "Sam Sysop", "Johnny", "N",
};

// A test writes a drop file, lets PTReadDropFile fill the global pt_control, checks or changes
// fields there, and then has the file written again from those fields. The unary plus in the
// checks turns a field into a plain number, so that it is compared and printed as a value.
class TextFormatTest : public DropFileTest {
protected:
    // Writes the file, reads it through the search, and checks the result.
    void Read(const std::string &name, const std::vector<std::string> &lines, BOOL bExpected = TRUE)
    {
        // ASSERT_EQ needs a void function and returns from this helper only, so the calling test
        // still runs its own checks after a failed read. Pass FALSE for a file that has to be
        // refused.
        WriteLines(name, lines);
        ASSERT_EQ(PTReadDropFile(), bExpected) << name;
    }
    // Writes with whatever pt_control holds now, so fields changed since the read show up in the
    // result. PTWriteDropFile takes no name and writes to the path kept from the read, so the name
    // given here must be that of the file just read.
    std::vector<std::string> WrittenBack(const std::string &name)
    {
        PTWriteDropFile();
        return DosLines(ReadFile(name));
    }
};

TEST_F(TextFormatTest, DorinfoFillsTheCallerAndTheLine)
{
    // COM2 becomes port 1 because ports count from zero, and the speed is the number ahead of "
    // BAUD,N,8,1". Names in capitals are recased word by word: a letter after a hyphen stays a
    // capital, one after an apostrophe does not, which gives "O'brien-Smith".
    Read("dorinfo1.def", {"THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", " 0",
                          "JOHN", "O'BRIEN-SMITH", "SPRINGFIELD, IL", "1", "100", "45"});
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_STREQ(pt_control.system_name, "THE BOARD");
    EXPECT_STREQ(pt_control.sysop_name, "Sam Sysop");
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_STREQ(pt_control.user_name, "John O'brien-Smith");
    EXPECT_STREQ(pt_control.user_location, "Springfield, Il");
    EXPECT_EQ(+pt_control.user_ansi, 1);
    EXPECT_EQ(+pt_control.user_security, 100);
    EXPECT_EQ(+pt_control.user_timelimit, 45);

    // Not written back.
    std::string before = ReadFile("dorinfo1.def");
    // The time left goes from 45 to 10, so a write-back would have to change the file. Identical
    // bytes afterwards show that none took place.
    pt_control.user_timelimit = 10;
    PTWriteDropFile();
    EXPECT_EQ(ReadFile("dorinfo1.def"), before);
}

TEST_F(TextFormatTest, DorinfoCom0IsLocalAndEmptyLastNamesAddNothing)
{
    // COM0 gives port -1 and forces the speed to 0, although the next line says 38400. With an
    // empty last name the first name stands alone, without a trailing blank.
    Read("DORINFO1.DEF", {"BBS", "SAM", "", "COM0", "38400", "0", "JOHN", "", "HERE", "0", "5", "60"});
    EXPECT_EQ(+pt_control.port, -1);
    EXPECT_EQ(+pt_control.baud, 0u);
    EXPECT_STREQ(pt_control.sysop_name, "Sam");
    EXPECT_STREQ(pt_control.user_name, "John");
    EXPECT_EQ(+pt_control.user_ansi, 0);
}

TEST_F(TextFormatTest, LongNamesAreCutToTheirFields)
{
    // At 300 characters the word is longer than each text field it goes into, so the lengths
    // checked below are the field sizes less the terminating NUL. First and last name are joined
    // before the limit applies, so both together get 39 or 35 characters.
    std::string longWord(300, 'X');
    Read("DORINFO1.DEF", {longWord, longWord, longWord, "COM1", "2400", "0", longWord, longWord,
                          longWord, "1", "70000", "99999"});
    EXPECT_EQ(std::strlen(pt_control.system_name), 39u);
    EXPECT_EQ(std::strlen(pt_control.sysop_name), 39u);
    EXPECT_EQ(std::strlen(pt_control.user_name), 35u);
    EXPECT_EQ(std::strlen(pt_control.user_location), 25u);
    EXPECT_EQ(+pt_control.port, 0);   // the lines after an over-long one stay in step
    EXPECT_EQ(+pt_control.baud, 2400u);
    // Numbers too large for their field wrap to 16 bits instead of being clamped: 70000 is kept as
    // 4464, and 99999 as -31073 in the signed time field.
    EXPECT_EQ(+pt_control.user_security, static_cast<WORD>(70000));
    EXPECT_EQ(+pt_control.user_timelimit, static_cast<INT16>(99999));
}

TEST_F(TextFormatTest, DoorSysLongIsWrittenBackAsItWasRead)
{
    Read("door.sys", kDoorSys52);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_LONG);
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.pt_connect_speed, 38400u);
    EXPECT_EQ(+pt_control.pt_node, 3);
    EXPECT_EQ(btDoorSYSLock, 0);
    EXPECT_EQ(+pt_control.baud, 19200u);
    // Held as a name for the session (status line, chat); upper-cased on the way out.
    EXPECT_STREQ(pt_control.user_name, "John Smith");
    // Location and password keep the case they have in the file, unlike the caller's name and
    // handle. DORINFO differs, turning "IL" into "Il".
    EXPECT_STREQ(pt_control.user_location, "Springfield, IL");
    EXPECT_STREQ(pt_control.user_password, "SeCrEt");
    EXPECT_EQ(+pt_control.user_security, 100);
    EXPECT_EQ(+pt_control.user_numcalls, 42u);
    EXPECT_EQ(+pt_control.user_timelimit, 45);
    EXPECT_EQ(+pt_control.user_ansi, 1);
    EXPECT_EQ(+pt_control.user_rip, 0);
    EXPECT_EQ(+pt_control.user_screen_length, 24);
    EXPECT_EQ(+pt_control.user_num, 17);
    EXPECT_EQ(+pt_control.user_todayk, 120u);
    EXPECT_STREQ(pt_control.user_birthday, "01/15/70");
    EXPECT_STREQ(pt_control.sysop_name, "Sam Sysop");
    EXPECT_STREQ(pt_control.user_handle, "Johnny");
    EXPECT_STREQ(pt_control.event_starttime, "23:30");
    EXPECT_EQ(+pt_control.user_error_free, 1);
    EXPECT_STREQ(pt_control.user_logintime, "10:15");
    EXPECT_STREQ(pt_control.user_lasttime, "21:00");
    EXPECT_EQ(+pt_control.user_downk, 1200u);
    EXPECT_STREQ(pt_control.user_comment, "A valued caller");
    EXPECT_EQ(+pt_control.user_messages, 88);

    // The first check compares line by line and so shows which entry differs. The second compares
    // the raw bytes and so covers the line ends as well.
    EXPECT_EQ(WrittenBack("door.sys"), kDoorSys52);
    EXPECT_EQ(ReadFile("door.sys"), DosText(kDoorSys52));
}

TEST_F(TextFormatTest, DoorSysTimeFieldsFollowTheTimeLeft)
{
    Read("DOOR.SYS", kDoorSys52);
    pt_control.user_timelimit = 38;   // 10 minutes used, 3 given by the sysop
    auto lines = WrittenBack("DOOR.SYS");
    ASSERT_EQ(lines.size(), 52u);
    // Both time lines come from the one field: 38 * 60 = 2280 seconds, and 38 minutes. The 2700
    // and 45 that were read must not survive.
    EXPECT_EQ(lines[17], "2280");
    EXPECT_EQ(lines[18], "38");
}

TEST_F(TextFormatTest, DoorSysOf40LinesIsWrittenBackWith31)
{
    // Forty lines are too few for the long form, so the type is INFO_DOOR_SYS. The handle at index
    // 35 is still read, but the write-back ends after index 30 and drops it together with the
    // other lines past that point.
    std::vector<std::string> forty(kDoorSys52.begin(), kDoorSys52.begin() + 40);
    Read("DOOR.SYS", forty);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS);
    EXPECT_STREQ(pt_control.user_handle, "Johnny");
    auto lines = WrittenBack("DOOR.SYS");
    EXPECT_EQ(lines, std::vector<std::string>(forty.begin(), forty.begin() + 31));
}

TEST_F(TextFormatTest, DoorSysEndingInsideTheMandatoryLinesFails)
{
    // Thirty lines are one short of the minimum and 31 are just enough. The second call overwrites
    // the same file, so the earlier refusal must not affect the read that follows.
    Read("DOOR.SYS", std::vector<std::string>(kDoorSys52.begin(), kDoorSys52.begin() + 30), FALSE);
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
        const char *pszWritten;
    } const cases[] = {
        {"19200 N", 38400, "N"}, {"n", 38400, "N"}, {"Y", 19200, "Y"}, {"57600", 57600, "57600"},
    };
    for (const auto &c : cases) {
        auto lines = kDoorSys52;
        lines[4] = c.pszLine5;
        Read("DOOR.SYS", lines);
        EXPECT_EQ(+pt_control.baud, c.dwBaud) << c.pszLine5;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[4], c.pszWritten) << c.pszLine5;
    }
}

TEST_F(TextFormatTest, DoorSysGraphicsLine)
{
    // RIP has to be the whole line, in either case, and switches ANSI on too. Otherwise a G counts
    // only as the first letter: "g" is ANSI, while "NG" and "RIPX" are plain. The write-back uses
    // the three fixed spellings and not the text that was read.
    struct Case {
        const char *pszLine;
        BYTE btRip, btAnsi;
        const char *pszWritten;
    } const cases[] = {
        {"RIP", 1, 1, "RIP"}, {"rip", 1, 1, "RIP"}, {"GR", 0, 1, "GR"}, {"g", 0, 1, "GR"},
        {"NG", 0, 0, "NG"},   {"RIPX", 0, 0, "NG"},
    };
    for (const auto &c : cases) {
        auto lines = kDoorSys52;
        lines[19] = c.pszLine;
        Read("DOOR.SYS", lines);
        EXPECT_EQ(+pt_control.user_rip, c.btRip) << c.pszLine;
        EXPECT_EQ(+pt_control.user_ansi, c.btAnsi) << c.pszLine;
        EXPECT_EQ(WrittenBack("DOOR.SYS")[19], c.pszWritten) << c.pszLine;
    }
}

TEST_F(TextFormatTest, DoorSysRawLinesKeepTheirLineEvenWhenTooLong)
{
    auto lines = kDoorSys52;
    // Both lines exceed the 79 characters that a kept line can hold. The excess has to be skipped
    // up to the line end. If it were taken as a further line, the "3" checked at index 27 would
    // move down.
    lines[22] = std::string(120, 'C');   // line 23, cut to the slot
    lines[26] = std::string(200, 'Z');   // line 27, also a raw slot
    Read("DOOR.SYS", lines);
    auto written = WrittenBack("DOOR.SYS");
    ASSERT_EQ(written.size(), 52u);
    EXPECT_EQ(written[22], std::string(79, 'C'));
    EXPECT_EQ(written[26], std::string(79, 'Z'));
    EXPECT_EQ(written[27], "3");
}

TEST_F(TextFormatTest, DoorSysConferenceLinesWithCommasAreKept)
{
    auto lines = kDoorSys52;
    // The list runs on to the first line without a comma, here "6", so it takes three lines
    // instead of one. The user number moves from index 25 to 27, and the file grows to 54 lines.
    lines[23] = "1,2,3,";
    lines.insert(lines.begin() + 24, "4,5");
    // begin() is asked for again because the insertion before it may have moved the vector's
    // storage.
    lines.insert(lines.begin() + 25, "6");
    Read("DOOR.SYS", lines);
    EXPECT_EQ(+pt_control.user_num, 17);   // the lines after the list are in step
    EXPECT_EQ(WrittenBack("DOOR.SYS"), lines);
}

TEST_F(TextFormatTest, DoorSysShortForm)
{
    // Five lines without a COM entry at the top are the short form. The port counts from one here,
    // so "2" is port 1.
    Read("DOOR.SYS", {"JANE DOE", "2", "2400", "30", "G"});
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
    EXPECT_STREQ(pt_control.user_name, "Jane Doe");
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.baud, 2400u);
    EXPECT_EQ(+pt_control.user_timelimit, 30);
    EXPECT_EQ(+pt_control.user_ansi, 1);
    pt_control.user_timelimit = 12;
    // The name goes out as held, "Jane Doe", where the longer forms restore the capitals. Only the
    // time differs from what was read.
    EXPECT_EQ(WrittenBack("DOOR.SYS"), (std::vector<std::string>{"Jane Doe", "2", "2400", "12", "G"}));

    Read("DOOR.SYS", {"JANE DOE", "0", "2400", "30", "M"});
    EXPECT_EQ(+pt_control.port, -1);
    EXPECT_EQ(+pt_control.baud, 0u);
    // A local caller is read from port "0" but written as "-1", so the one added to a real port
    // does not apply here. The speed is written as 0 and not as the 2400 that was read.
    EXPECT_EQ(WrittenBack("DOOR.SYS"), (std::vector<std::string>{"Jane Doe", "-1", "0", "30", "M"}));

    Read("DOOR.SYS", {"JANE DOE", "0", "2400", "30"}, FALSE);
}

TEST_F(TextFormatTest, ChainTxtIsWrittenBackAsItWasRead)
{
    Read("chain.txt", kChainTxt);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_CHAIN_TXT);
    EXPECT_EQ(+pt_control.user_num, 17);
    EXPECT_STREQ(pt_control.user_handle, "Johnny");
    EXPECT_STREQ(pt_control.user_name, "John Smith");
    EXPECT_EQ(+pt_control.user_sex, 'M');
    EXPECT_EQ(+pt_control.user_screenwidth, 80);
    EXPECT_EQ(+pt_control.user_timelimit, 30);
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_STREQ(pt_control.user_password, "Secret");
    EXPECT_EQ(WrittenBack("chain.txt"), kChainTxt);
}

TEST_F(TextFormatTest, ChainTxtTimeAndLocalSpeed)
{
    auto lines = kChainTxt;
    // "KB" stands where the speed would be and reads as speed 0. The write-back has to restore the
    // word and not put a 0 there.
    lines[19] = "KB";
    lines[14] = "0";
    Read("CHAIN.TXT", lines);
    EXPECT_EQ(+pt_control.baud, 0u);
    // 600 minutes are 36000 seconds, which a signed 16-bit number cannot hold. The text gains a
    // digit but keeps its four leading blanks, so the line is not padded to a fixed width.
    pt_control.user_timelimit = 600;   // seconds above 32767
    auto written = WrittenBack("CHAIN.TXT");
    EXPECT_EQ(written[14], "0");
    EXPECT_EQ(written[15], "    36000.00");
    EXPECT_EQ(written[19], "KB");
    EXPECT_EQ(written, [&] { auto l = lines; l[15] = "    36000.00"; return l; }());
}

TEST_F(TextFormatTest, SFDoorsDatOf32LinesIsWrittenBackWith32)
{
    Read("SFDOORS.DAT", kSFDoorsDat32);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_SFDOORS_DAT);
    EXPECT_EQ(+pt_control.user_num, 17);
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.user_timelimit, 45);
    EXPECT_EQ(+pt_control.user_ansi, 1);
    // The file holds 615, and the field holds the same time as text.
    EXPECT_STREQ(pt_control.user_logintime, "10:15");
    EXPECT_EQ(+pt_control.sysop_next, 0);
    EXPECT_EQ(+pt_control.user_error_free, 1);
    EXPECT_EQ(+pt_control.user_file_area, 4);
    EXPECT_EQ(+pt_control.user_downk, 1200u);
    EXPECT_STREQ(pt_control.user_location, "Springfield");
    EXPECT_EQ(WrittenBack("SFDOORS.DAT"), kSFDoorsDat32);
}

TEST_F(TextFormatTest, SFDoorsDatOptionalLines)
{
    auto lines = kSFDoorsDat32;
    // These go to index 32 and up. The entries for RIP, chat, IRQ and port address are parsed,
    // while "0", "X" and "Q" only have to come back. The lower-case "false" is accepted, and is
    // written in capitals.
    for (const char *psz : {"0", "TRUE", "false", "X", "5", "744", "Q"})
        lines.push_back(psz);
    Read("sfmain.dat", lines);
    EXPECT_EQ(+pt_control.user_rip, 1);
    EXPECT_EQ(+pt_control.user_wantchat, 0);
    EXPECT_EQ(+pt_control.pt_com_irq, 5);
    EXPECT_EQ(+pt_control.pt_com_address, 744);
    lines[34] = "FALSE";
    EXPECT_EQ(WrittenBack("sfmain.dat"), lines);
    // Removed so that SFDOORS.DAT is the one drop file this test leaves in place for the next
    // read, which has 31 lines and must fail.
    std::filesystem::remove(Path("sfmain.dat"));

    Read("SFDOORS.DAT", std::vector<std::string>(kSFDoorsDat32.begin(), kSFDoorsDat32.end() - 1), FALSE);
}

TEST_F(TextFormatTest, TribbsSysBirthdayTravelsWithDashes)
{
    Read("TRIBBS.SYS", kTribbsSys);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_TRIBBS_SYS);
    // The slashes of the file become dashes in memory and slashes again on writing. Code that uses
    // the field must expect dashes.
    EXPECT_STREQ(pt_control.user_birthday, "01-15-70");
    EXPECT_EQ(+pt_control.user_expert, 0);
    EXPECT_EQ(+pt_control.user_ansi, 1);
    EXPECT_EQ(+pt_control.pt_node, 1);
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.pt_connect_speed, 38400u);
    EXPECT_EQ(+pt_control.baud, 57600u);
    EXPECT_EQ(+pt_control.pt_com_flow_control, 1);
    EXPECT_STREQ(pt_control.system_name, "The Board");
    EXPECT_STREQ(pt_control.user_handle, "Johnny");
    EXPECT_EQ(WrittenBack("TRIBBS.SYS"), kTribbsSys);
}

TEST_F(TextFormatTest, TribbsSysSpeedsAndShortBirthday)
{
    auto lines = kTribbsSys;
    // With four characters only the first separator position exists, so "01/1" becomes "01-1" and
    // nothing is stored beyond the end of the text.
    lines[9] = "01/1";      // the separators are only set where the date has characters
    lines[13] = "0";        // no locked speed: the connection speed
    lines[14] = "N";
    Read("TRIBBS.SYS", lines);
    EXPECT_STREQ(pt_control.user_birthday, "01-1");
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.pt_com_flow_control, 2);
    auto written = WrittenBack("TRIBBS.SYS");
    EXPECT_EQ(written[9], "01/1");
    // The 0 is not restored: the speed in use, 38400, is written as the locked speed.
    EXPECT_EQ(written[13], "38400");
    EXPECT_EQ(written[14], "N");
}

TEST_F(TextFormatTest, CallinfoBBSIsReadAndNotWrittenBack)
{
    // All 31 lines start as "0" and only those with a known meaning are replaced. COM3 becomes
    // port 2, and MONO means no ANSI.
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
    Read("CALLINFO.BBS", lines);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_CALLINFO_BBS);
    EXPECT_STREQ(pt_control.user_name, "John Smith");
    EXPECT_STREQ(pt_control.user_location, "Springfield");
    EXPECT_EQ(+pt_control.user_security, 100);
    EXPECT_EQ(+pt_control.user_timelimit, 45);
    EXPECT_EQ(+pt_control.user_ansi, 0);
    EXPECT_STREQ(pt_control.user_password, "Secret");
    EXPECT_EQ(+pt_control.user_screen_length, 24);
    EXPECT_EQ(+pt_control.port, 2);
    EXPECT_EQ(+pt_control.baud, 9600u);
    // Kept as raw bytes, so any rewriting, even of the line ends alone, would show.
    std::string before = ReadFile("CALLINFO.BBS");
    PTWriteDropFile();
    EXPECT_EQ(ReadFile("CALLINFO.BBS"), before);
}

TEST_F(TextFormatTest, EveryFormatFailsWhenAMandatoryLineIsMissing)
{
    struct Case {
        const char *pszName;
        // The number of lines below which the reader refuses the file. One less must fail and
        // exactly this many must pass.
        size_t nMandatory;
    } const cases[] = {
        {"DORINFO1.DEF", 12}, {"CHAIN.TXT", 30}, {"SFDOORS.DAT", 32},
        {"CALLINFO.BBS", 31}, {"TRIBBS.SYS", 20},
    };
    for (const auto &c : cases) {
        // "1" can be read as a number as well as a text, so the number of lines alone decides the
        // result.
        std::vector<std::string> lines(c.nMandatory - 1, "1");
        Read(c.pszName, lines, FALSE);
        lines.push_back("1");
        Read(c.pszName, lines, TRUE);
        // Each format has its own file name, so the file has to go before the next one is tried,
        // or the search could find the old one.
        std::filesystem::remove(Path(c.pszName));
    }
}

TEST_F(TextFormatTest, BinaryGarbageIsReadWithoutHarm)
{
    std::string garbage;
    // 37 is odd, so each run of 256 steps gives every byte value once, NUL, CR and LF among them.
    // The sequence is fixed, so a failure can be repeated.
    for (int i = 0; i < 4000; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256);
    // A COM line at the start keeps DOOR.SYS from being taken for the short form, which begins
    // with the caller's name.
    garbage.insert(0, "COM1:\n");
    for (const char *pszName : {"DOOR.SYS", "CHAIN.TXT", "DORINFO1.DEF", "TRIBBS.SYS", "SFDOORS.DAT"}) {
        WriteFile(pszName, garbage);
        // The result is ignored because either answer is acceptable for such input. What counts is
        // that reading and writing both return and that the name still ends inside its array.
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
    text.erase(text.size() - 2);                                    // no line end at the end
    WriteFile("CHAIN.TXT", text);
    ASSERT_TRUE(PTReadDropFile());
    auto written = WrittenBack("CHAIN.TXT");
    // The NUL is dropped and the last line counts without its line end, so the original 30 lines
    // come back.
    EXPECT_EQ(written, lines);
}

TEST_F(TextFormatTest, WriteBackToAFileThatCannotBeCreatedIsSkipped)
{
    Read("DOOR.SYS", kDoorSys52);
    // Redirects the write-back into a directory that does not exist. The write must neither create
    // it nor fall back to the file that was read.
    std::strcpy(szDropFilePath, Path("gone/DOOR.SYS").string().c_str());
    PTWriteDropFile();
    EXPECT_FALSE(std::filesystem::exists(Path("gone")));
    EXPECT_EQ(ReadFile("DOOR.SYS"), DosText(kDoorSys52));
}

} // namespace
