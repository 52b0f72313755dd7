// Portico: the door kit's public header. A door program includes this and links
// against libportico.a.
#pragma once

#include <cstddef>

#include "kit/session/pttypes.h"

// ---- Procedure types ----------------------------------------------------------------

// A status-line personality: takes one operation code (0-7 draw a status page, 10-17
// refresh it, 20 initialise, 21 hot key).
typedef void (*PT_PERSONALITY_PROC)(BYTE btOperation);

typedef void (*tPTHookProc)(void);                       // no arguments, no result
typedef void (*tPTTimeMsgProc)(const char *pszMessage);  // kernel's time warning texts
typedef void (*tPTLocalInputProc)(WORD wKey);            // local keys that are no command
// Called by ReadLineOfFile for a keyword that matches no entry of pt_cfg_text. Both strings point
// into the reader's line buffer, which the next line overwrites, so a hook that needs them later
// has to copy them. A keyword standing alone comes with an empty value, not a null one.
typedef void (*tPTConfigKeywordProc)(const char *pszKeyword, const char *pszValue);

// ---- Values of pt_info_type ---------------------------------------------------------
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
    // ReadCustomFile stores this after each defined line of the custom drop file has been read; a
    // file that ends early returns before the store.
    INFO_CUSTOM_FILE        = 9,
    INFO_DOOR_SYS_LONG      = 10,
    INFO_EXITINFO_RA2       = 11,
    INFO_TRIBBS_SYS         = 12,
    INFO_DOOR32_SYS         = 13,   // read only: BBSes do not read it back
    INFO_NONE               = 100,
};

// ---- Bits of pt_disable -------------------------------------------------------------
enum : WORD {
    // Also keeps ReadCustomFile from opening a custom drop file, even when the configuration names
    // one and describes its lines.
    PT_NO_DROP_FILE      = 0x0001,
    PT_NO_CARRIER_CHECK  = 0x0002,
    PT_NO_TIME_LIMIT     = 0x0004,
    PT_FORCED_BPS_ALWAYS = 0x0008,
    PT_NO_SPEED_SETTING  = 0x0010,
    PT_NO_LOCAL_INPUT    = 0x0020,
    PT_NO_LOCAL_KEYBOARD = 0x0040,
    PT_NO_NAME_PROMPT    = 0x0100,
};

// Sizes of the record's tables.
constexpr int kPTNumColorNames     = 12;
constexpr int kPTNumCfgText        = 49;
constexpr int kPTNumCfgLines       = 25;
constexpr int kPTNumLogMessages    = 14;
// 32 characters and the terminator. ParseColour collects each word in a buffer of this size, so a
// longer word is cut to 32 characters before it is compared.
constexpr int kPTCfgEntryLength    = 33;
constexpr int kPTMaxHotKeys        = 16;

