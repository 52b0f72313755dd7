// Start-up: where the caller's information comes from, the time rules, the serial
// port, the name prompt, and the fatal errors with their exact texts.
#include <fstream>
#include <string>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "kit/session/ptsys.h"
#include "pc/env.h"
#include "pc/idle.h"
#include "pc/line.h"
#include "pc/pic.h"
#include "pc/uart.h"
#include "session_fixture.h"

namespace {

// Turns a list of options into the argc and argv that the parser takes; the tests pass no program
// name in front. The array belongs to a local that is gone on return, and the tests call this
// before pt_init, which acts on what the parser stored.
void ParseArgs(std::vector<std::string> args)
{
    SessionArgs a(std::move(args));
    pt_parse_cmd_line(a.argc(), a.data());
}

// Follows the error text in the cases below that parsed a command line; the case that calls
// pt_init alone ends without it.
constexpr char szHint[] = "Use the -HELP command line option for help, or -LOCAL for local mode.\n";

}   // namespace

using Startup = SessionTest;

TEST_F(Startup, NoDropFileIsFatalWithTheExactTextAndErrorlevel1)
{
    // Said on standard error: standard output may be the caller's line, or thrown away.
    SessionChild r = session_run_child([] { pt_init(); });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, "");
    r = session_run_child([] { pt_init(); }, true);
    ASSERT_TRUE(r.exited);
    // The code comes from pt_errorlevel[1]: untouched it gives 0 here, and the next child, which
    // sets it to 9, ends with 9.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Portico: Unable to read door information (drop) file.\n");

    // clang-format off
    r = session_run_child([] {
        // The program name takes the place of "Portico" in front of the message.
        SET_TEXT(pt_control.pt_prog_name, "Quillet");
        pt_control.pt_errorlevel[1] = 9;
        // Without a port beside it the speed does not stand in for a drop file, so the start still
        // fails.
        ParseArgs({"-B", "2400"});   // a speed alone is not enough
        pt_init();
    }, true);
    // clang-format on
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(r.out, std::string("Quillet: Unable to read door information (drop) file.\n") +
                         szHint);
}

TEST_F(Startup, NoFileHookMayTurnOnLocalMode)
{
    static int nCalls = 0;
    pt_control.pt_no_file_func = [] {
        // The hook is asked when no drop file was found. Turning on local mode here lets pt_init
        // go on instead of ending with the fatal error.
        ++nCalls;
        pt_control.pt_force_local = TRUE;
    };
    pt_control.pt_disable = PT_NO_NAME_PROMPT;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(nCalls, 1);
    EXPECT_TRUE(bPTInitialized);
    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
    // A baud of zero marks a local session.
    EXPECT_EQ(+pt_control.baud, 0u);
}

TEST_F(Startup, SpeedAndPortOnTheCommandLineStandInForADropFile)
{
    // Ports count from 0, so 1 is COM2, the port named on the command line below; the line must be
    // attached before pt_init opens it.
    vline_attach(&line, 1);
    ParseArgs({"-B", "19200", "-P", "COM2"});
    pt_control.pt_nocopyright = TRUE;
    pt_init();

    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
    EXPECT_EQ(+pt_control.baud, 19200u);
    EXPECT_EQ(+pt_control.port, 1);
    EXPECT_EQ(+pt_control.pt_com_method, 1);   // the line's FOSSIL driver
    ASSERT_NE(hSerialPort, nullptr);
    EXPECT_TRUE(hSerialPort->bIsOpen);
    EXPECT_EQ(hSerialPort->btPort, 1);
    EXPECT_EQ(hSerialPort->dwSpeed, 19200u);
    EXPECT_EQ(hSerialPort->pfIdleCallback, pt_kernel);
    EXPECT_TRUE(line.dtr);
    EXPECT_EQ(+pt_control.pt_connect_speed, 19200u);
}

