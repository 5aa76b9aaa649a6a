// The bridge to the 68000 interpreter kit: the live context goes into the kit before every
// step and comes back after it, and every access the kit makes goes through the bus.
#include "board/bus.h"
#include "board/cpu.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "platform/core68k/core68k.h"

namespace vornak {

uint8_t interp_ready = 0;
int32_t interp_notices[CPU_COUNT] = {};

// Once per process; every machine reset asks again.
void interp_init() {
    if (interp_ready) return;
    core68k_init();
    core68k_select_model(1);
    interp_ready = 1;
}

void interp_step() {
    if (!interp_ready) interp_init();
    CpuContext& c = active_context;

    // SR first, so that A7 lands in the stack pointer that S selects.
    core68k_set_register(CORE68K_SR, pack_sr(c));
    for (int i = 0; i < 8; ++i) core68k_set_register(static_cast<Core68kRegister>(CORE68K_D0 + i), c.d[i]);
    for (int i = 0; i < 8; ++i) core68k_set_register(static_cast<Core68kRegister>(CORE68K_A0 + i), c.a[i]);
    core68k_set_register(c.s ? CORE68K_USP : CORE68K_ISP, c.inactive_sp);
    core68k_set_register(CORE68K_PC, c.pc);
    // The kit keeps one owed trace; it belongs to the CPU whose traced instruction owes it.
    core68k_set_trace_owed(c.trace_owed != 0);
    if (c.stopped) {
        core68k_set_stopped();
    } else {
        core68k_clear_stopped();
    }

    // Interrupts are the scheduler's business, never the kit's.
    core68k_set_irq_level(0);
    c.cycles += core68k_execute(1);

    const uint32_t sr = core68k_get_register(CORE68K_SR);
    c.t = (sr >> 15) & 1;
    c.s = (sr >> 13) & 1;
    c.ipl = (sr >> 8) & 7;
    c.x = (sr >> 4) & 1;
    c.n = (sr >> 3) & 1;
    c.z = (sr >> 2) & 1;
    c.v = (sr >> 1) & 1;
    c.c = sr & 1;
    for (int i = 0; i < 8; ++i) c.d[i] = core68k_get_register(static_cast<Core68kRegister>(CORE68K_D0 + i));
    for (int i = 0; i < 8; ++i) c.a[i] = core68k_get_register(static_cast<Core68kRegister>(CORE68K_A0 + i));
    c.inactive_sp = core68k_get_register(c.s ? CORE68K_USP : CORE68K_ISP);
    c.pc = core68k_get_register(CORE68K_PC);
    c.stopped = core68k_is_stopped() ? 1 : 0;
    c.trace_owed = core68k_is_trace_owed() ? 1 : 0;
}

namespace {

uint8_t read8(uint32_t address) {
    return current_machine ? bus_read8(*current_machine, running_cpu, address) : 0xFF;
}

uint16_t read16(uint32_t address) {
    return current_machine ? bus_read16(*current_machine, running_cpu, address) : 0xFFFF;
}

uint32_t read32(uint32_t address) {
    const uint32_t high = read16(address);
    return high << 16 | read16(address + 2);
}

void write8(uint32_t address, uint32_t value) {
    if (current_machine) bus_write8(*current_machine, running_cpu, address, static_cast<uint8_t>(value));
}

void write16(uint32_t address, uint32_t value) {
    if (current_machine) bus_write16(*current_machine, running_cpu, address, static_cast<uint16_t>(value));
}

}  // namespace

}  // namespace vornak

// The kit's memory callbacks. They never use the page tables, so every interpreted access
// reaches the bus and its taps.
uint8_t interp_read8(uint32_t address) { return vornak::read8(address); }
uint8_t interp_read_pcrel8(uint32_t address) { return vornak::read8(address); }
uint16_t interp_read16(uint32_t address) { return vornak::read16(address); }
uint16_t interp_read_imm16(uint32_t address) { return vornak::read16(address); }
uint16_t interp_read_pcrel16(uint32_t address) { return vornak::read16(address); }
uint32_t interp_read32(uint32_t address) { return vornak::read32(address); }
uint32_t interp_read_imm32(uint32_t address) { return vornak::read32(address); }
uint32_t interp_read_pcrel32(uint32_t address) { return vornak::read32(address); }
void interp_write8(uint32_t address, uint32_t value) { vornak::write8(address, value); }
void interp_write16(uint32_t address, uint32_t value) { vornak::write16(address, value); }
void interp_write32(uint32_t address, uint32_t value) {
    vornak::write16(address, value >> 16);
    vornak::write16(address + 2, value);
}
