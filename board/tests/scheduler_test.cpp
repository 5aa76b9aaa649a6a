// The frame scheduler with hand-written routines standing in for translated code.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "spine_helpers.h"

namespace vornak {
namespace {

using test::RESET_PC;

// Runs the frame scheduler on small routines that only change active_context, then checks cycles,
// program counters, interrupt counts and the trace ring. A test installs routines in the per-CPU
// tables, resets the machine and calls run_frame or run_cpu, which make a CPU live and dispatch
// the routine found at its pc. Results are read from machine->cpus once the scheduler has
// returned. This log is a global that step8 appends to, so a test that reads it clears it first.
std::vector<int> dispatch_log;  // running_cpu at every routine call

// Runs 8 cycles and stays at its pc.
void step8() {
    dispatch_log.push_back(running_cpu);
    active_context.cycles += 8;
}

// Leaves both pc and cycles unchanged, which the scheduler reports as a routine that made no
// progress.
void no_progress() {}

// Bounces between two entries without using time.
void bounce() { active_context.pc ^= 2; }

void step4() { active_context.cycles += 4; }

// Acts like a STOP instruction: the pc moves past it before the CPU halts, so an interrupt finds
// the pc at the following instruction.
void stop_here() {
    active_context.stopped = 1;
    active_context.pc += 2;
    active_context.cycles += 4;
}

// Table entries hold the routine's address as a 64-bit integer rather than as a function pointer.
uint64_t as_entry(TranslatedRoutine routine) { return reinterpret_cast<uint64_t>(routine); }

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch_log.clear();
        machine = test::make_program_machine();
    }
    // The live CPU index and page pointers are globals, so they are cleared to keep them from
    // pointing into a machine that is about to be destroyed.
    void TearDown() override { test::leave_live(); }

    // Installs `routine` at `pcs` on every CPU and resets the machine.
    void install_everywhere(TranslatedRoutine routine, std::vector<uint32_t> pcs = {RESET_PC}) {
        std::vector<TranslatedEntry> pairs;
        for (uint32_t pc : pcs) pairs.push_back({pc, as_entry(routine)});
        // The interrupt handlers get the routine too, so a CPU that takes an interrupt continues
        // in the same routine at the handler's address.
        for (uint32_t level = 1; level <= 7; ++level) pairs.push_back({test::autovector_handler(level), as_entry(routine)});
        for (uint32_t cpu = 0; cpu < CPU_COUNT; ++cpu) install_translated_table(*machine, cpu, pairs.data(), pairs.size());
        // The reset puts each pc back at RESET_PC and restarts the frame and cycle counts, which
        // lets a test call this again for each of its cases.
        machine_reset(*machine);
    }

    std::unique_ptr<Machine> machine;
};

// Targets are computed from the total line number, not by adding up rounded lines. 262 lines of
// 795 cycles would make 208290, but the frame ends at 208333; frame 60 starts from exactly
// 12500000, so the fraction lost in one line never builds up as drift.
TEST(LineTargetTest, CycleCountAtTheEndOfEachLine) {
    struct Case {
        int64_t frame, line, target;
    };
    const Case cases[] = {{0, 0, 795}, {0, 1, 1590}, {0, 261, 208333}, {1, 0, 209128}, {60, 0, 12500795}};
    for (const Case& k : cases) {
        EXPECT_EQ(line_target(k.frame, k.line), k.target) << "frame " << k.frame << " line " << k.line;
    }
}

