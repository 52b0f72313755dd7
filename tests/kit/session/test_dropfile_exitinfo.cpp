// EXITINFO.BBS: the four forms by size, the members they fill, DORINFO1.DEF after them,
// and the record patched in place at exit.
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstand.h"
#include "kit/session/ptdropf.h"
#include "kit/session/ptexinfo.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "support/vpc_drop.h"

namespace {

// clang-format off
const std::vector<std::string> kDorinfo = {
    "THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
    "SPRINGFIELD", "1", "100", "60",
};
// clang-format on

class ExitInfoTest : public DropFileTest {
protected:
    using Bytes = std::string;

    // A record of the given size filled with a pattern of the bytes 1 to 4, so that bytes
    // the kit must keep are recognisable and every counted string is a valid one.
    static Bytes Record(size_t nSize)
    {
        Bytes record(nSize, '\0');
        // The bytes run 4, 3, 2, 1 and repeat. No length byte exceeds 4, so an untouched counted
        // string fits its field, and no byte is zero, so one that was cleared shows up.
        for (size_t i = 0; i < nSize; ++i)
            record[i] = static_cast<char>((i * 7 + 3) % 4 + 1);
        return record;
    }
    static void PutWord(Bytes &record, size_t nOffset, unsigned nValue)
    {
        // Low byte first: 2400 is 0x0960 and is stored as 60 09.
        record[nOffset] = static_cast<char>(nValue & 0xFF);
        record[nOffset + 1] = static_cast<char>((nValue >> 8) & 0xFF);
    }
    static unsigned GetWord(const Bytes &record, size_t nOffset)
    {
        // The casts stop a byte of 0x80 or more from being sign-extended into the upper bits.
        return static_cast<unsigned char>(record[nOffset]) |
               (static_cast<unsigned char>(record[nOffset + 1]) << 8);
    }
    static void PutCounted(Bytes &record, size_t nOffset, const std::string &text)
    {
        // A counted string is a length byte followed by the characters, with no terminator.
        // Replacing as many bytes as the text has keeps the record's size, provided the text ends
        // inside the record.
        record[nOffset] = static_cast<char>(text.size());
        record.replace(nOffset + 1, text.size(), text);
    }
    static Bytes Basic(size_t nSize)
    {
        Bytes record = Record(nSize);
        // The speed, name, place and security level put in here differ from those in kDorinfo, so
        // a test can tell which file a member came from.
        PutWord(record, 0x000, 2400);
        PutCounted(record, 0x0F1, "Exit Info");
        PutCounted(record, 0x115, "Far Away");
        record[0x168] = 0x0C;   // ANSI and page pausing
        PutWord(record, 0x175, 55);
        PutWord(record, 0x1B3, 60);
        // Shorter records end before these offsets, so writing there would run past the string.
        if (nSize > 0x2BE) {
            record[0x2BC] = 0;   // the long form's hang-up byte
            record[0x2BE] = 1;   // and its RIP flag, as the writer stores them
        }
        // The offset also exists in a 1493-byte record but is a sex code only in the largest form,
        // hence the test on the form's size.
        if (nSize >= 2363)
            record[0x4B2] = 2;   // sex code
        return record;
    }
    void Start(const Bytes &record, bool bWithDorinfo = true)
    {
        WriteFile("EXITINFO.BBS", record);
        if (bWithDorinfo)
            WriteLines("DORINFO1.DEF", kDorinfo);
        // In a helper, a failed ASSERT leaves only the helper; the calling test carries on with
        // its next line.
        ASSERT_TRUE(PTReadDropFile());
        // The basic form's write-back works from the difference to this value, so it must be set
        // after the read and before the test changes user_timelimit.
        nInitialRemaining = pt_control.user_timelimit;   // as start-up's time rules do
    }
};

// The sizes sit on both sides of each limit: 452 to 476 is basic, 477 to 1492 long, 1493 to 2362
// extended and 2363 or more RA2. A larger file than its form needs is still accepted.
TEST_F(ExitInfoTest, TheFormFollowsTheFileSize)
{
    // clang-format off
    struct Case {
        size_t nSize;
        BYTE btType;
        bool bRAInfo;
        // Only short basic records grow, to the full 476 bytes; the others keep their size.
        size_t nSizeAfter;
    } const cases[] = {
        {452, INFO_EXITINFO_BASIC, false, 476},   {460, INFO_EXITINFO_BASIC, false, 476},
        {476, INFO_EXITINFO_BASIC, false, 476},   {477, INFO_EXITINFO_LONG, false, 477},
        {1000, INFO_EXITINFO_LONG, false, 1000},  {1492, INFO_EXITINFO_LONG, false, 1492},
        {1493, INFO_EXITINFO_EXTENDED, true, 1493}, {2362, INFO_EXITINFO_EXTENDED, true, 2362},
        {2363, INFO_EXITINFO_RA2, true, 2363},    {4000, INFO_EXITINFO_RA2, true, 4000},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Reset so that the type left by the previous case cannot satisfy the check.
        pt_control.pt_info_type = INFO_NONE;
        Start(Record(c.nSize));
        EXPECT_EQ(+pt_control.pt_info_type, c.btType) << c.nSize;
        EXPECT_TRUE(pt_control.pt_extended_info) << c.nSize;
        EXPECT_EQ(static_cast<bool>(pt_control.pt_ra_info), c.bRAInfo) << c.nSize;
        PTWriteDropFile();
        EXPECT_EQ(ReadFile("EXITINFO.BBS").size(), c.nSizeAfter) << c.nSize;
    }
}

TEST_F(ExitInfoTest, BelowTheBasicSizeReadingFails)
{
    WriteFile("EXITINFO.BBS", Record(451));
    WriteLines("DORINFO1.DEF", kDorinfo);
    // Equal times keep the newest-file rule from preferring DORINFO1.DEF. The short EXITINFO.BBS
    // is therefore the file chosen, and its failure is not made good by the other.
    SetWriteTime("EXITINFO.BBS", 0);
    SetWriteTime("DORINFO1.DEF", 0);
    EXPECT_FALSE(PTReadDropFile());
    EXPECT_FALSE(pt_control.pt_extended_info);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
}

TEST_F(ExitInfoTest, BasicRecordFillsTheMembersAndDorinfoOverridesTheSharedOnes)
{
    Start(Basic(476));
    EXPECT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_BASIC);
    EXPECT_EQ(+pt_control.user_security, 100);          // from DORINFO1.DEF
    EXPECT_STREQ(pt_control.user_name, "John Smith");   // likewise
    EXPECT_EQ(+pt_control.baud, 38400u);
    EXPECT_EQ(+pt_control.user_timelimit, 60);
    // 0x0C is 0x08 and 0x04 together, the bits behind the page-pausing and ANSI checks below.
    EXPECT_EQ(+pt_control.user_attribute, 0x0C);
    EXPECT_TRUE(pt_control.pt_page_pausing);
    EXPECT_EQ(+pt_control.user_ansi, 1);
    EXPECT_EQ(+pt_control.user_avatar, 0);
}

