// Internal state of the kit's current CPU and the helpers every instruction handler shares.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "core68k.h"
#include "core68k_clocks.h"

namespace core68k {

// The registers (Core68kRegisters) first, so that a program's block exchange is one copy.
struct Cpu : Core68kRegisters {
    int clocks;            // clocks spent in the current core68k_execute call
    int irq_level;         // level presented on the interrupt pins
    bool nmi_edge;         // level 7 newly presented and not yet taken
    bool trace_now;        // T was set when the current instruction started
    bool attention;        // something above needs the execute loop's slow path
};

extern Cpu cpu;

// The execute loop looks at one flag per instruction; every change of what it summarises
// (trace, STOP, interrupt level or mask) recomputes it.
inline void update_attention() {
    cpu.attention = cpu.trace_owed || cpu.stopped || cpu.t || cpu.nmi_edge ||
                    cpu.irq_level > static_cast<int>(cpu.mask);
}

using Handler = void (*)(uint32_t op);
extern Handler table[65536];

// Effective-address mode numbers (mode 7 is split by its register field).
enum : int {
    M_DN = 0, M_AN = 1, M_AI = 2, M_PI = 3, M_PD = 4, M_DI = 5, M_IX = 6,
    M_AW = 7, M_AL = 8, M_PCDI = 9, M_PCIX = 10, M_IMM = 11,
};

// Sets of modes as bit masks over the mode numbers.
constexpr uint32_t EA_ALL = 0xFFF;
constexpr uint32_t EA_DATA = EA_ALL & ~(1u << M_AN);
constexpr uint32_t EA_MEMORY = EA_ALL & ~((1u << M_DN) | (1u << M_AN));
constexpr uint32_t EA_ALTERABLE = 0x1FF;
constexpr uint32_t EA_DATA_ALT = EA_ALTERABLE & ~(1u << M_AN);
constexpr uint32_t EA_MEM_ALT = EA_ALTERABLE & ~((1u << M_DN) | (1u << M_AN));
constexpr uint32_t EA_CONTROL = (1u << M_AI) | (1u << M_DI) | (1u << M_IX) | (1u << M_AW) |
                                (1u << M_AL) | (1u << M_PCDI) | (1u << M_PCIX);
constexpr uint32_t EA_CONTROL_ALT = EA_CONTROL & EA_ALTERABLE;

// Mode number of a six-bit mode/register field, or -1 when the 68000 has no such mode.
constexpr int ea_mode(uint32_t field) {
    uint32_t mode = (field >> 3) & 7;
    uint32_t reg = field & 7;
    if (mode < 7) return static_cast<int>(mode);
    return reg <= 4 ? static_cast<int>(7 + reg) : -1;
}

// Installs handlers[mode] at base | field for every EA field (the low six bits) whose mode
// number is in the allowed set.
template <typename Table>
void install_ea(uint32_t base, uint32_t allowed, const Table& handlers) {
    for (uint32_t field = 0; field < 64; ++field) {
        int m = ea_mode(field);
        if (m < 0 || !(allowed & (1u << m))) continue;
        table[base | field] = handlers[m];
    }
}

// --- sizes -----------------------------------------------------------------------------------

template <int Sz> constexpr uint32_t size_mask = Sz == 1 ? 0xFFu : Sz == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int Sz> constexpr uint32_t size_msb = Sz == 1 ? 0x80u : Sz == 2 ? 0x8000u : 0x80000000u;
template <int Sz> constexpr int size_bits = Sz * 8;

template <int Sz> inline uint32_t sign_extend(uint32_t v) {
    if constexpr (Sz == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if constexpr (Sz == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    else return v;
}

template <int Sz> inline void set_low(uint32_t& reg, uint32_t v) {
    if constexpr (Sz == 4) reg = v;
    else reg = (reg & ~size_mask<Sz>) | (v & size_mask<Sz>);
}

template <int Sz> inline void set_nz(uint32_t res) {
    cpu.n = (res >> (size_bits<Sz> - 1)) & 1;
    cpu.z = (res & size_mask<Sz>) == 0;
}

template <int Sz> inline void set_logic_flags(uint32_t res) {
    set_nz<Sz>(res);
    cpu.v = 0;
    cpu.c = 0;
}

template <int Sz> constexpr int ea_clocks(int mode) {
    return Sz == 4 ? clk::ea_l[mode] : clk::ea_bw[mode];
}

// --- memory ----------------------------------------------------------------------------------
// Word and long accesses drop bit 0 of the address: no address errors are modelled.

template <int Sz> inline uint32_t read_mem(uint32_t a) {
    if constexpr (Sz == 1) return interp_read8(a);
    else if constexpr (Sz == 2) return interp_read16(a & ~1u);
    else return interp_read32(a & ~1u);
}

template <int Sz> inline uint32_t read_pcrel(uint32_t a) {
    if constexpr (Sz == 1) return interp_read_pcrel8(a);
    else if constexpr (Sz == 2) return interp_read_pcrel16(a & ~1u);
    else return interp_read_pcrel32(a & ~1u);
}

template <int Sz> inline void write_mem(uint32_t a, uint32_t v) {
    if constexpr (Sz == 1) interp_write8(a, v & 0xFF);
    else if constexpr (Sz == 2) interp_write16(a & ~1u, v & 0xFFFF);
    else interp_write32(a & ~1u, v);
}

inline uint32_t fetch16() {
    uint32_t w = interp_read_imm16(cpu.pc & ~1u);
    cpu.pc += 2;
    return w;
}

inline uint32_t fetch32() {
    uint32_t v = interp_read_imm32(cpu.pc & ~1u);
    cpu.pc += 4;
    return v;
}

inline void push16(uint32_t v) {
    cpu.r[15] -= 2;
    write_mem<2>(cpu.r[15], v);
}

inline void push32(uint32_t v) {
    cpu.r[15] -= 4;
    write_mem<4>(cpu.r[15], v);
}

inline uint32_t pop16() {
    uint32_t v = read_mem<2>(cpu.r[15]);
    cpu.r[15] += 2;
    return v;
}

inline uint32_t pop32() {
    uint32_t v = read_mem<4>(cpu.r[15]);
    cpu.r[15] += 4;
    return v;
}

// --- effective addresses -------------------------------------------------------------------

// Brief extension word: base + index register (word or long) + 8-bit displacement.
inline uint32_t indexed(uint32_t base) {
    uint32_t ext = fetch16();
    uint32_t index = cpu.r[ext >> 12];
    if (!(ext & 0x800)) index = sign_extend<2>(index);
    return base + index + sign_extend<1>(ext);
}

// Address of a memory operand; runs the mode's side effects ((An)+, -(An)) and fetches its
// extension words. A7 moves by two for byte operands so that the stack stays word aligned.
template <int Mode, int Sz> inline uint32_t ea_address(uint32_t reg) {
    constexpr uint32_t step = Sz;
    if constexpr (Mode == M_AI) {
        return cpu.r[8 + reg];
    } else if constexpr (Mode == M_PI) {
        uint32_t a = cpu.r[8 + reg];
        cpu.r[8 + reg] += (Sz == 1 && reg == 7) ? 2 : step;
        return a;
    } else if constexpr (Mode == M_PD) {
        cpu.r[8 + reg] -= (Sz == 1 && reg == 7) ? 2 : step;
        return cpu.r[8 + reg];
    } else if constexpr (Mode == M_DI) {
        uint32_t base = cpu.r[8 + reg];
        return base + sign_extend<2>(fetch16());
    } else if constexpr (Mode == M_IX) {
        return indexed(cpu.r[8 + reg]);
    } else if constexpr (Mode == M_AW) {
        return sign_extend<2>(fetch16());
    } else if constexpr (Mode == M_AL) {
        return fetch32();
    } else if constexpr (Mode == M_PCDI) {
        uint32_t base = cpu.pc;
        return base + sign_extend<2>(fetch16());
    } else if constexpr (Mode == M_PCIX) {
        return indexed(cpu.pc);
    } else {
        return 0;
    }
}

// Reads a source operand of any mode (value masked to the size).
template <int Mode, int Sz> inline uint32_t ea_read(uint32_t reg) {
    if constexpr (Mode == M_DN) {
        return cpu.r[reg] & size_mask<Sz>;
    } else if constexpr (Mode == M_AN) {
        return cpu.r[8 + reg] & size_mask<Sz>;
    } else if constexpr (Mode == M_IMM) {
        if constexpr (Sz == 4) return fetch32();
        else return fetch16() & size_mask<Sz>;
    } else if constexpr (Mode == M_PCDI || Mode == M_PCIX) {
        return read_pcrel<Sz>(ea_address<Mode, Sz>(reg));
    } else {
        return read_mem<Sz>(ea_address<Mode, Sz>(reg));
    }
}

// A resolved destination: a data register or a memory address, for read-modify-write.
template <int Mode, int Sz> struct Operand {
    uint32_t reg;
    uint32_t addr;
    uint32_t read() const {
        if constexpr (Mode == M_DN) return cpu.r[reg] & size_mask<Sz>;
        else if constexpr (Mode == M_AN) return cpu.r[8 + reg] & size_mask<Sz>;
        else return read_mem<Sz>(addr);
    }
    void write(uint32_t v) const {
        if constexpr (Mode == M_DN) set_low<Sz>(cpu.r[reg], v);
        else if constexpr (Mode == M_AN) cpu.r[8 + reg] = v;
        else if constexpr (Mode <= M_AL) write_mem<Sz>(addr, v);
    }
};

template <int Mode, int Sz> inline Operand<Mode, Sz> ea_operand(uint32_t reg) {
    Operand<Mode, Sz> o{reg, 0};
    if constexpr (Mode != M_DN && Mode != M_AN && Mode != M_IMM) o.addr = ea_address<Mode, Sz>(reg);
    return o;
}

// --- status register and exceptions ---------------------------------------------------------

inline uint32_t get_ccr() {
    return (cpu.x << 4) | (cpu.n << 3) | (cpu.z << 2) | (cpu.v << 1) | cpu.c;
}

inline uint32_t get_sr() {
    return (cpu.t << 15) | (cpu.s << 13) | (cpu.mask << 8) | get_ccr();
}

inline void set_ccr(uint32_t v) {
    cpu.x = (v >> 4) & 1;
    cpu.n = (v >> 3) & 1;
    cpu.z = (v >> 2) & 1;
    cpu.v = (v >> 1) & 1;
    cpu.c = v & 1;
}

void set_sr(uint32_t v);

// Exception processing: stacks the return pc and SR, enters supervisor mode with T clear and
// continues at the vector's address. Adds the given clocks.
void exception(uint32_t vector, uint32_t return_pc, int clocks);

// Exceptions that stop the instruction before it runs (illegal, line A/F, privilege): the
// instruction is not traced and the stacked pc is its own address. Raised straight after the
// opcode fetch, before any extension word.
void instruction_exception(uint32_t vector);

constexpr uint32_t VEC_ILLEGAL = 4, VEC_ZERO_DIVIDE = 5, VEC_CHK = 6, VEC_TRAPV = 7,
                   VEC_PRIVILEGE = 8, VEC_TRACE = 9, VEC_LINE_A = 10, VEC_LINE_F = 11,
                   VEC_AUTOVECTOR = 24, VEC_TRAP = 32;

// Condition test for Bcc, DBcc and Scc (condition number 0-15).
inline bool condition(uint32_t cc) {
    switch (cc & 15) {
        case 0: return true;
        case 1: return false;
        case 2: return !cpu.c && !cpu.z;
        case 3: return cpu.c || cpu.z;
        case 4: return !cpu.c;
        case 5: return cpu.c;
        case 6: return !cpu.z;
        case 7: return cpu.z;
        case 8: return !cpu.v;
        case 9: return cpu.v;
        case 10: return !cpu.n;
        case 11: return cpu.n;
        case 12: return cpu.n == cpu.v;
        case 13: return cpu.n != cpu.v;
        case 14: return !cpu.z && cpu.n == cpu.v;
        default: return cpu.z || cpu.n != cpu.v;
    }
}

// Handler arrays over the twelve mode numbers (or 12 x 12 pairs for MOVE).
#define CORE68K_MODES(fn, ...)                                                                 \
    []<int... I>(std::integer_sequence<int, I...>) {                                           \
        return std::array<::core68k::Handler, sizeof...(I)>{&fn<__VA_ARGS__ __VA_OPT__(, ) I>...};           \
    }(std::make_integer_sequence<int, 12>{})

// Installers of the instruction groups, called by core68k_init.
void install_move();
void install_alu();
void install_immediate();
void install_single();
void install_shift();
void install_bit();
void install_muldiv();
void install_bcd();
void install_control();
void install_system();

}  // namespace core68k
