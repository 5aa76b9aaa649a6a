// A flat 16 MB memory behind the kit's callbacks for the tests (24-bit address bus).
#pragma once

#include <cstdint>
#include <vector>

namespace flat_memory {

constexpr uint32_t SIZE = 1u << 24;

void clear();                                  // zeroes every byte touched since the last clear
void poke8(uint32_t address, uint8_t value);
void poke16(uint32_t address, uint16_t value);
void poke32(uint32_t address, uint32_t value);
uint8_t peek8(uint32_t address);
uint16_t peek16(uint32_t address);
uint32_t peek32(uint32_t address);
uint16_t last_word_read();                     // value of the most recent 16-bit data or stream read

}  // namespace flat_memory
