// The board chips behind the bus: each CPU's multiplier and divider, the main CPU's I/O
// controller and serial ADC, and the start-gate write filter. Only the bus calls these.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

// Multiplier and divider, 16-bit devices of one CPU.
uint16_t multiplier_read16(const Machine& machine, int32_t cpu, uint32_t address);
void multiplier_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value);
uint16_t divider_read16(const Machine& machine, int32_t cpu, uint32_t address);
void divider_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value);

// I/O controller (0x100000-0x10001F) and ADC (0x100040-0x100047) of the main CPU.
uint8_t io_read8(const Machine& machine, uint32_t address);
void io_write8(Machine& machine, uint32_t address, uint8_t value);
uint8_t adc_read8(Machine& machine);
void adc_write8(Machine& machine, uint32_t address, uint8_t value);

// The value a main-CPU byte write to shared RAM actually stores.
uint8_t start_gate_filter(const Machine& machine, uint32_t address, uint8_t value);

}  // namespace vornak
