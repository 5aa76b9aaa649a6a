// The checks the crash-child tests make of a complete report, the same on each platform: its
// head lines, its files beside the executable, and the lines of a write to address zero, of an
// uncaught exception and of the hang watchdog.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "host/crash/crash_report.h"
#include "report_lines.h"

namespace vornak {

// The lines every complete report starts with; `system` is the pattern of its system line.
inline void expect_report_head(const std::string& r, const std::string& reason, const std::string& system) {
    EXPECT_EQ(field(r, "reason"), reason);
    EXPECT_TRUE(std::regex_match(field(r, "time"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
    EXPECT_TRUE(std::regex_match(field(r, "pid"), std::regex(R"(\d+ thread: \d+)")));
    EXPECT_NE(field(r, "command").find("host_crash_tests"), std::string::npos);
    EXPECT_TRUE(std::regex_match(field(r, "system"), std::regex(system)));
    EXPECT_TRUE(std::regex_match(field(r, "memory"), std::regex(R"(\d+/\d+ MB free/total, \d+% load)")));
    EXPECT_NE(r.find("\nhost stack:\n  [00] "), std::string::npos);
    EXPECT_TRUE(has_line(r, "recent host notes:"));
}

// That the report and its dump lie at `folder_prefix` (the folder and the platform's
// separator) under names carrying the time line's digits, and that the files and the fixed
// names `log` and `dump` hold the same report as `r`. Returns the dump's bytes.
inline std::string expect_report_files(const std::string& r, const std::string& folder_prefix, const std::string& log,
                                       const std::string& dump_path) {
    const std::string report_path = field(r, "report");
    const std::string t = field(r, "time");
    const std::string stamp = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + "-" + t.substr(11, 2) +
                              t.substr(14, 2) + t.substr(17, 2) + "-" + t.substr(20, 3);
    EXPECT_EQ(report_path, folder_prefix + "crash-" + stamp + ".log");
    EXPECT_EQ(field(r, "minidump"), report_path + ".dmp") << r;
    EXPECT_TRUE(r.ends_with("report: " + report_path + "\n"));
    EXPECT_EQ(slurp(report_path), r);
    EXPECT_EQ(slurp(log), r);
    const std::string dump = slurp(report_path + ".dmp");
    EXPECT_TRUE(dump.starts_with("MDMP"));
    EXPECT_EQ(slurp(dump_path), dump);
    return dump;
}

// The lines of a report on the deliberate write to address zero that read the same on every
// platform: no detail, the fault's two parameters, and the registers.
inline void expect_write_at_zero_lines(const std::string& r) {
    EXPECT_EQ(field(r, "detail"), "");
    EXPECT_EQ(field(r, "exception flags"), "0x00000000 parameters: 2");
    EXPECT_TRUE(has_line(r, "  parameter[0]: 0x1"));
    EXPECT_TRUE(has_line(r, "  parameter[1]: 0x0"));
    EXPECT_TRUE(std::regex_search(r, std::regex("\nregisters: RIP=[0-9A-F]{16} RSP=[0-9A-F]{16} RBP=[0-9A-F]{16}\n"
                                                "           RAX=[0-9A-F]{16} RBX=[0-9A-F]{16} RCX=[0-9A-F]{16} "
                                                "RDX=[0-9A-F]{16}\n           RSI=[0-9A-F]{16} RDI=[0-9A-F]{16} "
                                                "R8=[0-9A-F]{16} R9=[0-9A-F]{16}\n")))
        << r;
}

// The lines of a report from the terminate handler with `detail`: no exception, and no host
// notes after the host stack.
inline void expect_terminate_lines(const std::string& r, const std::string& detail) {
    EXPECT_EQ(field(r, "detail"), detail);
    EXPECT_EQ(field(r, "exception"), "");
    EXPECT_NE(r.find("reporting thread\nrecent host notes:\n"), std::string::npos);
    EXPECT_NE(r.find("recent host notes:\n  (none)\n"), std::string::npos);
}

// The watchdog's report on a child that stopped beating after a last note, with a timeout of
// 5 s, in a child that ran `seconds`. Fatal when the detail line is not the watchdog's.
inline void expect_hang_report(const std::string& r, double seconds) {
    const std::string detail = field(r, "detail");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(detail, m, std::regex(R"(no emulated frame for (\d+) ms \(timeout 5000 ms\))")))
        << detail;
    const long elapsed = std::stol(m[1].str());
    EXPECT_GT(elapsed, 5000);
    EXPECT_LE(elapsed, 5000 + static_cast<long>(WATCHDOG_POLL_MS) + 500);
    EXPECT_GE(seconds, 11.0);
    EXPECT_NE(r.find("  [0] last heartbeat\n"), std::string::npos);
}

}  // namespace vornak
