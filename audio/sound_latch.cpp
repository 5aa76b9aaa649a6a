#include "audio/sound_latch.h"

namespace vornak {

namespace {

// The three voice calls that have alternative takes on the sound board.
uint8_t pick_of_three(uint32_t draw, uint8_t a, uint8_t b, uint8_t c) {
    switch (draw % 3) {
        case 0: return a;
        case 1: return b;
        default: return c;
    }
}

}  // namespace

LatchByte choose_latch_byte(uint8_t command, uint16_t character, uint8_t substitution, uint8_t random_pick,
                            std::mt19937& rng) {
    const bool female = character == 7 || character == 8;
    const bool substitute = substitution != 0 && female;
    const bool voice_variant = command == 0xBF || command == 0xC1 || command == 0xC3;

    LatchByte out{command, true};
    if (command == 0xB6 && substitute) {
        if (random_pick == 1) {
            out.sent = (rng() & 1u) ? 0xAF : 0xB5;
        } else if (random_pick == 0) {
            out.sent = 0xB5;
        }
    } else if (command == 0xBC && substitute) {
        out.sent = 0xB7;
        out.store_music = false;
    } else if (voice_variant && substitute) {
        if (random_pick != 0) {
            out.sent = pick_of_three(rng(), 0xBD, 0xBE, 0xAE);
        } else {
            out.sent = command == 0xBF ? 0xBE : command == 0xC1 ? 0xAE : 0xBD;
        }
    } else if (voice_variant && random_pick != 0 && !female) {
        out.sent = pick_of_three(rng(), 0xBF, 0xC1, 0xC3);
    }
    return out;
}

}  // namespace vornak
