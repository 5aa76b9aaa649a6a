// Building blocks shared by the engine's source files.
#pragma once

#include "opm.h"

#include <cstdint>

namespace opm::detail {

enum EnvState : uint8_t { EG_ATTACK = 1, EG_DECAY = 2, EG_SUSTAIN = 3, EG_RELEASE = 4 };

// Envelope attenuation at and above which an operator is silent.
constexpr uint32_t EG_QUIET = 0x380;

constexpr uint32_t bits(uint32_t value, int start, int length) {
    return (value >> start) & ((1u << length) - 1);
}

// A channel's operator slots M1, C1, M2, C2 as offsets from its number: the order the operators
// modulate in, and the order of their bits in the key-on register.
constexpr uint32_t CHAIN_SLOTS[4] = {0, 16, 8, 24};

// The chip's log-sine and exponent ROMs, unfolded once so that an operator's output takes two
// look-ups: the sine's attenuation, then the signed volume of it plus the operator's attenuation.
// The sign rides along in bit 13: a sine (at most 0x859) plus an operator attenuation (at most
// 0xffc) stays below it.
constexpr uint32_t NEGATIVE = 0x2000;
struct Roms {
    uint16_t wave[1024];            // 4.8 log-sine of every 10-bit phase, NEGATIVE set for the negative half
    int16_t volume[2 * NEGATIVE];   // signed linear output of every 5.8 attenuation, NEGATIVE the sign
};

// Largest magnitude in the volume table: an 11-bit mantissa two bits up.
constexpr int32_t OPERATOR_PEAK = 0x7ff << 2;

// Phase steps of one octave of the top block, C# to C, one per 1/64 semitone, in units of 32.
extern const uint16_t PHASE_STEP_UNITS[768];
const Roms& roms();

// Output of an operator at a 10-bit phase (higher bits are ignored) and a 5.8 attenuation
// below 0x1000. An attenuation of 0xd00 or more gives 0 at every phase, so a silent operator
// needs no test of its own.
inline int32_t operator_output(const Roms& r, uint32_t phase, uint32_t attenuation) {
    return r.volume[r.wave[phase & 1023] + attenuation];
}

// Key code and fraction (block_freq) moved by delta 1/64ths of a semitone,
// to the operator's base phase step.
uint32_t key_code_to_phase_step(uint32_t block_freq, int32_t delta);
// DT1 magnitude (0-3) at a 5-bit key code.
uint32_t detune_adjustment(uint32_t detune, uint32_t keycode);
// Envelope step of a 6-bit rate at one of the eight counter positions.
uint32_t attenuation_increment(uint32_t rate, uint32_t position);

// Acts on a change of the key state; true when it starts an attack, which restarts the phase.
bool clock_keystate(OperatorState& op, uint32_t keystate);

// One step of the envelope generator on the shared counter; false when the counter test leaves
// the level as it was. Inline: it runs for every operator every third sample, and mostly returns
// at the wait mask's test.
inline bool clock_envelope(OperatorState& op, uint32_t env_counter) {
    // Between steps and register changes neither the state nor the rate can change: a count
    // the rate does not step at needs no more than this.
    if ((env_counter & op.eg_wait_mask) != 0)
        return false;
    if (op.env_state == EG_ATTACK && op.env_attenuation == 0)
        op.env_state = EG_DECAY;
    // Checked right after the attack ends so that a sustain level of 0
    // skips the decay entirely.
    if (op.env_state == EG_DECAY && op.env_attenuation >= op.eg_sustain)
        op.env_state = EG_SUSTAIN;

    const uint32_t rate = op.eg_rate[op.env_state];
    const uint32_t rate_shift = rate >> 2;
    const uint32_t counter = env_counter << rate_shift;
    // The rate steps where the counter's low (11 - shift) bits are clear.
    op.eg_wait_mask = uint16_t(0x7ffu >> rate_shift);
    if (bits(counter, 0, 11) != 0)
        return false;
    // A step may end the attack or reach the sustain level: the next count looks again.
    op.eg_wait_mask = 0;
    const uint32_t position = bits(counter, rate_shift <= 11 ? 11 : int(rate_shift), 3);
    const uint32_t increment = attenuation_increment(rate, position);

    if (op.env_state == EG_ATTACK) {
        // Rates 62 and 63 only act at key-on (start_attack); changed to
        // later they leave the level where it is.
        if (rate < 62) {
            const int32_t att = op.env_attenuation;
            op.env_attenuation = uint16_t(att + ((~att * int32_t(increment)) >> 4));
        }
    } else {
        uint32_t att = op.env_attenuation + increment;
        op.env_attenuation = uint16_t(att >= 0x400 ? 0x3ff : att);
    }
    return true;
}

}  // namespace opm::detail
