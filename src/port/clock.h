// Clocks: GetTickCount, GetLocalTime and GetSystemTime over clock_gettime and gmtime_r, with a
// seam through which tests fix the wall clock.
//
// The library's "local time" is UTC+08:00 on every machine: each date text it writes carries the
// fixed zone "+08'00'", so a date it takes from its own clock is the current time in that zone,
// whatever zone the process is set to. Dates a caller passes are the caller's.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ql::port {

struct SystemTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// The zone of the library's local time: UTC+08:00, which "+08'00'" names.
inline constexpr int kLocalZoneOffsetSeconds = 8 * 60 * 60;

// Milliseconds since an arbitrary start, wrapping at 2^32 as GetTickCount did.
uint32_t TickCount();
// The wall clock in the library's local time (UTC+08:00), and in UTC.
SystemTime LocalTime();
SystemTime UtcTime();
// Seconds since 1970-01-01 UTC (zone-free), from the same wall clock.
int64_t UnixSeconds();
// A given instant (seconds since the epoch) in the library's local time.
SystemTime LocalTimeOf(time_t t);
// "%04d%02d%02d%02d%02d%02d": the 14 digits of a PDF date ("D:" digits "+08'00'").
std::string DateDigits(const SystemTime& t);

// Tests: fix the wall clock to `t` (seconds since the epoch); 0 returns to the real clock.
void SetFixedTimeForTests(time_t t);

}  // namespace ql::port