TEST_F(SchedulerTest, PassOrderFollowsReverseOrder) {
    struct Case {
        uint8_t reverse_order;
        std::vector<int> first_pass;
    };
    // Any other non-zero value counts as 1 rather than naming a CPU that does not exist.
    const Case cases[] = {
        {1, {CPU_SUBY, CPU_SUBX, CPU_MAIN}}, {0, {CPU_MAIN, CPU_SUBX, CPU_SUBY}}, {2, {CPU_SUBY, CPU_SUBX, CPU_MAIN}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "reverse_order " << int(k.reverse_order));
        install_everywhere(step8);
        dispatch_log.clear();
        machine->reverse_order = k.reverse_order;
        run_frame(*machine);
        // The iterator ranges below read six entries, so a shorter log must end the test here.
        ASSERT_GE(dispatch_log.size(), 6u);
        EXPECT_EQ(std::vector<int>(dispatch_log.begin(), dispatch_log.begin() + 3), k.first_pass);
        // The second group of three shows that the order repeats from pass to pass, with one
        // 8-cycle step for each CPU.
        EXPECT_EQ(std::vector<int>(dispatch_log.begin() + 3, dispatch_log.begin() + 6), k.first_pass);
        EXPECT_EQ(machine->frame, 1);
        EXPECT_EQ(machine->line, LINES_PER_FRAME);
        for (const CpuSlot& slot : machine->cpus) EXPECT_GE(slot.context.cycles, 208333);
        // No CPU is live between frames, and -1 stands for that.
        EXPECT_EQ(running_cpu, -1);
    }
}

TEST_F(SchedulerTest, EveryCpuEndsEachLineAtItsTarget) {
    install_everywhere(step8);
    machine->trace_line = 0;  // no snapshot hook into the line loop: check after frames instead
    for (int frame = 0; frame < 2; ++frame) run_frame(*machine);
    // Slices of 8 cycles overshoot a line target by less than one routine's 8 cycles.
    for (const CpuSlot& slot : machine->cpus) {
        EXPECT_GE(slot.context.cycles, line_target(1, 261));
        EXPECT_LT(slot.context.cycles, line_target(1, 261) + 8);
    }
    EXPECT_EQ(machine->snapshot.valid, 1);
}

TEST_F(SchedulerTest, CpuInResetIsSkipped) {
    install_everywhere(step8);
    dispatch_log.clear();
    // The reset flag is set after install_everywhere, because the machine reset in there leaves
    // all three CPUs running.
    machine->cpus[CPU_SUBX].reset = 1;
    machine->cpus[CPU_SUBX].context.cycles = 0;
    run_frame(*machine);
    EXPECT_EQ(std::count(dispatch_log.begin(), dispatch_log.end(), CPU_SUBX), 0);
    EXPECT_EQ(machine->cpus[CPU_SUBX].context.cycles, 0);
    EXPECT_EQ(machine->frame, 1);
    EXPECT_GE(machine->cpus[CPU_MAIN].context.cycles, 208333);

    // run_cpu makes the same check when called directly, and an index past the last CPU is ignored
    // rather than used on the slot array.
    run_cpu(*machine, CPU_SUBX, 1000);
    run_cpu(*machine, 3, 1000);
    EXPECT_EQ(std::count(dispatch_log.begin(), dispatch_log.end(), CPU_SUBX), 0);
}

// Interrupts are offered on their line even when a CPU has no cycles left to run. A level is taken
// only if it is above ipl: with ipl 3, level 2 is refused and level 4 taken. With ipl 0 both are
// taken, since accepting level 2 still leaves room for level 4.
TEST_F(SchedulerTest, CpuAheadStillTakesItsInterrupts) {
    struct Case {
        uint8_t ipl;
        uint64_t level2, level4;
    };
    const Case cases[] = {{0, 1, 1}, {3, 0, 1}, {7, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "ipl " << int(k.ipl));
        install_everywhere(step8);
        // The expected counts are absolute, so each case starts them from zero.
        std::memset(machine->irq_counts, 0, sizeof machine->irq_counts);
        dispatch_log.clear();
        CpuContext& main = machine->cpus[CPU_MAIN].context;
        main.cycles = 10000000;  // ahead of every line of the frame
        main.ipl = k.ipl;
        run_frame(*machine);
        EXPECT_EQ(std::count(dispatch_log.begin(), dispatch_log.end(), CPU_MAIN), 0);
        EXPECT_EQ(machine->irq_counts[CPU_MAIN][2], k.level2);
        EXPECT_EQ(machine->irq_counts[CPU_MAIN][4], k.level4);
        // No routine runs here, so the cycles grow only by the cost of the interrupts taken.
        EXPECT_EQ(main.cycles, 10000000 + INTERRUPT_CYCLES * int64_t(k.level2 + k.level4));
        const uint32_t expected_pc = k.level4 ? test::autovector_handler(4) : RESET_PC;
        EXPECT_EQ(main.pc, expected_pc);
    }
}

