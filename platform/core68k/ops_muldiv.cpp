// MULU, MULS, DIVU and DIVS (word operands, long results), with data-dependent timing.
#include <array>
#include <bit>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

template <bool Signed, int Mode> void op_mul(uint32_t op) {
    uint32_t src = ea_read<Mode, 2>(op & 7);
    uint32_t& d = cpu.r[(op >> 9) & 7];
    uint32_t res;
    int counted;
    if constexpr (Signed) {
        res = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(src)) *
                                    static_cast<int32_t>(static_cast<int16_t>(d)));
        counted = std::popcount(((src << 1) ^ src) & 0xFFFF);
    } else {
        res = src * (d & 0xFFFF);
        counted = std::popcount(src);
    }
    d = res;
    set_logic_flags<4>(res);
    cpu.clocks += clk::mul_base + clk::mul_per_bit * counted + ea_clocks<2>(Mode);
}

// Clocks of an unsigned division that does not overflow: the 68000 runs 15 shift-and-subtract
// steps whose cost depends on the carry out of each shift and on whether it subtracts.
int divu_clocks(uint32_t dividend, uint32_t divisor) {
    int clocks = clk::divu_base;
    uint32_t hdivisor = divisor << 16;
    for (int i = 0; i < 15; ++i) {
        bool carry = dividend & 0x80000000u;
        dividend <<= 1;
        if (carry) {
            dividend -= hdivisor;
        } else {
            clocks += clk::divu_step;
            if (dividend >= hdivisor) {
                dividend -= hdivisor;
                clocks -= clk::divu_step_subtract;
            }
        }
    }
    return clocks;
}

template <int Mode> void op_divu(uint32_t op) {
    uint32_t divisor = ea_read<Mode, 2>(op & 7);
    uint32_t& d = cpu.r[(op >> 9) & 7];
    if (divisor == 0) {
        // As for DIVS: registers and flags are left as they were.
        exception(VEC_ZERO_DIVIDE, cpu.pc, clk::div_zero + ea_clocks<2>(Mode));
        return;
    }
    uint32_t quotient = d / divisor;
    if (quotient > 0xFFFF) {
        // The register keeps its value; the flags are those the 68000 leaves behind.
        cpu.v = 1;
        cpu.n = 1;
        cpu.z = 0;
        cpu.c = 0;
        cpu.clocks += clk::divu_overflow + ea_clocks<2>(Mode);
        return;
    }
    cpu.clocks += divu_clocks(d, divisor) + ea_clocks<2>(Mode);
    uint32_t remainder = d % divisor;
    d = remainder << 16 | quotient;
    set_logic_flags<2>(quotient);
}

int divs_clocks(int32_t dividend, int16_t divisor, uint32_t abs_quotient) {
    int clocks = clk::divs_base + (dividend < 0 ? clk::divs_negative_dividend : 0);
    if (divisor >= 0) clocks += dividend >= 0 ? -clk::divs_sign_adjust : clk::divs_sign_adjust;
    for (int bit = 15; bit >= 1; --bit)
        if (!(abs_quotient & (1u << bit))) clocks += clk::divs_per_zero_bit;
    return clocks;
}

template <int Mode> void op_divs(uint32_t op) {
    uint32_t divisor_word = ea_read<Mode, 2>(op & 7);
    uint32_t& d = cpu.r[(op >> 9) & 7];
    if (divisor_word == 0) {
        // Registers and flags are left as they were.
        exception(VEC_ZERO_DIVIDE, cpu.pc, clk::div_zero + ea_clocks<2>(Mode));
        return;
    }
    int32_t dividend = static_cast<int32_t>(d);
    int16_t divisor = static_cast<int16_t>(divisor_word);
    uint32_t abs_dividend = dividend < 0 ? 0u - d : d;
    uint32_t abs_divisor = divisor < 0 ? static_cast<uint32_t>(-divisor) : static_cast<uint32_t>(divisor);
    int negative = dividend < 0 ? clk::divs_negative_dividend : 0;
    if (d == 0x80000000u && divisor == -1) {
        // The one quotient (2^31) that host division cannot form: defined as 0 with Z set.
        d = 0;
        cpu.n = cpu.v = cpu.c = 0;
        cpu.z = 1;
        cpu.clocks += clk::divs_overflow + negative + ea_clocks<2>(Mode);
        return;
    }
    if ((abs_dividend >> 16) >= abs_divisor) {
        cpu.v = 1;
        cpu.clocks += clk::divs_overflow + negative + ea_clocks<2>(Mode);
        return;
    }
    int32_t quotient = dividend / divisor;
    int32_t remainder = dividend % divisor;
    uint32_t abs_quotient = abs_dividend / abs_divisor;
    cpu.clocks += divs_clocks(dividend, divisor, abs_quotient) + ea_clocks<2>(Mode);
    if (quotient < -32768 || quotient > 32767) {
        cpu.v = 1;
        return;
    }
    d = (static_cast<uint32_t>(remainder) & 0xFFFF) << 16 | (static_cast<uint32_t>(quotient) & 0xFFFF);
    set_logic_flags<2>(static_cast<uint32_t>(quotient));
}

}  // namespace

void install_muldiv() {
    static constexpr auto mulu = CORE68K_MODES(op_mul, false);
    static constexpr auto muls = CORE68K_MODES(op_mul, true);
    static constexpr auto divu = CORE68K_MODES(op_divu);
    static constexpr auto divs = CORE68K_MODES(op_divs);
    for (uint32_t r = 0; r < 8; ++r) {
        install_ea(0xC0C0 | r << 9, EA_DATA, mulu);
        install_ea(0xC1C0 | r << 9, EA_DATA, muls);
        install_ea(0x80C0 | r << 9, EA_DATA, divu);
        install_ea(0x81C0 | r << 9, EA_DATA, divs);
    }
}

}  // namespace core68k
