// Traps and system control: TRAP, TRAPV, CHK, RTE, STOP, RESET, NOP, MOVE USP and MOVEM.
#include <array>
#include <bit>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

void op_trap(uint32_t op) { exception(VEC_TRAP + (op & 15), cpu.pc, clk::exception); }

void op_trapv(uint32_t) {
    if (cpu.v) exception(VEC_TRAPV, cpu.pc, clk::exception);
    else cpu.clocks += clk::trapv_no_trap;
}

template <int Mode> void op_chk(uint32_t op) {
    int32_t bound = static_cast<int16_t>(ea_read<Mode, 2>(op & 7));
    int32_t value = static_cast<int16_t>(cpu.r[(op >> 9) & 7]);
    cpu.z = value == 0;
    cpu.v = 0;
    cpu.c = 0;
    if (value > bound || value < 0) {
        cpu.n = value < 0;
        // The bound test comes first and takes the shorter path; a negative register whose
        // difference from a positive bound overflows 16 bits also leaves through that path.
        bool above = value > bound || value - bound < -32768;
        int clocks = above ? clk::chk_trap_above : clk::chk_trap_below;
        exception(VEC_CHK, cpu.pc, clocks + ea_clocks<2>(Mode));
        return;
    }
    cpu.n = 0;
    cpu.clocks += clk::chk_no_trap + ea_clocks<2>(Mode);
}

void op_rte(uint32_t) {
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    uint32_t sr = pop16();
    cpu.pc = pop32();
    set_sr(sr);
    cpu.clocks += clk::rte;
}

void op_stop(uint32_t) {
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    set_sr(fetch16());
    cpu.stopped = true;
    update_attention();
    cpu.clocks += clk::stop;
}

void op_reset(uint32_t) {
    // Pulses the reset line for external devices; the kit has none to reset.
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    cpu.clocks += clk::reset;
}

void op_nop(uint32_t) { cpu.clocks += clk::nop; }

template <bool ToUsp> void op_move_usp(uint32_t op) {
    if (!cpu.s) return instruction_exception(VEC_PRIVILEGE);
    uint32_t& an = cpu.r[8 + (op & 7)];
    if constexpr (ToUsp) cpu.other_sp = an;
    else an = cpu.other_sp;
    cpu.clocks += clk::move_usp;
}

// MOVEM registers to memory. In -(An) mode the mask runs from A7 (bit 0) down to D0 and the
// register written for An itself is its value before the instruction.
template <int Sz, int Mode> void op_movem_to_mem(uint32_t op) {
    uint32_t mask = fetch16();
    int count = std::popcount(mask);
    if constexpr (Mode == M_PD) {
        uint32_t& an = cpu.r[8 + (op & 7)];
        uint32_t addr = an;
        for (int i = 0; i < 16; ++i)
            if (mask & (1u << i)) {
                addr -= Sz;
                write_mem<Sz>(addr, cpu.r[15 - i]);
            }
        an = addr;
    } else {
        uint32_t addr = ea_address<Mode, Sz>(op & 7);
        for (int i = 0; i < 16; ++i)
            if (mask & (1u << i)) {
                write_mem<Sz>(addr, cpu.r[i]);
                addr += Sz;
            }
    }
    cpu.clocks += clk::movem_to_mem[Mode] + count * (Sz == 4 ? clk::movem_per_reg_l : clk::movem_per_reg_w);
}

// MOVEM memory to registers; words are sign-extended to the whole register.
template <int Sz, int Mode> void op_movem_to_reg(uint32_t op) {
    uint32_t mask = fetch16();
    int count = std::popcount(mask);
    uint32_t addr = Mode == M_PI ? cpu.r[8 + (op & 7)] : ea_address<Mode, Sz>(op & 7);
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i)) {
            uint32_t v = Mode == M_PCDI || Mode == M_PCIX ? read_pcrel<Sz>(addr) : read_mem<Sz>(addr);
            cpu.r[i] = sign_extend<Sz>(v);
            addr += Sz;
        }
    if constexpr (Mode == M_PI) cpu.r[8 + (op & 7)] = addr;
    cpu.clocks += clk::movem_to_reg[Mode] + count * (Sz == 4 ? clk::movem_per_reg_l : clk::movem_per_reg_w);
}

}  // namespace

void install_system() {
    for (uint32_t n = 0; n < 16; ++n) table[0x4E40 | n] = op_trap;
    table[0x4E76] = op_trapv;
    table[0x4E73] = op_rte;
    table[0x4E72] = op_stop;
    table[0x4E70] = op_reset;
    table[0x4E71] = op_nop;
    static constexpr auto chk = CORE68K_MODES(op_chk);
    static constexpr auto mw_mem = CORE68K_MODES(op_movem_to_mem, 2);
    static constexpr auto ml_mem = CORE68K_MODES(op_movem_to_mem, 4);
    static constexpr auto mw_reg = CORE68K_MODES(op_movem_to_reg, 2);
    static constexpr auto ml_reg = CORE68K_MODES(op_movem_to_reg, 4);
    for (uint32_t r = 0; r < 8; ++r) {
        install_ea(0x4180 | r << 9, EA_DATA, chk);
        table[0x4E60 | r] = op_move_usp<true>;
        table[0x4E68 | r] = op_move_usp<false>;
    }
    install_ea(0x4880, EA_CONTROL_ALT | (1u << M_PD), mw_mem);
    install_ea(0x48C0, EA_CONTROL_ALT | (1u << M_PD), ml_mem);
    install_ea(0x4C80, EA_CONTROL | (1u << M_PI), mw_reg);
    install_ea(0x4CC0, EA_CONTROL | (1u << M_PI), ml_reg);
}

}  // namespace core68k
