// Clocks: GetTickCount, GetLocalTime and GetSystemTime over clock_gettime and localtime_r/gmtime_r,
// with a seam through which tests fix the wall clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace ql::port {

struct SystemTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 as GetTickCount did.
uint32_t TickCount();
// The wall clock in the local time zone, and in UTC.
SystemTime LocalTime();
SystemTime UtcTime();

// Tests: fix the wall clock to `t` (seconds since the epoch); 0 returns to the real clock.
void SetFixedTimeForTests(time_t t);

}  // namespace ql::port
