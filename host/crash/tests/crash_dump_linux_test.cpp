// The crash dump of the running test process, written with a made-up fault and read back with
// the tests' own minidump reader.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/crash/crash_report.h"
#include "minidump_reader.h"
#include "platform/testing/test_folder.h"
#include "report_lines.h"

namespace vornak {
namespace {

using namespace minidump_test;

std::string dump_path(const char* name) {
    return (test::process_folder() / (std::string("dump-test-") + name + ".dmp")).string();
}

// The GNU build id of the executable as the loader mapped it: read from memory, not from the
// file the writer reads.
std::string loaded_build_id() {
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0]) return 0;  // the executable has no name here
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                if (p.p_type != PT_NOTE) continue;
                const char* notes = reinterpret_cast<const char*>(info->dlpi_addr + p.p_vaddr);
                for (size_t at = 0; at + sizeof(ElfW(Nhdr)) <= p.p_memsz;) {
                    const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(notes + at);
                    const size_t desc = at + sizeof *n + ((n->n_namesz + 3) & ~3u);
                    if (n->n_type == NT_GNU_BUILD_ID) {
                        static_cast<std::string*>(out)->assign(notes + desc, n->n_descsz);
                        return 1;
                    }
                    at = desc + ((n->n_descsz + 3) & ~3u);
                }
            }
            return 1;
        },
        &id);
    return id;
}

// A thread blocked in the kernel: a read of a pipe that nothing writes to until the thread is
// told to end. With `signals_blocked` it blocks every signal, so that no signal can stop it.
// Ready once the kernel shows it inside that read (system call 0 in its syscall file), where
// it stays until the end: no timer decides what the dump sees.
struct BlockedThread {
    explicit BlockedThread(bool signals_blocked) : signals_blocked(signals_blocked) {
        EXPECT_EQ(pipe(fds), 0);
        thread = std::thread([this] {
            if (this->signals_blocked) {
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
            }
            volatile char here = 0;
            local.store(reinterpret_cast<uint64_t>(&here));
            id.store(current_thread_id());
            char byte;
            while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
            }
        });
        while (!id.load()) sleep_ms(1);
        const std::string syscall_file = "/proc/self/task/" + std::to_string(id.load()) + "/syscall";
        for (;;) {
            std::ifstream in(syscall_file);
            std::string number;
            in >> number;
            if (number == "0") break;
            sleep_ms(1);
        }
    }
    ~BlockedThread() {
        const char byte = 0;
        EXPECT_EQ(write(fds[1], &byte, 1), 1);
        thread.join();
        close(fds[0]);
        close(fds[1]);
    }
    bool signals_blocked;
    int fds[2] = {-1, -1};
    std::atomic<uint64_t> id{0};
    std::atomic<uint64_t> local{0};  // the address of a local of its frame
    std::thread thread;
};

// A thread that never waits: it is running or runnable whenever the dump looks at it.
struct SpinningThread {
    SpinningThread() {
        while (!id.load()) sleep_ms(1);
    }
    ~SpinningThread() {
        stop.store(true);
        thread.join();
    }
    static constexpr uint64_t MARKER = 0x5917'0000'C0FF'EE00ull;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> id{0};
    std::atomic<uint64_t> local{0};
    std::atomic<uint64_t> spins{0};
    std::thread thread{[this] {
        volatile uint64_t marker = MARKER;
        local.store(reinterpret_cast<uint64_t>(&marker));
        id.store(current_thread_id());
        while (!stop.load()) spins.fetch_add(1);
    }};
};

// The module that holds `address`, "" when none does.
std::string module_of(uint64_t address) {
    ModuleInfo module;
    return find_module(address, module) ? std::string(module.path) : std::string();
}

