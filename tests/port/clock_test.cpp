// The clock layer: the library's local time is UTC+08:00 whatever zone the process is set to, so
// a date written with the fixed zone text "+08'00'" reads back as the current time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "port/clock.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using ql::port::DateDigits;
using ql::port::LocalTime;
using ql::port::LocalTimeOf;

TEST(Clock, LocalTimeWrittenWithItsZoneIsNowInEveryProcessZone) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        qltest::ScopedEnv tz("TZ", zone);
        tzset();
        const std::string written = "D:" + DateDigits(LocalTime()) + "+08'00'";
        long long seconds = 0;
        ASSERT_TRUE(qltest::PdfDateSeconds(written, seconds)) << written;
        EXPECT_LE(std::llabs(seconds - static_cast<long long>(std::time(nullptr))), 60) << written;
    }
    tzset();
}

TEST(Clock, InstantsInTheLocalZoneAndTheFixedClock) {
    struct Case {
        time_t at;
        const char* digits;
    } cases[] = {
        {0, "19700101080000"},
        {1798761600 - 8 * 3600 - 1, "20261231235959"},  // the last second of a year, local time
        {1798761600 - 8 * 3600, "20270101000000"},
        {951782400 - 8 * 3600, "20000229000000"},  // a leap day begins at 16:00 UTC the day before
    };
    for (const Case& c : cases) EXPECT_EQ(DateDigits(LocalTimeOf(c.at)), c.digits) << c.at;

    {
        qltest::ScopedEnv tz("TZ", "America/New_York");
        tzset();
        ql::port::SetFixedTimeForTests(1798761600 - 8 * 3600);
        EXPECT_EQ(DateDigits(LocalTime()), "20270101000000");
        EXPECT_EQ(DateDigits(ql::port::UtcTime()), "20261231160000");
        ql::port::SetFixedTimeForTests(0);
    }
    tzset();
}

}  // namespace
