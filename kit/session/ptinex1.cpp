// Start-up: defaults, caller information, the serial port, the local screen, the kernel
// and the personality.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptdropf.h"
#include "kit/session/ptinex.h"
#include "kit/session/ptsys.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/env.h"
#include "pc/line.h"

// clang-format off
BOOL  bPTInitialized = FALSE;
BOOL  bCalledFromConfig = FALSE;
// 1 marks "nothing forced", because 0 in baud already has a meaning: a local session for which no
// port is opened.
DWORD dwForcedBPS = 1;
INT16 nForcedPort = -1;
WORD  wPTNodeNumber = 0xFFFF;
BOOL  bParsedCmdLine = FALSE;
WORD  wPreSetInfo = 0;
BOOL  bSysopNameSet = FALSE;
char  szForcedSysopName[40];
BOOL  bSystemNameSet = FALSE;
char  szForcedSystemName[40];
BOOL  bPromptForUserName = FALSE;
INT32 nStartupUnixTime = 0;
DWORD dwFileBPS = 0;
INT16 nInitialRemaining = 0;
BYTE  btInitialStatusLine = 0;
// Cleared once the callback is registered, so a later session in the same process does not
// register it a second time.
BOOL  bAtExitPending = TRUE;
BOOL  bPTPortOpened = FALSE;
char *apszDropFileInfo[kPTDropFileLines];
tPTSetPersonalityProc pfSetPersonality = nullptr;
char szDesiredPersonality[33];
// clang-format on

