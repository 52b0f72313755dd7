// The command line: every option's effect, words, numbers, the help and the exits.
#include <cstring>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/session/ptinex.h"
#include "kit/session/ptsys.h"
#include "session_fixture.h"

namespace {

// Runs the parser in the test's own process. Callers list only the options, without a program
// name, and read the results from pt_control and the other globals. Those outlive the call, so a
// test that parses twice must clear whatever the second call might not set again.
void Parse(std::vector<std::string> args)
{
    SessionArgs a(std::move(args));
    pt_parse_cmd_line(a.argc(), a.data());
}

// For arguments that make the parser end the program: the exit happens in a child, and the caller
// checks its exit code and printed text. The child sees the pt_control fields the test filled in
// beforehand, which is how the program name and the errorlevel table reach it.
SessionChild ParseInChild(std::vector<std::string> args)
{
    return session_run_child([&] { Parse(args); }, true);
}

}   // namespace

TEST(CmdLine, SetsLocalDefaultsFirstSoOptionsWin)
{
    // Even an empty command line fills in defaults: ANSI on and 60 minutes.
    Parse({});
    EXPECT_TRUE(bParsedCmdLine);
    // The unary plus hands the macro a temporary instead of a reference to the field, and promotes
    // a byte-sized field to int so that a failure prints a number.
    EXPECT_EQ(+pt_control.user_ansi, TRUE);
    EXPECT_EQ(+pt_control.user_timelimit, 60);

    // The defaults are set again by this call, so 25 and FALSE can survive only if options are
    // applied after them.
    Parse({"-TIMELEFT", "25", "-G", "0"});
    EXPECT_EQ(+pt_control.user_timelimit, 25);
    EXPECT_EQ(+pt_control.user_ansi, FALSE);
}

TEST(CmdLine, OptionsAreCaseBlindAndTakeDashOrSlash)
{
    // An option that needs a value takes the next argument as it stands, so the "-2" after -HANDLE
    // is a number and not an option, despite its dash.
    Parse({"/local", "-bps", "19200", "/Node", "7", "-nofossil", "/NOFIFO", "-silent",
           "-MaxTime", "45", "-irq", "261", "-security", "100", "-HANDLE", "-2",
           "-dropfile", "C:\\BBS\\NODE7", "/cfg", "door.cfg", "-PERSONALITY", "-L"});
    EXPECT_TRUE(pt_control.pt_force_local);
    EXPECT_EQ(+pt_control.baud, 19200u);
    // Compared as a whole value: this holds only while the list above has no port option, which
    // leaves its own mark here.
    EXPECT_EQ(wPreSetInfo, kPTPreSetBPS);
    EXPECT_EQ(+pt_control.pt_node, 7);
    EXPECT_TRUE(pt_control.pt_no_fossil);
    EXPECT_TRUE(pt_control.pt_com_no_fifo);
    EXPECT_TRUE(pt_control.pt_silent_mode);
    EXPECT_EQ(+pt_control.pt_maxtime, 45);
    EXPECT_EQ(+pt_control.pt_com_irq, 5);   // low 8 bits of 261
    EXPECT_EQ(+pt_control.user_security, 100);
    EXPECT_EQ(+pt_control.pt_open_handle, 0xFFFFFFFEu);   // sign-extended
    EXPECT_STREQ(pt_control.info_path, "C:\\BBS\\NODE7");
    ASSERT_NE(+pt_control.pt_config_filename, nullptr);
    EXPECT_STREQ(pt_control.pt_config_filename, "door.cfg");
}

TEST(CmdLine, PortTakesANumberOrComN)
{
    struct Case {
        const char* pszOption;
        const char* pszValue;
        INT16 nPort;
    };
    // A bare number is the zero-based port itself, while COMn counts from one: COM2 gives 2 - 1 =
    // 1. COM without digits reads as 0 and so gives -1. Reading stops at the first character that
    // is no digit, so "3x" gives 3.
    for (const Case& c : {Case{"-P", "COM2", 1}, Case{"/port", "1", 1},
                          Case{"-PORT", "com1", 0}, Case{"-P", "COM", -1},
                          Case{"-P", "3x", 3}}) {
        // 99 is no case's answer and the mark is cleared, so a result left by the case before
        // cannot pass for this one.
        pt_control.port = 99;
        wPreSetInfo = 0;
        Parse({c.pszOption, c.pszValue});
        EXPECT_EQ(+pt_control.port, c.nPort) << c.pszOption << ' ' << c.pszValue;
        EXPECT_EQ(wPreSetInfo, kPTPreSetPort);
    }
}

