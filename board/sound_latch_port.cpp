#include "board/sound_latch_port.h"

#include <cstdio>

#include "audio/audio.h"
#include "audio/sound_latch.h"
#include "board/debug_output.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "board/scheduler.h"

namespace vornak {

uint32_t latch_frame_cycle(int64_t line) {
    if (line < 0 || line >= LINES_PER_FRAME) return 0;  // between frames: the start of the next
    return static_cast<uint32_t>(line * FRAME_CYCLES / LINES_PER_FRAME);
}

void set_voice_switches(Machine& machine, uint8_t substitution, uint8_t random_pick) {
    machine.voice_substitution = substitution;
    machine.voice_random_pick = random_pick;
}

void sound_latch_write(Machine& machine, uint8_t command) {
    const uint16_t character = shared_word(machine, GUEST_CHAR_WORD);
    const LatchByte out = choose_latch_byte(command, character, machine.voice_substitution,
                                            machine.voice_random_pick, machine.voice_rng);
    machine.sound_latch = out.sent;
    if (out.store_music && (out.sent & 0xF8) == 0x90) machine.last_music_command = out.sent;
    if (machine.audio) machine.audio->write_latch(out.sent, latch_frame_cycle(machine.line));
    // The log shows the command as the game sent it, before any substitution.
    char value[3];
    std::snprintf(value, sizeof value, "%02X", command);
    write_event_row(machine, "cmd", value);
}

}  // namespace vornak
