#include "port/clock.h"

#include <atomic>

namespace ql::port {
namespace {
std::atomic<time_t> g_fixed{0};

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
}  // namespace

uint32_t TickCount() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
    return static_cast<uint32_t>(ms);
}

SystemTime LocalTime() {
    time_t sec;
    long ms;
    Now(sec, ms);
    struct tm t {};
    localtime_r(&sec, &t);
    return FromTm(t, ms);
}

SystemTime UtcTime() {
    time_t sec;
    long ms;
    Now(sec, ms);
    struct tm t {};
    gmtime_r(&sec, &t);
    return FromTm(t, ms);
}

void SetFixedTimeForTests(time_t t) { g_fixed.store(t); }

}  // namespace ql::port
