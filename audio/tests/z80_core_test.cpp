// The Z80 bridge: whole instructions, interrupt acceptance and its costs.
#include <gtest/gtest.h>

#include <vector>

#include "audio/z80_core.h"

#include <z80ex/z80ex.h>

namespace vornak {
namespace {

struct Rig {
    std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0);
    Z80State z80;
    Rig() {
        z80.bus.read = [](void* u, uint16_t a) { return static_cast<Rig*>(u)->mem[a]; };
        z80.bus.write = [](void* u, uint16_t a, uint8_t v) { static_cast<Rig*>(u)->mem[a] = v; };
        z80.bus.user = this;
        z80core_init(z80);
    }
    void load(uint16_t at, std::initializer_list<uint8_t> code) {
        for (uint8_t b : code) mem[at++] = b;
    }
};

TEST(Z80Core, PowerOnStateIsClear) {
    Rig r;
    EXPECT_EQ(z80core_pc(r.z80), 0);
    EXPECT_EQ(z80core_sp(r.z80), 0);
    EXPECT_EQ(r.z80.cycles, 0u);
    // Interrupts are disabled at power-on: a maskable request stays pending.
    z80core_irq(r.z80, 0xFF);
    z80core_step(r.z80);
    EXPECT_EQ(z80core_pc(r.z80), 1);
    EXPECT_EQ(r.z80.irq_pending, 1);
}

TEST(Z80Core, PrefixedInstructionIsOneStep) {
    Rig r;
    r.load(0, {0xDD, 0x21, 0x34, 0x12, 0xCB, 0x00});  // LD IX,0x1234 ; RLC B
    z80core_step(r.z80);
    EXPECT_EQ(z80core_pc(r.z80), 4);
    EXPECT_EQ(r.z80.cycles, 14u);
    z80core_step(r.z80);
    EXPECT_EQ(z80core_pc(r.z80), 6);
    EXPECT_EQ(r.z80.cycles, 22u);
}

TEST(Z80Core, InterruptWaitsForTheWholePrefixedInstruction) {
    Rig r;
    r.load(0, {0x31, 0x00, 0xF0, 0xDD, 0x21, 0x34, 0x12});  // LD SP ; LD IX,0x1234
    z80core_step(r.z80);
    z80core_nmi(r.z80);
    z80core_step(r.z80);
    EXPECT_EQ(z80core_pc(r.z80), 0x0066);
    EXPECT_EQ(r.mem[0xEFFE] | (r.mem[0xEFFF] << 8), 0x0007);  // after the operand, not the prefix
}

TEST(Z80Core, NmiAfterInstructionCostsElevenCycles) {
    Rig r;
    r.load(0, {0x31, 0x00, 0xF0});  // LD SP,0xF000
    z80core_step(r.z80);
    const uint64_t before = r.z80.cycles;
    z80core_nmi(r.z80);
    z80core_step(r.z80);  // a NOP, then the NMI
    EXPECT_EQ(z80core_pc(r.z80), 0x0066);
    EXPECT_EQ(r.z80.cycles - before, 4u + 11u);
    EXPECT_EQ(r.z80.nmi_pending, 0);
    // Return address 0x0004 pushed.
    EXPECT_EQ(r.mem[0xEFFE], 0x04);
    EXPECT_EQ(r.mem[0xEFFF], 0x00);
}

struct NmiCase {
    const char* what;
    std::vector<uint8_t> code;  // from 0x0000; SP is set to 0xF000 first
    int steps_before;           // steps before the NMI is made pending
    uint16_t return_address;
    uint64_t cost;              // cycles of the step that takes the NMI
    uint16_t iff2;              // IFF2 afterwards: what the instruction left in IFF1
};

// The NMI is taken after whatever instruction ran, even one that enables interrupts.
TEST(Z80Core, NmiAfterEveryKindOfInstruction) {
    const NmiCase cases[] = {
        {"after NOP", {0x31, 0x00, 0xF0, 0x00, 0x00}, 1, 0x0004, 4 + 11, 0},
        {"after EI", {0x31, 0x00, 0xF0, 0xFB, 0x00}, 1, 0x0004, 4 + 11, 1},
        {"after DI", {0x31, 0x00, 0xF0, 0xFB, 0xF3, 0x00}, 2, 0x0005, 4 + 11, 0},
        {"after EI with interrupts on", {0x31, 0x00, 0xF0, 0xFB, 0xFB, 0x00}, 2, 0x0005, 4 + 11, 1},
        {"after a lone prefix", {0x31, 0x00, 0xF0, 0xDD, 0x00, 0x00}, 1, 0x0005, 8 + 11, 0},
    };
    for (const NmiCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        for (size_t i = 0; i < c.code.size(); ++i) r.mem[i] = c.code[i];
        for (int i = 0; i < c.steps_before; ++i) z80core_step(r.z80);
        const uint16_t r_before = z80ex_get_reg(r.z80.cpu, regR);
        z80core_nmi(r.z80);
        const uint64_t before = r.z80.cycles;
        z80core_step(r.z80);
        EXPECT_EQ(z80core_pc(r.z80), 0x0066);
        EXPECT_EQ(z80core_sp(r.z80), 0xEFFE);
        EXPECT_EQ(r.mem[0xEFFE] | (r.mem[0xEFFF] << 8), c.return_address);
        EXPECT_EQ(r.z80.cycles - before, c.cost);
        EXPECT_EQ(r.z80.nmi_pending, 0);
        EXPECT_EQ(z80ex_get_reg(r.z80.cpu, regIFF1), 0);
        EXPECT_EQ(z80ex_get_reg(r.z80.cpu, regIFF2), c.iff2);
        // One refresh count for the instruction (two with a prefix), one for the acceptance.
        EXPECT_EQ((z80ex_get_reg(r.z80.cpu, regR) - r_before) & 0x7F, c.cost > 15 ? 3 : 2);
    }
}

TEST(Z80Core, NmiRightAfterEiWinsOverAPendingInterrupt) {
    Rig r;
    r.load(0, {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x00, 0x00});  // LD SP ; IM 1 ; EI ; NOP ; NOP
    z80core_step(r.z80);
    z80core_step(r.z80);
    z80core_irq(r.z80, 0xFF);
    z80core_nmi(r.z80);
    z80core_step(r.z80);  // EI, then the NMI; the maskable request stays pending
    EXPECT_EQ(z80core_pc(r.z80), 0x0066);
    EXPECT_EQ(r.mem[0xEFFE] | (r.mem[0xEFFF] << 8), 0x0006);
    EXPECT_EQ(r.z80.irq_pending, 1);
    z80core_step(r.z80);  // the NMI turned interrupts off
    EXPECT_EQ(z80core_pc(r.z80), 0x0067);
    EXPECT_EQ(r.z80.irq_pending, 1);
}

struct ModeCase {
    uint8_t im_opcode;  // second byte of ED 46 / ED 56 / ED 5E
    uint16_t expected_pc;
    uint64_t cost;
};

TEST(Z80Core, MaskableInterruptModes) {
    const ModeCase cases[] = {
        {0x46, 0x0038, 11},  // mode 0 executes the data byte 0xFF: RST 38
        {0x56, 0x0038, 13},  // mode 1
        {0x5E, 0x1234, 19},  // mode 2: vector from I=0x20 and data byte 0x10 -> word at 0x2010
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.im_opcode);
        Rig r;
        // LD SP,0xF000 ; LD A,0x20 ; LD I,A ; IM n ; EI ; NOP ; NOP
        r.load(0, {0x31, 0x00, 0xF0, 0x3E, 0x20, 0xED, 0x47, 0xED, c.im_opcode, 0xFB, 0x00, 0x00});
        r.mem[0x2010] = 0x34;
        r.mem[0x2011] = 0x12;
        for (int i = 0; i < 5; ++i) z80core_step(r.z80);  // up to and including EI
        z80core_irq(r.z80, c.im_opcode == 0x5E ? 0x10 : 0xFF);
        const uint64_t before = r.z80.cycles;
        z80core_step(r.z80);  // the instruction after EI still runs first
        EXPECT_EQ(z80core_pc(r.z80), c.expected_pc);
        EXPECT_EQ(r.z80.cycles - before, 4u + c.cost);
        EXPECT_EQ(r.z80.irq_pending, 0);
    }
}

