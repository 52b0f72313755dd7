// The configuration file reader: where it finds its file, what each keyword sets, what
// the command line still decides, bad lines, and a custom drop file.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "pc/dos.h"
#include "pc/env.h"
#include "session_fixture.h"

namespace {

// Runs the kit's start-up on small configuration files written into the session's own directory,
// then compares the control record, a few globals and the text on standard error with what the
// lines should give. The fixture's Start does it in a set order: write my-door.cfg, parse any
// arguments, start capturing, call pt_init. Tests that need files in several places, or several
// starts in a row, use WriteText, ParseArgs and pt_init directly. The control record is shared
// global state, so a test that starts twice must end the first run with pt_exit.
void WriteText(const std::string &name, const std::string &text)
{
    // A bare name such as "my-door.cfg" has an empty parent path, so "." takes its place and
    // nothing is created; "elsewhere/door.cfg" gets its directory made first.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(name).parent_path());
    // Binary mode writes "\r\n" and control bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before the kit opens it.
    std::ofstream(name, std::ios::binary) << text;
}

void ParseArgs(std::vector<std::string> args)
{
    SessionArgs a(std::move(args));
    pt_parse_cmd_line(a.argc(), a.data());
}

class ConfigFile : public SessionTest {
protected:
    void SetUp() override
    {
        // The base class goes first because session_dir() is used just below.
        SessionTest::SetUp();
        // The reader derives its default file from this name: my-door.bin gives my-door.cfg,
        // looked for in bin and then in the current directory.
        pc_dos_set_program_name((session_dir() + "/bin/my-door.bin").c_str());
        pt_control.pt_config_file = pt_read_config_file;
        // Or-ed in, so flags already set in pt_disable stay.
        pt_control.pt_disable |= PT_NO_NAME_PROMPT;
        pt_control.pt_nocopyright = TRUE;
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        // The program name is global and would otherwise carry over into the next test.
        pc_dos_set_program_name(nullptr);
    }
    // Starts the kit with the file text in my-door.cfg in the current directory; returns
    // what the reader reported on standard error.
    std::string Start(const std::string &text, std::vector<std::string> args = {})
    {
        WriteText("my-door.cfg", text);
        // The arguments must be parsed before pt_init reads the file, or there would be no
        // command-line values for the file to give way to. Capturing starts later, so the result
        // holds only what start-up reports.
        if (!args.empty())
            ParseArgs(std::move(args));
        testing::internal::CaptureStderr();
        pt_init();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ConfigFile, EveryKindOfKeywordSetsItsMember)
{
    // The lines also vary the form: mixed letter case, leading blanks, several blanks before a
    // value, a trailing comment after ';' and CR LF line ends. An empty strErrors shows that each
    // was accepted, including Tuesday's hours, which no later check looks at.
    const std::string strErrors = Start(
        "; Quillet's settings\r\n"
        "LocalMode\r\n"
        "inactivitytimeout 45\r\n"
        "  ChatUserColour   bright yellow on blue   ; the caller\r\n"
        "CHATSYSOPCOLOUR red\r\n"
        "PopupMenuBorderColour black on white\r\n"
        "MaximumDoorTime 30\r\n"
        "Node 4\r\n"
        "SysopName Charles Babbage\r\n"
        "SystemName The Analytical Engine\r\n"
        "MondayPagingHours 09:30 17:00\r\n"
        "TuesdayPagingHours 0 24:00\r\n"
        "PageDuration 5\r\n"
        "Personality Standard\r\n"
        "LogFileName node.log\r\n"
        "DisableLogging No\r\n"
        "NoFossil Yes\r\n"
        "PortAddress 2F8\r\n"
        "PortIRQ 3\r\n"
        "ReceiveBuffer 1024\r\n"
        "TransmitBuffer 4096\r\n"
        "NoFIFO no\r\n"
        "FIFOTriggerSize 8\r\n"
        "LockedBPS 57600\r\n"
        "SerialPort COM2\r\n"
        "SwappingDisable\r\n"
        "SwappingDir /var/tmp\r\n"
        "SwappingNoEMS Yes\r\n"
        "DisableDTR ATZ\r\n"
        "BBSDir /bbs/node4\r\n");
    EXPECT_EQ(strErrors, "");
    const tPTControl &c = pt_control;
    EXPECT_TRUE(c.pt_force_local);
    // The unary plus passes a plain value, so EXPECT_EQ does not bind a reference to the record's
    // member, and a BYTE is printed as a number instead of a character.
    EXPECT_EQ(+c.pt_inactivity, 45);   // after start-up's own 200
    // The background is the high digit and the foreground the low one: blue is 1 and bright yellow
    // 0xE, giving 0x1E. With no background named, as for red, the high digit is 0.
    EXPECT_EQ(+c.pt_chat_color2, 0x1E);
    EXPECT_EQ(+c.pt_chat_color1, 0x04);
    EXPECT_EQ(+c.pt_menu_border_col, 0x70);
    EXPECT_EQ(+c.pt_menu_title_col, 0x74);   // not in the file: the default
    EXPECT_EQ(+c.pt_maxtime, 30);
    EXPECT_EQ(+c.pt_node, 4);
    EXPECT_STREQ(c.sysop_name, "Charles Babbage");
    EXPECT_STREQ(c.system_name, "The Analytical Engine");
    EXPECT_STREQ(c.user_name, "Charles Babbage");   // local mode: the forced sysop name
    EXPECT_STREQ(c.user_location, "The Analytical Engine");
    // The virtual clock's day is a Monday.
    EXPECT_EQ(+c.pt_pagestartmin, 9 * 60 + 30);
    // Times are kept as minutes after midnight, so 17:00 is 1020.
    EXPECT_EQ(+c.pt_pageendmin, 17 * 60);
    EXPECT_EQ(+c.pt_page_len, 5);
    EXPECT_EQ(pfCurrentPersonality, pdef_portico);
    EXPECT_STREQ(c.pt_logfile_name, "node.log");
    // Naming a log file also installs the function that opens it; without a configuration file
    // this pointer stays null.
    EXPECT_EQ(+c.pt_logfile, pt_logfile_open);
    EXPECT_FALSE(c.pt_logfile_disable);
    EXPECT_TRUE(c.pt_no_fossil);
    // PortAddress is read as hexadecimal without a prefix, whereas PortIRQ and the buffer sizes
    // are decimal.
    EXPECT_EQ(+c.pt_com_address, 0x2F8);
    EXPECT_EQ(+c.pt_com_irq, 3);
    EXPECT_EQ(+c.pt_com_rx_buf, 1024);
    EXPECT_EQ(+c.pt_com_tx_buf, 4096);
    EXPECT_FALSE(c.pt_com_no_fifo);
    EXPECT_EQ(+c.pt_com_fifo_trigger, 8);
    EXPECT_EQ(dwForcedBPS, 57600u);
    // Ports count from 0, so COM2 is stored as 1.
    EXPECT_EQ(nForcedPort, 1);
    EXPECT_TRUE(c.pt_swapping_disable);
    EXPECT_STREQ(c.pt_swapping_path, "/var/tmp");
    EXPECT_TRUE(c.pt_swapping_noems);
    EXPECT_STREQ(c.pt_disable_dtr, "ATZ");
    EXPECT_STREQ(c.info_path, "/bbs/node4");
}

TEST_F(ConfigFile, TheSampleFileReadsCleanlyWithEverySettingTakenIn)
{
    // Every ";Keyword value" line of the shipped sample, with its ';' taken away.
    std::ifstream in(PORTICO_SOURCE_DIR "/doc/quillet.cfg");
    ASSERT_TRUE(in.good());
    std::string strText, strLine;
    int nSettings = 0;
    while (std::getline(in, strLine)) {
        // A ';' directly followed by a letter marks a setting that is switched off; "; text" with
        // a blank stays a comment. The cast is needed because isalpha is undefined for negative
        // char values.
        if (strLine.size() > 1 && strLine[0] == ';' && std::isalpha(static_cast<unsigned char>(strLine[1]))) {
            strLine.erase(0, 1);
            ++nSettings;
        }
        // Lines that are not settings are kept too, so a line number in an error message matches
        // the sample.
        strText += strLine + "\n";
    }
    std::filesystem::create_directories("bbs/msgs");
    std::filesystem::create_directories("bbs/node1");
    // This is the custom drop file the sample's settings lead to. Its name and COM1 are what the
    // line attached below and the user_name check rely on.
    std::ofstream("bbs/node1/caller.txt") << "Ada Lovelace\nCOM1\n38400\n30\nY\n";
    // The sample's paths, here.
    for (const auto &[from, to] : {std::pair<std::string, std::string>{"/var/log/bbs/", "/"},
                                   {"/bbs/", "/bbs/"}}) {
        // The blank in the search text ties the match to the start of a value, so "/bbs/" inside
        // "/var/log/bbs/" is not taken. Replacing from at + 1 keeps that blank, and the step then
        // skips the inserted path. " /bbs/msgs" becomes the session directory plus "/bbs/msgs",
        // which was created above.
        for (size_t at = 0; (at = strText.find(" " + from, at)) != std::string::npos;
             at += session_dir().size() + to.size())
            strText.replace(at + 1, from.size(), session_dir() + to);
    }
    vline_attach(&line, 0);
    // Keywords of the door's own are its hook's to take and to test; Quillet's drafts'
    // are among them.
    static std::vector<std::string> asDoorKeywords;
    // The list is static because only a lambda without captures converts to the hook's function
    // pointer. Being static, it must be emptied in case the test is repeated in one process.
    asDoorKeywords.clear();
    pt_control.pt_config_function = [](const char *pszKeyword, const char *) {
        asDoorKeywords.push_back(pszKeyword);
    };
    EXPECT_EQ(Start(strText), "");
    for (const char *pszDraftKeyword : {"ConfirmCancel", "DraftDirectory", "DraftDays", "DraftInterval"})
        EXPECT_NE(std::find(asDoorKeywords.begin(), asDoorKeywords.end(), pszDraftKeyword), asDoorKeywords.end())
            << pszDraftKeyword;
    EXPECT_GE(nSettings - (int)asDoorKeywords.size(), kPTNumCfgText - 2);   // the seven paging days count one each
    EXPECT_EQ(+pt_control.pt_info_type, INFO_CUSTOM_FILE);
    EXPECT_STREQ(pt_control.user_name, "Ada Lovelace");
    // Start-up's own value is 200, so 300 can only have come from the sample.
    EXPECT_EQ(+pt_control.pt_inactivity, 300);
}

TEST_F(ConfigFile, NoFileChangesNothing)
{
    StartLocal();
    EXPECT_EQ(+pt_control.pt_inactivity, 200);
    EXPECT_EQ(+pt_control.pt_logfile, nullptr);
    EXPECT_EQ(+pt_control.pt_chat_color2, 0x0F);
}

TEST_F(ConfigFile, FoundWithMinusCElseBesideTheProgramElseHere)
{
    // Not a DOS 8.3 name, and in another letter case here.
    WriteText("bin/my-door.cfg", "LocalMode\nInactivityTimeout 11\n");
    // Found in the third case only if the search ignores letter case, as the name derived from the
    // program is in lower case.
    WriteText("MY-DOOR.CFG", "LocalMode\nInactivityTimeout 22\n");
    WriteText("elsewhere/door.cfg", "LocalMode\nInactivityTimeout 33\n");
    struct Case {
        std::vector<std::string> args;
        const char *pszRemove;
        INT16 nExpected;
    } const cases[] = {
        {{"-C", "elsewhere/door.cfg"}, nullptr, 33},
        {{}, nullptr, 11},
        {{}, "bin/my-door.cfg", 22},   // not beside the program: the current directory's
    };
    // The order of the cases matters: the second needs bin/my-door.cfg still there, and the third
    // deletes it for good.
    for (const auto &c : cases) {
        if (c.pszRemove != nullptr)
            std::filesystem::remove(c.pszRemove);
        // Cleared so that the -C name from the first case does not decide the later ones.
        pt_control.pt_config_filename = nullptr;
        if (!c.args.empty())
            ParseArgs(c.args);
        pt_init();
        EXPECT_EQ(+pt_control.pt_inactivity, c.nExpected);
        // With pt_noexit set, pt_exit returns here instead of ending the process, and the next
        // pt_init is a full start-up again.
        pt_control.pt_noexit = TRUE;
        pt_exit(0, FALSE);
    }
}

TEST_F(ConfigFile, ABadLineIsReportedAndTheOthersStillApply)
{
    // clang-format off
    const std::string strErrors = Start(
        "LocalMode\n"
        "InactivityTimeout soon\n"
        "ChatUserColour purple on green\n"
        "Colour red\n"
        "PageDuration 5\n"
        "MondayPagingHours 25:00 26:00\n"
        "DisableLogging maybe\n"
        "FIFOTriggerSize 5\n"
        "SysopName\n"
        "SerialPort COM9\n"
        "Personality \x01\x02 nobody\n"
        "SystemName " + std::string(60, 'x') + "\n"
        "ChatSysopColour bright cyan\n");
    // clang-format on
    const char *apszExpected[] = {
        "my-door.cfg, line 2: InactivityTimeout: expects a number from 0 to 32767, not \"soon\"; line ignored",
        "my-door.cfg, line 3: ChatUserColour: expects a colour such as \"bright white on blue\", not \"purple on green\"; line ignored",
        "my-door.cfg, line 4: not a keyword: \"Colour\"; line ignored",
        "my-door.cfg, line 6: MondayPagingHours: expects a start and end time",
        "my-door.cfg, line 7: DisableLogging: expects Yes or No, not \"maybe\"",
        "my-door.cfg, line 8: FIFOTriggerSize: expects 1, 4, 8 or 14, not \"5\"",
        "my-door.cfg, line 9: SysopName: needs a value; line ignored",
        "my-door.cfg, line 10: SerialPort:",
        "my-door.cfg, line 11: Personality: expects Standard or RemoteAccess, not \"?? nobody\"",
        "my-door.cfg, line 12: SystemName: is longer than 39 characters:",
    };
    // clang-format off
    for (const char *psz : apszExpected)
        EXPECT_NE(strErrors.find(std::string("Portico: ") + psz), std::string::npos)
            << psz << "\n" << strErrors;
    // clang-format on
    EXPECT_EQ(+pt_control.pt_inactivity, 200);
    EXPECT_EQ(+pt_control.pt_chat_color2, 0x0F);
    EXPECT_EQ(+pt_control.pt_page_len, 5);
    // Bright adds 8 to cyan's 3, giving 0x0B. It is the last line of the file, so the reader got
    // through all the errors before it.
    EXPECT_EQ(+pt_control.pt_chat_color1, 0x0B);
    EXPECT_EQ(+pt_control.pt_com_fifo_trigger, 0);
    EXPECT_STREQ(pt_control.sysop_name, "Sysop");
    EXPECT_TRUE(bPTInitialized);
}

TEST_F(ConfigFile, BinaryGarbageAndOverlongLinesAreReportedNeverFatal)
{
    std::string strGarbage;
    // As 53 is odd, i * 53 + 7 runs through all 256 byte values in every 256 steps (7, 60, 113 and
    // so on), so NUL, line ends and bytes above 0x7F all occur several times in the 3000.
    for (int i = 0; i < 3000; ++i)
        if ((i * 53 + 7) % 256 != 0x1A)   // Ctrl-Z would end the (DOS text) file there
            strGarbage += static_cast<char>((i * 53 + 7) % 256);
    // The "\n" after the garbage gives InactivityTimeout a line of its own; its value of 60 shows
    // that reading went on to the end.
    const std::string strErrors =
        Start("LocalMode\n" + std::string(400, 'A') + "\n" + strGarbage + "\nInactivityTimeout 60\n");
    EXPECT_NE(strErrors.find("line 2: longer than 255 characters"), std::string::npos);
    EXPECT_TRUE(bPTInitialized);
    EXPECT_EQ(+pt_control.pt_inactivity, 60);
}

TEST_F(ConfigFile, UnknownKeywordsGoToTheDoorsHook)
{
    static std::vector<std::string> seen;
    pt_control.pt_config_function = [](const char *pszKeyword, const char *pszValue) {
        seen.push_back(std::string(pszKeyword) + "=" + pszValue);
    };
    // Nothing is reported here, although an unknown keyword is an error when no hook is set.
    EXPECT_EQ(Start("LocalMode\nQuoteColour  bright green \nSignature\n"), "");
    // The hook gets the value without the blanks around it, and an empty string, not null, for a
    // keyword that stands alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"QuoteColour=bright green", "Signature="}));
}

TEST_F(ConfigFile, TheCommandLineWins)
{
    // Each setting in the file has a rival argument with a different value. SerialPort COM3 would
    // give port 2, so the 1 from -P can be told apart.
    Start("LocalMode\nNode 4\nMaximumDoorTime 30\nBBSDir /bbs/node4\nPortIRQ 4\nLockedBPS 9600\n"
          "SerialPort COM3\n",
          {"-N", "2", "-MAXTIME", "20", "-D", "/drop", "-IRQ", "5", "-B", "2400", "-P", "1"});
    EXPECT_EQ(+pt_control.pt_node, 2);
    EXPECT_EQ(+pt_control.pt_maxtime, 20);
    EXPECT_STREQ(pt_control.info_path, "/drop");
    EXPECT_EQ(+pt_control.pt_com_irq, 5);
    EXPECT_EQ(dwForcedBPS, 2400u);
    EXPECT_EQ(nForcedPort, 1);
}

TEST_F(ConfigFile, AMissingNamedFileIsReportedAndStartUpGoesOn)
{
    // The file that would have said LocalMode cannot be read, so local mode is set directly. Start
    // still writes my-door.cfg, but -C points elsewhere.
    pt_control.pt_force_local = TRUE;
    const std::string strErrors = Start("", {"-C", "nowhere.cfg"});
    EXPECT_NE(strErrors.find("cannot read the configuration file \"nowhere.cfg\""),
              std::string::npos)
        << strErrors;
    EXPECT_TRUE(bPTInitialized);
}

TEST_F(ConfigFile, DoorDirIsTheDirectoryUntilTheDoorEnds)
{
    // Created before the start because DoorDir is a relative name, resolved from the session
    // directory.
    std::filesystem::create_directories("door");
    Start("LocalMode\nDoorDir door\n");
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(session_dir()) / "door");
    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(session_dir()));
}