TEST(CmdLine, NumbersReadLikeTheRunTimeAndTheAddressInHex)
{
    struct Case {
        const char* pszValue;
        WORD wNode;
    };
    // Leading blanks and a plus sign are passed over, and digits count up to the first other
    // character. A value without digits gives 0 and is not reported as missing.
    for (const Case& c : {Case{"  12", 12}, Case{"+8", 8}, Case{"5abc", 5}, Case{"abc", 0},
                          Case{"", 0}}) {
        Parse({"-N", c.pszValue});
        EXPECT_EQ(+pt_control.pt_node, c.wNode) << '"' << c.pszValue << '"';
    }
    Parse({"-ADDRESS", "2F8"});
    EXPECT_EQ(+pt_control.pt_com_address, 0x2F8);
    Parse({"-address", "0x3e8"});
    EXPECT_EQ(+pt_control.pt_com_address, 0x3E8);
    // The value is kept modulo 2^32: 99999999999 - 23 * 4294967296 = 1215752191.
    Parse({"-B", "99999999999"});   // wraps, never traps
    EXPECT_EQ(+pt_control.baud, static_cast<DWORD>(99999999999ULL));
}

TEST(CmdLine, WordOptionsCollectPlainWordsUntilTheNextOption)
{
    // Words are joined with one blank each until a known option turns up, which then acts as
    // usual.
    Parse({"-USERNAME", "John", "Smith", "-L"});
    EXPECT_STREQ(pt_control.user_name, "John Smith");
    EXPECT_TRUE(pt_control.pt_force_local);

    // Cleared because the parse above set it; the TRUE expected below must come from the second
    // -L.
    pt_control.pt_force_local = FALSE;
    // With an option straight after it, -USERNAME collects no words and empties the name. That
    // differs from -USERNAME as the very last argument, which ends the program as a missing
    // parameter.
    Parse({"-USERNAME", "-L"});
    EXPECT_STREQ(pt_control.user_name, "");
    EXPECT_TRUE(pt_control.pt_force_local);

    // An unknown option is a plain word.
    Parse({"-BBSNAME", "The", "-Dark", "Side", "-N", "4"});
    EXPECT_STREQ(pt_control.system_name, "The -Dark Side");
    EXPECT_EQ(+pt_control.pt_node, 4);
}

TEST(CmdLine, WordsAreCutToTheFieldAndTheWordAfterAFullFieldIsUsedUp)
{
    const std::string strLong(50, 'x');
    // The field holds 25 characters and a terminator, so half of the 50 are dropped and index 25
    // must be the zero.
    Parse({"-LOCATION", strLong});
    EXPECT_EQ(std::string(pt_control.user_location), std::string(25, 'x'));
    EXPECT_EQ(+pt_control.user_location[25], '\0');

    // 20 + 1 + 4 = 25 fills the field; "skipped" is used up, "-N" still acts, and a
    // word after the skipped one is plain again.
    Parse({"-LOCATION", std::string(20, 'a'), "bbbb", "skipped", "plain", "-N", "9"});
    EXPECT_EQ(std::string(pt_control.user_location), std::string(20, 'a') + " bbbb");
    EXPECT_EQ(+pt_control.pt_node, 9);

    Parse({"-USERNAME", std::string(40, 'n')});
    EXPECT_EQ(std::strlen(pt_control.user_name), 35u);
    Parse({"-BBSNAME", std::string(60, 's')});
    EXPECT_EQ(std::strlen(pt_control.system_name), 39u);
    // A drop-file path of any length the platform takes, and no longer.
    Parse({"-D", std::string(300, 'd'), "-C", std::string(90, 'c')});
    EXPECT_EQ(std::string(pt_control.info_path), std::string(300, 'd'));
    // One character of kPTMaxPath is kept for the terminator, so the 10 extra letters and one more
    // are lost.
    Parse({"-D", std::string(kPTMaxPath + 10, 'd')});
    EXPECT_EQ(std::strlen(pt_control.info_path), kPTMaxPath - 1);
    Parse({"-D", std::string(90, 'd'), "-C", std::string(90, 'c')});
    // The configuration name has its own, shorter limit: 90 letters are cut to 79, though a
    // drop-file path of 300 is kept whole.
    EXPECT_EQ(std::strlen(pt_control.pt_config_filename), 79u);
}

