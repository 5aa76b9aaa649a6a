// Each CPU's multiplier and divider as the bus sees them.
#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace vornak::test {
namespace {

// Drives the memory-mapped multiplier and divider through bus reads and writes and compares their
// registers with tables of worked results. The three CPUs use the same addresses but reach
// separate register sets, and some checks look at mul_regs and div_regs directly to see what was
// really stored. A product can be read as soon as both operands are written. A division runs only
// on a word write with address bit 4 set, so both dividend words must be in place before the
// divisor write that starts it.
constexpr uint32_t MUL = 0x080000;
constexpr uint32_t DIV = 0x084000;

using Multiplier = BusFixture;

struct ProductCase {
    uint16_t a, b;
    uint16_t high, low;
};

// The rows pin the multiply as signed: 0x8000 * 0x7FFF is -32768 * 32767, or 0xC0008000, where an
// unsigned multiply would give 0x3FFF8000.
const ProductCase PRODUCT_CASES[] = {
    {0xFFFF, 0x0002, 0xFFFF, 0xFFFE},  // -1 * 2
    {0x0003, 0x0004, 0x0000, 0x000C},
    {0x7FFF, 0x7FFF, 0x3FFF, 0x0001},
    {0x8000, 0x8000, 0x4000, 0x0000},  // -32768 squared
    {0x8000, 0x7FFF, 0xC000, 0x8000},
    {0x1234, 0x0000, 0x0000, 0x0000},
};

TEST_F(Multiplier, ProductWordsOfSignedOperands) {
    for (int32_t cpu : {CPU_MAIN, CPU_SUBX, CPU_SUBY}) {
        for (const ProductCase& c : PRODUCT_CASES) {
            SCOPED_TRACE(testing::Message() << "cpu " << cpu << " " << c.a << " * " << c.b);
            write16(cpu, MUL + 0, c.a);
            write16(cpu, MUL + 2, c.b);
            EXPECT_EQ(read16(cpu, MUL + 0), c.a);
            EXPECT_EQ(read16(cpu, MUL + 2), c.b);
            EXPECT_EQ(read16(cpu, MUL + 4), c.high);
            EXPECT_EQ(read16(cpu, MUL + 6), c.low);
        }
    }
}

// Only the low address bits choose a register. Reads use bits 2 and 1, so 0x081FFE acts as offset
// 6; writes use bit 1 alone, so offset 6 lands on operand 1 just as offset 2 does.
TEST_F(Multiplier, AddressBitsSelectRegistersThroughoutTheWindow) {
    write16(CPU_MAIN, 0x081FF8, 0x0010);  // operand 0
    write16(CPU_MAIN, 0x08100A, 0x0020);  // operand 1
    EXPECT_EQ(m().mul_regs[CPU_MAIN][0], 0x0010);
    EXPECT_EQ(m().mul_regs[CPU_MAIN][1], 0x0020);
    EXPECT_EQ(read16(CPU_MAIN, 0x081FFE), 0x0200);  // low product word
    EXPECT_EQ(read16(CPU_MAIN, 0x080FFC), 0x0000);  // high product word
    // Product reads do not store: the write of operand 1 at a product address goes to operand 1.
    write16(CPU_MAIN, 0x080006, 0x0003);
    EXPECT_EQ(m().mul_regs[CPU_MAIN][1], 0x0003);
}

// Registers are big-endian on the bus, so the even address gives the high byte. The two 0xFF byte
// writes must be dropped, or operand 0 would no longer read 0x1234.
TEST_F(Multiplier, BytesReadHalvesAndNeverWrite) {
    write16(CPU_SUBX, MUL + 0, 0x1234);
    write16(CPU_SUBX, MUL + 2, 0x0100);
    write8(CPU_SUBX, MUL + 0, 0xFF);
    write8(CPU_SUBX, MUL + 1, 0xFF);
    EXPECT_EQ(m().mul_regs[CPU_SUBX][0], 0x1234);
    EXPECT_EQ(read8(CPU_SUBX, MUL + 0), 0x12);
    EXPECT_EQ(read8(CPU_SUBX, MUL + 1), 0x34);
    EXPECT_EQ(read8(CPU_SUBX, MUL + 4), 0x00);  // product 0x00123400
    EXPECT_EQ(read8(CPU_SUBX, MUL + 5), 0x12);
    EXPECT_EQ(read8(CPU_SUBX, MUL + 6), 0x34);
    EXPECT_EQ(read8(CPU_SUBX, MUL + 7), 0x00);
}

// All three writes come before the first read; a register shared between CPUs would then read
// 0x0007 everywhere.
TEST_F(Multiplier, EachCpuHasItsOwn) {
    write16(CPU_MAIN, MUL, 0x0005);
    write16(CPU_SUBX, MUL, 0x0006);
    write16(CPU_SUBY, MUL, 0x0007);
    EXPECT_EQ(read16(CPU_MAIN, MUL), 0x0005);
    EXPECT_EQ(read16(CPU_SUBX, MUL), 0x0006);
    EXPECT_EQ(read16(CPU_SUBY, MUL), 0x0007);
}

using Divider = BusFixture;

// For a signed division reg4 is the quotient and reg5 the low word of the remainder; for an
// unsigned one they are the high and low words of a 32-bit quotient. Status 0x8000 marks
// saturation and 0x4000 a zero divisor.
struct DivisionCase {
    const char* name;
    bool is_unsigned;
    uint32_t dividend;
    uint16_t divisor;
    uint16_t reg4, reg5, status;
};

// A saturated row takes its remainder from the clamped quotient: 100000 - 3 * 32767 = 1699, which
// is 0x06A3. Division by zero uses the dividend as the quotient, so 0x00100000 / 0 also saturates
// and both status bits are set.
const DivisionCase DIVISION_CASES[] = {
    {"signed 100000 / 3 saturates", false, 100000, 3, 0x7FFF, 0x06A3, 0x8000},
    {"signed -100000 / 3 saturates low", false, 0xFFFE7960, 3, 0x8000, 0xF960, 0x8000},
    {"signed 7 / 0", false, 7, 0, 0x0007, 0x0007, 0x4000},
    {"signed big / 0 saturates too", false, 0x00100000, 0, 0x7FFF, 0x0000, 0xC000},
    {"signed -2^31 / -1", false, 0x80000000, 0xFFFF, 0x7FFF, 0x7FFF, 0x8000},
    {"signed -7 / 2 truncates", false, 0xFFFFFFF9, 2, 0xFFFD, 0xFFFF, 0x0000},
    {"signed 7 / -2 truncates", false, 7, 0xFFFE, 0xFFFD, 0x0001, 0x0000},
    {"signed 32767 * 2 / 2", false, 0x0000FFFE, 2, 0x7FFF, 0x0000, 0x0000},
    {"signed -32768 fits", false, 0xFFFF8000, 1, 0x8000, 0x0000, 0x0000},
    {"signed 32768 does not", false, 0x00008000, 1, 0x7FFF, 0x0001, 0x8000},
    {"unsigned 0x30000 / 2", true, 0x00030000, 2, 0x0001, 0x8000, 0x0000},
    {"unsigned all ones / 1", true, 0xFFFFFFFF, 1, 0xFFFF, 0xFFFF, 0x0000},
    {"unsigned divisor above 32767", true, 0x00010000, 0x8000, 0x0000, 0x0002, 0x0000},
    {"unsigned / 0", true, 0x12345678, 0, 0x1234, 0x5678, 0x4000},
};

TEST_F(Divider, QuotientsAndStatuses) {
    for (int32_t cpu : {CPU_MAIN, CPU_SUBX, CPU_SUBY}) {
        for (const DivisionCase& c : DIVISION_CASES) {
            SCOPED_TRACE(testing::Message() << "cpu " << cpu << ": " << c.name);
            write16(cpu, DIV + 0x0, static_cast<uint16_t>(c.dividend >> 16));
            write16(cpu, DIV + 0x2, static_cast<uint16_t>(c.dividend));
            // Bit 4 starts the division; bit 3 makes it unsigned.
            write16(cpu, DIV + (c.is_unsigned ? 0x1C : 0x14), c.divisor);
            EXPECT_EQ(read16(cpu, DIV + 0x8), c.reg4);
            EXPECT_EQ(read16(cpu, DIV + 0xA), c.reg5);
            EXPECT_EQ(read16(cpu, DIV + 0xC), c.status);
            // The divisor reads back at offset 4 although it was written at 0x14 or 0x1C, because
            // bits 3 and 4 of a write address are commands and only bits 2 and 1 pick the
            // register.
            EXPECT_EQ(read16(cpu, DIV + 0x4), c.divisor);
        }
    }
}

TEST_F(Divider, StatusIsClearedByEveryDivision) {
    for (uint32_t start : {0x14u, 0x1Cu}) {
        SCOPED_TRACE(start);
        write16(CPU_MAIN, DIV + 0x0, 0x0001);
        write16(CPU_MAIN, DIV + 0x2, 0x0000);
        write16(CPU_MAIN, DIV + 0x14, 0);  // signed, by zero and saturated
        ASSERT_EQ(read16(CPU_MAIN, DIV + 0xC), 0xC000);
        write16(CPU_MAIN, DIV + 0x0, 0x0000);
        write16(CPU_MAIN, DIV + 0x2, 0x0006);
        write16(CPU_MAIN, DIV + start, 3);
        EXPECT_EQ(read16(CPU_MAIN, DIV + 0xC), 0x0000);
        // 6 / 3 is 2. Signed, that is the whole of register 4; unsigned, register 4 holds the high
        // quotient word, which is 0.
        EXPECT_EQ(read16(CPU_MAIN, DIV + 0x8), start == 0x14u ? 0x0002 : 0x0000);
    }
}

TEST_F(Divider, PlainWritesStoreWithoutDividing) {
    write16(CPU_SUBY, DIV + 0x0, 0x0000);
    write16(CPU_SUBY, DIV + 0x2, 0x0064);
    write16(CPU_SUBY, DIV + 0x4, 0x0005);  // bit 4 clear: no division
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0x8), 0x0000);
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0x4), 0x0005);

    write16(CPU_SUBY, DIV + 0x16, 0xABCD);  // register 3 stores nothing but still starts one
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0x6), 0x0000);
    // The division used the stored operands and not the 0xABCD just written: 0x64 / 5 is 100 / 5 =
    // 20, or 0x14.
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0x8), 0x0014);
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0xE), 0xFFFF);  // register 7

    write16(CPU_SUBY, DIV + 0x10, 0x0010);  // dividend high word, then a signed division
    EXPECT_EQ(m().div_regs[CPU_SUBY][0], 0x0010);
    EXPECT_EQ(read16(CPU_SUBY, DIV + 0xC), 0x8000);  // 0x100064 / 5 does not fit 16 bits
}

TEST_F(Divider, BytesReadHalvesAndNeverWrite) {
    write16(CPU_MAIN, DIV + 0x4, 0x1234);
    write8(CPU_MAIN, DIV + 0x4, 0x00);
    write8(CPU_MAIN, DIV + 0x15, 0x00);  // would start a division as a word write
    EXPECT_EQ(m().div_regs[CPU_MAIN][2], 0x1234);
    // Register 6 is the status word. A division by the zero written here would have set 0x4000 in
    // it.
    EXPECT_EQ(m().div_regs[CPU_MAIN][6], 0x0000);
    EXPECT_EQ(read8(CPU_MAIN, DIV + 0x4), 0x12);
    EXPECT_EQ(read8(CPU_MAIN, DIV + 0x5), 0x34);
    EXPECT_EQ(read8(CPU_MAIN, DIV + 0xE), 0xFF);
    EXPECT_EQ(read8(CPU_MAIN, 0x085FF5), 0x34);  // the registers repeat through the window
}

}  // namespace
}  // namespace vornak::test