TEST_F(Startup, TheFirstStatusLineShowsTheSpeed)
{
    vline_attach(&line, 0);
    ParseArgs({"-B", "38400", "-P", "0", "-USERNAME", "Ada"});
    // Chosen before pt_init, because the status line is read straight after that call, with no
    // kernel pass by the test in between.
    pt_control.pt_default_personality = pdef_ra;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_NE(session_screen_row(24).find("at 38400 BPS"), std::string::npos)
        << session_screen_row(24);
}

TEST_F(Startup, LocalModeFillsTheCallerFromTheSystem)
{
    // "Night" and "Owl" arrive as two arguments and are joined with a space, up to the next
    // option. In local mode this board name becomes the caller's location.
    ParseArgs({"-L", "-TIMELEFT", "30", "-BBSNAME", "Night", "Owl", "-SILENT"});
    pt_control.pt_disable = PT_NO_NAME_PROMPT;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(+pt_control.pt_info_type, INFO_NONE);
    EXPECT_EQ(+pt_control.baud, 0u);
    EXPECT_EQ(+pt_control.user_timelimit, 30);   // the parser's value stands
    EXPECT_EQ(+pt_control.user_ansi, TRUE);
    EXPECT_STREQ(pt_control.user_location, "Night Owl");
    EXPECT_STREQ(pt_control.user_name, "Sysop");   // no prompt: the caller is the sysop
    EXPECT_FALSE(pt_control.pt_silent_mode);       // always off in local mode
    EXPECT_EQ(hSerialPort, nullptr);
    EXPECT_EQ(+pt_control.user_attribute, 6);
    EXPECT_EQ(+pt_control.user_screen_length, 23);
    EXPECT_EQ(+pt_control.pt_page_len, 15);
}

TEST_F(Startup, LocalModeWithoutParsingGives60MinutesAndAnUnknownLocation)
{
    pt_control.pt_force_local = TRUE;
    pt_control.pt_disable = PT_NO_NAME_PROMPT;
    pt_control.pt_nocopyright = TRUE;
    // Cleared first, so that the TRUE found afterwards can only have been set by start-up.
    pt_control.user_ansi = FALSE;
    pt_init();
    EXPECT_EQ(+pt_control.user_timelimit, 60);
    EXPECT_EQ(+pt_control.user_ansi, TRUE);
    EXPECT_STREQ(pt_control.user_location, "Unknown Location");
}

TEST_F(Startup, TaskVariableWinsOverTheNodeOption)
{
    struct Case {
        const char* pszTask;
        const char* pszNode;
        WORD wNode;
    };
    // A TASK that is set wins even when it is 0, so {"0", "5"} gives node 0. With no TASK the
    // option counts, and there a 0 becomes node 1.
    for (const Case& c : {Case{"3", "5", 3}, Case{"0", "5", 0}, Case{nullptr, "5", 5},
                          Case{nullptr, "0", 1}}) {
        // Each case has a process of its own, so neither the environment nor the initialised
        // session carries over into the next.
        SessionChild r = session_run_child([&] {
            pc_dos_setenv("TASK", c.pszTask);
            ParseArgs({"-L", "-N", c.pszNode});
            pt_control.pt_disable = PT_NO_NAME_PROMPT;
            pt_control.pt_nocopyright = TRUE;
            pt_init();
            std::printf("%u", pt_control.pt_node);
        });
        EXPECT_EQ(r.out, std::to_string(c.wNode)) << (c.pszTask ? c.pszTask : "-");
    }
}

