// Deliberate crashes and the hang test, so that the crash report can be tried for real.
#include <cstdlib>
#include <stdexcept>

#include "host/crash/crash_report.h"

namespace vornak {

void crash_test_access_violation() {
    // Through a volatile pointer, so that the compiler emits the store instead of a trap.
    volatile int* volatile target = nullptr;
    *target = 1;
    std::abort();
}

void crash_test_uncaught_exception() { throw std::runtime_error(CRASH_TEST_EXCEPTION_TEXT); }

bool hang_test_requested() { return std::getenv("VORNAK_HANG_TEST") != nullptr; }

void run_hang_test() { sleep_ms(HANG_TEST_SLEEP_MS); }

}  // namespace vornak
