// The main CPU's sound latch write, with announcer-voice substitution.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

void sound_latch_write(Machine& machine, uint8_t command);
void set_voice_switches(Machine& machine, uint8_t substitution, uint8_t random_pick);

}  // namespace vornak
