// The four ways into a crash report (terminate handler, fault signals, abort signal, hang
// watchdog), their guard, the heartbeat and the host notes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/crash/crash_report.h"

namespace vornak {

HostNoteRing host_note_ring{};
uint64_t start_tick_ms = 0;

namespace {

std::atomic<uint64_t> last_heartbeat_ms{0};
uint32_t hang_timeout_ms = HANG_TIMEOUT_DEFAULT_MS;
std::atomic<uint32_t> crash_in_progress{0};
char terminate_detail[512] = "unknown";

// True for the thread that won the race to report (the first entry); every later one ends the
// process without a report.
bool won_report_race() { return crash_in_progress.exchange(1) == 0; }

void copy_detail(const char* text) {
    std::strncpy(terminate_detail, text, sizeof terminate_detail - 1);
    terminate_detail[sizeof terminate_detail - 1] = 0;
}

}  // namespace

uint32_t hang_timeout_from_env(const char* value) {
    if (!value) return HANG_TIMEOUT_DEFAULT_MS;
    long seconds = std::strtol(value, nullptr, 10);
    if (seconds < 6) seconds = 5;
    if (seconds > 600) seconds = 600;
    return static_cast<uint32_t>(seconds) * 1000u;
}

void watchdog_heartbeat() { last_heartbeat_ms.exchange(tick_count_ms()); }

// A heartbeat of 0 is the watchdog's "not yet started": it waits for the next one.
void watchdog_pause() { last_heartbeat_ms.exchange(0); }

void add_host_note(HostNoteRing& ring, const char* text) {
    const uint32_t n = ring.note_count.fetch_add(1);
    char* slot = ring.notes[n % HOST_NOTE_SLOTS];
    std::strncpy(slot, text, HOST_NOTE_CHARS - 1);
    slot[HOST_NOTE_CHARS - 1] = 0;
}

void host_note(const char* format, ...) {
    if (!format) return;
    char text[HOST_NOTE_CHARS] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    add_host_note(host_note_ring, text);
}

void on_terminate() {
    if (!won_report_race()) terminate_process(EXIT_CRASH);
    if (std::exception_ptr in_flight = std::current_exception()) {
        try {
            std::rethrow_exception(in_flight);
        } catch (const std::exception& e) {
            copy_detail(e.what());
        } catch (...) {
            copy_detail("non-std exception");
        }
    }
    write_crash_report("std::terminate", terminate_detail, nullptr);
    terminate_process(EXIT_CRASH);
}

void on_unhandled_exception(const FaultPointers& fault) {
    if (!won_report_race()) terminate_process(EXIT_CRASH);
    write_crash_report("unhandled exception", nullptr, &fault);
}

void on_fatal_signal(int signal_number, const RegisterContext* context) {
    if (!won_report_race()) terminate_process(EXIT_CRASH);
    char detail[64];
    format_string(detail, sizeof detail, "signal %d", signal_number);
    // No fault record: only the stack starts where the signal was raised.
    const FaultPointers raised{nullptr, context};
    write_crash_report("fatal signal", detail, context ? &raised : nullptr);
    terminate_process(EXIT_CRASH);
}

void watchdog_thread() {
    for (;;) {
        sleep_ms(WATCHDOG_POLL_MS);
        if (crash_in_progress.load(std::memory_order_relaxed)) return;
        const uint64_t heartbeat = last_heartbeat_ms.load();
        if (heartbeat == 0) continue;
        const uint64_t elapsed = tick_count_ms() - heartbeat;
        if (elapsed <= hang_timeout_ms) continue;
        if (won_report_race()) {
            char detail[128];
            std::snprintf(detail, sizeof detail, "no emulated frame for %llu ms (timeout %lu ms)",
                          static_cast<unsigned long long>(elapsed), static_cast<unsigned long>(hang_timeout_ms));
            write_crash_report("hang watchdog", detail, nullptr);
        }
        terminate_process(EXIT_HANG);
    }
}

void install_crash_handlers() {
    std::set_terminate(on_terminate);
    start_tick_ms = tick_count_ms();
    last_heartbeat_ms.exchange(tick_count_ms());
    prepare_crash_report();
    install_fault_handler(on_unhandled_exception);
    install_abort_handler(on_fatal_signal);
    hang_timeout_ms = hang_timeout_from_env(std::getenv("VORNAK_HANG_TIMEOUT"));
    if (std::getenv("VORNAK_NO_WATCHDOG")) return;
    start_detached_thread(watchdog_thread);
}

}  // namespace vornak
