// Public entry points of the kit: register access, the execute loop, interrupts and exceptions.
#include "core68k.h"

#include <limits>

#include "cpu_state.h"

namespace core68k {

Cpu cpu;
Handler table[65536];

void set_sr(uint32_t v) {
    const uint8_t s = (v >> 13) & 1;
    if (s != cpu.s) {
        uint32_t sp = cpu.r[15];
        cpu.r[15] = cpu.other_sp;
        cpu.other_sp = sp;
        cpu.s = s;
    }
    cpu.t = (v >> 15) & 1;
    cpu.mask = (v >> 8) & 7;
    set_ccr(v);
    update_attention();
}

void exception(uint32_t vector, uint32_t return_pc, int clocks) {
    uint32_t sr = get_sr();
    set_sr((sr & ~0x8000u) | 0x2000u);
    push32(return_pc);
    push16(sr);
    cpu.pc = read_mem<4>(vector * 4);
    cpu.stopped = 0;
    update_attention();
    cpu.clocks += clocks;
}

void instruction_exception(uint32_t vector) {
    cpu.trace_now = false;
    exception(vector, cpu.pc - 2, clk::exception);
}

namespace {

bool initialised = false;

void op_illegal(uint32_t) { instruction_exception(VEC_ILLEGAL); }
void op_line_a(uint32_t) { instruction_exception(VEC_LINE_A); }
void op_line_f(uint32_t) { instruction_exception(VEC_LINE_F); }

void take_interrupt() {
    // Level 7 cannot be masked; it is taken once each time the pins rise to it.
    int level = cpu.irq_level;
    cpu.nmi_edge = false;
    exception(VEC_AUTOVECTOR + static_cast<uint32_t>(level), cpu.pc, clk::interrupt);
    cpu.mask = static_cast<uint8_t>(level);
    update_attention();
}

}  // namespace
}  // namespace core68k

using namespace core68k;

void core68k_init() {
    if (initialised) return;
    for (uint32_t op = 0; op < 65536; ++op) {
        uint32_t line = op >> 12;
        table[op] = line == 0xA ? op_line_a : line == 0xF ? op_line_f : op_illegal;
    }
    install_move();
    install_alu();
    install_immediate();
    install_single();
    install_shift();
    install_bit();
    install_muldiv();
    install_bcd();
    install_control();
    install_system();
    initialised = true;
}

void core68k_select_model(int) {
    // Only the 68000 exists here; selecting it drops any exception left pending.
    cpu.trace_owed = 0;
    cpu.nmi_edge = false;
    cpu.stopped = 0;
    update_attention();
}

void core68k_set_register(Core68kRegister reg, uint32_t value) {
    if (reg >= CORE68K_D0 && reg <= CORE68K_A7) {
        cpu.r[reg] = value;
    } else if (reg == CORE68K_PC) {
        // Moving the pc elsewhere starts a new instruction stream: a trace owed to the
        // previous stream no longer applies.
        if (value != cpu.pc) cpu.trace_owed = 0;
        cpu.pc = value;
        update_attention();
    } else if (reg == CORE68K_SR) {
        set_sr(value);
    } else if (reg == CORE68K_USP) {
        (cpu.s ? cpu.other_sp : cpu.r[15]) = value;
    } else if (reg == CORE68K_ISP) {
        (cpu.s ? cpu.r[15] : cpu.other_sp) = value;
    }
}

uint32_t core68k_get_register(Core68kRegister reg) {
    if (reg >= CORE68K_D0 && reg <= CORE68K_A7) return cpu.r[reg];
    switch (reg) {
        case CORE68K_PC: return cpu.pc;
        case CORE68K_SR: return get_sr();
        case CORE68K_USP: return cpu.s ? cpu.other_sp : cpu.r[15];
        case CORE68K_ISP: return cpu.s ? cpu.r[15] : cpu.other_sp;
        default: return 0;
    }
}

void core68k_set_irq_level(int level) {
    level = level < 0 ? 0 : level > 7 ? 7 : level;
    if (level == 7 && cpu.irq_level != 7) cpu.nmi_edge = true;
    if (level != 7) cpu.nmi_edge = false;
    cpu.irq_level = level;
    update_attention();
}

int core68k_execute(int budget) {
    // The last instruction may run past the budget; keep that overshoot inside an int.
    constexpr int max_budget = std::numeric_limits<int>::max() - 4096;
    if (budget > max_budget) budget = max_budget;
    cpu.clocks = 0;
    update_attention();  // the program may have written the register block
    for (;;) {
        if (cpu.attention) {
            // Instruction boundary: a trace owed by the last instruction, then interrupts.
            if (cpu.trace_owed) {
                cpu.trace_owed = 0;
                exception(VEC_TRACE, cpu.pc, clk::exception);
            }
            if (cpu.irq_level > static_cast<int>(cpu.mask) || cpu.nmi_edge) take_interrupt();
            if (cpu.stopped) {
                // Idle until the budget is spent; interrupts are sampled again on the next call.
                int steps = budget > cpu.clocks ? (budget - cpu.clocks + clk::stopped_idle - 1) / clk::stopped_idle : 1;
                cpu.clocks += steps * clk::stopped_idle;
                break;
            }
            if (cpu.t) {
                // A traced instruction owes a trace exception unless it never ran.
                cpu.trace_now = true;
                uint32_t op = fetch16();
                table[op](op);
                if (cpu.trace_now) cpu.trace_owed = 1;
                update_attention();
                if (cpu.clocks >= budget) break;
                continue;
            }
        }
        uint32_t op = fetch16();
        table[op](op);
        if (cpu.clocks >= budget) break;
    }
    return cpu.clocks;
}

bool core68k_is_stopped() { return cpu.stopped; }

void core68k_set_stopped() {
    cpu.stopped = 1;
    update_attention();
}

void core68k_clear_stopped() {
    cpu.stopped = 0;
    update_attention();
}

Core68kRegisters& core68k_registers() { return cpu; }
