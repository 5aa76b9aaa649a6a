/*
 * Passes a command from the game to the sound CPU, exchanging some voice commands on the way. The
 * choice depends on the character number in shared RAM and on the two switches in Machine. The
 * resulting command is stored in the latch, then handed to the audio with a cycle position derived
 * from the current line.
 */
#include "audio/sound_latch.h"

#include <cstdio>

#include "audio/audio.h"
#include "board/debug_output.h"
#include "board/machine.h"
#include "board/scheduler.h"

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

uint32_t latch_frame_cycle(int64_t line) {
    if (line < 0 || line >= LINES_PER_FRAME) return 0;  // between frames: the start of the next
    // Multiplying before dividing keeps the fraction of cycles per line: half the lines give half
    // the frame's cycles.
    return static_cast<uint32_t>(line * FRAME_CYCLES / LINES_PER_FRAME);
}

void set_voice_switches(Machine& machine, uint8_t substitution, uint8_t random_pick) {
    machine.voice_substitution = substitution;
    machine.voice_random_pick = random_pick;
}

void sound_latch_write(Machine& machine, uint8_t command) {
    // The number is stored high byte first.
    const uint16_t character =
        static_cast<uint16_t>((machine.shared_ram[0xE310] << 8) | machine.shared_ram[0xE311]);
    const bool female = character == 7 || character == 8;
    const bool substitute = machine.voice_substitution != 0 && female;
    const uint8_t random_pick = machine.voice_random_pick;
    const bool voice_variant = command == 0xBF || command == 0xC1 || command == 0xC3;

    uint8_t sent = command;
    bool store_music = true;
    if (command == 0xB6 && substitute) {
        // A random_pick other than 0 or 1 leaves 0xB6 unchanged.
        if (random_pick == 1) {
            sent = (machine.voice_rng() & 1u) ? 0xAF : 0xB5;
        } else if (random_pick == 0) {
            sent = 0xB5;
        }
    } else if (command == 0xBC && substitute) {
        sent = 0xB7;
        store_music = false;
    } else if (voice_variant && substitute) {
        if (random_pick != 0) {
            sent = pick_of_three(machine.voice_rng(), 0xBD, 0xBE, 0xAE);
        } else {
            // Without a random pick each command has a fixed replacement: 0xBF to 0xBE, 0xC1 to
            // 0xAE and 0xC3 to 0xBD.
            sent = command == 0xBF ? 0xBE : command == 0xC1 ? 0xAE : 0xBD;
        }
    } else if (voice_variant && random_pick != 0 && !female) {
        sent = pick_of_three(machine.voice_rng(), 0xBF, 0xC1, 0xC3);
    }

    machine.sound_latch = sent;
    // Remembers commands 0x90 to 0x97.
    if (store_music && (sent & 0xF8) == 0x90) machine.last_music_command = sent;
    if (machine.audio) machine.audio->write_latch(sent, latch_frame_cycle(machine.line));
    // The log shows the command as the game sent it, before any substitution.
    char value[3];
    std::snprintf(value, sizeof value, "%02X", command);
    write_event_row(machine, "cmd", value);
}

}  // namespace vornak
