// Status register, exception entries and slow paths of the live CPU context.
#include <gtest/gtest.h>

#include <cstring>

#include "board/cpu.h"
#include "board/machine.h"
#include "spine_helpers.h"

namespace vornak {
namespace {

using test::peek16;

// Each test drives the global active_context against a machine whose main ROM holds a handler
// address for vector 0x28. SetUp makes the main CPU live, and tests that need another CPU call
// make_live again. Registers are set directly in active_context, one call is made, and then the
// registers, the guest RAM and, for interrupts, the CpuSlot are compared.
class CpuRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine = test::make_program_machine();
        // Vector 0x28 is 40, and a vector table entry is four bytes, so its address is 40 * 4 =
        // 0xA0.
        test::poke32(machine->main_rom, 0xA0, 0x00012340);  // TRAP #8 handler
        build_page_tables(*machine);
        test::make_live(*machine, CPU_MAIN);
        // The context is a global object, so without this the registers left by one test would
        // become the starting state of the next.
        active_context = {};
    }
    // TearDown runs before the fixture's members are destroyed, so the machine still exists while
    // leave_live runs.
    void TearDown() override { test::leave_live(); }

    std::unique_ptr<Machine> machine;
};

// a[7] is the stack pointer in use and inactive_sp holds that of the other mode. A write that
// leaves S as it was must not exchange them: from s 1, 0x2700 keeps 0x100 in a[7], while 0x0000
// brings in 0x200. The remaining fields must come straight from the word, so 0x0504 gives mask
// level 5 with only Z set.
TEST_F(CpuRuntimeTest, SetSrSwapsStackPointersOnlyWhenSupervisorBitChanges) {
    struct Case {
        uint8_t s;
        uint16_t value;
        uint32_t a7, inactive;  // expected after the write, starting from 0x100 / 0x200
        uint8_t t, s_after, ipl, x, n, z, v, c;
    };
    const Case cases[] = {
        {1, 0x2700, 0x100, 0x200, 0, 1, 7, 0, 0, 0, 0, 0},
        {1, 0x0000, 0x200, 0x100, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0x2000, 0x200, 0x100, 0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0x801F, 0x100, 0x200, 1, 0, 0, 1, 1, 1, 1, 1},
        {0, 0xFFFF, 0x200, 0x100, 1, 1, 7, 1, 1, 1, 1, 1},
        {1, 0x0504, 0x200, 0x100, 0, 0, 5, 0, 0, 1, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "s " << int(k.s) << " value 0x" << std::hex << k.value);
        active_context = {};
        active_context.s = k.s;
        active_context.a[7] = 0x100;
        active_context.inactive_sp = 0x200;
        // The program counter, cycle count and stopped flag get recognisable values because a
        // status write must leave all three alone.
        active_context.pc = 0x1234;
        active_context.cycles = 99;
        active_context.stopped = 1;
        set_sr(k.value);
        const CpuContext& c = active_context;
        EXPECT_EQ(c.a[7], k.a7);
        EXPECT_EQ(c.inactive_sp, k.inactive);
        EXPECT_EQ(c.t, k.t);
        EXPECT_EQ(c.s, k.s_after);
        EXPECT_EQ(c.ipl, k.ipl);
        EXPECT_EQ(c.x, k.x);
        EXPECT_EQ(c.n, k.n);
        EXPECT_EQ(c.z, k.z);
        EXPECT_EQ(c.v, k.v);
        EXPECT_EQ(c.c, k.c);
        EXPECT_EQ(c.pc, 0x1234u);
        EXPECT_EQ(c.cycles, 99);
        EXPECT_EQ(c.stopped, 1);
    }
}

