// The crash dump on POSIX: a standard minidump, the layout that Windows' minidump writer and
// the crash reporters of Linux write, so that debuggers open it (lldb --core FILE). Written
// with raw file calls from the crash handler: static storage and stack buffers only.
//
// Layout (little-endian; every block starts on an 8-byte boundary):
//   header      "MDMP", version 0xA793, stream count, directory RVA, checksum 0, time stamp
//               (seconds since 1970), flags 0 (a plain dump: threads, stacks, modules)
//   blocks      the data the streams point at: strings (u32 byte count, UTF-16 text, u16 0),
//               thread contexts (the 1232-byte x64 CONTEXT record), stack memory, build-id
//               records, and the streams' own bodies
//   directory   at the end: one (type, size, RVA) entry per stream
// Streams:
//   SystemInfo (7)       AMD64, processor count and model, platform 0x8201 (Linux), kernel
//                        version numbers and the uname text as the CSD version string
//   ThreadList (3)       every thread of /proc/self/task: the reporting (or faulting) thread
//                        with its full context; every other thread stopped by a signal whose
//                        handler stores the interrupted context and waits until the dump is
//                        written, so that it gives its full context whether it was running or
//                        blocked; a thread that keeps that signal blocked (it waits in the
//                        kernel, or gives no answer within 3 s) with the stack and
//                        instruction pointers its /proc syscall file shows, else
//                        a zeroed context; each with up to 64 KB of stack from its stack pointer
//   Exception (6)        with a fault only: the faulting thread, the signal number as the
//                        code (the Linux crash reporters' rule), the faulting instruction's
//                        address, the fault's parameters (access violation: 1 for a write,
//                        then the data address) and the thread's context
//   ModuleList (4)       every mapped ELF file of /proc/self/maps: base, size, name, and the
//                        GNU build id in a CodeView record with signature "LEpB"
//   MemoryList (5)       the stack ranges of the thread list
//   LinuxProcStatus, LinuxCmdLine, LinuxAuxv, LinuxMaps (0x47670004, 6, 8, 9): the process's
//                        /proc files as they stand
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "host/crash/crash_report.h"

