// One scripted frame with native stand-ins on the main CPU: where in the frame each interrupt
// is taken, when the picture is drawn and the RAM dumped, and what a frozen machine shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/scheduler.h"
#include "spine_helpers.h"
#include "video_fixture.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

using test::RESET_PC;

constexpr uint32_t AFTER_UNMASK_PC = RESET_PC + 2;
constexpr uint32_t LINE_MARK = 0x100;  // shared RAM byte the main CPU sets to the line it runs in

struct Event {
    std::string what;
    int64_t line;
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) { *out << e.what << "@" << e.line; }

std::vector<Event> events;
int64_t freeze_at_line = -1;

// Every dispatch leaves the current line where the picture and the RAM dump can see it: as the
// rotation layer's starting row (with no sprites, output row 0 then shows that layer row) and
// as a byte of shared RAM.
void mark_line() {
    Machine& m = *current_machine;
    video_fixture::set_rotation(m, {.y_start = video_fixture::fixed(static_cast<int32_t>(m.line))});
    m.shared_ram[LINE_MARK] = static_cast<uint8_t>(m.line);
    if (m.line == freeze_at_line) m.quit = 1;
}

// Runs with the interrupt mask at 7 until level 2's line, then lowers it in a short step.
void masked_until_level2() {
    mark_line();
    if (current_machine->line < IRQ2_LINE) {
        active_context.cycles += 8;
        return;
    }
    events.push_back({"unmask", current_machine->line});
    set_sr(0x2000);
    active_context.pc = AFTER_UNMASK_PC;
    active_context.cycles += 2;
}

void after_unmask() {
    mark_line();
    if (events.empty() || events.back().what != "after") events.push_back({"after", current_machine->line});
    active_context.cycles += 8;
}

template <int Level>
void handler() {
    mark_line();
    events.push_back({"irq" + std::to_string(Level), current_machine->line});
    active_context.a[7] += 6;  // drop the exception frame, as RTE would
    set_sr(0x2000);
    active_context.pc = AFTER_UNMASK_PC;
    active_context.cycles += 8;
}

uint64_t entry(TranslatedRoutine routine) { return reinterpret_cast<uint64_t>(routine); }

class FrameTiming : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        freeze_at_line = -1;
        machine = test::make_program_machine();
        const TranslatedEntry pairs[] = {
            {RESET_PC, entry(masked_until_level2)},
            {AFTER_UNMASK_PC, entry(after_unmask)},
            {test::autovector_handler(2), entry(handler<2>)},
            {test::autovector_handler(4), entry(handler<4>)},
        };
        install_translated_table(*machine, CPU_MAIN, pairs, std::size(pairs));
        machine_reset(*machine);
        machine->cpus[CPU_SUBX].reset = 1;
        machine->cpus[CPU_SUBY].reset = 1;
        video_fixture::end_ysprite_list(*machine, 0);
        video_fixture::end_bsprite_list(*machine, 0);
    }
    void TearDown() override { test::leave_live(); }

    std::unique_ptr<Machine> machine;
};

TEST_F(FrameTiming, ScriptedFrame) {
    namespace fs = std::filesystem;
    const fs::path dir = test::scratch_folder("frame_timing");
    machine->dump_line = 100;
    machine->dump_prefix = (dir / "ram").string();

    run_frame(*machine);

    // The interrupt that becomes unmasked in the middle of a run is taken before the next
    // routine, not at the start of the next slice.
    EXPECT_EQ(events, (std::vector<Event>{
                          {"unmask", 170}, {"irq2", 170}, {"after", 170}, {"irq4", 223}, {"after", 223}}));
    EXPECT_EQ(machine->video.frame[0][0], 220) << "the picture is drawn after the CPUs ran line 220";
    std::vector<char> shared;
    {
        std::ifstream dump(dir / "ram.shared", std::ios::binary);
        shared.assign(std::istreambuf_iterator<char>(dump), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(shared.size(), sizeof machine->shared_ram);
    EXPECT_EQ(shared[LINE_MARK], 100) << "the RAM dump is taken after the CPUs ran the dump line";
    fs::remove_all(dir);
}

TEST_F(FrameTiming, FrozenMachineStillShowsItsRam) {
    freeze_at_line = 57;
    run_frame(*machine);
    EXPECT_EQ(machine->quit, 1);
    EXPECT_EQ(machine->frame, 1);
    EXPECT_EQ(machine->video.frame[0][0], 57) << "the frame it froze in is drawn";

    // No CPU runs any more, but a change to the RAM still reaches the next picture.
    video_fixture::set_rotation(*machine, {.y_start = video_fixture::fixed(31)});
    run_frame(*machine);
    EXPECT_EQ(machine->frame, 2);
    EXPECT_EQ(machine->video.frame[0][0], 31);
}

}  // namespace
}  // namespace vornak
