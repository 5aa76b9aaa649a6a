// Operating-system services of the host shell behind one small interface: time, sleep,
// threads, process end, files, the module's own path, the loaded modules, stack capture and
// symbols, faults, the console and the error message box. One back end per platform (POSIX,
// Windows), chosen when the program is built. Everything marked signal-safe may run inside a
// fault handler: no heap and no locks (on POSIX only async-signal-safe calls).
// Paths and texts are UTF-8; the Windows back end converts them at its system calls.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace vornak {

// ---- time -------------------------------------------------------------------------------

// Milliseconds of a monotonic clock (any fixed origin). Signal-safe.
uint64_t tick_count_ms();
// Sleeps at least `ms` milliseconds, also when signals interrupt the sleep.
void sleep_ms(uint32_t ms);

struct CivilTime {
    uint32_t year, month, day, hour, minute, second, millisecond;
};

// Loads the local time zone's rules, so that later calls of local_time_now read no file and
// allocate nothing (POSIX; nothing to do on Windows). Call once outside any signal handler.
void prepare_local_time();
// The local date and time now, with the zone's offset as it stands at this moment (daylight
// saving included): GetLocalTime on Windows, localtime_r on POSIX. Signal-safe after
// prepare_local_time, except in a signal that interrupted the C library's own time zone code.
CivilTime local_time_now();
// Wall-clock milliseconds since 1970-01-01 UTC. Signal-safe.
int64_t wall_clock_ms();
// The calendar date and time of `unix_ms` shifted by `offset_seconds`. Pure.
CivilTime civil_time(int64_t unix_ms, int32_t offset_seconds);

// ---- threads and the process --------------------------------------------------------------

// Starts a detached thread running `body`; false when it could not be started.
bool start_detached_thread(void (*body)());
uint64_t current_process_id();   // signal-safe
uint64_t current_thread_id();    // signal-safe
// Whether a process with this id is running now (one that exists but may not be signalled or
// opened counts as running). Not signal-safe on Windows.
bool process_running(uint64_t id);
// Ends the process at once with `code`, without exit handlers. Signal-safe.
[[noreturn]] void terminate_process(int code);
// The last error number of the calling thread (errno; GetLastError on Windows). Signal-safe.
uint32_t last_error();
// The process's command line, cut to fit and zero-terminated: the arguments joined by spaces
// on POSIX, the line as the process was given it (quotes included) on Windows. Signal-safe;
// empty when it cannot be read.
void read_command_line(char* out, size_t room);

// ---- files (all signal-safe) ---------------------------------------------------------------

// A file is an int: a descriptor on POSIX, a kernel handle on Windows (whose handles are
// 32-bit values by the system's own rule). -1 is no file.

// Creates or truncates `path` for writing; -1 on failure.
int file_create(const char* path);
// Creates `path` for writing only where nothing is there yet; -1 when something is, or on
// failure.
int file_create_new(const char* path);
// Writes all `size` bytes; false on a short or failed write.
bool file_write(int file, const void* data, size_t size);
void file_close(int file);
// Copies `from` to `to`, replacing `to`; false on failure.
bool file_copy(const char* from, const char* to);
// Reads up to `room` - 1 bytes of `path` and zero-terminates; the byte count, -1 on failure.
long file_read_text(const char* path, char* out, size_t room);
// The file's length and last-write time in nanoseconds since 1970 (to the system's own
// precision); false when it cannot be read. Not signal-safe.
bool file_size_and_write_time(const char* path, uint64_t& size, int64_t& write_time_ns);
// Writes `size` bytes to standard error.
void write_stderr(const char* text, size_t size);

// Makes `path` the process's current folder; false on failure. Not signal-safe.
bool set_current_folder(const char* path);
// Whether a program in `folder` keeps its data in the user's own data folder instead: where the
// user may not write the folder (POSIX). On Windows the program's folder always serves.
bool data_belongs_in_user_folder(const char* folder);

// ---- the module and the loaded modules (signal-safe) ---------------------------------------

// The separator the platform writes between folders, what ends a program's file name and
// the longest executable path read (the module-name limit on Windows, the path limit else).
#if defined(_WIN32)
constexpr char PATH_SEPARATOR = '\\';
constexpr const char* EXECUTABLE_SUFFIX = ".exe";
constexpr size_t MODULE_PATH_LIMIT = 260;
#else
constexpr char PATH_SEPARATOR = '/';
constexpr const char* EXECUTABLE_SUFFIX = "";
constexpr size_t MODULE_PATH_LIMIT = 4096;
#endif

