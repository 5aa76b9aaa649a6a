// Small guest images for the CPU runtime, Machine and scheduler tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/cpu.h"
#include "board/machine.h"

namespace vornak::test {

inline void poke16(std::vector<uint8_t>& image, uint32_t address, uint16_t value) {
    image[address] = static_cast<uint8_t>(value >> 8);
    image[address + 1] = static_cast<uint8_t>(value);
}

inline void poke32(std::vector<uint8_t>& image, uint32_t address, uint32_t value) {
    poke16(image, address, static_cast<uint16_t>(value >> 16));
    poke16(image, address + 2, static_cast<uint16_t>(value));
}

inline uint16_t peek16(const uint8_t* bytes, uint32_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// A 68000 image with the reset vectors and autovectors 1-7 at 0x1000 + 0x100 * level.
inline std::vector<uint8_t> program_image(size_t size, uint32_t sp, uint32_t pc) {
    std::vector<uint8_t> image(size, 0);
    poke32(image, 0, sp);
    poke32(image, 4, pc);
    for (uint32_t level = 1; level <= 7; ++level) poke32(image, 0x60 + 4 * level, 0x1000 + 0x100 * level);
    return image;
}

constexpr uint32_t RESET_PC = 0x400;
constexpr uint32_t MAIN_SP = 0x1F1000;
constexpr uint32_t SUBX_SP = 0x1F9000;
constexpr uint32_t SUBY_SP = 0x1F2000;

inline uint32_t autovector_handler(uint32_t level) { return 0x1000 + 0x100 * level; }

// A machine with full-size program images for the three CPUs, all starting at RESET_PC.
inline std::unique_ptr<Machine> make_program_machine() {
    auto machine = make_machine();
    machine->main_rom = program_image(0x80000, MAIN_SP, RESET_PC);
    machine->subx_rom = program_image(0x40000, SUBX_SP, RESET_PC);
    machine->suby_rom = program_image(0x40000, SUBY_SP, RESET_PC);
    return machine;
}

// Makes CPU `cpu` live as the scheduler would, without running anything.
inline void make_live(Machine& machine, int cpu) {
    running_cpu = cpu;
    machine.active_cpu = cpu;
    active_context = machine.cpus[cpu].context;
    active_read_pages = &machine.cpus[cpu].read_pages;
    active_write_pages = &machine.cpus[cpu].write_pages;
}

inline void leave_live() {
    running_cpu = -1;
    active_read_pages = nullptr;
    active_write_pages = nullptr;
}

}  // namespace vornak::test