TEST_F(ExitInfoTest, NothingChangedWritesTheRecordBackAsItWas)
{
    // One size for each form, in the order basic, long, extended and RA2.
    for (size_t nSize : {476u, 477u, 1493u, 2363u}) {
        Bytes record = Basic(nSize);
        Start(record);
        PTWriteDropFile();
        Bytes after = ReadFile("EXITINFO.BBS");
        ASSERT_EQ(after.size(), nSize);
        // The counted strings DORINFO1.DEF overrode differ; every other byte is kept.
        for (size_t i = 0; i < nSize; ++i) {
            // Name and place (0x0F1 to 0x12E) and the security word at 0x175 may differ, as
            // DORINFO1.DEF replaced them. The largest form has other offsets for its words,
            // including the minutes at 0x50D and the speed in the first two bytes.
            bool bShared = (i >= 0x0F1 && i < 0x12F) || (i >= 0x175 && i < 0x177);
            if (nSize >= 2363)
                bShared = (i >= 0x0F1 && i < 0x12F) || (i >= 0x2B3 && i < 0x2B5) ||
                          (i >= 0x50D && i < 0x50F) || i < 2;
            if (!bShared) {
                ASSERT_EQ(after[i], record[i]) << "size " << nSize << " byte " << i;
            }
        }
        std::filesystem::remove(Path("EXITINFO.BBS"));
    }
}

