// Crashes for real, each in a child process that installs the crash handlers first: exit
// codes, the report text on standard error and in its files, and the dump file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/crash/crash_report.h"
#include "complete_report.h"
#include "crash_child.h"
#include "minidump_reader.h"
#include "report_lines.h"
#include "report_sections.h"
#include "platform/system/tests/sanitized.h"

namespace vornak {

// Exported, so that the report names it: the function whose call of abort the stack shows.
[[noreturn]] __attribute__((noinline, used)) void abort_from_here();
void abort_from_here() { std::abort(); }

namespace {

using namespace crash_child;

// Checks what every complete report has, and that its files hold the same text as stderr.
void expect_complete_report(const Child& child, const CrashFiles& files, const std::string& reason) {
    const std::string& r = child.err;
    ASSERT_TRUE(r.starts_with("=== Vornak crash report ===\n")) << r;
    expect_report_head(r, reason, R"(\d+ processors, page \d+, arch \d+)");
    EXPECT_TRUE(std::regex_match(field(r, "uptime"), std::regex(R"(\d+ ms)")));
    EXPECT_TRUE(has_line(r, "minidump: captures all process threads; host stack above is the reporting thread"));
    expect_report_files(r, files.folder + "/", files.log, files.dump);
}

TEST_F(CrashChild, WriteToAddressZero) {
    SKIP_NULL_WRITE_WHERE_SANITIZED();
    const Child child = run_child([] {
        install_crash_handlers();
        set_report_section(added_section);
        host_note("entering frame %d", 77);
        crash_test_access_violation();
    });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    expect_complete_report(child, files, "unhandled exception");
    const std::string& r = child.err;
    expect_write_at_zero_lines(r);
    EXPECT_TRUE(std::regex_match(field(r, "exception"), std::regex(R"(0xC0000005 \(ACCESS_VIOLATION\) at 0x[0-9a-f]+)")))
        << r;
    EXPECT_EQ(field(r, "access"), "write at (nil)");
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    EXPECT_TRUE(field(r, "fault module").starts_with(std::string(exe) + " base=0x")) << r;
    // The walk starts at the faulting instruction, in the crash test itself.
    const std::string first_frame = stack_lines(r)[0];
    EXPECT_TRUE(first_frame.starts_with("  [00] vornak::crash_test_access_violation()+0x")) << r;
    // With its file and line from the program's own debug information.
    EXPECT_TRUE(std::regex_search(first_frame, std::regex(R"(\+0x[0-9A-F]+ \(/.*/host/crash/crash_tests\.cpp:\d+\)$)"))) << r;
    // The added section between the host stack and the notes.
    EXPECT_NE(r.find("reporting thread\nadded section: frame 77\nrecent host notes:\n  [0] entering frame 77\nminidump: /"),
              std::string::npos)
        << r;

    // The dump: the faulting thread with its signal and context, the watchdog thread, the
    // process id, and the executable among the modules.
    const minidump_test::Minidump dump = minidump_test::parse_minidump(slurp(field(r, "minidump")));
    ASSERT_TRUE(dump.valid()) << dump.error;
    const std::string ids = field(r, "pid");
    const std::string pid = ids.substr(0, ids.find(' '));
    const uint32_t tid = static_cast<uint32_t>(std::stoul(ids.substr(ids.rfind(' ') + 1)));
    // The handler runs on the faulting thread: both ids are the same.
    EXPECT_EQ(field(r, "faulting thread"), std::to_string(tid));
    EXPECT_NE(dump.stream_text(minidump_test::LINUX_PROC_STATUS).find("\nPid:\t" + pid + "\n"), std::string::npos);
    ASSERT_TRUE(dump.exception);
    const minidump_test::Exception& e = *dump.exception;
    EXPECT_EQ(e.thread_id, tid);
    EXPECT_EQ(e.code, static_cast<uint32_t>(SIGSEGV));
    ASSERT_EQ(e.parameter_count, 2u);
    EXPECT_EQ(e.parameters[0], 1u);  // a write
    EXPECT_EQ(e.parameters[1], 0u);  // to address 0
    const std::string rip = std::regex_replace(r, std::regex(R"([\s\S]*registers: RIP=([0-9A-F]{16})[\s\S]*)"), "$1");
    EXPECT_EQ(e.address, std::stoull(rip, nullptr, 16));
    EXPECT_EQ(dump.context_field<uint64_t>(e.context, minidump_test::CTX_RIP), e.address);
    EXPECT_EQ(dump.threads.size(), 2u);  // main thread and watchdog
    // The watchdog, stopped where it was, with all its registers and its stack.
    for (const minidump_test::Thread& t : dump.threads) {
        if (t.id == tid) continue;
        EXPECT_EQ(dump.context_field<uint32_t>(t.context, minidump_test::CTX_FLAGS), 0x00100007u);
        const uint64_t watchdog_rsp = dump.context_field<uint64_t>(t.context, minidump_test::CTX_RSP);
        EXPECT_NE(dump.context_field<uint64_t>(t.context, minidump_test::CTX_RIP), 0u);
        EXPECT_TRUE(dump.read_memory(watchdog_rsp, 8));
    }
    const minidump_test::Thread* faulting = dump.thread(tid);
    ASSERT_NE(faulting, nullptr);
    EXPECT_EQ(faulting->context.rva, e.context.rva);
    const uint64_t rsp = dump.context_field<uint64_t>(e.context, minidump_test::CTX_RSP);
    EXPECT_LE(faulting->stack_start, rsp);
    EXPECT_GT(faulting->stack_start + faulting->stack.size, rsp);
    bool executable_listed = false;
    for (const minidump_test::Module& m : dump.modules) executable_listed = executable_listed || m.name == exe;
    EXPECT_TRUE(executable_listed);
}

// The first `name` on the PATH that can be run; empty when there is none.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs `program` with `arguments` (no shell) and returns its standard output and error
// together; the program is killed after `seconds`.
std::string run_program(const std::string& program, const std::vector<std::string>& arguments, unsigned seconds) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        alarm(seconds);  // survives the exec: a hung debugger ends by SIGALRM
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

// A debugger we did not write opens the dump of a real crash: the faulting thread stopped by
// its signal, a backtrace through the crashing function, and the executable among the images.
TEST_F(CrashChild, LldbOpensTheDumpOfARealCrash) {
    SKIP_NULL_WRITE_WHERE_SANITIZED();
    const std::string lldb = find_on_path("lldb");
    if (lldb.empty()) GTEST_SKIP() << "lldb is not installed: the dump is not checked with a debugger";
    const Child child = run_child([] {
        install_crash_handlers();
        crash_test_access_violation();
    });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
    const std::string dump_file = field(child.err, "minidump");
    ASSERT_TRUE(slurp(dump_file).starts_with("MDMP")) << child.err;
    const std::string ids = field(child.err, "pid");
    const std::string pid = ids.substr(0, ids.find(' '));
    const std::string tid = ids.substr(ids.rfind(' ') + 1);

    // lldb 14 prints Python tracebacks about a module of its own that Debian leaves out; they
    // do no harm and are ignored.
    const std::string out = run_program(
        lldb, {"--no-lldbinit", "--batch", "--core", dump_file, "-o", "thread list", "-o", "bt", "-o", "image list"},
        120);
    EXPECT_NE(out.find("Process " + pid + " stopped"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\* thread #1: tid = )" + tid + R"(, .*stop reason = signal SIGSEGV)")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(frame #0: 0x[0-9a-f]+ host_crash_tests`vornak::crash_test_access_violation\(\))")))
        << out;
    // The walk goes on from the crash test into its caller: the stack memory is there.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(frame #1: 0x[0-9a-f]+ host_crash_tests`)"))) << out;
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    // "[  0] <uuid> <load address> <path>": the executable comes first.
    bool executable_first = false;
    for (const std::string& line : lines_of(out)) {
        if (line.starts_with("[  0] ")) {
            executable_first = std::regex_match(line, std::regex(R"(\[  0\] [0-9A-F-]+ 0x[0-9a-f]+ (.*?) *)")) &&
                               line.find(" " + std::string(exe)) != std::string::npos;
        }
    }
    EXPECT_TRUE(executable_first) << out;
    EXPECT_NE(out.find("/libc.so.6"), std::string::npos) << out;
}

// Endless unless the limit says otherwise; the child passes one it never reaches.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == limit) return pad[0];
    return recurse(depth + 1, limit) + pad[0];
}

TEST_F(CrashChild, StackOverflowIsReportedFromTheAlternateStack) {
    const Child child = run_child([] {
        install_crash_handlers();
        std::exit(recurse(0, -1));
    });
    ASSERT_TRUE(WIFSIGNALED(child.status)) << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    expect_complete_report(child, files, "unhandled exception");
    EXPECT_TRUE(field(child.err, "exception").starts_with("0xC00000FD (STACK_OVERFLOW) at 0x")) << child.err;
    const std::string first_frame = stack_lines(child.err)[0];
    // Not an exported symbol: the frame is named by module and offset.
    EXPECT_TRUE(first_frame.starts_with("  [00] host_crash_tests+0x")) << child.err;
    // The overflowed stack is in the dump, from the mapping just above the stack pointer.
    const minidump_test::Minidump dump = minidump_test::parse_minidump(slurp(field(child.err, "minidump")));
    ASSERT_TRUE(dump.valid()) << dump.error;
    ASSERT_TRUE(dump.exception);
    const minidump_test::Thread* faulting = dump.thread(dump.exception->thread_id);
    ASSERT_NE(faulting, nullptr);
    EXPECT_GT(faulting->stack.size, 4096u);
    EXPECT_LE(faulting->stack_start, dump.context_field<uint64_t>(dump.exception->context, minidump_test::CTX_RSP) + 4096);
}

[[noreturn]] __attribute__((noinline)) void throw_a_number() { throw 42; }

TEST_F(CrashChild, UncaughtExceptionsReachTheTerminateHandler) {
    struct Case {
        void (*body)();
        const char* detail;
    };
    const Case cases[] = {
        {[] {
             install_crash_handlers();
             []() noexcept { crash_test_uncaught_exception(); }();
         },
         "deliberate crash-test exception"},
        {[] {
             install_crash_handlers();
             []() noexcept { throw_a_number(); }();
         },
         "non-std exception"},
        {[] {
             install_crash_handlers();
             std::terminate();
         },
         "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        files.remove_all();
        const Child child = run_child(c.body);
        EXPECT_EQ(exit_code(child), EXIT_CRASH);
        expect_complete_report(child, files, "std::terminate");
        expect_terminate_lines(child.err, c.detail);
        EXPECT_TRUE(has_line(child.err, "recent host notes:"));
        const minidump_test::Minidump dump = minidump_test::parse_minidump(slurp(field(child.err, "minidump")));
        EXPECT_TRUE(dump.valid()) << dump.error;
        EXPECT_FALSE(dump.exception);
        EXPECT_EQ(dump.threads.size(), 2u);
    }
}

// The abort's stack runs from where the signal was raised through abort into the function
// that called it, without the handler's own frames; the dump's thread stands there too.
TEST_F(CrashChild, AbortEndsWithCode3) {
    const Child child = run_child([] {
        install_crash_handlers();
        abort_from_here();
    });
    EXPECT_EQ(exit_code(child), EXIT_CRASH);
    expect_complete_report(child, files, "fatal signal");
    const std::string& r = child.err;
    EXPECT_EQ(field(r, "detail"), "signal " + std::to_string(SIGABRT));
    EXPECT_EQ(field(r, "faulting thread"), "");
    const std::vector<std::string> lines = lines_of(r);
    const auto stack_begin = std::find(lines.begin(), lines.end(), "host stack:");
    ASSERT_NE(stack_begin, lines.end());
    const auto stack_end =
        std::find_if(stack_begin + 1, lines.end(), [](const std::string& l) { return !l.starts_with("  ["); });
    const std::vector<std::string> frames(stack_begin + 1, stack_end);
    ASSERT_FALSE(frames.empty()) << r;
    int abort_frame = -1;
    int caller_frame = -1;
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const std::string& f = frames[static_cast<size_t>(i)];
        EXPECT_EQ(f.find("write_crash_report"), std::string::npos) << r;
        EXPECT_EQ(f.find("on_fatal_signal"), std::string::npos) << r;
        if (abort_frame < 0 && f.find("] abort+0x") != std::string::npos) abort_frame = i;
        if (caller_frame < 0 && f.find("] vornak::abort_from_here()+0x") != std::string::npos) caller_frame = i;
    }
    EXPECT_GE(abort_frame, 0) << r;
    EXPECT_GT(caller_frame, abort_frame) << r;
    const minidump_test::Minidump dump = minidump_test::parse_minidump(slurp(field(r, "minidump")));
    ASSERT_TRUE(dump.valid()) << dump.error;
    const std::string ids = field(r, "pid");
    const minidump_test::Thread* own = dump.thread(static_cast<uint32_t>(std::stoul(ids.substr(ids.rfind(' ') + 1))));
    ASSERT_NE(own, nullptr);
    ModuleInfo module;
    ASSERT_TRUE(find_module(dump.context_field<uint64_t>(own->context, minidump_test::CTX_RIP), module));
    EXPECT_NE(std::string(module.path).find("/libc.so"), std::string::npos) << module.path;
}

// The report's time is the local time when it is written: a zone whose daylight saving begins
// after the handlers were installed gives the time of the new offset, in the text and in the
// file names alike.
TEST_F(CrashChild, TheTimeIsTheLocalTimeOfTheReport) {
    const Child child = run_child([] {
        // A zone at UTC whose daylight saving (UTC+1) starts two seconds from now.
        const time_t now = time(nullptr);
        tm utc{};
        gmtime_r(&now, &utc);
        const long start = utc.tm_hour * 3600L + utc.tm_min * 60L + utc.tm_sec + 2;
        const long end = start + 36000;
        char zone[128];
        std::snprintf(zone, sizeof zone, "XST0XDT,%d/%ld:%02ld:%02ld,%d/%ld:%02ld:%02ld", utc.tm_yday, start / 3600,
                      start / 60 % 60, start % 60, utc.tm_yday, end / 3600, end / 60 % 60, end % 60);
        setenv("TZ", zone, 1);
        install_crash_handlers();
        sleep_ms(4000);
        std::abort();
    });
    const time_t written = time(nullptr);
    EXPECT_EQ(exit_code(child), EXIT_CRASH);
    expect_complete_report(child, files, "fatal signal");
    tm shown{};
    ASSERT_NE(strptime(field(child.err, "time").c_str(), "%Y-%m-%d %H:%M:%S", &shown), nullptr) << child.err;
    const long ahead = static_cast<long>(timegm(&shown) - written);
    EXPECT_GE(ahead, 3600 - 60) << child.err;
    EXPECT_LE(ahead, 3600) << child.err;
}

TEST_F(CrashChild, ASecondCrashWhileReportingEndsWithCode3AndNoReport) {
    SKIP_NULL_WRITE_WHERE_SANITIZED();
    const Child child = run_child([] {
        install_crash_handlers();
        set_report_section(faulting_section);
        crash_test_access_violation();
    });
    EXPECT_EQ(exit_code(child), EXIT_CRASH);
    EXPECT_EQ(child.err, "");
    EXPECT_FALSE(exists(files.log));
    EXPECT_FALSE(exists(files.dump));
}

std::string thread_count() {
    size_t threads = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) threads += entry->d_name[0] != '.';
        closedir(dir);
    }
    return std::to_string(threads);
}

TEST_F(CrashChild, NoWatchdogStartsNoThreadButKeepsTheHandlers) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* threads;
    };
    const Case cases[] = {{{}, "2"}, {{{"VORNAK_NO_WATCHDOG", ""}}, "1"}, {{{"VORNAK_NO_WATCHDOG", "0"}}, "1"}};
    for (const Case& c : cases) {
        files.remove_all();
        const Child child = run_child(
            [] {
                install_crash_handlers();
                tell_parent(thread_count());
                std::abort();
            },
            c.env);
        EXPECT_EQ(child.pipe, c.threads);
        EXPECT_EQ(exit_code(child), EXIT_CRASH);
        EXPECT_EQ(field(child.err, "reason"), "fatal signal");
    }
}

