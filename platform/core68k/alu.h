// Flag-setting arithmetic shared by the ALU, immediate and quick instructions.
#pragma once

#include "cpu_state.h"

namespace core68k {

enum AluOp : int { ALU_ADD, ALU_SUB, ALU_AND, ALU_OR, ALU_EOR, ALU_CMP };

// d + s + carry_in; sets X N Z V C. With extend, Z is only ever cleared (ADDX).
template <int Sz, bool Extend = false> inline uint32_t add_op(uint32_t s, uint32_t d, uint32_t carry_in = 0) {
    s &= size_mask<Sz>;
    d &= size_mask<Sz>;
    uint64_t wide = uint64_t{s} + d + carry_in;
    uint32_t res = static_cast<uint32_t>(wide) & size_mask<Sz>;
    cpu.c = cpu.x = static_cast<uint32_t>(wide >> size_bits<Sz>) & 1;
    cpu.v = (((s ^ res) & (d ^ res)) >> (size_bits<Sz> - 1)) & 1;
    cpu.n = res >> (size_bits<Sz> - 1);
    if constexpr (Extend) { if (res) cpu.z = 0; } else cpu.z = res == 0;
    return res;
}

// d - s - borrow_in; sets N Z V C, and X unless this is a compare.
template <int Sz, bool SetX = true, bool Extend = false>
inline uint32_t sub_op(uint32_t s, uint32_t d, uint32_t borrow_in = 0) {
    s &= size_mask<Sz>;
    d &= size_mask<Sz>;
    uint64_t wide = uint64_t{d} - s - borrow_in;
    uint32_t res = static_cast<uint32_t>(wide) & size_mask<Sz>;
    cpu.c = static_cast<uint32_t>(wide >> size_bits<Sz>) & 1;
    if constexpr (SetX) cpu.x = cpu.c;
    cpu.v = (((s ^ d) & (res ^ d)) >> (size_bits<Sz> - 1)) & 1;
    cpu.n = res >> (size_bits<Sz> - 1);
    if constexpr (Extend) { if (res) cpu.z = 0; } else cpu.z = res == 0;
    return res;
}

// One of the two-operand operations; returns the result (a compare returns d unchanged).
template <int Op, int Sz> inline uint32_t alu(uint32_t s, uint32_t d) {
    if constexpr (Op == ALU_ADD) return add_op<Sz>(s, d);
    else if constexpr (Op == ALU_SUB) return sub_op<Sz>(s, d);
    else if constexpr (Op == ALU_CMP) { sub_op<Sz, false>(s, d); return d; }
    else {
        uint32_t res = Op == ALU_AND ? (s & d) : Op == ALU_OR ? (s | d) : (s ^ d);
        res &= size_mask<Sz>;
        set_logic_flags<Sz>(res);
        return res;
    }
}

}  // namespace core68k
