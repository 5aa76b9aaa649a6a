// The crash report's text and files. Everything here may run inside a signal handler: static
// storage and stack buffers only, the signal-safe formatter, raw file calls.
#include "host/crash/crash_report.h"

#include <atomic>
#include <cstring>

namespace vornak {

namespace {

char crash_text[CRASH_TEXT_CAPACITY];
uint64_t crash_text_length = 0;

// Taken at install, since the system calls behind them are not signal-safe.
bool symbols_ready = false;
SystemInfo host_system = {};

constexpr size_t PATH_ROOM = 4096;

// The section the layer above adds; set once at start-up, read inside the handler.
std::atomic<ReportSection> report_section{nullptr};

void report_vprintf(const char* format, va_list args) {
    if (crash_text_length >= CRASH_TEXT_CAPACITY - 1) return;
    const int n = format_text(crash_text + crash_text_length, CRASH_TEXT_CAPACITY - crash_text_length, format, args);
    if (n > 0) {
        const uint64_t room = CRASH_TEXT_CAPACITY - 1 - crash_text_length;
        crash_text_length += static_cast<uint64_t>(n) < room ? static_cast<uint64_t>(n) : room;
    }
}

// "<folder><separator><name>" into `out`; the folder is the executable's, "." when unknown.
void path_beside_executable(char* out, size_t room, const char* name) {
    char executable[PATH_ROOM];
    if (module_file_name(executable, sizeof executable) && std::strchr(executable, PATH_SEPARATOR)) {
        executable[folder_length(executable)] = 0;  // "" for a program in the root folder
    } else {
        executable[0] = '.';
        executable[1] = 0;
    }
    char* end = out;
    size_t left = room;
    const char separator[2] = {PATH_SEPARATOR, 0};
    for (const char* part : {static_cast<const char*>(executable), static_cast<const char*>(separator), name}) {
        const size_t length = std::strlen(part);
        const size_t kept = length < left - 1 ? length : left - 1;
        std::memcpy(end, part, kept);
        end += kept;
        left -= kept;
    }
    *end = 0;
}

void append_fault(const FaultPointers& fault) {
    const FaultRecord& record = *fault.record;
    report_printf("exception: 0x%08lX (%s) at %p\n", static_cast<unsigned long>(record.code),
                  exception_name(record.code), reinterpret_cast<void*>(record.address));
    if (record.code == FAULT_ACCESS_VIOLATION && record.parameter_count >= 2) {
        report_printf("access: %s at %p\n", record.parameters[0] != 0 ? "write" : "read",
                      reinterpret_cast<void*>(record.parameters[1]));
    }
    report_printf("exception flags: 0x%08lX parameters: %lu\n", static_cast<unsigned long>(record.flags),
                  static_cast<unsigned long>(record.parameter_count));
    for (uint32_t i = 0; i < record.parameter_count && i < FAULT_PARAMETERS_MAX; ++i) {
        report_printf("  parameter[%lu]: 0x%llX\n", static_cast<unsigned long>(i),
                      static_cast<unsigned long long>(record.parameters[i]));
    }
    for (const FaultRecord* nested = record.nested; nested; nested = nested->nested) {
        report_printf("nested exception: 0x%08lX at %p\n", static_cast<unsigned long>(nested->code),
                      reinterpret_cast<void*>(nested->address));
    }
    ModuleInfo module;
    if (find_module(record.address, module)) {
        report_printf("fault module: %s base=%p\n", module.path, reinterpret_cast<void*>(module.base));
    }
    if (fault.context) {
        const RegisterContext& r = *fault.context;
        using ull = unsigned long long;
        report_printf("registers: RIP=%016llX RSP=%016llX RBP=%016llX\n", ull{r.rip}, ull{r.rsp}, ull{r.rbp});
        report_printf("           RAX=%016llX RBX=%016llX RCX=%016llX RDX=%016llX\n", ull{r.rax}, ull{r.rbx},
                      ull{r.rcx}, ull{r.rdx});
        report_printf("           RSI=%016llX RDI=%016llX R8=%016llX R9=%016llX\n", ull{r.rsi}, ull{r.rdi},
                      ull{r.r8}, ull{r.r9});
    }
}

// The faulting thread's stack where the platform walks it from the fault's context, else the
// reporting thread's own. With a context (a fault's, or the abort signal's) the captured
// frames start at the interrupted instruction: the capture runs through the signal frame, and
// what lies inside the handler is left out. When that address is not among the frames, all of
// them are shown.
void append_host_stack(const FaultPointers* fault) {
    report_append("host stack:\n");
    uint64_t frames[STACK_FRAMES_MAX * 2];
    int count = fault ? walk_fault_stack(*fault, frames, STACK_FRAMES_MAX) : 0;
    const bool walked = count > 0;
    if (!walked) count = capture_stack(frames, STACK_FRAMES_MAX * 2);
    int first = 0;
    if (!walked && fault && fault->context) {
        for (int i = 0; i < count; ++i) {
            if (frames[i] == fault->context->rip) {
                first = i;
                break;
            }
        }
    }
    // Every frame but one that starts at the context's instruction is a return address: the
    // call before it may be the last instruction of its function (a call of abort), so the
    // frame is named by the byte before it.
    const bool exact_first = walked || (count > 0 && fault && fault->context && frames[first] == fault->context->rip);
    for (int i = 0; i < STACK_FRAMES_MAX && first + i < count; ++i) {
        char prefix[16];
        format_string(prefix, sizeof prefix, "  [%02d] ", i);
        const uint64_t address = frames[first + i];
        symbolize_frame(address, i == 0 && exact_first ? address : address - 1, prefix);
    }
}

}  // namespace

const char* exception_name(uint32_t code) {
    switch (code) {
        case 0xC0000005: return "ACCESS_VIOLATION";
        case 0xC0000006: return "IN_PAGE_ERROR";
        case 0xC000001D: return "ILLEGAL_INSTRUCTION";
        case 0xC0000094: return "INT_DIVIDE_BY_ZERO";
        case 0xC0000096: return "PRIV_INSTRUCTION";
        case 0xC00000FD: return "STACK_OVERFLOW";
        case 0xC0000409: return "STACK_BUFFER_OVERRUN";
        case 0x80000003: return "BREAKPOINT";
        case 0xE06D7363: return "CPP_EXCEPTION";
        default: return "UNKNOWN";
    }
}

void clear_report_text() {
    crash_text_length = 0;
    crash_text[0] = 0;
}

const char* report_text() { return crash_text; }

size_t report_text_length() { return static_cast<size_t>(crash_text_length); }

void report_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report_vprintf(format, args);
    va_end(args);
}

