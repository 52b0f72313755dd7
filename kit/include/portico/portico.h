// Portico: the door kit's public header, the one a door program includes (as
// <portico/portico.h>) before it links against libportico.a. It declares the control
// record, the constants and the operations a door calls; the kit's modules keep their
// inner workings in headers of their own beside their sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Width names ----------------------------------------------------------------------
// clang-format off
typedef uint8_t  BYTE;
typedef int8_t   INT8;
typedef uint8_t  BOOL;   // a byte flag: 0 false, anything else true
typedef uint16_t WORD;
typedef int16_t  INT16;
typedef uint32_t DWORD;
typedef int32_t  INT32;
// clang-format on

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

// The longest path the platform takes, with its terminator.
constexpr size_t kPTMaxPath = 4096;

// ---- Procedure types ----------------------------------------------------------------

// A status-line personality: takes one operation code (0-7 draw a status page, 10-17
// refresh it, 20 initialise, 21 hot key).
typedef void (*PT_PERSONALITY_PROC)(BYTE btOperation);

typedef void (*tPTHookProc)(void);                        // no arguments, no result
typedef void (*tPTTimeMsgProc)(const char *pszMessage);   // kernel's time warning texts
typedef void (*tPTLocalInputProc)(WORD wKey);             // local keys that are no command
typedef void (*tPTConfigKeywordProc)(const char *pszKeyword, const char *pszValue);

// ---- Values of pt_info_type ---------------------------------------------------------
// clang-format off
enum : BYTE {
    INFO_DORINFO_DEF        = 0,
    INFO_EXITINFO_BASIC     = 1,
    INFO_EXITINFO_EXTENDED  = 2,
    INFO_CHAIN_TXT          = 3,
    INFO_SFDOORS_DAT        = 4,
    INFO_CALLINFO_BBS       = 5,
    INFO_DOOR_SYS           = 6,
    INFO_DOOR_SYS_SHORT     = 7,
    INFO_EXITINFO_LONG      = 8,
    INFO_CUSTOM_FILE        = 9,
    INFO_DOOR_SYS_LONG      = 10,
    INFO_EXITINFO_RA2       = 11,
    INFO_TRIBBS_SYS         = 12,
    INFO_DOOR32_SYS         = 13,   // read only: BBSes do not read it back
    INFO_NONE               = 100,
};
// clang-format on

// ---- Bits of pt_disable -------------------------------------------------------------
// clang-format off
enum : WORD {
    PT_NO_DROP_FILE      = 0x0001,
    PT_NO_CARRIER_CHECK  = 0x0002,
    PT_NO_TIME_LIMIT     = 0x0004,
    PT_FORCED_BPS_ALWAYS = 0x0008,
    PT_NO_SPEED_SETTING  = 0x0010,
    PT_NO_LOCAL_INPUT    = 0x0020,
    PT_NO_LOCAL_KEYBOARD = 0x0040,
    PT_NO_NAME_PROMPT    = 0x0100,
};
// clang-format on

// Sizes of the record's tables.
// clang-format off
constexpr int kPTNumColorNames     = 12;
constexpr int kPTNumCfgText        = 50;
constexpr int kPTNumCfgLines       = 25;
constexpr int kPTNumLogMessages    = 14;
constexpr int kPTCfgEntryLength    = 33;
constexpr int kPTMaxHotKeys        = 16;
// clang-format on

// ---- The control record -------------------------------------------------------------
// Byte-packed: several runs of members are copied as one block to and from the binary
// EXITINFO.BBS records, so the order and the widths below are part of the file format.
#pragma pack(push, 1)
// clang-format off
struct tPTControl {
    // Serial port and drop-file location
    char   info_path[kPTMaxPath];
    DWORD  baud;
    DWORD  pt_connect_speed;
    INT16  pt_com_address;
    BYTE   pt_com_irq;
    BYTE   pt_com_method;
    BYTE   pt_com_flow_control;
    WORD   pt_com_rx_buf;
    WORD   pt_com_tx_buf;
    BYTE   pt_com_fifo_trigger;
    BOOL   pt_com_no_fifo;
    BOOL   pt_no_fossil;
    INT16  port;
    DWORD  pt_open_handle;

    // BBS and system
    char   system_name[40];
    char   sysop_name[40];
    INT32  system_calls;
    char   system_last_caller[36];
    char   timelog_start_date[9];
    INT16  timelog_busyperhour[24];
    INT16  timelog_busyperday[7];