// The heartbeat holds the watchdog off for longer than the time-out; after the last one the
// hang is reported within the time-out plus one poll.
TEST_F(CrashChild, HangWatchdogAfterTheLastHeartbeat) {
    const Child child = run_child(
        [] {
            install_crash_handlers();
            for (int i = 0; i < 60; ++i) {
                watchdog_heartbeat();
                sleep_ms(100);
            }
            host_note("last heartbeat");
            tell_parent("beating done");
            run_hang_test();
        },
        {{"VORNAK_HANG_TIMEOUT", "5"}});
    EXPECT_EQ(child.pipe, "beating done");
    EXPECT_EQ(exit_code(child), EXIT_HANG);
    expect_complete_report(child, files, "hang watchdog");
    ASSERT_NO_FATAL_FAILURE(expect_hang_report(child.err, child.seconds));
    // Written by the watchdog thread, not the main thread.
    const std::string ids = field(child.err, "pid");
    EXPECT_NE(ids.substr(0, ids.find(' ')), ids.substr(ids.rfind(' ') + 1));
}

TEST_F(CrashChild, HangTestRequestFollowsTheEnvironment) {
    const Child child = run_child([] { tell_parent(hang_test_requested() ? "yes" : "no"); },
                                  {{"VORNAK_HANG_TEST", ""}});
    EXPECT_EQ(child.pipe, "yes");
    const Child unset = run_child([] {
        unsetenv("VORNAK_HANG_TEST");
        tell_parent(hang_test_requested() ? "yes" : "no");
    });
    EXPECT_EQ(unset.pipe, "no");
}

}  // namespace
}  // namespace vornak