namespace vornak {

namespace {

// ---- the format's records ------------------------------------------------------------------

constexpr uint32_t MINIDUMP_SIGNATURE = 0x504D444D;  // "MDMP"
constexpr uint32_t MINIDUMP_VERSION = 0xA793;

enum StreamType : uint32_t {
    STREAM_THREAD_LIST = 3,
    STREAM_MODULE_LIST = 4,
    STREAM_MEMORY_LIST = 5,
    STREAM_EXCEPTION = 6,
    STREAM_SYSTEM_INFO = 7,
    STREAM_LINUX_PROC_STATUS = 0x47670004,
    STREAM_LINUX_CMD_LINE = 0x47670006,
    STREAM_LINUX_AUXV = 0x47670008,
    STREAM_LINUX_MAPS = 0x47670009,
};

constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint32_t PLATFORM_LINUX = 0x8201;
constexpr uint32_t CODEVIEW_ELF_BUILD_ID = 0x4270454C;  // "LEpB"

constexpr uint32_t CONTEXT_AMD64 = 0x00100000;
constexpr uint32_t CONTEXT_CONTROL = CONTEXT_AMD64 | 0x1;   // cs, ss, eflags, rsp, rip
constexpr uint32_t CONTEXT_INTEGER = CONTEXT_AMD64 | 0x2;   // the other general registers
constexpr uint32_t CONTEXT_SEGMENTS = CONTEXT_AMD64 | 0x4;  // ds, es, fs, gs

#pragma pack(push, 4)

struct Location {
    uint32_t size;
    uint32_t rva;
};

struct Header {
    uint32_t signature, version, stream_count, directory_rva, checksum, time_stamp;
    uint64_t flags;
};

struct DirectoryEntry {
    uint32_t type;
    Location location;
};

struct MemoryDescriptor {
    uint64_t start;
    Location memory;
};

struct ThreadRecord {
    uint32_t thread_id, suspend_count, priority_class, priority;
    uint64_t teb;
    MemoryDescriptor stack;
    Location context;
};

struct ModuleRecord {
    uint64_t base;
    uint32_t size, checksum, time_stamp, name_rva;
    uint32_t version_info[13];
    Location codeview, misc;
    uint64_t reserved[2];
};

struct ExceptionStream {
    uint32_t thread_id, alignment;
    uint32_t code, flags;
    uint64_t nested_record, address;
    uint32_t parameter_count, unused;
    uint64_t parameters[15];
    Location context;
};

struct SystemInfoRecord {
    uint16_t architecture, level, revision;
    uint8_t processors, product_type;
    uint32_t major_version, minor_version, build_number, platform_id, csd_version_rva;
    uint16_t suite_mask, reserved;
    uint32_t vendor_id[3], version_information, feature_information, amd_extended_features;
};

// The x64 CONTEXT record as the format stores it.
struct ContextAmd64 {
    uint64_t home[6];
    uint32_t context_flags, mx_csr;
    uint16_t cs, ds, es, fs, gs, ss;
    uint32_t eflags;
    uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, rip;
    uint8_t float_save[512];
    uint8_t vector_registers[26 * 16];
    uint64_t vector_control, debug_control, last_branch_to_rip, last_branch_from_rip, last_exception_to_rip,
        last_exception_from_rip;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32 && sizeof(DirectoryEntry) == 12 && sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(ThreadRecord) == 48 && sizeof(ModuleRecord) == 108 && sizeof(ExceptionStream) == 168);
static_assert(sizeof(SystemInfoRecord) == 56);
static_assert(sizeof(ContextAmd64) == 1232 && offsetof(ContextAmd64, rax) == 0x78 &&
              offsetof(ContextAmd64, rip) == 0xF8 && offsetof(ContextAmd64, float_save) == 0x100);

// ---- limits and static storage -------------------------------------------------------------

constexpr uint64_t PAGE = 4096;
constexpr uint64_t STACK_BYTES_MAX = 64 * 1024;
constexpr size_t THREADS_MAX = 1024;
constexpr size_t MAPPINGS_MAX = 8192;
constexpr size_t MODULES_MAX = 1024;
constexpr size_t STREAMS_MAX = 9;
constexpr size_t PATH_MAX_BYTES = 1024;
constexpr size_t BUILD_ID_MAX = 64;

// The dump is written once per process, by the one entry that won the crash flag.
char maps_text[512 * 1024];

struct Mapping {
    uint64_t start, end, offset, inode;
    bool readable;
    const char* path;  // into maps_text, zero-terminated; "" for an anonymous mapping
};

Mapping mappings[MAPPINGS_MAX];
size_t mapping_count = 0;
ThreadRecord threads[THREADS_MAX];
MemoryDescriptor stacks[THREADS_MAX];
ModuleRecord modules[MODULES_MAX];

// ---- the writer ----------------------------------------------------------------------------

struct Writer {
    int file;
    uint64_t position = 0;
    bool ok = true;
    DirectoryEntry directory[STREAMS_MAX] = {};
    uint32_t stream_count = 0;

    void bytes(const void* data, size_t size) {
        if (ok && !file_write(file, data, size)) ok = false;
        position += size;
    }
    void align() {
        static const char zeros[8] = {};
        if (position % 8) bytes(zeros, 8 - position % 8);
    }
    // Starts a block on an 8-byte boundary; its RVA.
    uint32_t begin() {
        align();
        return static_cast<uint32_t>(position);
    }
    template <typename T>
    Location block(const T& value) {
        const uint32_t rva = begin();
        bytes(&value, sizeof value);
        return {static_cast<uint32_t>(sizeof value), rva};
    }
    void stream(uint32_t type, Location location) {
        if (stream_count < STREAMS_MAX) directory[stream_count++] = {type, location};
    }
    // A list stream: u32 count, then the records.
    template <typename T>
    void list_stream(uint32_t type, const T* records, size_t count) {
        const uint32_t rva = begin();
        const uint32_t n = static_cast<uint32_t>(count);
        bytes(&n, sizeof n);
        bytes(records, sizeof(T) * count);
        stream(type, {static_cast<uint32_t>(4 + sizeof(T) * count), rva});
    }
};

uint64_t parse_hex(const char*& p) {
    uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') value = value << 4 | static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value = value << 4 | static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value = value << 4 | static_cast<uint64_t>(c - 'A' + 10);
        else return value;
    }
}

uint64_t parse_decimal(const char*& p) {
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    return value;
}

void skip_spaces(const char*& p) {
    while (*p == ' ' || *p == '\t') ++p;
}

// A MINIDUMP_STRING of UTF-8 `text`: u32 byte count, UTF-16 code units, u16 0. Bytes that do
// not decode become U+FFFD.
uint32_t write_string(Writer& w, const char* text) {
    uint16_t units[PATH_MAX_BYTES + 2];
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && n + 2 < sizeof units / sizeof units[0]) {
        uint32_t c = *p++;
        int follow = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0) c = 0xFFFD;
        else if (follow) c &= 0x3F >> follow;
        for (; follow > 0; --follow) {
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = c << 6 | (*p++ & 0x3F);
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            units[n++] = static_cast<uint16_t>(0xD800 | c >> 10);
            units[n++] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
        } else {
            units[n++] = static_cast<uint16_t>(c);
        }
    }
    const uint32_t rva = w.begin();
    const uint32_t length = static_cast<uint32_t>(n * 2);
    units[n] = 0;
    w.bytes(&length, sizeof length);
    w.bytes(units, (n + 1) * 2);
    return rva;
}