namespace {

constexpr char szNoMemory[] = "Insufficient memory available to start up program.";

constexpr char szHelpText[] =
    "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";
static_assert(sizeof szHelpText - 1 == 80);
constexpr char szChatReason[] =
    "               Why would you like to chat? (Blank line to cancel)\n\r";
constexpr char szStatusLine0[] =
    "                                                                     [Node:     ";
static_assert(sizeof szStatusLine0 - 1 == 80);
constexpr char szStatusLine2[] =
    "Security:        Time:                                               [F9]=Help ";
static_assert(sizeof szStatusLine2 - 1 == 79);

constexpr const char *apszDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *apszMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reports first and then ends the process with the start-up errorlevel. Being noreturn, it lets
// callers go on as if the failed condition could not hold, and lets switch cases that call it do
// without a break.
[[noreturn]] void FatalInitError(const char *pszMessage)
{
    PTInitError(pszMessage);
    PTProcessExit(pt_control.pt_errorlevel[1]);
}

// The table's dimensions are deduced from the array, so papszDefaults must have at least nRows
// entries. An entry counts as unset when its first character is NUL; names and texts already
// filled in are kept.
template <size_t nRows, size_t nSize>
void FillEmptyEntries(char (&aszTable)[nRows][nSize], const char *const *papszDefaults)
{
    for (size_t i = 0; i < nRows; ++i)
        if (aszTable[i][0] == '\0')
            PTStringCopy(aszTable[i], papszDefaults[i], static_cast<INT16>(nSize));
}

// Zero stands for "not set", so a colour of 0 (black on black) cannot be chosen through a member
// filled in this way.
void SetIfZero(BYTE &btMember, BYTE btDefault)
{
    if (btMember == 0)
        btMember = btDefault;
}

// Sets up a caller at the local console. The zero baud is what later makes StartSession skip
// OpenSerialPort. ANSI and the 60 minutes are left alone after a parsed command line, so that its
// values survive. The location falls back in order: forced system name, system_name, then a fixed
// text.
void LocalSetUp(void)
{
    pt_control.pt_info_type = INFO_NONE;
    pt_control.baud = 0;
    if (!bParsedCmdLine) {
        pt_control.user_ansi = TRUE;
        pt_control.user_timelimit = 60;
    }
    if (bSystemNameSet)
        PTStringCopy(pt_control.user_location, szForcedSystemName,
                     sizeof pt_control.user_location);
    else if (pt_control.system_name[0] != '\0')
        PTStringCopy(pt_control.user_location, pt_control.system_name,
                     sizeof pt_control.user_location);
    else
        PTStringCopy(pt_control.user_location, "Unknown Location",
                     sizeof pt_control.user_location);
}

// Phase 3: where the caller's information comes from.
void ReadCallerInformation(void)
{
    // Tested ahead of the forced-local case, so with PT_NO_DROP_FILE set LocalSetUp does not run
    // either, and baud and the time limit stay as they were on entry.
    if (pt_control.pt_disable & PT_NO_DROP_FILE) {
        pt_control.pt_info_type = INFO_NONE;
        return;
    }
    if (pt_control.pt_force_local) {
        LocalSetUp();
        return;
    }
    // A configuration reader has already filled the caller's members; looking for a drop file here
    // could overwrite them.
    if (pt_control.pt_info_type == INFO_CUSTOM_FILE)
        return;
    if (PTReadDropFile())
        return;

    // Reset before the hook runs, so that any other value found afterwards is the hook's own
    // doing. The hook can rescue start-up in two ways: by setting pt_force_local, or by filling in
    // the caller itself and setting pt_info_type.
    pt_control.pt_info_type = INFO_NONE;
    if (pt_control.pt_no_file_func != nullptr)
        pt_control.pt_no_file_func();
    if (pt_control.pt_force_local) {
        LocalSetUp();
        return;
    }
    if (pt_control.pt_info_type != INFO_NONE)
        return;
    // Without a drop file, speed and port must both have been given. With the speed alone the
    // masked value is 1, not 3, and start-up fails below.
    if ((wPreSetInfo & (kPTPreSetBPS | kPTPreSetPort)) == (kPTPreSetBPS | kPTPreSetPort))
        return;
    FatalInitError("Unable to read door information (drop) file.");
}

// Runs after the caller information is read and before any device is opened. Colours that are
// already non-zero are kept, but most other settings and texts are overwritten, so a program that
// wants its own must assign them after pt_init returns.
void ApplyDefaults(void)
{
    tPTControl &c = pt_control;

    SetIfZero(c.pt_chat_color1, 0x0C);
    SetIfZero(c.pt_chat_color2, 0x0F);
    SetIfZero(c.pt_list_comment_col, 0x03);
    SetIfZero(c.pt_list_name_col, 0x0E);
    SetIfZero(c.pt_list_offline_col, 0x0C);
    SetIfZero(c.pt_list_size_col, 0x0D);
    SetIfZero(c.pt_list_title_col, 0x0F);
    SetIfZero(c.pt_local_win_col, 0x19);
    SetIfZero(c.pt_continue_col, 0x0F);
    SetIfZero(c.pt_menu_title_col, 0x74);
    SetIfZero(c.pt_menu_border_col, 0x70);
    SetIfZero(c.pt_menu_text_col, 0x70);
    SetIfZero(c.pt_menu_key_col, 0x7F);
    SetIfZero(c.pt_menu_highlight_col, 0x07);
    SetIfZero(c.pt_menu_highkey_col, 0x0F);

    c.pt_color_char = 0;
    c.pt_color_delimiter = '`';
    c.pt_okaytopage = 2;
    c.pt_pagestartmin = 480;
    c.pt_pageendmin = 1320;
    c.pt_inactivity = 200;
    c.pt_inactive_warning = 10;
    c.pt_always_clear = TRUE;
    c.pt_cur_attrib = -1;
    c.pt_clear_on_exit = TRUE;
    c.pt_no_ra_codes = TRUE;

    // Only the pointers are stored here, not copies, so a text put in place of one of these must
    // stay valid for as long as the session may show it.
    c.pt_after_chat = "\n\rChat mode ended.\n\r\n\r";
    c.pt_after_shell = "\n\r...Thanks for waiting\n\r\n\r";
    c.pt_before_chat =
        "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r";
    c.pt_before_shell = "\n\rPlease wait a moment...\n\r";
    c.pt_chat_reason = szChatReason;
    c.pt_continue = "Continue? [Y/n/=]";
    c.pt_continue_yes = 'y';
    c.pt_continue_no = 'n';
    c.pt_continue_nonstop = '=';
    for (int i = 0; i < 7; ++i)
        c.pt_day[i] = apszDays[i];
    c.pt_hanging_up = "Ending call...";
    c.pt_exiting = "Program is exiting...";
    c.pt_help_text = szHelpText;
    c.pt_help_text2 = szPTStatusBanner;
    c.pt_inactivity_timeout =
        "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
    // The text names 10 seconds outright, in step with pt_inactive_warning above; change the two
    // together.
    c.pt_inactivity_warning =
        "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now to remain online.\n\r\n\r";
    for (int i = 0; i < 12; ++i)
        c.pt_month[i] = apszMonths[i];
    c.pt_no_keyboard = "[Keyboard]";
    c.pt_no_sysop = "\n\rSorry, the system operator is not available at this time.\n\r";
    c.pt_no_response = " No response.\n\r\n\r";
    c.pt_no_time = "\n\rSorry, you have used up your time for this session.\n\r\n\r";
    c.pt_offline = "[OFFLINE] ";
    c.pt_paging = "\n\rPaging system operator for chat";
    c.pt_press_key = "Press [Enter] to continue";
    c.pt_text_full = "The text is full: nothing more can be added.";
    // Unlike the texts around it, this one is kept when set before pt_init, since it is needed
    // when start-up itself fails.
    if (c.pt_start_failed == nullptr)
        c.pt_start_failed = "The door could not start; please tell the sysop.";
    c.pt_sending_rip = "Sending RIP file: ";
    c.pt_status_line[0] = szStatusLine0;
    c.pt_status_line[1] = kPTStatusCaller;
    c.pt_status_line[2] = szStatusLine2;
    c.pt_sysop_next = "[SN] ";
    c.pt_time_left = "%d mins   ";
    c.pt_time_warning =
        "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r\n\r";
    c.pt_want_chat = "[Want-Chat]";

    if (c.pt_disable_dtr[0] == '\0')
        PTStringCopy(c.pt_disable_dtr, "~+++~  AT&D0|  ATO|", sizeof c.pt_disable_dtr);
}

// What the line found out about the caller's terminal, or was told by its value. AVATAR
// codes carry attribute and count bytes that must arrive as they are: an AVATAR caller
// stays with code page 437.
void LearnCallerTerminal(BYTE btPort)
{
    // Relies on StartSession having set 25 rows and 80 columns first, because only what is really
    // known is replaced here. The line's own window wins; the drop file's screen length can supply
    // rows but not columns. Terminal is read only when pc_line_get_terminal returned TRUE.
    tPTControl &c = pt_control;
    pc_line_terminal Terminal;
    const BOOL bFromLine = pc_line_get_terminal(btPort, c.user_ansi != 0, &Terminal);
    // The window as the line found it out, else the drop file's screen length.
    if (bFromLine && Terminal.rows != 0) {
        c.pt_term_rows = Terminal.rows;
        c.pt_term_columns = Terminal.columns;
    } else if (bDropFileScreenLength && pc_line_window_sound(c.user_screen_length, 80)) {
        c.pt_term_rows = static_cast<BYTE>(c.user_screen_length);
    }
    if (!bFromLine)
        return;
    c.pt_term_vt = Terminal.vt;
    c.pt_term_can_scroll = Terminal.can_scroll;
    PTStringCopy(c.pt_term_type, Terminal.type, sizeof c.pt_term_type);
    c.pt_term_utf8 = Terminal.utf8 && !c.user_avatar;
    // An AVATAR caller's codes carry bytes that must arrive as they are.
    if (c.user_avatar)
        pc_line_set_utf8(btPort, false);
}

void OpenSerialPort(void)
{
    // Allocates the handle, applies every setting to it, and only then opens the port. Each
    // failure ends the program through FatalInitError, so a normal return means the port is open
    // and its access method is known.
    tPTControl &c = pt_control;

    if (PTComAlloc(&hSerialPort) != kPTRCSuccess)
        FatalInitError(szNoMemory);
    const tPortHandle h = hSerialPort;

    // The setting is translated, not passed through: 1 becomes 2 and 2 becomes 0. With any other
    // value no call is made and the handle keeps what it has.
    if (c.pt_com_flow_control == 1)
        PTComSetFlowControl(h, 2);
    else if (c.pt_com_flow_control == 2)
        PTComSetFlowControl(h, 0);

    // A port forced before start-up replaces the drop file's, and is stored in pt_control so that
    // later code sees the port really in use.
    if (nForcedPort != -1)
        c.port = nForcedPort;
    PTComSetPort(h, static_cast<BYTE>(c.port));
    if (c.pt_com_address != 0)
        PTComSetPortAddress(h, static_cast<WORD>(c.pt_com_address));
    if (c.pt_com_irq >= 1 && c.pt_com_irq <= 14)
        PTComSetIRQ(h, c.pt_com_irq);
    // PT_NO_SPEED_SETTING passes 0 to the serial layer only. c.baud keeps its value, so the
    // session still counts as remote.
    PTComSetSpeed(h, (c.pt_disable & PT_NO_SPEED_SETTING) ? 0 : c.baud);
    if (c.pt_no_fossil)
        PTComSetPreferredMethod(h, 2);

    // The default sizes are written back to pt_control, which then shows the sizes that were asked
    // for.
    if (c.pt_com_rx_buf == 0)
        c.pt_com_rx_buf = 256;
    if (c.pt_com_tx_buf == 0)
        c.pt_com_tx_buf = 3072;
    PTComSetRXBuf(h, c.pt_com_rx_buf);
    PTComSetTXBuf(h, c.pt_com_tx_buf);

    // Laid out like the 16550's FIFO control register: bit 0 enables the FIFO and the top two bits
    // pick the trigger level. A trigger of 8 gives 0x80 | 0x01 = 0x81. An unsupported trigger, say
    // 5, becomes 4 in pt_control as well as in the byte.
    BYTE btFIFO;
    if (c.pt_com_no_fifo) {
        btFIFO = 0x00;
    } else {
        switch (c.pt_com_fifo_trigger) {
        // clang-format off
        case 1:  btFIFO = 0x01; break;
        case 4:  btFIFO = 0x41; break;
        case 8:  btFIFO = 0x81; break;
        // clang-format on
        case 14: btFIFO = 0xC1; break;
        default:
            c.pt_com_fifo_trigger = 4;
            btFIFO = 0x41;
            break;
        }
    }
    PTComSetFIFO(h, btFIFO);
    PTComSetIdleFunction(h, pt_kernel);

    // The failure cases have no break because FatalInitError does not return. If it ever did, they
    // would fall through to the next message.
    switch (PTComOpen(h)) {
    case kPTRCSuccess:
        break;
    case kPTRCNoMemory:
        FatalInitError(szNoMemory);
    case kPTRCNoPortAddress:
        FatalInitError("Serial port address is unknown, cannot continue.");
    case kPTRCNoUART:
        FatalInitError("No UART at specified port address, cannot continue.\n");
    default:
        FatalInitError("Unable to access serial port, cannot continue.\n");
    }
    // Set directly after the open, so that a failure further down can already be told to the
    // caller over the line.
    bPTPortOpened = TRUE;
    PTComSetDTR(h, TRUE);

    // Starts at 0, which the test below rejects, so a query that stores nothing is treated as
    // having no access method.
    INT16 nMethod = 0;
    PTComGetMethod(h, &nMethod);
    if (nMethod != 1 && nMethod != 2)
        FatalInitError("No method of accessing serial port, cannot continue.\n");
    c.pt_com_method = static_cast<BYTE>(nMethod);
    LearnCallerTerminal(h->btPort);
}

void LocalNamePrompt(void)
{
    // Without a window the prompt is skipped, and user_name keeps the sysop's name that
    // StartSession put there beforehand.
    tPTScrnWindow *pWindow = PTScrnCreateWindow(10, 8, 70, 15, pt_control.pt_local_win_col,
                                                pt_control.pt_prog_name,
                                                pt_control.pt_local_win_col);
    if (pWindow == nullptr)
        return;
    static constexpr const char *apszLines[4] = {
        "This program has been started in local mode,",
        "independently of a BBS system. When operating in this",
        "mode, you may specify what name you should be known to",
        "the program by.",
    };
    for (BYTE i = 0; i < 4; ++i) {
        PTScrnSetCursorPos(12, static_cast<BYTE>(9 + i));
        PTScrnDisplayString(apszLines[i]);
    }
    PTScrnSetCursorPos(12, 14);
    PTScrnDisplayString("Your name:");
    // The label starts at column 12 and is 10 characters long, so it ends at column 21; one blank
    // later the field begins at 23. The input goes straight into user_name.
    PTScrnLocalInput(23, 14, pt_control.user_name, 35);
    PTScrnDestroyWindow(pWindow);
    PTScrnSetCursorPos(1, 1);
}

// Phases 2 to 4: everything after the configuration hook.
void StartSession(void)
{
    // The order of the phases matters: caller information decides whether there is a port, the
    // port may change the terminal size, and the screen and kernel must be up before the name
    // prompt and the personality.
    tPTControl &c = pt_control;

    // Phase 2: preparation
    PTPlatInit();
    nStartupUnixTime = static_cast<INT32>(pc_clock_unix_time());

    // Buffers from an earlier session are reused. New ones are zero-filled, so a line that is
    // never read is an empty string.
    for (char *&pszLine : apszDropFileInfo) {
        if (pszLine == nullptr)
            pszLine = static_cast<char *>(std::calloc(kPTDropFileLineSize, 1));
        if (pszLine == nullptr)
            FatalInitError(szNoMemory);
    }

    // The node number is taken from the first source that has one: the TASK environment variable,
    // the configuration reader, the value the program set, and finally 1.
    const char *pszTask = pc_dos_getenv("TASK");
    if (pszTask != nullptr)
        c.pt_node = static_cast<WORD>(std::strtol(pszTask, nullptr, 10));
    else if (wPTNodeNumber != 0xFFFF)
        c.pt_node = wPTNodeNumber;
    else if (c.pt_node == 0)
        c.pt_node = 1;

    // With a custom file the members already hold what the reader found, so defaults would destroy
    // them. Only gaps are closed: no time limit becomes 60 minutes, and port -1 means a local
    // session.
    if (c.pt_info_type != INFO_CUSTOM_FILE) {
        PTSetCallerDefaults();
    } else {
        if (c.user_timelimit == 0)
            c.user_timelimit = 60;
        if (c.port == -1)
            c.baud = 0;
    }

    // The queue's slot count is a 16-bit signed value.
    const WORD wSlots = c.pt_in_buf_size != 0 ? c.pt_in_buf_size : 128;
    // A size of 40000 would turn into -25536 in the cast, so it is held at 32767; a size of 0
    // gives 128 slots.
    if (PTInQueueAlloc(&hPTInputQueue, static_cast<INT16>(wSlots > 0x7FFF ? 0x7FFF : wSlots)) !=
        kPTRCSuccess)
        FatalInitError(szNoMemory);
    c.pt_user_keyboard_on = TRUE;

    // Phase 3: caller information
    bDropFileScreenLength = FALSE;
    ReadCallerInformation();

    // Phase 4: settings and devices
    ApplyDefaults();

    // Taken before the cap. With 90 minutes left and pt_maxtime 60, this holds 90, the deduction
    // becomes 30 and the session runs on 60. A pt_maxtime outside 1 to 1440 sets no cap.
    nInitialRemaining = c.user_timelimit;
    if (c.pt_maxtime >= 1 && c.pt_maxtime <= 1440 && c.user_timelimit > c.pt_maxtime) {
        c.pt_maxtime_deduction = static_cast<INT16>(c.user_timelimit - c.pt_maxtime);
        c.user_timelimit = static_cast<INT16>(c.pt_maxtime);
    }

    if (c.sysop_name[0] == '\0')
        PTStringCopy(c.sysop_name, "Sysop", sizeof c.sysop_name);

    // The name is filled in at once so that everything up to the prompt has one. The prompt itself
    // waits until the screen and kernel are up. sysop_name must have received its default first,
    // as it may be copied here.
    if (c.pt_force_local && c.user_name[0] == '\0') {
        if (!(c.pt_disable & PT_NO_NAME_PROMPT))
            bPromptForUserName = TRUE;
        PTStringCopy(c.user_name, bSysopNameSet ? szForcedSysopName : c.sysop_name,
                     sizeof c.user_name);
    }

    // Saved before a forced speed replaces it. A local session, with baud 0, ignores the forced
    // speed unless PT_FORCED_BPS_ALWAYS is set; otherwise forcing 38400 would make it open a
    // serial port.
    dwFileBPS = c.baud;
    if (dwForcedBPS != 1 && ((c.pt_disable & PT_FORCED_BPS_ALWAYS) || c.baud != 0))
        c.baud = dwForcedBPS;

    // These must come before OpenSerialPort, which may replace them with the caller's real window.
    c.pt_term_rows = 25;
    c.pt_term_columns = 80;
    if (c.baud != 0)
        OpenSerialPort();
    else
        c.pt_silent_mode = FALSE;

    PTScrnInitialize();
    PTScrnSetBoundary(1, 1, 80, PTTextWindowBottom());

    // The run time's own at-exit list: the callback then runs before static objects
    // made before start-up (the local console among them) are torn down.
    if (bAtExitPending) {
        std::atexit(PTAtExitCallback);
        bAtExitPending = FALSE;
    }

    if (c.user_rip)
        pt_clr_scr();

    PTKrnlInitialize();

    if (bPromptForUserName)
        LocalNamePrompt();

    // The connect speed is settled before the first status line is drawn, which shows it.
    if (c.pt_connect_speed == 0)
        c.pt_connect_speed = c.baud;

    // What start-up itself filled in (defaults, a forced speed or port) is not news for
    // the BBS: the drop file gets only what the session changes from here. The members
    // are taken as pt_exit will have them, with the held-back minutes and the file's
    // speed back in place.
    {
        // With the 90 minutes capped to 60 above, the snapshot is taken with 60 + 30 = 90, and
        // then 60 is put back for the session.
        const INT16 nTimeLimit = c.user_timelimit;
        const DWORD dwBaud = c.baud;
        c.user_timelimit = static_cast<INT16>(c.user_timelimit + c.pt_maxtime_deduction);
        c.baud = dwFileBPS;
        PTDropFileMarkUnchanged();
        c.user_timelimit = nTimeLimit;
        c.baud = dwBaud;
    }

    // When the selector returns TRUE, neither the initialize call nor the first status line
    // happens here. With no selector, or when it declines the name, the program's default
    // personality is used, or the standard one.
    if (pfSetPersonality == nullptr || !pfSetPersonality(szDesiredPersonality)) {
        pfCurrentPersonality =
            c.pt_default_personality != nullptr ? c.pt_default_personality : pdef_portico;
        pfCurrentPersonality(kPersonalityInitialize);
        pt_set_statusline(bRAStatus ? btInitialStatusLine : 0);
    }

    static constexpr BYTE abtBox[6] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    std::memcpy(c.pt_box_chars, abtBox, sizeof abtBox);
    c.pt_list_stop = TRUE;
    c.pt_list_pause = TRUE;

    for (int i = 0; i < kPTNumLogMessages; ++i)
        if (c.pt_logfile_messages[i] == nullptr)
            c.pt_logfile_messages[i] = kPTDefaultLogfileMessages[i];
    if (c.pt_logfile_name[0] == '\0')
        PTStringCopy(c.pt_logfile_name, "DOOR.LOG", sizeof c.pt_logfile_name);

    // Called only after the message texts and the file name have their defaults, so the log hook
    // finds both filled in.
    if (c.pt_logfile != nullptr)
        c.pt_logfile();

    if (!c.pt_nocopyright) {
        pt_set_attrib(0x07);
        pt_disp("\r\n", 2, FALSE);
        pt_disp_str(szPTBanner);
    }
}

}   // namespace

