// Crash report and hang watchdog: whatever way the process dies (uncaught exception, system
// exception or fault signal, abort, or no emulated frame for too long), one text report and one dump file are
// written beside the executable, each also copied to a fixed name, and the text goes to
// standard error as well. The crash tests provoke each way on purpose.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/system/system.h"

namespace vornak {

constexpr uint32_t HANG_TIMEOUT_DEFAULT_MS = 30000;
constexpr uint32_t WATCHDOG_POLL_MS = 2000;
constexpr size_t CRASH_TEXT_CAPACITY = 262144;
constexpr uint32_t HOST_NOTE_SLOTS = 96;
constexpr uint32_t HOST_NOTE_CHARS = 192;
constexpr int STACK_FRAMES_MAX = 64;
constexpr uint32_t HANG_TEST_SLEEP_MS = 60000;

// Exit codes after a report.
constexpr int EXIT_CRASH = 3;  // terminate handler, abort signal, or a second crash while reporting
constexpr int EXIT_HANG = 4;   // hang watchdog

constexpr const char* CRASH_TEST_EXCEPTION_TEXT = "deliberate crash-test exception";

// The last notes the host wrote; note n lives in slot n mod 96.
struct HostNoteRing {
    char notes[HOST_NOTE_SLOTS][HOST_NOTE_CHARS];
    std::atomic<uint32_t> note_count;
};

// The process's notes, and the tick of install that the report's uptime counts from.
extern HostNoteRing host_note_ring;
extern uint64_t start_tick_ms;

// First thing in main, on the main thread: terminate handler, fault and abort handlers, the
// hang time-out, and the watchdog thread unless VORNAK_NO_WATCHDOG is set.
void install_crash_handlers();
// Once per frontend pass and per headless frame.
void watchdog_heartbeat();
// Holds the hang watchdog off until the next heartbeat, for a wait that is no hang: the user
// reading a message box.
void watchdog_pause();
// Adds a note to the process's ring; a null format does nothing. Any thread, never blocks.
void host_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds `text` (cut to 191 characters) to `ring` as its next note.
void add_host_note(HostNoteRing& ring, const char* text);

// The hang time-out that a VORNAK_HANG_TIMEOUT value (null: unset) gives, in milliseconds.
uint32_t hang_timeout_from_env(const char* value);
// The report's name of a fault code ("UNKNOWN" for codes outside its table).
const char* exception_name(uint32_t code);

// Takes ahead of time what the report cannot take safely inside a signal handler (time zone,
// system information, the unwinder and symbol lookup). Called by install_crash_handlers.
void prepare_crash_report();

// Builds and writes the report (the caller has won the crash-in-progress flag). `reason` is
// "std::terminate", "unhandled exception", "fatal signal" or "hang watchdog"; `detail` and
// `fault` may be null. A fault with a context and no record (a signal's) only places the
// host stack and the reporting thread's registers in the dump.
void write_crash_report(const char* reason, const char* detail, const FaultPointers* fault);

// A part of the report that a layer above adds (the program's: the emulated machine's state and
// its guest trace), written after the host stack and before the host notes. It runs inside the
// crash handler: it may only append with report_printf and report_append, and must not
// allocate or lock.
using ReportSection = void (*)();
// Sets the one added section (null: none); call once, right after install_crash_handlers.
void set_report_section(ReportSection section);

// The report text under construction, and its parts (each appends to it).
void clear_report_text();
const char* report_text();
size_t report_text_length();
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a fixed text only when all of it still fits.
void report_append(const char* text);
// The report's line for a stack frame at `address`: `prefix`, then the symbol with the offset
// and, where known, the file and line, else the module and offset, else the bare address. The
// function, file and line are those of `lookup` (a return address is named by the call before
// it; `address` itself otherwise); the offset is `address`'s.
void symbolize_frame(uint64_t address, uint64_t lookup, const char* prefix);
void append_host_notes(const HostNoteRing& ring);

// Writes the dump file: a standard minidump of the process, with the fault when there is one:
// on Windows from the debug-help library (crash_dump_win.cpp), elsewhere our own writer
// (system, threads with their contexts and stacks, the fault, modules; crash_dump_linux.cpp). On failure
// `failed_step` names the step and `error` is the system's error number.
bool write_crash_dump(const char* path, const FaultPointers* fault, const char*& failed_step, uint32_t& error);

// The four entries. A fault handler that returns lets the fault end the process: by its own
// signal on POSIX, with the exception's code on Windows.
void on_terminate();
void on_unhandled_exception(const FaultPointers& fault);
void on_fatal_signal(int signal_number, const RegisterContext* context);
void watchdog_thread();

// The crash tests: a write to host address 0 (--crash-test, and --crash-test-frame at the
// start of its frame), an uncaught standard exception (--crash-test-cpp), and the hang test's
// 60-second sleep when VORNAK_HANG_TEST is set (call right after install_crash_handlers).
[[noreturn]] void crash_test_access_violation();
[[noreturn]] void crash_test_uncaught_exception();
bool hang_test_requested();
void run_hang_test();

}  // namespace vornak
