// Behaviour the reference vectors cannot show: interrupts, trace, STOP, budgets, stack
// pointers, the system's DIVS.W rule, illegal encodings and odd addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "core68k.h"
#include "flat_memory.h"

namespace {

constexpr uint32_t CODE = 0x1000, ISP = 0x8000, USP = 0x6000, HANDLER = 0x3000;
constexpr uint16_t NOP = 0x4E71;
constexpr uint32_t C = 1, V = 2, Z = 4, N = 8, X = 16;

uint32_t handler_for(uint32_t vector) { return HANDLER + vector * 0x10; }

// Fresh CPU at CODE with the given SR; every vector points at its own NOP-filled handler.
void start(uint32_t sr, std::initializer_list<uint16_t> code) {
    core68k_init();
    flat_memory::clear();
    for (uint32_t v = 2; v < 48; ++v) {
        flat_memory::poke32(v * 4, handler_for(v));
        for (uint32_t i = 0; i < 8; ++i) flat_memory::poke16(handler_for(v) + 2 * i, NOP);
    }
    uint32_t a = CODE;
    for (uint16_t w : code) {
        flat_memory::poke16(a, w);
        a += 2;
    }
    for (int i = 0; i < 8; ++i) flat_memory::poke16(a + 2 * i, NOP);
    core68k_select_model(1);
    core68k_set_register(CORE68K_SR, sr);
    core68k_set_register(CORE68K_ISP, ISP);
    core68k_set_register(CORE68K_USP, USP);
    for (int r = CORE68K_D0; r <= CORE68K_A6; ++r) core68k_set_register(static_cast<Core68kRegister>(r), 0);
    core68k_set_register(CORE68K_PC, CODE);
    core68k_set_irq_level(0);
}

uint32_t reg(Core68kRegister r) { return core68k_get_register(r); }
uint32_t ccr() { return reg(CORE68K_SR) & 0x1F; }

TEST(Core68kInterrupts, LevelAgainstMask) {
    struct Row { uint32_t mask; int level; bool taken; };
    const Row rows[] = {{3, 2, false}, {3, 3, false}, {3, 4, true}, {0, 1, true}, {6, 7, true}, {7, 6, false}, {2, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mask " << row.mask << " level " << row.level);
        start(0x2000 | row.mask << 8, {NOP});
        core68k_set_irq_level(row.level);
        int clocks = core68k_execute(1);
        if (row.taken) {
            uint32_t vector = 24 + static_cast<uint32_t>(row.level);
            EXPECT_EQ(clocks, 44 + 4);  // exception processing, then the handler's first NOP
            EXPECT_EQ(reg(CORE68K_PC), handler_for(vector) + 2);
            EXPECT_EQ((reg(CORE68K_SR) >> 8) & 7, static_cast<uint32_t>(row.level));
            EXPECT_EQ(flat_memory::peek16(ISP - 6), 0x2000 | row.mask << 8);  // stacked SR
            EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE);                    // stacked pc
        } else {
            EXPECT_EQ(clocks, 4);
            EXPECT_EQ(reg(CORE68K_PC), CODE + 2);
        }
    }
}

TEST(Core68kInterrupts, FromUserModeSwitchesToTheSupervisorStack) {
    start(0x0000, {NOP});
    core68k_set_irq_level(5);
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_A7), ISP - 6);  // the frame; the handler NOP leaves the stack alone
    EXPECT_EQ(reg(CORE68K_USP), USP);
    EXPECT_EQ(flat_memory::peek16(ISP - 6), 0x0000);
    EXPECT_EQ(reg(CORE68K_SR) & 0x2700, 0x2500u);
}

TEST(Core68kInterrupts, LevelSevenIsTakenOncePerRise) {
    start(0x2700, {NOP, NOP, NOP});
    core68k_set_irq_level(7);
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(31) + 2);
    core68k_set_irq_level(7);  // still held: no new edge
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(31) + 4);
    core68k_set_irq_level(0);
    core68k_set_irq_level(7);
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(31) + 2);
}

TEST(Core68kInterrupts, TakenWithinABudgetOnceTheMaskDrops) {
    start(0x2700, {0x46FC, 0x2000, NOP, NOP});  // MOVE #$2000,SR
    core68k_set_irq_level(3);
    // MOVE to SR (16), the interrupt (44), then the handler's NOPs until 70 clocks are reached.
    EXPECT_EQ(core68k_execute(70), 16 + 44 + 3 * 4);
    EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 4);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(27) + 6);
}