// An interrupt level is pending for one line only: lowering the mask after line 170 is too
// late for level 2.
void unmask_after_line_180() {
    // The mask 0xF8FF clears the three interrupt mask bits of the 68000 status register and keeps
    // the rest. Before this point the CPU still has the mask it got at reset, which blocks level
    // 2.
    if (active_context.cycles > line_target(0, 180)) set_sr(pack_sr(active_context) & 0xF8FF);
    active_context.cycles += 8;
}

TEST_F(SchedulerTest, InterruptMaskedForItsWholeLineIsLost) {
    install_everywhere(unmask_after_line_180);
    run_frame(*machine);
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) {
        SCOPED_TRACE(cpu);
        // Nothing may stay pending: a level 2 request left over from its line would be taken as
        // soon as the mask drops.
        EXPECT_EQ(machine->cpus[cpu].irq, 0);
        EXPECT_EQ(machine->irq_counts[cpu][2], 0u);
        EXPECT_EQ(machine->irq_counts[cpu][4], 1u);
    }
}

// A slice of zero or less would give a CPU no cycles to run in a pass, so the line would never
// end. INT_MIN covers the extreme, where careless arithmetic on the slice would overflow.
TEST_F(SchedulerTest, SliceBelowOneStillAdvances) {
    for (int32_t slice : {0, -1, INT_MIN, 1}) {
        SCOPED_TRACE(::testing::Message() << "slice " << slice);
        install_everywhere(step8);
        machine->slice = slice;
        run_frame(*machine);
        EXPECT_EQ(machine->frame, 1);
        for (const CpuSlot& slot : machine->cpus) EXPECT_GE(slot.context.cycles, 208333);
    }
}

TEST_F(SchedulerTest, NoProgressStopsAndFreezesTheMachine) {
    install_everywhere(step8);
    // Sub Y runs first in a pass; its routine at the reset pc does nothing.
    const TranslatedEntry stuck[] = {{RESET_PC, as_entry(no_progress)}};
    install_translated_table(*machine, CPU_SUBY, stuck, 1);
    ::testing::internal::CaptureStderr();
    run_frame(*machine);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vornak] cpu 2: routine at $000400 made no progress\n");
    EXPECT_EQ(machine->quit, 1);
    // The frame is still counted as finished although the CPUs stopped partway through it.
    EXPECT_EQ(machine->frame, 1);
    EXPECT_EQ(machine->cpus[CPU_SUBY].context.pc, RESET_PC);

    // Frozen: the sound board keeps playing, but no CPU runs.
    ASSERT_NE(machine->audio, nullptr);
    // These values are taken after the failed frame, so the comparisons below cover only the
    // frozen frames.
    const uint64_t z80_cycles = machine->audio->z80_cycles();
    const uint64_t dispatches = machine->dispatches;
    int64_t cycles[3];
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) cycles[cpu] = machine->cpus[cpu].context.cycles;
    for (int i = 0; i < 3; ++i) run_frame(*machine);
    EXPECT_EQ(machine->frame, 4);
    EXPECT_GT(machine->audio->z80_cycles(), z80_cycles);
    EXPECT_EQ(machine->dispatches, dispatches);
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) EXPECT_EQ(machine->cpus[cpu].context.cycles, cycles[cpu]);

    // A reset is the way out.
    install_translated_table(*machine, CPU_SUBY, stuck, 0);
    machine_reset(*machine);
    run_frame(*machine);
    EXPECT_EQ(machine->quit, 0);
    EXPECT_GE(machine->cpus[CPU_MAIN].context.cycles, 208333);
}