// An escape in a counted string is held as a space, so no door draws it as a command;
// the BBS's bytes go back as they were unless the member changed.
TEST_F(ExitInfoTest, ControlBytesInCountedStringsAreHeldAsSpaces)
{
    Bytes record = Record(2363);
    // 23 characters and the length byte make the 24 bytes compared after the write-back.
    PutCounted(record, 0x12F, "Analytical\x1b]0;x\x07Society");
    PutCounted(record, 0x21F, "Note\x1b[2J");
    PutCounted(record, 0x1FB, "Countess\x7f");
    Start(record);
    EXPECT_STREQ(pt_control.user_org, "Analytical ]0;x Society");
    EXPECT_STREQ(pt_control.user_comment, "Note [2J");
    EXPECT_STREQ(pt_control.user_handle, "Countess ");
    PTWriteDropFile();
    Bytes after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after.substr(0x12F, 24), record.substr(0x12F, 24));
    // Ten bytes cover the length, the eight characters and one byte of old content after them.
    EXPECT_EQ(after.substr(0x21F, 10), record.substr(0x21F, 10));
    EXPECT_EQ(after.substr(0x1FB, 10), record.substr(0x1FB, 10));

    Start(after);
    // Changing the member makes the write-back store the new text; 0x0c in the check is its
    // length, 12.
    PTStringCopy(pt_control.user_handle, "The Countess", sizeof pt_control.user_handle);
    PTWriteDropFile();
    after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after.substr(0x1FB, 13), std::string("\x0c") + "The Countess");
}

TEST_F(ExitInfoTest, BasicTimeLimitMovesByTheSysopsChangeOnly)
{
    struct Case {
        INT16 nSysopChange;
        unsigned nStored;
    } const cases[] = {{0, 60}, {5, 65}, {-7, 53}};
    for (const auto &c : cases) {
        // Restarted for each case, so that the ten minutes are counted from the same moment.
        pc_clock_use_virtual(kStartTime);
        Start(Basic(476));
        pc_clock_advance_ms(10 * 60 * 1000);                                        // ten minutes spent
        // With +5 the member holds 55: 60 less the ten spent, plus the change. The record must
        // then show 65, because the time spent is not taken from the stored limit; -7 gives 43
        // here and 53 there.
        pt_control.user_timelimit = static_cast<INT16>(60 - 10 + c.nSysopChange);   // kernel and sysop
        PTWriteDropFile();
        EXPECT_EQ(GetWord(ReadFile("EXITINFO.BBS"), 0x1B3), c.nStored) << c.nSysopChange;
    }
}

TEST_F(ExitInfoTest, ShortBasicFileReadsZerosBeyondItsEnd)
{
    Bytes record = Basic(460);
    // Offset 459 is the last byte of the file. The length promises 15 characters, but all of them
    // read as zeros, so the member comes out empty.
    record[459] = 15;   // the log-on password's length byte; its characters lie beyond
    Start(record);
    EXPECT_EQ(+pt_control.user_logonpassword[0], '\0');
    EXPECT_EQ(+pt_control.user_wantchat, 0);
    PTWriteDropFile();
    Bytes after = ReadFile("EXITINFO.BBS");
    ASSERT_EQ(after.size(), 476u);
    EXPECT_EQ(after.substr(0, 0x0F1), record.substr(0, 0x0F1));
    // 0x1DB is 475, the last byte of the record once it has been filled up to 476.
    EXPECT_EQ(after[0x1DB], '\0');
}

TEST_F(ExitInfoTest, LongFormMenuStackAndHangUpByte)
{
    Bytes record = Basic(902);
    record[0x1C5] = 1;   // wants chat
    record[0x1C6] = 3;
    // Each menu slot takes 9 bytes, a length and up to eight characters. Twenty slots from 0x1C7
    // end at 0x27B, where the current menu is kept.
    PutCounted(record, 0x1C7, "MAIN");
    PutCounted(record, 0x1C7 + 9, "FILES");
    PutCounted(record, 0x1C7 + 18, "MSGS");
    PutCounted(record, 0x27B, "DOORS");
    record[0x2BC] = 0;
    record[0x2BE] = 1;
    Start(record);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_LONG);
    EXPECT_EQ(+pt_control.user_wantchat, 1);
    EXPECT_EQ(+pt_control.user_menustackpointer, 3);
    EXPECT_STREQ(pt_control.user_menustack[0], "MAIN");
    EXPECT_STREQ(pt_control.user_menustack[2], "MSGS");
    // The current menu goes on top of the stack, at the index given by the count.
    EXPECT_STREQ(pt_control.user_menustack[3], "DOORS");
    EXPECT_EQ(+pt_control.user_rip, 1);

    // With the count at 1, entry 1 is the current menu and is what must land at 0x27B.
    pt_control.user_menustackpointer = 1;
    std::strcpy(pt_control.user_menustack[1], "EDITOR");
    // The argument decides the byte at 0x2BC: TRUE stores 1, and FALSE in the next test leaves 0.
    PTWriteDropFile(TRUE);
    Bytes after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after[0x1C6], 1);
    // clang-format off
    EXPECT_EQ(after.substr(0x27B, 7), std::string("\x06" "EDITOR"));
    // clang-format on
    EXPECT_EQ(after[0x2BC], 1);
    EXPECT_EQ(after[0x2BE], 1);
}