// Copies the file at `path` into a block; its location (size 0 when unreadable).
Location write_file_block(Writer& w, const char* path) {
    const uint32_t rva = w.begin();
    const int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0) return {0, rva};
    const uint64_t start = w.position;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        w.bytes(buffer, static_cast<size_t>(n));
    }
    close(source);
    return {static_cast<uint32_t>(w.position - start), rva};
}

// ---- the memory map ------------------------------------------------------------------------

// Reads /proc/self/maps into maps_text and splits it into `mappings`; the text's length.
size_t read_mappings() {
    mapping_count = 0;
    const long length = file_read_text("/proc/self/maps", maps_text, sizeof maps_text);
    if (length <= 0) return 0;
    // The lines stay readable as text for the LinuxMaps stream: only a copy is cut up.
    static char lines[sizeof maps_text];
    std::memcpy(lines, maps_text, static_cast<size_t>(length) + 1);
    char* line = lines;
    while (*line && mapping_count < MAPPINGS_MAX) {
        char* end = std::strchr(line, '\n');
        if (end) *end = 0;
        // start-end perms offset dev inode path
        const char* p = line;
        Mapping m{};
        m.start = parse_hex(p);
        if (*p == '-') ++p;
        m.end = parse_hex(p);
        skip_spaces(p);
        m.readable = *p == 'r';
        while (*p && *p != ' ') ++p;
        skip_spaces(p);
        m.offset = parse_hex(p);
        skip_spaces(p);
        while (*p && *p != ' ') ++p;  // device
        skip_spaces(p);
        m.inode = parse_decimal(p);
        skip_spaces(p);
        m.path = p;
        if (m.end > m.start) mappings[mapping_count++] = m;
        if (!end) break;
        line = end + 1;
    }
    return static_cast<size_t>(length);
}

// The readable range of at most 64 KB from the page of `stack_pointer` upward, within the first
// mapping that reaches above that page (the stack pointer of an overflowed stack lies just
// below its mapping); false when there is none.
bool stack_range(uint64_t stack_pointer, uint64_t& start, uint64_t& end) {
    const uint64_t from = stack_pointer & ~(PAGE - 1);
    for (size_t i = 0; i < mapping_count; ++i) {
        const Mapping& m = mappings[i];
        if (m.end <= from) continue;
        if (!m.readable || m.start >= from + STACK_BYTES_MAX) return false;
        start = m.start > from ? m.start : from;
        end = m.end < from + STACK_BYTES_MAX ? m.end : from + STACK_BYTES_MAX;
        return true;
    }
    return false;
}

