#pragma once
// Broken-down UTC time to seconds since 1970, computed here rather than by the system: the
// Windows call gives up after the year 3000, and a cookie may carry a date up to 9999.

#include <cstdint>
#include <ctime>

namespace corvana::platform {

// Seconds since 1970-01-01 00:00:00 UTC of `t` in the proleptic Gregorian calendar, negative
// before it. Fields outside their range carry over as timegm() does (31 February is 3 March, a
// leap second is the next minute's first); tm_wday, tm_yday and tm_isdst are not read.
std::int64_t utcSeconds(const std::tm& t);

} // namespace corvana::platform