void pt_init(void)
{
    // Works in up to two passes. The first records what the program preset and, if there is a
    // configuration hook, hands over to it and returns. The reader must then set bCalledFromConfig
    // and call again, or StartSession is never reached. Without a hook, one call does it all.
    tPTControl &c = pt_control;

    if (bCalledFromConfig) {
        // A configuration reader's second call: phases 2 to 4 run once.
        bCalledFromConfig = FALSE;
    } else {
        if (bPTInitialized)
            return;
        // Set before any hook runs, so a pt_init call made from inside one, without
        // bCalledFromConfig, returns at once instead of starting over.
        bPTInitialized = TRUE;

        if (c.pt_prog_name[0] == '\0')
            PTStringCopy(c.pt_prog_name, "Portico", sizeof c.pt_prog_name);

        FillEmptyEntries(c.pt_color_names, kPTDefaultColorNames);
        FillEmptyEntries(c.pt_cfg_lines, kPTDefaultCfgLines);
        FillEmptyEntries(c.pt_cfg_text, kPTDefaultCfgText);

        if (c.pt_mps != nullptr)
            c.pt_mps();

        // Values set before pt_init are remembered apart, because reading the drop file or the
        // local set-up may overwrite the members. A preset baud of 19200 is thus still known when
        // the port is opened.
        if (c.baud != 0)
            dwForcedBPS = c.baud;
        if (c.port != 0)
            nForcedPort = c.port;

        if (c.pt_config_file != nullptr) {
            c.pt_config_file();
            return;
        }
    }

    StartSession();
}