void report_append(const char* text) {
    const size_t length = std::strlen(text);
    if (crash_text_length + length > CRASH_TEXT_CAPACITY - 1) return;
    std::memcpy(crash_text + crash_text_length, text, length);
    crash_text_length += length;
    crash_text[crash_text_length] = 0;
}

void symbolize_frame(uint64_t address, uint64_t lookup, const char* prefix) {
    char name[512];
    uint64_t displacement = 0;
    if (symbols_ready && find_symbol(lookup, name, sizeof name, displacement)) {
        report_printf("%s%s+0x%llX", prefix, name, static_cast<unsigned long long>(displacement + (address - lookup)));
        char file[512];
        uint32_t line = 0;
        if (find_source_line(lookup, file, sizeof file, line)) {
            report_printf(" (%s:%lu)", file, static_cast<unsigned long>(line));
        }
        report_append("\n");
        return;
    }
    ModuleInfo module;
    if (find_module(address, module)) {
        const char* file = module.path + folder_length(module.path);
        if (*file == '/' || *file == PATH_SEPARATOR) ++file;
        report_printf("%s%s+0x%llX\n", prefix, file, static_cast<unsigned long long>(address - module.base));
        return;
    }
    report_printf("%s0x%llX\n", prefix, static_cast<unsigned long long>(address));
}

void set_report_section(ReportSection section) { report_section.store(section); }

