// Crashes for real on Windows, each in a child process: the test program starts a copy of
// itself in a folder of its own (the crash files land beside the executable, and other tests
// crash programs in the build folder) with a case named in the environment, the child
// installs the crash handlers and dies, and the parent reads its exit code, its standard
// error, the report files and the minidump.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "host/crash/crash_report.h"
#include "complete_report.h"
#include "report_lines.h"
#include "report_sections.h"

namespace vornak {
namespace {

constexpr const char* CASE_VARIABLE = "VORNAK_CRASH_CHILD";

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string executable_path() {
    char path[4096];
    return module_file_name(path, sizeof path) ? std::string(path) : std::string();
}

// The children's copy of the test program, in a folder of its own under the temporary folder.
// With `broken_debug_help` the folder also holds a "dbghelp.dll" that is no library, which
// the program finds first: the child runs as on a system without the debug-help library.
struct ChildProgram {
    std::string folder;
    std::string path;
    std::string fake_library;

    explicit ChildProgram(bool broken_debug_help) {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "vornak-crash-children-" + (broken_debug_help ? "nodbghelp-" : "") +
                 std::to_string(GetCurrentProcessId());
        path = folder + "\\host_crash_tests.exe";
        CreateDirectoryA(folder.c_str(), nullptr);
        CopyFileA(executable_path().c_str(), path.c_str(), FALSE);
        if (broken_debug_help) {
            fake_library = folder + "\\dbghelp.dll";
            std::ofstream(fake_library, std::ios::binary) << "not a library";
        }
    }
    ~ChildProgram() {
        DeleteFileA(path.c_str());
        if (!fake_library.empty()) DeleteFileA(fake_library.c_str());
        RemoveDirectoryA(folder.c_str());
    }
};

const ChildProgram& child_program() {
    static const ChildProgram program(false);
    return program;
}

const ChildProgram& child_program_without_debug_help() {
    static const ChildProgram program(true);
    return program;
}

// The crash files beside the children's program, removed before and after each child.
struct CrashFiles {
    explicit CrashFiles(const ChildProgram& program = child_program()) : folder(program.folder) {}
    std::string folder;
    std::string log = folder + "\\crash.log";
    std::string dump = folder + "\\crash.dmp";