    // Caller
    char   user_name[36];
    char   user_location[26];
    char   user_password[16];
    char   user_dataphone[16];
    char   user_homephone[16];
    char   user_lasttime[6];
    char   user_lastdate[9];
    BYTE   user_attribute;
    BYTE   user_flags[4];
    DWORD  user_net_credit;
    DWORD  user_pending;
    WORD   user_messages;
    DWORD  user_lastread;
    WORD   user_security;
    DWORD  user_numcalls;
    DWORD  user_uploads;
    DWORD  user_downloads;
    DWORD  user_upk;
    DWORD  user_downk;
    DWORD  user_todayk;
    WORD   user_time_used;
    WORD   user_screen_length;
    BYTE   user_last_pwdchange;
    BYTE   user_attrib2;
    WORD   user_group;
    BYTE   event_status;
    char   event_starttime[6];
    BYTE   event_errorlevel;
    BYTE   event_days;
    BYTE   event_force;
    char   event_last_run[9];
    BYTE   user_netmailentered;
    BYTE   user_echomailentered;
    char   user_logintime[6];
    char   user_logindate[9];
    INT16  user_timelimit;
    INT32  user_loginsec;
    INT32  user_credit;
    WORD   user_num;
    INT16  user_readthru;
    INT16  user_numpages;
    INT16  user_downlimit;
    char   user_timeofcreation[6];
    char   user_logonpassword[16];
    BYTE   user_wantchat;
    BYTE   user_ansi;
    INT16  user_deducted_time;
    char   user_menustack[50][9];
    BYTE   user_menustackpointer;
    char   user_handle[36];
    char   user_comment[81];
    char   user_firstcall[9];
    BYTE   user_combinedrecord[200];
    char   user_birthday[9];
    char   user_subdate[9];
    BYTE   user_screenwidth;
    BYTE   user_language;
    BYTE   user_date_format;
    char   user_forward_to[36];
    BYTE   user_error_free;
    BYTE   sysop_next;
    BYTE   user_emsi_session;
    char   user_emsi_crtdef[41];
    char   user_emsi_protocols[41];
    char   user_emsi_capabilities[41];
    char   user_emsi_requests[41];
    char   user_emsi_software[41];
    BYTE   user_hold_attr1;
    BYTE   user_hold_attr2;
    BYTE   user_hold_len;
    char   user_reasonforchat[78];
    char   user_callsign[12];
    WORD   user_msg_area;
    WORD   user_file_area;
    INT8   user_protocol;
    WORD   user_file_group;
    BYTE   user_last_birthday_check;
    INT8   user_sex;
    DWORD  user_xi_record;
    WORD   user_msg_group;
    BYTE   user_avatar;
    char   user_org[51];
    char   user_address[3][51];
    INT32  user_pwd_crc;
    INT32  user_logon_pwd_crc;
    char   user_last_cost_menu[9];
    WORD   user_menu_cost;
    BYTE   user_rip;
    BYTE   user_rip_ver;
    BYTE   user_attrib3;
    INT8   user_expert;
    char   system_last_handle[36];

    // Kit state and settings
    BYTE   pt_info_type;
    BYTE   pt_extended_info;
    WORD   pt_node;
    BYTE   pt_ra_info;
    BOOL   pt_always_clear;
    BOOL   pt_force_local;
    BOOL   pt_chat_active;
    INT8   pt_current_statusline;
    INT16  pt_error;
    BYTE   pt_last_input;
    BOOL   pt_logfile_disable;
    char   pt_logfile_name[80];
    WORD   pt_maxtime;
    INT16  pt_maxtime_deduction;
    INT8   pt_okaytopage;
    INT16  pt_pagestartmin;
    INT16  pt_pageendmin;
    BOOL   pt_page_pausing;
    INT16  pt_page_statusline;
    BOOL   pt_user_keyboard_on;
    BOOL   pt_update_status_now;
    INT16  pt_cur_attrib;
    BYTE   pt_box_chars[8];     // box-drawing characters of code page 437
    char   pt_cfg_text[kPTNumCfgText][kPTCfgEntryLength];
    char   pt_cfg_lines[kPTNumCfgLines][kPTCfgEntryLength];
    tPTHookProc pt_config_file;
    const char *pt_config_filename;
    tPTConfigKeywordProc pt_config_function;
    INT8   pt_color_char;
    INT8   pt_color_delimiter;
    char   pt_color_names[kPTNumColorNames][kPTCfgEntryLength];
    BOOL   pt_clear_on_exit;
    PT_PERSONALITY_PROC pt_default_personality;
    BOOL   pt_default_rip_win;
    WORD   pt_disable;
    char   pt_disable_dtr[40];
    BOOL   pt_disable_inactivity;
    BOOL   pt_emu_simulate_modem;
    BYTE   pt_errorlevel[8];
    BOOL   pt_full_color;
    BOOL   pt_full_put;
    WORD   pt_in_buf_size;
    INT16  pt_inactivity;
    INT16  pt_inactive_warning;
    INT8   pt_internal_debug;
    DWORD  pt_max_key_latency;
    BOOL   pt_list_pause;
    BOOL   pt_list_stop;
    tPTHookProc pt_logfile;
    const char *pt_logfile_messages[kPTNumLogMessages];
    tPTHookProc pt_mps;
    BOOL   pt_nocopyright;
    BOOL   pt_noexit;
    BOOL   pt_no_ra_codes;
    BYTE   pt_page_len;
    char   pt_prog_copyright[40];
    char   pt_prog_name[40];
    char   pt_prog_version[40];
    BOOL   pt_silent_mode;
    BOOL   pt_status_on;
    BOOL   pt_spawn_freeze_time;
    BOOL   pt_swapping_disable;
    BOOL   pt_swapping_noems;
    char   pt_swapping_path[80];

    // Function hooks
    tPTHookProc       pt_no_file_func;
    tPTHookProc       pt_before_exit;
    tPTHookProc       pt_cbefore_chat;
    tPTHookProc       pt_cafter_chat;
    tPTHookProc       pt_cbefore_shell;
    tPTHookProc       pt_cafter_shell;
    tPTTimeMsgProc    pt_time_msg_func;
    tPTHookProc       pt_ker_exec;
    tPTLocalInputProc pt_local_input;