void append_host_notes(const HostNoteRing& ring) {
    report_append("recent host notes:\n");
    const uint32_t end = ring.note_count.load();
    const uint32_t start = end >= HOST_NOTE_SLOTS + 1 ? end - HOST_NOTE_SLOTS : 0;
    if (end == start) {
        report_append("  (none)\n");
        return;
    }
    for (uint32_t i = start; i != end; ++i) {
        const char* text = ring.notes[i % HOST_NOTE_SLOTS];
        if (text[0]) report_printf("  [%ld] %s\n", static_cast<long>(i), text);
    }
}

void prepare_crash_report() {
    prepare_stack_capture();
    prepare_local_time();
    host_system = system_info();
    char name[256];
    uint64_t displacement = 0;
    symbols_ready = find_symbol(reinterpret_cast<uint64_t>(&prepare_crash_report), name, sizeof name, displacement);
}

void write_crash_report(const char* reason, const char* detail, const FaultPointers* fault) {
    const uint32_t error_at_entry = last_error();
    clear_report_text();
    const CivilTime t = local_time_now();

    report_append("=== Vornak crash report ===\n");
    report_printf("time: %04u-%02u-%02u %02u:%02u:%02u.%03u\n", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    report_printf("pid: %lu thread: %lu\n", static_cast<unsigned long>(current_process_id()),
                  static_cast<unsigned long>(current_thread_id()));
    // The handler's own thread above (on Windows not the one that faulted).
    if (fault && fault->record && fault->thread_id) {
        report_printf("faulting thread: %lu\n", static_cast<unsigned long>(fault->thread_id));
    }
    report_printf("uptime: %llu ms\n", static_cast<unsigned long long>(tick_count_ms() - start_tick_ms));
    char command[PATH_ROOM];
    read_command_line(command, sizeof command);
    report_printf("command: %s\n", command);
    report_printf("reason: %s\n", reason);
    if (detail) report_printf("detail: %s\n", detail);
    report_printf("last error: %lu\n", static_cast<unsigned long>(error_at_entry));
    report_printf("system: %u processors, page %u, arch %u\n", host_system.processors, host_system.page_size,
                  host_system.architecture);
    MemoryStatus memory;
    if (memory_status(memory)) {
        report_printf("memory: %llu/%llu MB free/total, %lu%% load\n",
                      static_cast<unsigned long long>(memory.available_bytes >> 20),
                      static_cast<unsigned long long>(memory.total_bytes >> 20),
                      static_cast<unsigned long>(memory.load_percent));
    }
    if (fault && fault->record) append_fault(*fault);
    append_host_stack(fault);
    report_append("minidump: captures all process threads; host stack above is the reporting thread\n");
    if (const ReportSection section = report_section.load()) section();
    append_host_notes(host_note_ring);

    char stamp[64];
    format_string(stamp, sizeof stamp, "crash-%04u%02u%02u-%02u%02u%02u-%03u.log", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
    char report_path[PATH_ROOM];
    char report_copy[PATH_ROOM];
    char dump_copy[PATH_ROOM];
    path_beside_executable(report_path, sizeof report_path, stamp);
    path_beside_executable(report_copy, sizeof report_copy, "crash.log");
    path_beside_executable(dump_copy, sizeof dump_copy, "crash.dmp");
    char dump_path[PATH_ROOM + 8];
    format_string(dump_path, sizeof dump_path, "%s.dmp", report_path);

    const char* failed_step = nullptr;
    uint32_t dump_error = 0;
    if (write_crash_dump(dump_path, fault, failed_step, dump_error)) {
        file_copy(dump_path, dump_copy);
        report_printf("minidump: %s\n", dump_path);
    } else {
        report_printf("minidump: unavailable (%s, error %lu)\n", failed_step, static_cast<unsigned long>(dump_error));
    }
    report_printf("report: %s\n", report_path);

    for (const char* path : {static_cast<const char*>(report_path), static_cast<const char*>(report_copy)}) {
        const int file = file_create(path);
        if (file < 0) continue;
        file_write(file, crash_text, static_cast<size_t>(crash_text_length));
        file_close(file);
    }
    write_stderr(crash_text, static_cast<size_t>(crash_text_length));
}

}  // namespace vornak
