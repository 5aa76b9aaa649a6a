// The bridge to the 68000 interpreter kit: the live context goes into the kit before every
// step and comes back after it (one register block each way), and every access the kit
// makes goes through the bus.
#include <cstddef>
#include <cstring>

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

// The kit's register block has the layout of the context's first fields, so the exchange is
// one copy each way.
static_assert(offsetof(CpuContext, d) == offsetof(Core68kRegisters, r));
static_assert(offsetof(CpuContext, a) == offsetof(Core68kRegisters, r) + 32);
static_assert(offsetof(CpuContext, inactive_sp) == offsetof(Core68kRegisters, other_sp));
static_assert(offsetof(CpuContext, pc) == offsetof(Core68kRegisters, pc));
static_assert(offsetof(CpuContext, x) == offsetof(Core68kRegisters, x));
static_assert(offsetof(CpuContext, n) == offsetof(Core68kRegisters, n));
static_assert(offsetof(CpuContext, z) == offsetof(Core68kRegisters, z));
static_assert(offsetof(CpuContext, v) == offsetof(Core68kRegisters, v));
static_assert(offsetof(CpuContext, c) == offsetof(Core68kRegisters, c));
static_assert(offsetof(CpuContext, s) == offsetof(Core68kRegisters, s));
static_assert(offsetof(CpuContext, t) == offsetof(Core68kRegisters, t));
static_assert(offsetof(CpuContext, ipl) == offsetof(Core68kRegisters, mask));
static_assert(offsetof(CpuContext, stopped) == offsetof(Core68kRegisters, stopped));
static_assert(offsetof(CpuContext, trace_owed) == offsetof(Core68kRegisters, trace_owed));
constexpr size_t KIT_REGISTER_BYTES = offsetof(CpuContext, trace_owed) + 1;

void interp_step() {
    if (!interp_ready) interp_init();
    CpuContext& c = active_context;
    Core68kRegisters& kit = core68k_registers();

    // Registers, flags, the STOP state and an owed trace go into the kit as they stand.
    std::memcpy(&kit, &c, KIT_REGISTER_BYTES);

    // Interrupts are the scheduler's business, never the kit's.
    core68k_set_irq_level(0);
    const int clocks = core68k_execute(1);

    std::memcpy(&c, &kit, KIT_REGISTER_BYTES);
    c.cycles += clocks;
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
