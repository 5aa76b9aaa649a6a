// MOVE, MOVEA and MOVEQ.
#include <array>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

// The source is read completely before the destination address is formed. This matches the order
// of their extension words and lets register steps accumulate: MOVE.W (A0)+,(A0)+ writes two bytes
// above where it read.
template <int Sz, int Src, int Dst> void op_move(uint32_t op) {
    uint32_t v = ea_read<Src, Sz>(op & 7);
    uint32_t reg = (op >> 9) & 7;
    if constexpr (Dst == M_DN) {
        set_low<Sz>(cpu.r[reg], v);
    } else {
        write_mem<Sz>(ea_address<Dst, Sz>(reg), v);
    }
    set_logic_flags<Sz>(v);
    cpu.clocks += clk::move_base + ea_clocks<Sz>(Src) +
                  (Sz == 4 ? clk::move_dst_l[Dst] : clk::move_dst_bw[Dst]);
}

// The whole address register is replaced, a word source being sign-extended, and the flags are
// left alone.
template <int Sz, int Src> void op_movea(uint32_t op) {
    uint32_t v = ea_read<Src, Sz>(op & 7);
    cpu.r[8 + ((op >> 9) & 7)] = sign_extend<Sz>(v);
    cpu.clocks += clk::movea_base + ea_clocks<Sz>(Src);
}

void op_moveq(uint32_t op) {
    // The data is the low byte of the opcode itself, so 0x70FF loads 0xFFFFFFFF into D0.
    uint32_t v = sign_extend<1>(op);
    cpu.r[(op >> 9) & 7] = v;
    set_logic_flags<4>(v);
    cpu.clocks += clk::moveq;
}

// Every (source, destination) pair of one size; destination modes stop at abs.L.
template <int Sz> constexpr auto move_handlers() {
    return []<int... I>(std::integer_sequence<int, I...>) {
        // Entries are laid out as source * 9 + destination, so index 21 is source mode 2 with
        // destination mode 3. The lookup in install_size must use the same formula.
        return std::array<Handler, sizeof...(I)>{&op_move<Sz, I / 9, I % 9>...};
    }(std::make_integer_sequence<int, 12 * 9>{});
}

// MOVE has its own size encoding, 1 for byte, 3 for word and 2 for long, so the code is passed in
// separately from Sz.
template <int Sz> void install_size(uint32_t size_code) {
    static constexpr auto moves = move_handlers<Sz>();
    static constexpr auto moveas = CORE68K_MODES(op_movea, Sz);
    uint32_t src_allowed = Sz == 1 ? EA_DATA : EA_ALL;
    for (uint32_t dst_field = 0; dst_field < 64; ++dst_field) {
        // The destination field is stored register first, then mode.
        uint32_t dst_mode = dst_field & 7, dst_reg = dst_field >> 3;
        // ea_mode expects the mode above the register, so the two halves are swapped back here. A
        // negative result marks an encoding with no mode.
        int dm = ea_mode(dst_mode << 3 | dst_reg);
        if (dm < 0 || !(EA_ALTERABLE & (1u << dm))) continue;
        if (dm == M_AN && Sz == 1) continue;
        for (uint32_t src = 0; src < 64; ++src) {
            int sm = ea_mode(src);
            if (sm < 0 || !(src_allowed & (1u << sm))) continue;
            uint32_t op = size_code << 12 | dst_reg << 9 | dst_mode << 6 | src;
            // An address-register destination goes to MOVEA, indexed by source alone. The matching
            // entries in moves are generated but never installed.
            table[op] = dm == M_AN ? moveas[sm] : moves[sm * 9 + dm];
        }
    }
}

}  // namespace

void install_move() {
    install_size<1>(1);
    install_size<2>(3);
    install_size<4>(2);
    // MOVEQ requires bit 8 to be clear, so opcodes with it set keep whatever the table already
    // holds.
    for (uint32_t op = 0x7000; op < 0x8000; ++op)
        if (!(op & 0x100)) table[op] = op_moveq;
}

}  // namespace core68k