TEST_F(Startup, MaximumTimeHoldsBackMinutes)
{
    struct Case {
        const char* pszMax;
        INT16 nLeft;
        INT16 nLimit;
        INT16 nDeduction;
    };
    // The limit and the deduction add up to the time left: with 45 left and a maximum of 30, the
    // limit is 30 and 15 are held back. Time below the maximum is untouched. The third number
    // printed, nInitialRemaining, keeps the full 45, from before the cut.
    for (const Case& c : {Case{"30", 45, 30, 15}, Case{"30", 20, 20, 0},
                          Case{"1441", 45, 45, 0}, Case{"1440", 1500, 1440, 60}}) {
        SessionChild r = session_run_child([&] {
            ParseArgs({"-L", "-MAXTIME", c.pszMax, "-TIMELEFT", std::to_string(c.nLeft)});
            pt_control.pt_disable = PT_NO_NAME_PROMPT;
            pt_control.pt_nocopyright = TRUE;
            pt_init();
            std::printf("%d %d %d", pt_control.user_timelimit, pt_control.pt_maxtime_deduction,
                        nInitialRemaining);
        });
        EXPECT_EQ(r.out, std::to_string(c.nLimit) + ' ' + std::to_string(c.nDeduction) + ' ' +
                             std::to_string(c.nLeft))
            << c.pszMax << ' ' << c.nLeft;
    }
}

TEST_F(Startup, LocalNamePromptStartsWithTheSysopsName)
{
    // The hook runs once the queue exists: it chooses local mode and types the name.
    pt_control.pt_no_file_func = [] {
        pt_control.pt_force_local = TRUE;
        // The carriage return ends the entry. The keys wait in the queue before the prompt opens,
        // so the prompt finds its answer at once and the test does not hang.
        for (char ch : std::string("Bob\r")) {
            const tPTInputEvent Event{kPTEventCharacter, FALSE, static_cast<BYTE>(ch)};
            PTInQueueAddEvent(hPTInputQueue, &Event);
        }
    };
    SET_TEXT(pt_control.sysop_name, "Ann Operator");
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_TRUE(bPromptForUserName);
    // The typed name replaces the sysop's name that the prompt began with; it is not added to the
    // end of it.
    EXPECT_STREQ(pt_control.user_name, "Bob");
    // The prompt has to take the carriage return as well, or it would be left as the first key for
    // the door.
    EXPECT_FALSE(PTInQueueWaiting(hPTInputQueue));
}

TEST_F(Startup, WithoutThePromptTheCallerIsTheSysop)
{
    SET_TEXT(pt_control.sysop_name, "Ann Operator");
    pt_control.pt_force_local = TRUE;
    pt_control.pt_disable = PT_NO_NAME_PROMPT;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_FALSE(bPromptForUserName);
    EXPECT_STREQ(pt_control.user_name, "Ann Operator");
}

class StartupPort : public SessionTest {};

TEST_F(StartupPort, FifoTriggerLevelsAndTheirValues)
{
    struct Case {
        BYTE btTrigger;
        BOOL bNoFifo;
        BYTE btStored;
        BYTE btValue;
    };
    // Only 1, 4, 8 and 14 are kept; another value, such as 5, 2 or 0, is stored as 4 and gives
    // 0x41. With the FIFO turned off the value is not corrected: 5 stays 5 and the port's setting
    // is 0.
    for (const Case& c : {Case{1, FALSE, 1, 0x01}, Case{4, FALSE, 4, 0x41},
                          Case{8, FALSE, 8, 0x81}, Case{14, FALSE, 14, 0xC1},
                          Case{5, FALSE, 4, 0x41}, Case{2, FALSE, 4, 0x41},
                          Case{0, FALSE, 4, 0x41}, Case{5, TRUE, 5, 0x00}}) {
        SessionChild r = session_run_child([&] {
            pt_control.pt_com_fifo_trigger = c.btTrigger;
            pt_control.pt_com_no_fifo = c.bNoFifo;
            StartRemote();
            // Both places are printed, because the corrected level is also written back to the
            // record.
            std::printf("%u %u", pt_control.pt_com_fifo_trigger, hSerialPort->btFIFOSetting);
        });
        EXPECT_EQ(r.out, std::to_string(c.btStored) + ' ' + std::to_string(c.btValue))
            << int(c.btTrigger);
    }
}

