// Whole frames through the 68000 interpreter kit, from small program images built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "board/machine.h"
#include "board/scheduler.h"
#include "spine_helpers.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

using test::peek16;
using test::poke16;
using test::RESET_PC;

// Writes 68000 words at an address of an image.
void code(std::vector<uint8_t>& image, uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        poke16(image, address, w);
        address += 2;
    }
}

// Unmasks interrupts, then counts loop turns in the long at `ram`; the level 2 and level 4
// handlers count in the words at `ram` + 0x10 and `ram` + 0x12.
void counting_program(std::vector<uint8_t>& image, uint32_t ram) {
    const auto hi = static_cast<uint16_t>(ram >> 16);
    const auto lo = static_cast<uint16_t>(ram);
    code(image, RESET_PC, {0x46FC, 0x2000});                          // move.w #$2000,sr
    code(image, RESET_PC + 4, {0x52B9, hi, lo, 0x60F8});              // addq.l #1,(ram).l; bra.s
    code(image, test::autovector_handler(2), {0x5279, hi, static_cast<uint16_t>(lo + 0x10), 0x4E73});
    code(image, test::autovector_handler(4), {0x5279, hi, static_cast<uint16_t>(lo + 0x12), 0x4E73});
}

uint32_t peek32(const uint8_t* bytes, uint32_t offset) {
    return uint32_t(peek16(bytes, offset)) << 16 | peek16(bytes, offset + 2);
}

class InterpFrameTest : public ::testing::Test {
protected:
    void SetUp() override { machine = test::make_program_machine(); }
    void TearDown() override { test::leave_live(); }
    std::unique_ptr<Machine> machine;
};

TEST_F(InterpFrameTest, ThreeCpusRunFramesWithTheirInterrupts) {
    counting_program(machine->main_rom, 0x1F0000);
    counting_program(machine->subx_rom, 0x1F8000);  // sub X work RAM: always the slow path
    counting_program(machine->suby_rom, 0x1F0000);
    machine_reset(*machine);
    for (int frame = 0; frame < 2; ++frame) run_frame(*machine);

    struct Case {
        int cpu;
        const uint8_t* ram;
    };
    const Case cases[] = {{CPU_MAIN, machine->main_ram}, {CPU_SUBX, machine->subx_ram}, {CPU_SUBY, machine->suby_ram}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cpu);
        const CpuSlot& slot = machine->cpus[k.cpu];
        EXPECT_EQ(peek16(k.ram, 0x10), 2) << "level 2 handler runs once per frame";
        EXPECT_EQ(peek16(k.ram, 0x12), 2) << "level 4 handler runs once per frame";
        EXPECT_EQ(machine->irq_counts[k.cpu][2], 2u);
        EXPECT_EQ(machine->irq_counts[k.cpu][4], 2u);
        // addq.l to memory and bra.s take 28 + 10 clocks a turn.
        const uint32_t turns = peek32(k.ram, 0);
        EXPECT_GT(turns, 2 * 208333 / 38 - 100);
        EXPECT_LE(turns, 2 * 208333 / 38 + 1);
        EXPECT_GE(slot.context.cycles, line_target(1, 261));
        EXPECT_EQ(slot.context.s, 1);  // the program stays in supervisor mode
        EXPECT_EQ(slot.context.ipl, 0);
        EXPECT_EQ(slot.context.a[7], uint32_t(k.cpu == CPU_MAIN   ? test::MAIN_SP
                                              : k.cpu == CPU_SUBX ? test::SUBX_SP
                                                                  : test::SUBY_SP));
        EXPECT_GT(machine->fallback_pcs[k.cpu].at(RESET_PC + 4), 1000u);
        EXPECT_GT(machine->fallback_pcs[k.cpu].at(RESET_PC + 10), 1000u);
        EXPECT_EQ(machine->fallback_pcs[k.cpu].at(RESET_PC), 1u);
    }
    EXPECT_EQ(machine->frame, 2);
    EXPECT_EQ(machine->quit, 0);
    EXPECT_EQ(machine->dispatches, machine->fallback_instructions);
    EXPECT_EQ(machine->native_dispatches, 0u);
}