    // Sysop keys and application hot keys (BIOS key codes: scan code high, character low)
    WORD   key_chat;
    WORD   key_dosshell;
    WORD   key_drop2bbs;
    WORD   key_hangup;
    WORD   key_keyboardoff;
    WORD   key_lesstime;
    WORD   key_lockout;
    WORD   key_moretime;
    WORD   key_status[9];
    WORD   key_sysopnext;
    BYTE   pt_num_keys;
    INT16  pt_hot_key[kPTMaxHotKeys];
    INT16  pt_last_hot;
    tPTHookProc pt_hot_function[kPTMaxHotKeys];

    // Texts
    const char *pt_after_chat;
    const char *pt_after_shell;
    const char *pt_before_chat;
    const char *pt_before_shell;
    const char *pt_chat_reason;
    const char *pt_continue;
    INT8   pt_continue_yes;
    INT8   pt_continue_no;
    INT8   pt_continue_nonstop;
    const char *pt_day[7];
    const char *pt_hanging_up;
    const char *pt_exiting;
    const char *pt_help_text;
    const char *pt_help_text2;
    const char *pt_inactivity_timeout;
    const char *pt_inactivity_warning;
    const char *pt_month[12];
    const char *pt_no_keyboard;
    const char *pt_no_sysop;
    const char *pt_no_response;
    const char *pt_no_time;
    const char *pt_offline;
    const char *pt_paging;
    const char *pt_press_key;
    const char *pt_sending_rip;
    const char *pt_status_line[3];
    const char *pt_sysop_next;
    const char *pt_time_left;
    const char *pt_time_warning;
    const char *pt_want_chat;
    const char *pt_cmd_line_help;
    const char *pt_text_full;   // told once when the editor's text can take no more
    // Shown to a caller whose line is open when the door cannot start after all; the
    // door may set its own before pt_init.
    const char *pt_start_failed;

    // Colours (PC text attributes)
    BYTE   pt_chat_color1;
    BYTE   pt_chat_color2;
    BYTE   pt_list_comment_col;
    BYTE   pt_list_name_col;
    BYTE   pt_list_offline_col;
    BYTE   pt_list_size_col;
    BYTE   pt_list_title_col;
    BYTE   pt_local_win_col;
    BYTE   pt_continue_col;
    BYTE   pt_menu_title_col;
    BYTE   pt_menu_border_col;
    BYTE   pt_menu_text_col;
    BYTE   pt_menu_key_col;
    BYTE   pt_menu_highlight_col;
    BYTE   pt_menu_highkey_col;

    // The caller's terminal, as start-up found it or the line forces it
    BOOL   pt_term_vt;          // VT-class (xterm, PuTTY): DEL is Backspace, form feed does not clear
    BOOL   pt_term_utf8;        // takes UTF-8: code page 437 text is sent translated
    BOOL   pt_term_can_scroll;  // has scroll regions and insert/delete line
    char   pt_term_type[41];    // the name it gave for itself (TELNET TERMINAL-TYPE), "" if none
    // Its window, as TELNET NAWS, the cursor position at row 999, column 999 or the
    // drop file's screen length gave it (80 x 25 when none did); a resize during the
    // call changes them
    BYTE   pt_term_rows;
    BYTE   pt_term_columns;
};
// clang-format on
#pragma pack(pop)

extern tPTControl pt_control;

// The runs that are copied as one block to and from EXITINFO.BBS must stay contiguous.
#define PT_RUN_SIZE(first, last) \
    (offsetof(tPTControl, last) + sizeof(tPTControl::last) - offsetof(tPTControl, first))
static_assert(PT_RUN_SIZE(timelog_busyperhour, timelog_busyperday) == 62);
static_assert(PT_RUN_SIZE(user_attribute, user_flags) == 5);
static_assert(PT_RUN_SIZE(user_flags, user_messages) == 14);
static_assert(PT_RUN_SIZE(user_numcalls, user_last_pwdchange) == 29);
static_assert(PT_RUN_SIZE(user_time_used, user_attrib2) == 6);
static_assert(PT_RUN_SIZE(event_errorlevel, event_force) == 3);
static_assert(PT_RUN_SIZE(user_netmailentered, user_echomailentered) == 2);
static_assert(PT_RUN_SIZE(user_timelimit, user_loginsec) == 6);
static_assert(PT_RUN_SIZE(user_loginsec, user_downlimit) == 16);
static_assert(PT_RUN_SIZE(user_num, user_downlimit) == 8);
static_assert(sizeof(tPTControl::user_combinedrecord) == 200);
static_assert(sizeof(tPTControl::user_combinedrecord) >= 25);
static_assert(PT_RUN_SIZE(user_error_free, user_emsi_session) == 3);
static_assert(PT_RUN_SIZE(user_hold_attr1, user_hold_len) == 3);
static_assert(PT_RUN_SIZE(user_msg_area, user_msg_group) == 15);
#undef PT_RUN_SIZE