// Each call changes the pc, so the no-progress check does not fire, but cycles stand still and the
// slice cannot end. Only the dispatch limit breaks the loop.
TEST_F(SchedulerTest, NativeRunawayStops) {
    install_everywhere(bounce, {RESET_PC, RESET_PC + 2});
    ::testing::internal::CaptureStderr();
    run_frame(*machine);
    // Dispatch 2,000,000 (counting from 0) leaves from the first entry to the second.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vornak] cpu 2: runaway at $000402\n");
    EXPECT_EQ(machine->quit, 1);
    // Dispatches 0 to 2,000,000 all ran, which makes one more than the limit. Even-numbered ones
    // go from $000400 to $000402, hence the address in the message.
    EXPECT_EQ(machine->dispatches, NATIVE_RUNAWAY_LIMIT + 1);
    EXPECT_EQ(machine->native_dispatches, NATIVE_RUNAWAY_LIMIT + 1);
    // This counts distinct entries reached, not calls: the two addresses give 2 despite the two
    // million dispatches.
    EXPECT_EQ(machine->native_routines_hit[CPU_SUBY], 2u);
    EXPECT_EQ(machine->native_routines_hit[CPU_MAIN], 0u);
    EXPECT_EQ(running_cpu, -1);
}

// Dispatch n is stored at index n & 0xFF. Of the 300, number 299 is at 43 and number 44, the
// oldest still kept, is at 44; number 256 wrapped round to index 0.
TEST_F(SchedulerTest, TraceRingKeepsTheLast256Dispatches) {
    install_everywhere(step4);
    run_cpu(*machine, CPU_SUBX, 1200);  // 300 dispatches of 4 cycles
    EXPECT_EQ(machine->trace_count, 300u);
    struct Case {
        int index;
        uint32_t cycles;  // before the dispatch stored there
    };
    const Case cases[] = {{43, 299 * 4}, {44, 44 * 4}, {0, 256 * 4}, {255, 255 * 4}};
    for (const Case& k : cases) {
        const TraceEntry& e = machine->trace[k.index];
        EXPECT_EQ(e.cycles, k.cycles) << "index " << k.index;
        EXPECT_EQ(e.pc, RESET_PC);
        EXPECT_EQ(e.cpu, CPU_SUBX);
    }
    EXPECT_EQ(machine->cpus[CPU_SUBX].context.cycles, 1200);
    EXPECT_EQ(machine->cpus[CPU_SUBX].context.deadline, 1200);
    EXPECT_EQ(machine->native_routines_hit[CPU_SUBX], 1u);
}

TEST_F(SchedulerTest, TraceRingIsSharedByAllCpus) {
    install_everywhere(step8);
    run_frame(*machine);
    const uint64_t count = machine->trace_count;
    ASSERT_EQ(count, machine->dispatches);
    // The newest three entries are the last pass of line 261: sub Y, sub X, main.
    const int expected_cpus[3] = {CPU_SUBY, CPU_SUBX, CPU_MAIN};
    for (int k = 0; k < 3; ++k) {
        // trace_count keeps growing past 256 and gives the next slot to write, so count - 3 + k,
        // masked to the ring, finds the last three entries.
        const TraceEntry& e = machine->trace[(count - 3 + uint64_t(k)) & 0xFF];
        EXPECT_EQ(e.cpu, expected_cpus[k]);
        EXPECT_EQ(e.line, 261);
        EXPECT_EQ(e.frame, 0);
        // Each CPU's last 8-cycle step is the one that crosses the frame's last target.
        EXPECT_EQ(e.cycles, uint32_t((line_target(0, 261) + 7) / 8 * 8 - 8));
    }
}

