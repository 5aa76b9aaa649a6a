// What the game keeps in shared RAM that the host, the input shaping and the menu read or
// write (offsets into Machine::shared_ram), and the big-endian word access to it.
#pragma once

#include <cstdint>

#include "board/machine.h"

namespace vornak {

constexpr uint32_t GUEST_MODE_WORD = 0xE09C;      // game mode: attract screens, course select, race, results
constexpr uint32_t GUEST_COURSE_WHEEL = 0xE0CE;   // course select's wheel position, course x 32 + 64
constexpr uint32_t GUEST_CHAR_WORD = 0xE310;      // the guest character, which picks the voice set
constexpr uint32_t GUEST_PLAYER_RECORD = 0xE620;  // long: the player's record; its byte 0x26 is the place
constexpr uint32_t GUEST_CREDITS = 0xE852;        // credits, a byte
constexpr uint32_t GUEST_RACE_TIME = 0xE8A0;      // race time: minutes, seconds, hundredths, BCD bytes
constexpr uint32_t GUEST_SPEED_WORD = 0xEA12;     // the player's speed
constexpr uint32_t GUEST_COURSE_WORD = 0xEA2A;    // course number
constexpr uint32_t GUEST_STAGE_WORD = 0xEA38;     // stage number
constexpr uint32_t GUEST_SCORE = 0xFF60;          // score: eight BCD digits in a long

// Guest RAM is big-endian: the high byte at the lower address.
inline uint16_t shared_word(const Machine& machine, uint32_t offset) {
    return static_cast<uint16_t>(machine.shared_ram[offset] << 8 | machine.shared_ram[offset + 1]);
}

inline void set_shared_word(Machine& machine, uint32_t offset, uint16_t value) {
    machine.shared_ram[offset] = static_cast<uint8_t>(value >> 8);
    machine.shared_ram[offset + 1] = static_cast<uint8_t>(value);
}

inline uint32_t shared_long(const Machine& machine, uint32_t offset) {
    return static_cast<uint32_t>(shared_word(machine, offset)) << 16 | shared_word(machine, offset + 2);
}

inline uint16_t guest_mode(const Machine& machine) { return shared_word(machine, GUEST_MODE_WORD); }

}  // namespace vornak
