// The main CPU's I/O controller (ports A-H, direction byte, identification bytes, port E's
// display and sub-CPU reset lines) and the serial ADC for wheel, gas and brake.
#include "board/bus_devices.h"

#include "board/machine.h"

namespace vornak {

namespace {

constexpr uint32_t PORT_E = 4;
constexpr uint8_t IDENTIFICATION[4] = {'K', 'O', 'L', 'T'};

uint8_t port_input(const Machine& machine, uint32_t port) {
    switch (port) {
        case 0: return machine.wheel;
        case 1: return static_cast<uint8_t>(machine.general);
        case 2: return machine.port_c_input;
        case 4: return 0x80;
        case 5: return machine.swb;
        case 6: return machine.swa;
        default: return 0;  // ports D and H
    }
}

}  // namespace

uint8_t io_read8(const Machine& machine, uint32_t address) {
    const uint32_t reg = (address >> 1) & 0xF;
    if (reg < 8) {
        return (machine.io_direction >> reg) & 1 ? machine.io_port_out[reg] : port_input(machine, reg);
    }
    if (reg < 12) return IDENTIFICATION[reg - 8];
    return (reg & 1) ? machine.io_direction : 0xFF;
}

void io_write8(Machine& machine, uint32_t address, uint8_t value) {
    const uint32_t reg = (address >> 1) & 0xF;
    if (reg < 8) {
        // Outputs latch whatever the direction byte says; it only steers reads.
        machine.io_port_out[reg] = value;
        if (reg == PORT_E) {
            machine.display = (value >> 7) & 1;
            set_cpu_reset_line(machine, CPU_SUBX, (value & 0x08) != 0);
            set_cpu_reset_line(machine, CPU_SUBY, (value & 0x04) != 0);
        }
        return;
    }
    if (reg == 13 || reg == 15) machine.io_direction = value;
}

uint8_t adc_read8(Machine& machine) {
    // Serial out, most significant bit first.
    const uint8_t bit = machine.adc_shift & 0x80;
    machine.adc_shift = static_cast<uint8_t>(machine.adc_shift << 1);
    return bit;
}

void adc_write8(Machine& machine, uint32_t address, uint8_t /*value*/) {
    if ((address & 7) < 6) {
        machine.adc_shift = 0x80;
        return;
    }
    switch (machine.io_port_out[PORT_E] & 3) {
        case 0: machine.adc_shift = machine.brake; break;
        case 1: machine.adc_shift = machine.gas; break;
        case 2: machine.adc_shift = machine.wheel; break;
        default: machine.adc_shift = 0x80; break;
    }
}

}  // namespace vornak
