// The crash dump: our own binary format, written with raw file calls from the crash handler.
//
// Layout (host byte order, little-endian on the targets):
//   header   "VORNAKDM", u32 version 1, u32 content flags 0x1060, u64 process id,
//            u64 reporting thread id, i64 wall-clock ms since 1970
//   sections u32 kind, u32 0, u64 byte count, the bytes; until a section of kind 0 (END)
//   FAULT    u32 code, u32 flags, u64 address, u32 parameter count, u32 signal,
//            u64 parameters[15], u32 has context, u32 0, u64 RIP RSP RBP RAX RBX RCX RDX RSI RDI R8 R9
//   THREAD   u64 thread id, then the thread's /proc stat line, "\n" and its syscall line
//            (which names the stack pointer and program counter of a blocked thread); one per thread
//   MAPS     the text of the process's memory map (modules and their addresses)
//   STACK    u64 start address, then the stack bytes from there upward (reporting thread, and
//            the faulting context's stack pointer when there is one)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/crash_report.h"

namespace vornak {

namespace {

enum DumpSection : uint32_t { DUMP_END = 0, DUMP_FAULT = 1, DUMP_THREAD = 2, DUMP_MAPS = 3, DUMP_STACK = 4 };

constexpr uint32_t DUMP_VERSION = 1;
// The content flags of a Windows minidump with unloaded modules, indirectly referenced
// memory and thread information, the nearest counterparts of what this dump holds.
constexpr uint32_t DUMP_CONTENT_FLAGS = 0x1060;
constexpr uint64_t STACK_BYTES_MAX = 64 * 1024;
constexpr uint64_t PAGE = 4096;

struct Writer {
    int file;
    bool ok = true;

    void bytes(const void* data, size_t size) {
        if (ok && !file_write(file, data, size)) ok = false;
    }
    template <typename T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    void section(uint32_t kind, uint64_t size) {
        value(kind);
        value(uint32_t{0});
        value(size);
    }
    // Opens a section whose size is known only at its end.
    off_t open_section(uint32_t kind) {
        const off_t at = lseek(file, 0, SEEK_CUR);
        section(kind, 0);
        return at;
    }
    void close_section(off_t at) {
        const off_t end = lseek(file, 0, SEEK_CUR);
        if (at < 0 || end < 0) {
            ok = false;
            return;
        }
        const uint64_t size = static_cast<uint64_t>(end - at) - 16;
        if (pwrite(file, &size, sizeof size, at + 8) != static_cast<ssize_t>(sizeof size)) ok = false;
    }
};

void write_fault(Writer& w, const FaultPointers& fault) {
    const FaultRecord& r = *fault.record;
    w.section(DUMP_FAULT, 4 + 4 + 8 + 4 + 4 + 8 * FAULT_PARAMETERS_MAX + 4 + 4 + 8 * 11);
    w.value(r.code);
    w.value(r.flags);
    w.value(r.address);
    w.value(r.parameter_count);
    w.value(static_cast<uint32_t>(r.signal_number));
    w.bytes(r.parameters, sizeof r.parameters);
    w.value(uint32_t{fault.context ? 1u : 0u});
    w.value(uint32_t{0});
    const RegisterContext c = fault.context ? *fault.context : RegisterContext{};
    for (uint64_t v : {c.rip, c.rsp, c.rbp, c.rax, c.rbx, c.rcx, c.rdx, c.rsi, c.rdi, c.r8, c.r9}) w.value(v);
}

void write_file_text(Writer& w, const char* path) {
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        w.bytes(buffer, static_cast<size_t>(n));
    }
    close(source);
}

void write_thread(Writer& w, const char* tid_text) {
    uint64_t tid = 0;
    for (const char* p = tid_text; *p >= '0' && *p <= '9'; ++p) tid = tid * 10 + static_cast<uint64_t>(*p - '0');
    const off_t at = w.open_section(DUMP_THREAD);
    w.value(tid);
    char path[64];
    format_string(path, sizeof path, "/proc/self/task/%s/stat", tid_text);
    write_file_text(w, path);
    w.bytes("\n", 1);
    format_string(path, sizeof path, "/proc/self/task/%s/syscall", tid_text);
    write_file_text(w, path);
    w.close_section(at);
}

// Every thread of the process, from the task folder read with raw directory entries.
void write_threads(Writer& w) {
    const int folder = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            // linux_dirent64: u64 inode, s64 offset, u16 record length, u8 type, name
            uint16_t length;
            std::memcpy(&length, buffer + offset + 16, sizeof length);
            const char* name = buffer + offset + 19;
            if (name[0] >= '0' && name[0] <= '9') write_thread(w, name);
            if (length == 0) break;
            offset += length;
        }
    }
    close(folder);
}

// Stack bytes from `stack_pointer` upward, a page at a time; the file call refuses an
// unmapped page (no fault), which ends the section.
void write_stack(Writer& w, uint64_t stack_pointer) {
    const uint64_t start = stack_pointer & ~(PAGE - 1);
    const off_t at = w.open_section(DUMP_STACK);
    w.value(start);
    for (uint64_t address = start; w.ok && address < start + STACK_BYTES_MAX; address += PAGE) {
        const ssize_t n = write(w.file, reinterpret_cast<const void*>(address), PAGE);
        if (n != static_cast<ssize_t>(PAGE)) {
            if (n > 0) lseek(w.file, -n, SEEK_CUR);  // keep whole pages only
            break;
        }
    }
    w.close_section(at);
}

}  // namespace

bool write_crash_dump(const char* path, const FaultPointers* fault, const char*& failed_step, uint32_t& error) {
    const int file = file_create(path);
    if (file < 0) {
        failed_step = "create dump file";
        error = last_error();
        return false;
    }
    Writer w{file};
    w.bytes("VORNAKDM", 8);
    w.value(DUMP_VERSION);
    w.value(DUMP_CONTENT_FLAGS);
    w.value(current_process_id());
    w.value(current_thread_id());
    w.value(wall_clock_ms());
    if (fault && fault->record) write_fault(w, *fault);
    write_threads(w);
    const off_t maps = w.open_section(DUMP_MAPS);
    write_file_text(w, "/proc/self/maps");
    w.close_section(maps);
    const char here = 0;
    write_stack(w, reinterpret_cast<uint64_t>(&here));
    if (fault && fault->context) write_stack(w, fault->context->rsp);
    w.section(DUMP_END, 0);
    if (!w.ok) {
        failed_step = "write dump";
        error = last_error();
        file_close(file);
        return false;
    }
    file_close(file);
    return true;
}

}  // namespace vornak