// The start-up path: the seven region images from a folder, a reset, then frames.
TEST_F(InterpFrameTest, RegionImagesFromAFolderRunFrames) {
    namespace fs = std::filesystem;
    const fs::path dir = test::scratch_folder("interp_regions");
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<uint8_t> main = test::program_image(0x80000, test::MAIN_SP, RESET_PC);
    std::vector<uint8_t> subx = test::program_image(0x40000, test::SUBX_SP, RESET_PC);
    std::vector<uint8_t> suby = test::program_image(0x40000, test::SUBY_SP, RESET_PC);
    counting_program(main, 0x1F0000);
    counting_program(subx, 0x1F8000);
    counting_program(suby, 0x1F0000);
    write("main.bin", main);
    write("subx.bin", subx);
    write("suby.bin", suby);
    write("ysprite.bin", std::vector<uint8_t>(0x400000, 0));
    write("bsprite.bin", std::vector<uint8_t>(0x80000, 0));
    write("z80.bin", std::vector<uint8_t>(0x10000, 0));
    write("pcm.bin", std::vector<uint8_t>(0x200000, 0));

    auto m = make_machine();
    std::string error;
    ASSERT_TRUE(load_rom_images(*m, dir.string(), error)) << error;
    fs::remove_all(dir);
    machine_reset(*m);
    for (int frame = 0; frame < 3; ++frame) run_frame(*m);

    EXPECT_EQ(m->frame, 3);
    EXPECT_EQ(m->quit, 0);
    EXPECT_EQ(peek16(m->main_ram, 0x12), 3);
    EXPECT_EQ(peek16(m->subx_ram, 0x12), 3);
    EXPECT_EQ(peek16(m->suby_ram, 0x10), 3);
    EXPECT_GT(peek32(m->suby_ram, 0), 3 * 208333 / 38 - 100);
}

// The bridge hands the kit the right stack pointers in user mode and takes them back.
TEST_F(InterpFrameTest, StepKeepsBothStackPointers) {
    code(machine->main_rom, RESET_PC, {0x7605, 0x4E40});  // moveq #5,d3; trap #0
    test::poke32(machine->main_rom, 0x80, 0x00002000);
    machine_reset(*machine);
    CpuContext& saved = machine->cpus[CPU_MAIN].context;
    saved.s = 0;
    saved.a[7] = 0x1F0800;        // user stack
    saved.inactive_sp = 0x1F0100;  // supervisor stack
    saved.ipl = 0;
    saved.d[0] = 0xCAFEF00D;
    saved.a[2] = 0x12345678;
    saved.x = 1;

    run_cpu(*machine, CPU_MAIN, 1);  // moveq: 4 clocks
    EXPECT_EQ(saved.d[3], 5u);
    EXPECT_EQ(saved.d[0], 0xCAFEF00Du);
    EXPECT_EQ(saved.a[2], 0x12345678u);
    EXPECT_EQ(saved.x, 1);
    EXPECT_EQ(saved.pc, RESET_PC + 2);
    EXPECT_EQ(saved.cycles, 4);
    EXPECT_EQ(saved.a[7], 0x1F0800u);
    EXPECT_EQ(saved.inactive_sp, 0x1F0100u);

    run_cpu(*machine, CPU_MAIN, 5);  // trap #0
    EXPECT_EQ(saved.pc, 0x2000u);
    EXPECT_EQ(saved.s, 1);
    EXPECT_EQ(saved.a[7], 0x1F00FAu);
    EXPECT_EQ(saved.inactive_sp, 0x1F0800u);
    EXPECT_EQ(peek16(machine->main_ram, 0xFA), 0x0010);  // old SR: user mode, X set
    EXPECT_EQ(peek32(machine->main_ram, 0xFC), RESET_PC + 4);
    EXPECT_EQ(saved.cycles, 4 + 34);
}

