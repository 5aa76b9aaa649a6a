// Faults on Windows: the unhandled-exception filter hands the exception to the fault handler
// on a thread of its own and then ends the process with the exception's code; SIGABRT comes
// from the C runtime's abort.
#include <windows.h>

#include <csignal>

#include "platform/system/system.h"

namespace vornak {

namespace {

// The handler's thread gets a whole stack of its own, whatever state the faulting thread's
// stack is in.
constexpr SIZE_T HANDLER_STACK_BYTES = 1024 * 1024;
// Kept in reserve on the installing thread after a stack overflow, enough for the filter to
// start the handler's thread.
constexpr ULONG OVERFLOW_RESERVE_BYTES = 64 * 1024;
// Nested exception records beyond this many are left out of the chain.
constexpr int NESTED_MAX = 8;

// The handlers are process-wide by nature: the filter serves every thread.
FaultHandler fault_handler = nullptr;
SignalHandler abort_handler = nullptr;

struct FaultJob {
    EXCEPTION_POINTERS* pointers;
    DWORD thread_id;
};

void run_fault_handler(const FaultJob& job) {
    FaultRecord records[NESTED_MAX];
    RegisterContext context;
    bool has_context = false;
    describe_fault(0, job.pointers->ExceptionRecord, job.pointers->ContextRecord, records[0], context, has_context);
    const EXCEPTION_RECORD* nested = job.pointers->ExceptionRecord ? job.pointers->ExceptionRecord->ExceptionRecord
                                                                   : nullptr;
    for (int i = 1; i < NESTED_MAX && nested; ++i, nested = nested->ExceptionRecord) {
        RegisterContext unused;
        bool unused_flag;
        describe_fault(0, nested, nullptr, records[i], unused, unused_flag);
        records[i - 1].nested = &records[i];
    }
    const FaultPointers pointers{&records[0], has_context ? &context : nullptr, job.pointers, job.thread_id};
    fault_handler(pointers);
}

DWORD WINAPI fault_handler_thread(void* job) {
    run_fault_handler(*static_cast<const FaultJob*>(job));
    return 0;
}

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers) {
    if (fault_handler) {
        FaultJob job{pointers, GetCurrentThreadId()};
        // A fault inside the handler reaches this filter again, from the handler's thread.
        const HANDLE thread = CreateThread(nullptr, HANDLER_STACK_BYTES, fault_handler_thread, &job,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        } else {
            run_fault_handler(job);
        }
    }
    const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode
                                                             : FAULT_UNKNOWN;
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void abort_entry(int signal_number) {
    if (abort_handler) abort_handler(signal_number, nullptr);
    // The C runtime's own code for an abort.
    terminate_process(3);
}

}  // namespace

void describe_fault(int signal_number, const void* info, const void* native_context, FaultRecord& record,
                    RegisterContext& context, bool& has_context) {
    record = {};
    context = {};
    has_context = false;
    record.signal_number = signal_number;
    if (const auto* exception = static_cast<const EXCEPTION_RECORD*>(info)) {
        record.code = exception->ExceptionCode;
        record.flags = exception->ExceptionFlags;
        record.address = reinterpret_cast<uint64_t>(exception->ExceptionAddress);
        record.parameter_count = exception->NumberParameters;
        for (DWORD i = 0; i < exception->NumberParameters && i < FAULT_PARAMETERS_MAX && i < EXCEPTION_MAXIMUM_PARAMETERS;
             ++i) {
            record.parameters[i] = exception->ExceptionInformation[i];
        }
    } else {
        record.code = FAULT_UNKNOWN;
    }
#if defined(_M_X64) || defined(__x86_64__)
    if (const auto* c = static_cast<const CONTEXT*>(native_context)) {
        context.rip = c->Rip;
        context.rsp = c->Rsp;
        context.rbp = c->Rbp;
        context.rax = c->Rax;
        context.rbx = c->Rbx;
        context.rcx = c->Rcx;
        context.rdx = c->Rdx;
        context.rsi = c->Rsi;
        context.rdi = c->Rdi;
        context.r8 = c->R8;
        context.r9 = c->R9;
        has_context = true;
    }
#else
    (void)native_context;
#endif
}

void install_fault_handler(FaultHandler handler) {
    fault_handler = handler;
    ULONG reserve = OVERFLOW_RESERVE_BYTES;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(fault_filter);
}

void install_abort_handler(SignalHandler handler) {
    abort_handler = handler;
    std::signal(SIGABRT, abort_entry);
}

}  // namespace vornak
