// Calendar conversion against the standard library's, and the monotonic clock and sleep.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/system/system.h"

namespace vornak {
namespace {

TEST(CivilTime, MatchesTheStandardCalendarAcrossLeapYearsAndOffsets) {
    using namespace std::chrono;
    const int64_t seconds[] = {0,          -1,         951782400,  951868799, 1709251199, 4107542399,
                               2147483648, -86400 * 366, 1798761599, 253402300799};
    const int32_t offsets[] = {0, 3600, -18000, 19800, 50400};
    for (const int64_t s : seconds) {
        for (const int32_t offset : offsets) {
            // The standard library's civil calendar, the same on every platform.
            const sys_seconds shifted{std::chrono::seconds(s + offset)};
            const sys_days day = floor<days>(shifted);
            const year_month_day date{day};
            const hh_mm_ss<std::chrono::seconds> time{shifted - day};
            const CivilTime t = civil_time(s * 1000 + 987, offset);
            SCOPED_TRACE(testing::Message() << "seconds " << s << " offset " << offset);
            EXPECT_EQ(t.year, static_cast<uint32_t>(static_cast<int>(date.year())));
            EXPECT_EQ(t.month, static_cast<uint32_t>(static_cast<unsigned>(date.month())));
            EXPECT_EQ(t.day, static_cast<uint32_t>(static_cast<unsigned>(date.day())));
            EXPECT_EQ(t.hour, static_cast<uint32_t>(time.hours().count()));
            EXPECT_EQ(t.minute, static_cast<uint32_t>(time.minutes().count()));
            EXPECT_EQ(t.second, static_cast<uint32_t>(time.seconds().count()));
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
