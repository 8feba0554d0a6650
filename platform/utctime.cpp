#include "platform/utctime.h"

namespace corvana::platform {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days since 1970-01-01 of the first of `month` (1..12) in `year`: the year counted from
// March, so that the leap day ends it, in eras of 400 years.
std::int64_t daysFromCivil(std::int64_t year, int month) {
    year -= month <= 2;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::int64_t utcSeconds(const std::tm& t) {
    const std::int64_t months = t.tm_mon;
    const std::int64_t year = 1900 + static_cast<std::int64_t>(t.tm_year) + floorDiv(months, 12);
    const int month = static_cast<int>(months - floorDiv(months, 12) * 12) + 1;
    const std::int64_t days = daysFromCivil(year, month) + t.tm_mday - 1;
    return days * 86400 + static_cast<std::int64_t>(t.tm_hour) * 3600 +
           static_cast<std::int64_t>(t.tm_min) * 60 + t.tm_sec;
}

} // namespace corvana::platform