TEST_F(StartupPort, PortSettingsReachThePort)
{
    pt_control.pt_com_irq = 14;
    pt_control.pt_com_address = 0x2E8;
    pt_control.pt_com_flow_control = 2;
    pt_control.pt_silent_mode = TRUE;
    StartRemote();
    // 14 is the highest IRQ that gets through; a test below shows that 15 does not.
    EXPECT_EQ(hSerialPort->btIRQ, 14);
    EXPECT_EQ(hSerialPort->nPortAddress, 0x2E8);
    // The record's 2 does not arrive in the port as it stands: the port holds 0.
    EXPECT_EQ(hSerialPort->btFlowControl, 0);
    EXPECT_EQ(hSerialPort->nReceiveBufferSize, 256);
    EXPECT_EQ(hSerialPort->nTransmitBufferSize, 3072);
    // No buffer size was asked for, so the default used for the port is found in the record too.
    EXPECT_EQ(+pt_control.pt_com_rx_buf, 256);
    EXPECT_TRUE(pt_control.pt_silent_mode);   // a remote call keeps silent mode
}

TEST_F(StartupPort, WithoutTheFossilTheUARTRunsOnTheRecordsSettings)
{
    // The UART of COM1 jumpered to 2A0h and IRQ 5, as the sysop then tells the door.
    pc_uart_set_address(0, 0x2A0);
    pc_uart_set_irq(0, 5);
    // The address is read as hexadecimal, 2A0 being 0x2A0, while the IRQ is a plain 5. Both must
    // match what the UART was given above, or the door would find no UART there.
    ParseArgs({"-NOFOSSIL", "-ADDRESS", "2A0", "-IRQ", "5", "-NOFIFO"});
    pt_control.pt_com_rx_buf = 512;
    StartRemote();
    EXPECT_EQ(+pt_control.pt_com_method, 2);
    // On a PC the vectors of IRQ 0 to 7 begin at 8, so IRQ 5 is 8 + 5 = 0x0D.
    EXPECT_EQ(pc_dos_get_vector(0x0D), PTComUARTInterrupt);
    EXPECT_FALSE(pc_uart_get_registers(0).fifo_on);
    // The divisor is 115200 divided by the speed: 115200 / 38400 = 3.
    EXPECT_EQ(pc_uart_get_registers(0).divisor, 3);   // 38400 bps
    EXPECT_EQ(line.speed, 38400u);
    EXPECT_TRUE(line.dtr);
    // A 512-byte receive ring: RTS drops with 384 waiting.
    for (int i = 0; i < 384; ++i) {
        // One byte at a time with an idle pass after each, so that the interrupt routine can move
        // it into the ring before the next arrives.
        vline_type(&line, "r");
        pc_dos_idle();
    }
    // The ring now holds 384 bytes, three quarters of 512, and RTS is still up; the byte typed
    // next is the one that drops it.
    EXPECT_TRUE(line.rts);
    vline_type(&line, "r");
    pc_dos_idle();
    EXPECT_FALSE(line.rts);
}

TEST_F(StartupPort, IrqAbove14IsNotPassedOn)
{
    pt_control.pt_com_irq = 15;
    StartRemote();
    EXPECT_EQ(hSerialPort->btIRQ, 4);   // COM1's own
}

TEST_F(StartupPort, NoSpeedSettingOpensWithSpeedZero)
{
    pt_control.pt_disable = PT_NO_SPEED_SETTING;
    StartRemote();
    EXPECT_EQ(hSerialPort->dwSpeed, 0u);
    // The speed of zero is for the port only: the record keeps 38400, so the session still counts
    // as remote.
    EXPECT_EQ(+pt_control.baud, 38400u);
}

TEST_F(Startup, PortThatCannotBeOpenedIsFatalWithTheExactText)
{
    // Without a line on the port there is neither a FOSSIL driver nor a UART at its
    // address; the message carries its own line end.
    // clang-format off
    SessionChild r = session_run_child([&] {
        pt_control.pt_errorlevel[1] = 3;
        // Speed and port together stand in for the drop file, so start-up gets past that error and
        // fails at the port instead.
        ParseArgs({"-B", "2400", "-P", "0", "-N", "1"});
        pt_init();
    }, true);
    // clang-format on
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, std::string("COM1 has no line: set PORTICO_COM1\n"
                                 "Portico: No UART at specified port address, cannot continue.\n\n") +
                         szHint);
}