TEST_F(ExitInfoTest, LongFormMenuCountAboveTwentyIsTwenty)
{
    Bytes record = Basic(902);
    // More than the twenty slots can hold, so the count is cut to 20 and "TOP" becomes entry 20.
    record[0x1C6] = static_cast<char>(200);
    for (int i = 0; i < 20; ++i)
        PutCounted(record, 0x1C7 + 9 * i, "M" + std::to_string(i));
    PutCounted(record, 0x27B, "TOP");
    Start(record);
    EXPECT_EQ(+pt_control.user_menustackpointer, 20);
    EXPECT_STREQ(pt_control.user_menustack[19], "M19");
    EXPECT_STREQ(pt_control.user_menustack[20], "TOP");

    // The member may go deeper than the file. The count is stored as 20, while the current menu is
    // still taken from entry 45.
    pt_control.user_menustackpointer = 45;   // deeper than the record holds
    std::strcpy(pt_control.user_menustack[45], "DEEP");
    PTWriteDropFile(FALSE);
    Bytes after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after[0x1C6], 20);
    // clang-format off
    EXPECT_EQ(after.substr(0x27B, 5), std::string("\x04" "DEEP"));
    // clang-format on
    EXPECT_EQ(after[0x2BC], 0);
    // The bytes after the nine of the current menu's slot must not be touched.
    EXPECT_EQ(after.substr(0x27B + 9, 20), record.substr(0x27B + 9, 20));
}

TEST_F(ExitInfoTest, ExtendedPartMembers)
{
    Bytes record = Basic(1493);
    // Offsets in the extended part count from 476, the end of the basic record.
    PutCounted(record, 476 + 0x1C5, "JOHNNY");
    PutCounted(record, 476 + 0x1E9, "Sysop's comment");
    PutCounted(record, 476 + 0x25C, "01-15-70");
    record[476 + 0x1C4] = 2;
    PutCounted(record, 476 + 0x002, "MAIN");
    Start(record);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_EXTENDED);
    EXPECT_STREQ(pt_control.user_handle, "JOHNNY");
    EXPECT_STREQ(pt_control.user_comment, "Sysop's comment");
    EXPECT_STREQ(pt_control.user_birthday, "01-15-70");
    EXPECT_EQ(+pt_control.user_menustackpointer, 2);
    EXPECT_STREQ(pt_control.user_menustack[0], "MAIN");

    std::strcpy(pt_control.user_handle, "JD");
    PTWriteDropFile();
    Bytes after = ReadFile("EXITINFO.BBS");
    // clang-format off
    EXPECT_EQ(after.substr(476 + 0x1C5, 3), std::string("\x02" "JD"));
    // clang-format on
    EXPECT_EQ(after.substr(476 + 0x1C8, 4), record.substr(476 + 0x1C8, 4));   // kept beyond the length
}

TEST_F(ExitInfoTest, RemoteAccess2SexCodeStatusLineAndTime)
{
    Bytes record = Record(2363);
    record[0x4B2] = 2;
    record[0x8D7] = 2;
    PutWord(record, 0x50D, 45);
    Start(record, true);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_RA2);
    EXPECT_EQ(+pt_control.user_sex, 'F');
    EXPECT_EQ(btInitialStatusLine, 1);

    bRAStatus = FALSE;
    PTWriteDropFile();
    Bytes after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after[0x4B2], 2);
    EXPECT_EQ(after[0x8D7], 2);              // only written when the RemoteAccess status line is in use
    EXPECT_EQ(GetWord(after, 0x50D), 60u);   // the minutes left (DORINFO1.DEF's 60)

    // DORINFO1.DEF is not written anew, but the one from the first start is still on disk.
    Start(after, false);
    pt_control.user_sex = 'M';
    pt_control.user_timelimit = 17;
    bRAStatus = TRUE;
    btCurrentStatusLine = 3;
    PTWriteDropFile();
    after = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(after[0x4B2], 1);
    EXPECT_EQ(after[0x8D7], 4);
    // This form stores the minutes left as they are, not the sysop's change as the basic form
    // does.
    EXPECT_EQ(GetWord(after, 0x50D), 17u);
}

