// The start gate: outside a race, with credits, the first start press is held back until its
// release arms the gate; only the next press reaches the game.
#include "board/bus.h"
#include "board/bus_devices.h"
#include "board/guest_ram.h"
#include "board/machine.h"

namespace vornak {

namespace {

constexpr uint32_t START_FLAGS = 0x0CEFF0;
constexpr uint16_t FIRST_RACE_MODE = 8;

}  // namespace

// Only bus writes pass through this filter. While the main CPU has a shared-RAM page (always,
// unless the shared-RAM tap is on), its translated writes store straight into the page and
// bypass it. Kept so deliberately: only interpreted and unmapped writes are filtered.
uint8_t start_gate_filter(const Machine& machine, uint32_t address, uint8_t value) {
    if (address == START_FLAGS && (value & 0x08) && machine.start_gate == 1 && machine.armed == 0 &&
        guest_mode(machine) < FIRST_RACE_MODE) {
        return static_cast<uint8_t>(value & ~0x08);
    }
    return value;
}

bool gate_start_button(Machine& machine, bool pressed) {
    if (pressed) {
        machine.start_seen = 1;
        if (machine.start_gate == 0) {
            machine.pending = 0;
            return true;
        }
        if (machine.armed || guest_mode(machine) >= FIRST_RACE_MODE || machine.shared_ram[GUEST_CREDITS] == 0) {
            return !machine.pending;
        }
        machine.pending = 1;
        return false;
    }
    if (machine.start_gate == 0) {
        machine.pending = 0;
        return false;
    }
    if (machine.pending == 1) {
        machine.armed = 1;
        machine.pending = 0;
    }
    return false;
}

}  // namespace vornak