TEST_F(Startup, SecondCallReturnsAtOnce)
{
    static int nLogStarts = 0;
    // Counts the starts of the log. It must stay at 1 and the queue handle must stay the same,
    // which shows that the second pt_init returned before doing either step again.
    pt_control.pt_logfile = [] { ++nLogStarts; };
    StartLocal();
    tPTQueueHandle hQueue = hPTInputQueue;
    pt_init();
    EXPECT_EQ(nLogStarts, 1);
    EXPECT_EQ(hPTInputQueue, hQueue);
}

TEST_F(Startup, ConfigurationReaderTakesOverAndCallsBackOnce)
{
    static int nReads = 0;
    pt_control.pt_config_file = [] {
        ++nReads;
        EXPECT_EQ(hPTInputQueue, nullptr);   // phase 1 only so far
        pt_control.pt_force_local = TRUE;
        // Set before the nested pt_init, to tell it that the call comes from the reader. That call
        // goes on with the rest of start-up instead of calling the reader again, which nReads == 1
        // confirms.
        bCalledFromConfig = TRUE;
        pt_init();
    };
    pt_control.pt_disable = PT_NO_NAME_PROMPT;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(nReads, 1);
    // The queue was null inside the reader and exists now: the nested call made it.
    ASSERT_NE(hPTInputQueue, nullptr);
    tPTQueueHandle hQueue = hPTInputQueue;
    pt_init();   // initialised: nothing happens again
    EXPECT_EQ(hPTInputQueue, hQueue);
}

TEST_F(Startup, BannerGoesToBothScreensAfterALineBreakForTheCaller)
{
    vline_attach(&line, 0);
    pt_control.pt_disable = PT_NO_DROP_FILE;
    pt_control.baud = 2400;
    // pt_nocopyright is left unset here, unlike in the other tests that call pt_init themselves,
    // so the banner is sent.
    pt_init();
    const std::string strSent = vline_take_sent(&line);
    const std::string strBanner = szPTBanner;
    // The last two characters of the banner are left out of the match; what counts is its text and
    // the line break right before it.
    EXPECT_NE(strSent.find("\r\n" + strBanner.substr(0, strBanner.size() - 2)),
              std::string::npos);
    bool bShown = false;
    // The search stops at row 23, so that a match in the status line, which begins at row 24,
    // cannot pass for the banner.
    for (int nRow = 1; nRow <= 23; ++nRow)
        bShown |= session_screen_row(nRow).find("Portico door kit") != std::string::npos;
    EXPECT_TRUE(bShown);
}

class StartupDropFile : public SessionTest {
protected:
    // Writes a drop file in which only the port and the speed vary. The tests rely on the fixed
    // rest: sysop ANN OPERATOR, caller JOHN SMITH of Springfield, 45 minutes.
    static void WriteDorinfo(const char* pszPort, const char* pszSpeed)
    {
        // Binary mode keeps each "\r\n" as written; in text mode some systems would add another
        // carriage return.
        std::ofstream f("DORINFO1.DEF", std::ios::binary);
        f << "Night Owl BBS\r\nANN\r\nOPERATOR\r\n"
          << pszPort << "\r\n"
          << pszSpeed
          << " BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nSpringfield\r\n1\r\n100\r\n45\r\n-1\r\n";
    }
};

TEST_F(StartupDropFile, ProgramsSpeedWinsOverTheFilesAndTheFilesIsWrittenBack)
{
    WriteDorinfo("COM1", "2400");
    vline_attach(&line, 0);
    // A speed already in baud when pt_init runs counts as forced by the program. The file's 2400
    // is kept aside in dwFileBPS, and the exit puts it back, so baud goes from 57600 to 2400.
    pt_control.baud = 57600;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_EQ(+pt_control.baud, 57600u);
    EXPECT_EQ(hSerialPort->dwSpeed, 57600u);
    EXPECT_EQ(+dwFileBPS, 2400u);
    EXPECT_EQ(+pt_control.user_timelimit, 45);
    // The file has the name in capitals on two lines; start-up joins them and sets the case.
    EXPECT_STREQ(pt_control.sysop_name, "Ann Operator");

    pt_control.pt_noexit = TRUE;
    pt_exit(0, FALSE);
    EXPECT_EQ(+pt_control.baud, 2400u);
}