TEST(CmdLine, GraphicsLooksAtTheNextArgument)
{
    struct Case {
        std::vector<std::string> args;
        BOOL bAnsi;
        BOOL bLocal;
        INT16 nTime;
    };
    // ANSI ends up on when -G is last or is followed by 1; the rows with N, 0, Y and -L all expect
    // it off. A time of 60 is the default, so the 5 in the first row shows that parsing goes on
    // normally after the 1.
    const Case aCases[] = {
        {{"-G", "1", "-TIMELEFT", "5"}, TRUE, FALSE, 5},   // 1 stays a plain word
        {{"-G", "N"}, FALSE, FALSE, 60},
        {{"-G", "0"}, FALSE, FALSE, 60},
        {{"-G", "Y"}, FALSE, FALSE, 60},
        {{"-G", "-L"}, FALSE, FALSE, 60},   // -L is used up
        {{"-GRAPHICS"}, TRUE, FALSE, 60},
    };
    for (const Case& c : aCases) {
        // Local mode is not among the defaults checked above, so it is cleared by hand; ANSI and
        // the time limit are set afresh by each parse.
        pt_control.pt_force_local = FALSE;
        Parse(c.args);
        EXPECT_EQ(+pt_control.user_ansi, c.bAnsi) << c.args[0] << ' ' << c.args.size();
        EXPECT_EQ(+pt_control.pt_force_local, c.bLocal) << c.args.size();
        EXPECT_EQ(+pt_control.user_timelimit, c.nTime);
    }
}

TEST(CmdLine, NullVectorReportsABadParameterAndChangesNothing)
{
    // The count claims three arguments, but the null vector is refused before the defaults are
    // set: the time limit stays 0 instead of becoming 60.
    pt_parse_cmd_line(3, nullptr);
    EXPECT_EQ(+pt_control.pt_error, 3);
    EXPECT_FALSE(bParsedCmdLine);
    EXPECT_EQ(+pt_control.user_timelimit, 0);
}

TEST(CmdLineExit, MissingValueNamesTheOptionAsTypedAndEndsWithCode1)
{
    for (const char* pszOption : {"-N", "/bps", "-BBSNAME", "-USERNAME", "-C", "-TIMELEFT"}) {
        // The option comes last, so nothing is left to serve as its value; the valid -L before it
        // does not prevent the failure.
        const SessionChild r = ParseInChild({"-L", pszOption});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 1) << pszOption;
        EXPECT_EQ(r.out, std::string("Missing parameter for option: ") + pszOption + "\n");
    }
}

// Help was asked for: no failure, whatever the errorlevel table says.
TEST(CmdLineExit, HelpPrintsEveryLineAndEndsWithCode0)
{
    // Compared character for character with the child's output, so a change to the help's wording
    // or spacing must be made here too.
    const char szHelp[] =
        "AVAILABLE COMMAND LINE OPTIONS (Some can be overridden by config/drop file)\n"
        " -C or -CONFIG    - Specifies configuration filename.\n"
        " -L or -LOCAL     - Causes door to operate in local mode, without requiring a\n"
        "                    door information (drop) file.\n"
        " -D or -DROPFILE  - Door information file directory and/or filename.\n"
        " -N x or -NODE x  - Sets the node number to use.\n"
        " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to use.\n"
        " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P COM1, for\n"
        "                    COM2: use -P 1 or -P COM2, etc.\n"
        " -ADDRESS x       - Sets serial port address in HEXADECIMAL (if no FOSSIL).\n"
        " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not used).\n"
        " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n"
        " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no FOSSIL).\n"
        " -MAXTIME x       - Sets the maximum number of minutes that any user will be\n"
        "                    permitted to access the door, regardless of time left.\n"
        " -SILENT          - Operate in silent mode, with no local display.\n"
        " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display mode.\n"
        " -BBSNAME x       - Name of BBS.\n"
        " -USERNAME x      - Name of user who is currently online.\n"
        " -TIMELEFT x      - User's time remaining online.\n"
        " -SECURITY x      - User's security level.\n"
        " -LOCATION x      - Location from which user is calling.\n"
        " -VERSION         - Shows the program's version and exits.\n"
        " -?, -H or -HELP  - Displays command-line help and exits.\n";
    for (const char* pszOption : {"/?", "-h", "-Help", "--help"}) {
        // The trailing -N has no value and would end with code 1 if it were reached; code 0 shows
        // that help wins over it.
        const SessionChild r = ParseInChild({"-N", "2", pszOption, "-N"});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, szHelp) << pszOption;
    }
}