TEST_F(CpuRuntimeTest, EveryStatusWordReadsBackWithoutItsUnusedBits) {
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t value = 0; value <= 0xFFFF; ++value) {
        set_sr(static_cast<uint16_t>(value));
        // 0xA71F keeps T (0x8000), S (0x2000), the three mask bits (0x0700) and X, N, Z, V, C
        // (0x001F). For example, 0xFFFF reads back as 0xA71F.
        ASSERT_EQ(pack_sr(active_context), value & 0xA71F) << std::hex << value;
        // This walks seven bytes starting at x, so it depends on the one-bit fields lying next to
        // each other in CpuContext. The mask level cannot be among them, since it reaches 7 in
        // this loop. Reordering those fields breaks the check.
        const uint8_t* flags = &active_context.x;
        for (int i = 0; i < 7; ++i) ASSERT_LE(flags[i], 1) << "flag byte " << i;
    }
}

// The frame is six bytes: the status word at the lowest address, then the high and low halves of
// the return address. Both cases must end at 0x1F0100 - 6 = 0x1F00FA. In the user case that
// requires the stack pointers to be exchanged before anything is pushed, which leaves the user
// pointer 0x1F0800 in inactive_sp.
TEST_F(CpuRuntimeTest, TrapStacksFrameOnSupervisorStack) {
    struct Case {
        const char* name;
        uint8_t s, t;
        uint32_t a7, inactive;
        uint32_t frame_at;           // expected a[7] afterwards
        uint32_t inactive_after;     // expected user stack pointer afterwards
    };
    const Case cases[] = {
        {"supervisor", 1, 0, 0x1F0100, 0x1F0800, 0x1F00FA, 0x1F0800},
        {"user", 0, 1, 0x1F0800, 0x1F0100, 0x1F00FA, 0x1F0800},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(machine->main_ram, 0, sizeof machine->main_ram);
        active_context = {};
        active_context.s = k.s;
        active_context.t = k.t;
        active_context.ipl = 3;
        active_context.z = 1;
        active_context.a[7] = k.a7;
        active_context.inactive_sp = k.inactive;
        active_context.cycles = 1000;
        // Taken before the trap because the frame must hold the status as it was, with the old S
        // and T: 0x2304 for the supervisor case and 0x8304 for the user case.
        const uint16_t old_sr = pack_sr(active_context);

        const uint32_t pc = take_trap(0x28, 0x00123456);

        EXPECT_EQ(pc, 0x00012340u);
        EXPECT_EQ(active_context.pc, 0x00012340u);
        EXPECT_EQ(active_context.cycles, 1000 + TRAP_CYCLES);
        EXPECT_EQ(active_context.s, 1);
        EXPECT_EQ(active_context.t, 0);
        // Unlike an interrupt, a trap leaves the mask level unchanged.
        EXPECT_EQ(active_context.ipl, 3);
        EXPECT_EQ(active_context.a[7], k.frame_at);
        EXPECT_EQ(active_context.inactive_sp, k.inactive_after);
        // Main work RAM answers at 0x1F0000, so the low 16 bits of the stack pointer index
        // main_ram directly.
        const uint32_t offset = k.frame_at & 0xFFFF;
        EXPECT_EQ(peek16(machine->main_ram, offset), old_sr);
        EXPECT_EQ(peek16(machine->main_ram, offset + 2), 0x0012);
        EXPECT_EQ(peek16(machine->main_ram, offset + 4), 0x3456);
    }
}