void PTSetCallerDefaults(void)
{
    tPTControl &c = pt_control;
    c.user_avatar = 0;
    c.user_rip = 0;
    c.user_attribute = 6;
    c.user_screen_length = 23;
    c.pt_page_pausing = TRUE;
    c.pt_page_len = 15;
}

// A caller already on the line is told in one plain line, which is given a few seconds
// to leave before the door ends.
static void TellCallerStartFailed(void)
{
    // Before the port is open there is nobody to tell, and the text may still be null if start-up
    // failed ahead of ApplyDefaults.
    if (!bPTPortOpened || hSerialPort == nullptr || pt_control.pt_start_failed == nullptr)
        return;
    // Preset to FALSE, so a carrier query that stores nothing counts as no caller.
    BOOL bCarrier = FALSE;
    PTComCarrier(hSerialPort, &bCarrier);
    if (!bCarrier)
        return;
    PTComSendBuffer(hSerialPort, "\r\n", 2);
    PTComSendBuffer(hSerialPort, pt_control.pt_start_failed,
                    static_cast<WORD>(std::strlen(pt_control.pt_start_failed)));
    PTComSendBuffer(hSerialPort, "\r\n", 2);
    tPTTimer Timer;
    PTTimerStart(&Timer, 5000);
    for (;;) {
        // Zeroed on each pass, so a query that stores nothing ends the wait at once. Otherwise the
        // loop runs until the text has left the buffer or five seconds are over.
        WORD wOutbound = 0;
        PTComOutbound(hSerialPort, &wOutbound);
        if (wOutbound == 0 || PTTimerElapsed(&Timer))
            break;
        PTTimerWake(&Timer);
        pt_sleep(0);
    }
}