// ---- Default lists ------------------------------------------------------------------
// Start-up copies these into the empty entries of the record's tables.
// clang-format off
constexpr const char *kPTDefaultColorNames[kPTNumColorNames] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "YELLOW", "WHITE", "BROWN", "GREY",
    "BRIGHT", "FLASHING",
};
constexpr const char *kPTDefaultCfgText[kPTNumCfgText] = {
    "Node", "BBSDir", "DoorDir", "LogFileName", "DisableLogging", "SundayPagingHours",
    "MondayPagingHours", "TuesdayPagingHours", "WednesdayPagingHours",
    "ThursdayPagingHours", "FridayPagingHours", "SaturdayPagingHours", "MaximumDoorTime",
    "SysopName", "SystemName", "SwappingDisable", "SwappingDir", "SwappingNoEMS",
    "LockedBPS", "SerialPort", "CustomFileName", "CustomFileLine", "InactivityTimeout",
    "PageDuration", "ChatUserColour", "ChatSysopColour", "FileListTitleColour",
    "FileListNameColour", "FileListSizeColour", "FileListDescriptionColour",
    "FileListOfflineColour", "Personality", "NoFossil", "PortAddress", "PortIRQ",
    "ReceiveBuffer", "TransmitBuffer", "PagePromptColour", "LocalMode",
    "PopupMenuTitleColour", "PopupMenuBorderColour", "PopupMenuTextColour",
    "PopupMenuKeyColour", "PopupMenuHighlightColour", "PopupMenuHighKeyColour", "NoFIFO",
    "FIFOTriggerSize", "DisableDTR", "NoDTRDisable", "CallerWait",
};
constexpr const char *kPTDefaultCfgLines[kPTNumCfgLines] = {
    "Ignore", "ComPort", "FossilPort", "ModemBPS", "LocalMode", "UserName",
    "UserFirstName", "UserLastName", "Alias", "HoursLeft", "MinutesLeft", "SecondsLeft",
    "ANSI", "AVATAR", "PagePausing", "ScreenLength", "ScreenClearing", "Security", "City",
    "Node", "SysopName", "SysopFirstName", "SysopLastName", "SystemName", "RIP",
};
// clang-format on
// The standard status line's caller, location and speed (pt_status_line[1]).
constexpr const char kPTStatusCaller[] = "%s of %s at %lu BPS";
// Entries 0 to 4 belong to exit reasons 2 to 6.
constexpr const char *kPTDefaultLogfileMessages[kPTNumLogMessages] = {
    "Carrier lost, exiting door",
    "System operator terminating call, exiting door",
    "User's time limit expired, exiting door",
    "User keyboard inactivity time limit exceeded, exiting door",
    "System operator returning user to BBS, exiting door",
    "Exiting door with errorlevel %d",
    "Invoking operating system shell",
    "Returning from operating system shell",
    "User paging system operator",
    "Entering sysop chat mode",
    "Terminating sysop chat mode",
    "%s entering door",
    "Reason for chat: %s",
    "Exiting door",
};

// ---- Starting and ending --------------------------------------------------------------

// Reads the door's options into the control record. May end the program (help, a
// missing value). A null argv sets pt_error 3 and does nothing else.
void pt_parse_cmd_line(int nArgCount, char *papszArgs[]);
// Brings the kit up; every call after the first returns at once until pt_exit has run.
void pt_init(void);
// Ends the session; ends the program with nExitCode unless pt_noexit is set.
void pt_exit(INT16 nExitCode, BOOL bHangUp);
// The door cannot start after all (after pt_init, before its work): said as start-up's
// own failures are (standard error, the log, a plain line to a caller already on the
// line), and the program ends with the start-up failure's errorlevel.
[[noreturn]] void pt_start_failure(const char *pszMessage);

// The configuration file reader. A door installs it before pt_init:
//     pt_control.pt_config_file = pt_read_config_file;
// It reads the file named with -C, else <program>.cfg beside the program file, else
// <program>.cfg in the current directory (no file: nothing changes). One
// "Keyword value" per line, keywords those of pt_cfg_text in any letter case; a line
// whose first non-blank character is ';' is a comment, and so is the rest of a line
// from a ';' that follows a blank. A line that cannot be used is reported on standard
// error with the file, line number and keyword, and the other lines still apply.
// Keywords it does not know go to pt_config_function when the door set one.
//
// Values: numbers in decimal (PortAddress in hexadecimal), Yes/No (no value is Yes),
// colours in the words of pt_color_names ("bright white on blue"), paging hours as
// "HH:MM HH:MM" (start and end; 24:00 ends at midnight), the serial port as -P takes it
// (COM1 or 0 for COM1). The command line wins over the file where both set the same.
//
// As the pt_config_file hook it reads the file, then brings the kit up (pt_init) and
// applies the settings start-up itself would otherwise fix (inactivity time-out, paging
// hours and duration, the forced sysop and system names).
void pt_read_config_file(void);
// For a door's pt_config_function, which is called with each keyword the reader does not
// know: a line it cannot use is reported as the reader reports its own (the file, the
// line and the keyword; "not a keyword:" with the keyword as the value names no keyword
// twice). The value readers report a value they cannot take and leave the setting then.
void pt_config_report(const char *pszWhat, const char *pszValue);
BOOL pt_config_flag(const char *pszValue, BOOL *pbValue);       // Yes or No
BOOL pt_config_colour(const char *pszValue, BYTE *pbtColour);   // "bright white on blue"
// A whole decimal number from lMin to lMax.
BOOL pt_config_number(const char *pszValue, long lMin, long lMax, long *plValue);

// The log file: one line per event of a call, appended to pt_logfile_name. A door turns
// it on by installing it before pt_init:
//     pt_control.pt_logfile = pt_logfile_open;
// (the configuration file reader installs it when its file names a LogFileName).
// pt_logfile_disable keeps it off. Lines are "YYYY-MM-DD HH:MM:SS <program> node <n>:
// <text>" with the texts of pt_logfile_messages; the file is opened for each line and
// closed again, so the sysop may move it aside at any time. It only ever grows by
// appending: rotating it is the sysop's.
//
// Start-up's log hook: installs the kit's log writers and logs "<caller> entering door".
void pt_logfile_open(void);
// One line of the door's own in the log, when the log is open. The text is written as
// it stands (no format codes).
void pt_logfile_write(const char *pszText);
// TRUE between pt_logfile_open and the end of the session.
BOOL pt_logfile_is_open(void);

