// ADD, SUB, AND, OR, EOR, CMP with a data register, the address-register forms ADDA, SUBA,
// CMPA, and the multi-precision forms ADDX, SUBX and CMPM.
#include <array>
#include <utility>

#include "alu.h"

namespace core68k {
namespace {

// Long operations with a register or immediate source take longer than the bare table time.
constexpr bool reg_or_imm(int mode) { return mode == M_DN || mode == M_AN || mode == M_IMM; }

// The source operand is read in full before the data register is touched, and alu gets the source
// first and the destination second, which matters for SUB and CMP. CMP drops the returned value,
// so what remains of it is what alu does to the flags.
template <int Op, int Sz, int Mode> void op_ea_dn(uint32_t op) {
    uint32_t s = ea_read<Mode, Sz>(op & 7);
    // Binding a reference lets the handler read the old value and store the result through the
    // same name. set_low then replaces just the low Sz bytes, so a byte ADD on 0x12345678 leaves
    // 0x123456 in place.
    uint32_t& dn = cpu.r[(op >> 9) & 7];
    uint32_t res = alu<Op, Sz>(s, dn);
    if constexpr (Op != ALU_CMP) set_low<Sz>(dn, res);
    int base;
    // Byte and word forms share one base time. Long CMP has its own, and the other long operations
    // cost differently when the source needs no memory operand read.
    if constexpr (Sz != 4) base = clk::alu_ea_dn_bw;
    else if constexpr (Op == ALU_CMP) base = clk::cmp_ea_dn_l;
    else base = reg_or_imm(Mode) ? clk::alu_ea_dn_l_reg : clk::alu_ea_dn_l;
    cpu.clocks += base + ea_clocks<Sz>(Mode);
}

// The destination goes through one ea_operand for both the read and the write. Resolving the
// address twice would step (An)+ or -(An) twice and fetch extension words again.
template <int Op, int Sz, int Mode> void op_dn_ea(uint32_t op) {
    uint32_t s = cpu.r[(op >> 9) & 7];
    auto dst = ea_operand<Mode, Sz>(op & 7);
    dst.write(alu<Op, Sz>(s, dst.read()));
    // A data-register destination is installed for EOR alone, because the other operations pass
    // EA_MEM_ALT to install_dn_ea. That is why this branch uses the EOR timings.
    if constexpr (Mode == M_DN)
        cpu.clocks += Sz == 4 ? clk::eor_dn_dn_l : clk::eor_dn_dn_bw;
    else
        cpu.clocks += (Sz == 4 ? clk::alu_dn_mem_l : clk::alu_dn_mem_bw) + ea_clocks<Sz>(Mode);
}

// Address-register destination: the source is sign-extended and no flags change (but CMPA).
template <int Op, int Sz, int Mode> void op_ea_an(uint32_t op) {
    // The read comes before the address register is used, so a postincrement of that same register
    // is already included in the sum. A word source of 0xFFFE extends to 0xFFFFFFFE, so ADDA.W
    // then lowers the register by 2.
    uint32_t s = sign_extend<Sz>(ea_read<Mode, Sz>(op & 7));
    // Address registers follow the data registers in cpu.r, so An is entry 8 + n.
    uint32_t& an = cpu.r[8 + ((op >> 9) & 7)];
    int base;
    if constexpr (Op == ALU_ADD) an += s;
    else if constexpr (Op == ALU_SUB) an -= s;
    else sub_op<4, false>(s, an);
    // CMPA has one base time for both sizes, while ADDA and SUBA are split by size and, for long,
    // by source kind.
    if constexpr (Op == ALU_CMP) base = clk::cmpa;
    else if constexpr (Sz == 2) base = clk::adda_w;
    else base = reg_or_imm(Mode) ? clk::adda_l_reg : clk::adda_l;
    cpu.clocks += base + ea_clocks<Sz>(Mode);
}

// The X flag left by the previous operation enters as carry or borrow. A multi-word sum therefore
// has to run from the least significant part upward, with nothing that changes X in between.
template <bool Sub, int Sz> void op_x_reg(uint32_t op) {
    uint32_t s = cpu.r[op & 7];
    uint32_t& d = cpu.r[(op >> 9) & 7];
    uint32_t res = Sub ? sub_op<Sz, true, true>(s, d, cpu.x) : add_op<Sz, true>(s, d, cpu.x);
    set_low<Sz>(d, res);
    cpu.clocks += Sz == 4 ? clk::addx_dn_l : clk::addx_dn_bw;
}

// The source register is decremented and read first, then the destination. If both fields name the
// same register, the operands are adjacent: with A0 = 0x1008 a long form reads its source at
// 0x1004 and its destination at 0x1000. The address is kept for the write, since asking for it
// again would decrement once more.
template <bool Sub, int Sz> void op_x_mem(uint32_t op) {
    uint32_t s = read_mem<Sz>(ea_address<M_PD, Sz>(op & 7));
    uint32_t addr = ea_address<M_PD, Sz>((op >> 9) & 7);
    uint32_t d = read_mem<Sz>(addr);
    uint32_t res = Sub ? sub_op<Sz, true, true>(s, d, cpu.x) : add_op<Sz, true>(s, d, cpu.x);
    write_mem<Sz>(addr, res);
    cpu.clocks += Sz == 4 ? clk::addx_mem_l : clk::addx_mem_bw;
}

// The source is read and its register incremented before the destination address is formed, so
// CMPM with one register in both fields compares two neighbouring operands. The difference is
// discarded and nothing is written back.
template <int Sz> void op_cmpm(uint32_t op) {
    uint32_t s = read_mem<Sz>(ea_address<M_PI, Sz>(op & 7));
    uint32_t d = read_mem<Sz>(ea_address<M_PI, Sz>((op >> 9) & 7));
    sub_op<Sz, false>(s, d);
    cpu.clocks += Sz == 4 ? clk::cmpm_l : clk::cmpm_bw;
}

// Gives the two-bit size field at bits 7-6. The remaining value, 3, marks the word
// address-register forms.
constexpr uint32_t size_code(int sz) { return sz == 1 ? 0 : sz == 2 ? 1 : 2; }

template <int Op, int Sz> void install_ea_dn(uint32_t line, uint32_t allowed) {
    static constexpr auto h = CORE68K_MODES(op_ea_dn, Op, Sz);
    // An address register cannot be a byte source, so that mode is removed whatever the caller
    // allows.
    if (Sz == 1) allowed &= ~(1u << M_AN);
    for (uint32_t reg = 0; reg < 8; ++reg)
        install_ea(line << 12 | reg << 9 | size_code(Sz) << 6, allowed, h);
}

// Adding 4 to the size code sets bit 8, which marks the Dn,<ea> direction. ADD.L D1,<ea> therefore
// starts at 0xD000 | 0x200 | 0x180 = 0xD380.
template <int Op, int Sz> void install_dn_ea(uint32_t line, uint32_t allowed) {
    static constexpr auto h = CORE68K_MODES(op_dn_ea, Op, Sz);
    for (uint32_t reg = 0; reg < 8; ++reg)
        install_ea(line << 12 | reg << 9 | (4 + size_code(Sz)) << 6, allowed, h);
}

// The three-bit field is 3 for a word source and 7 for a long one, values the data-register forms
// do not use.
template <int Op, int Sz> void install_ea_an(uint32_t line) {
    static constexpr auto h = CORE68K_MODES(op_ea_an, Op, Sz);
    for (uint32_t reg = 0; reg < 8; ++reg)
        install_ea(line << 12 | reg << 9 | (Sz == 2 ? 3u : 7u) << 6, EA_ALL, h);
}

template <int Op> void install_all_sizes(uint32_t line, uint32_t src_allowed, uint32_t dst_allowed) {
    install_ea_dn<Op, 1>(line, src_allowed);
    install_ea_dn<Op, 2>(line, src_allowed);
    install_ea_dn<Op, 4>(line, src_allowed);
    // CMP has no form that writes to memory, so the opposite direction on its line is filled with
    // EOR.
    constexpr int DstOp = Op == ALU_CMP ? ALU_EOR : Op;
    install_dn_ea<DstOp, 1>(line, dst_allowed);
    install_dn_ea<DstOp, 2>(line, dst_allowed);
    install_dn_ea<DstOp, 4>(line, dst_allowed);
}

// These opcodes sit in the Dn,<ea> half of the line at modes 0 and 1, which the memory-only mask
// leaves free. Bit 3 selects the form: 0xD101 is ADDX.B D1,D0 and 0xD109 is ADDX.B -(A1),-(A0).
template <bool Sub, int Sz> void install_x(uint32_t line) {
    for (uint32_t x = 0; x < 8; ++x)
        for (uint32_t y = 0; y < 8; ++y) {
            uint32_t op = line << 12 | x << 9 | 0x100 | size_code(Sz) << 6 | y;
            table[op] = op_x_reg<Sub, Sz>;
            table[op | 8] = op_x_mem<Sub, Sz>;
        }
}

// CMPM takes the address-register mode of the EOR opcodes, which EOR cannot use as a destination:
// 0xB101 is EOR.B D0,D1 and 0xB109 is CMPM.B (A1)+,(A0)+.
template <int Sz> void install_cmpm() {
    for (uint32_t x = 0; x < 8; ++x)
        for (uint32_t y = 0; y < 8; ++y)
            table[0xB108 | x << 9 | size_code(Sz) << 6 | y] = op_cmpm<Sz>;
}

}  // namespace

void install_alu() {
    install_all_sizes<ALU_OR>(0x8, EA_DATA, EA_MEM_ALT);
    install_all_sizes<ALU_SUB>(0x9, EA_ALL, EA_MEM_ALT);
    install_all_sizes<ALU_CMP>(0xB, EA_ALL, EA_DATA_ALT);  // Dn,<ea> on line B is EOR
    install_all_sizes<ALU_AND>(0xC, EA_DATA, EA_MEM_ALT);
    install_all_sizes<ALU_ADD>(0xD, EA_ALL, EA_MEM_ALT);
    install_ea_an<ALU_SUB, 2>(0x9);
    install_ea_an<ALU_SUB, 4>(0x9);
    install_ea_an<ALU_CMP, 2>(0xB);
    install_ea_an<ALU_CMP, 4>(0xB);
    install_ea_an<ALU_ADD, 2>(0xD);
    install_ea_an<ALU_ADD, 4>(0xD);
    install_x<true, 1>(0x9);
    install_x<true, 2>(0x9);
    install_x<true, 4>(0x9);
    install_x<false, 1>(0xD);
    install_x<false, 2>(0xD);
    install_x<false, 4>(0xD);
    install_cmpm<1>();
    install_cmpm<2>();
    install_cmpm<4>();
}

}  // namespace core68k