// Writes the memory at [start, end) as a block, a page at a time: the file call refuses a page
// that cannot be read (without a fault), which ends the block there. The call is made as a raw
// system call on purpose: these bytes lie outside any object of the program (whole stacks, the
// frames above this one included), which a sanitizer's check of a buffer would report.
MemoryDescriptor write_memory(Writer& w, uint64_t start, uint64_t end) {
    const uint32_t rva = w.begin();
    uint64_t address = start;
    while (w.ok && address < end) {
        const uint64_t chunk = end - address < PAGE ? end - address : PAGE;
        const ssize_t n = syscall(SYS_write, w.file, reinterpret_cast<const void*>(address), chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        address += static_cast<uint64_t>(n);
        w.position += static_cast<uint64_t>(n);
    }
    return {start, {static_cast<uint32_t>(address - start), rva}};
}

// ---- threads -------------------------------------------------------------------------------

struct ThreadState {
    RegisterContext registers;
    uint32_t flags;  // which groups of `registers` are known
};

Location write_context(Writer& w, const ThreadState& state) {
    ContextAmd64 c{};
    const RegisterContext& r = state.registers;
    c.context_flags = state.flags;
    c.cs = r.cs;
    c.ds = r.ds;
    c.es = r.es;
    c.fs = r.fs;
    c.gs = r.gs;
    c.ss = r.ss;
    c.eflags = r.eflags;
    c.rax = r.rax;
    c.rcx = r.rcx;
    c.rdx = r.rdx;
    c.rbx = r.rbx;
    c.rsp = r.rsp;
    c.rbp = r.rbp;
    c.rsi = r.rsi;
    c.rdi = r.rdi;
    c.r8 = r.r8;
    c.r9 = r.r9;
    c.r10 = r.r10;
    c.r11 = r.r11;
    c.r12 = r.r12;
    c.r13 = r.r13;
    c.r14 = r.r14;
    c.r15 = r.r15;
    c.rip = r.rip;
    return w.block(c);
}

// The stack and instruction pointers of a blocked thread, from its syscall file: "nr args...
// sp pc" in a system call, "-1 sp pc" when blocked otherwise, "running" when running.
bool blocked_thread_pointers(const char* tid_text, uint64_t& sp, uint64_t& pc) {
    char path[64];
    format_string(path, sizeof path, "/proc/self/task/%s/syscall", tid_text);
    char text[256];
    if (file_read_text(path, text, sizeof text) <= 0 || text[0] == 'r') return false;
    uint64_t fields[9];
    int count = 0;
    for (const char* p = text; *p && count < 9;) {
        skip_spaces(p);
        if (*p == '-') ++p;
        if (p[0] == '0' && p[1] == 'x') p += 2;
        const char* before = p;
        fields[count] = parse_hex(p);
        if (p == before) break;
        ++count;
    }
    if (count != 3 && count != 9) return false;
    sp = fields[count - 2];
    pc = fields[count - 1];
    return sp != 0;
}

// Lists the thread ids of /proc/self/task, read with raw directory entries; the count.
size_t list_threads(char (*names)[16], size_t max) {
    const int folder = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    size_t count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            // linux_dirent64: u64 inode, s64 offset, u16 record length, u8 type, name
            uint16_t length;
            std::memcpy(&length, buffer + offset + 16, sizeof length);
            const char* name = buffer + offset + 19;
            if (name[0] >= '0' && name[0] <= '9' && count < max && std::strlen(name) < 16) {
                std::strcpy(names[count++], name);
            }
            if (length == 0) break;
            offset += length;
        }
    }
    close(folder);
    return count;
}

// ---- stopping the other threads -----------------------------------------------------------

// Ignored by default, so that a thread signalled while no handler is in place loses nothing.
constexpr int STOP_SIGNAL = SIGURG;
// How long the writer waits for a signalled thread to store its context: long enough for a
// thread of a loaded machine to be scheduled, and what a running thread that keeps the signal
// blocked costs the dump.
constexpr uint64_t STOP_WAIT_MS = 3000;

enum StopState : int {
    STOP_IDLE,     // no request for this slot
    STOP_ASKED,    // the writer signalled the slot's thread
    STOP_STORING,  // the thread's handler is storing its context
    STOP_HELD,     // the context is stored; the thread waits in its handler until released
};

// One per thread of the dump being written, by its index in the thread list.
struct StopSlot {
    std::atomic<uint64_t> thread_id;
    std::atomic<int> state;
    RegisterContext registers;  // valid in STOP_HELD
};

StopSlot stop_slots[THREADS_MAX];

void store_stopped_context(int signal_number, siginfo_t* info, void* ucontext) {
    const int saved_errno = errno;
    const uint64_t self = current_thread_id();
    for (StopSlot& slot : stop_slots) {
        int asked = STOP_ASKED;
        if (slot.thread_id.load() != self || !slot.state.compare_exchange_strong(asked, STOP_STORING)) continue;
        FaultRecord unused_record;
        bool has_context = false;
        describe_fault(signal_number, info, ucontext, unused_record, slot.registers, has_context);
        slot.state.store(STOP_HELD);
        // Holds the thread where it was, so that its stack stays as its registers describe it.
        while (slot.state.load() == STOP_HELD) sleep_ms(1);
        break;
    }
    errno = saved_errno;
}