// A stopped CPU has its cycles moved straight to the target without a dispatch, so it does not
// fall behind the others. An interrupt above the mask clears the stop and runs the handler.
TEST_F(SchedulerTest, StoppedCpuKeepsPaceUntilAnInterrupt) {
    install_everywhere(step4);
    const TranslatedEntry pairs[] = {{RESET_PC, as_entry(stop_here)}, {test::autovector_handler(2), as_entry(step4)}};
    install_translated_table(*machine, CPU_MAIN, pairs, 2);
    CpuSlot& slot = machine->cpus[CPU_MAIN];
    run_cpu(*machine, CPU_MAIN, 100);
    EXPECT_EQ(slot.context.stopped, 1);
    // Only 4 of these cycles came from stop_here; the rest were skipped because the CPU had
    // stopped.
    EXPECT_EQ(slot.context.cycles, 100);
    EXPECT_EQ(slot.context.pc, RESET_PC + 2);
    EXPECT_EQ(machine->dispatches, 1u);

    run_cpu(*machine, CPU_MAIN, 200);
    EXPECT_EQ(slot.context.cycles, 200);
    EXPECT_EQ(machine->dispatches, 1u);

    slot.context.ipl = 0;
    slot.irq = 2;
    run_cpu(*machine, CPU_MAIN, 300);
    EXPECT_EQ(slot.context.stopped, 0);
    EXPECT_EQ(slot.context.pc, test::autovector_handler(2));
    EXPECT_GE(slot.context.cycles, 300);
    // Taking the interrupt moves the cycles from 200 to 244. The remaining 56 need 14 steps of 4,
    // which with the first dispatch makes 15.
    EXPECT_EQ(machine->dispatches, 1u + (300 - 244 + 3) / 4);
}

// Nearly every watched location gets its own value, so a field read from the wrong address shows
// up. Words are assembled big-endian: bytes 0x12 and 0x34 become 0x1234, and the six task bytes
// split into a 32-bit task_fn and a 16-bit task_len.
TEST_F(SchedulerTest, SnapshotCopiesTheWatchedValues) {
    install_everywhere(step8);
    machine->shared_ram[0] = 0x12;
    machine->shared_ram[1] = 0x34;
    machine->shared_ram[0xFF0E] = 0x0E;
    machine->shared_ram[0xFF09] = 0x09;
    machine->shared_ram[0xFF04] = 0x04;
    machine->shared_ram[0xF810] = 0x10;
    const uint8_t task[6] = {0x00, 0x01, 0x23, 0x45, 0x67, 0x89};
    std::memcpy(machine->shared_ram + 0x10, task, sizeof task);
    machine->suby_ram[0x09F0] = 0xF0;
    machine->io_port_out[4] = 0x8C;
    machine->cpus[CPU_SUBX].context.pc = 0x404;

    take_snapshot(*machine);
    const TraceSnapshot& s = machine->snapshot;
    EXPECT_EQ(s.main_pc, RESET_PC);
    EXPECT_EQ(s.subx_pc, 0x404u);
    EXPECT_EQ(s.suby_pc, RESET_PC);
    EXPECT_EQ(s.port_e, 0x8C);
    EXPECT_EQ(s.shared0, 0x1234);
    EXPECT_EQ(s.ff0e, 0x0E);
    EXPECT_EQ(s.ff09, 0x09);
    EXPECT_EQ(s.ff04, 0x04);
    EXPECT_EQ(s.lock, 0xF0);
    EXPECT_EQ(s.task_fn, 0x00012345u);
    EXPECT_EQ(s.task_len, 0x6789);
    EXPECT_EQ(s.cf810, 0x10);
    EXPECT_EQ(s.valid, 1);
}

TEST_F(SchedulerTest, SnapshotOnlyWhenATraceLineIsSet) {
    install_everywhere(step8);
    run_frame(*machine);
    EXPECT_EQ(machine->snapshot.valid, 0);
    // 261 is the last line of a frame, so this also covers a snapshot taken at the very end.
    machine->trace_line = 261;
    run_frame(*machine);
    EXPECT_EQ(machine->snapshot.valid, 1);
    EXPECT_GE(machine->snapshot.main_pc, RESET_PC);
}

}  // namespace
}  // namespace vornak
