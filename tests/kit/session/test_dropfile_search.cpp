// Finding the drop file: the node's DORINFO name, info_path as a file or a directory,
// the directory order and the newest-file rule.
#include <cstring>

#include <portico/portico.h>
#include "kit/session/ptdropf.h"
#include "pc/env.h"
#include "support/vpc_drop.h"

namespace {

// clang-format off
const std::vector<std::string> kDorinfo = {
    "THE BOARD", "SAM", "SYSOP", "COM2", "38400 BAUD,N,8,1", " 0", "JOHN", "SMITH",
    "SPRINGFIELD, IL", "1", "100", "45",
};
// clang-format on

const std::vector<std::string> kDoorSysShort = {"JANE DOE", "1", "2400", "30", "G"};

// Nodes up to 9 give their own digit and 10 to 35 a letter counted from A: node 12 is the third
// letter, C, and node 35 is Z. Past Z the name falls back to DORINFO1.DEF, so nodes 36 and 999
// share it with node 1.
TEST(DorinfoName, FollowsTheNodeNumber)
{
    // clang-format off
    struct Case {
        WORD wNode;
        const char *pszName;
    } const cases[] = {
        {0, "DORINFO0.DEF"},  {1, "DORINFO1.DEF"},  {9, "DORINFO9.DEF"},
        {10, "DORINFOA.DEF"}, {12, "DORINFOC.DEF"}, {35, "DORINFOZ.DEF"},
        {36, "DORINFO1.DEF"}, {999, "DORINFO1.DEF"},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Eight characters, the dot, three more and the NUL fill exactly 13 bytes.
        char szName[13];
        PTMakeDorinfoName(szName, c.wNode);
        EXPECT_STREQ(szName, c.pszName) << "node " << c.wNode;
    }
}

// The two files differ only in the caller's name, so user_name shows which one was read. The
// mixed-case file name has to match the upper-case DORINFOC.DEF made for node 12, even on a host
// that tells letter cases apart.
TEST_F(DropFileTest, Node12FindsItsOwnFileWhateverTheLetterCase)
{
    WriteLines("dorinfo1.def", kDorinfo);
    std::vector<std::string> own = kDorinfo;
    own[6] = "NODE";
    own[7] = "TWELVE";
    WriteLines("DorInfoC.Def", own);
    SetWriteTime("dorinfo1.def", 100);   // newer, but the node's own file wins
    SetWriteTime("DorInfoC.Def", 0);
    pt_control.pt_node = 12;

    ASSERT_TRUE(PTReadDropFile());
    EXPECT_STREQ(pt_control.user_name, "Node Twelve");
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
}

// DORINFOZ.DEF belongs to node 35. With nothing else there the search has to fail rather than take
// a neighbour's file.
TEST_F(DropFileTest, Node36LooksOnlyForDorinfo1)
{
    WriteLines("DORINFOZ.DEF", kDorinfo);
    pt_control.pt_node = 36;
    EXPECT_FALSE(PTReadDropFile());

    WriteLines("DORINFO1.DEF", kDorinfo);
    EXPECT_TRUE(PTReadDropFile());
}

TEST_F(DropFileTest, InfoPathNamingADorinfoFileIsReadWhateverTheNode)
{
    WriteLines("bbs/node7/DORINFO7.DEF", kDorinfo);
    WriteLines("DOOR.SYS", kDoorSysShort);   // in the current directory, not wanted
    std::string path = Path("bbs/node7/DORINFO7.DEF").string();
    std::strcpy(pt_control.info_path, path.c_str());
    // Node 3 would look for DORINFO3.DEF, so only info_path can lead to the file of node 7.
    pt_control.pt_node = 3;

    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_STREQ(szDropFilePath, path.c_str());
    EXPECT_STREQ(pt_control.user_name, "John Smith");
}

TEST_F(DropFileTest, InfoPathNamingAFileByItsCandidateName)
{
    WriteLines("elsewhere/door.sys", kDoorSysShort);
    std::string path = Path("elsewhere/door.sys").string();
    std::strcpy(pt_control.info_path, path.c_str());

    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
    EXPECT_STREQ(pt_control.user_name, "Jane Doe");
}

// Each directory holds a different format, so the type that was read tells which directory won.
// The directory is given without a closing separator, and szExitinfoBBSPath keeps it in that form.
TEST_F(DropFileTest, InfoPathDirectoryIsSearchedBeforeTheCurrentOne)
{
    WriteLines("DORINFO1.DEF", kDorinfo);
    WriteLines("node2/DOOR.SYS", kDoorSysShort);
    std::string dir = Path("node2").string();
    std::strcpy(pt_control.info_path, dir.c_str());

    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
    EXPECT_STREQ(szExitinfoBBSPath, dir.c_str());
}

// RA names a directory that does not exist and QUICK is unset. Both are passed over without ending
// the search, and PCB is taken before BBS although BBS holds a usable file too.
TEST_F(DropFileTest, EnvironmentDirectoriesAreSearchedInOrderAfterTheCurrentOne)
{
    WriteLines("pcb/DORINFO1.DEF", kDorinfo);
    WriteLines("bbs/DOOR.SYS", kDoorSysShort);
    std::string pcb = Path("pcb").string();
    std::string bbs = Path("bbs").string();
    pc_dos_setenv("RA", Path("missing").string().c_str());
    pc_dos_setenv("QUICK", nullptr);
    pc_dos_setenv("PCB", pcb.c_str());
    pc_dos_setenv("BBS", bbs.c_str());

    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_STREQ(szExitinfoBBSPath, pcb.c_str());

    // A file in the current directory comes before all of them.
    WriteLines("door.sys", kDoorSysShort);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
}

// DORINFO1.DEF is the earlier candidate and stays the choice at 5 and at exactly 10 seconds; at 30
// seconds DOOR.SYS replaces it.
TEST_F(DropFileTest, ALaterCandidateWinsOnlyWhenMoreThanTenSecondsNewer)
{
    struct Case {
        int nDorinfoAge;   // seconds DORINFO1.DEF was written before DOOR.SYS
        BYTE btExpected;
    } const cases[] = {{5, INFO_DORINFO_DEF}, {10, INFO_DORINFO_DEF}, {30, INFO_DOOR_SYS_SHORT}};
    for (const auto &c : cases) {
        WriteLines("DORINFO1.DEF", kDorinfo);
        WriteLines("DOOR.SYS", kDoorSysShort);
        SetWriteTime("DORINFO1.DEF", 100 - c.nDorinfoAge);
        SetWriteTime("DOOR.SYS", 100);
        // Clears the previous round's answer, so the type checked below comes from this round's
        // read.
        pt_control.pt_info_type = INFO_NONE;
        ASSERT_TRUE(PTReadDropFile());
        EXPECT_EQ(+pt_control.pt_info_type, c.btExpected) << c.nDorinfoAge << " seconds apart";
    }
}

TEST_F(DropFileTest, AnEarlierCandidateNeverReplacesALaterOneThatIsNewer)
{
    // CHAIN.TXT comes before DOOR.SYS in the table; the older DOOR.SYS cannot replace it.
    WriteLines("DOOR.SYS", kDoorSysShort);
    // A CHAIN.TXT is read only with at least 30 lines. A shorter one would fail in the reader and
    // hide which file the search chose.
    WriteLines("CHAIN.TXT", std::vector<std::string>(30, "0"));
    SetWriteTime("CHAIN.TXT", 60);
    SetWriteTime("DOOR.SYS", 0);
    ASSERT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_CHAIN_TXT);
}

