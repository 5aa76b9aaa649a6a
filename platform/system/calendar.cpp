// The calendar date of a wall-clock time, the same on every platform.
#include "platform/system/system.h"

namespace vornak {

CivilTime civil_time(int64_t unix_ms, int32_t offset_seconds) {
    int64_t ms = unix_ms + static_cast<int64_t>(offset_seconds) * 1000;
    int64_t days = ms / 86400000;
    int64_t in_day = ms % 86400000;
    if (in_day < 0) {
        in_day += 86400000;
        days -= 1;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date, in 400-year eras from 0000-03-01.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    CivilTime t{};
    t.year = static_cast<uint32_t>(year);
    t.month = static_cast<uint32_t>(month);
    t.day = static_cast<uint32_t>(day);
    t.hour = static_cast<uint32_t>(in_day / 3600000);
    t.minute = static_cast<uint32_t>(in_day / 60000 % 60);
    t.second = static_cast<uint32_t>(in_day / 1000 % 60);
    t.millisecond = static_cast<uint32_t>(in_day % 1000);
    return t;
}

}  // namespace vornak
