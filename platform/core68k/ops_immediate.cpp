// Immediate-operand instructions: ORI, ANDI, SUBI, ADDI, EORI, CMPI, ADDQ, SUBQ and the
// immediate forms that change the CCR or the SR.
#include <array>
#include <utility>

#include "alu.h"

namespace core68k {
namespace {

// The immediate sits directly after the opcode, so it is fetched before the destination's
// extension words. A byte immediate still takes a whole word, of which the mask keeps the low
// byte.
template <int Op, int Sz, int Mode> void op_imm(uint32_t op) {
    uint32_t imm = Sz == 4 ? fetch32() : fetch16() & size_mask<Sz>;
    auto dst = ea_operand<Mode, Sz>(op & 7);
    uint32_t res = alu<Op, Sz>(imm, dst.read());
    // CMPI stops after the flags, leaving the destination unwritten.
    if constexpr (Op != ALU_CMP) dst.write(res);
    if constexpr (Mode == M_DN) {
        if constexpr (Op == ALU_CMP) cpu.clocks += Sz == 4 ? clk::cmpi_dn_l : clk::cmpi_dn_bw;
        else cpu.clocks += Sz == 4 ? clk::imm_dn_l : clk::imm_dn_bw;
    } else {
        if constexpr (Op == ALU_CMP)
            cpu.clocks += (Sz == 4 ? clk::cmpi_mem_l : clk::cmpi_mem_bw) + ea_clocks<Sz>(Mode);
        else
            cpu.clocks += (Sz == 4 ? clk::imm_mem_l : clk::imm_mem_bw) + ea_clocks<Sz>(Mode);
    }
}

template <bool Sub, int Sz, int Mode> void op_quick(uint32_t op) {
    uint32_t q = (op >> 9) & 7;
    // The three-bit field cannot hold 8, so 0 stands for it and the range is 1 to 8.
    if (q == 0) q = 8;
    if constexpr (Mode == M_AN) {
        // The whole address register changes and no flag does.
        uint32_t& an = cpu.r[8 + (op & 7)];
        an = Sub ? an - q : an + q;
        cpu.clocks += clk::quick_an;
    } else {
        // One operand object serves the read and the write, so a postincrement or predecrement
        // happens once.
        auto dst = ea_operand<Mode, Sz>(op & 7);
        uint32_t d = dst.read();
        dst.write(Sub ? sub_op<Sz>(q, d) : add_op<Sz>(q, d));
        if constexpr (Mode == M_DN) cpu.clocks += Sz == 4 ? clk::quick_dn_l : clk::quick_dn_bw;
        else cpu.clocks += (Sz == 4 ? clk::quick_mem_l : clk::quick_mem_bw) + ea_clocks<Sz>(Mode);
    }
}

// Anything other than OR or AND falls through to exclusive or; the installer uses it with EOR
// alone.
template <int Op> uint32_t combine(uint32_t a, uint32_t b) {
    return Op == ALU_OR ? (a | b) : Op == ALU_AND ? (a & b) : (a ^ b);
}

template <int Op> void op_to_ccr(uint32_t) {
    uint32_t imm = fetch16();
    // The mask keeps the five condition-code bits X, N, Z, V and C, so the rest of the immediate
    // word has no effect.
    set_ccr(combine<Op>(get_ccr(), imm & 0x1F));
    cpu.clocks += clk::ccr_sr_imm;
}

template <int Op> void op_to_sr(uint32_t) {
    // The privilege test comes before the fetch, so in user mode the immediate is not consumed and
    // the status register stays unchanged.
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    uint32_t imm = fetch16();
    // The whole word takes part here, so ANDI can clear the supervisor bit and leave the following
    // code in user mode.
    set_sr(combine<Op>(get_sr(), imm));
    cpu.clocks += clk::ccr_sr_imm;
}

constexpr uint32_t size_code(int sz) { return sz == 1 ? 0 : sz == 2 ? 1 : 2; }

template <int Op, int Sz> void install_imm(uint32_t base) {
    static constexpr auto h = CORE68K_MODES(op_imm, Op, Sz);
    // The base carries the operation and the size goes into bits 7-6, so ADDI.W starts at 0x0600 |
    // 0x40 = 0x0640.
    install_ea(base | size_code(Sz) << 6, EA_DATA_ALT, h);
}

template <int Op> void install_imm_sizes(uint32_t base) {
    install_imm<Op, 1>(base);
    install_imm<Op, 2>(base);
    install_imm<Op, 4>(base);
}

template <bool Sub, int Sz> void install_quick() {
    static constexpr auto h = CORE68K_MODES(op_quick, Sub, Sz);
    // Byte operations on an address register do not exist. Word ones do, and op_quick changes all
    // 32 bits for them.
    uint32_t allowed = Sz == 1 ? EA_DATA_ALT : EA_ALTERABLE;
    // Bit 8 selects SUBQ and the raw count field is stored as is, so q = 0 installs the count of
    // 8: SUBQ.L #8,D0 is 0x5180.
    for (uint32_t q = 0; q < 8; ++q)
        install_ea(0x5000 | q << 9 | (Sub ? 0x100u : 0u) | size_code(Sz) << 6, allowed, h);
}

}  // namespace

void install_immediate() {
    install_imm_sizes<ALU_OR>(0x0000);
    install_imm_sizes<ALU_AND>(0x0200);
    install_imm_sizes<ALU_SUB>(0x0400);
    install_imm_sizes<ALU_ADD>(0x0600);
    install_imm_sizes<ALU_EOR>(0x0A00);
    install_imm_sizes<ALU_CMP>(0x0C00);
    install_quick<false, 1>();
    install_quick<false, 2>();
    install_quick<false, 4>();
    install_quick<true, 1>();
    install_quick<true, 2>();
    install_quick<true, 4>();
    // These opcodes use the immediate-mode encoding 0x3C as destination, which EA_DATA_ALT
    // excludes from the ordinary forms. The byte size means CCR and the word size, 0x40 higher,
    // means SR.
    table[0x003C] = op_to_ccr<ALU_OR>;
    table[0x023C] = op_to_ccr<ALU_AND>;
    table[0x0A3C] = op_to_ccr<ALU_EOR>;
    table[0x007C] = op_to_sr<ALU_OR>;
    table[0x027C] = op_to_sr<ALU_AND>;
    table[0x0A7C] = op_to_sr<ALU_EOR>;
}

}  // namespace core68k
