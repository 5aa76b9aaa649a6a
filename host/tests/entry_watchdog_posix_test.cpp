// The start-up's message box and the hang watchdog, in a child process: waiting for the user
// is no hang.
#include <gtest/gtest.h>

#include "host/crash/crash_report.h"
#include "host/crash/tests/crash_child.h"
#include "host/crash/tests/report_lines.h"
#include "host/entry.h"

namespace vornak {
namespace {

using namespace crash_child;

// The message box of a failed preparation may stay open longer than the time-out: waiting for
// the user is no hang. Once it is closed the watchdog watches again.
TEST_F(CrashChild, WatchdogWaitsWhileTheUserReadsTheMessageBox) {
    const Child child = run_child(
        [] {
            install_crash_handlers();
            show_preparation_failure("no ROM set", [](const char*, const char*) {
                sleep_ms(8000);  // longer than the time-out and one poll
                return true;
            });
            tell_parent("closed");
            run_hang_test();
        },
        {{"VORNAK_HANG_TIMEOUT", "5"}});
    EXPECT_EQ(child.pipe, "closed");
    EXPECT_EQ(exit_code(child), EXIT_HANG);
    EXPECT_EQ(field(child.err, "reason"), "hang watchdog");
    EXPECT_GE(child.seconds, 13.0);
}

}  // namespace
}  // namespace vornak
