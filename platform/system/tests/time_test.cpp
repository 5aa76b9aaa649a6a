// Calendar conversion against the C library's, and the monotonic clock and sleep.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/system/system.h"

namespace vornak {
namespace {

TEST(CivilTime, MatchesGmtimeAcrossLeapYearsAndOffsets) {
    // Edges include both ends of 2000-02-29, the last second of 2024-02-29, the last second of
    // February 2100 (not a leap year), the first second beyond 32 signed bits, and the end of
    // 9999, which positive offsets carry into year 10000.
    const int64_t seconds[] = {0,          -1,         951782400,  951868799, 1709251199, 4107542399,
                               2147483648, -86400 * 366, 1798761599, 253402300799};
    const int32_t offsets[] = {0, 3600, -18000, 19800, 50400};
    for (const int64_t s : seconds) {
        for (const int32_t offset : offsets) {
            // Shifting the seconds first makes gmtime_r return the local calendar fields for that
            // offset.
            const time_t shifted = static_cast<time_t>(s + offset);
            tm expected{};
            gmtime_r(&shifted, &expected);
            // The 987 ms stay within the same second for negative times too: second -1 gives -13
            // ms, still 23:59:59.987.
            const CivilTime t = civil_time(s * 1000 + 987, offset);
            SCOPED_TRACE(testing::Message() << "seconds " << s << " offset " << offset);
            EXPECT_EQ(t.year, static_cast<uint32_t>(expected.tm_year + 1900));
            EXPECT_EQ(t.month, static_cast<uint32_t>(expected.tm_mon + 1));
            EXPECT_EQ(t.day, static_cast<uint32_t>(expected.tm_mday));
            EXPECT_EQ(t.hour, static_cast<uint32_t>(expected.tm_hour));
            EXPECT_EQ(t.minute, static_cast<uint32_t>(expected.tm_min));
            EXPECT_EQ(t.second, static_cast<uint32_t>(expected.tm_sec));
            EXPECT_EQ(t.millisecond, 987u);
        }
    }
}

TEST(CivilTime, NegativeMillisecondsBelongToTheSecondBefore) {
    // Plain truncating division would put -1 ms in day 0; it belongs to 1969-12-31 23:59:59.999.
    const CivilTime t = civil_time(-1, 0);
    EXPECT_EQ(t.year, 1969u);
    EXPECT_EQ(t.second, 59u);
    EXPECT_EQ(t.millisecond, 999u);
}

TEST(Ticks, SleepWaitsAtLeastItsTime) {
    const uint64_t before = tick_count_ms();
    sleep_ms(30);
    // No upper bound is checked, since the scheduler may wake the thread late.
    EXPECT_GE(tick_count_ms() - before, 30u);
}

}  // namespace
}  // namespace vornak