// ---- Time -----------------------------------------------------------------------------
typedef DWORD tPTMilliSec;
inline constexpr tPTMilliSec kPTNoTimeout = 0xFFFFFFFFUL;

// Waits the given milliseconds giving up time slices (0: gives up one).
void pt_sleep(tPTMilliSec Duration);

// ---- The kernel, chat and paging ------------------------------------------------------
// Takes the caller's and the sysop's keys into the input queue and looks after carrier,
// time, inactivity and the status line. The output operations run it once a quarter of
// a second has passed since the last run, the input waits while they wait; a door's own
// long loop calls it.
void pt_kernel(void);
// Called by a door's kernel hook (pt_ker_exec) at each run: the waits end within
// Duration for the hook's next run (kPTNoTimeout: none is due). A hook that never calls
// it runs at the kernel's 250 ms pace.
void pt_kernel_hook_wake_within(tPTMilliSec Duration);
// Selects status-line page 0 to 7 of the personality, or 8 for none.
void pt_set_statusline(INT16 nPage);
void pt_chat(void);
void pt_page(void);

// The kit's two status-line personalities, for pt_default_personality.
void pdef_portico(BYTE btOperation);
void pdef_ra(BYTE btOperation);

// ---- Colours --------------------------------------------------------------------------
// A colour attribute is the PC text attribute in the low byte of a signed 16-bit value:
// bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink; -1 is no colour.
// clang-format off
enum : BYTE {
    kPTColorBlack   = 0,
    kPTColorBlue    = 1,
    kPTColorGreen   = 2,
    kPTColorCyan    = 3,
    kPTColorRed     = 4,
    kPTColorMagenta = 5,
    kPTColorBrown   = 6,
    kPTColorWhite   = 7,
    kPTColorBright  = 0x08,
    kPTColorBlink   = 0x80,
};
// clang-format on
constexpr INT16 kPTNoColor = -1;
constexpr BYTE PTMakeAttrib(BYTE btForeground, BYTE btBackground)
{
    return static_cast<BYTE>((btForeground & 0x0F) | ((btBackground & 0x0F) << 4));
}

// ---- Output to the caller and the sysop's screen ----------------------------------------
void pt_disp(const char *pchBuffer, INT16 nSize, BOOL bLocalEcho);
void pt_disp_str(const char *pszToDisplay);
void pt_putch(char chToDisplay);
void pt_repeat(char chValue, BYTE btTimes);
void pt_clr_scr(void);
void pt_set_color(INT16 nForeground, INT16 nBackground);
void pt_set_attrib(INT16 nColor);
void pt_printf(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
// A colour in words ("bright yellow on blue") as a colour attribute.
BYTE pt_color_config(const char *pszColorDesc);
void pt_clr_line(void);
void pt_set_cursor(INT16 nRow, INT16 nColumn);
void pt_get_cursor(INT16 *pnRow, INT16 *pnColumn);
// The rows both screens have: the caller's window's (pt_term_rows), 25 at least. The
// sysop's last two are the status line's, so a door's full screen ends two above.
BYTE pt_screen_rows(void);

// Screen blocks. A saved screen: cursor column, cursor row, attribute, row count, then
// the rows' cells (80 columns, character then attribute).
constexpr int kPTSavedScreenHeader = 4;
constexpr int kPTSavedScreenSize = kPTSavedScreenHeader + 255 * 160;

BOOL pt_gettext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, void *pBlock);
BOOL pt_puttext(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, const void *pBlock);
// nDistance > 0 moves the contents up; flag bit 0 leaves the uncovered rows as they are.
BOOL pt_scroll(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom, INT16 nDistance,
               WORD nFlags);
BOOL pt_save_screen(void *pBuffer);
BOOL pt_restore_screen(const void *pBuffer);

// Windows on both screens. Heap block: the four corners, then the cells the window
// covers (w x h x 2 bytes).
struct tPTWindowRecord {
    BYTE btLeft;
    BYTE btTop;
    BYTE btRight;
    BYTE btBottom;
};

tPTWindowRecord *pt_window_create(INT16 nLeft, INT16 nTop, INT16 nRight, INT16 nBottom,
                                  const char *pszTitle, BYTE btBorderCol, BYTE btTitleCol,
                                  BYTE btInsideCol, INT16 nReserved);
BOOL pt_window_remove(tPTWindowRecord *pWindow);

// Tells the caller and the sysop something they must see: the text (one line, cut to 76
// characters) and pt_press_key in a window across the middle of the screen, until Enter
// or Escape; then what the window covered and the colour are put back.
void pt_show_notice(const char *pszText);

// ---- The caller's line ----------------------------------------------------------------
BOOL pt_carrier(void);
void pt_set_dtr(BOOL bHigh);

// ---- Input ----------------------------------------------------------------------------
enum : INT16 {
    kPTEventCharacter = 0,
    kPTEventExtendedKey = 1,
};

#pragma pack(push, 1)
struct tPTInputEvent {
    INT16 nType;    // kPTEventCharacter or kPTEventExtendedKey
    BOOL bRemote;   // from the caller's line rather than the sysop's keyboard
    BYTE chCode;    // the character, or the scan code of an extended key
};
#pragma pack(pop)