    void remove_all() const {
        DeleteFileA(log.c_str());
        DeleteFileA(dump.c_str());
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA((folder + "\\crash-*.log*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
};

// ---- the children ---------------------------------------------------------------------------

[[noreturn]] __attribute__((noinline)) void throw_a_number() { throw 42; }

__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == limit) return pad[0];
    return recurse(depth + 1, limit) + pad[0];
}

void run_child_case(const std::string& name) {
    install_crash_handlers();
    if (name == "access") {
        set_report_section(added_section);
        host_note("faulting thread %llu", static_cast<unsigned long long>(current_thread_id()));
        crash_test_access_violation();
    } else if (name == "exception") {
        []() noexcept { crash_test_uncaught_exception(); }();
    } else if (name == "number") {
        []() noexcept { throw_a_number(); }();
    } else if (name == "terminate") {
        std::terminate();
    } else if (name == "abort") {
        std::abort();
    } else if (name == "again") {
        set_report_section(faulting_section);
        crash_test_access_violation();
    } else if (name == "overflow") {
        std::exit(recurse(0, -1));
    } else if (name == "hang") {
        for (int i = 0; i < 60; ++i) {
            watchdog_heartbeat();
            sleep_ms(100);
        }
        host_note("last heartbeat");
        run_hang_test();
    }
    std::exit(80);
}

// The entry of every child: a test that does nothing in the parent's run.
TEST(CrashChildWin, Entry) {
    if (const char* name = std::getenv(CASE_VARIABLE)) run_child_case(name);
}

struct Child {
    DWORD exit_code = 0;
    std::string err;  // the child's standard error
    double seconds = 0;
};

Child run_child(const char* name, const char* hang_timeout = nullptr, const ChildProgram& program = child_program()) {
    Child child;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string err_path = std::string(temp) + "vornak-crash-child-" + std::to_string(GetCurrentProcessId());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(err, INVALID_HANDLE_VALUE);
    SetEnvironmentVariableA(CASE_VARIABLE, name);
    SetEnvironmentVariableA("VORNAK_HANG_TIMEOUT", hang_timeout);
    SetEnvironmentVariableA("VORNAK_NO_WATCHDOG", nullptr);
    const std::string& exe = program.path;
    EXPECT_TRUE(exists(exe));
    std::string command = "\"" + exe + "\" --gtest_filter=CrashChildWin.Entry";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const uint64_t start = tick_count_ms();
    const BOOL started =
        CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(CASE_VARIABLE, nullptr);
    SetEnvironmentVariableA("VORNAK_HANG_TIMEOUT", nullptr);
    CloseHandle(err);
    EXPECT_TRUE(started);
    if (started) {
        WaitForSingleObject(process.hProcess, 120000);
        GetExitCodeProcess(process.hProcess, &child.exit_code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    child.seconds = static_cast<double>(tick_count_ms() - start) / 1000.0;
    child.err = slurp(err_path);
    DeleteFileA(err_path.c_str());
    return child;
}

// Exit codes through wine may arrive as their low byte only.
void expect_exit_code(DWORD actual, DWORD expected) {
    EXPECT_TRUE(actual == expected || actual == (expected & 0xFF)) << std::hex << actual << " for " << expected;
}

// ---- the minidump ---------------------------------------------------------------------------

template <typename T>
T read_at(const std::string& bytes, size_t offset) {
    T value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The header and stream directory of a minidump, by the published layout.
struct Minidump {
    bool valid = false;
    uint64_t flags = 0;
    struct Stream {
        uint32_t type, size, rva;
    };
    std::vector<Stream> streams;

    const Stream* find(uint32_t type) const {
        for (const Stream& s : streams) {
            if (s.type == type) return &s;
        }
        return nullptr;
    }
};

constexpr uint32_t THREAD_LIST_STREAM = 3;
constexpr uint32_t MODULE_LIST_STREAM = 4;
constexpr uint32_t EXCEPTION_STREAM = 6;

Minidump parse_minidump(const std::string& bytes) {
    Minidump d;
    if (bytes.size() < 32 || bytes.compare(0, 4, "MDMP") != 0) return d;
    if ((read_at<uint32_t>(bytes, 4) & 0xFFFF) != 0xA793) return d;
    const uint32_t count = read_at<uint32_t>(bytes, 8);
    const uint32_t directory = read_at<uint32_t>(bytes, 12);
    d.flags = read_at<uint64_t>(bytes, 24);
    if (directory + static_cast<uint64_t>(count) * 12 > bytes.size()) return d;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = directory + i * 12;
        const Minidump::Stream s{read_at<uint32_t>(bytes, at), read_at<uint32_t>(bytes, at + 4),
                                 read_at<uint32_t>(bytes, at + 8)};
        if (static_cast<uint64_t>(s.rva) + s.size > bytes.size()) return d;
        d.streams.push_back(s);
    }
    d.valid = true;
    return d;
}

// A module's name in the dump: a length in bytes, then UTF-16 text.
std::string minidump_string(const std::string& bytes, uint32_t rva) {
    const uint32_t length = read_at<uint32_t>(bytes, rva);
    std::string text;
    for (uint32_t i = 0; i < length / 2; ++i) {
        const uint16_t c = read_at<uint16_t>(bytes, rva + 4 + i * 2);
        text.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return text;
}

// ---- the checks -----------------------------------------------------------------------------

// What every complete report has, and that its files hold the same text as stderr. Returns
// the minidump's bytes.
std::string expect_complete_report(const Child& child, const CrashFiles& files, const std::string& reason) {
    const std::string& r = child.err;
    EXPECT_TRUE(r.starts_with("=== Vornak crash report ===\n")) << r;
    expect_report_head(r, reason, R"(\d+ processors, page 4096, arch 9)");
    // Beside the executable, with the platform's separator.
    return expect_report_files(r, files.folder + "\\", files.log, files.dump);
}

class CrashChildWindows : public ::testing::Test {
protected:
    void SetUp() override { files.remove_all(); }
    void TearDown() override { files.remove_all(); }
    CrashFiles files;
};

TEST_F(CrashChildWindows, WriteToAddressZero) {
    const Child child = run_child("access");
    expect_exit_code(child.exit_code, 0xC0000005);
    const std::string dump_bytes = expect_complete_report(child, files, "unhandled exception");
    const std::string& r = child.err;
    expect_write_at_zero_lines(r);
    std::smatch m;
    const std::string exception = field(r, "exception");
    ASSERT_TRUE(std::regex_match(exception, m, std::regex(R"(0xC0000005 \(ACCESS_VIOLATION\) at ([0-9A-F]{16}))"))) << r;
    const uint64_t fault_address = std::stoull(m[1].str(), nullptr, 16);
    EXPECT_EQ(field(r, "access"), "write at 0000000000000000");
    const std::string module_line = field(r, "fault module");
    ASSERT_TRUE(module_line.starts_with(child_program().path + " base=")) << r;
    const uint64_t child_base = std::stoull(module_line.substr(module_line.find("base=") + 5), nullptr, 16);
    EXPECT_EQ(field(r, "registers").substr(4, 16), m[1].str());
    // The walked stack starts at the faulting instruction, in the crash test itself: named
    // by its symbol where the symbols allow, else by module and offset. The child's copy is
    // the same image, so the crash test lies at the same offset from its base as here.
    const std::string first_frame = stack_lines(r)[0];
    ModuleInfo module;
    ASSERT_TRUE(find_module(reinterpret_cast<uint64_t>(&crash_test_access_violation), module));
    const uint64_t crash_test_offset = reinterpret_cast<uint64_t>(&crash_test_access_violation) - module.base;
    const uint64_t fault_offset = fault_address - child_base;
    char offset_text[64];
    std::snprintf(offset_text, sizeof offset_text, "  [00] host_crash_tests.exe+0x%llX",
                  static_cast<unsigned long long>(fault_offset));
    EXPECT_TRUE(first_frame.find("crash_test_access_violation+0x") != std::string::npos || first_frame == offset_text)
        << first_frame << "\n" << r;
    EXPECT_GE(fault_offset, crash_test_offset);
    EXPECT_LT(fault_offset, crash_test_offset + 64);
    EXPECT_NE(r.find("reporting thread\nadded section: frame 77\nrecent host notes:\n"), std::string::npos) << r;
    ASSERT_TRUE(std::regex_search(r, m, std::regex(R"(\n  \[0\] faulting thread (\d+)\nminidump: )"))) << r;
    const uint32_t faulting_thread = static_cast<uint32_t>(std::stoul(m[1].str()));
    // The report names the faulting thread besides its own handler thread.
    EXPECT_EQ(field(r, "faulting thread"), m[1].str()) << r;
    const std::string ids = field(r, "pid");
    EXPECT_NE(ids.substr(ids.rfind(' ') + 1), m[1].str()) << r;

    // The minidump holds the exception on the faulting thread, every thread and the modules.
    const Minidump dump = parse_minidump(dump_bytes);
    ASSERT_TRUE(dump.valid);
    EXPECT_EQ(dump.flags, 0x1060u);
    const Minidump::Stream* exception_stream = dump.find(EXCEPTION_STREAM);
    ASSERT_NE(exception_stream, nullptr);
    EXPECT_EQ(read_at<uint32_t>(dump_bytes, exception_stream->rva), faulting_thread);
    EXPECT_EQ(read_at<uint32_t>(dump_bytes, exception_stream->rva + 8), 0xC0000005u);
    EXPECT_EQ(read_at<uint64_t>(dump_bytes, exception_stream->rva + 8 + 16), fault_address);
    const Minidump::Stream* threads = dump.find(THREAD_LIST_STREAM);
    ASSERT_NE(threads, nullptr);
    EXPECT_GE(read_at<uint32_t>(dump_bytes, threads->rva), 2u);  // main, watchdog and the handler's
    const Minidump::Stream* modules = dump.find(MODULE_LIST_STREAM);
    ASSERT_NE(modules, nullptr);
    ASSERT_GE(read_at<uint32_t>(dump_bytes, modules->rva), 1u);
    // MINIDUMP_MODULE: base, size, checksum, time stamp, name RVA; the executable comes first.
    EXPECT_TRUE(minidump_string(dump_bytes, read_at<uint32_t>(dump_bytes, modules->rva + 4 + 20)).ends_with(
        "host_crash_tests.exe"));
}

// Without the debug-help library the fault's stack is still walked, through the images'
// unwind tables: module-and-offset lines from the faulting instruction on, not the handler
// thread's own frames; the dump names the step that failed.
TEST(CrashChildWithoutDebugHelp, TheStackStartsAtTheFault) {
    const ChildProgram& program = child_program_without_debug_help();
    const CrashFiles files(program);
    files.remove_all();
    const Child child = run_child("access", nullptr, program);
    files.remove_all();
    expect_exit_code(child.exit_code, 0xC0000005);
    const std::string& r = child.err;
    ASSERT_TRUE(r.starts_with("=== Vornak crash report ===\n")) << r;
    EXPECT_TRUE(std::regex_match(field(r, "minidump"), std::regex(R"(unavailable \(load dbghelp, error \d+\))"))) << r;
    std::smatch m;
    const std::string exception = field(r, "exception");
    ASSERT_TRUE(std::regex_match(exception, m, std::regex(R"(0xC0000005 \(ACCESS_VIOLATION\) at ([0-9A-F]{16}))"))) << r;
    const uint64_t fault_address = std::stoull(m[1].str(), nullptr, 16);
    const std::string module_line = field(r, "fault module");
    const uint64_t child_base = std::stoull(module_line.substr(module_line.find("base=") + 5), nullptr, 16);
    char offset_text[64];
    std::snprintf(offset_text, sizeof offset_text, "  [00] host_crash_tests.exe+0x%llX",
                  static_cast<unsigned long long>(fault_address - child_base));
    const std::vector<std::string> frames = stack_lines(r);
    ASSERT_GE(frames.size(), 3u) << r;
    EXPECT_EQ(frames[0], offset_text) << r;
    // The walk goes on into the callers of the crash test, in the program itself.
    EXPECT_TRUE(frames[1].starts_with("  [01] host_crash_tests.exe+0x")) << r;
}

TEST_F(CrashChildWindows, UncaughtExceptionsReachTheTerminateHandler) {
    struct Case {
        const char* name;
        const char* detail;
    };
    const Case cases[] = {{"exception", "deliberate crash-test exception"},
                          {"number", "non-std exception"},
                          {"terminate", "unknown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.remove_all();
        const Child child = run_child(c.name);
        EXPECT_EQ(child.exit_code, static_cast<DWORD>(EXIT_CRASH));
        const std::string dump_bytes = expect_complete_report(child, files, "std::terminate");
        expect_terminate_lines(child.err, c.detail);
        const Minidump dump = parse_minidump(dump_bytes);
        EXPECT_TRUE(dump.valid);
        EXPECT_EQ(dump.find(EXCEPTION_STREAM), nullptr);
        EXPECT_NE(dump.find(THREAD_LIST_STREAM), nullptr);
    }
}

TEST_F(CrashChildWindows, AbortEndsWithCode3) {
    const Child child = run_child("abort");
    EXPECT_EQ(child.exit_code, static_cast<DWORD>(EXIT_CRASH));
    expect_complete_report(child, files, "fatal signal");
    EXPECT_EQ(field(child.err, "detail"), "signal 22");
}

TEST_F(CrashChildWindows, ASecondCrashWhileReportingEndsWithCode3AndNoReport) {
    const Child child = run_child("again");
    EXPECT_EQ(child.exit_code, static_cast<DWORD>(EXIT_CRASH));
    EXPECT_EQ(child.err, "");
    EXPECT_FALSE(exists(files.log));
    EXPECT_FALSE(exists(files.dump));
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(CrashChildWindows, StackOverflowIsReported) {
    if (under_wine()) GTEST_SKIP() << "wine ends a thread whose stack overflowed before any handler runs";
    const Child child = run_child("overflow");
    expect_exit_code(child.exit_code, 0xC00000FD);
    expect_complete_report(child, files, "unhandled exception");
    EXPECT_TRUE(field(child.err, "exception").starts_with("0xC00000FD (STACK_OVERFLOW) at ")) << child.err;
}

TEST_F(CrashChildWindows, HangWatchdogAfterTheLastHeartbeat) {
    const Child child = run_child("hang", "5");
    EXPECT_EQ(child.exit_code, static_cast<DWORD>(EXIT_HANG));
    expect_complete_report(child, files, "hang watchdog");
    expect_hang_report(child.err, child.seconds);
}

}  // namespace
}  // namespace vornak
