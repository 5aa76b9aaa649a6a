// A small bridge over the Z80 interpreter: whole instructions per step, a 64-bit cycle counter,
// and NMI / maskable interrupt requests that stay pending until the CPU takes them.
#pragma once

#include <cstdint>

struct _z80_cpu_context;

namespace vornak {

struct Z80Bus {
    uint8_t (*read)(void* user, uint16_t address) = nullptr;
    void (*write)(void* user, uint16_t address, uint8_t value) = nullptr;
    uint8_t (*port_read)(void* user, uint16_t port) = nullptr;
    void (*port_write)(void* user, uint16_t port, uint8_t value) = nullptr;
    void* user = nullptr;
    // 256-byte pages the CPU reads or writes in place, without the callbacks above: plain memory
    // only. A null page sends the access to the callback.
    const uint8_t* read_pages[256] = {};
    uint8_t* write_pages[256] = {};
};

struct Z80State {
    Z80State();
    ~Z80State();
    Z80State(const Z80State&) = delete;
    Z80State& operator=(const Z80State&) = delete;

    _z80_cpu_context* cpu = nullptr;
    Z80Bus bus;
    uint64_t cycles = 0;
    uint8_t nmi_pending = 0;
    uint8_t irq_pending = 0;
    uint8_t irq_data = 0xFF;
};

// Interrupt acceptance costs, in cycles.
constexpr int Z80_NMI_CYCLES = 11;
constexpr int Z80_IM0_CYCLES = 11;
constexpr int Z80_IM1_CYCLES = 13;
constexpr int Z80_IM2_CYCLES = 19;

// Power-on state: registers 0, interrupts off, mode 0, nothing pending, counter 0. Keeps `bus`.
void z80core_init(Z80State& z80);
// One whole instruction (prefixes included), then a pending interrupt if it can be taken.
void z80core_step(Z80State& z80);

// What z80core_run did: the steps it ran, and whether the last one took no cycles.
struct Z80Run {
    uint64_t steps = 0;   // whole instructions run, each as z80core_step
    uint8_t stalled = 0;  // the last step left the counter where it was
};
// Steps as z80core_step, at least one and at most `max_steps`, for as long as the counter stays
// below both `until` and `due`. `due` is read again after every step, since the bus callbacks
// may move it; a step that takes no cycles ends the run.
Z80Run z80core_run(Z80State& z80, uint64_t until, const uint64_t& due, uint64_t max_steps);

void z80core_nmi(Z80State& z80);
void z80core_irq(Z80State& z80, uint8_t data);
// A memory access as the CPU makes it: through the bus's page, else its callback.
uint8_t z80core_read(Z80State& z80, uint16_t address);
void z80core_write(Z80State& z80, uint16_t address, uint8_t value);
uint16_t z80core_pc(const Z80State& z80);
uint16_t z80core_sp(const Z80State& z80);

}  // namespace vornak
