// Fault and abort signals in place of an unhandled-exception filter: the signal information
// becomes a fault record in the numbering of the Windows exception codes.
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/system/system.h"

namespace vornak {

namespace {

// Floating-point codes beyond the report's own table.
constexpr uint32_t FAULT_FLOAT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t FAULT_FLOAT_INEXACT = 0xC000008F;
constexpr uint32_t FAULT_FLOAT_OVERFLOW = 0xC0000091;
constexpr uint32_t FAULT_FLOAT_UNDERFLOW = 0xC0000093;

// The signal frame's uc_flags bit that says the kernel stored ss beside cs, gs and fs
// (Linux 4.8 and later); older C library headers do not name it.
#ifndef UC_SIGCONTEXT_SS
#define UC_SIGCONTEXT_SS 0x2
#endif

// A data address this close to the stack pointer means the stack ran out.
constexpr uint64_t STACK_OVERFLOW_REACH = 65536;

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The handlers are process-wide by nature: a signal reaches the whole process.
FaultHandler fault_handler = nullptr;
SignalHandler abort_handler = nullptr;

// Room for the report on the alternate stack: its formatting and paths use stack buffers.
alignas(16) char alternate_stack[256 * 1024];

void raise_with_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void fault_entry(int signal_number, siginfo_t* info, void* ucontext) {
    FaultRecord record{};
    RegisterContext context{};
    bool has_context = false;
    describe_fault(signal_number, info, ucontext, record, context, has_context);
    // The handler runs on the faulting thread itself.
    const FaultPointers pointers{&record, has_context ? &context : nullptr, nullptr, current_thread_id()};
    if (fault_handler) fault_handler(pointers);
    raise_with_default_action(signal_number);
}

// With the signal's context, so that the report's stack starts where abort raised the signal
// rather than inside the handler.
void abort_entry(int signal_number, siginfo_t* info, void* ucontext) {
    FaultRecord record{};
    RegisterContext context{};
    bool has_context = false;
    describe_fault(signal_number, info, ucontext, record, context, has_context);
    if (abort_handler) abort_handler(signal_number, has_context ? &context : nullptr);
    raise_with_default_action(signal_number);
}

}  // namespace

void describe_fault(int signal_number, const void* info_pointer, const void* ucontext, FaultRecord& record,
                    RegisterContext& context, bool& has_context) {
    record = {};
    context = {};
    has_context = false;
    record.signal_number = signal_number;
    const siginfo_t* info = static_cast<const siginfo_t*>(info_pointer);
    const uint64_t data_address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    const int code = info ? info->si_code : 0;
    bool write = false;

#if defined(__x86_64__)
    if (ucontext) {
        const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
        const greg_t* g = uc->uc_mcontext.gregs;
        const auto reg = [g](int index) { return static_cast<uint64_t>(g[index]); };
        context.rip = reg(REG_RIP);
        context.rsp = reg(REG_RSP);
        context.rbp = reg(REG_RBP);
        context.rax = reg(REG_RAX);
        context.rbx = reg(REG_RBX);
        context.rcx = reg(REG_RCX);
        context.rdx = reg(REG_RDX);
        context.rsi = reg(REG_RSI);
        context.rdi = reg(REG_RDI);
        context.r8 = reg(REG_R8);
        context.r9 = reg(REG_R9);
        context.r10 = reg(REG_R10);
        context.r11 = reg(REG_R11);
        context.r12 = reg(REG_R12);
        context.r13 = reg(REG_R13);
        context.r14 = reg(REG_R14);
        context.r15 = reg(REG_R15);
        context.eflags = static_cast<uint32_t>(reg(REG_EFL));
        // cs, gs, fs and (where the kernel saved it) ss, 16 bits each from the low end.
        const uint64_t selectors = reg(REG_CSGSFS);
        context.cs = static_cast<uint16_t>(selectors);
        context.gs = static_cast<uint16_t>(selectors >> 16);
        context.fs = static_cast<uint16_t>(selectors >> 32);
        if (uc->uc_flags & UC_SIGCONTEXT_SS) context.ss = static_cast<uint16_t>(selectors >> 48);
        // Bit 1 of the page-fault error code: the access was a write.
        write = (static_cast<uint64_t>(g[REG_ERR]) & 2u) != 0;
        has_context = true;
    }
#else
    (void)ucontext;
#endif

    switch (signal_number) {
        case SIGSEGV:
        case SIGBUS: {
            record.code = signal_number == SIGBUS ? FAULT_IN_PAGE_ERROR : FAULT_ACCESS_VIOLATION;
            if (signal_number == SIGSEGV && has_context && data_address + STACK_OVERFLOW_REACH > context.rsp &&
                data_address < context.rsp + STACK_OVERFLOW_REACH) {
                record.code = FAULT_STACK_OVERFLOW;
            }
            // Without a processor context the kind of access is not known: no parameters.
            if (has_context) {
                record.parameter_count = 2;
                record.parameters[0] = write ? 1 : 0;
                record.parameters[1] = data_address;
            }
            break;
        }
        case SIGILL:
            record.code = (code == ILL_PRVOPC || code == ILL_PRVREG) ? FAULT_PRIV_INSTRUCTION : FAULT_ILLEGAL_INSTRUCTION;
            break;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: record.code = FAULT_INT_DIVIDE_BY_ZERO; break;
                case FPE_INTOVF: record.code = FAULT_INT_OVERFLOW; break;
                case FPE_FLTDIV: record.code = FAULT_FLOAT_DIVIDE_BY_ZERO; break;
                case FPE_FLTOVF: record.code = FAULT_FLOAT_OVERFLOW; break;
                case FPE_FLTUND: record.code = FAULT_FLOAT_UNDERFLOW; break;
                case FPE_FLTRES: record.code = FAULT_FLOAT_INEXACT; break;
                default: record.code = FAULT_FLOAT; break;
            }
            break;
        case SIGTRAP:
            record.code = FAULT_BREAKPOINT;
            break;
        default:
            record.code = FAULT_UNKNOWN;
            break;
    }
    // The instruction's address: from the context, else the one SIGILL and SIGFPE carry.
    if (has_context) record.address = context.rip;
    else if (signal_number == SIGILL || signal_number == SIGFPE) record.address = data_address;
}

void install_fault_handler(FaultHandler handler) {
    fault_handler = handler;
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = fault_entry;
    // SA_NODEFER: a fault while the handler runs enters it again instead of killing the
    // process outright, so the handler can end it with its own code.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : FAULT_SIGNALS) sigaction(signal_number, &action, nullptr);
}

void install_abort_handler(SignalHandler handler) {
    abort_handler = handler;
    struct sigaction action {};
    action.sa_sigaction = abort_entry;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

}  // namespace vornak
