// Announcer-voice substitution: which byte the sound CPU gets for a command the game sends.
#pragma once

#include <cstdint>
#include <random>

namespace vornak {

struct LatchByte {
    uint8_t sent;       // the byte for the sound CPU
    bool store_music;   // whether a music command among them is remembered as the song playing
};

// `character` is the game's character word; `substitution` and `random_pick` the two voice
// switches; `rng` is drawn from only where a pick is random.
LatchByte choose_latch_byte(uint8_t command, uint16_t character, uint8_t substitution, uint8_t random_pick,
                            std::mt19937& rng);

}  // namespace vornak
