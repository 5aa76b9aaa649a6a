// Fault records from signal information, and the handlers in child processes: each child
// crashes for real and reports what its handler saw through a pipe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system/system.h"
#include "sanitized.h"

namespace vornak {
namespace {

TEST(DescribeFault, SignalsAndCodesGiveTheirFaultCodes) {
    struct Case {
        int signal_number;
        int si_code;
        uint32_t code;
    };
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, FAULT_ACCESS_VIOLATION}, {SIGBUS, BUS_ADRERR, FAULT_IN_PAGE_ERROR},
        {SIGILL, ILL_ILLOPC, FAULT_ILLEGAL_INSTRUCTION}, {SIGILL, ILL_PRVOPC, FAULT_PRIV_INSTRUCTION},
        {SIGFPE, FPE_INTDIV, FAULT_INT_DIVIDE_BY_ZERO},  {SIGFPE, FPE_INTOVF, FAULT_INT_OVERFLOW},
        {SIGFPE, FPE_FLTINV, FAULT_FLOAT},               {SIGTRAP, TRAP_BRKPT, FAULT_BREAKPOINT},
        {SIGUSR1, 0, FAULT_UNKNOWN},
    };
    for (const Case& c : cases) {
        siginfo_t info{};
        info.si_signo = c.signal_number;
        info.si_code = c.si_code;
        info.si_addr = reinterpret_cast<void*>(0x4000);
        FaultRecord record;
        RegisterContext context;
        bool has_context = true;
        describe_fault(c.signal_number, &info, nullptr, record, context, has_context);
        SCOPED_TRACE(c.signal_number);
        EXPECT_EQ(record.code, c.code);
        EXPECT_FALSE(has_context);
        EXPECT_EQ(record.signal_number, c.signal_number);
        // Without a context an access fault cannot tell read from write: no parameters.
        EXPECT_EQ(record.parameter_count, 0u);
        const bool carries_pc = c.signal_number == SIGILL || c.signal_number == SIGFPE;
        EXPECT_EQ(record.address, carries_pc ? 0x4000u : 0u);
    }
}

#if defined(__x86_64__)
// Every general register, the flags and the selectors come from their own slot of the frame.
TEST(DescribeFault, TheContextCarriesEveryRegisterOfTheSignalFrame) {
    ucontext_t uc{};
    for (int i = 0; i < NGREG; ++i) uc.uc_mcontext.gregs[i] = static_cast<greg_t>(0x1000 + i);
    // cs 0x33, gs 0x11, fs 0x22, ss 0x2B
    uc.uc_mcontext.gregs[REG_CSGSFS] = static_cast<greg_t>(0x002B'0022'0011'0033ull);
    uc.uc_mcontext.gregs[REG_ERR] = 2;
    siginfo_t info{};
    info.si_signo = SIGSEGV;
    info.si_addr = reinterpret_cast<void*>(0x10);
    struct Case {
        const char* name;
        int slot;
        uint64_t RegisterContext::*field;
    };
    const Case cases[] = {
        {"rip", REG_RIP, &RegisterContext::rip}, {"rsp", REG_RSP, &RegisterContext::rsp},
        {"rbp", REG_RBP, &RegisterContext::rbp}, {"rax", REG_RAX, &RegisterContext::rax},
        {"rbx", REG_RBX, &RegisterContext::rbx}, {"rcx", REG_RCX, &RegisterContext::rcx},
        {"rdx", REG_RDX, &RegisterContext::rdx}, {"rsi", REG_RSI, &RegisterContext::rsi},
        {"rdi", REG_RDI, &RegisterContext::rdi}, {"r8", REG_R8, &RegisterContext::r8},
        {"r9", REG_R9, &RegisterContext::r9},    {"r10", REG_R10, &RegisterContext::r10},
        {"r11", REG_R11, &RegisterContext::r11}, {"r12", REG_R12, &RegisterContext::r12},
        {"r13", REG_R13, &RegisterContext::r13}, {"r14", REG_R14, &RegisterContext::r14},
        {"r15", REG_R15, &RegisterContext::r15},
    };
    for (const unsigned long flags : {0x2ul, 0x0ul}) {
        uc.uc_flags = flags;  // 0x2: the kernel saved ss
        FaultRecord record;
        RegisterContext context;
        bool has_context = false;
        describe_fault(SIGSEGV, &info, &uc, record, context, has_context);
        ASSERT_TRUE(has_context);
        for (const Case& c : cases) {
            EXPECT_EQ(context.*c.field, static_cast<uint64_t>(0x1000 + c.slot)) << c.name;
        }
        EXPECT_EQ(context.eflags, static_cast<uint32_t>(0x1000 + REG_EFL));
        EXPECT_EQ(context.cs, 0x33);
        EXPECT_EQ(context.gs, 0x11);
        EXPECT_EQ(context.fs, 0x22);
        EXPECT_EQ(context.ss, flags ? 0x2B : 0);
        EXPECT_EQ(context.ds, 0);
        EXPECT_EQ(context.es, 0);
        EXPECT_EQ(record.address, context.rip);
    }
}

__attribute__((noinline)) void capture_here(RegisterContext& context, uint64_t& local_address) {
    volatile char local = 0;
    local_address = reinterpret_cast<uint64_t>(&local);
    capture_context(context);
}

// The captured frame is the caller's own: its stack pointer beside its locals, its
// instruction pointer inside it, and the selectors of a 64-bit user thread.
TEST(CaptureContext, PlacesTheCallersFrame) {
    RegisterContext context;
    uint64_t local = 0;
    capture_here(context, local);
    // A leaf function may keep its locals in the 128 bytes below its stack pointer.
    const int64_t distance = static_cast<int64_t>(local - context.rsp);
    EXPECT_GE(distance, -128);
    EXPECT_LT(distance, 256);
    ModuleInfo module;
    ASSERT_TRUE(find_module(context.rip, module));
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    EXPECT_STREQ(module.path, exe);
    EXPECT_EQ(context.cs, 0x33);
    EXPECT_EQ(context.ss, 0x2B);
    EXPECT_NE(context.eflags & 0x2u, 0u);  // bit 1 of the flags always reads 1
}
#endif

// What a child's handler saw.
struct Seen {
    FaultRecord record;
    RegisterContext context;
    int has_context;
    int entries;
};

int report_pipe = -1;
Seen seen = {};

void record_fault(const FaultPointers& fault) {
    seen.entries += 1;
    seen.record = *fault.record;
    seen.has_context = fault.context != nullptr;
    if (fault.context) seen.context = *fault.context;
    if (!file_write(report_pipe, &seen, sizeof seen)) _exit(90);
}

void fault_again(const FaultPointers& fault) {
    record_fault(fault);
    if (seen.entries == 1) {
        volatile int* volatile target = nullptr;
        *target = 2;
    }
    _exit(7);
}

void record_abort(int signal_number, const RegisterContext* context) {
    seen.entries = signal_number;
    seen.has_context = context != nullptr;
    if (context) seen.context = *context;
    file_write(report_pipe, &seen, sizeof seen);
    _exit(9);
}

struct Child {
    int status;
    std::vector<Seen> reports;
};

Child run_child(void (*body)()) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        report_pipe = fds[1];
        body();
        _exit(80);
    }
    close(fds[1]);
    Child child{};
    Seen s;
    while (read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s)) child.reports.push_back(s);
    close(fds[0]);
    waitpid(pid, &child.status, 0);
    return child;
}