TEST_F(InterpFrameTest, StopWaitsForAnInterrupt) {
    code(machine->suby_rom, RESET_PC, {0x4E72, 0x2000});                  // stop #$2000
    code(machine->suby_rom, test::autovector_handler(2), {0x60FE});       // bra.s *
    code(machine->suby_rom, test::autovector_handler(4), {0x60FE});
    machine_reset(*machine);
    const CpuSlot& slot = machine->cpus[CPU_SUBY];
    run_cpu(*machine, CPU_SUBY, 100);
    EXPECT_EQ(slot.context.stopped, 1);
    EXPECT_EQ(slot.context.ipl, 0);
    EXPECT_EQ(slot.context.cycles, 100);
    EXPECT_EQ(machine->fallback_instructions, 1u);

    run_frame(*machine);
    EXPECT_EQ(slot.context.stopped, 0);
    EXPECT_EQ(machine->irq_counts[CPU_SUBY][2], 1u);
    EXPECT_EQ(machine->irq_counts[CPU_SUBY][4], 1u);
    EXPECT_EQ(slot.context.pc, test::autovector_handler(4));
}

// The main CPU holds both sub CPUs in reset through I/O port E, waits, and releases them: they
// start from their reset vectors at the time of the releasing write.
TEST_F(InterpFrameTest, SubCpusReleasedAtTheMainCpusTime) {
    code(machine->main_rom, RESET_PC,
         {0x13FC, 0x000C, 0x0010, 0x0009,    // move.b #$0C,$100009 (hold sub X and sub Y)
          0x303C, 0x03E7,                    // move.w #999,d0
          0x51C8, 0xFFFE,                    // dbra d0,*
          0x13FC, 0x0000, 0x0010, 0x0009,    // move.b #$00,$100009 (release both)
          0x60FE});                          // bra.s *
    machine_reset(*machine);
    machine->cpus[CPU_SUBX].context.pc = 0x5555;  // must come back from the reset vector

    run_cpu(*machine, CPU_MAIN, 20);
    EXPECT_EQ(machine->cpus[CPU_SUBX].reset, 1);
    EXPECT_EQ(machine->cpus[CPU_SUBY].reset, 1);
    // Small steps, so that the releasing dispatch is still in the trace ring afterwards.
    for (int64_t target = 40; machine->cpus[CPU_SUBY].reset && target < 40000; target += 40) {
        run_cpu(*machine, CPU_MAIN, target);
    }

    const TraceEntry* release = nullptr;
    for (const TraceEntry& e : machine->trace) {
        if (e.cpu == CPU_MAIN && e.pc == RESET_PC + 0x10) release = &e;
    }
    ASSERT_NE(release, nullptr);
    EXPECT_GT(release->cycles, 10000u);
    for (int cpu : {CPU_SUBX, CPU_SUBY}) {
        SCOPED_TRACE(cpu);
        const CpuSlot& slot = machine->cpus[cpu];
        EXPECT_EQ(slot.reset, 0);
        EXPECT_EQ(slot.context.cycles, int64_t(release->cycles));
        EXPECT_EQ(slot.context.pc, RESET_PC);
        EXPECT_EQ(slot.context.ipl, 7);
    }
    EXPECT_EQ(machine->io_port_out[4], 0);
}