TEST(Core68kTrace, TraceBitSetByAnInstructionTracesTheNextOne) {
    start(0x2700, {0x46FC, 0xA700, NOP, NOP});  // MOVE #$A700,SR
    // MOVE to SR is not traced itself; the NOP after it is, and its trace exception opens the
    // next call.
    EXPECT_EQ(core68k_execute(17), 16 + 4);
    EXPECT_EQ(reg(CORE68K_PC), CODE + 6);
    EXPECT_EQ(core68k_execute(1), 34 + 4);
    EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 6);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(9) + 2);
}

TEST(Core68kStop, IdlesUntilAnInterruptArrives) {
    start(0x2700, {0x4E72, 0x2000});  // STOP #$2000
    EXPECT_EQ(core68k_execute(1), 4);
    EXPECT_TRUE(core68k_is_stopped());
    EXPECT_EQ(reg(CORE68K_PC), CODE + 4);
    EXPECT_EQ(reg(CORE68K_SR), 0x2000u);
    EXPECT_EQ(core68k_execute(100), 100);  // idles through the whole budget
    EXPECT_TRUE(core68k_is_stopped());
    EXPECT_EQ(reg(CORE68K_PC), CODE + 4);
    core68k_set_irq_level(3);
    core68k_execute(1);
    EXPECT_FALSE(core68k_is_stopped());
    EXPECT_EQ(reg(CORE68K_PC), handler_for(27) + 2);
    EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 4);  // resumes after the STOP
}

TEST(Core68kStop, IdleBudgetsAreWholeSteps) {
    struct Row { int budget; int clocks; };
    const Row rows[] = {{1, 4}, {4, 4}, {6, 8}, {0, 4}, {std::numeric_limits<int>::max(), (std::numeric_limits<int>::max() - 4096 + 3) / 4 * 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.budget);
        start(0x2700, {NOP});
        core68k_set_stopped();
        EXPECT_EQ(core68k_execute(row.budget), row.clocks);
        EXPECT_TRUE(core68k_is_stopped());
    }
}

TEST(Core68kStop, StateAccessors) {
    start(0x2700, {NOP});
    core68k_set_stopped();
    EXPECT_TRUE(core68k_is_stopped());
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), CODE);
    core68k_clear_stopped();
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), CODE + 2);
}

TEST(Core68kTrace, ExceptionFollowsTheTracedInstruction) {
    start(0xA700, {NOP, NOP});
    EXPECT_EQ(core68k_execute(1), 4);
    EXPECT_EQ(reg(CORE68K_PC), CODE + 2);
    // The trace exception is taken at the boundary, before the next instruction.
    EXPECT_EQ(core68k_execute(1), 34 + 4);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(9) + 2);
    EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 2);
    EXPECT_EQ(flat_memory::peek16(ISP - 6), 0xA700);
    EXPECT_EQ(reg(CORE68K_SR) & 0x8000, 0u);  // the handler runs untraced
}

TEST(Core68kTrace, IllegalInstructionIsNotTraced) {
    start(0xA700, {0x4AFC});
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(4));
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(4) + 2);
}

TEST(Core68kTrace, TrapIsFollowedByTrace) {
    start(0xA700, {0x4E41});  // TRAP #1
    EXPECT_EQ(core68k_execute(1), 34);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(33));
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_PC), handler_for(9) + 2);
    EXPECT_EQ(flat_memory::peek32(reg(CORE68K_A7) + 2), handler_for(33));  // the trace frame stacks the handler address
}

// The register block is the whole state of a step, as a program that keeps several CPUs on
// the kit saves and restores it: the owed trace and the STOP state travel with it.
TEST(Core68kRegisters, BlockCarriesTheStateOfAStep) {
    start(0xA700, {NOP, NOP, NOP});
    const Core68kRegisters& block = core68k_registers();
    EXPECT_EQ(block.r[15], ISP);
    EXPECT_EQ(block.other_sp, USP);
    EXPECT_EQ(block.s, 1);
    EXPECT_EQ(block.t, 1);
    EXPECT_EQ(block.mask, 7);
    EXPECT_EQ(block.pc, CODE);

    core68k_execute(1);  // a traced NOP owes a trace exception
    const Core68kRegisters traced = block;
    EXPECT_EQ(traced.trace_owed, 1);

    // Another CPU at the same pc, untraced: it neither takes nor drops the owed trace.
    Core68kRegisters other = traced;
    other.t = 0;
    other.trace_owed = 0;
    core68k_registers() = other;
    EXPECT_EQ(core68k_execute(1), 4);
    EXPECT_EQ(reg(CORE68K_PC), CODE + 4);

    core68k_registers() = traced;
    EXPECT_EQ(core68k_execute(1), 34 + 4);  // the owed trace, then the handler's first NOP
    EXPECT_EQ(reg(CORE68K_PC), handler_for(9) + 2);
    EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 2);

    // A STOP state written into the block holds at the next execute.
    start(0x2700, {NOP});
    Core68kRegisters stopped = core68k_registers();
    stopped.stopped = 1;
    core68k_registers() = stopped;
    EXPECT_EQ(core68k_execute(1), 4);
    EXPECT_EQ(reg(CORE68K_PC), CODE);
    EXPECT_TRUE(core68k_is_stopped());
}