// Endless unless the limit says otherwise; the children pass a limit they never reach.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == limit) return pad[0];
    return recurse(depth + 1, limit) + pad[0];
}

TEST(FaultHandler, WriteToZeroIsAWriteAccessViolationThatEndsByItsSignal) {
    SKIP_NULL_WRITE_WHERE_SANITIZED();
    const Child child = run_child([] {
        install_fault_handler(record_fault);
        volatile int* volatile target = nullptr;
        *target = 1;
    });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    ASSERT_EQ(child.reports.size(), 1u);
    const Seen& s = child.reports[0];
    EXPECT_EQ(s.record.code, FAULT_ACCESS_VIOLATION);
    ASSERT_EQ(s.record.parameter_count, 2u);
    EXPECT_EQ(s.record.parameters[0], 1u);
    EXPECT_EQ(s.record.parameters[1], 0u);
    ASSERT_TRUE(s.has_context);
    EXPECT_NE(s.context.rip, 0u);
    EXPECT_EQ(s.record.address, s.context.rip);
    EXPECT_NE(s.context.rsp, 0u);
}

TEST(FaultHandler, ReadIsToldFromWrite) {
    const Child child = run_child([] {
        install_fault_handler(record_fault);
        int* volatile source = reinterpret_cast<int*>(16);
        std::exit(*source);
    });
    ASSERT_EQ(child.reports.size(), 1u);
    EXPECT_EQ(child.reports[0].record.parameters[0], 0u);
    EXPECT_EQ(child.reports[0].record.parameters[1], 16u);
}

TEST(FaultHandler, StackOverflowIsReportedFromTheAlternateStack) {
    const Child child = run_child([] {
        install_fault_handler(record_fault);
        std::exit(recurse(0, -1));
    });
    ASSERT_EQ(child.reports.size(), 1u);
    EXPECT_EQ(child.reports[0].record.code, FAULT_STACK_OVERFLOW);
    EXPECT_TRUE(WIFSIGNALED(child.status));
}

TEST(FaultHandler, AFaultInsideTheHandlerEntersItAgain) {
    SKIP_NULL_WRITE_WHERE_SANITIZED();
    const Child child = run_child([] {
        install_fault_handler(fault_again);
        volatile int* volatile target = nullptr;
        *target = 1;
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 7);
    ASSERT_EQ(child.reports.size(), 2u);
    EXPECT_EQ(child.reports[1].entries, 2);
}

TEST(AbortHandler, RunsWithTheSignalNumber) {
    const Child child = run_child([] {
        install_abort_handler(record_abort);
        std::abort();
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 9);
    ASSERT_EQ(child.reports.size(), 1u);
    EXPECT_EQ(child.reports[0].entries, SIGABRT);
    // Where the C library raised the signal, not inside the handler.
    ASSERT_TRUE(child.reports[0].has_context);
    ModuleInfo module;
    ASSERT_TRUE(find_module(child.reports[0].context.rip, module));
    EXPECT_NE(std::string(module.path).find("/libc.so"), std::string::npos) << module.path;
    EXPECT_NE(child.reports[0].context.rsp, 0u);
}

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardError) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        _exit(show_error_message_box("Vornak", "no ROM set found") ? 1 : 0);
    }
    close(fds[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(err.find("Vornak: no ROM set found\n"), std::string::npos) << err;
}

TEST(Threads, ADetachedThreadRuns) {
    static std::atomic<int> ran{0};
    ASSERT_TRUE(start_detached_thread([] { ran.store(1); }));
    for (int i = 0; i < 200 && !ran.load(); ++i) sleep_ms(5);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_NE(current_thread_id(), 0u);
    EXPECT_EQ(current_process_id(), static_cast<uint64_t>(getpid()));
}

}  // namespace
}  // namespace vornak
