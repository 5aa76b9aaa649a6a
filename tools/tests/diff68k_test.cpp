// Differential lockstep (lockstep.h): each guest program of tests/fixtures/diff68k runs once
// through its translated routines and once entirely in the interpreter, in three modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diff68k_programs.h"
#include "lockstep.h"

namespace vornak {
namespace {

// Ends in a slash because the program name is appended directly.
const std::string kFixtures = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/diff68k/";

// A chunk of 1 compares the two sides after each dispatch; 400 lets one run_cpu call span several,
// without periodic interrupts. The slow ROM mode leaves the image at its own size, so reads take
// the bus slow path. Lockstep keeps a reference to its mode, so these entries must outlive it.
const Mode kModes[] = {
    {"dispatch", true, 1, true},
    {"dispatch_slow_rom", false, 1, true},
    {"chunks", true, 400, false},
};

uint32_t result_long(const Machine& m, uint32_t offset) {
    const uint8_t* p = m.main_ram + offset;
    return uint32_t(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// The parameter is a pair of indexes, first into kDiffPrograms and then into kModes.
class Differential : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(Differential, RoutinesAndInterpreterAgreeAfterEveryDispatch) {
    const DiffProgram& program = kDiffPrograms[std::get<0>(GetParam())];
    const Mode& mode = kModes[std::get<1>(GetParam())];
    Lockstep lockstep(kFixtures + program.name + ".bin", program.table, *program.count, mode);
    const std::string diff = lockstep.run();
    EXPECT_EQ(diff, "") << program.name << " (" << mode.name << ")";
    const Machine& n = lockstep.native();
    // The comparison means little unless the routines did the work.
    EXPECT_GT(n.native_dispatches, n.fallback_instructions) << program.name;
    EXPECT_NE(result_long(n, program.result_offset), 0xDEADu) << program.name << " raised an exception it did not expect";
    if (program.checksum >= 0) {
        EXPECT_EQ(result_long(n, 0), uint32_t(program.checksum)) << program.name << " through routines";
        EXPECT_EQ(result_long(lockstep.interp(), 0), uint32_t(program.checksum)) << program.name << " interpreted";
    }
    std::printf("[diff68k] %-8s %-18s %llu native dispatches, %llu interpreted, %lld clocks (%lld by contract)\n",
                program.name, mode.name, static_cast<unsigned long long>(n.native_dispatches),
                static_cast<unsigned long long>(n.fallback_instructions),
                static_cast<long long>(n.cpus[0].context.cycles), static_cast<long long>(lockstep.contract_extra()));
}

// A 68000 drives 24 address lines, so bits 24-31 of the pc select nothing; and an odd pc (no
// address error is modelled) runs in the interpreter. Started with high bits set or one byte
// past its reset pc, a program runs the same through routines as in the interpreter, to the
// same result as from its own reset pc.
TEST(StartPc, HighBitsAndOddPcRunTheSameBothWays) {
    const DiffProgram& program = kDiffPrograms[0];
    const std::string image = kFixtures + program.name + ".bin";
    const Mode& mode = kModes[0];
    Lockstep plain(image, program.table, *program.count, mode);
    const uint32_t reset_pc = plain.native().cpus[0].context.pc;
    ASSERT_EQ(plain.run(), "");
    const uint32_t expected = result_long(plain.native(), program.result_offset);
    const uint32_t starts[] = {reset_pc | 0x01000000, reset_pc | 0xFF000000, reset_pc + 1};
    for (uint32_t start : starts) {
        SCOPED_TRACE(testing::Message() << "start pc 0x" << std::hex << start);
        Lockstep lockstep(image, program.table, *program.count, mode, start);
        EXPECT_EQ(lockstep.run(), "");
        EXPECT_EQ(result_long(lockstep.native(), program.result_offset), expected);
        EXPECT_EQ(result_long(lockstep.interp(), program.result_offset), expected);
        EXPECT_GT(lockstep.native().native_dispatches, lockstep.native().fallback_instructions);
    }
}

// The program of kDiffPrograms with this name, or null.
const DiffProgram* find_program(const std::string& name) {
    for (const DiffProgram& p : kDiffPrograms) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

// Code that only pointers in constant data lead to (handler tables, records of handlers,
// callbacks) is translated as well: the share of the handlers program's instructions that
// still run in the interpreter stays small. The interpreter-only run counts every instruction.
TEST(InterpretedShare, HandlersProgramRunsAlmostEntirelyInRoutines) {
    const DiffProgram* program = find_program("handlers");
    ASSERT_NE(program, nullptr);
    const std::string image = kFixtures + program->name + ".bin";
    auto native = boot_image(image, program->table, *program->count, true, true);
    auto interp = boot_image(image, program->table, *program->count, false, true);
    ASSERT_TRUE(native && interp);
    ASSERT_TRUE(run_to_final_stop(*native));
    ASSERT_TRUE(run_to_final_stop(*interp));
    current_machine = nullptr;
    EXPECT_EQ(result_long(*native, 0), uint32_t(program->checksum));
    EXPECT_EQ(result_long(*interp, 0), uint32_t(program->checksum));
    const double all = double(interp->fallback_instructions);
    const double share = 100.0 * double(native->fallback_instructions) / all;
    std::printf("[diff68k] handlers: %llu of %llu instructions interpreted (%.2f %%)\n",
                static_cast<unsigned long long>(native->fallback_instructions),
                static_cast<unsigned long long>(interp->fallback_instructions), share);
    EXPECT_LT(share, 5.0);
}

// Each dispatch shape that discovery follows (jump tables with labels on both sides, tables of
// branches, offsets from another base, code addresses through registers and memory, code that
// only the last pointer search finds, long functions behind pointers, RTR) runs entirely in
// routines after the first translation.
TEST(InterpretedShare, ShapeProgramsRunEntirelyInRoutines) {
    const char* const shapes[] = {"shape_jumptable", "shape_branchtable", "shape_offsets", "shape_pointers",
                                  "shape_fixedpoint", "shape_longfunc", "shape_rtr"};
    for (const char* name : shapes) {
        SCOPED_TRACE(name);
        const DiffProgram* program = find_program(name);
        ASSERT_NE(program, nullptr);
        auto native = boot_image(kFixtures + program->name + ".bin", program->table, *program->count, true, true);
        ASSERT_TRUE(native);
        ASSERT_TRUE(run_to_final_stop(*native));
        current_machine = nullptr;
        EXPECT_EQ(native->fallback_instructions, 0u);
        EXPECT_GT(native->native_dispatches, 0u);
    }
}

// Crosses the five programs with the three modes, which makes 15 tests.
INSTANTIATE_TEST_SUITE_P(Programs, Differential,
                         testing::Combine(testing::Range<size_t>(0, kDiffProgramCount),
                                          testing::Range<size_t>(0, std::size(kModes))),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so program and mode names have to keep to that, as in
                             // algo_dispatch.
                             return std::string(kDiffPrograms[std::get<0>(info.param)].name) + "_" +
                                    kModes[std::get<1>(info.param)].name;
                         });

}  // namespace
}  // namespace vornak
