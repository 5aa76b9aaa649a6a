// Ticks, sleeping, the wall clock and the local time, from the Windows clocks.
#include <windows.h>

#include "platform/system/system.h"

namespace vornak {

namespace {

// 100-ns intervals from 1601-01-01 (the FILETIME origin) to 1970-01-01.
constexpr int64_t UNIX_EPOCH_INTERVALS = 116444736000000000LL;

int64_t intervals(const FILETIME& time) {
    return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

}  // namespace

uint64_t tick_count_ms() { return GetTickCount64(); }

void sleep_ms(uint32_t ms) {
    // Sleep may wake a little early on a coarse timer; sleep again for what is left.
    const uint64_t end = GetTickCount64() + ms;
    Sleep(ms);
    for (uint64_t now = GetTickCount64(); now < end; now = GetTickCount64()) Sleep(static_cast<DWORD>(end - now));
}

void prepare_local_time() {}

CivilTime local_time_now() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, local.wMilliseconds};
}

int64_t wall_clock_ms() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (intervals(now) - UNIX_EPOCH_INTERVALS) / 10000;
}

}  // namespace vornak