void PTStartUpNote(const char *pszLine)
{
    std::fprintf(stderr, "%s\n", pszLine);
    std::fflush(stderr);
    PTLogStartUpFailure(pszLine);
}

// Only reports; ending the program is left to the caller. The line to the caller comes last
// because it can take five seconds, by which time the sysop's message is already printed and
// logged.
void PTInitError(const char *pszMessage)
{
    // Standard output may be the caller's line (a door run on standard I/O), or thrown
    // away by the BBS: the sysop's trace goes to standard error and the log.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(sizeof pt_control.pt_prog_name - 1),
                 pt_control.pt_prog_name, pszMessage);
    if (bParsedCmdLine)
        std::fputs("Use the -HELP command line option for help, or -LOCAL for local mode.\n",
                   stderr);
    std::fflush(stderr);
    PTLogStartUpFailure(pszMessage);
    TellCallerStartFailed();
}

void pt_start_failure(const char *pszMessage)
{
    PTInitError(pszMessage != nullptr ? pszMessage : "");
    // A session already up is closed as every session is (port, log, drop file), with
    // the start-up failure's errorlevel.
    const BYTE btLevel = pt_control.pt_errorlevel[1];
    if (bPTInitialized) {
        pt_control.pt_noexit = FALSE;
        pt_exit(btLevel, FALSE);
    }
    // Reached when no session was up, and also when pt_exit returns, as it does at once if an exit
    // is already in progress.
    PTProcessExit(btLevel);
}