TEST_F(ExitInfoTest, LengthBytesLargerThanTheirFieldGiveEmptyMembers)
{
    Bytes record = Basic(476);
    // One more than the field can hold. The member is left empty rather than cut to 35 characters.
    record[0x006] = static_cast<char>(36);    // last caller: field of 35
    record[0x190] = static_cast<char>(255);   // event start time: field of 5
    PutCounted(record, 0x159, "12:34");
    Start(record);
    EXPECT_STREQ(pt_control.system_last_caller, "");
    EXPECT_STREQ(pt_control.event_starttime, "");
    EXPECT_STREQ(pt_control.user_lasttime, "12:34");
}

TEST_F(ExitInfoTest, BasicRecordPhonesAreCountedStringsOfTwelve)
{
    // The data phone's field ends where the home phone's length byte begins.
    Bytes record = Basic(476);
    PutCounted(record, 0x13F, "555-123-4567");   // 12: the whole field
    PutCounted(record, 0x14C, "555-1234");
    Start(record);
    EXPECT_STREQ(pt_control.user_dataphone, "555-123-4567");
    EXPECT_STREQ(pt_control.user_homephone, "555-1234");
    // 15 characters, three too many: the file gets the first twelve, blank at the end included,
    // and the home phone's length byte right after them must survive.
    PTStringCopy(pt_control.user_dataphone, "+44 20 7946 0958", sizeof pt_control.user_dataphone);
    PTWriteDropFile();
    const Bytes written = ReadFile("EXITINFO.BBS");
    EXPECT_EQ(written.substr(0x13F, 13), std::string("\x0c+44 20 7946 ", 13));
    // clang-format off
    EXPECT_EQ(written.substr(0x14C, 9), std::string("\x08" "555-1234"));
    // clang-format on

    // A length byte of 13, 14 or 15 does not fit: the member is empty.
    for (char chLength : {13, 14, 15}) {
        record[0x13F] = chLength;
        Start(record);
        EXPECT_STREQ(pt_control.user_dataphone, "") << int(chLength);
        // No write-back follows in this loop, so the held record is released here before the next
        // read.
        PTFreeExitInfo();
    }
}

TEST_F(ExitInfoTest, DorinfoThatCannotBeReadFailsTheWholeReading)
{
    WriteFile("EXITINFO.BBS", Basic(476));
    EXPECT_FALSE(PTReadDropFile());
    // 55 is the record's own value; DORINFO1.DEF would have given 100.
    EXPECT_EQ(+pt_control.user_security, 55);   // the record's members were filled
    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
    EXPECT_FALSE(pt_control.pt_extended_info);   // and nothing will be written back
    EXPECT_EQ(pExitInfoRecord, nullptr);

    // One line short of the twelve, which counts as unreadable just like a file that is not there.
    WriteLines("DORINFO1.DEF", std::vector<std::string>(kDorinfo.begin(), kDorinfo.end() - 1));
    EXPECT_FALSE(PTReadDropFile());
}

TEST_F(ExitInfoTest, InfoPathNamingExitInfoFindsDorinfoBesideIt)
{
    WriteFile("ra/EXITINFO.BBS", Basic(476));
    WriteLines("ra/DORINFO1.DEF", kDorinfo);
    std::string path = Path("ra/EXITINFO.BBS").string();
    // The path names the record itself, so DORINFO1.DEF has to be looked for in ra and not in the
    // current directory.
    std::strcpy(pt_control.info_path, path.c_str());
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_EXITINFO_BASIC);
    EXPECT_STREQ(pt_control.user_name, "John Smith");
}

TEST_F(ExitInfoTest, AWriteBackThatCannotOpenTheFileIsSkipped)
{
    Start(Basic(476));
    // Removed between read and write: the write-back must not create a new file, yet it still
    // releases the record it held.
    std::filesystem::remove(Path("EXITINFO.BBS"));
    PTWriteDropFile();
    EXPECT_FALSE(std::filesystem::exists(Path("EXITINFO.BBS")));
    EXPECT_EQ(pExitInfoRecord, nullptr);
}

}   // namespace
