/*
 * Backs the interpreter's memory callbacks and the tests' pokes and peeks with one shared array.
 * Pokes and interpreter writes of every width end in store8, which logs the address so that clear
 * can undo them without sweeping 16 MB. Interpreter 16-bit reads go through load16, which also
 * keeps the value for last_word_read; other reads leave that value alone.
 */
#include "flat_memory.h"

#include "core68k.h"

namespace flat_memory {
namespace {

std::vector<uint8_t> memory(SIZE, 0);
std::vector<uint32_t> touched;
uint16_t last_word = 0;

// SIZE is a power of two, so the mask wraps any address into the array: 0xFF000010 reaches byte
// 0x10.
uint8_t& byte(uint32_t address) { return memory[address & (SIZE - 1)]; }

void store8(uint32_t address, uint8_t value) {
    // Logged already masked, because clear indexes the array directly. Repeated addresses are
    // simply zeroed twice.
    touched.push_back(address & (SIZE - 1));
    byte(address) = value;
}

uint16_t load16(uint32_t address) {
    last_word = static_cast<uint16_t>(byte(address) << 8 | byte(address + 1));
    return last_word;
}

}  // namespace

void clear() {
    for (uint32_t a : touched) memory[a] = 0;
    touched.clear();
}

void poke8(uint32_t address, uint8_t value) { store8(address, value); }
void poke16(uint32_t address, uint16_t value) {
    store8(address, static_cast<uint8_t>(value >> 8));
    store8(address + 1, static_cast<uint8_t>(value));
}
void poke32(uint32_t address, uint32_t value) {
    // High word first, giving big-endian order: 0x12345678 at 0x100 is stored as 12 34 56 78.
    poke16(address, static_cast<uint16_t>(value >> 16));
    poke16(address + 2, static_cast<uint16_t>(value));
}
uint8_t peek8(uint32_t address) { return byte(address); }
uint16_t peek16(uint32_t address) { return static_cast<uint16_t>(byte(address) << 8 | byte(address + 1)); }
uint32_t peek32(uint32_t address) { return uint32_t{peek16(address)} << 16 | peek16(address + 2); }
uint16_t last_word_read() { return last_word; }

}  // namespace flat_memory

using namespace flat_memory;

uint8_t interp_read8(uint32_t address) { return byte(address); }
uint8_t interp_read_pcrel8(uint32_t address) { return byte(address); }
uint16_t interp_read16(uint32_t address) { return load16(address); }
uint16_t interp_read_imm16(uint32_t address) { return load16(address); }
uint16_t interp_read_pcrel16(uint32_t address) { return load16(address); }
uint32_t interp_read32(uint32_t address) { return peek32(address); }
uint32_t interp_read_imm32(uint32_t address) { return peek32(address); }
uint32_t interp_read_pcrel32(uint32_t address) { return peek32(address); }
void interp_write8(uint32_t address, uint32_t value) { poke8(address, static_cast<uint8_t>(value)); }
void interp_write16(uint32_t address, uint32_t value) { poke16(address, static_cast<uint16_t>(value)); }
void interp_write32(uint32_t address, uint32_t value) { poke32(address, value); }
