// The support functions exactly as the translator writes them into shards, on their edge cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/cpu.h"
#include "board/machine.h"

namespace vornak {
namespace {

#include "support_functions.inc"

// Checks the shift, divide, negate, memory and stack support functions directly, without running a
// translated routine. The arithmetic tests are table driven: set_flags() loads the flags a case
// starts from into active_context, the function runs, and flags() reads them back for comparison
// with the expected set. The memory tests install page tables through the active page pointers and
// then look at the host bytes behind them, or at the machine's shared RAM where a page is left
// unmapped.
struct Flags {
    uint8_t x, n, z, v, c;
};

void set_flags(const Flags& f) {
    active_context.x = f.x;
    active_context.n = f.n;
    active_context.z = f.z;
    active_context.v = f.v;
    active_context.c = f.c;
}

Flags flags() {
    const CpuContext& c = active_context;
    return {c.x, c.n, c.z, c.v, c.c};
}

// Compares the stored bytes exactly, so a flag must hold 0 or 1 as the tables write it; another
// nonzero value would not count as set.
bool operator==(const Flags& a, const Flags& b) {
    return a.x == b.x && a.n == b.n && a.z == b.z && a.v == b.v && a.c == b.c;
}

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    // The casts matter: a uint8_t would be streamed as a character, leaving unreadable failure
    // messages.
    return out << "X" << int(f.x) << " N" << int(f.n) << " Z" << int(f.z) << " V" << int(f.v) << " C" << int(f.c);
}

using Shift = uint32_t (*)(uint32_t value, uint32_t count);
// Captureless lambdas give the 16-bit and 32-bit functions one pointer type, so a single table can
// hold them all. The 16-bit results are compared as 32-bit values and must arrive without sign
// extension: 0x8000 shifted right by 16 is expected as 0xFFFF, not 0xFFFFFFFF.
const Shift asl16 = [](uint32_t v, uint32_t k) -> uint32_t { return op_asl16(static_cast<uint16_t>(v), k); };
const Shift asr16 = [](uint32_t v, uint32_t k) -> uint32_t { return op_asr16(static_cast<uint16_t>(v), k); };
const Shift asl32 = [](uint32_t v, uint32_t k) -> uint32_t { return op_asl32(v, k); };
const Shift asr32 = [](uint32_t v, uint32_t k) -> uint32_t { return op_asr32(v, k); };

struct ShiftCase {
    const char* name;
    Shift shift;
    uint32_t value, count;
    Flags before;
    uint32_t result;
    Flags after;
};

// Flags before each case are chosen to differ from the expected ones wherever a flag must change.
const ShiftCase kShiftCases[] = {
    {"asl16 sign change", asl16, 0x4000, 1, {1, 0, 1, 0, 1}, 0x8000, {0, 1, 0, 1, 0}},
    {"asl16 count 16", asl16, 0x0001, 16, {0, 1, 0, 0, 0}, 0, {1, 0, 1, 1, 1}},
    {"asl16 count 17", asl16, 0x0001, 17, {1, 1, 0, 0, 1}, 0, {0, 0, 1, 1, 0}},
    {"asl16 zero by 20", asl16, 0x0000, 20, {1, 1, 0, 1, 1}, 0, {0, 0, 1, 0, 0}},
    {"asl16 count 64 is 0", asl16, 0x8001, 64, {1, 0, 1, 1, 1}, 0x8001, {1, 1, 0, 0, 0}},
    {"asl16 count 0 keeps X", asl16, 0x0000, 0, {0, 1, 0, 1, 1}, 0, {0, 0, 1, 0, 0}},
    {"asl16 count 15", asl16, 0x0003, 15, {0, 0, 1, 0, 0}, 0x8000, {1, 1, 0, 1, 1}},
    {"asl32 sign change", asl32, 0x40000000, 1, {1, 0, 1, 0, 1}, 0x80000000, {0, 1, 0, 1, 0}},
    {"asl32 sign kept", asl32, 0xC0000000, 1, {0, 0, 1, 1, 0}, 0x80000000, {1, 1, 0, 0, 1}},
    {"asl32 count 32, bit 0 set", asl32, 0x00000003, 32, {0, 1, 0, 0, 0}, 0, {1, 0, 1, 1, 1}},
    {"asl32 count 32, bit 0 clear", asl32, 0x80000000, 32, {1, 1, 0, 0, 1}, 0, {0, 0, 1, 1, 0}},
    {"asl32 count 33", asl32, 0x00000001, 33, {1, 1, 0, 0, 1}, 0, {0, 0, 1, 1, 0}},
    {"asl32 count 31", asl32, 0x00000001, 31, {1, 0, 1, 0, 1}, 0x80000000, {0, 1, 0, 1, 0}},
    {"asl32 count 0", asl32, 0x80000000, 0, {1, 0, 1, 1, 1}, 0x80000000, {1, 1, 0, 0, 0}},
    {"asr32 count 40 negative", asr32, 0x80000000, 40, {0, 0, 1, 1, 0}, 0xFFFFFFFF, {1, 1, 0, 0, 1}},
    {"asr32 count 40 positive", asr32, 0x7FFFFFFF, 40, {1, 1, 0, 1, 1}, 0, {0, 0, 1, 0, 0}},
    {"asr32 count 31", asr32, 0x40000000, 31, {1, 1, 1, 1, 1}, 0, {1, 0, 1, 0, 1}},
    {"asr32 count 0 keeps X", asr32, 0x00000000, 0, {1, 1, 0, 1, 1}, 0, {1, 0, 1, 0, 0}},
    {"asr32 count 64 is 0", asr32, 0x80000001, 64, {0, 0, 1, 1, 1}, 0x80000001, {0, 1, 0, 0, 0}},
    {"asr16 sign fill", asr16, 0x8001, 1, {0, 0, 1, 1, 0}, 0xC000, {1, 1, 0, 0, 1}},
    {"asr16 count 16", asr16, 0x8000, 16, {0, 0, 1, 1, 0}, 0xFFFF, {1, 1, 0, 0, 1}},
    {"asr16 count 15 positive", asr16, 0x4000, 15, {0, 1, 1, 1, 0}, 0, {1, 0, 1, 0, 1}},
    {"asr16 count 0 keeps X", asr16, 0x0001, 0, {1, 1, 1, 1, 1}, 0x0001, {1, 0, 0, 0, 0}},
};

// The cases pin down three rules. The count is taken modulo 64, so 64 acts as 0. A count of 0
// clears C but keeps X; otherwise both take the last bit shifted out. A left shift sets V if the
// sign bit changes at any step: 0x0003 by 15 gives 0x8000, with bit 1 leaving last, so X, C and V
// are all 1. Right shifts clear V.
TEST(SupportFunctions, ArithmeticShifts) {
    for (const ShiftCase& k : kShiftCases) {
        set_flags(k.before);
        EXPECT_EQ(k.shift(k.value, k.count), k.result) << k.name;
        EXPECT_EQ(flags(), k.after) << k.name;
    }
}

// ok is the expected return value of op_divs16, false only for the zero divisor. result is the
// whole register afterwards, with the remainder in the high word and the quotient in the low word.
struct DivideCase {
    const char* name;
    uint32_t dividend;
    uint16_t divisor;
    Flags before;
    bool ok;
    uint32_t result;
    Flags after;
};

// The remainder takes the dividend's sign: -100 / 7 gives quotient -14 (0xFFF2) and remainder -2
// (0xFFFE), while 100 / -7 leaves +2. A quotient outside the signed 16-bit range, such as 65536 /
// 1, leaves the register alone and changes only V. 0x80000000 / -1 is expected to give 0 with Z
// set instead of that overflow result. X survives in every case.
const DivideCase kDivideCases[] = {
    {"0x80000000 / -1", 0x80000000, 0xFFFF, {1, 1, 0, 1, 1}, true, 0, {1, 0, 1, 0, 0}},
    {"100 / 7", 100, 7, {0, 1, 1, 1, 1}, true, 0x0002000E, {0, 0, 0, 0, 0}},
    {"-100 / 7", static_cast<uint32_t>(-100), 7, {1, 0, 1, 1, 1}, true, 0xFFFEFFF2, {1, 1, 0, 0, 0}},
    {"100 / -7", 100, 0xFFF9, {0, 0, 1, 1, 1}, true, 0x0002FFF2, {0, 1, 0, 0, 0}},
    {"0 / 5", 0, 5, {0, 1, 0, 1, 1}, true, 0, {0, 0, 1, 0, 0}},
    {"overflow keeps all but V", 0x00010000, 1, {1, 1, 1, 0, 1}, true, 0x00010000, {1, 1, 1, 1, 1}},
    {"overflow, negative", 0x80000000, 1, {0, 0, 0, 0, 0}, true, 0x80000000, {0, 0, 0, 1, 0}},
    {"zero divisor", 1234, 0, {1, 0, 1, 0, 1}, false, 1234, {1, 0, 1, 0, 1}},
};

TEST(SupportFunctions, SignedWordDivision) {
    for (const DivideCase& k : kDivideCases) {
        set_flags(k.before);
        // op_divs16 updates its second argument in place, so each case works on a copy of the
        // dividend.
        uint32_t reg = k.dividend;
        EXPECT_EQ(op_divs16(k.divisor, reg), k.ok) << k.name;
        EXPECT_EQ(reg, k.result) << k.name;
        EXPECT_EQ(flags(), k.after) << k.name;
    }
}

struct NegxCase {
    const char* name;
    uint16_t value;
    Flags before;
    uint16_t result;
    Flags after;
};

// The result is 0 - value - X, so 1 with X set gives 0xFFFE. Z is cleared by a nonzero result and
// otherwise left as it was, which lets a multiword negate test the whole number; the first two
// cases differ only in the Z they start with. X and C both receive the borrow.
const NegxCase kNegxCases[] = {
    {"0 without X keeps Z set", 0, {0, 1, 1, 1, 1}, 0, {0, 0, 1, 0, 0}},
    {"0 without X keeps Z clear", 0, {0, 1, 0, 1, 1}, 0, {0, 0, 0, 0, 0}},
    {"0 with X", 0, {1, 0, 1, 1, 0}, 0xFFFF, {1, 1, 0, 0, 1}},
    {"0x8000 without X", 0x8000, {0, 0, 1, 0, 0}, 0x8000, {1, 1, 0, 1, 1}},
    {"1 with X", 1, {1, 1, 1, 1, 0}, 0xFFFE, {1, 1, 0, 0, 1}},
    {"0xFFFF with X", 0xFFFF, {1, 1, 1, 1, 0}, 0, {1, 0, 1, 0, 1}},
};

TEST(SupportFunctions, NegxWord) {
    for (const NegxCase& k : kNegxCases) {
        set_flags(k.before);
        EXPECT_EQ(op_negx16(k.value), k.result) << k.name;
        EXPECT_EQ(flags(), k.after) << k.name;
    }
}

// Two host pages behind entries 0x0C and 0x0D, the rest of the map unmapped.
struct TwoPages {
    // The two buffers are separate allocations, so an access crossing from 0x0CFFFF to 0x0D0000
    // cannot work by running on past the end of the first one.
    std::vector<uint8_t> low = std::vector<uint8_t>(0x10000, 0), high = std::vector<uint8_t>(0x10000, 0);
    PageTable table = {};
    TwoPages() {
        table.page[0x0C] = low.data();
        table.page[0x0D] = high.data();
        // Constructing the object installs its table for reads and writes alike. The globals keep
        // pointing into it, so it must stay alive for as long as the support functions are used.
        active_read_pages = &table;
        active_write_pages = &table;
    }
};

TEST(SupportFunctions, StackPushAndPopAreHighWordFirstAndRestoreTheStack) {
    TwoPages memory;
    // Chosen so that the pushed long straddles two pages: 0x0D0002 - 4 = 0x0CFFFE.
    active_context.a[7] = 0x0D0002;
    stack_push32(0x12345678);
    EXPECT_EQ(active_context.a[7], 0x0CFFFEu);
    EXPECT_EQ(memory.low[0xFFFE], 0x12);  // high word at S - 4, in page 0x0C
    EXPECT_EQ(memory.low[0xFFFF], 0x34);
    EXPECT_EQ(memory.high[0x0000], 0x56);  // low word at S - 2, in page 0x0D
    EXPECT_EQ(memory.high[0x0001], 0x78);
    EXPECT_EQ(stack_pop32(), 0x12345678u);
    EXPECT_EQ(active_context.a[7], 0x0D0002u);
}

TEST(SupportFunctions, LongAccessesLookUpEachHalfOnItsOwn) {
    TwoPages memory;
    memory.low[0xFFFE] = 0xAB;
    memory.low[0xFFFF] = 0xCD;
    memory.high[0] = 0x01;
    memory.high[1] = 0x02;
    EXPECT_EQ(mem_read32(0x0CFFFE), 0xABCD0102u);
    EXPECT_EQ(mem_read16(0x0CFFFF), 0xABCDu);  // bit 0 dropped
    // The write splits the same way as the read: 0x1122 goes to the end of page 0x0C and 0x3344 to
    // the start of page 0x0D.
    mem_write32(0x0CFFFE, 0x11223344);
    EXPECT_EQ(memory.low[0xFFFE], 0x11);
    EXPECT_EQ(memory.high[1], 0x44);
    mem_write16(0x2CFFFF, 0x5566);  // the 2 MB space repeats; bit 0 dropped
    EXPECT_EQ(memory.low[0xFFFE], 0x55);
    EXPECT_EQ(memory.low[0xFFFF], 0x66);
}

TEST(SupportFunctions, UnmappedHalvesGoThroughTheSlowPath) {
    auto machine = make_machine();
    std::string error;
    ASSERT_TRUE(load_selftest_rom(*machine, std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/selftest.bin", error));
    machine_reset(*machine);
    // Works on a copy, so removing the entry leaves the machine's own table intact.
    PageTable table = machine->cpus[0].write_pages;
    table.page[0x0C] = nullptr;  // shared RAM only through the bus
    active_read_pages = &table;
    active_write_pages = &table;
    running_cpu = 0;
    mem_write32(0x0CFFFE, 0xCAFEF00D);  // high half through the bus, low half unmapped ROM space
    EXPECT_EQ(machine->shared_ram[0xFFFE], 0xCA);
    EXPECT_EQ(machine->shared_ram[0xFFFF], 0xFE);
    // The low half written above was not stored: that address reads as 0xFFFF, so only 0xCAFE
    // comes back.
    EXPECT_EQ(mem_read32(0x0CFFFE), 0xCAFEFFFFu);
    // Here both halves lie in the page without an entry. The push moves A7 to 0x0C000C, which is
    // why the bytes appear at shared RAM offsets 0x0C to 0x0F.
    active_context.a[7] = 0x0C0010;
    stack_push32(0x01020304);
    EXPECT_EQ(machine->shared_ram[0x000C], 0x01);
    EXPECT_EQ(machine->shared_ram[0x000F], 0x04);
    EXPECT_EQ(stack_pop32(), 0x01020304u);
    running_cpu = -1;
}

}  // namespace
}  // namespace vornak
