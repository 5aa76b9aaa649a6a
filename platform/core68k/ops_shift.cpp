// Shifts and rotates: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL, ROR on registers and memory.
#include <array>
#include <utility>

#include "cpu_state.h"

namespace core68k {
namespace {

enum ShiftKind : int { SH_AS, SH_LS, SH_ROX, SH_RO };

// Shifts v (already masked to the size) by n (0-63); sets the flags the 68000 defines.
template <int Kind, bool Left, int Sz> inline uint32_t shift(uint32_t v, uint32_t n) {
    constexpr uint32_t bits = size_bits<Sz>;
    constexpr uint32_t mask = size_mask<Sz>;
    uint32_t res = v;
    cpu.v = 0;
    if constexpr (Kind == SH_ROX) {
        uint32_t k = n % (bits + 1);
        uint64_t w = (uint64_t{cpu.x} << bits) | v;
        constexpr uint64_t wmask = (uint64_t{1} << (bits + 1)) - 1;
        if (k) {
            w = Left ? ((w << k) | (w >> (bits + 1 - k))) : ((w >> k) | (w << (bits + 1 - k)));
            w &= wmask;
        }
        res = static_cast<uint32_t>(w) & mask;
        cpu.x = static_cast<uint32_t>(w >> bits) & 1;
        cpu.c = cpu.x;
    } else if (n == 0) {
        cpu.c = 0;
    } else if constexpr (Kind == SH_RO) {
        uint32_t k = n % bits;
        if (k) res = Left ? ((v << k) | (v >> (bits - k))) & mask : ((v >> k) | (v << (bits - k))) & mask;
        cpu.c = Left ? res & 1 : (res >> (bits - 1)) & 1;
    } else if constexpr (Left) {
        uint64_t w = n <= bits ? uint64_t{v} << n : 0;
        res = static_cast<uint32_t>(w) & mask;
        cpu.c = cpu.x = static_cast<uint32_t>(w >> bits) & 1;
        if constexpr (Kind == SH_AS) {
            // V: the sign bit changed at some point, i.e. the top n+1 bits were not all equal.
            if (n >= bits) {
                cpu.v = v != 0;
            } else {
                uint32_t top = mask & ~static_cast<uint32_t>(uint64_t{mask} >> (n + 1));
                uint32_t t = v & top;
                cpu.v = t != 0 && t != top;
            }
        }
    } else {
        bool negative = Kind == SH_AS && (v & size_msb<Sz>);
        if (n >= bits) {
            // Everything shifted out: ASR leaves the sign everywhere, LSR keeps the top bit
            // as the last one out only for a count of exactly the size.
            res = negative ? mask : 0;
            cpu.c = cpu.x = n == bits || Kind == SH_AS ? (v >> (bits - 1)) & 1 : 0;
        } else {
            cpu.c = cpu.x = (v >> (n - 1)) & 1;
            res = v >> n;
            if (negative) res |= mask & ~(mask >> n);
        }
    }
    cpu.n = (res >> (bits - 1)) & 1;
    cpu.z = res == 0;
    return res;
}

template <int Kind, bool Left, int Sz, bool CountInRegister> void op_shift_reg(uint32_t op) {
    uint32_t count = (op >> 9) & 7;
    if constexpr (CountInRegister) count = cpu.r[count] & 63;
    else if (count == 0) count = 8;
    uint32_t& d = cpu.r[op & 7];
    set_low<Sz>(d, shift<Kind, Left, Sz>(d & size_mask<Sz>, count));
    cpu.clocks += (Sz == 4 ? clk::shift_dn_l : clk::shift_dn_bw) + clk::shift_per_count * static_cast<int>(count);
}

template <int Kind, bool Left, int Mode> void op_shift_mem(uint32_t op) {
    auto dst = ea_operand<Mode, 2>(op & 7);
    dst.write(shift<Kind, Left, 2>(dst.read(), 1));
    cpu.clocks += clk::shift_mem + ea_clocks<2>(Mode);
}

template <int Kind, bool Left, int Sz> void install_reg(uint32_t size_code) {
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t r = 0; r < 8; ++r) {
            uint32_t op = 0xE000 | c << 9 | (Left ? 0x100u : 0u) | size_code << 6 | uint32_t{Kind} << 3 | r;
            table[op] = op_shift_reg<Kind, Left, Sz, false>;
            table[op | 0x20] = op_shift_reg<Kind, Left, Sz, true>;
        }
}

template <int Kind, bool Left> void install_kind() {
    install_reg<Kind, Left, 1>(0);
    install_reg<Kind, Left, 2>(1);
    install_reg<Kind, Left, 4>(2);
    static constexpr auto mem = CORE68K_MODES(op_shift_mem, Kind, Left);
    install_ea(0xE0C0 | uint32_t{Kind} << 9 | (Left ? 0x100u : 0u), EA_MEM_ALT, mem);
}

}  // namespace

void install_shift() {
    install_kind<SH_AS, false>();
    install_kind<SH_AS, true>();
    install_kind<SH_LS, false>();
    install_kind<SH_LS, true>();
    install_kind<SH_ROX, false>();
    install_kind<SH_ROX, true>();
    install_kind<SH_RO, false>();
    install_kind<SH_RO, true>();
}

}  // namespace core68k
