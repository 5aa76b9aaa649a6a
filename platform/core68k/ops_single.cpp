// Single-operand instructions: NEGX, CLR, NEG, NOT, TST, TAS, Scc, SWAP, EXT, EXG and the
// MOVEs between a data operand and the CCR or SR.
#include <array>
#include <utility>

#include "alu.h"

namespace core68k {
namespace {

enum SingleOp : int { S_NEGX, S_CLR, S_NEG, S_NOT };

template <int Sz> constexpr int single_clocks(int mode) {
    if (mode == M_DN) return Sz == 4 ? clk::single_dn_l : clk::single_dn_bw;
    return (Sz == 4 ? clk::single_mem_l : clk::single_mem_bw) + ea_clocks<Sz>(mode);
}

template <int Op, int Sz, int Mode> void op_single(uint32_t op) {
    auto dst = ea_operand<Mode, Sz>(op & 7);
    if constexpr (Op == S_CLR) {
        dst.write(0);
        cpu.n = cpu.v = cpu.c = 0;
        cpu.z = 1;
    } else {
        uint32_t d = dst.read();
        if constexpr (Op == S_NEGX) dst.write(sub_op<Sz, true, true>(d, 0, cpu.x));
        else if constexpr (Op == S_NEG) dst.write(sub_op<Sz>(d, 0));
        else {
            uint32_t res = ~d & size_mask<Sz>;
            set_logic_flags<Sz>(res);
            dst.write(res);
        }
    }
    cpu.clocks += single_clocks<Sz>(Mode);
}

template <int Sz, int Mode> void op_tst(uint32_t op) {
    set_logic_flags<Sz>(ea_read<Mode, Sz>(op & 7));
    cpu.clocks += clk::tst + ea_clocks<Sz>(Mode);
}

template <int Mode> void op_tas(uint32_t op) {
    auto dst = ea_operand<Mode, 1>(op & 7);
    uint32_t d = dst.read();
    set_logic_flags<1>(d);
    dst.write(d | 0x80);
    cpu.clocks += Mode == M_DN ? clk::tas_dn : clk::tas_mem + ea_clocks<1>(Mode);
}

template <int Mode> void op_scc(uint32_t op) {
    bool cond = condition(op >> 8);
    auto dst = ea_operand<Mode, 1>(op & 7);
    dst.write(cond ? 0xFF : 0x00);
    if constexpr (Mode == M_DN) cpu.clocks += cond ? clk::scc_dn_true : clk::scc_dn_false;
    else cpu.clocks += clk::scc_mem + ea_clocks<1>(Mode);
}

void op_swap(uint32_t op) {
    uint32_t& d = cpu.r[op & 7];
    d = (d >> 16) | (d << 16);
    set_logic_flags<4>(d);
    cpu.clocks += clk::swap;
}

void op_ext_w(uint32_t op) {
    uint32_t& d = cpu.r[op & 7];
    set_low<2>(d, sign_extend<1>(d));
    set_logic_flags<2>(d);
    cpu.clocks += clk::ext;
}

void op_ext_l(uint32_t op) {
    uint32_t& d = cpu.r[op & 7];
    d = sign_extend<2>(d);
    set_logic_flags<4>(d);
    cpu.clocks += clk::ext;
}

// EXG: the register numbers are 0-15, so one handler serves the three forms.
template <uint32_t XBase, uint32_t YBase> void op_exg(uint32_t op) {
    uint32_t& x = cpu.r[XBase + ((op >> 9) & 7)];
    uint32_t& y = cpu.r[YBase + (op & 7)];
    uint32_t t = x;
    x = y;
    y = t;
    cpu.clocks += clk::exg;
}

template <int Mode> void op_move_from_sr(uint32_t op) {
    auto dst = ea_operand<Mode, 2>(op & 7);
    dst.write(get_sr());
    cpu.clocks += Mode == M_DN ? clk::move_from_sr_dn : clk::move_from_sr_mem + ea_clocks<2>(Mode);
}

template <int Mode> void op_move_to_ccr(uint32_t op) {
    set_ccr(ea_read<Mode, 2>(op & 7));
    cpu.clocks += clk::move_to_ccr_sr + ea_clocks<2>(Mode);
}

template <int Mode> void op_move_to_sr(uint32_t op) {
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    set_sr(ea_read<Mode, 2>(op & 7));
    cpu.clocks += clk::move_to_ccr_sr + ea_clocks<2>(Mode);
}

constexpr uint32_t size_code(int sz) { return sz == 1 ? 0 : sz == 2 ? 1 : 2; }

template <int Op, int Sz> void install_single_op(uint32_t base) {
    static constexpr auto h = CORE68K_MODES(op_single, Op, Sz);
    install_ea(base | size_code(Sz) << 6, EA_DATA_ALT, h);
}

template <int Op> void install_single_sizes(uint32_t base) {
    install_single_op<Op, 1>(base);
    install_single_op<Op, 2>(base);
    install_single_op<Op, 4>(base);
}

template <int Sz> void install_tst() {
    static constexpr auto h = CORE68K_MODES(op_tst, Sz);
    install_ea(0x4A00 | size_code(Sz) << 6, EA_DATA_ALT, h);
}

}  // namespace

void install_single() {
    install_single_sizes<S_NEGX>(0x4000);
    install_single_sizes<S_CLR>(0x4200);
    install_single_sizes<S_NEG>(0x4400);
    install_single_sizes<S_NOT>(0x4600);
    install_tst<1>();
    install_tst<2>();
    install_tst<4>();
    static constexpr auto tas = CORE68K_MODES(op_tas);
    install_ea(0x4AC0, EA_DATA_ALT, tas);
    static constexpr auto scc = CORE68K_MODES(op_scc);
    for (uint32_t cc = 0; cc < 16; ++cc) install_ea(0x50C0 | cc << 8, EA_DATA_ALT, scc);
    static constexpr auto from_sr = CORE68K_MODES(op_move_from_sr);
    install_ea(0x40C0, EA_DATA_ALT, from_sr);
    static constexpr auto to_ccr = CORE68K_MODES(op_move_to_ccr);
    install_ea(0x44C0, EA_DATA, to_ccr);
    static constexpr auto to_sr = CORE68K_MODES(op_move_to_sr);
    install_ea(0x46C0, EA_DATA, to_sr);
    for (uint32_t r = 0; r < 8; ++r) {
        table[0x4840 | r] = op_swap;
        table[0x4880 | r] = op_ext_w;
        table[0x48C0 | r] = op_ext_l;
        for (uint32_t x = 0; x < 8; ++x) {
            table[0xC140 | x << 9 | r] = op_exg<0, 0>;
            table[0xC148 | x << 9 | r] = op_exg<8, 8>;
            table[0xC188 | x << 9 | r] = op_exg<0, 8>;
        }
    }
    table[0x4AFC] = [](uint32_t) { instruction_exception(VEC_ILLEGAL); };
}

}  // namespace core68k
