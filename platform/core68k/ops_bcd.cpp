// Packed-decimal arithmetic: ABCD, SBCD and NBCD. Beyond the documented X, C and Z, the
// N and V flags follow what the 68000's decimal adjust actually produces.
#include <array>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

// dst + src + X in decimal.
uint32_t bcd_add(uint32_t src, uint32_t dst) {
    uint32_t sum = src + dst + cpu.x;
    // Binary carries out of each digit, and digits that came out above 9.
    uint32_t carries = ((src & dst) | (~sum & src) | (~sum & dst)) & 0x88;
    uint32_t decimal = (((sum + 0x66) ^ sum) & 0x110) >> 1;
    uint32_t adjust_bits = carries | decimal;
    uint32_t correction = adjust_bits - (adjust_bits >> 2);
    uint32_t res = sum + correction;
    cpu.x = cpu.c = ((carries | (sum & ~res)) >> 7) & 1;
    cpu.v = ((~sum & res) >> 7) & 1;
    res &= 0xFF;
    cpu.n = res >> 7;
    if (res) cpu.z = 0;
    return res;
}

// dst - src - X in decimal.
uint32_t bcd_sub(uint32_t src, uint32_t dst) {
    uint32_t diff = dst - src - cpu.x;
    uint32_t borrows = ((~dst & src) | (diff & ~dst) | (diff & src)) & 0x88;
    uint32_t correction = borrows - (borrows >> 2);
    uint32_t res = diff - correction;
    cpu.x = cpu.c = ((borrows | (~diff & res)) >> 7) & 1;
    cpu.v = ((diff & ~res) >> 7) & 1;
    res &= 0xFF;
    cpu.n = res >> 7;
    if (res) cpu.z = 0;
    return res;
}

template <bool Sub> void op_bcd_reg(uint32_t op) {
    uint32_t s = cpu.r[op & 7] & 0xFF;
    uint32_t& d = cpu.r[(op >> 9) & 7];
    set_low<1>(d, Sub ? bcd_sub(s, d & 0xFF) : bcd_add(s, d & 0xFF));
    cpu.clocks += clk::bcd_dn;
}

template <bool Sub> void op_bcd_mem(uint32_t op) {
    uint32_t s = read_mem<1>(ea_address<M_PD, 1>(op & 7));
    uint32_t addr = ea_address<M_PD, 1>((op >> 9) & 7);
    uint32_t d = read_mem<1>(addr);
    write_mem<1>(addr, Sub ? bcd_sub(s, d) : bcd_add(s, d));
    cpu.clocks += clk::bcd_mem;
}

template <int Mode> void op_nbcd(uint32_t op) {
    auto dst = ea_operand<Mode, 1>(op & 7);
    dst.write(bcd_sub(dst.read(), 0));
    cpu.clocks += Mode == M_DN ? clk::nbcd_dn : clk::nbcd_mem + ea_clocks<1>(Mode);
}

}  // namespace

void install_bcd() {
    for (uint32_t x = 0; x < 8; ++x)
        for (uint32_t y = 0; y < 8; ++y) {
            table[0xC100 | x << 9 | y] = op_bcd_reg<false>;
            table[0xC108 | x << 9 | y] = op_bcd_mem<false>;
            table[0x8100 | x << 9 | y] = op_bcd_reg<true>;
            table[0x8108 | x << 9 | y] = op_bcd_mem<true>;
        }
    static constexpr auto nbcd = CORE68K_MODES(op_nbcd);
    install_ea(0x4800, EA_DATA_ALT, nbcd);
}

}  // namespace core68k