TEST(Z80Core, EnableTakesEffectOneInstructionLate) {
    Rig r;
    r.load(0, {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x00, 0x00});  // LD SP ; IM 1 ; EI ; NOP ; NOP
    z80core_step(r.z80);
    z80core_step(r.z80);
    z80core_irq(r.z80, 0xFF);
    z80core_step(r.z80);  // EI: not taken right after it
    EXPECT_EQ(z80core_pc(r.z80), 6);
    EXPECT_EQ(r.z80.irq_pending, 1);
    z80core_step(r.z80);  // NOP, then taken
    EXPECT_EQ(z80core_pc(r.z80), 0x38);
}

TEST(Z80Core, HaltAddsFourCyclesAndInterruptLeavesIt) {
    Rig r;
    r.load(0, {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB, 0x76, 0x00});  // ... EI ; HALT ; NOP
    for (int i = 0; i < 4; ++i) z80core_step(r.z80);
    const uint64_t before = r.z80.cycles;
    z80core_step(r.z80);
    z80core_step(r.z80);
    EXPECT_EQ(r.z80.cycles - before, 8u);
    z80core_irq(r.z80, 0xFF);
    z80core_step(r.z80);
    EXPECT_EQ(z80core_pc(r.z80), 0x38);
    // The pushed return address is past the HALT.
    EXPECT_EQ(r.mem[0xEFFE] | (r.mem[0xEFFF] << 8), 0x0007);
}