// ---- The control record -------------------------------------------------------------
// Byte-packed: several runs of members are copied as one block to and from the binary
// EXITINFO.BBS records, so the order and the widths below are part of the file format.
#pragma pack(push, 1)
struct tPTControl {
    // Serial port and drop-file location
    char   info_path[kPTMaxPath];
    // For a custom drop file this starts at 0 and becomes 38400 when the call has a port but the
    // file has no ModemBPS line. A ModemBPS line of 0 stays 0.
    DWORD  baud;
    DWORD  pt_connect_speed;
    // 0 means not chosen yet, which is what lets the PortAddress keyword fill it. The address is
    // stored through WORD, so one above 7FFFh reads as negative here (FFFFh is -1) and has to go
    // back through WORD before use.
    INT16  pt_com_address;
    // 0 means not chosen yet; the PortIRQ keyword takes 1 to 15 and leaves a value that is already
    // set alone.
    BYTE   pt_com_irq;
    BYTE   pt_com_method;
    BYTE   pt_com_flow_control;
    // The ReceiveBuffer keyword replaces whatever is here with its 1 to 65535, unlike the address
    // and IRQ keywords, which give way to a value already set.
    WORD   pt_com_rx_buf;
    WORD   pt_com_tx_buf;
    BYTE   pt_com_fifo_trigger;
    BOOL   pt_com_no_fifo;
    BOOL   pt_no_fossil;
    // Counted from 0, so COM1 is 0 and COM2 is 1. A custom drop file sets -1 for a local session.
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
    // Bit 02h is the screen clearing setting: the ScreenClearing line of a custom drop file sets
    // or clears it and keeps the other seven bits.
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
    // Two copied runs overlap from here to user_last_pwdchange, so a change in these 5 bytes
    // affects both: six DWORDs and the 5 bytes make 29, and the 5 bytes with user_attrib2 make 6.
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
    // In minutes. Hours and seconds from a custom drop file are converted and held to 0 to 32767
    // first, because a larger count does not fit an INT16.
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
    // PTComSeqRecord reads this on each call: when nonzero, ^V and ^Y begin codes whose parameter
    // bytes it follows; when zero, it takes them for plain characters.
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
    // While this is 0 the Node keyword may set wPTNodeNumber. With another value here the
    // keyword's number is checked but not used.
    WORD   pt_node;
    BYTE   pt_ra_info;
    BOOL   pt_always_clear;
    // The LocalMode keyword can set this but not clear it. When it is set, ReadCustomFile returns
    // before it opens the file.
    BOOL   pt_force_local;
    BOOL   pt_chat_active;
    INT8   pt_current_statusline;
    INT16  pt_error;
    BYTE   pt_last_input;
    BOOL   pt_logfile_disable;
    char   pt_logfile_name[80];
    // 0 means that no limit has been set, and only then does the MaximumDoorTime keyword (0 to
    // 1440) store its number.
    WORD   pt_maxtime;
    INT16  pt_maxtime_deduction;
    INT8   pt_okaytopage;
    // Minutes after midnight, like pt_pageendmin. When the configuration gives hours for the
    // current weekday, both are replaced after pt_init: "08:00 22:00" gives 480 and 1320, and an
    // end of 24:00 gives 1440.
    INT16  pt_pagestartmin;
    INT16  pt_pageendmin;
    BOOL   pt_page_pausing;
    INT16  pt_page_statusline;
    BOOL   pt_user_keyboard_on;
    BOOL   pt_update_status_now;
    INT16  pt_cur_attrib;
    BYTE   pt_box_chars[8];     // box-drawing characters of code page 437
    // The words the reader looks for, matched without regard to case. Position decides the
    // meaning, not spelling, so a door may rename a keyword by changing its entry but must not
    // move entries about.
    char   pt_cfg_text[kPTNumCfgText][kPTCfgEntryLength];
    char   pt_cfg_lines[kPTNumCfgLines][kPTCfgEntryLength];
    tPTHookProc pt_config_file;
    // Null or empty makes the reader look for a .cfg file named after the program. A name given
    // here is used as it stands, and failure to open it is reported, while a missing default file
    // is passed over in silence.
    const char *pt_config_filename;
    tPTConfigKeywordProc pt_config_function;
    INT8   pt_color_char;
    INT8   pt_color_delimiter;
    // The words ParseColour knows, matched without regard to case. ON is accepted beside them, but
    // ON alone is refused because it names no colour.
    char   pt_color_names[kPTNumColorNames][kPTCfgEntryLength];
    BOOL   pt_clear_on_exit;
    PT_PERSONALITY_PROC pt_default_personality;
    BOOL   pt_default_rip_win;
    WORD   pt_disable;
    // Holds up to 39 characters from the DisableDTR keyword. NoDTRDisable empties it after
    // pt_init, whichever of the two comes first in the file.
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
    // If this is still null after the configuration was read and a LogFileName line was seen, the
    // reader stores pt_logfile_open here before it calls pt_init. A hook the door has set is kept.
    tPTHookProc pt_logfile;
    // Some entries are printf formats: in the default list, entry 5 takes an int and entries 11
    // and 12 a string. A replacement text has to keep the same conversion.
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
    // Entry 1 is a format for two strings and an unsigned long, as kPTStatusCaller shows; a text
    // put in its place must keep those conversions in that order.
    const char *pt_status_line[3];
    const char *pt_sysop_next;
    const char *pt_time_left;
    const char *pt_time_warning;
    const char *pt_want_chat;
    const char *pt_cmd_line_help;
    const char *pt_text_full;   // told once when the editor's text can take no more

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
};
#pragma pack(pop)

