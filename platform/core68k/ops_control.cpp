// Program control: Bcc, BRA, BSR, DBcc, JMP, JSR, LEA, PEA, RTS, RTR, LINK and UNLK.
#include <array>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

// The kind is fixed when the table is filled, so BRA and BSR never evaluate a condition at run
// time.
enum BranchKind : int { BR_ALWAYS, BR_SUBROUTINE, BR_CONDITIONAL };

// Bcc/BRA/BSR: an 8-bit displacement, or a word displacement when the byte is 0.
template <int Kind> void op_branch(uint32_t op) {
    // Displacements count from the word after the opcode. The value is saved now because fetch16
    // moves the program counter: a branch at 0x1000 with byte displacement 0x10 goes to 0x1012.
    uint32_t base = cpu.pc;
    uint32_t disp = sign_extend<1>(op);
    bool word = (op & 0xFF) == 0;
    if constexpr (Kind == BR_SUBROUTINE) {
        // The extension word is consumed before the push, so the return address points past it.
        if (word) disp = sign_extend<2>(fetch16());
        push32(cpu.pc);
        cpu.pc = base + disp;
        cpu.clocks += clk::bsr;
        return;
    }
    if (Kind == BR_ALWAYS || condition(op >> 8)) {
        if (word) disp = sign_extend<2>(fetch16());
        cpu.pc = base + disp;
        cpu.clocks += clk::bcc_taken;
    } else if (word) {
        // The displacement word is stepped over without being read.
        cpu.pc += 2;
        cpu.clocks += clk::bcc_w_not_taken;
    } else {
        cpu.clocks += clk::bcc_b_not_taken;
    }
}

// A true condition ends the loop and leaves the counter alone. Otherwise the low word is
// decremented and the branch is taken until it wraps from 0 to 0xFFFF, so a counter of 3 lets a
// loop body run 4 times. The upper word of the register is preserved.
void op_dbcc(uint32_t op) {
    uint32_t base = cpu.pc;
    uint32_t disp = sign_extend<2>(fetch16());
    if (condition(op >> 8)) {
        cpu.clocks += clk::dbcc_true;
        return;
    }
    uint32_t& d = cpu.r[op & 7];
    uint32_t count = (d - 1) & 0xFFFF;
    set_low<2>(d, count);
    if (count == 0xFFFF) {
        cpu.clocks += clk::dbcc_expired;
    } else {
        cpu.pc = base + disp;
        cpu.clocks += clk::dbcc_taken;
    }
}

template <int Mode> void op_jmp(uint32_t op) {
    cpu.pc = ea_address<Mode, 4>(op & 7);
    cpu.clocks += clk::jmp[Mode];
}

template <int Mode> void op_jsr(uint32_t op) {
    // The target is worked out before the push, which changes A7 and could otherwise shift an
    // address based on it. Any extension words are consumed by then too, so the pushed value is
    // the next instruction.
    uint32_t target = ea_address<Mode, 4>(op & 7);
    push32(cpu.pc);
    cpu.pc = target;
    cpu.clocks += clk::jsr[Mode];
}

template <int Mode> void op_lea(uint32_t op) {
    cpu.r[8 + ((op >> 9) & 7)] = ea_address<Mode, 4>(op & 7);
    cpu.clocks += clk::lea[Mode];
}

template <int Mode> void op_pea(uint32_t op) {
    push32(ea_address<Mode, 4>(op & 7));
    cpu.clocks += clk::pea[Mode];
}

void op_rts(uint32_t) {
    cpu.pc = pop32();
    cpu.clocks += clk::rts;
}

void op_rtr(uint32_t) {
    // The condition codes lie on top of the stack as a word, with the return address above them,
    // so the two pops cannot be swapped.
    set_ccr(pop16());
    cpu.pc = pop32();
    cpu.clocks += clk::rtr;
}

// With A7 = 0x2000 and displacement -8, the old An is stored at 0x1FFC, An becomes 0x1FFC and A7
// ends at 0x1FF4. A negative displacement is what reserves a frame.
void op_link(uint32_t op) {
    uint32_t& an = cpu.r[8 + (op & 7)];
    uint32_t disp = sign_extend<2>(fetch16());
    push32(an);
    an = cpu.r[15];
    cpu.r[15] += disp;
    cpu.clocks += clk::link;
}

void op_unlk(uint32_t op) {
    uint32_t& an = cpu.r[8 + (op & 7)];
    cpu.r[15] = an;
    // The register is loaded after the pop has adjusted A7, so UNLK A7 ends with the popped value.
    uint32_t v = pop32();
    an = v;
    cpu.clocks += clk::unlk;
}

}  // namespace

void install_control() {
    for (uint32_t op = 0x6000; op < 0x7000; ++op) {
        uint32_t cc = (op >> 8) & 15;
        table[op] = cc == 0 ? op_branch<BR_ALWAYS> : cc == 1 ? op_branch<BR_SUBROUTINE> : op_branch<BR_CONDITIONAL>;
    }
    // DBcc uses size code 3 with the address-register mode, which ADDQ and SUBQ never fill.
    for (uint32_t cc = 0; cc < 16; ++cc)
        for (uint32_t r = 0; r < 8; ++r) table[0x50C8 | cc << 8 | r] = op_dbcc;
    static constexpr auto jmp = CORE68K_MODES(op_jmp);
    static constexpr auto jsr = CORE68K_MODES(op_jsr);
    static constexpr auto lea = CORE68K_MODES(op_lea);
    static constexpr auto pea = CORE68K_MODES(op_pea);
    install_ea(0x4EC0, EA_CONTROL, jmp);
    install_ea(0x4E80, EA_CONTROL, jsr);
    install_ea(0x4840, EA_CONTROL, pea);
    for (uint32_t r = 0; r < 8; ++r) {
        install_ea(0x41C0 | r << 9, EA_CONTROL, lea);
        table[0x4E50 | r] = op_link;
        table[0x4E58 | r] = op_unlk;
    }
    table[0x4E75] = op_rts;
    table[0x4E77] = op_rtr;
}

}  // namespace core68k
