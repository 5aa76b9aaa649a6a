#include "audio/z80_core.h"

#include <z80ex/z80ex.h>

namespace vornak {

namespace {

Z80State& state_of(void* user) { return *static_cast<Z80State*>(user); }

Z80EX_BYTE mem_read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user) {
    return z80core_read(state_of(user), address);
}

void mem_write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user) {
    z80core_write(state_of(user), address, value);
}

Z80EX_BYTE port_read(Z80EX_CONTEXT*, Z80EX_WORD port, void* user) {
    Z80State& z = state_of(user);
    return z.bus.port_read ? z.bus.port_read(z.bus.user, port) : 0xFF;
}

void port_write(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user) {
    Z80State& z = state_of(user);
    if (z.bus.port_write) z.bus.port_write(z.bus.user, port, value);
}

// The data byte the interrupting device puts on the bus (mode 0 opcode, mode 2 vector low).
Z80EX_BYTE int_read(Z80EX_CONTEXT*, void* user) { return state_of(user).irq_data; }

// What the interpreter's NMI acceptance does: one refresh count, IFF1 off (IFF2 kept), the
// PC pushed high byte first, then 0x0066.
void take_nmi(Z80State& z) {
    z80ex_set_reg(z.cpu, regR, static_cast<Z80EX_WORD>(z80ex_get_reg(z.cpu, regR) + 1));
    z80ex_set_reg(z.cpu, regIFF1, 0);
    const uint16_t pc = z80ex_get_reg(z.cpu, regPC);
    uint16_t sp = z80ex_get_reg(z.cpu, regSP);
    sp = static_cast<uint16_t>(sp - 1);
    z80core_write(z, sp, static_cast<uint8_t>(pc >> 8));
    sp = static_cast<uint16_t>(sp - 1);
    z80core_write(z, sp, static_cast<uint8_t>(pc));
    z80ex_set_reg(z.cpu, regSP, sp);
    z80ex_set_reg(z.cpu, regPC, 0x0066);
}

// One whole instruction and the interrupt after it: z80core_step, and each step of z80core_run
// without a call of its own.
inline void step_instruction(Z80State& z80) {
    // The interpreter steps prefixes separately; finish the whole instruction.
    do {
        z80.cycles += static_cast<uint64_t>(z80ex_step(z80.cpu));
    } while (z80ex_last_op_type(z80.cpu) != 0);

    if (z80.nmi_pending) {
        // The interpreter holds an NMI back for one instruction after EI, as it does a maskable
        // interrupt; the Z80 does not, so take it here by hand (the CPU cannot be halted then).
        if (z80ex_nmi(z80.cpu) == 0) take_nmi(z80);
        z80.nmi_pending = 0;
        z80.cycles += Z80_NMI_CYCLES;
        return;
    }
    if (z80.irq_pending && z80ex_int_possible(z80.cpu)) {
        const int mode = z80ex_get_reg(z80.cpu, regIM);
        if (z80ex_int(z80.cpu) != 0) {
            z80.irq_pending = 0;
            z80.cycles += mode == 2 ? Z80_IM2_CYCLES : mode == 1 ? Z80_IM1_CYCLES : Z80_IM0_CYCLES;
        }
    }
}

}  // namespace

uint8_t z80core_read(Z80State& z80, uint16_t address) {
    if (const uint8_t* page = z80.bus.read_pages[address >> 8]) return page[address & 0xFF];
    return z80.bus.read ? z80.bus.read(z80.bus.user, address) : 0xFF;
}

void z80core_write(Z80State& z80, uint16_t address, uint8_t value) {
    if (uint8_t* page = z80.bus.write_pages[address >> 8]) {
        page[address & 0xFF] = value;
    } else if (z80.bus.write) {
        z80.bus.write(z80.bus.user, address, value);
    }
}

Z80State::Z80State()
    : cpu(z80ex_create(mem_read, this, mem_write, this, port_read, this, port_write, this, int_read, this)) {}

Z80State::~Z80State() { z80ex_destroy(cpu); }

void z80core_init(Z80State& z80) {
    z80ex_reset(z80.cpu);
    // The interpreter's reset leaves some registers at 0xFFFF; power-on here means all clear.
    static constexpr Z80_REG_T regs[] = {regAF, regBC, regDE, regHL, regAF_, regBC_, regDE_, regHL_,
                                         regIX, regIY, regPC, regSP, regI,  regR,  regR7,  regIM,
                                         regIFF1, regIFF2};
    for (Z80_REG_T r : regs) z80ex_set_reg(z80.cpu, r, 0);
    z80.cycles = 0;
    z80.nmi_pending = 0;
    z80.irq_pending = 0;
    z80.irq_data = 0xFF;
}

void z80core_step(Z80State& z80) { step_instruction(z80); }

Z80Run z80core_run(Z80State& z80, uint64_t until, const uint64_t& due, uint64_t max_steps) {
    Z80Run run;
    do {
        const uint64_t before = z80.cycles;
        step_instruction(z80);
        ++run.steps;
        if (z80.cycles == before) {
            run.stalled = 1;
            break;
        }
    } while (run.steps < max_steps && z80.cycles < until && z80.cycles < due);
    return run;
}

void z80core_nmi(Z80State& z80) { z80.nmi_pending = 1; }

void z80core_irq(Z80State& z80, uint8_t data) {
    z80.irq_pending = 1;
    z80.irq_data = data;
}

uint16_t z80core_pc(const Z80State& z80) { return z80ex_get_reg(z80.cpu, regPC); }
uint16_t z80core_sp(const Z80State& z80) { return z80ex_get_reg(z80.cpu, regSP); }

}  // namespace vornak