TEST_F(ConfigFile, ACustomDropFileIsTheCallsDropFile)
{
    // One line for each CustomFileLine below, in the same order; the keywords alone give the lines
    // their meaning.
    WriteText("mybbs.txt", "COM2\r\n19200\r\nada\r\nLovelace\r\n90\r\nY\r\n250\r\n7\r\n");
    // Index 1 is COM2, the port named in the drop file, so start-up finds a line to open there.
    vline_attach(&line, 1);
    Start("CustomFileName mybbs.txt\n"
          "CustomFileLine ComPort\nCustomFileLine ModemBPS\nCustomFileLine UserFirstName\n"
          "CustomFileLine UserLastName\nCustomFileLine MinutesLeft\nCustomFileLine ANSI\n"
          "CustomFileLine Security\nCustomFileLine Node\n");
    const tPTControl &c = pt_control;
    EXPECT_EQ(+c.pt_info_type, INFO_CUSTOM_FILE);
    EXPECT_EQ(+c.port, 1);
    EXPECT_EQ(+c.baud, 19200u);
    // First and last name are joined with a blank and keep their letter case, unlike the
    // DORINFO1.DEF name in the next test, where JOHN becomes John.
    EXPECT_STREQ(c.user_name, "ada Lovelace");
    EXPECT_EQ(+c.user_timelimit, 90);
    EXPECT_EQ(+c.user_ansi, 1);
    EXPECT_EQ(+c.user_security, 250);
    EXPECT_EQ(+c.pt_node, 7);
    EXPECT_NE(hSerialPort, nullptr);
}

TEST_F(ConfigFile, ACustomDropFileThatEndsEarlyLeavesTheUsualSearch)
{
    // Only one line, though two valid CustomFileLine settings ask for two. The unknown third kind
    // is refused and not counted, so the line reported as lacking is the second.
    WriteText("mybbs.txt", "COM2\r\n");
    WriteText("DORINFO1.DEF", "BBS\r\nSAM\r\nSYSOP\r\nCOM0\r\n0\r\n0\r\nJOHN\r\nSMITH\r\nHERE\r\n1\r\n5\r\n60\r\n");
    const std::string strErrors =
        Start("CustomFileName mybbs.txt\nCustomFileLine ComPort\nCustomFileLine ModemBPS\n"
              "CustomFileLine NoSuchThing\n");
    EXPECT_NE(strErrors.find("line 4: CustomFileLine: is not a kind of drop-file line"),
              std::string::npos)
        << strErrors;
    EXPECT_NE(strErrors.find("the custom drop file ends before its line 2"), std::string::npos)
        << strErrors;
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_STREQ(pt_control.user_name, "John Smith");
}

}   // namespace
