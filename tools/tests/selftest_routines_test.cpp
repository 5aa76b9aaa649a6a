// The generated self-test routines run on the board runtime as the routine contract says.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/machine.h"
#include "board/scheduler.h"

namespace vornak {
namespace {

// Runs the generated self-test routines on a real Machine and checks registers, clocks, shared RAM
// and dispatch counters. Most tests build a fresh machine through selftest_machine() and drive CPU
// 0 with run_cpu(); two call a table entry directly and must set up active_context, the page
// pointers and running_cpu themselves.
const std::string kSelftest = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/selftest.bin";

std::unique_ptr<Machine> selftest_machine() {
    auto machine = make_machine();
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed load is
    // reported and the machine is still returned.
    EXPECT_TRUE(load_selftest_rom(*machine, kSelftest, error)) << error;
    install_translated_table(*machine, 0, translated_test_table, translated_test_count);
    machine_reset(*machine);
    return machine;
}

TEST(SelftestTable, ListsFourPcsOfTwoRoutines) {
    ASSERT_NE(linked_address(&translated_test_count), nullptr);
    ASSERT_EQ(translated_test_count, 4u);
    const uint64_t pcs[] = {0x200, 0x208, 0x220, 0x300};
    std::set<uint64_t> routines;
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(translated_test_table[n].pc, pcs[n]);
        routines.insert(translated_test_table[n].routine);
    }
    EXPECT_EQ(routines.size(), 2u);
    EXPECT_EQ(translated_test_table[0].routine, translated_test_table[2].routine);
}

TEST(SelftestRoutines, RunToTheStopInOneCall) {
    auto m = selftest_machine();
    run_cpu(*m, 0, 100000);
    const CpuContext& c = m->cpus[0].context;
    // A big-endian long 6, equal to the final D0, followed by the word 0x1234.
    const uint8_t expected[6] = {0x00, 0x00, 0x00, 0x06, 0x12, 0x34};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(m->shared_ram[n], expected[n]) << "byte " << n;
    EXPECT_EQ(c.pc, 0x220u);
    EXPECT_EQ(c.cycles, 100000);
    EXPECT_EQ(c.stopped, 1);
    EXPECT_EQ(c.ipl, 7);
    EXPECT_EQ(c.s, 1);
    EXPECT_EQ(c.d[0], 6u);
    EXPECT_EQ(c.d[1] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(m->fallback_instructions, 0u);
    EXPECT_EQ(m->native_dispatches, 1u);
}

TEST(SelftestRoutines, DeadlineExitResumesAtTheLoopHead) {
    auto m = selftest_machine();
    run_cpu(*m, 0, 60);
    // A reference into the machine, so the checks after the second run_cpu() see the updated
    // context.
    const CpuContext& c = m->cpus[0].context;
    EXPECT_EQ(c.pc, 0x208u);
    // The run passes its target of 60 and leaves at 70, with the PC at 0x208, a table entry from
    // which the next call can resume.
    EXPECT_EQ(c.cycles, 70);
    EXPECT_EQ(c.d[0], 3u);
    EXPECT_EQ(c.d[1], 2u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(m->shared_ram[n], 0) << "byte " << n;

    run_cpu(*m, 0, 100000);
    EXPECT_EQ(c.pc, 0x220u);
    EXPECT_EQ(c.cycles, 100000);
    EXPECT_EQ(c.d[0], 6u);
    EXPECT_EQ(m->shared_ram[3], 0x06);
    EXPECT_EQ(m->shared_ram[5], 0x34);
}

// The loop's taken DBRAs bring the clock to 34, 52, 70, 88 and 106; the routine leaves at the
// first of them at or past the deadline, so a clock equal to the deadline leaves. Called
// directly and through run_cpu (which sets the deadline to its target and dispatches no more
// once the clock has reached it), the routine stops in the same state.
TEST(SelftestRoutines, LeavesAtTheFirstBackwardBranchThatReachesTheDeadline) {
    struct Case {
        int64_t deadline;
        uint32_t pc;
        int64_t cycles;
        uint32_t d0;
    };
    const Case cases[] = {
        {33, 0x208, 34, 1}, {34, 0x208, 34, 1}, {35, 0x208, 52, 2}, {52, 0x208, 52, 2},
        {53, 0x208, 70, 3}, {106, 0x208, 106, 5}, {107, 0x220, 172, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "deadline " << k.deadline);
        auto direct = selftest_machine();
        active_context = direct->cpus[0].context;
        active_read_pages = &direct->cpus[0].read_pages;
        active_write_pages = &direct->cpus[0].write_pages;
        running_cpu = 0;
        active_context.deadline = k.deadline;
        reinterpret_cast<TranslatedRoutine>(translated_test_table[0].routine)();
        running_cpu = -1;
        EXPECT_EQ(active_context.pc, k.pc);
        EXPECT_EQ(active_context.cycles, k.cycles);
        EXPECT_EQ(active_context.d[0], k.d0);

        if (k.pc != 0x208) continue;  // a stopped CPU is moved on to the target
        auto scheduled = selftest_machine();
        run_cpu(*scheduled, 0, k.deadline);
        const CpuContext& c = scheduled->cpus[0].context;
        EXPECT_EQ(c.pc, k.pc);
        EXPECT_EQ(c.cycles, k.cycles);
        EXPECT_EQ(c.d[0], k.d0);
        EXPECT_EQ(scheduled->native_dispatches, 1u);
    }
}

TEST(SelftestRoutines, ChargesTheContractClocksUpToTheStop) {
    auto m = selftest_machine();
    // One dispatch without a deadline in reach: the routine's own charge is visible before
    // the stopped CPU is moved to the target.
    active_context = m->cpus[0].context;
    active_read_pages = &m->cpus[0].read_pages;
    active_write_pages = &m->cpus[0].write_pages;
    running_cpu = 0;
    active_context.deadline = 1000000;
    reinterpret_cast<TranslatedRoutine>(translated_test_table[0].routine)();
    running_cpu = -1;
    // The results are read from active_context, since the assignment above copied the machine's
    // context.
    EXPECT_EQ(active_context.cycles, 172);
    EXPECT_EQ(active_context.pc, 0x220u);
    EXPECT_EQ(active_context.stopped, 1);
}

TEST(SelftestRoutinesDeathTest, EntryInsideAnInstructionIsFatal) {
    auto m = selftest_machine();
    // The statement runs in a child process, so its changes to the globals do not reach later
    // tests.
    EXPECT_DEATH(
        {
            active_context = m->cpus[0].context;
            active_read_pages = &m->cpus[0].read_pages;
            active_write_pages = &m->cpus[0].write_pages;
            running_cpu = 0;
            active_context.pc = 0x202;
            reinterpret_cast<TranslatedRoutine>(translated_test_table[0].routine)();
        },
        "fatal: recompiled routine entered at \\$000202, which it does not contain");
}

TEST(SelftestRoutines, FallbackCodeRunsInTheInterpreter) {
    auto m = selftest_machine();
    // 0x400 is not among the four table PCs, so no translated routine starts there.
    m->cpus[0].context.pc = 0x400;
    run_cpu(*m, 0, 100000);
    EXPECT_EQ(m->shared_ram[3], 0x09);
    EXPECT_GT(m->fallback_instructions, 0u);
    EXPECT_GT(m->fallback_pcs[0].size(), 1u);
}

}  // namespace
}  // namespace vornak