// True for a thread that waits in the kernel with the stop signal blocked: it cannot answer
// until something else wakes it. (A thread that is just starting blocks every signal for a
// moment too, but it is running, and answers soon.)
bool cannot_answer(const char* tid_text) {
    char path[64];
    format_string(path, sizeof path, "/proc/self/task/%s/status", tid_text);
    char text[4096];
    if (file_read_text(path, text, sizeof text) <= 0) return false;
    const char* blocked = std::strstr(text, "\nSigBlk:");
    if (!blocked) return false;
    const char* p = blocked + 8;
    skip_spaces(p);
    if ((parse_hex(p) >> (STOP_SIGNAL - 1) & 1) == 0) return false;
    format_string(path, sizeof path, "/proc/self/task/%s/syscall", tid_text);
    return file_read_text(path, text, sizeof text) > 0 && text[0] != 'r';
}

// Signals every listed thread but the caller and waits for each to store its context. A
// thread that blocks the signal is asked all the same, and withdrawn at once when it waits in
// the kernel; one that does not answer in time is withdrawn too, and its pending signal later
// finds nothing to answer.
void stop_threads(char (*names)[16], size_t count, uint64_t self) {
    struct sigaction action {};
    action.sa_sigaction = store_stopped_context;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(STOP_SIGNAL, &action, nullptr);
    const long pid = static_cast<long>(getpid());
    for (size_t i = 0; i < count; ++i) {
        const char* p = names[i];
        const uint64_t tid = parse_decimal(p);
        stop_slots[i].state.store(STOP_IDLE);
        stop_slots[i].thread_id.store(tid);
        if (tid == self) continue;
        stop_slots[i].state.store(STOP_ASKED);
        if (syscall(SYS_tgkill, pid, static_cast<long>(tid), STOP_SIGNAL) != 0) stop_slots[i].state.store(STOP_IDLE);
    }
    const uint64_t deadline = tick_count_ms() + STOP_WAIT_MS;
    for (size_t i = 0; i < count; ++i) {
        int asked = STOP_ASKED;
        if (stop_slots[i].state.load() == STOP_ASKED && cannot_answer(names[i])) {
            stop_slots[i].state.compare_exchange_strong(asked, STOP_IDLE);
        }
        for (;;) {
            int state = stop_slots[i].state.load();
            if (state == STOP_IDLE || state == STOP_HELD) break;
            if (state == STOP_ASKED && tick_count_ms() > deadline &&
                stop_slots[i].state.compare_exchange_strong(state, STOP_IDLE)) {
                break;
            }
            sleep_ms(1);
        }
    }
}

// Lets every held thread go on.
void release_threads(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        stop_slots[i].state.store(STOP_IDLE);
        stop_slots[i].thread_id.store(0);
    }
}

// Writes every thread's context and stack; fills `threads` and `stacks`; the thread count.
// The calling thread is described by `own` (its fault context or where it stands now); the
// others are held in their stop handlers until release_threads.
size_t write_threads(Writer& w, const ThreadState& own, Location& own_context) {
    static char names[THREADS_MAX][16];
    size_t count = list_threads(names, THREADS_MAX);
    const uint64_t self = current_thread_id();
    // The calling thread is always listed, even when the task folder cannot be read.
    bool self_listed = false;
    for (size_t i = 0; i < count; ++i) {
        const char* p = names[i];
        self_listed = self_listed || parse_decimal(p) == self;
    }
    if (!self_listed) {
        if (count == THREADS_MAX) --count;
        format_string(names[count++], sizeof names[0], "%llu", static_cast<unsigned long long>(self));
    }
    stop_threads(names, count, self);
    own_context = {};
    for (size_t i = 0; i < count; ++i) {
        const char* p = names[i];
        const uint64_t tid = parse_decimal(p);
        ThreadState state{};
        state.flags = CONTEXT_AMD64;
        uint64_t sp = 0;
        uint64_t pc = 0;
        if (tid == self) {
            state = own;
        } else if (stop_slots[i].state.load() == STOP_HELD) {
            state.registers = stop_slots[i].registers;
            state.flags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
        } else if (blocked_thread_pointers(names[i], sp, pc)) {
            state.registers.rsp = sp;
            state.registers.rip = pc;
            state.flags = CONTEXT_CONTROL;
        }
        ThreadRecord& t = threads[i];
        t = {};
        t.thread_id = static_cast<uint32_t>(tid);
        t.context = write_context(w, state);
        if (tid == self) own_context = t.context;
        uint64_t start = 0;
        uint64_t end = 0;
        if (state.registers.rsp && stack_range(state.registers.rsp, start, end)) {
            t.stack = write_memory(w, start, end);
        }
        stacks[i] = t.stack;
    }
    return count;
}