class CrashDump : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }
    std::string path = dump_path(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

__attribute__((noinline)) void faulting_function() { asm volatile(""); }

TEST_F(CrashDump, HoldsTheFaultTheThreadsAndTheModulesOfTheProcess) {
    const BlockedThread waiting(true);

    // A marker on this thread's stack, and a made-up fault whose stack pointer lies just below it.
    volatile uint64_t marker = 0x5AFE'C0DE'F00D'CAFEull;
    const uint64_t marker_address = reinterpret_cast<uint64_t>(&marker);
    RegisterContext context{};
    uint64_t* registers[] = {&context.rax, &context.rbx, &context.rcx, &context.rdx, &context.rsi, &context.rdi,
                             &context.rbp, &context.r8,  &context.r9,  &context.r10, &context.r11, &context.r12,
                             &context.r13, &context.r14, &context.r15};
    for (size_t i = 0; i < std::size(registers); ++i) *registers[i] = 0x1111'0000'0000'0000ull * (i + 1) + i;
    context.rip = reinterpret_cast<uint64_t>(&faulting_function) + 4;
    context.rsp = marker_address - 64;
    context.eflags = 0x10246;
    context.cs = 0x33;
    context.ss = 0x2B;
    context.fs = 0x11;
    context.gs = 0x22;
    FaultRecord record{};
    record.code = FAULT_ACCESS_VIOLATION;
    record.signal_number = SIGSEGV;
    record.address = context.rip;
    record.parameter_count = 2;
    record.parameters[0] = 1;
    record.parameters[1] = 0x10;
    const FaultPointers fault{&record, &context};

    const char* failed_step = nullptr;
    uint32_t error = 0;
    ASSERT_TRUE(write_crash_dump(path.c_str(), &fault, failed_step, error)) << failed_step << " " << error;
    const Minidump d = parse_minidump(slurp(path));
    ASSERT_TRUE(d.valid()) << d.error;
    EXPECT_EQ(d.version & 0xFFFF, 0xA793u);
    for (const uint32_t type : {SYSTEM_INFO, THREAD_LIST, EXCEPTION, MODULE_LIST, MEMORY_LIST, LINUX_MAPS,
                                LINUX_PROC_STATUS, LINUX_CMD_LINE, LINUX_AUXV}) {
        EXPECT_NE(d.stream(type), nullptr) << std::hex << type;
    }

    ASSERT_TRUE(d.system);
    EXPECT_EQ(d.system->architecture, 9);
    EXPECT_EQ(d.system->platform, 0x8201u);
    EXPECT_GT(d.system->processors, 0);
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(d.system->csd_version.rfind(std::string(names.sysname) + " " + names.release + " ", 0), 0u)
        << d.system->csd_version;
    EXPECT_EQ(std::to_string(d.system->major) + "." + std::to_string(d.system->minor),
              std::string(names.release).substr(0, std::string(names.release).find('.', 2)));

    ASSERT_TRUE(d.exception);
    const Exception& e = *d.exception;
    EXPECT_EQ(e.thread_id, current_thread_id());
    EXPECT_EQ(e.code, static_cast<uint32_t>(SIGSEGV));
    EXPECT_EQ(e.address, context.rip);
    ASSERT_EQ(e.parameter_count, 2u);
    EXPECT_EQ(e.parameters[0], 1u);
    EXPECT_EQ(e.parameters[1], 0x10u);

    // The exception's context is the faulting thread's, with every register as given.
    const Thread* faulting = d.thread(static_cast<uint32_t>(current_thread_id()));
    ASSERT_NE(faulting, nullptr);
    EXPECT_EQ(faulting->context.rva, e.context.rva);
    EXPECT_EQ(d.context_field<uint32_t>(e.context, CTX_FLAGS), 0x00100007u);
    const uint32_t offsets[] = {CTX_RAX, CTX_RBX, CTX_RCX, CTX_RDX, CTX_RSI, CTX_RDI, CTX_RBP, CTX_R8,
                                CTX_R9,  CTX_R10, CTX_R11, CTX_R12, CTX_R13, CTX_R14, CTX_R15};
    for (size_t i = 0; i < std::size(offsets); ++i) {
        EXPECT_EQ(d.context_field<uint64_t>(e.context, offsets[i]), *registers[i]) << "register " << i;
    }
    EXPECT_EQ(d.context_field<uint64_t>(e.context, CTX_RIP), context.rip);
    EXPECT_EQ(d.context_field<uint64_t>(e.context, CTX_RSP), context.rsp);
    EXPECT_EQ(d.context_field<uint32_t>(e.context, CTX_EFLAGS), 0x10246u);
    EXPECT_EQ(d.context_field<uint16_t>(e.context, CTX_CS), 0x33);
    EXPECT_EQ(d.context_field<uint16_t>(e.context, CTX_SS), 0x2B);
    EXPECT_EQ(d.context_field<uint16_t>(e.context, CTX_FS), 0x11);
    EXPECT_EQ(d.context_field<uint16_t>(e.context, CTX_GS), 0x22);

    // Its stack starts at the page of the stack pointer and holds the marker as memory holds it.
    EXPECT_LE(faulting->stack_start, context.rsp);
    EXPECT_GT(faulting->stack_start + faulting->stack.size, marker_address + 8);
    EXPECT_LE(faulting->stack.size, 64u * 1024u);
    const std::optional<std::string> seen = d.read_memory(marker_address, 8);
    ASSERT_TRUE(seen);
    uint64_t value = 0;
    std::memcpy(&value, seen->data(), 8);
    EXPECT_EQ(value, marker);

    // The waiting thread, which no signal can stop, with the stack and instruction pointers of
    // its wait as the kernel shows them: the stack pointer below its frame, the instruction
    // pointer in the C library's read.
    const Thread* other = d.thread(static_cast<uint32_t>(waiting.id.load()));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(d.context_field<uint32_t>(other->context, CTX_FLAGS), 0x00100001u);
    const uint64_t other_rsp = d.context_field<uint64_t>(other->context, CTX_RSP);
    EXPECT_LE(other_rsp, waiting.local.load());
    EXPECT_LT(waiting.local.load() - other_rsp, 64u * 1024u);
    EXPECT_NE(module_of(d.context_field<uint64_t>(other->context, CTX_RIP)).find("/libc.so"), std::string::npos);
    EXPECT_LE(other->stack_start, other_rsp);
    EXPECT_GT(other->stack_start + other->stack.size, waiting.local.load());
    EXPECT_TRUE(d.read_memory(other_rsp, 8));

    // The test executable among the modules, holding the faulting function, with its build id.
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    const Module* executable = nullptr;
    for (const Module& m : d.modules) {
        if (m.name == exe) executable = &m;
    }
    ASSERT_NE(executable, nullptr) << exe;
    EXPECT_LE(executable->base, context.rip);
    EXPECT_GT(executable->base + executable->size, context.rip);
    EXPECT_EQ(executable->codeview_signature, 0x4270454Cu);
    const std::string id = loaded_build_id();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(executable->codeview_data, id);

    EXPECT_NE(d.stream_text(LINUX_PROC_STATUS).find("\nPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos);
    EXPECT_NE(d.stream_text(LINUX_MAPS).find(exe), std::string::npos);
}

// Every other thread that takes signals is stopped while the dump is written, whether it was
// running or blocked, and shows all its registers where it was: its stack pointer below its
// frame, its instruction pointer in its own code. Afterwards each goes on.
TEST_F(CrashDump, OtherThreadsAreStoppedWithAllTheirRegisters) {
    SpinningThread spinning;
    const BlockedThread blocked(false);
    const char* failed_step = nullptr;
    uint32_t error = 0;
    ASSERT_TRUE(write_crash_dump(path.c_str(), nullptr, failed_step, error)) << failed_step << " " << error;
    const uint64_t spins_after_dump = spinning.spins.load();
    const Minidump d = parse_minidump(slurp(path));
    ASSERT_TRUE(d.valid()) << d.error;
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    struct Case {
        const char* name;
        uint64_t id, local;
        std::string code;  // the module its instruction pointer lies in
    };
    const Case cases[] = {{"running", spinning.id.load(), spinning.local.load(), exe},
                          {"blocked", blocked.id.load(), blocked.local.load(), "/libc.so"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Thread* t = d.thread(static_cast<uint32_t>(c.id));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(d.context_field<uint32_t>(t->context, CTX_FLAGS), 0x00100007u);
        const uint64_t rsp = d.context_field<uint64_t>(t->context, CTX_RSP);
        EXPECT_LE(rsp, c.local);
        EXPECT_LT(c.local - rsp, 64u * 1024u);
        EXPECT_NE(module_of(d.context_field<uint64_t>(t->context, CTX_RIP)).find(c.code), std::string::npos);
        EXPECT_EQ(d.context_field<uint16_t>(t->context, CTX_CS), 0x33);
        EXPECT_TRUE(d.read_memory(rsp, 8));
    }
    const std::optional<std::string> marker = d.read_memory(spinning.local.load(), 8);
    ASSERT_TRUE(marker);
    uint64_t value = 0;
    std::memcpy(&value, marker->data(), 8);
    EXPECT_EQ(value, SpinningThread::MARKER);
    // Released: the running thread runs on (the blocked one ends when its pipe is written).
    for (int i = 0; i < 10000 && spinning.spins.load() == spins_after_dump; ++i) sleep_ms(1);
    EXPECT_GT(spinning.spins.load(), spins_after_dump);
}

// Without a fault there is no exception, and the calling thread is shown where the writer was
// called, with all its general registers.
TEST_F(CrashDump, WithoutAFaultTheCallingThreadIsShownWhereItStands) {
    volatile char here = 0;
    const uint64_t local = reinterpret_cast<uint64_t>(&here);
    const char* failed_step = nullptr;
    uint32_t error = 0;
    ASSERT_TRUE(write_crash_dump(path.c_str(), nullptr, failed_step, error));
    const Minidump d = parse_minidump(slurp(path));
    ASSERT_TRUE(d.valid()) << d.error;
    EXPECT_FALSE(d.exception);
    const Thread* self = d.thread(static_cast<uint32_t>(current_thread_id()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(d.context_field<uint32_t>(self->context, CTX_FLAGS), 0x00100007u);
    const uint64_t rsp = d.context_field<uint64_t>(self->context, CTX_RSP);
    EXPECT_LT(rsp, local);
    EXPECT_LT(local - rsp, 64u * 1024u);
    EXPECT_EQ(d.context_field<uint16_t>(self->context, CTX_CS), 0x33);
    ModuleInfo module;
    ASSERT_TRUE(find_module(d.context_field<uint64_t>(self->context, CTX_RIP), module));
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    EXPECT_STREQ(module.path, exe);
    // Its stack reaches up to this test's frame.
    EXPECT_TRUE(d.read_memory(local, 1));
}

TEST_F(CrashDump, AFileThatCannotBeCreatedNamesTheStep) {
    const char* failed_step = nullptr;
    uint32_t error = 0;
    EXPECT_FALSE(write_crash_dump("/nonexistent-folder/x.dmp", nullptr, failed_step, error));
    EXPECT_STREQ(failed_step, "create dump file");
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
}

}  // namespace
}  // namespace vornak