// Sub X work RAM has no write page, and a self-test sized main image has no read page 0, so
// both the push and the vector fetch must take the slow path and give the same frame.
TEST_F(CpuRuntimeTest, ExceptionFrameThroughSlowPathsMatchesFastPath) {
    // The new image is only 0x8000 bytes long. Assigning it can move the vector's storage, so the
    // page tables are rebuilt before the CPU goes live again.
    machine->subx_rom.assign(0x8000, 0);
    test::poke32(machine->subx_rom, 0x70, 0x00004444);  // level 4 autovector
    test::poke32(machine->subx_rom, 0x80, 0x00005555);  // TRAP #0
    build_page_tables(*machine);
    // These two checks guard the premise of the test. If either page existed, the accesses below
    // could take the fast path and the test would still pass without covering the slow one.
    ASSERT_EQ(machine->cpus[CPU_SUBX].write_pages.page[0x1F], nullptr);
    ASSERT_EQ(machine->cpus[CPU_SUBX].read_pages.page[0], nullptr);
    test::make_live(*machine, CPU_SUBX);

    active_context = {};
    active_context.s = 1;
    active_context.a[7] = 0x1F8100;
    active_context.n = 1;
    // Vector 32 is read from 32 * 4 = 0x80. The saved status is S (0x2000) plus N (0x0008), which
    // makes 0x2008.
    EXPECT_EQ(take_trap(32, 0x00ABCDEE), 0x00005555u);
    EXPECT_EQ(active_context.a[7], 0x1F80FAu);
    EXPECT_EQ(peek16(machine->subx_ram, 0xFA), 0x2008);
    EXPECT_EQ(peek16(machine->subx_ram, 0xFC), 0x00AB);
    EXPECT_EQ(peek16(machine->subx_ram, 0xFE), 0xCDEE);

    // The interrupt follows on the same stack, so its frame lies directly below the trap's:
    // 0x1F80FA - 6 = 0x1F80F4. N is still set, and the saved status is 0x2008 again.
    CpuSlot& slot = machine->cpus[CPU_SUBX];
    slot.irq = 4;
    active_context.ipl = 0;
    active_context.pc = 0x2000;
    accept_interrupt(*machine, slot);
    EXPECT_EQ(active_context.pc, 0x00004444u);
    EXPECT_EQ(active_context.a[7], 0x1F80F4u);
    EXPECT_EQ(peek16(machine->subx_ram, 0xF4), 0x2008);
    EXPECT_EQ(peek16(machine->subx_ram, 0xF6), 0x0000);
    EXPECT_EQ(peek16(machine->subx_ram, 0xF8), 0x2000);
}

// The request level must be strictly greater than the mask: 4 against 3 is taken, 4 against 4 is
// not. A refused request stays pending and changes neither the live context nor the slot. An
// accepted one clears the request, raises the mask to its level and wakes a stopped CPU.
TEST_F(CpuRuntimeTest, InterruptAcceptedOnlyAboveTheMask) {
    struct Case {
        uint8_t irq, ipl, s;
        bool taken;
    };
    const Case cases[] = {
        {4, 4, 1, false}, {4, 3, 1, true}, {2, 0, 0, true}, {0, 0, 1, false}, {2, 7, 1, false}, {4, 2, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "irq " << int(k.irq) << " ipl " << int(k.ipl) << " s " << int(k.s));
        std::memset(machine->main_ram, 0, sizeof machine->main_ram);
        std::memset(machine->irq_counts, 0, sizeof machine->irq_counts);
        CpuSlot& slot = machine->cpus[CPU_MAIN];
        slot.context = {};
        slot.context.pc = 0xBAD;  // sentinel: the slot is only written when the interrupt is taken
        // The two deadlines differ so that the last check can tell them apart: accepting an
        // interrupt copies registers into the slot but must keep the slot's own 777, not the live
        // 900.
        slot.context.deadline = 777;
        slot.irq = k.irq;
        active_context = {};
        active_context.s = k.s;
        active_context.t = 1;
        active_context.ipl = k.ipl;
        active_context.c = 1;
        active_context.stopped = 1;
        active_context.pc = 0x00045678;
        // The pointers are arranged so that the supervisor stack is 0x1F0200 in either mode. One
        // set of frame expectations then serves user and supervisor cases alike.
        active_context.a[7] = k.s ? 0x1F0200 : 0x1F0400;
        active_context.inactive_sp = k.s ? 0x1F0400 : 0x1F0200;
        active_context.cycles = 500;
        active_context.deadline = 900;
        const uint16_t old_sr = pack_sr(active_context);

        accept_interrupt(*machine, slot);

        if (!k.taken) {
            EXPECT_EQ(slot.irq, k.irq);
            EXPECT_EQ(slot.context.pc, 0xBADu);
            EXPECT_EQ(active_context.pc, 0x00045678u);
            EXPECT_EQ(active_context.stopped, 1);
            EXPECT_EQ(active_context.cycles, 500);
            continue;
        }
        EXPECT_EQ(slot.irq, 0);
        EXPECT_EQ(active_context.pc, test::autovector_handler(k.irq));
        EXPECT_EQ(active_context.ipl, k.irq);
        EXPECT_EQ(active_context.s, 1);
        EXPECT_EQ(active_context.t, 0);
        EXPECT_EQ(active_context.c, 1);
        EXPECT_EQ(active_context.stopped, 0);
        EXPECT_EQ(active_context.cycles, 500 + INTERRUPT_CYCLES);
        EXPECT_EQ(active_context.a[7], 0x1F01FAu);
        EXPECT_EQ(active_context.inactive_sp, 0x1F0400u);
        EXPECT_EQ(peek16(machine->main_ram, 0x1FA), old_sr);
        EXPECT_EQ(peek16(machine->main_ram, 0x1FC), 0x0004);
        EXPECT_EQ(peek16(machine->main_ram, 0x1FE), 0x5678);
        EXPECT_EQ(machine->irq_counts[CPU_MAIN][k.irq], 1u);
        // After acceptance the slot's saved context must agree with the live one on these
        // registers.
        EXPECT_EQ(slot.context.pc, active_context.pc);
        EXPECT_EQ(slot.context.cycles, active_context.cycles);
        EXPECT_EQ(slot.context.a[7], active_context.a[7]);
        EXPECT_EQ(slot.context.ipl, k.irq);
        EXPECT_EQ(slot.context.deadline, 777);
    }
}

