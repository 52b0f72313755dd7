/*
 * Runs a door session inside the test process and records what the kit does. The start functions
 * share Prepare, which must come before pt_init because it sets the directory, clock, keyboard,
 * screen and hooks that start-up runs with, and Finish, which follows it. The recorded exits,
 * messages and personality calls sit in globals that the next start clears, and vpc_kernel_stop
 * closes the session and leaves its directory.
 */
#include "support/vpc_kernel.h"

#include <cstdlib>
#include <ctime>

#include <cstdio>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/personality/ptstand.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "support/vpc_session.h"

namespace {

VpcKernelExit g_exit;
std::vector<std::string> g_messages;
std::vector<int> g_calls;
int64_t g_wall;

// A test whose kit wait never ends (no input queued for it) stops here instead of
// hanging: the idle call is where every such wait passes.
uint64_t g_idle_calls;
void Watchdog()
{
    if (++g_idle_calls > 20000000) {
        std::fprintf(stderr, "the kit waited for input that no test supplied\n");
        std::abort();
    }
}

// Installed as pfLogClose, so an exit is noticed when the kit calls its log-closing hook.
void RecordExit(INT16 nErrorLevel)
{
    ++g_exit.calls;
    g_exit.code = nErrorLevel;
}

void RecordMessage(const char *pszText)
{
    g_messages.emplace_back(pszText);
}

void Prepare(PT_PERSONALITY_PROC personality, int64_t seconds)
{
    setenv("TZ", "UTC", 1);
    tzset();
    session_enter_dir();
    // These clock calls must follow session_enter_dir, which sets a wall time and a 55 ms idle
    // step of its own; they replace both.
    g_wall = kVpcKernelMidnight + seconds;
    pc_clock_use_virtual(g_wall);
    pc_clock_set_idle_step_ms(1);
    pc_keyboard_reset();
    g_idle_calls = 0;
    pc_idle_add_hook(Watchdog);
    pc_video_reset();
    g_exit = {};
    g_messages.clear();
    g_calls.clear();
    pt_control.pt_default_personality = personality;
    pt_control.pt_nocopyright = TRUE;
    pt_control.pt_noexit = TRUE;
    pfLogClose = RecordExit;
}

// Runs after pt_init, so the limit of 60 replaces whatever start-up left there, including a value
// taken from a drop file.
void Finish()
{
    pt_control.pt_time_msg_func = RecordMessage;
    pt_control.user_timelimit = 60;
}

}   // namespace

void vpc_kernel_start_local(PT_PERSONALITY_PROC personality, int64_t seconds)
{
    Prepare(personality, seconds);
    pt_control.pt_force_local = TRUE;
    pt_control.pt_disable |= PT_NO_NAME_PROMPT;
    pt_init();
    Finish();
}

void vpc_kernel_start_remote(VLine *line, PT_PERSONALITY_PROC personality, int64_t seconds)
{
    Prepare(personality, seconds);
    vline_attach(line, 0);
    SessionArgs args({"-B", "38400", "-P", "COM1"});
    pt_parse_cmd_line(args.argc(), args.data());
    pt_init();
    Finish();
    // Drops what start-up sent, so a test sees just the bytes its own steps produce.
    line->sent.clear();
}

void vpc_kernel_start_dropfile(PT_PERSONALITY_PROC personality, const std::string &name,
                               const std::vector<std::string> &lines, int64_t seconds)
{
    Prepare(personality, seconds);
    pt_control.pt_disable |= PT_NO_NAME_PROMPT;
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    // The file has to be on disk before pt_init looks for it. A plain name lands in the session's
    // directory, which Prepare made current.
    if (FILE *pf = std::fopen(name.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), pf);
        std::fclose(pf);
    }
    pt_init();
    Finish();
}

void vpc_kernel_stop(void)
{
    if (bPTInitialized) {
        // Unhooked first, so that this closing exit is not added to the recorded ones. With
        // pt_noexit set in Prepare, pt_exit returns and the directory can still be removed.
        pfLogClose = nullptr;
        pt_exit(0, FALSE);
    }
    session_leave_dir();
}

const VpcKernelExit &vpc_kernel_exit(void)
{
    return g_exit;
}

const std::vector<std::string> &vpc_kernel_messages(void)
{
    return g_messages;
}

void vpc_kernel_advance_seconds(int seconds)
{
    pc_clock_advance_ms((uint64_t)seconds * 1000u);
}

void vpc_kernel_set_time_of_day(int hour, int minute)
{
    // From the default start at 12:00, a call for 13:30 gives midnight + 48600 and so an advance
    // of 5400 seconds. A time at or before the present one changes nothing.
    int64_t target = kVpcKernelMidnight + hour * 3600 + minute * 60;
    int64_t now = pc_clock_unix_time();
    if (target > now)
        pc_clock_advance_ms((uint64_t)(target - now) * 1000u);
}

void vpc_kernel_key(uint16_t code, uint8_t shift)
{
    pc_keyboard_push(code, shift);
}

std::string vpc_kernel_take_events(void)
{
    std::string text;
    while (PTInQueueWaiting(hPTInputQueue)) {
        tPTInputEvent Event;
        PTInQueueGetNextEvent(hPTInputQueue, &Event, 0);
        // The event type is not kept: a local character H and a local extended key with code 48h
        // both read "LH".
        text += Event.bRemote ? 'R' : 'L';
        text += (char)Event.chCode;
    }
    return text;
}

void vpc_kernel_queue(const std::string &bytes, bool remote)
{
    for (char ch : bytes) {
        tPTInputEvent Event{kPTEventCharacter, (BOOL)(remote ? TRUE : FALSE), (BYTE)ch};
        PTInQueueAddEvent(hPTInputQueue, &Event);
    }
}

void vpc_kernel_recording_personality(BYTE btOperation)
{
    g_calls.push_back(btOperation);
    if (btOperation == kPersonalityInitialize)
        pdef_portico(btOperation);
}

std::vector<int> &vpc_kernel_personality_calls(void)
{
    return g_calls;
}

int vpc_kernel_count_calls(int operation)
{
    int n = 0;
    for (int op : g_calls)
        n += op == operation;
    return n;
}
