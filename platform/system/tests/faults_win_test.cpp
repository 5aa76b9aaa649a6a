// Fault records from exception records, and the unhandled-exception filter and the console in
// child processes: the test program starts itself again with a case named in the environment,
// the child crashes for real and its handler writes what it saw into a file the parent reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/system.h"

namespace vornak {
namespace {

TEST(DescribeFault, ExceptionRecordAndContextAsTheyCame) {
    EXCEPTION_RECORD nested{};
    nested.ExceptionCode = 0xC0000094;
    EXCEPTION_RECORD exception{};
    exception.ExceptionCode = 0xC0000005;
    exception.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    exception.ExceptionAddress = reinterpret_cast<void*>(0x140001234);
    exception.ExceptionRecord = &nested;
    exception.NumberParameters = 2;
    exception.ExceptionInformation[0] = 1;
    exception.ExceptionInformation[1] = 0x10;
    CONTEXT context{};
    context.Rip = 0x140001234;
    context.Rsp = 0x1000;
    context.Rbp = 0x2000;
    context.Rax = 1;
    context.Rbx = 2;
    context.Rcx = 3;
    context.Rdx = 4;
    context.Rsi = 5;
    context.Rdi = 6;
    context.R8 = 7;
    context.R9 = 8;

    FaultRecord record;
    RegisterContext registers;
    bool has_context = false;
    describe_fault(0, &exception, &context, record, registers, has_context);
    EXPECT_EQ(record.code, 0xC0000005u);
    EXPECT_EQ(record.flags, static_cast<uint32_t>(EXCEPTION_NONCONTINUABLE));
    EXPECT_EQ(record.address, 0x140001234u);
    EXPECT_EQ(record.parameter_count, 2u);
    EXPECT_EQ(record.parameters[0], 1u);
    EXPECT_EQ(record.parameters[1], 0x10u);
    EXPECT_EQ(record.nested, nullptr);  // the chain is the handler's to build
    EXPECT_EQ(record.signal_number, 0);
    ASSERT_TRUE(has_context);
    const uint64_t values[] = {registers.rip, registers.rsp, registers.rbp, registers.rax, registers.rbx, registers.rcx,
                               registers.rdx, registers.rsi, registers.rdi, registers.r8,  registers.r9};
    const uint64_t expected[] = {0x140001234, 0x1000, 0x2000, 1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(values[i], expected[i]) << i;

    // More parameters than the record keeps: the count stays the system's, the rest is cut.
    exception.NumberParameters = EXCEPTION_MAXIMUM_PARAMETERS;
    for (DWORD i = 0; i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) exception.ExceptionInformation[i] = 100 + i;
    describe_fault(0, &exception, nullptr, record, registers, has_context);
    EXPECT_FALSE(has_context);
    EXPECT_EQ(record.parameter_count, static_cast<uint32_t>(EXCEPTION_MAXIMUM_PARAMETERS));
    EXPECT_EQ(record.parameters[FAULT_PARAMETERS_MAX - 1], 100u + FAULT_PARAMETERS_MAX - 1);

    describe_fault(0, nullptr, nullptr, record, registers, has_context);
    EXPECT_EQ(record.code, FAULT_UNKNOWN);
}

// ---- children -------------------------------------------------------------------------------

constexpr const char* CASE_VARIABLE = "VORNAK_FAULT_CHILD";
constexpr const char* OUT_VARIABLE = "VORNAK_FAULT_CHILD_OUT";

// What a child's handler saw, written once per entry.
struct Seen {
    uint32_t entries;
    uint32_t code;
    uint64_t address;
    uint32_t parameter_count;
    uint64_t parameters[2];
    uint32_t has_context;
    uint64_t rip;
    uint32_t has_system_pointers;
    uint64_t faulting_thread;
    uint64_t handler_thread;
    uint64_t crashing_thread;  // as the child's main thread knew itself
    int32_t walked;
    uint64_t first_walked;
    uint32_t walk_reaches_caller;
    int32_t abort_signal;
};

Seen seen = {};
uint64_t caller_begin = 0;

void write_seen() {
    const char* out = std::getenv(OUT_VARIABLE);
    const int file = out ? file_create(out) : -1;
    if (file == -1 || !file_write(file, &seen, sizeof seen)) TerminateProcess(GetCurrentProcess(), 90);
    file_close(file);
}

void record_fault(const FaultPointers& fault) {
    seen.entries += 1;
    seen.code = fault.record->code;
    seen.address = fault.record->address;
    seen.parameter_count = fault.record->parameter_count;
    seen.parameters[0] = fault.record->parameters[0];
    seen.parameters[1] = fault.record->parameters[1];
    seen.has_context = fault.context != nullptr;
    if (fault.context) seen.rip = fault.context->rip;
    seen.has_system_pointers = fault.system_pointers != nullptr;
    seen.faulting_thread = fault.thread_id;
    seen.handler_thread = current_thread_id();
    uint64_t frames[64];
    seen.walked = walk_fault_stack(fault, frames, 64);
    if (seen.walked > 0) seen.first_walked = frames[0];
    // The frame of the function that called the crashing one lies a little after its start.
    for (int i = 1; i < seen.walked; ++i) {
        if (frames[i] > caller_begin && frames[i] < caller_begin + 256) seen.walk_reaches_caller = 1;
    }
    write_seen();
}

void fault_again(const FaultPointers& fault) {
    record_fault(fault);
    if (seen.entries == 1) {
        volatile int* volatile target = nullptr;
        *target = 2;
    }
    TerminateProcess(GetCurrentProcess(), 7);
}

void record_abort(int signal_number, const RegisterContext*) {
    seen.abort_signal = signal_number;
    write_seen();
}

__attribute__((noinline)) void write_to_address_zero() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) void crash_from_here() {
    write_to_address_zero();
    std::exit(81);
}

// Endless unless the limit says otherwise; the child passes one it never reaches.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth == limit) return pad[0];
    return recurse(depth + 1, limit) + pad[0];
}

// A software exception of the program's own code.
__attribute__((noinline)) void raise_software_exception() {
    RaiseException(0xE0000042, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void run_child_case(const std::string& name) {
    seen.crashing_thread = current_thread_id();
    caller_begin = reinterpret_cast<uint64_t>(&crash_from_here);
    prepare_stack_capture();
    if (name == "access") {
        install_fault_handler(record_fault);
        crash_from_here();
    } else if (name == "overflow") {
        install_fault_handler(record_fault);
        std::exit(recurse(0, -1));
    } else if (name == "again") {
        install_fault_handler(fault_again);
        crash_from_here();
    } else if (name == "raise") {
        install_fault_handler(record_fault);
        raise_software_exception();
    } else if (name == "console") {
        attach_parent_console();
        std::fputs("line on standard output\n", stdout);
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 0);
    } else if (name == "abort") {
        install_fault_handler(record_fault);
        install_abort_handler(record_abort);
        std::abort();
    }
    std::exit(80);
}

// The entry of every child: a test that does nothing in the parent's run.
TEST(FaultChild, Entry) {
    if (const char* name = std::getenv(CASE_VARIABLE)) run_child_case(name);
}

struct ChildResult {
    DWORD exit_code = 0;
    Seen seen = {};
    bool seen_written = false;
};

// `output`, when given, becomes the child's standard output and error.
ChildResult run_child(const char* name, HANDLE output = nullptr) {
    ChildResult result;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string out = std::string(temp) + "vornak-fault-child-" + std::to_string(GetCurrentProcessId()) + ".bin";
    DeleteFileA(out.c_str());
    SetEnvironmentVariableA(CASE_VARIABLE, name);
    SetEnvironmentVariableA(OUT_VARIABLE, out.c_str());
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=FaultChild.Entry";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    // With an output of its own the child starts without a console, as a GUI program does.
    const BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, output ? TRUE : FALSE,
                                        output ? DETACHED_PROCESS : 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(CASE_VARIABLE, nullptr);
    SetEnvironmentVariableA(OUT_VARIABLE, nullptr);
    EXPECT_TRUE(started);
    if (!started) return result;
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    char bytes[sizeof(Seen) + 1];
    const long n = file_read_text(out.c_str(), bytes, sizeof bytes);
    if (n == static_cast<long>(sizeof(Seen))) {
        std::memcpy(&result.seen, bytes, sizeof(Seen));
        result.seen_written = true;
    }
    DeleteFileA(out.c_str());
    return result;
}

// Exit codes through wine may arrive as their low byte only.
void expect_exit_code(DWORD actual, DWORD expected) {
    EXPECT_TRUE(actual == expected || actual == (expected & 0xFF)) << std::hex << actual << " for " << expected;
}

TEST(FaultFilter, AccessViolationOnTheHandlersOwnThreadThenTheExceptionsCode) {
    const ChildResult child = run_child("access");
    expect_exit_code(child.exit_code, 0xC0000005);
    ASSERT_TRUE(child.seen_written);
    const Seen& s = child.seen;
    EXPECT_EQ(s.entries, 1u);
    EXPECT_EQ(s.code, 0xC0000005u);
    EXPECT_EQ(s.parameter_count, 2u);
    EXPECT_EQ(s.parameters[0], 1u);  // a write
    EXPECT_EQ(s.parameters[1], 0u);  // to address 0
    ASSERT_TRUE(s.has_context);
    EXPECT_EQ(s.rip, s.address);
    EXPECT_TRUE(s.has_system_pointers);
    EXPECT_EQ(s.faulting_thread, s.crashing_thread);
    EXPECT_NE(s.handler_thread, s.crashing_thread);
    // The walk runs on the faulting thread's stack, from the faulting instruction out.
    ASSERT_GT(s.walked, 1);
    EXPECT_EQ(s.first_walked, s.address);
    EXPECT_TRUE(s.walk_reaches_caller);
}

// Wine marks itself with an export of its own in ntdll.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(FaultFilter, StackOverflowIsReported) {
    if (under_wine()) {
        // Wine 8 needs more stack than the guard page leaves to set up the exception and ends
        // the thread before any handler runs; the stack guarantee is the Windows kernel's.
        GTEST_SKIP() << "wine ends a thread whose stack overflowed before any handler runs";
    }
    const ChildResult child = run_child("overflow");
    expect_exit_code(child.exit_code, 0xC00000FD);
    ASSERT_TRUE(child.seen_written);
    EXPECT_EQ(child.seen.code, 0xC00000FDu);
    EXPECT_EQ(child.seen.faulting_thread, child.seen.crashing_thread);
}

TEST(FaultFilter, AFaultInsideTheHandlerEntersItAgain) {
    const ChildResult child = run_child("again");
    EXPECT_EQ(child.exit_code, 7u);
    ASSERT_TRUE(child.seen_written);
    EXPECT_EQ(child.seen.entries, 2u);
    EXPECT_EQ(child.seen.code, 0xC0000005u);
}

TEST(FaultFilter, ARaisedExceptionEndsTheProcessWithItsOwnCode) {
    const ChildResult child = run_child("raise");
    expect_exit_code(child.exit_code, 0xE0000042);
    ASSERT_TRUE(child.seen_written);
    EXPECT_EQ(child.seen.code, 0xE0000042u);
}

TEST(AbortHandler, AbortReachesTheHandlerAndEndsWithCode3) {
    const ChildResult child = run_child("abort");
    EXPECT_EQ(child.exit_code, 3u);
    ASSERT_TRUE(child.seen_written);
    EXPECT_EQ(child.seen.abort_signal, SIGABRT);
    EXPECT_EQ(child.seen.entries, 0u);
}

// Under a test runner or a shell's redirection standard output already leads to a file: the
// attached console must not take it away.
TEST(Console, AttachingKeepsARedirectedStandardOutput) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "vornak-console-" + std::to_string(GetCurrentProcessId()) + ".txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    // A console for the child to attach to, whatever this process was started with.
    const HANDLE saved[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
    FreeConsole();
    const bool console = AllocConsole();
    const ChildResult child = run_child("console", output);
    if (console) FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, saved[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    CloseHandle(output);
    EXPECT_TRUE(console);
    EXPECT_EQ(child.exit_code, 0u);
    char text[4096];
    ASSERT_GT(file_read_text(path.c_str(), text, sizeof text), 0);
    DeleteFileA(path.c_str());
    EXPECT_NE(std::strstr(text, "line on standard output"), nullptr) << text;
}

}  // namespace
}  // namespace vornak