// The slot passed in belongs to the main CPU while active_cpu names Sub Y. The count must follow
// active_cpu, not the slot.
TEST_F(CpuRuntimeTest, InterruptCountGoesToTheActiveCpuRow) {
    machine->active_cpu = CPU_SUBY;
    CpuSlot& slot = machine->cpus[CPU_MAIN];
    slot.irq = 2;
    active_context.s = 1;
    active_context.a[7] = 0x1F0100;
    accept_interrupt(*machine, slot);
    EXPECT_EQ(machine->irq_counts[CPU_SUBY][2], 1u);
    EXPECT_EQ(machine->irq_counts[CPU_MAIN][2], 0u);
}

// The same address can mean different memory for each CPU: 0x1F0010 is main_ram for the main CPU
// but suby_ram for Sub Y. Checking the host array as well as the read back catches a write and
// read that agree with each other but use the wrong bus.
TEST_F(CpuRuntimeTest, SlowPathsReachTheRunningCpusBus) {
    struct Case {
        int cpu;
        uint32_t address;
        uint8_t* ram;  // where the word lands
        uint32_t offset;
    };
    const Case cases[] = {
        {CPU_MAIN, 0x1F0010, machine->main_ram, 0x10},
        {CPU_SUBX, 0x1F8010, machine->subx_ram, 0x10},
        {CPU_SUBY, 0x1F0010, machine->suby_ram, 0x10},
        {CPU_SUBY, 0x0C0020, machine->shared_ram, 0x20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "cpu " << k.cpu << " address " << std::hex << k.address);
        test::make_live(*machine, k.cpu);
        guest_write16(k.address, 0xBEEF);
        EXPECT_EQ(peek16(k.ram, k.offset), 0xBEEF);
        EXPECT_EQ(guest_read16(k.address), 0xBEEF);
        // A byte write to the odd address replaces only the low half of the big-endian word, so
        // the even address must still read 0xBE.
        guest_write8(k.address + 1, 0x42);
        EXPECT_EQ(k.ram[k.offset + 1], 0x42);
        EXPECT_EQ(guest_read8(k.address), 0xBE);
    }
}

TEST(RoutineEntryFatalDeathTest, ReportsThePcAndAborts) {
    // The expected text is a regular expression, so the dollar sign is escaped to match literally.
    // The call runs in a child process, which leaves the test program alive.
    EXPECT_DEATH(routine_entry_fatal(0x01ABCE),
                 "fatal: recompiled routine entered at \\$01ABCE, which it does not contain");
}

}  // namespace
}  // namespace vornak
