// One conversion from UTC calendar time to seconds on both systems, right for every date a
// cookie's Expires may carry (1601 to 9999), where the Windows call gave up after 3000.
#include "platform/utctime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace corvana {
namespace {

std::tm calendar(int year, int month, int day, int hh, int mm, int ss) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_sec = ss;
    return t;
}

TEST(UtcSeconds, ExactSecondsFrom1601To9999) {
    struct Case {
        int year, month, day, hh, mm, ss;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59, -1},
        {1601, 1, 1, 0, 0, 0, -11644473600},
        {2000, 2, 29, 12, 0, 0, 951825600},    // a leap day of a 400th year
        {2038, 1, 19, 3, 14, 8, 2147483648},   // the first second past 32 bits
        {2100, 2, 28, 23, 59, 59, 4107542399}, // 2100 has no leap day...
        {2100, 3, 1, 0, 0, 0, 4107542400},     // ...so March follows at once
        {2400, 2, 29, 0, 0, 0, 13574563200},
        {3001, 1, 1, 0, 0, 0, 32535216000},
        {9999, 12, 31, 23, 59, 59, 253402300799},
        // Fields past their range carry over, as timegm() has them.
        {2100, 2, 29, 0, 0, 0, 4107542400},
        {2023, 2, 31, 0, 0, 0, 1677801600},
        {2016, 12, 31, 23, 59, 60, 1483228800},
        {2016, 13, 1, 0, 0, 0, 1483228800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::utcSeconds(calendar(c.year, c.month, c.day, c.hh, c.mm, c.ss)),
                  c.seconds)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hh << ":" << c.mm << ":"
            << c.ss;
}

} // namespace
} // namespace corvana