// PC scan codes of the extended keys that pt_get_input delivers.
// clang-format off
enum : BYTE {
    kPTKeyF1       = 0x3B,
    kPTKeyF2       = 0x3C,
    kPTKeyF3       = 0x3D,
    kPTKeyF4       = 0x3E,
    kPTKeyF5       = 0x3F,
    kPTKeyF6       = 0x40,
    kPTKeyF7       = 0x41,
    kPTKeyF8       = 0x42,
    kPTKeyF9       = 0x43,
    kPTKeyF10      = 0x44,
    kPTKeyHome     = 0x47,
    kPTKeyUp       = 0x48,
    kPTKeyPageUp   = 0x49,
    kPTKeyLeft     = 0x4B,
    kPTKeyRight    = 0x4D,
    kPTKeyEnd      = 0x4F,
    kPTKeyDown     = 0x50,
    kPTKeyPageDown = 0x51,
    kPTKeyInsert   = 0x52,
    kPTKeyDelete   = 0x53,
    kPTKeyF11      = 0x85,
    kPTKeyF12      = 0x86,
};
// clang-format on

// Flags of pt_get_input.
enum : WORD {
    kPTGetInRaw = 1,             // hand out every queued event unchanged
    kPTGetInNoControlKeys = 2,   // Ctrl-E, Ctrl-X, Ctrl-S, Ctrl-D, Ctrl-G, Ctrl-V stay characters
};

// An ESC followed within the latency by a letter or digit (not one of the table's own
// ESC-letter keys) is that key with Alt: an extended key with the PC's Alt scan code.
BOOL pt_get_input(tPTInputEvent *pInputEvent, tPTMilliSec TimeToWait, WORD wFlags);
// Keys, undecoded: the next character of the input queue.
char pt_get_key(BOOL bWait);
void pt_input_str(char *pszInput, INT16 nMaxLength, BYTE btMinValue, BYTE btMaxValue);
char pt_get_answer(const char *pszAnswers);
void pt_clear_keybuffer(void);

// ---- Display files and hot-key menus --------------------------------------------------

// Shows pszToDisplay, which may hold ANSI escape sequences, AVATAR codes and the
// RemoteAccess ^A, ^F and ^K codes, on the local screen as a terminal would; with
// bRemoteEcho also sends it to the caller. A sequence may be split across calls.
void pt_disp_emu(const char *pszToDisplay, BOOL bRemoteEcho);
// Interprets one character and sends it to the caller.
void pt_emulate(char chToEmulate);

// Shows a display file to the caller and the sysop. A name without an extension is a
// base name: NAME.RIP, .AVT, .ANS and .ASC are tried in that order, each only when the
// caller's terminal takes it (.ASC always); a RIP caller's sysop sees the best other
// version. A name with an extension is opened as it is. The display pauses at each
// screenful (pt_page_pausing, user_screen_length) and the caller may pause or stop it
// with the list keys. TRUE when a file was shown; FALSE with pt_error 3 for a null name,
// 4 when no file could be opened.
BOOL pt_send_file(const char *pszFileName);
// Shows a display file as a menu: a key of pszHotKeys (letter case ignored) ends the
// display at once and is returned as the string writes it. When the display ends
// without one, bWait waits for one of them; else 0. 0 also when the file cannot be
// shown, or with pt_error 3 for a null hot-key string.
char pt_hotkey_menu(const char *pszFileName, const char *pszHotKeys, BOOL bWait);

// ---- The multi-line editor ------------------------------------------------------------

// How line breaks are written and whether words wrap.
// clang-format off
enum tPTEditTextFormat : INT16 {
    FORMAT_PARAGRAPH_BREAKS = 0,
    FORMAT_LINE_BREAKS      = 1,
    FORMAT_FTSC_MESSAGE     = 2,
    FORMAT_NO_WORDWRAP      = 3,
};
// clang-format on

// What the menu callback asks the editor to do.
enum tPTEditMenuResult : INT16 {
    EDIT_MENU_DO_NOTHING = 0,
    EDIT_MENU_EXIT_EDITOR = 1,
};

// Option bits of dwEditFlags: the commands a door switches on (keys that are off are
// ignored, as every other control character is).
enum : DWORD {
    EDIT_FLAG_FIND = 0x0001,         // Ctrl-F find, Ctrl-N find again, Ctrl-R replace
    EDIT_FLAG_UNDO = 0x0002,         // Ctrl-U undo, Ctrl-O redo
    EDIT_FLAG_CHARACTERS = 0x0004,   // Ctrl-P: any code page 437 character from a window
};

struct tPTEditState;   // the editor at work, handed to the door's callbacks

// The menu callback's argument is the editor that called it (a tPTEditState), for the
// pt_edit_ operations below.
typedef tPTEditMenuResult (*tPTEditMenuProc)(void *pEditor);
// A key the editor has no use for itself (a control character or an extended key it does
// not take), offered to the door; EDIT_MENU_EXIT_EDITOR ends the editor.
typedef tPTEditMenuResult (*tPTEditKeyProc)(tPTEditState *pEditor, const tPTInputEvent *pEvent);
// Called once the text is on the screen, before the first key is read.
typedef void (*tPTEditStartProc)(tPTEditState *pEditor);
// Takes the run time's own reallocation function; the editor never asks for more
// than 65,535 bytes.
typedef void *(*tPTEditReallocProc)(void *pOriginalBuffer, size_t unNewSize);

