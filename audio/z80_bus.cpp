// The sound CPU's memory map and I/O ports.
#include <algorithm>

#include "audio/audio_impl.h"

namespace vornak {

namespace {

// The memory map: ROM below the PCM chip's window, the RAM above it to the top.
constexpr uint32_t PCM_WINDOW_START = 0xF000;
constexpr uint32_t RAM_START = 0xF800;
constexpr uint32_t PAGE_SIZE = 256;  // the unit of the CPU's in-place page table

}  // namespace

uint8_t Audio::Impl::z80_read(uint16_t address) {
    if (address < PCM_WINDOW_START) {
        if (!z80_image || address >= z80_image->size()) return 0xFF;
        return (*z80_image)[address];
    }
    if (address < RAM_START) return pcm_read(address);
    return sound_ram[address - RAM_START];
}

void Audio::Impl::z80_write(uint16_t address, uint8_t value) {
    if (address < PCM_WINDOW_START) return;  // ROM
    if (address < RAM_START) {
        pcm_write(address, value);
        return;
    }
    sound_ram[address - RAM_START] = value;
}

uint8_t Audio::Impl::z80_port_read(uint16_t port) {
    const uint8_t low = static_cast<uint8_t>(port);
    if (low <= 1) return opm.read(low);
    if ((port & 0x3F) == 0) return latch;
    return 0xFF;
}

void Audio::Impl::z80_port_write(uint16_t port, uint8_t value) {
    if (static_cast<uint8_t>(port) <= 1) opm_write(port, value);
}

namespace {

// The interpreter's callbacks; kept beside the map so that each call inlines its part of it.
uint8_t bus_read(void* user, uint16_t address) { return static_cast<AudioEngine*>(user)->z80_read(address); }
void bus_write(void* user, uint16_t address, uint8_t value) {
    static_cast<AudioEngine*>(user)->z80_write(address, value);
}
uint8_t bus_port_read(void* user, uint16_t port) { return static_cast<AudioEngine*>(user)->z80_port_read(port); }
void bus_port_write(void* user, uint16_t port, uint8_t value) {
    static_cast<AudioEngine*>(user)->z80_port_write(port, value);
}

}  // namespace

Z80Bus Audio::Impl::z80_bus() {
    static_assert(sizeof sound_ram == 0x10000 - RAM_START, "the RAM fills the map's top");
    Z80Bus bus{bus_read, bus_write, bus_port_read, bus_port_write, this};
    // ROM pages the image fills whole, and the RAM, go straight to memory; a short image's last
    // page, the PCM window and writes to ROM keep to the map above.
    const size_t rom_pages = z80_image ? std::min<size_t>(z80_image->size(), PCM_WINDOW_START) / PAGE_SIZE : 0;
    for (size_t page = 0; page < rom_pages; ++page) bus.read_pages[page] = z80_image->data() + page * PAGE_SIZE;
    for (size_t page = RAM_START / PAGE_SIZE; page < 0x10000 / PAGE_SIZE; ++page) {
        bus.read_pages[page] = bus.write_pages[page] = sound_ram + (page * PAGE_SIZE - RAM_START);
    }
    return bus;
}

}  // namespace vornak