TEST(Core68kExecute, BudgetRunsWholeInstructions) {
    struct Row { int budget; int clocks; uint32_t pc; };
    const Row rows[] = {{1, 4, CODE + 2}, {4, 4, CODE + 2}, {5, 8, CODE + 4}, {20, 20, CODE + 10}, {0, 4, CODE + 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.budget);
        start(0x2700, {NOP, NOP, NOP, NOP, NOP, NOP});
        EXPECT_EQ(core68k_execute(row.budget), row.clocks);
        EXPECT_EQ(reg(CORE68K_PC), row.pc);
    }
}

TEST(Core68kRegisters, StackPointersFollowTheSupervisorBit) {
    start(0x2700, {0x46FC, 0x0000});  // MOVE #$0000,SR
    EXPECT_EQ(reg(CORE68K_A7), ISP);
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_A7), USP);
    EXPECT_EQ(reg(CORE68K_ISP), ISP);
    EXPECT_EQ(reg(CORE68K_USP), USP);
    core68k_set_register(CORE68K_A7, 0x5000);
    EXPECT_EQ(reg(CORE68K_USP), 0x5000u);
    core68k_set_register(CORE68K_ISP, 0x7000);
    EXPECT_EQ(reg(CORE68K_A7), 0x5000u);
    core68k_set_register(CORE68K_SR, 0x2000);
    EXPECT_EQ(reg(CORE68K_A7), 0x7000u);
    EXPECT_EQ(reg(CORE68K_USP), 0x5000u);
}

TEST(Core68kRegisters, SrKeepsOnlyImplementedBits) {
    start(0x2700, {NOP});
    core68k_set_register(CORE68K_SR, 0xFFFF);
    EXPECT_EQ(reg(CORE68K_SR), 0xA71Fu);
}

// DIVS.W Dn,D0 with the system's rule for the cases the 68000 leaves undefined.
TEST(Core68kDivide, SignedRule) {
    struct Row { uint32_t dividend; uint16_t divisor; uint32_t ccr_in; uint32_t result; uint32_t ccr_out; };
    const Row rows[] = {
        {0x80000000, 0xFFFF, N | V | C | X, 0x00000000, Z | X},     // quotient 2^31: 0 with Z
        {0x7FFFFFFF, 0x0001, N | Z | C, 0x7FFFFFFF, N | Z | V | C}, // overflow keeps N Z C
        {0x00010000, 0x0001, 0, 0x00010000, V},                     // 65536 does not fit
        {0xFFFFFFF9, 0x0002, 0, 0xFFFFFFFD, N},                     // -7 / 2 = -3 rem -1
        {0x00000007, 0xFFFE, X, 0x0001FFFD, N | X},                 // 7 / -2 = -3 rem 1
        {0x00000000, 0x0005, N | V | C, 0x00000000, Z},
        {0xFFFF8000, 0x0001, 0, 0x00008000, N},                     // -32768 fits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.dividend << " / " << row.divisor);
        start(0x2700 | row.ccr_in, {0x81C1});  // DIVS.W D1,D0
        core68k_set_register(CORE68K_D0, row.dividend);
        core68k_set_register(CORE68K_D1, row.divisor);
        core68k_execute(1);
        EXPECT_EQ(reg(CORE68K_D0), row.result);
        EXPECT_EQ(ccr(), row.ccr_out);
        EXPECT_EQ(reg(CORE68K_PC), CODE + 2);
    }
}

TEST(Core68kDivide, ZeroDivisorTrapsWithRegistersAndFlagsKept) {
    struct Row { uint16_t opcode; const char* name; };
    const Row rows[] = {{0x81C1, "DIVS.W D1,D0"}, {0x80C1, "DIVU.W D1,D0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(0x2700 | N | Z | V | C, {row.opcode});
        core68k_set_register(CORE68K_D0, 0x12345678);
        core68k_set_register(CORE68K_D1, 0xFFFF0000);
        EXPECT_EQ(core68k_execute(1), 38);  // the trap ends the instruction
        EXPECT_EQ(reg(CORE68K_D0), 0x12345678u);
        EXPECT_EQ(flat_memory::peek16(ISP - 6) & 0x1F, N | Z | V | C);
        EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE + 2);
        EXPECT_EQ(reg(CORE68K_PC), handler_for(5));
    }
}

