// Clocks over clock_gettime; local time is UTC+08:00 computed from UTC, never from the process's
// time zone (TZ and /etc/localtime play no part).
#include "port/clock.h"

#include <atomic>
#include <cstdio>

namespace ql::port {
namespace {
// 0 stands for the real clock, so the epoch itself cannot be fixed; atomic because the value may
// be set while other threads read it.
std::atomic<time_t> g_fixed{0};

// struct tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 2 become 2024 and
// 3.
SystemTime FromTm(const struct tm& t, long ms) {
    return SystemTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                      t.tm_min,         t.tm_sec,     static_cast<int>(ms)};
}

void Now(time_t& sec, long& ms) {
    time_t fixed = g_fixed.load();
    if (fixed != 0) {
        sec = fixed;
        ms = 0;
        return;
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    sec = ts.tv_sec;
    ms = ts.tv_nsec / 1000000;
}

SystemTime InZone(time_t sec, long ms, int offsetSeconds) {
    // The offset goes in before gmtime_r, which reads no time zone: instant 0 with 28800 seconds
    // gives 1970-01-01 08:00:00.
    time_t shifted = sec + offsetSeconds;
    struct tm t {};
    gmtime_r(&shifted, &t);
    return FromTm(t, ms);
}
}  // namespace

uint32_t TickCount() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened to 64 bits so that the multiplication does not overflow before the cast below keeps
    // the low 32 bits.
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
    return static_cast<uint32_t>(ms);
}

SystemTime LocalTime() {
    time_t sec;
    long ms;
    Now(sec, ms);
    return InZone(sec, ms, kLocalZoneOffsetSeconds);
}

SystemTime UtcTime() {
    time_t sec;
    long ms;
    Now(sec, ms);
    return InZone(sec, ms, 0);
}

int64_t UnixSeconds() {
    time_t sec;
    long ms;
    Now(sec, ms);
    return static_cast<int64_t>(sec);
}

SystemTime LocalTimeOf(time_t t) { return InZone(t, 0, kLocalZoneOffsetSeconds); }

std::string DateDigits(const SystemTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

void SetFixedTimeForTests(time_t t) { g_fixed.store(t); }

}  // namespace ql::port