TEST_F(StartupDropFile, LocalDropFileTakesAForcedSpeedOnlyWhenAlwaysIsAsked)
{
    struct Case {
        WORD wDisable;
        DWORD dwBaud;
    };
    // The file names COM0, a local session. With no flag the forced 57600 is dropped, baud is 0
    // and no port opens; with PT_FORCED_BPS_ALWAYS the forced speed and port turn it into a remote
    // call.
    for (const Case& c : {Case{0, 0}, Case{PT_FORCED_BPS_ALWAYS, 57600}}) {
        SessionChild r = session_run_child([&] {
            WriteDorinfo("COM0", "0");
            // The line sits on the forced port, COM2, so that the second case has something to
            // open.
            vline_attach(&line, 1);
            pt_control.baud = 57600;
            pt_control.port = 1;   // COM2, forced as well
            pt_control.pt_disable = c.wDisable;
            pt_control.pt_nocopyright = TRUE;
            pt_init();
            std::printf("%u %d", pt_control.baud, hSerialPort != nullptr ? 1 : 0);
        });
        EXPECT_EQ(r.out, std::to_string(c.dwBaud) + (c.dwBaud ? " 1" : " 0"));
    }
}

TEST_F(StartupDropFile, SpeedAndPortGivenTogetherDoNotSkipAFileThatIsThere)
{
    WriteDorinfo("COM1", "9600");
    vline_attach(&line, 0);
    // The same pair of options stood in for a missing file further up. Here the file is there and
    // is read: the caller's location comes from it, and only the speed is overruled.
    ParseArgs({"-B", "19200", "-P", "0"});
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(+pt_control.pt_info_type, INFO_DORINFO_DEF);
    EXPECT_EQ(+pt_control.baud, 19200u);
    EXPECT_STREQ(pt_control.user_location, "Springfield");
}

TEST_F(Startup, ConfigurationReaderResultsShapeALocalSession)
{
    pt_control.pt_config_file = [] {
        // Each name goes with a flag that says it was set, and both must be in place before the
        // nested pt_init reads them.
        bSysopNameSet = TRUE;
        SET_TEXT(szForcedSysopName, "Cfg Sysop");
        bSystemNameSet = TRUE;
        SET_TEXT(szForcedSystemName, "Cfg Board");
        wPTNodeNumber = 4;
        pt_control.pt_force_local = TRUE;
        pt_control.pt_disable = PT_NO_NAME_PROMPT;
        bCalledFromConfig = TRUE;
        pt_init();
    };
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    // The reader's sysop name goes to the local caller, while sysop_name itself still reads
    // "Sysop".
    EXPECT_STREQ(pt_control.user_name, "Cfg Sysop");
    EXPECT_STREQ(pt_control.user_location, "Cfg Board");
    EXPECT_STREQ(pt_control.sysop_name, "Sysop");
    EXPECT_EQ(+pt_control.pt_node, 4);
}