// ---- modules -------------------------------------------------------------------------------

// The GNU build id of the ELF file at `path`, from its note segments; its length (0: the file
// has none, -1: not a readable 64-bit ELF file).
int read_build_id(const char* path, uint8_t* id) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    int length = -1;
    Elf64_Ehdr header;
    if (pread(file, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        length = 0;
        for (uint32_t i = 0; i < header.e_phnum && length == 0; ++i) {
            Elf64_Phdr segment;
            const off_t at = static_cast<off_t>(header.e_phoff + uint64_t{i} * header.e_phentsize);
            if (pread(file, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) break;
            if (segment.p_type != PT_NOTE) continue;
            alignas(4) uint8_t notes[2048];
            const size_t size = segment.p_filesz < sizeof notes ? segment.p_filesz : sizeof notes;
            const ssize_t got = pread(file, notes, size, static_cast<off_t>(segment.p_offset));
            for (size_t offset = 0; got > 0 && offset + sizeof(Elf64_Nhdr) <= static_cast<size_t>(got);) {
                Elf64_Nhdr note;
                std::memcpy(&note, notes + offset, sizeof note);
                const size_t name_at = offset + sizeof note;
                const size_t desc_at = name_at + ((note.n_namesz + 3) & ~3u);
                const size_t next = desc_at + ((note.n_descsz + 3) & ~3u);
                if (next > static_cast<size_t>(got)) break;
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    std::memcmp(notes + name_at, "GNU", 4) == 0 && note.n_descsz <= BUILD_ID_MAX) {
                    std::memcpy(id, notes + desc_at, note.n_descsz);
                    length = static_cast<int>(note.n_descsz);
                    break;
                }
                offset = next;
            }
        }
    }
    close(file);
    return length;
}

// One module per mapped ELF file: from its mapping at file offset 0 to the end of the
// mappings of the same file that follow it.
size_t write_modules(Writer& w) {
    size_t count = 0;
    for (size_t i = 0; i < mapping_count && count < MODULES_MAX; ++i) {
        const Mapping& first = mappings[i];
        if (first.path[0] != '/' || first.offset != 0 || first.inode == 0) continue;
        size_t last = i;
        while (last + 1 < mapping_count && std::strcmp(mappings[last + 1].path, first.path) == 0) ++last;
        uint8_t id[BUILD_ID_MAX];
        const int id_length = read_build_id(first.path, id);
        if (id_length < 0) continue;
        ModuleRecord& m = modules[count++];
        m = {};
        m.base = first.start;
        m.size = static_cast<uint32_t>(mappings[last].end - first.start);
        m.name_rva = write_string(w, first.path);
        if (id_length > 0) {
            const uint32_t rva = w.begin();
            w.bytes(&CODEVIEW_ELF_BUILD_ID, sizeof CODEVIEW_ELF_BUILD_ID);
            w.bytes(id, static_cast<size_t>(id_length));
            m.codeview = {static_cast<uint32_t>(4 + id_length), rva};
        }
        i = last;
    }
    return count;
}

// ---- system information --------------------------------------------------------------------

uint32_t online_processors() {
    // "0-3,6,8-9"
    char text[256];
    if (file_read_text("/sys/devices/system/cpu/online", text, sizeof text) <= 0) return 0;
    uint32_t count = 0;
    for (const char* p = text; *p >= '0' && *p <= '9';) {
        const uint64_t first = parse_decimal(p);
        uint64_t last = first;
        if (*p == '-') {
            ++p;
            last = parse_decimal(p);
        }
        if (last >= first) count += static_cast<uint32_t>(last - first + 1);
        if (*p != ',') break;
        ++p;
    }
    return count;
}

