// A Machine with small, recognisable ROM images for the bus and chip tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/bus.h"
#include "board/cpu.h"
#include "board/machine.h"

namespace vornak::test {

constexpr uint32_t SUBX_RESET_PC = 0x000400;
constexpr uint32_t SUBY_RESET_PC = 0x000600;

// Byte i is i * 7 + salt cut to 8 bits, so with salt 0x11 byte 0x10 is 0x70 + 0x11 = 0x81. Past
// the vector, different salts give the CPUs different bytes at the same address.
inline std::vector<uint8_t> rom_image(size_t size, uint8_t salt, uint32_t reset_sp, uint32_t reset_pc) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(i * 7 + salt);
    // The vector is big-endian: four bytes of stack pointer, then the start address with a zero
    // top byte, so only its low 24 bits are kept.
    const uint8_t vector[8] = {uint8_t(reset_sp >> 24), uint8_t(reset_sp >> 16), uint8_t(reset_sp >> 8),
                               uint8_t(reset_sp),       0,
                               uint8_t(reset_pc >> 16), uint8_t(reset_pc >> 8), uint8_t(reset_pc)};
    for (size_t i = 0; i < 8 && i < size; ++i) rom[i] = vector[i];
    return rom;
}

class BusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        machine = make_machine();
        // Each image ends at 0x1FF, which the tests for reads past a ROM rely on.
        machine->main_rom = rom_image(0x200, 0x11, 0x001FFF00, 0x000100);
        machine->subx_rom = rom_image(0x200, 0x22, 0x001FFF00, SUBX_RESET_PC);
        machine->suby_rom = rom_image(0x200, 0x33, 0x001FFF00, SUBY_RESET_PC);
    }
    void TearDown() override {
        // The taps are globals outside the Machine, so one left on would print in later tests.
        tap_ff0e = 0;
        bsp_tap = 0;
    }

    Machine& m() { return *machine; }
    uint8_t read8(int32_t cpu, uint32_t address) { return bus_read8(*machine, cpu, address); }
    uint16_t read16(int32_t cpu, uint32_t address) { return bus_read16(*machine, cpu, address); }
    void write8(int32_t cpu, uint32_t address, uint8_t value) { bus_write8(*machine, cpu, address, value); }
    void write16(int32_t cpu, uint32_t address, uint16_t value) { bus_write16(*machine, cpu, address, value); }

    std::unique_ptr<Machine> machine;
};

}  // namespace vornak::test
