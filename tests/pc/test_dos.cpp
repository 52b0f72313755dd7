// DOS names, file search, attributes and directories on a scratch directory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/crt.h"
#include "pc/env.h"
#include "support/vpc_plat.h"

namespace {

// Exercises the DOS view of a host directory: resolving names, matching wildcards, searching,
// attributes, and changing, deleting and renaming. Tests create host files with WriteRaw and
// MakeDir, then ask for them in DOS spelling, often in another case or with backslashes. Searches
// are tested at two levels, through pc_dos_find_first with its record in the current DTA, and
// through PTDirOpen, PTDirRead and PTDirClose with a handle. The lower level shares one DTA
// pointer, so tests that set it put the old one back.
class DosTest : public VpcPlatTest {
protected:
    std::string Resolve(const char* dos)
    {
        char host[512];
        // A failed resolve becomes a marker that no test file is called, so failures can stand in
        // the same tables as results.
        if (!pc_dos_resolve_path(dos, host, sizeof(host))) return "<none>";
        return host;
    }
    // Names PTDirOpen/PTDirRead find for a pattern, in the order found.
    std::vector<std::string> Find(const char* pattern, WORD attributes = 0x31)
    {
        std::vector<std::string> names;
        tPTDirHandle h = nullptr;
        // A search that cannot be opened also yields an empty list; tests that care about the
        // difference call PTDirOpen themselves.
        if (PTDirOpen(pattern, attributes, &h) != kPTRCSuccess) return names;
        tPTDirEntry e;
        while (PTDirRead(h, &e) == kPTRCSuccess) names.push_back(e.szFileName);
        PTDirClose(h);
        return names;
    }
};

TEST_F(DosTest, NamesResolveWithoutRegardToCaseAndTrailingDotMeansNoExtension)
{
    WriteRaw("msgtmp", "text");
    WriteRaw("Exitinfo.Bbs", "x");
    MakeDir("Node1/Work");
    WriteRaw("Node1/Work/door.sys", "d");
    struct Case {
        const char* dos;
        std::string host;
    };
    // Parts that exist take their host spelling, and a last part that does not exist keeps the
    // spelling asked for, so a new file can be created under it. A missing directory further up
    // fails the whole path.
    const Case cases[] = {
        {"MSGTMP.", "msgtmp"},
        {"MSGTMP", "msgtmp"},
        {"EXITINFO.BBS", "Exitinfo.Bbs"},
        {"node1\\WORK\\DOOR.SYS", "Node1/Work/door.sys"},
        {"NODE1/work/Door.Sys", "Node1/Work/door.sys"},
        {"C:NODE1\\WORK\\DOOR.SYS", "Node1/Work/door.sys"},
        {"NODE1\\WORK\\NEWFILE.TXT", "Node1/Work/NEWFILE.TXT"},   // not there yet: kept
        {"MSGINF.", "MSGINF"},
        {"NODE2\\DOOR.SYS", "<none>"},   // no such directory
        {"", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolve(c.dos), c.host) << c.dos;

    // An absolute host path with its directory in the wrong case, turned into DOS form: the part
    // after "C:" is looked up from the host's root.
    std::string absolute = Path("NODE1").string();
    for (char& ch : absolute)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(Resolve(("C:" + absolute + "\\work\\DOOR.SYS").c_str()),
              Path("Node1/Work/door.sys").string());
    EXPECT_EQ(Resolve(Path("node1/work/DOOR.SYS").c_str()), Path("Node1/Work/door.sys").string());
}

// A BBS on Linux writes "msgtmp" beside a "MSGTMP" an earlier run left: the file
// written last is the one meant, whatever spelling the program asks for.
TEST_F(DosTest, OfNamesDifferingInCaseTheOneWrittenLastIsTheFile)
{
    // The time is set after the write, since writing would stamp the file with the present.
    auto write_at = [&](const char* name, const char* text, time_t when) {
        WriteRaw(name, text);
        const struct utimbuf times = {when, when};
        ASSERT_EQ(utime(Path(name).c_str(), &times), 0);
    };
    write_at("MSGTMP", "stale", 1700000000);
    write_at("msgtmp", "fresh", 1700000100);
    write_at("MsgTmp", "older", 1600000000);
    // msgtmp is 100 seconds newer than MSGTMP, so it wins even for callers who spell one of the
    // other names exactly.
    for (const char* name : {"MSGTMP.", "MSGTMP", "msgtmp", "MsgTmp", "mSgTmP"})
        EXPECT_EQ(Resolve(name), "msgtmp") << name;

    // Written in the same instant: the exact spelling, else the first in byte order.
    write_at("MSGINF", "a", 1700000000);
    write_at("msginf", "b", 1700000000);
    EXPECT_EQ(Resolve("msginf"), "msginf");
    EXPECT_EQ(Resolve("MSGINF."), "MSGINF");
    // No spelling matches exactly, so byte order decides: "S" (0x53) sorts before "s" (0x73).
    EXPECT_EQ(Resolve("MsgInf"), "MSGINF");

    // Directories are not told apart by age: the exact spelling first.
    MakeDir("node1");
    MakeDir("NODE1");
    EXPECT_EQ(Resolve("NODE1\\X"), "NODE1/X");
    char small[4];
    // "msgtmp" needs seven bytes with its terminator; a buffer of four gives failure, not a
    // shortened name.
    EXPECT_FALSE(pc_dos_resolve_path("msgtmp", small, sizeof(small)));
}

// Matching works on names padded with blanks to eight plus three. A "?" also accepts a blank, so
// DORINFO?.DEF takes DORINFO.DEF, while a letter does not: *.B?S fails on EXITINFO.BS because "S"
// meets a blank. A "*" fills the rest of its field, so the second S in D*S.SYS is ignored.
// DORINFO12 has nine characters and thus no 8.3 form.
TEST_F(DosTest, WildcardsMatchEightDotThreeNamesAsDosDoes)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // clang-format off
    const Case cases[] = {
        {"*.*", "DOOR.SYS", true},      {"*.*", "MSGTMP", true},
        {"*", "MSGTMP", true},          {"*", "DOOR.SYS", false},
        {"DORINFO?.DEF", "dorinfo1.def", true}, {"DORINFO?.DEF", "DORINFO.DEF", true},
        {"DORINFO?.DEF", "DORINFO12.DEF", false},
        {"D*.SYS", "door.sys", true},   {"D*S.SYS", "DOG.SYS", true},  // '*' ends the field
        {"*.B?S", "EXITINFO.BBS", true}, {"*.B?S", "EXITINFO.BS", false},
        {"*.B?S", "EXITINFO.BAT", false}, {"MSGTMP.", "MSGTMP", true},
        {"????????.???", "A.B", true},  {"*.*", "quillet-config.txt", false},  // no 8.3 form
        {"*.*", ".profile", false},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(pc_dos_name_matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DosTest, DirectorySearchReadsEveryMatchThenReportsNoMore)
{
    WriteRaw("DORINFO1.DEF", "1");
    WriteRaw("dorinfo2.def", "22");
    WriteRaw("DORINFO3.TXT", "3");
    WriteRaw("a-very-long-name.def", "x");
    MakeDir("DORINFO4.DEF");
    // 0x21 lacks the directory bit 0x10 that 0x31 has, so DORINFO4.DEF appears only in the second
    // search. Results come in byte order, capitals before small letters, whatever order the files
    // were made in.
    EXPECT_EQ(Find("DORINFO?.DEF", 0x21), (std::vector<std::string>{"DORINFO1.DEF", "dorinfo2.def"}));
    EXPECT_EQ(Find("dorinfo?.def", 0x31),
              (std::vector<std::string>{"DORINFO1.DEF", "DORINFO4.DEF", "dorinfo2.def"}));
    EXPECT_TRUE(Find("*.XYZ").empty());

    tPTDirHandle h = nullptr;
    // A missing directory is an error at open, unlike a pattern that matches nothing.
    EXPECT_EQ(PTDirOpen("NOSUCH\\*.*", 0x31, &h), kPTRCNotFound);
    ASSERT_EQ(PTDirOpen("DORINFO2.DEF", 0x31, &h), kPTRCSuccess);
    tPTDirEntry e;
    ASSERT_EQ(PTDirRead(h, &e), kPTRCSuccess);
    EXPECT_STREQ(e.szFileName, "dorinfo2.def");
    EXPECT_EQ(e.dwFileSize, 2u);
    EXPECT_EQ(e.wAttributes, kPTDirAttrArchive);
    EXPECT_EQ(PTDirRead(h, &e), kPTRCNoMoreEntries);
    // Asking again after the end gives the same answer and does not start the search over.
    EXPECT_EQ(PTDirRead(h, &e), kPTRCNoMoreEntries);
    PTDirClose(h);
}

TEST_F(DosTest, FindRecordHoldsDosDateTimeSizeAndName)
{
    WriteRaw("EXITINFO.BBS", std::string(70000, 'e'));
    // An odd second is chosen on purpose, because DOS stores seconds halved and loses the last
    // bit.
    pc_dos_datetime when{2024, 7, 15, 0, 13, 45, 31, 0};
    int64_t stamp = pc_clock_make_time(&when);
    utimbuf times{(time_t)stamp, (time_t)stamp};
    ASSERT_EQ(utime(Path("EXITINFO.BBS").c_str(), &times), 0);

    uint8_t dta[kPcDosFindRecordSize];
    uint8_t* old = pc_dos_get_dta();
    // pc_dos_find_first writes its record to the current DTA; the old pointer is restored straight
    // after, so that nothing later writes into this local array.
    pc_dos_set_dta(dta);
    ASSERT_EQ(pc_dos_find_first("exitinfo.bbs", 0), kPcDosOk);
    pc_dos_set_dta(old);
    EXPECT_EQ(dta[kPcDosFindAttrOffset], kPcDosAttrArchive);
    // The record holds little-endian words: time at 22, date at 24, and the 32-bit size from 26.
    uint16_t time = dta[22] | (dta[23] << 8), date = dta[24] | (dta[25] << 8);
    // 13 << 11 is 26624, 45 << 5 is 1440, and 31 / 2 is 15, in all 28079; read back, the 15 means
    // 30 seconds.
    EXPECT_EQ(time, (13 << 11) | (45 << 5) | (31 / 2));
    EXPECT_EQ(date, ((2024 - 1980) << 9) | (7 << 5) | 15);
    uint32_t size = dta[26] | (dta[27] << 8) | (dta[28] << 16) | ((uint32_t)dta[29] << 24);
    // 70000 does not fit in 16 bits, so the high word of the size is tested too.
    EXPECT_EQ(size, 70000u);
    EXPECT_STREQ(reinterpret_cast<char*>(dta + kPcDosFindNameOffset), "EXITINFO.BBS");

    tPTDirHandle h = nullptr;
    ASSERT_EQ(PTDirOpen("EXITINFO.BBS", 0x31, &h), kPTRCSuccess);
    tPTDirEntry e;
    ASSERT_EQ(PTDirRead(h, &e), kPTRCSuccess);
    EXPECT_EQ(e.LastWriteTime, (INT32)(stamp - 1));   // DOS keeps even seconds
    EXPECT_EQ(e.dwFileSize, 70000u);
    PTDirClose(h);
    // The PTDir calls may use a DTA of their own for the search but must leave the program's in
    // place.
    EXPECT_EQ(pc_dos_get_dta(), old);
}

TEST_F(DosTest, SearchesKeepTheirPlaceWhenInterleaved)
{
    for (const char* name : {"A1.TXT", "A2.TXT", "A3.TXT", "B1.DAT", "B2.DAT"}) WriteRaw(name, "");
    tPTDirHandle ha = nullptr, hb = nullptr;
    ASSERT_EQ(PTDirOpen("A*.TXT", 0x31, &ha), kPTRCSuccess);
    ASSERT_EQ(PTDirOpen("*.DAT", 0x31, &hb), kPTRCSuccess);
    std::string order;
    tPTDirEntry e;
    // The .DAT search runs dry in the third round while the .TXT one still has a name to give, so
    // five names are collected, not six.
    for (int i = 0; i < 3; ++i) {
        if (PTDirRead(ha, &e) == kPTRCSuccess) order += std::string(e.szFileName) + " ";
        if (PTDirRead(hb, &e) == kPTRCSuccess) order += std::string(e.szFileName) + " ";
    }
    EXPECT_EQ(order, "A1.TXT B1.DAT A2.TXT B2.DAT A3.TXT ");
    PTDirClose(ha);
    PTDirClose(hb);
}

TEST_F(DosTest, HiddenAndDirectoryEntriesNeedTheirAttributeBits)
{
    WriteRaw(".hidden", "");
    MakeDir("SUB");
    EXPECT_TRUE(Find(".hidden", 0x31).empty());
    // A name with a leading dot counts as hidden and needs bit 0x02, the only difference between
    // 0x31 and 0x33.
    EXPECT_EQ(Find(".hidden", 0x33), (std::vector<std::string>{".hidden"}));
    EXPECT_TRUE(Find("SUB", 0x21).empty());
    EXPECT_EQ(Find("sub", 0x10), (std::vector<std::string>{"SUB"}));
    uint16_t attributes = 0;
    ASSERT_EQ(pc_dos_get_attributes("sub", &attributes), kPcDosOk);
    EXPECT_EQ(attributes, kPcDosAttrDirectory);
    EXPECT_EQ(pc_dos_get_attributes("C:\\", &attributes), kPcDosOk);
    EXPECT_EQ(attributes, kPcDosAttrDirectory);
    EXPECT_EQ(pc_dos_get_attributes("NOFILE", &attributes), kPcDosFileNotFound);
    // When the directory itself is missing the error is path not found, not file not found.
    EXPECT_EQ(pc_dos_get_attributes("NODIR\\NOFILE", &attributes), kPcDosPathNotFound);
}

TEST_F(DosTest, FileAccessModeTellsWhatCanBeOpened)
{
    WriteRaw("DOOR.SYS", "x");
    WriteRaw("locked.txt", "x");
    chmod(Path("locked.txt").c_str(), 0444);
    MakeDir("BBS");
    // clang-format off
    bool root = geteuid() == 0;  // root may write a read-only file
    // The call answers TRUE when the file cannot be used. Mode 0 asks only whether the name
    // exists, 2 asks for writing, 4 for reading and 6 for both.
    struct Case { const char* name; INT16 mode; BOOL not_accessible; };
    const Case cases[] = {
        {"door.sys", 0, FALSE}, {"door.sys", 2, FALSE}, {"door.sys", 4, FALSE},
        {"door.sys", 6, FALSE}, {"LOCKED.TXT", 0, FALSE}, {"LOCKED.TXT", 4, FALSE},
        {"LOCKED.TXT", 2, (BOOL)!root}, {"LOCKED.TXT", 6, (BOOL)!root},
        {"MISSING.SYS", 0, TRUE}, {"MISSING.SYS", 4, TRUE},
        {"BBS", 0, FALSE}, {"BBS", 4, TRUE},          // a directory exists but does not open
        {"C:\\", 0, FALSE}, {"C:\\", 4, TRUE}, {"\\", 0, FALSE},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(PTFileAccessMode(c.name, c.mode), c.not_accessible) << c.name << " " << c.mode;
    EXPECT_EQ(ReadRaw("DOOR.SYS"), "x");   // testing for writing changes nothing
}

TEST_F(DosTest, CurrentDirectoryDriveDeleteAndRename)
{
    MakeDir("Work");
    // DOS numbers drives from zero here, so 2 is C.
    EXPECT_EQ(pc_dos_get_drive(), 2);
    char dir[512];
    ASSERT_EQ(pc_dos_set_current_dir("WORK"), kPcDosOk);
    ASSERT_EQ(pc_dos_get_current_dir(0, dir, sizeof(dir)), kPcDosOk);
    // DOS reports the current directory without its leading backslash, so the first slash of the
    // host path is cut off.
    std::string expected = Path("Work").string().substr(1);
    for (char& ch : expected)
        if (ch == '/') ch = '\\';
    EXPECT_STREQ(dir, expected.c_str());
    // Too small a buffer is reported as path not found, not filled with part of the name.
    EXPECT_EQ(pc_dos_get_current_dir(0, dir, 4), kPcDosPathNotFound);
    EXPECT_EQ(pc_dos_set_current_dir("NOWHERE"), kPcDosPathNotFound);
    // Back to the scratch directory, since the relative names below are looked up from there.
    ASSERT_EQ(pc_dos_set_current_dir(".."), kPcDosOk);

    WriteRaw("old.txt", "o");
    WriteRaw("other.txt", "t");
    // Renaming never replaces an existing file, although the host's own rename would.
    EXPECT_EQ(pc_dos_rename("OLD.TXT", "OTHER.TXT"), kPcDosAccessDenied);
    EXPECT_EQ(pc_dos_rename("OLD.TXT", "NEW.TXT"), kPcDosOk);
    EXPECT_EQ(ReadRaw("NEW.TXT"), "o");
    EXPECT_EQ(pc_dos_delete("new.txt"), kPcDosOk);
    EXPECT_FALSE(Exists("NEW.TXT"));
    EXPECT_EQ(pc_dos_delete("new.txt"), kPcDosFileNotFound);
    EXPECT_EQ(pc_dos_delete("WORK"), kPcDosAccessDenied);

    uint16_t spc = 0, free_clusters = 0, bps = 0, total = 0;
    ASSERT_EQ(pc_dos_disk_free(0, &spc, &free_clusters, &bps, &total), kPcDosOk);
    // The counts are 16 bits wide, so clusters of 32768 bytes let them express almost 2 GB: 65535
    // * 32768 bytes.
    EXPECT_EQ(spc * bps, 32768);
    EXPECT_LE(free_clusters, total);
}

TEST_F(DosTest, DamagedOrForeignFindRecordEndsTheSearch)
{
    uint8_t dta[kPcDosFindRecordSize];
    // Fills the record with bytes no search wrote; find_next has to recognise that and end, not
    // follow them.
    memset(dta, 0xA5, sizeof(dta));
    uint8_t* old = pc_dos_get_dta();
    pc_dos_set_dta(dta);
    EXPECT_EQ(pc_dos_find_next(), kPcDosNoMoreFiles);
    EXPECT_NE(pc_dos_find_first("", 0), kPcDosOk);
    EXPECT_NE(pc_dos_find_first("\\\\", 0), kPcDosOk);
    pc_dos_set_dta(old);
}

TEST_F(DosTest, GarbageNamesGiveErrorsNotCrashes)
{
    WriteRaw("REAL.TXT", "r");
    // clang-format off
    const std::string names[] = {
        std::string(5000, 'A'), std::string(300, '\\'), "C:", "::::", "\xff\xfe\x01\x7f",
        "REAL.TXT\\..\\..\\..\\", "*\\*\\*", "?", std::string("A\0B", 3), "....", ". .",
        std::string(200, 'x') + "\\" + std::string(200, 'y'),
    };
    // clang-format on
    for (const std::string& name : names) {
        // Shorter than several of the names, so running out of room is tried as well. Results are
        // mostly ignored, as the point is that the calls return and leave the directory as it was.
        char host[64];
        pc_dos_resolve_path(name.c_str(), host, sizeof(host));
        uint16_t attributes;
        pc_dos_get_attributes(name.c_str(), &attributes);
        PTFileAccessMode(name.c_str(), 4);
        tPTDirHandle h = nullptr;
        if (PTDirOpen(name.c_str(), 0x37, &h) == kPTRCSuccess) {
            // Twelve characters is the longest 8.3 name: eight, a dot and three.
            tPTDirEntry e;
            while (PTDirRead(h, &e) == kPTRCSuccess) EXPECT_LT(strlen(e.szFileName), 13u);
            PTDirClose(h);
        }
        FILE* f = pc_crt_fopen(name.c_str(), "r");
        if (f != nullptr) fclose(f);
    }
    EXPECT_EQ(ReadRaw("REAL.TXT"), "r");
    // clang-format off
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_),
                            std::filesystem::directory_iterator()), 1);
    // clang-format on
}

TEST(DosEnvironment, VariablesAreTheHostsAndCanBeSetAndRemoved)
{
    pc_dos_setenv("PORTICO_PLAT_TEST", "C:\\COMMAND.COM");
    ASSERT_NE(pc_dos_getenv("PORTICO_PLAT_TEST"), nullptr);
    EXPECT_STREQ(pc_dos_getenv("PORTICO_PLAT_TEST"), "C:\\COMMAND.COM");
    EXPECT_EQ(pc_dos_getenv("portico_plat_test"), nullptr);   // names are exact
    // A null value removes the variable, which also keeps it from staying in the process
    // environment after the test.
    pc_dos_setenv("PORTICO_PLAT_TEST", nullptr);
    EXPECT_EQ(pc_dos_getenv("PORTICO_PLAT_TEST"), nullptr);
    EXPECT_EQ(pc_dos_getenv(""), nullptr);
}

}   // namespace