void write_system_info(Writer& w) {
    SystemInfoRecord s{};
    s.architecture = PROCESSOR_ARCHITECTURE_AMD64;
    const uint32_t processors = online_processors();
    s.processors = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    s.platform_id = PLATFORM_LINUX;
#if defined(__x86_64__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        s.vendor_id[0] = b;
        s.vendor_id[1] = d;
        s.vendor_id[2] = c;
    }
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        s.version_information = a;
        s.feature_information = d;
        // The displayed family and model, with their extended parts.
        uint32_t family = a >> 8 & 0xF;
        uint32_t model = a >> 4 & 0xF;
        if (family == 0xF) family += a >> 20 & 0xFF;
        if (family >= 6) model |= (a >> 16 & 0xF) << 4;
        s.level = static_cast<uint16_t>(family);
        s.revision = static_cast<uint16_t>(model << 8 | (a & 0xF));
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) s.amd_extended_features = d;
#endif
    // The kernel's version: "6.1.0-18-amd64" gives 6, 1 and 0.
    struct utsname names {};
    char csd[sizeof names.sysname + sizeof names.release + sizeof names.version + sizeof names.machine + 4] = "";
    if (uname(&names) == 0) {
        const char* p = names.release;
        s.major_version = static_cast<uint32_t>(parse_decimal(p));
        if (*p == '.') ++p;
        s.minor_version = static_cast<uint32_t>(parse_decimal(p));
        if (*p == '.') ++p;
        s.build_number = static_cast<uint32_t>(parse_decimal(p));
        format_string(csd, sizeof csd, "%s %s %s %s", names.sysname, names.release, names.version, names.machine);
    }
    s.csd_version_rva = write_string(w, csd);
    w.stream(STREAM_SYSTEM_INFO, w.block(s));
}

void write_exception(Writer& w, const FaultRecord& record, Location context) {
    ExceptionStream e{};
    e.thread_id = static_cast<uint32_t>(current_thread_id());
    // Under the Linux platform id, readers take the code as the signal number (a code outside
    // the signals leaves lldb unable to load the dump at all); the report's text names the
    // fault in the Windows numbering.
    e.code = static_cast<uint32_t>(record.signal_number);
    e.flags = record.flags;
    e.address = record.address;
    e.parameter_count = record.parameter_count < FAULT_PARAMETERS_MAX ? record.parameter_count : FAULT_PARAMETERS_MAX;
    for (uint32_t i = 0; i < e.parameter_count; ++i) e.parameters[i] = record.parameters[i];
    e.context = context;
    w.stream(STREAM_EXCEPTION, w.block(e));
}

}  // namespace

bool write_crash_dump(const char* path, const FaultPointers* fault, const char*& failed_step, uint32_t& error) {
    // Where this call stands, taken first: the stack above it stays as it is while the dump
    // is written.
    ThreadState own{};
    capture_context(own.registers);
    own.flags = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS;
    if (fault && fault->context) own.registers = *fault->context;

    const int file = file_create(path);
    if (file < 0) {
        failed_step = "create dump file";
        error = last_error();
        return false;
    }
    Writer w{file};
    const Header placeholder{};
    w.bytes(&placeholder, sizeof placeholder);

    const size_t maps_length = read_mappings();
    write_system_info(w);
    Location own_context;
    const size_t thread_count = write_threads(w, own, own_context);
    release_threads(thread_count);
    w.list_stream(STREAM_THREAD_LIST, threads, thread_count);
    if (fault && fault->record) write_exception(w, *fault->record, own_context);
    const size_t module_count = write_modules(w);
    w.list_stream(STREAM_MODULE_LIST, modules, module_count);
    size_t memory_count = 0;
    for (size_t i = 0; i < thread_count; ++i) {
        if (stacks[i].memory.size) stacks[memory_count++] = stacks[i];
    }
    w.list_stream(STREAM_MEMORY_LIST, stacks, memory_count);
    w.stream(STREAM_LINUX_PROC_STATUS, write_file_block(w, "/proc/self/status"));
    w.stream(STREAM_LINUX_CMD_LINE, write_file_block(w, "/proc/self/cmdline"));
    w.stream(STREAM_LINUX_AUXV, write_file_block(w, "/proc/self/auxv"));
    const uint32_t maps_rva = w.begin();
    w.bytes(maps_text, maps_length);
    w.stream(STREAM_LINUX_MAPS, {static_cast<uint32_t>(maps_length), maps_rva});

    Header header{};
    header.signature = MINIDUMP_SIGNATURE;
    header.version = MINIDUMP_VERSION;
    header.stream_count = w.stream_count;
    header.directory_rva = w.begin();
    header.time_stamp = static_cast<uint32_t>(wall_clock_ms() / 1000);
    w.bytes(w.directory, sizeof(DirectoryEntry) * w.stream_count);
    if (w.ok && pwrite(file, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) w.ok = false;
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