TEST_F(DropFileTest, NoCandidateAnywhereFails)
{
    WriteLines("README.TXT", {"nothing here"});
    EXPECT_FALSE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
}

TEST_F(DropFileTest, SearchReturnsTheIndexPathAndDirectory)
{
    WriteLines("sfmess.dat", std::vector<std::string>(32, "0"));
    const char *const apszNames[] = {"DOOR.SYS", "SFMESS.DAT"};
    char szPath[120] = "";
    char szDirectory[120] = "";
    // The result is the index into apszNames, here 1 for the second name. The path is built from
    // the name in that array, so it is upper case although the file on disk is not.
    EXPECT_EQ(PTSearchForDropFile(apszNames, 2, szPath, szDirectory), 1);
    EXPECT_STREQ(szPath, ".\\SFMESS.DAT");
    EXPECT_STREQ(szDirectory, ".\\");
    // With a count of 1 only DOOR.SYS is looked for, which gives -1. A caller that does not need
    // the directory may pass null for it.
    EXPECT_EQ(PTSearchForDropFile(apszNames, 1, szPath, nullptr), -1);
}

TEST_F(DropFileTest, LongDirectoriesAreSearchedAndOnesTooLongPassedOver)
{
    // A node directory deep below the BBS's own: far longer than a DOS path.
    std::string sDeep = std::string(30, 'a');
    // Eight names of 30 characters and seven slashes make 247 characters, before the fixture's own
    // directory is put in front.
    for (int i = 1; i < 8; ++i)
        sDeep += "/" + std::string(30, static_cast<char>('a' + i));
    WriteLines(sDeep + "/DOOR.SYS", kDoorSysShort);
    pc_dos_setenv("RA", Path(sDeep).string().c_str());
    EXPECT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DOOR_SYS_SHORT);
    // The separator added before the file name is a backslash, while the slashes inside the
    // directory stay as they were given.
    EXPECT_EQ(std::string(szDropFilePath), Path(sDeep).string() + "\\DOOR.SYS");

    // A directory whose full names would not fit the platform's paths.
    pc_dos_setenv("RA", (Path(sDeep).string() + "/" + std::string(kPTMaxPath, 'x')).c_str());
    // The over-long directory starts with the one that does hold DOOR.SYS, so a path cut short
    // must not be searched in its place.
    EXPECT_FALSE(PTReadDropFile());

    // RA still holds the over-long directory here: it is skipped, and the search goes on to BBS.
    WriteLines("bbs/DORINFO1.DEF", kDorinfo);
    pc_dos_setenv("BBS", Path("bbs").string().c_str());
    EXPECT_TRUE(PTReadDropFile());
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
}

}   // namespace