struct tPTEditOptions {
    INT16 nAreaLeft;     // 1-based screen column; 0 means 1
    INT16 nAreaTop;      // 0 means 1
    INT16 nAreaRight;    // inclusive; 0 means 80
    INT16 nAreaBottom;   // inclusive; 0 means two rows above the screen's last (23)
    tPTEditTextFormat TextFormat;
    tPTEditMenuProc pfMenuCallback;       // Escape and Ctrl-Z; null ends the editor at once
    tPTEditReallocProc pfBufferRealloc;   // null: the text can never grow
    DWORD dwEditFlags;
    char *pszFinalBuffer;               // written on return
    WORD unFinalBufferSize;             // written on return: the size passed in
    tPTEditKeyProc pfKeyCallback;       // null: such keys are dropped
    tPTEditStartProc pfStartCallback;   // null: none
    INT16 nPromptRow;                   // where the editor asks ("Find:"); 0: the area's last row
    // The caller's window was resized: the door draws what it keeps around
    // the area again (the screen is the door's to clear); the editor then draws the area,
    // which reaches the new text rows' last one if it reached the old one. Null: none.
    tPTEditStartProc pfRedrawCallback;
};

// Returns 1 when the user ended the editor, 0 on failure (pt_control.pt_error set).
INT16 pt_multiline_edit(char *pszBufferToEdit, WORD unBufferSize, tPTEditOptions *pEditOptions);

// For the door's callbacks, while the editor runs.
enum : INT16 {
    EDIT_INSERTED = 0,
    EDIT_NO_ROOM = 1,   // the text cannot take them: the caller is told, nothing changes
    EDIT_FAILED = 2,    // the editor cannot go on: end it
};
// Inserts whole lines at the cursor, each a line of its own, as one change: pszLines
// holds them separated by '\n'. At the start of a paragraph they go before it and the
// cursor stays at its start; elsewhere they go after the cursor's paragraph and the
// cursor ends at the end of the last one, so lines inserted one after the other keep
// their order.
INT16 pt_edit_insert_lines(tPTEditState *pEditor, const char *pszLines);
// Keeps the editor to the area's rows down to screen row nBottom, so that a window can
// cover the rest while the text above it follows the cursor; 0 gives it the whole area
// again and draws what changed in the rows it gets back (against what they showed when
// they were taken away, which is what a window that covered them puts back).
void pt_edit_limit_area(tPTEditState *pEditor, INT16 nBottom);
// Everything the door changes between these two (with undo on: EDIT_FLAG_UNDO) is one
// step that Ctrl-U undoes at once; they nest.
void pt_edit_begin_change(tPTEditState *pEditor);
void pt_edit_end_change(tPTEditState *pEditor);
// Replaces dwRemove characters of the text at offset dwAt with pszInsert, as one change:
// the paragraph is wrapped again as typing would wrap it, the cursor ends after the new
// text and what changed is drawn; with undo on it is one step. The one way a door's
// callback changes words of the text (a spelling corrected). Results as
// pt_edit_insert_lines.
INT16 pt_edit_replace(tPTEditState *pEditor, DWORD dwAt, DWORD dwRemove, const char *pszInsert);
// Puts the cursor at text offset dwAt, brought into view, and draws the unLength
// characters from there again (those on the cursor's line) in nColor; with kPTNoColor in
// the colour set now, as the editor draws its text, which takes a mark away. The text is
// drawn in the colour set now, which is set again afterwards.
void pt_edit_mark(tPTEditState *pEditor, DWORD dwAt, WORD unLength, INT16 nColor);
// The text as it stands now (the block moves as the text grows).
const char *pt_edit_text(const tPTEditState *pEditor);

// ---- List windows ---------------------------------------------------------------------
// A list of text items, one a row, in a window across part of the screen, on both
// screens. The caller moves a highlight with Up, Down, PgUp, PgDn, Home and End, and
// (where the door allows it) marks items with Space (which moves on), A (all) and N
// (none). What Enter, Escape and other keys do is the door's: pt_list_key hands them
// back. The window is a title row and the item rows below it, without side borders, so
// that one across the whole width can scroll on the caller's terminal; moving the
// highlight draws only the rows that change. The record keeps the highlight and the
// marks between openings.

// The text of item dwItem and its length (it need not end in a NUL). Control bytes in
// it are shown as blanks; a row never takes the screen's last column.
typedef const char *(*tPTListItemProc)(void *pContext, DWORD dwItem, size_t *pnLength);

enum tPTListAction : INT16 {
    LIST_NONE = 0,        // the key moved or marked (or did nothing)
    LIST_CHOOSE = 1,      // Enter
    LIST_CLOSE = 2,       // Escape
    LIST_OTHER_KEY = 3,   // a key the list does not take: the door's
};

struct tPTListWindow {
    // Set by the door before pt_list_open.
    INT16 nLeft, nTop, nRight, nBottom;   // the window, its title row at nTop
    const char *pszTitle;
    BYTE btTitleColour;
    BYTE btTextColour;
    BYTE btHighlightColour;
    BYTE btMarkColour;   // marked items
    BOOL bMarking;       // Space, A and N mark items
    DWORD dwItemCount;
    tPTListItemProc pfItem;
    void *pContext;
    // Kept between openings; the door may set them.
    DWORD dwCurrent;               // the highlighted item
    DWORD dwFirstShown;            // the item on the first row
    std::vector<BYTE> abtMarked;   // one entry an item once anything was marked
    // While the window is open: what it covers.
    void *pSavedCells;
};

