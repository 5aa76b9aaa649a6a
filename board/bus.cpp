// The memory maps of the three CPUs. Decoding is a fixed chain of range tests per CPU; the
// devices shared by all three come first.
#include "board/bus.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "board/sound_latch_port.h"
#include "board/bus_devices.h"
#include "board/cpu.h"
#include "board/machine.h"

namespace vornak {

// Routes each CPU's byte and word accesses to chips, RAM, ROM or the palette. The four bus_
// entries cut the address to 21 bits, turn away a bad CPU number, test the multiplier, divider and
// shared RAM, and leave the remaining addresses to the read_ or write_ helper of that CPU. Word
// accesses to the multiplier, divider and palette are handled whole; other words are split into
// two byte accesses, high byte first. Palette writes of either size end in store_palette, which
// keeps the normal and darkened colours in step.
uint8_t tap_ff0e = 0;
uint8_t bsp_tap = 0;

namespace {

constexpr uint32_t UNMAPPED_LIMIT = 200;
// Counts the unmapped reads logged by read_suby. It is not reset here, so the limit of 200 lines
// covers the whole process, not one frame.
uint32_t unmapped_read_lines = 0;

constexpr uint32_t TAPPED_SHARED_BYTE = 0x0CFF0E;
// Distance in entries from a colour to its darkened copy. Guest indices run from 0 to 0x1FFF, so
// the copies fill 0x2000 to 0x3FFF without overlap.
constexpr uint32_t PALETTE_SHADOW = 0x2000;

bool in_range(uint32_t address, uint32_t first, uint32_t last) {
    return address >= first && address <= last;
}

bool is_multiplier(uint32_t address) { return in_range(address, 0x080000, 0x081FFF); }
bool is_divider(uint32_t address) { return in_range(address, 0x084000, 0x085FFF); }
bool is_shared(uint32_t address) { return in_range(address, 0x0C0000, 0x0CFFFF); }
bool is_palette(int32_t cpu, uint32_t address) {
    return cpu == CPU_SUBY && in_range(address, 0x190000, 0x193FFF);
}

// The last resort of read_main and read_subx: an address that no range test claimed is taken as a
// ROM offset, and one past the image reads as 0xFF.
uint8_t rom_byte(const std::vector<uint8_t>& rom, uint32_t address) {
    return address < rom.size() ? rom[address] : 0xFF;
}

// A byte of a 16-bit register: the high byte at the even address, the low at the odd one.
uint8_t register_byte(uint16_t word, uint32_t address) {
    return static_cast<uint8_t>((address & 1) ? word : word >> 8);
}

long long frame_of(const Machine& machine) { return static_cast<long long>(machine.frame); }
long long line_of(const Machine& machine) { return static_cast<long long>(machine.line); }

// The mask drops bit 0, so both bytes of a word give the same entry: 0x193FFE and 0x193FFF both
// give 0x1FFF.
uint32_t palette_index(uint32_t address) { return (address & 0x3FFE) / 2; }

// The colour with each 5-bit channel halved, in the palette word's own layout.
uint16_t shadowed_colour(uint16_t colour) {
    uint16_t out = 0;
    for (int channel = 0; channel < 3; ++channel) {
        // A channel's upper four bits sit in its nibble and its lowest bit at 12 + channel. For
        // 0x100F, channel 0 is 31, its half is 15, and that repacks as 0x1007. Bit 15 belongs to
        // no channel and comes out as 0.
        const uint32_t c5 = ((colour >> (4 * channel)) & 0xF) << 1 | ((colour >> (12 + channel)) & 1);
        const uint32_t half = c5 >> 1;
        out = static_cast<uint16_t>(out | (half >> 1) << (4 * channel) | (half & 1) << (12 + channel));
    }
    return out;
}

// Shadowed pixels index the upper half of the palette, which the guest never writes, so every
// palette write keeps the darkened copy up to date.
void store_palette(Machine& machine, uint32_t index, uint16_t colour) {
    machine.palette_ram[index] = colour;
    machine.palette_ram[index + PALETTE_SHADOW] = shadowed_colour(colour);
}

uint8_t read_main(Machine& machine, uint32_t address) {
    if (in_range(address, 0x100000, 0x10001F)) return io_read8(machine, address);
    if (in_range(address, 0x100040, 0x100047)) return adc_read8(machine);
    if (address == 0x082001) return machine.sound_latch;
    // The window is 64 KB and aligned to 64 KB, so masking alone gives the RAM offset.
    if (in_range(address, 0x1F0000, 0x1FFFFF)) return machine.main_ram[address & 0xFFFF];
    return rom_byte(machine.main_rom, address);
}

uint8_t read_subx(Machine& machine, uint32_t address) {
    if (in_range(address, 0x180000, 0x18FFFF)) return machine.ysprite_ram[address & 0xFFFF];
    // This window starts in the middle of a 64 KB page, so the base is subtracted; a 0xFFFF mask
    // would turn 0x1F8000 into offset 0x8000 instead of 0.
    if (in_range(address, 0x1F8000, 0x1FFFFF)) return machine.subx_ram[address - 0x1F8000];
    return rom_byte(machine.subx_rom, address);
}

// Exchanges the first and second 0x400 bytes in place, so the byte at offset 0x010 moves to 0x410
// and the reverse. read_suby addresses the same array directly, so the guest sees the exchange at
// once.
void swap_rotation_halves(Machine& machine) {
    uint8_t* ram = machine.rotation_ram;
    std::swap_ranges(ram, ram + 0x400, ram + 0x400);
}

uint8_t read_suby(Machine& machine, uint32_t address) {
    if (in_range(address, 0x180000, 0x1807FF)) return machine.rotation_ram[address & 0x7FF];
    if (in_range(address, 0x188000, 0x188FFF)) return machine.bsprite_ram[address & 0xFFF];
    if (in_range(address, 0x190000, 0x193FFF)) {
        return register_byte(machine.palette_ram[palette_index(address)], address);
    }
    if (in_range(address, 0x198000, 0x199FFF)) {
        // The read is a trigger, not a data access: it changes rotation RAM and returns a
        // constant. Writes to this range have no branch in write_suby and do nothing.
        swap_rotation_halves(machine);
        return 0xFF;
    }
    if (in_range(address, 0x1F0000, 0x1FFFFF)) return machine.suby_ram[address & 0xFFFF];
    // The ROM bound is tested here instead of through rom_byte so that a miss can be logged while
    // bsp_tap is on. The value returned is 0xFF with or without the tap.
    if (address >= machine.suby_rom.size()) {
        if (bsp_tap && unmapped_read_lines < UNMAPPED_LIMIT) {
            ++unmapped_read_lines;
            std::fprintf(stderr, "[rd?] f%lld line%lld pc %06X r %06X\n", frame_of(machine), line_of(machine),
                         active_context.pc, address);
        }
        return 0xFF;
    }
    return machine.suby_rom[address];
}

// An address that matches no branch, ROM included, is dropped silently; the same holds in
// write_subx and write_suby.
void write_main(Machine& machine, uint32_t address, uint8_t value) {
    if (in_range(address, 0x100000, 0x10001F)) {
        io_write8(machine, address, value);
    } else if (in_range(address, 0x100040, 0x100047)) {
        adc_write8(machine, address, value);
    } else if (address == 0x082001) {
        sound_latch_write(machine, value);
    } else if (in_range(address, 0x1F0000, 0x1FFFFF)) {
        machine.main_ram[address & 0xFFFF] = value;
    }
}

void write_subx(Machine& machine, uint32_t address, uint8_t value) {
    if (in_range(address, 0x180000, 0x18FFFF)) {
        machine.ysprite_ram[address & 0xFFFF] = value;
    } else if (in_range(address, 0x1F8000, 0x1FFFFF)) {
        machine.subx_ram[address - 0x1F8000] = value;
    }
}

void write_suby(Machine& machine, uint32_t address, uint8_t value) {
    if (in_range(address, 0x180000, 0x1807FF)) {
        machine.rotation_ram[address & 0x7FF] = value;
    } else if (in_range(address, 0x188000, 0x188FFF)) {
        machine.bsprite_ram[address & 0xFFF] = value;
    } else if (in_range(address, 0x190000, 0x193FFF)) {
        const uint32_t index = palette_index(address);
        const uint16_t old = machine.palette_ram[index];
        // A byte write is merged with the other half of the stored word: 0xAB written to the even
        // address of 0x1234 gives 0xAB34. The whole word is needed because the darkened copy is
        // computed from all 16 bits.
        const uint16_t colour = (address & 1) ? static_cast<uint16_t>((old & 0xFF00) | value)
                                              : static_cast<uint16_t>((old & 0x00FF) | value << 8);
        store_palette(machine, index, colour);
    } else if (in_range(address, 0x1F0000, 0x1FFFFF)) {
        machine.suby_ram[address & 0xFFFF] = value;
    }
}

// Called from bus_write16 before the store, so the log shows whole words and leaves out byte
// writes. The first range is wider than the RAM behind it: writes from 0x189000 up are logged but
// stored nowhere.
void tap_suby_word_write(const Machine& machine, uint32_t address, uint16_t value) {
    if (in_range(address, 0x188000, 0x18FFFF)) {
        std::fprintf(stderr, "[bsp] f%lld line%lld pc %06X w %06X = %04X\n", frame_of(machine), line_of(machine),
                     active_context.pc, address, value);
    } else if (in_range(address, 0x1F8600, 0x1F8CFF)) {
        std::fprintf(stderr, "[stg] f%lld line%lld pc %06X w %06X = %04X\n", frame_of(machine), line_of(machine),
                     active_context.pc, address, value);
    }
}

// Needed because running_cpu starts at -1 and the switches below send every number other than main
// and subx to suby.
bool valid_cpu(int32_t cpu) { return cpu >= CPU_MAIN && cpu <= CPU_SUBY; }

}  // namespace

uint8_t bus_read8(Machine& machine, int32_t cpu, uint32_t address) {
    // Masking comes before any range test, so upper address bits are ignored: 0xFF0C0000 reaches
    // shared RAM at 0x0C0000.
    address &= GUEST_ADDRESS_MASK;
    if (!valid_cpu(cpu)) return 0xFF;
    // The device is read as a full word at the even address even for one byte; register_byte then
    // picks the half.
    if (is_multiplier(address)) return register_byte(multiplier_read16(machine, cpu, address & ~1u), address);
    if (is_divider(address)) return register_byte(divider_read16(machine, cpu, address & ~1u), address);
    if (is_shared(address)) {
        const uint8_t value = machine.shared_ram[address & 0xFFFF];
        if (tap_ff0e && address == TAPPED_SHARED_BYTE) {
            std::fprintf(stderr, "[ff0e] f%lld line%lld r c%d pc %06X = %02X\n", frame_of(machine), line_of(machine),
                         cpu, active_context.pc, value);
        }
        return value;
    }
    switch (cpu) {
        case CPU_MAIN: return read_main(machine, address);
        case CPU_SUBX: return read_subx(machine, address);
        default: return read_suby(machine, address);
    }
}

uint16_t bus_read16(Machine& machine, int32_t cpu, uint32_t address) {
    // Clearing bit 0 as well makes an odd address read the word that contains it, and keeps
    // address + 1 inside that word.
    address &= GUEST_ADDRESS_MASK & ~1u;
    if (!valid_cpu(cpu)) return 0xFFFF;
    if (is_multiplier(address)) return multiplier_read16(machine, cpu, address);
    if (is_divider(address)) return divider_read16(machine, cpu, address);
    if (is_palette(cpu, address)) return machine.palette_ram[palette_index(address)];
    // The two halves can come from different places: a main-CPU word at 0x082000 takes its high
    // byte from ROM and its low byte from the sound latch.
    const uint8_t high = bus_read8(machine, cpu, address);
    const uint8_t low = bus_read8(machine, cpu, address + 1);
    return static_cast<uint16_t>(high << 8 | low);
}

void bus_write8(Machine& machine, int32_t cpu, uint32_t address, uint8_t value) {
    address &= GUEST_ADDRESS_MASK;
    if (!valid_cpu(cpu)) return;
    // The multiplier and divider take word writes only.
    if (is_multiplier(address) || is_divider(address)) return;
    if (is_shared(address)) {
        // The filter runs before the store and the tap, so both see the filtered value. Main-CPU
        // word writes pass through here too, one byte at a time.
        if (cpu == CPU_MAIN) value = start_gate_filter(machine, address, value);
        // Held by reference so that the tap can print the old content before it is replaced.
        uint8_t& cell = machine.shared_ram[address & 0xFFFF];
        if (tap_ff0e && address == TAPPED_SHARED_BYTE) {
            std::fprintf(stderr, "[ff0e] f%lld line%lld w c%d pc %06X: %02X -> %02X\n", frame_of(machine),
                         line_of(machine), cpu, active_context.pc, cell, value);
        }
        cell = value;
        return;
    }
    switch (cpu) {
        case CPU_MAIN: write_main(machine, address, value); break;
        case CPU_SUBX: write_subx(machine, address, value); break;
        default: write_suby(machine, address, value); break;
    }
}

void bus_write16(Machine& machine, int32_t cpu, uint32_t address, uint16_t value) {
    address &= GUEST_ADDRESS_MASK & ~1u;
    if (!valid_cpu(cpu)) return;
    if (is_multiplier(address)) {
        multiplier_write16(machine, cpu, address, value);
        return;
    }
    if (is_divider(address)) {
        divider_write16(machine, cpu, address, value);
        return;
    }
    if (cpu == CPU_SUBY && bsp_tap) tap_suby_word_write(machine, address, value);
    // Stored in one step, so no half-updated colour or darkened copy exists between the two bytes.
    if (is_palette(cpu, address)) {
        store_palette(machine, palette_index(address), value);
        return;
    }
    bus_write8(machine, cpu, address, static_cast<uint8_t>(value >> 8));
    bus_write8(machine, cpu, address + 1, static_cast<uint8_t>(value));
}

}  // namespace vornak
