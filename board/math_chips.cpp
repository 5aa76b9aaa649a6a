// Each CPU's multiplier (two signed operands, 32-bit product) and divider (32 by 16 bits,
// signed or unsigned, with saturation and zero-divide status).
#include "board/bus_devices.h"

#include "board/machine.h"

namespace vornak {

namespace {

// Emulates the arithmetic registers that each CPU has to itself. The multiplier keeps only its
// operands and forms the product when it is read, while the divider works when a write has address
// bit 4 set and leaves its results for later reads. Both dividend words and the divisor must
// therefore be in place by that write, whose own value is stored first.
constexpr uint16_t DIV_ZERO = 0x4000;
constexpr uint16_t DIV_SATURATED = 0x8000;

void divide_signed(uint16_t* regs) {
    regs[6] = 0;
    // 64-bit arithmetic: -2^31 / -1 would trap as a 32-bit host division.
    const int64_t dividend = static_cast<int32_t>(static_cast<uint32_t>(regs[0]) << 16 | regs[1]);
    const int64_t divisor = static_cast<int16_t>(regs[2]);
    // With a zero divisor the dividend itself stands in as quotient: 5 / 0 gives 5 with status
    // 0x4000, and 100000 / 0 gives 32767 with 0xC000.
    int64_t quotient = dividend;
    uint16_t overflow_status = DIV_SATURATED;
    if (divisor != 0) {
        quotient = dividend / divisor;
    } else {
        regs[6] = DIV_ZERO;
        overflow_status = DIV_ZERO | DIV_SATURATED;
    }
    if (quotient < -32768) {
        regs[6] = overflow_status;
        quotient = -32768;
    } else if (quotient > 32767) {
        regs[6] = overflow_status;
        quotient = 32767;
    }
    regs[4] = static_cast<uint16_t>(quotient);
    // Low word of the remainder, taken against the quotient as clamped: -7 / 2 gives -3 and
    // 0xFFFF.
    regs[5] = static_cast<uint16_t>(regs[1] - divisor * quotient);
}

// The full 32-bit quotient fills both result words and no remainder is kept: 0x30000 / 2 gives 1
// and 0x8000.
void divide_unsigned(uint16_t* regs) {
    regs[6] = 0;
    const uint32_t dividend = static_cast<uint32_t>(regs[0]) << 16 | regs[1];
    const uint32_t divisor = regs[2];
    uint32_t quotient = dividend;
    if (divisor != 0) {
        quotient = dividend / divisor;
    } else {
        regs[6] = DIV_ZERO;
    }
    regs[4] = static_cast<uint16_t>(quotient >> 16);
    regs[5] = static_cast<uint16_t>(quotient);
}

}  // namespace

uint16_t multiplier_read16(const Machine& machine, int32_t cpu, uint32_t address) {
    const int16_t* operands = machine.mul_regs[cpu];
    if ((address & 4) == 0) return static_cast<uint16_t>(operands[(address >> 1) & 1]);
    // Cannot overflow: the largest product is -32768 * -32768 = 0x40000000.
    const int32_t product = int32_t{operands[0]} * int32_t{operands[1]};
    const uint32_t bits = static_cast<uint32_t>(product);
    return static_cast<uint16_t>(((address >> 1) & 3) == 2 ? bits >> 16 : bits);
}

void multiplier_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value) {
    machine.mul_regs[cpu][(address >> 1) & 1] = static_cast<int16_t>(value);
}

uint16_t divider_read16(const Machine& machine, int32_t cpu, uint32_t address) {
    const uint32_t reg = (address >> 1) & 7;
    return reg == 7 ? 0xFFFF : machine.div_regs[cpu][reg];
}

void divider_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value) {
    uint16_t* regs = machine.div_regs[cpu];
    // Offset 0x14 stores the divisor and starts a signed division, 0x1C an unsigned one; offset
    // 0x16 stores nothing but still starts one.
    const uint32_t reg = (address >> 1) & 3;
    if (reg != 3) regs[reg] = value;
    if ((address & 0x10) == 0) return;
    if (address & 0x08) {
        divide_unsigned(regs);
    } else {
        divide_signed(regs);
    }
}

}  // namespace vornak