extern tPTControl pt_control;

// The runs that are copied as one block to and from EXITINFO.BBS must stay contiguous.
#define PT_RUN_SIZE(first, last) \
    (offsetof(tPTControl, last) + sizeof(tPTControl::last) - offsetof(tPTControl, first))
// Packing leaves no gaps, so a member added, widened or moved inside a run changes its sum and
// stops the build. Here 24 hourly and 7 daily INT16 counts give 48 + 14 = 62.
static_assert(PT_RUN_SIZE(timelog_busyperhour, timelog_busyperday) == 62);
static_assert(PT_RUN_SIZE(user_attribute, user_flags) == 5);
static_assert(PT_RUN_SIZE(user_flags, user_messages) == 14);
static_assert(PT_RUN_SIZE(user_numcalls, user_last_pwdchange) == 29);
static_assert(PT_RUN_SIZE(user_time_used, user_attrib2) == 6);
static_assert(PT_RUN_SIZE(event_errorlevel, event_force) == 3);
static_assert(PT_RUN_SIZE(user_netmailentered, user_echomailentered) == 2);
static_assert(PT_RUN_SIZE(user_timelimit, user_loginsec) == 6);
// Two INT32 and four two-byte members, 8 + 8 = 16. The run from user_num asserted next is the
// second half of this one.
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
constexpr const char *kPTDefaultColorNames[kPTNumColorNames] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "YELLOW", "WHITE", "BROWN", "GREY",
    "BRIGHT", "FLASHING",
};
// The reader passes the index of a matched entry to Apply. The seven paging entries must stay
// together from Sunday to Saturday, since the day is found by subtracting Sunday's index, 5:
// Wednesday, entry 8, is day 3.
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
    "FIFOTriggerSize", "DisableDTR", "NoDTRDisable",
};
// Same order as tCfgLineType, whose values TakeCustomValue switches on: MinutesLeft is entry 10
// and kLineMinutesLeft is 10.
constexpr const char *kPTDefaultCfgLines[kPTNumCfgLines] = {
    "Ignore", "ComPort", "FossilPort", "ModemBPS", "LocalMode", "UserName",
    "UserFirstName", "UserLastName", "Alias", "HoursLeft", "MinutesLeft", "SecondsLeft",
    "ANSI", "AVATAR", "PagePausing", "ScreenLength", "ScreenClearing", "Security", "City",
    "Node", "SysopName", "SysopFirstName", "SysopLastName", "SystemName", "RIP",
};
// The standard status line's caller, speed and location (pt_status_line[1]).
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

// ---- Public operations, by module ---------------------------------------------------
#include "kit/session/ptinex.h"
#include "kit/session/ptcmdln.h"
#include "kit/session/ptdropf.h"
#include "kit/session/ptexinfo.h"
#include "kit/session/ptsys.h"
#include "kit/session/ptcfgfile.h"
#include "kit/session/ptlog.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptutil.h"
#include "kit/serial/ptcom.h"
#include "kit/screen/ptscrn.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptgraph.h"
#include "kit/terminal/ptprntf.h"
#include "kit/terminal/ptgetin.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptwin.h"
#include "kit/widgets/ptedit.h"
#include "kit/widgets/ptedstr.h"
#include "kit/widgets/ptpopup.h"
#include "kit/emulation/ptemu.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptra.h"
#include "kit/spawn/ptspawn.h"
