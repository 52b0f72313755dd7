// The host's clocks: CLOCK_MONOTONIC for ticks, the wall clock and the local time zone
// for dates.
#include "pc/host/clock.h"

#include <ctime>

#include "pc/clock.h"

// Reads the host's clocks as plain integers and converts wall time to and from DOS date fields,
// bridging the C library's years since 1900 and months from 0 to full years and months from 1.
uint64_t pc_host_monotonic_ms(void)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)(ts.tv_nsec / 1000000);
}

int64_t pc_host_unix_time(void)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec;
}

int64_t pc_host_unix_ms(void)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool pc_host_local_time(int64_t unix_time, pc_dos_datetime* out)
{
    time_t t = (time_t)unix_time;
    tm local{};
    if (localtime_r(&t, &local) == nullptr) return false;
    out->year = (uint16_t)(local.tm_year + 1900);
    out->month = (uint8_t)(local.tm_mon + 1);
    out->day = (uint8_t)local.tm_mday;
    out->weekday = (uint8_t)local.tm_wday;
    out->hour = (uint8_t)local.tm_hour;
    out->minute = (uint8_t)local.tm_min;
    // A leap second can be reported as 60; it is shown as 59 to stay in the DOS range.
    out->second = (uint8_t)(local.tm_sec > 59 ? 59 : local.tm_sec);
    out->hundredths = 0;
    return true;
}

int64_t pc_host_make_time(const pc_dos_datetime* local)
{
    tm broken{};
    broken.tm_year = local->year - 1900;
    broken.tm_mon = local->month - 1;
    broken.tm_mday = local->day;
    broken.tm_hour = local->hour;
    broken.tm_min = local->minute;
    broken.tm_sec = local->second;
    // A negative value lets mktime work out from the zone rules whether summer time applies.
    broken.tm_isdst = -1;
    time_t t = mktime(&broken);
    return (int64_t)t;
}
