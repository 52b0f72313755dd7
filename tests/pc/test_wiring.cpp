// The PC's interfaces to its host: what start-up plugs in, and twins plugged in the same
// way in its place (a clock, a system that fails, a console, a line maker).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dosfile.h"
#include "pc/idle.h"
#include "pc/keyboard.h"
#include "pc/line.h"
#include "pc/system.h"
#include "pc/video.h"
#include "support/vpc_plat.h"

namespace {

TEST(Wiring, TheHostIsPluggedIntoEveryInterfaceAtStart)
{
    EXPECT_NE(pc_clock_plugged(), nullptr);
    EXPECT_NE(pc_idle_plugged(), nullptr);
    EXPECT_NE(pc_console_plugged(), nullptr);
    EXPECT_NE(pc_line_plugged_maker(), nullptr);
    EXPECT_NE(pc_sys_plugged(), nullptr);
}

TEST(Wiring, TheVirtualClockIsPluggedInPlaceOfTheHostsAndGivesItBack)
{
    const pc_clock_source* host = pc_clock_plugged();
    const uint64_t ms = pc_clock_ms();
    pc_clock_use_virtual(1741003200);
    EXPECT_NE(pc_clock_plugged(), host);
    EXPECT_EQ(pc_clock_ms(), 0u);
    EXPECT_EQ(pc_clock_unix_time(), 1741003200);
    pc_clock_use_virtual(1741003300);   // a second time still gives back the host's
    pc_clock_use_real();
    EXPECT_EQ(pc_clock_plugged(), host);
    EXPECT_GE(pc_clock_ms(), ms);   // counted from program start, not from now
}

// A clock of the test's own: milliseconds it is told, local time one fixed date.
uint64_t g_twin_ms = 0;
uint64_t twin_ms(void) { return g_twin_ms; }
int64_t twin_unix_time(void) { return 1000000000 + int64_t(g_twin_ms / 1000); }
int64_t twin_unix_ms(void) { return 1000000000000 + int64_t(g_twin_ms); }
bool twin_local(int64_t, pc_dos_datetime* out)
{
    *out = pc_dos_datetime{2001, 9, 9, 0, 1, 46, 40, 0};
    return true;
}
int64_t twin_make(const pc_dos_datetime*) { return 42; }
constexpr pc_clock_source kTwinClock = {twin_ms, twin_unix_time, twin_unix_ms, twin_local,
                                        twin_make};

TEST(Wiring, APluggedClockDrivesTheTicksFromWhenItWasPluggedAndTheDate)
{
    g_twin_ms = 5000;
    pc_clock_plug(&kTwinClock);
    EXPECT_EQ(pc_bios_tick_count(), 0u);
    g_twin_ms += 1000;
    EXPECT_EQ(pc_clock_ms(), 1000u);
    EXPECT_EQ(pc_bios_tick_count(), 18u);
    EXPECT_EQ(pc_clock_unix_time(), 1000000006);
    const pc_dos_datetime now = pc_dos_get_datetime();
    EXPECT_EQ(now.year, 2001);
    EXPECT_EQ(now.minute, 46);
    EXPECT_EQ(now.hundredths, 0);   // 1000 ms: a whole second
    EXPECT_EQ(pc_clock_make_time(&now), 42);
}

// The host's system with faults put in: a write that finds the disk full, an open that
// is refused.
class WiringSystem : public VpcPlatTest {
protected:
    void SetUp() override
    {
        VpcPlatTest::SetUp();
        host_ = pc_sys_plugged();
        faulty_ = *host_;
        pc_sys_plug(&faulty_);
    }
    void TearDown() override
    {
        pc_sys_plug(host_);
        VpcPlatTest::TearDown();
    }
    const pc_system* host_ = nullptr;
    pc_system faulty_{};
};

TEST_F(WiringSystem, TheDosServicesGoThroughThePluggedSystem)
{
    uint16_t handle = 0;
    ASSERT_EQ(pc_dos_create("FULL.TXT", 0, &handle), kPcDosOk);
    faulty_.write = [](int, const void*, size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    uint16_t done = 0;
    EXPECT_EQ(pc_dos_write(handle, "abc", 3, &done), kPcDosAccessDenied);
    EXPECT_EQ(pc_dos_close(handle), kPcDosOk);

    faulty_.open = [](const std::string&, unsigned) -> int {
        errno = ENOENT;
        return -1;
    };
    EXPECT_EQ(pc_dos_open("FULL.TXT", 0, &handle), kPcDosFileNotFound);
    EXPECT_TRUE(Exists("FULL.TXT"));   // the host's file is there; the twin said no
}

// A console of the test's own, which keeps what it was handed.
struct TwinConsole {
    const pc_console_screen* screen = nullptr;
    int opens = 0;
    int closes = 0;
    int bells = 0;
};
TwinConsole g_console;

void twin_bell(void) { ++g_console.bells; }

constexpr pc_console kTwinConsole = {
    [](const pc_console_screen* screen) { g_console.screen = screen; },
    [] {
        ++g_console.opens;
        g_console.screen->set_bell_hook(twin_bell);
        return true;
    },
    [] { ++g_console.closes; },
    [] { return g_console.opens > g_console.closes; },
    [] {},
    nullptr,
};

TEST(Wiring, APluggedConsoleIsHandedTheScreenAndTheKeyboard)
{
    pc_video_reset();
    pc_keyboard_reset();
    pc_console_plug(&kTwinConsole);
    ASSERT_NE(g_console.screen, nullptr);
    EXPECT_EQ(g_console.screen->cells(), pc_video_memory());

    EXPECT_TRUE(pc_video_open_display());
    EXPECT_EQ(g_console.opens, 1);
    pc_dos_display_output(7);
    EXPECT_EQ(g_console.bells, 1);

    pc_int10_set_cursor_pos(0, 4, 9);
    const pc_video_cursor_view cursor = g_console.screen->cursor();
    EXPECT_EQ(cursor.row, 4);
    EXPECT_EQ(cursor.column, 9);

    EXPECT_EQ(g_console.screen->key_room(), pc_keyboard_capacity);
    EXPECT_TRUE(g_console.screen->push_key(0x1E61, pc_shift_left));
    uint16_t code = 0;
    ASSERT_TRUE(pc_int16_key_waiting(&code));
    EXPECT_EQ(code, 0x1E61);

    pc_video_close_display();
    EXPECT_EQ(g_console.closes, 1);
}

// A maker of the test's own, which keeps what it was handed.
const pc_line_waiting* g_waiting = nullptr;
std::string g_made;
constexpr pc_line_maker kTwinMaker = {
    [](const char* value, pc_line* line, std::string* why) {
        g_made = value;
        *line = pc_line{};
        *why = "not today";
        return false;
    },
    [](const pc_line_waiting* waiting) { g_waiting = waiting; },
};

TEST(Wiring, APluggedLineMakerMakesTheLinesTheEnvironmentNames)
{
    pc_line_plug_maker(&kTwinMaker);
    setenv("PORTICO_COM2", "listen:127.0.0.1:1", 1);
    EXPECT_EQ(pc_line_get(1), nullptr);
    EXPECT_EQ(g_made, "listen:127.0.0.1:1");
    EXPECT_STREQ(pc_line_error(), "PORTICO_COM2=listen:127.0.0.1:1: not today");
    unsetenv("PORTICO_COM2");
}

// A line that waits for its caller reports it; the PC draws the notice on the top row
// of the sysop's screen (when it shows one), takes the keys typed meanwhile, and puts
// the row back.
TEST(Wiring, TheWaitForACallerIsReportedAndThePcDrawsTheNotice)
{
    pc_clock_use_virtual(1741003200);
    pc_video_reset();
    pc_keyboard_reset();
    pc_console_plug(&kTwinConsole);
    pc_line_plug_maker(&kTwinMaker);
    ASSERT_NE(g_waiting, nullptr);
    uint8_t* row = pc_video_memory();
    row[0] = 'Q';
    row[1] = 0x1E;

    g_waiting->begin("127.0.0.1:2323");
    EXPECT_EQ(g_console.opens, 1);
    const std::string text = "Waiting for a caller on 127.0.0.1:2323...  Escape gives up.";
    std::string shown;
    for (int column = 0; column < pc_video_columns; ++column) {
        shown.push_back(char(row[2 * column]));
        EXPECT_EQ(row[2 * column + 1], 0x07) << column;
    }
    EXPECT_EQ(shown, text + std::string(pc_video_columns - text.size(), ' '));

    pc_keyboard_push('x');
    EXPECT_TRUE(g_waiting->go_on());
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));
    pc_keyboard_push('y');
    pc_keyboard_push(0x011B);
    EXPECT_FALSE(g_waiting->go_on());
    EXPECT_FALSE(pc_int16_key_waiting(nullptr));

    // No call: the console opened for the notice is given back, the row is as it was.
    g_waiting->end(false);
    EXPECT_EQ(g_console.closes, 1);
    EXPECT_EQ(row[0], 'Q');
    EXPECT_EQ(row[1], 0x1E);
}

}   // namespace