// The running executable's full path; false (and an empty text) when it cannot be read or
// does not fit in `room`.
bool module_file_name(char* out, size_t room);
// Length of the folder part of `path`: everything before its last separator ('/', and on
// Windows also '\\'), 0 when it has none.
size_t folder_length(const char* path);

struct ModuleInfo {
    char path[260];
    uint64_t base;
};

// The module (executable or shared library) that holds `address` and the address where it
// is loaded; false when no module holds it.
bool find_module(uint64_t address, ModuleInfo& module);

// ---- system information ------------------------------------------------------------------

struct SystemInfo {
    uint32_t processors;
    uint32_t page_size;
    uint32_t architecture;  // Windows numbering: 9 x64, 12 ARM64, 0 x86, 0xFFFF unknown
};

struct MemoryStatus {
    uint64_t available_bytes;
    uint64_t total_bytes;
    uint32_t load_percent;
};

// Not signal-safe: take it ahead of time.
SystemInfo system_info();
// From the kernel's memory counters; false when they cannot be read. Signal-safe.
bool memory_status(MemoryStatus& status);

// ---- stack capture and symbols ---------------------------------------------------------------

// Loads what the stack capture needs, so that later captures allocate nothing. Call once
// outside any signal handler.
void prepare_stack_capture();
// Return addresses of the calling thread, innermost first; the count (at most `max`).
int capture_stack(uint64_t* frames, int max);
// The symbol that holds `address` and the offset into it; false when none is known. POSIX:
// from the exported symbol table, demangled where demangle_symbol reads the linker's name,
// else that name as it is. Windows: from the
// debug-help library's symbols, undecorated where they allow.
bool find_symbol(uint64_t address, char* name, size_t room, uint64_t& displacement);
// The readable name of an Itanium C++ ABI symbol, as the toolchain's own demangler writes it
// ("_ZN6vornak4stepEPi" gives "vornak::step(int*)"); false, with `out` untouched, for a name
// outside the forms it reads (pointers to functions, arrays and members among them) or one
// that does not fit in `room`. Signal-safe.
bool demangle_symbol(const char* mangled, char* out, size_t room);
// The source file and line of `address` where the symbols carry lines: Windows through the
// debug-help library, POSIX from the line tables of the program's own file (none for shared
// libraries); false otherwise. POSIX: signal-safe (plain file reads into static storage), and
// not for two threads at once.
bool find_source_line(uint64_t address, char* file, size_t room, uint32_t& line);
struct FaultPointers;
// The faulting thread's stack from the fault's processor context, innermost first, where the
// platform can walk it (Windows: through the debug-help library, without it through the
// images' unwind tables); 0 otherwise (POSIX: the caller's own capture runs through the signal
// frame), and the caller captures its own stack instead.
int walk_fault_stack(const FaultPointers& fault, uint64_t* frames, int max);

// ---- text formatting ----------------------------------------------------------------------

