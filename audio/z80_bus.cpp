// The sound CPU's memory map and I/O ports.
#include <algorithm>

#include "audio/audio_impl.h"

namespace vornak {

uint8_t Audio::Impl::z80_read(uint16_t address) {
    if (address < 0xF000) {
        if (!z80_image || address >= z80_image->size()) return 0xFF;
        return (*z80_image)[address];
    }
    if (address < 0xF800) return pcm_read(address);
    return sound_ram[address & 0x7FF];
}

void Audio::Impl::z80_write(uint16_t address, uint8_t value) {
    if (address < 0xF000) return;  // ROM
    if (address < 0xF800) {
        pcm_write(address, value);
        return;
    }
    sound_ram[address & 0x7FF] = value;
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
    Z80Bus bus{bus_read, bus_write, bus_port_read, bus_port_write, this};
    // ROM pages the image fills whole, and the RAM, go straight to memory; a short image's last
    // page, the PCM window and writes to ROM keep to the map above.
    const size_t rom_pages = z80_image ? std::min<size_t>(z80_image->size() / 256, 0xF0) : 0;
    for (size_t page = 0; page < rom_pages; ++page) bus.read_pages[page] = z80_image->data() + page * 256;
    for (size_t page = 0xF8; page <= 0xFF; ++page) {
        bus.read_pages[page] = bus.write_pages[page] = sound_ram + (page - 0xF8) * 256;
    }
    return bus;
}

}  // namespace vornak