TEST(Core68kDivide, UnsignedOverflowKeepsTheRegister) {
    start(0x2700, {0x80C1});  // DIVU.W D1,D0
    core68k_set_register(CORE68K_D0, 0x00020000);
    core68k_set_register(CORE68K_D1, 0x0001);
    EXPECT_EQ(core68k_execute(1), 10);
    EXPECT_EQ(reg(CORE68K_D0), 0x00020000u);
    EXPECT_EQ(ccr() & V, V);
}

TEST(Core68kDecode, EncodingsThe68000LacksAreIllegal) {
    const uint16_t opcodes[] = {
        0x42C0,  // MOVE CCR,D0 (68010)
        0x4E7A,  // MOVEC (68010)
        0x0E50,  // MOVES (68010)
        0x1008,  // MOVE.B A0,D0
        0x06C0,  // size field 3 of ADDI
        0x7100,  // MOVEQ with bit 8 set
        0x4AFC,  // ILLEGAL
        0x4E74,  // RTD (68010)
        0x49C0,  // EXTB.L (68020)
        0x4C00,  // MULL (68020)
        0x0C3A,  // CMPI to a PC-relative operand
        0x4ABA,  // TST of a PC-relative operand
        0x4EC0,  // JMP D0
        0xE0C0,  // memory shift with a register operand
    };
    for (uint16_t op : opcodes) {
        SCOPED_TRACE(testing::Message() << std::hex << op);
        start(0x2700, {op, 0x0000, 0x0000});
        EXPECT_EQ(core68k_execute(1), 34);
        EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE);
        EXPECT_EQ(reg(CORE68K_PC), handler_for(4));
    }
}

TEST(Core68kDecode, UnimplementedLinesAndPrivilege) {
    struct Row { uint32_t sr; uint16_t opcode; uint32_t vector; };
    const Row rows[] = {
        {0x2700, 0xA123, 10}, {0x2700, 0xF800, 11},
        {0x0000, 0x46FC, 8},   // MOVE #imm,SR in user mode
        {0x0000, 0x4E73, 8},   // RTE
        {0x0000, 0x4E60, 8},   // MOVE A0,USP
        {0x0000, 0x027C, 8},   // ANDI #imm,SR
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode);
        start(row.sr, {row.opcode, 0x0000});
        EXPECT_EQ(core68k_execute(1), 34);
        EXPECT_EQ(flat_memory::peek32(ISP - 4), CODE);
        EXPECT_EQ(reg(CORE68K_PC), handler_for(row.vector));
    }
}

TEST(Core68kMemory, OddWordAndLongAddressesDropBitZero) {
    struct Row { uint16_t opcode; uint32_t expect_d0; };
    const Row rows[] = {{0x3010, 0x1234}, {0x2010, 0x12345678}, {0x1010, 0x34}};  // MOVE.W/.L/.B (A0),D0
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode);
        start(0x2700, {row.opcode});
        flat_memory::poke32(0x4000, 0x12345678);
        core68k_set_register(CORE68K_A0, 0x4001);
        core68k_execute(1);
        EXPECT_EQ(reg(CORE68K_D0), row.expect_d0);
    }
}

TEST(Core68kMemory, CmpmStepsBothRegistersAndA7ByTwoForBytes) {
    start(0x2700, {0xBF0F});  // CMPM.B (A7)+,(A7)+
    flat_memory::poke16(ISP, 0x4211);      // compared bytes at ISP and ISP + 2
    flat_memory::poke16(ISP + 2, 0x4222);
    EXPECT_EQ(core68k_execute(1), 12);
    EXPECT_EQ(reg(CORE68K_A7), ISP + 4);
    EXPECT_EQ(ccr() & Z, Z);
    start(0x2700, {0xB549});  // CMPM.W (A1)+,(A2)+
    core68k_set_register(CORE68K_A1, 0x4000);
    core68k_set_register(CORE68K_A2, 0x4100);
    flat_memory::poke16(0x4000, 0x0002);
    flat_memory::poke16(0x4100, 0x0001);
    core68k_execute(1);
    EXPECT_EQ(reg(CORE68K_A1), 0x4002u);
    EXPECT_EQ(reg(CORE68K_A2), 0x4102u);
    EXPECT_EQ(ccr(), N | C);  // 1 - 2
}

}  // namespace