TEST_F(Startup, CustomDropFileFromAReaderSkipsTheSearchAndTheCallerDefaults)
{
    // A file with unusable contents lies where the search would look, so a start-up that did
    // search would not end with the results below.
    std::ofstream("DORINFO1.DEF") << "must not be read\r\n";
    pt_control.pt_config_file = [] {
        // Set before the nested pt_init: the type says that the caller's information is already in
        // the record, so no file is looked for.
        pt_control.pt_info_type = INFO_CUSTOM_FILE;
        pt_control.port = -1;
        pt_control.baud = 2400;
        pt_control.user_attribute = 0x0A;
        SET_TEXT(pt_control.user_name, "Custom Caller");
        bCalledFromConfig = TRUE;
        pt_init();
    };
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    EXPECT_EQ(+pt_control.pt_info_type, INFO_CUSTOM_FILE);
    // The reader gave no time, so the default of 60 minutes applies.
    EXPECT_EQ(+pt_control.user_timelimit, 60);
    EXPECT_EQ(+pt_control.baud, 0u);               // port -1: local
    EXPECT_EQ(+pt_control.user_attribute, 0x0A);   // the caller defaults are not applied
    EXPECT_STREQ(pt_control.user_name, "Custom Caller");
    EXPECT_EQ(hSerialPort, nullptr);
}

TEST_F(Startup, TheCallersTerminalComesFromTheLine)
{
    // The three flags are VT, UTF-8 and scrolling, then come the type and the window's rows and
    // columns, zero while the size is unknown.
    line.terminal = {true, true, true, "XTERM-256COLOR", 0, 0};
    StartRemote();
    EXPECT_TRUE(pt_control.pt_term_vt);
    EXPECT_TRUE(pt_control.pt_term_utf8);
    EXPECT_TRUE(pt_control.pt_term_can_scroll);
    EXPECT_STREQ(pt_control.pt_term_type, "XTERM-256COLOR");
    EXPECT_EQ(line.utf8_set, -1) << "an ANSI caller keeps the translation";
}

TEST_F(Startup, TheCallersWindowComesFromTheLineAndFollowsItsResizes)
{
    line.terminal = {false, false, false, "ansi-bbs", 0, 0};
    StartRemote();
    // A size of zero from the line becomes the usual 25 rows and 80 columns, and the line is not
    // asked for it with ANSI codes.
    EXPECT_EQ(+pt_control.pt_term_rows, 25);
    EXPECT_EQ(+pt_control.pt_term_columns, 80);
    EXPECT_EQ(line.terminal_asked_ansi, 0);
    line.terminal.rows = 40;
    line.terminal.columns = 100;
    // Gives the caller minutes before the kernel runs, so that the pass is not about time running
    // out.
    pt_control.user_timelimit = 60;
    // The new size reaches the record in a kernel pass, not at the moment the line changes.
    pt_kernel();
    EXPECT_EQ(+pt_control.pt_term_rows, 40);
    EXPECT_EQ(+pt_control.pt_term_columns, 100);
}

TEST_F(Startup, ABbsTerminalLeavesTheFlagsClear)
{
    line.terminal = {false, false, false, "ansi-bbs", 0, 0};
    StartRemote();
    EXPECT_FALSE(pt_control.pt_term_vt);
    EXPECT_FALSE(pt_control.pt_term_utf8);
    EXPECT_FALSE(pt_control.pt_term_can_scroll);
    EXPECT_STREQ(pt_control.pt_term_type, "ansi-bbs");
}

TEST_F(Startup, AnAvatarCallerStaysWithCodePage437)
{
    // AVATAR codes carry attributes and counts as bytes of any value.
    vline_attach(&line, 0);
    line.terminal = {true, true, true, "xterm", 0, 0};
    // With this type set beforehand no drop file is needed, and the port, speed and AVATAR flag
    // given here are used as they are.
    pt_control.pt_info_type = INFO_CUSTOM_FILE;
    pt_control.port = 0;
    pt_control.baud = 38400;
    pt_control.user_avatar = TRUE;
    pt_control.pt_nocopyright = TRUE;
    pt_init();
    ASSERT_NE(hSerialPort, nullptr);
    EXPECT_TRUE(pt_control.pt_term_vt);
    EXPECT_FALSE(pt_control.pt_term_utf8);
    // Zero means that UTF-8 was turned off on the line; the ANSI caller above leaves the -1 of a
    // line that was not told anything. The record's flag must agree with it, although the terminal
    // itself offers UTF-8.
    EXPECT_EQ(line.utf8_set, 0);
}
