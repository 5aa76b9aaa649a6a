// The three CPUs' memory maps: every access that misses the page tables, and every
// interpreted access, lands here.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

// Diagnostic taps, switched on from the command line.
extern uint8_t tap_ff0e;
extern uint8_t bsp_tap;

uint8_t bus_read8(Machine& machine, int32_t cpu, uint32_t address);
uint16_t bus_read16(Machine& machine, int32_t cpu, uint32_t address);
void bus_write8(Machine& machine, int32_t cpu, uint32_t address, uint8_t value);
void bus_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value);

// Returns whether a start press (or release) reaches the game.
bool gate_start_button(Machine& machine, bool pressed);

}  // namespace vornak