// A signal-safe subset of vsnprintf: flags '-', '0', ' ', '+', width, precision, the length
// modifiers hh h l ll z and the conversions d i u x X o c s p %. Writes at most room - 1
// characters and a terminating zero (when room > 0); returns the length the whole text
// would have, or -1 for a conversion outside the subset.
int format_text(char* out, size_t room, const char* format, va_list args);
int format_string(char* out, size_t room, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- faults -------------------------------------------------------------------------------

// Fault codes in the numbering of the Windows exception codes, which the report prints.
constexpr uint32_t FAULT_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t FAULT_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t FAULT_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t FAULT_FLOAT = 0xC0000090;  // floating-point trap of any kind
constexpr uint32_t FAULT_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t FAULT_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t FAULT_PRIV_INSTRUCTION = 0xC0000096;
constexpr uint32_t FAULT_STACK_OVERFLOW = 0xC00000FD;
constexpr uint32_t FAULT_BREAKPOINT = 0x80000003;
constexpr uint32_t FAULT_UNKNOWN = 0xE0000000;

constexpr uint32_t FAULT_PARAMETERS_MAX = 15;

struct FaultRecord {
    uint32_t code;
    uint32_t flags;
    uint64_t address;  // the faulting instruction
    uint32_t parameter_count;
    uint64_t parameters[FAULT_PARAMETERS_MAX];  // access violation: [0] 1 = write, [1] data address
    const FaultRecord* nested;
    int signal_number;  // POSIX: the signal; Windows: 0
};

// The general registers of an x86-64 thread, with the flags and segment selectors. A
// selector the platform does not save (ds and es in a Linux signal frame, ss on kernels
// before 4.8) is 0.
struct RegisterContext {
    uint64_t rip, rsp, rbp, rax, rbx, rcx, rdx, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15;
    uint32_t eflags;
    uint16_t cs, ds, es, fs, gs, ss;
};
// capture_context stores by these offsets.
static_assert(offsetof(RegisterContext, r15) == 128 && offsetof(RegisterContext, eflags) == 136 &&
              offsetof(RegisterContext, cs) == 140 && offsetof(RegisterContext, ss) == 150);

// What a fault handler receives: the record and the processor context (null when the
// platform gives none), and what a minidump needs besides: the system's own exception
// information (EXCEPTION_POINTERS on Windows, null elsewhere) and the faulting thread (on
// Windows not the thread the handler runs on).
struct FaultPointers {
    const FaultRecord* record;
    const RegisterContext* context;
    const void* system_pointers = nullptr;
    uint64_t thread_id = 0;
};

// Fills a record (without its nested chain) and a context from what the system handed the
// fault handler: on POSIX the signal number, siginfo_t and ucontext_t; on Windows 0, the
// EXCEPTION_RECORD and the CONTEXT (either may be null). Signal-safe.
void describe_fault(int signal_number, const void* info, const void* ucontext, FaultRecord& record,
                    RegisterContext& context, bool& has_context);

// The calling thread's registers where the call stands: rip, rsp and rbp place the caller's
// frame, so that a debugger can walk the stack up from it while the caller has not returned;
// the other general registers hold whatever the caller had in them. All zero on other
// processors. Signal-safe.
__attribute__((always_inline)) inline void capture_context(RegisterContext& context) {
    context = {};
#if defined(__x86_64__)
    asm volatile(
        "leaq 0(%%rip), %%rax\n\tmovq %%rax, 0(%0)\n\t"
        "movq %%rsp, 8(%0)\n\tmovq %%rbp, 16(%0)\n\t"
        "movq %%rbx, 32(%0)\n\tmovq %%rcx, 40(%0)\n\tmovq %%rdx, 48(%0)\n\t"
        "movq %%rsi, 56(%0)\n\tmovq %%rdi, 64(%0)\n\tmovq %%r8, 72(%0)\n\tmovq %%r9, 80(%0)\n\t"
        "movq %%r10, 88(%0)\n\tmovq %%r11, 96(%0)\n\tmovq %%r12, 104(%0)\n\tmovq %%r13, 112(%0)\n\t"
        "movq %%r14, 120(%0)\n\tmovq %%r15, 128(%0)\n\t"
        // Past the red zone, where the caller may keep data below its stack pointer.
        "leaq -128(%%rsp), %%rsp\n\tpushfq\n\tpopq %%rax\n\tleaq 128(%%rsp), %%rsp\n\tmovl %%eax, 136(%0)\n\t"
        "movw %%cs, 140(%0)\n\tmovw %%ds, 142(%0)\n\tmovw %%es, 144(%0)\n\t"
        "movw %%fs, 146(%0)\n\tmovw %%gs, 148(%0)\n\tmovw %%ss, 150(%0)"
        :
        : "r"(&context)
        : "rax", "memory");
#endif
}

using FaultHandler = void (*)(const FaultPointers& fault);
// `context` is where the signal interrupted the thread that raised it (POSIX); null where the
// platform gives none (Windows).
using SignalHandler = void (*)(int signal_number, const RegisterContext* context);

// Runs `handler` for every fault that nothing else handles, with room to run after a stack
// overflow, and lets the fault end the process when the handler returns. A fault inside the
// handler enters it again. POSIX: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP on an alternate
// stack of the calling thread; the signal is raised again with its default action. Windows:
// the unhandled-exception filter; the handler runs on a thread of its own (so that a stack
// overflow leaves it a whole stack) and the process then ends with the exception's code.
void install_fault_handler(FaultHandler handler);
// Runs `handler` for SIGABRT (raised by abort on both platforms), on the thread that raised it.
void install_abort_handler(SignalHandler handler);

// ---- the console ----------------------------------------------------------------------------

// A program without a console of its own (a Windows GUI program) started from one writes its
// standard output and error there, unless they already lead to a file or pipe. POSIX: nothing
// to do, the terminal is inherited.
void attach_parent_console();
// Lets go of the console (Windows: FreeConsole, for a start without arguments). POSIX: the
// terminal stays, nothing to do.
void detach_console();

// ---- message box --------------------------------------------------------------------------

// An error message box with `title` and `text` (Windows: MessageBoxW; POSIX: SDL's); when no
// box can be shown (no display), the text goes to standard error as "title: text". True when
// the box was shown.
bool show_error_message_box(const char* title, const char* text);

}  // namespace vornak