// Shows the window (what it covers is kept to put back). FALSE when it cannot be shown
// (pt_error: 2 no colour codes, 3 a window off the screen or without rows, 1 no memory).
BOOL pt_list_open(tPTListWindow *pList);
// Puts back what the window covered.
void pt_list_close(tPTListWindow *pList);
// One key for the open window.
tPTListAction pt_list_key(tPTListWindow *pList, const tPTInputEvent *pEvent);
// Waits for keys until one that is not LIST_NONE; *pEvent is that key.
tPTListAction pt_list_run(tPTListWindow *pList, tPTInputEvent *pEvent);
// Moves the highlight to an item (kept in the list), scrolling as little as it can.
void pt_list_move_to(tPTListWindow *pList, DWORD dwItem);
BOOL pt_list_is_marked(const tPTListWindow *pList, DWORD dwItem);
DWORD pt_list_marked_count(const tPTListWindow *pList);
// Marks every item (TRUE) or none, drawing the rows that change.
void pt_list_mark_all(tPTListWindow *pList, BOOL bMarked);
// Rows of items shown (the window's rows below its title).
WORD pt_list_rows(const tPTListWindow *pList);

// ---- Form fields ----------------------------------------------------------------------
// One line of text in a fixed-size field, position by position under a format string,
// left with a result that lets a caller chain fields into a form.

// Flags of pt_edit_str.
// clang-format off
enum : WORD {
    FIELD_NO_DRAW           = 0x0001,  // not drawn at the start; at the end only if converted
    FIELD_NAVIGATION        = 0x0002,  // Up / Shift-Tab: previous field; Down / Tab: next
    FIELD_EDIT_EXISTING     = 0x0004,  // start with the buffer's text, cursor at its end
    FIELD_OVERWRITE_ONLY    = 0x0008,  // no insert mode, no Delete, no Backspace inside
    FIELD_MASKED            = 0x0010,  // typed characters shown as the blank character
    FIELD_ESCAPE_CANCELS    = 0x0020,  // Escape restores the text and cancels
    FIELD_MUST_FILL         = 0x0040,  // left only when every position is filled
    FIELD_AUTO_ACCEPT       = 0x0080,  // accepted as soon as it is full
    FIELD_FIRST_KEY_CLEARS  = 0x0100,  // a character as the first key starts a new text
    FIELD_KEEP_FILL         = 0x0200,  // empty positions keep the blank character at the end
    FIELD_FIXED_LITERALS    = 0x0400,  // literals shown, filled in and skipped by the cursor
    FIELD_EMPTY_IF_LITERALS = 0x0800,  // a text of literals alone becomes ""
    FIELD_EXACT_WIDTH       = 0x1000,  // no blank cell after the field
};
// clang-format on

// How the field was left.
// clang-format off
enum : INT16 {
    FIELD_RESULT_ERROR    = 0,
    FIELD_RESULT_CANCEL   = 1,
    FIELD_RESULT_ACCEPT   = 2,
    FIELD_RESULT_PREVIOUS = 3,
    FIELD_RESULT_NEXT     = 4,
};
// clang-format on

// A field holds at most this many positions.
constexpr int kPTFieldMaxPositions = 80;

// Edits pszInput (at least positions + 1 bytes; NUL-terminated throughout) in place at
// (nRow, nColumn), 1-based. Each format character outside quotes is one position and
// its code (spaces outside quotes are ignored); each character between a pair of ' or "
// is a literal position. btNormalColour is the field's colour after editing,
// btHighlightColour while editing; chBlank is shown in empty positions (and for every
// character with FIELD_MASKED). Returns a FIELD_RESULT_ value; FIELD_RESULT_ERROR with
// pt_error 3 for a null buffer or format, a row or column below 1, or a format of no
// positions or more than 80.
INT16 pt_edit_str(char *pszInput, const char *pszFormat, INT16 nRow, INT16 nColumn,
                  BYTE btNormalColour, BYTE btHighlightColour, char chBlank, WORD wFlags);

// ---- Pop-up menus ---------------------------------------------------------------------
enum : WORD {
    POPUP_ESCAPE_CANCELS = 0x0001,
    POPUP_ARROWS_LEAVE = 0x0002,
    POPUP_STAY_OPEN = 0x0004,
    POPUP_CLOSE_KEPT = 0x0008,
};

// Shows a framed menu of up to 21 items separated by '|' ('^' marks an item's hot key)
// with its top-left corner at (nLeft, nTop), and returns the chosen item's number, 0 for
// Escape or a closed remembered menu, -1 on failure, -2 / -3 for Left / Right.
int pt_popup_menu(const char *pszTitle, const char *pszText, int nLeft, int nTop, int nLevel,
                  WORD uFlags);

// ---- Running other programs -----------------------------------------------------------

// Runs one command line through the command processor (COMSPEC, else COMMAND.COM): TRUE
// if the processor ran, whatever the command's own exit code.
BOOL pt_spawn(const char *pszCommand);
// Runs a program and waits for it (mode 0, the only one), with the local screen, the
// serial port, the caller's time and input looked after. apszArgs[0] is the program's
// own name and is not passed on; apszEnv null passes the door's environment. Returns
// the child's status as DOS function 4Dh gives it (termination kind in the high byte:
// 0 normal, 1 Ctrl-C, 2 critical error, 3 stayed resident; exit code in the low byte),
// or -1 (errno, or pt_error 3 for a bad mode and 1 for no memory).
INT16 pt_spawnvpe(INT16 nMode, const char *pszPath, const char *const apszArgs[],
                  const char *const apszEnv[]);
