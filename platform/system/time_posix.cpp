// Monotonic ticks, sleeping, the wall clock and the local time, from the POSIX clocks.
#include <cerrno>
#include <ctime>

#include "platform/system/system.h"

namespace vornak {

uint64_t tick_count_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void sleep_ms(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal cuts the sleep short; sleep the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void prepare_local_time() { tzset(); }

CivilTime local_time_now() {
    const int64_t now_ms = wall_clock_ms();
    const time_t seconds = static_cast<time_t>(now_ms / 1000);
    tm local{};
    const int32_t offset = localtime_r(&seconds, &local) ? static_cast<int32_t>(local.tm_gmtoff) : 0;
    return civil_time(now_ms, offset);
}

int64_t wall_clock_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace vornak