TEST(CmdLineExit, VersionPrintsTheProgramAndTheKitAndEndsWithCode0)
{
    SetText(pt_control.pt_prog_name, sizeof pt_control.pt_prog_name, "Quillet");
    SetText(pt_control.pt_prog_version, sizeof pt_control.pt_prog_version, "Version 1.00");
    SetText(pt_control.pt_prog_copyright, sizeof pt_control.pt_prog_copyright, "(C) Us");
    // Only the banner's first line is printed, so the expected text is cut at the first carriage
    // return or line feed.
    const std::string strBanner(szPTBanner, std::strcspn(szPTBanner, "\r\n"));
    for (const char* pszOption : {"-VERSION", "--version", "/version"}) {
        // Before any other option is acted on, and with no drop file anywhere.
        const SessionChild r = ParseInChild({pszOption, "-N"});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0) << pszOption;
        EXPECT_EQ(r.out, "Quillet Version 1.00\n(C) Us\nBuilt on the " + strBanner + "\n")
            << pszOption;
    }
    // Other long options are plain words.
    Parse({"--local", "--n"});
    EXPECT_FALSE(pt_control.pt_force_local);
}

TEST(CmdLineExit, WithAnErrorlevelTableTheHelpNamesItAndAMissingValueIsAStartUpFailure)
{
    // The start-up failure code comes from index 1, hence 7 for the missing value below instead of
    // the usual 1. Index 7 supplies the 6 in the last help line checked.
    static constexpr BYTE abtTable[8] = {1, 7, 1, 2, 3, 4, 5, 6};
    memcpy(pt_control.pt_errorlevel, abtTable, sizeof abtTable);
    const SessionChild missing = ParseInChild({"-N"});
    ASSERT_TRUE(missing.exited);
    EXPECT_EQ(missing.exit_code, 7);
    EXPECT_EQ(missing.out, "Missing parameter for option: -N\n");

    const SessionChild help = ParseInChild({"-?"});
    EXPECT_EQ(help.exit_code, 0);
    // One search string spans the last option line and the table's start, so the table must follow
    // the options directly.
    EXPECT_NE(help.out.find(" -?, -H or -HELP  - Displays command-line help and exits.\n"
                            "ERRORLEVELS (a door that ends by itself gives its own, usually 0)\n"
                            "   0              - This help or the version was shown.\n"
                            "   7              - The door could not start (no drop file, no line, ...).\n"
                            "   1              - The caller dropped carrier.\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("   6              - The program ended without closing the session.\n"),
              std::string::npos);
}

TEST(CmdLineExit, ProgramsOwnHelpTextIsPrintedAsItStands)
{
    // Used as a format string, this would make printf look for arguments that were never passed.
    // The text must come out unchanged, and it replaces the rest of the heading as well as the
    // option list.
    pt_control.pt_cmd_line_help = "%s%n -X  my option\n";
    const SessionChild r = ParseInChild({"-?"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "AVAILABLE COMMAND LINE OPTIONS %s%n -X  my option\n");
}

TEST(CmdLine, GarbageArgumentsAreWordsAndNeverOverrunAField)
{
    std::string strBinary;
    // Starts at 1 because a zero byte would end the argument early.
    for (int i = 1; i < 256; ++i)
        strBinary += static_cast<char>(i);
    // The second binary word after -LOCATION meets a full field and is used up. For -USERNAME, two
    // empty words and "x" are joined by two blanks, giving "  x".
    Parse({"-", "/", "", "--", "-\xff", strBinary, "-LOCATION", strBinary, strBinary,
           "-USERNAME", "", "", "x", "-D", strBinary, "-N", "\x80\x81"});
    EXPECT_EQ(std::strlen(pt_control.user_location), 25u);
    EXPECT_STREQ(pt_control.user_name, "  x");
    // All 255 bytes fit in the path field, so control characters and bytes above 127 must come
    // through unaltered.
    EXPECT_EQ(std::string(pt_control.info_path), strBinary);
    EXPECT_EQ(+pt_control.pt_node, 0);
    EXPECT_FALSE(pt_control.pt_force_local);
}
