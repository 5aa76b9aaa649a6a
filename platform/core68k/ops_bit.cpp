// Single-bit instructions BTST, BCHG, BCLR, BSET (bit number in a register or immediate),
// and MOVEP, which shares their opcode space.
#include <array>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

// The values are the operation field at bits 7-6 of the opcode, as install_op shifts them straight
// into place. Reordering them would install the wrong handlers.
enum BitOp : int { B_TST, B_CHG, B_CLR, B_SET };

// Z reflects the bit before it changes and no other flag is touched. Testing bit 2 of 0x04 gives Z
// = 0, even when BCLR then clears it. The caller must reduce the bit number to the operand width
// first.
template <int Op> inline uint32_t apply(uint32_t v, uint32_t bit) {
    cpu.z = ((v >> bit) & 1) ^ 1;
    if constexpr (Op == B_CHG) return v ^ (1u << bit);
    else if constexpr (Op == B_CLR) return v & ~(1u << bit);
    else if constexpr (Op == B_SET) return v | (1u << bit);
    else return v;
}

// Imm: the bit number is an immediate word rather than a data register.
template <int Op, bool Imm, int Mode> void op_bit(uint32_t op) {
    // The immediate bit number follows the opcode directly, so it must be fetched before the
    // effective address consumes its own extension words.
    uint32_t bit = Imm ? fetch16() : cpu.r[(op >> 9) & 7];
    if constexpr (Mode == M_DN) {
        // The bit number wraps at 32 for a register and at 8 for memory, where operands are bytes:
        // 41 means bit 9 of a data register but bit 1 of a memory byte.
        bit &= 31;
        uint32_t& d = cpu.r[op & 7];
        d = apply<Op>(d, bit);
        // Changing a bit in the upper word takes extra time. BTST leaves this out.
        int high = bit >= 16 ? clk::bit_dn_high : 0;
        if constexpr (Op == B_TST) cpu.clocks += Imm ? clk::btst_dn_imm : clk::btst_dn_dyn;
        else if constexpr (Op == B_CLR) cpu.clocks += (Imm ? clk::bclr_dn_imm : clk::bclr_dn_dyn) + high;
        else cpu.clocks += (Imm ? clk::bchg_dn_imm : clk::bchg_dn_dyn) + high;
    } else {
        bit &= 7;
        if constexpr (Op == B_TST) {
            apply<Op>(ea_read<Mode, 1>(op & 7), bit);
            if constexpr (Mode == M_IMM) cpu.clocks += clk::btst_imm_dyn;
            else cpu.clocks += (Imm ? clk::btst_mem_imm : clk::btst_mem_dyn) + ea_clocks<1>(Mode);
        } else {
            auto dst = ea_operand<Mode, 1>(op & 7);
            dst.write(apply<Op>(dst.read(), bit));
            cpu.clocks += (Imm ? clk::bchg_mem_imm : clk::bchg_mem_dyn) + ea_clocks<1>(Mode);
        }
    }
}

// MOVEP: bytes at every other address, high byte first.
template <bool ToMemory, bool Long> void op_movep(uint32_t op) {
    uint32_t addr = cpu.r[8 + (op & 7)] + sign_extend<2>(fetch16());
    uint32_t& d = cpu.r[(op >> 9) & 7];
    constexpr int count = Long ? 4 : 2;
    if constexpr (ToMemory) {
        // A long transfer of 0x11223344 to 0x1000 puts 0x11 at 0x1000, 0x22 at 0x1002, 0x33 at
        // 0x1004 and 0x44 at 0x1006, leaving the bytes between alone.
        for (int i = count - 1; i >= 0; --i, addr += 2) interp_write8(addr, (d >> (8 * i)) & 0xFF);
    } else {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, addr += 2) v = v << 8 | interp_read8(addr);
        // The word form keeps the upper half of the data register.
        if constexpr (Long) d = v;
        else set_low<2>(d, v);
    }
    cpu.clocks += Long ? clk::movep_l : clk::movep_w;
}

template <int Op> void install_op() {
    static constexpr auto dyn = CORE68K_MODES(op_bit, Op, false);
    static constexpr auto imm = CORE68K_MODES(op_bit, Op, true);
    // BTST writes nothing, so it also accepts operands that cannot be altered. Its
    // immediate-number form still excludes an immediate operand.
    uint32_t dyn_allowed = Op == B_TST ? EA_DATA : EA_DATA_ALT;
    uint32_t imm_allowed = Op == B_TST ? EA_DATA & ~(1u << M_IMM) : EA_DATA_ALT;
    for (uint32_t r = 0; r < 8; ++r) install_ea(0x0100 | r << 9 | uint32_t{Op} << 6, dyn_allowed, dyn);
    install_ea(0x0800 | uint32_t{Op} << 6, imm_allowed, imm);
}

}  // namespace

void install_bit() {
    install_op<B_TST>();
    install_op<B_CHG>();
    install_op<B_CLR>();
    install_op<B_SET>();
    for (uint32_t d = 0; d < 8; ++d)
        for (uint32_t a = 0; a < 8; ++a) {
            // MOVEP occupies the address-register mode of the register-numbered bit opcodes, which
            // the masks in install_op leave free.
            uint32_t op = 0x0108 | d << 9 | a;
            table[op | 0x000] = op_movep<false, false>;
            table[op | 0x040] = op_movep<false, true>;
            table[op | 0x080] = op_movep<true, false>;
            table[op | 0x0C0] = op_movep<true, true>;
        }
}

}  // namespace core68k