// A run steps as z80core_step does and ends at the first of: the counter at `until`, the
// counter at `due` (read again after each step), `max_steps` steps. It always takes one step.
TEST(Z80Core, RunEndsAtTheFirstBound) {
    struct Case {
        const char* name;
        uint64_t until, due, max_steps;
        uint64_t steps;  // NOPs from 0: 4 cycles a step, the write at 0x0003 in step 4
    };
    const Case cases[] = {
        {"until", 10, UINT64_MAX, 100, 3},
        {"due", 100, 9, 100, 3},
        {"steps", 100, UINT64_MAX, 2, 2},
        {"one step past both", 0, 0, 100, 1},
        {"due moved by the bus", 100, UINT64_MAX - 1, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.load(3, {0x32, 0x00, 0x80});  // LD (0x8000),A: 13 cycles
        uint64_t due = c.due;
        // The write callback moves `due` to now when the case asks for it, as an OPM timer
        // armed by the program moves the engine's.
        struct Mover {
            Rig* rig;
            uint64_t* due;
        } mover{&r, &due};
        if (c.due == UINT64_MAX - 1) {
            due = UINT64_MAX;
            r.z80.bus.user = &mover;
            r.z80.bus.read = [](void* u, uint16_t a) { return static_cast<Mover*>(u)->rig->mem[a]; };
            r.z80.bus.write = [](void* u, uint16_t, uint8_t) {
                *static_cast<Mover*>(u)->due = static_cast<Mover*>(u)->rig->z80.cycles;
            };
        }
        const Z80Run run = z80core_run(r.z80, c.until, due, c.max_steps);
        EXPECT_EQ(run.steps, c.steps);
        EXPECT_EQ(run.stalled, 0);
    }
}

// Interrupts are taken inside a run exactly as between single steps.
TEST(Z80Core, RunTakesInterruptsAsSteps) {
    Rig stepped, run;
    for (Rig* r : {&stepped, &run}) {
        r->load(0, {0x31, 0x00, 0xF0, 0xED, 0x56, 0xFB});  // LD SP ; IM 1 ; EI ; then NOPs
        z80core_irq(r->z80, 0xFF);  // taken after the NOP that follows EI
    }
    for (int i = 0; i < 6; ++i) z80core_step(stepped.z80);
    const uint64_t never = UINT64_MAX;
    EXPECT_EQ(z80core_run(run.z80, UINT64_MAX, never, 6).steps, 6u);
    EXPECT_EQ(run.z80.cycles, stepped.z80.cycles);
    EXPECT_EQ(z80core_pc(run.z80), z80core_pc(stepped.z80));
    EXPECT_EQ(z80core_pc(run.z80), 0x3A);
    EXPECT_EQ(run.z80.irq_pending, 0);
    EXPECT_EQ(run.mem, stepped.mem);
}

}  // namespace
}  // namespace vornak
