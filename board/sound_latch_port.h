// The main CPU's write to the sound latch: voice substitution, the remembered song, the byte's
// place in the sound CPU's frame and the event log.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

void sound_latch_write(Machine& machine, uint8_t command);
void set_voice_switches(Machine& machine, uint8_t substitution, uint8_t random_pick);

// Where in the Z80's run of a frame a write made during 68000 line `line` lands, so that the
// sound CPU hears each command at its own time rather than all of them at the frame's end.
uint32_t latch_frame_cycle(int64_t line);

}  // namespace vornak