// The main CPU traces (T = 1) while both sub CPUs run the same loop at the same addresses
// untraced: every traced main instruction owes a trace exception to the main CPU alone, even
// when another CPU runs between it and the main CPU's next step.
TEST_F(InterpFrameTest, TraceExceptionsStayWithTheTracedCpu) {
    struct Program {
        int cpu;
        std::vector<uint8_t>* image;
        uint32_t ram;
        uint16_t sr;
    };
    const Program programs[] = {{CPU_MAIN, &machine->main_rom, 0x1F0000, 0xA700},  // traced, masked
                                {CPU_SUBX, &machine->subx_rom, 0x1F8000, 0x2000},
                                {CPU_SUBY, &machine->suby_rom, 0x1F0000, 0x2000}};
    for (const Program& p : programs) {
        counting_program(*p.image, p.ram);
        code(*p.image, RESET_PC, {0x46FC, p.sr});  // move.w #sr,sr
        // Trace vector: the handler counts in the long at ram + 0x20.
        test::poke32(*p.image, 0x24, 0x2000);
        code(*p.image, 0x2000, {0x52B9, static_cast<uint16_t>(p.ram >> 16), static_cast<uint16_t>(p.ram + 0x20), 0x4E73});
    }
    machine_reset(*machine);
    for (int frame = 0; frame < 2; ++frame) run_frame(*machine);
    ASSERT_EQ(machine->quit, 0);

    const uint8_t* rams[] = {machine->main_ram, machine->subx_ram, machine->suby_ram};
    EXPECT_EQ(peek32(rams[CPU_SUBX], 0x20), 0u) << "sub X never traces";
    EXPECT_EQ(peek32(rams[CPU_SUBY], 0x20), 0u) << "sub Y never traces";
    EXPECT_GT(peek32(rams[CPU_SUBX], 0), 2 * 208333 / 38 - 100);
    EXPECT_GT(peek32(rams[CPU_SUBY], 0), 2 * 208333 / 38 - 100);

    // Each turn of the main loop (counted in the long at ram) runs two traced instructions,
    // the addq first; the last turn may have run only its addq, and the last traced
    // instruction's trace may still be owed.
    const uint64_t turns = peek32(rams[CPU_MAIN], 0);
    const uint64_t taken = peek32(rams[CPU_MAIN], 0x20);
    EXPECT_GT(turns, 1000u);
    EXPECT_LE(taken, 2 * turns);
    EXPECT_GE(taken + 2, 2 * turns);
}

TEST_F(InterpFrameTest, InterpreterRunawayStops) {
    code(machine->suby_rom, RESET_PC, {0x60FE});  // bra.s *
    machine_reset(*machine);
    ::testing::internal::CaptureStderr();
    run_cpu(*machine, CPU_SUBY, INT64_MAX);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vornak] cpu 2: runaway in interpreter at $000400\n");
    EXPECT_EQ(machine->quit, 1);
    EXPECT_EQ(machine->fallback_instructions, INTERP_RUNAWAY_LIMIT + 1);
    EXPECT_EQ(machine->cpus[CPU_SUBY].context.cycles, int64_t(INTERP_RUNAWAY_LIMIT + 1) * 10);

    run_frame(*machine);  // frozen: no CPU runs
    EXPECT_EQ(machine->fallback_instructions, INTERP_RUNAWAY_LIMIT + 1);
    EXPECT_EQ(machine->frame, 1);
}

// The only test that switches the notices on: the counters are process-wide.
TEST_F(InterpFrameTest, AtMostTwentyNoticesPerCpu) {
    ASSERT_EQ(interp_notices[CPU_SUBX], 0);
    code(machine->subx_rom, RESET_PC, {0x60FE});  // bra.s *
    machine_reset(*machine);
    machine->verbose = 1;
    ::testing::internal::CaptureStderr();
    run_cpu(*machine, CPU_SUBX, 10 * 30);
    const std::string first = ::testing::internal::GetCapturedStderr();
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "[vornak] cpu 1: interpreting $000400 (frame 0 line 0)\n";
    EXPECT_EQ(first, expected);

    machine_reset(*machine);  // the limit holds for the whole process
    ::testing::internal::CaptureStderr();
    run_cpu(*machine, CPU_SUBX, 100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(interp_notices[CPU_SUBX], 20);
    EXPECT_EQ(interp_notices[CPU_MAIN], 0);
}

}  // namespace
}  // namespace vornak
