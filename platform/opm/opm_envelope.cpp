// Envelope generator of one operator: key state, attack, decay, sustain
// and release on the shared envelope counter.
#include "opm_internal.h"

namespace opm::detail {
namespace {

void start_attack(OperatorState& op) {
    if (op.env_state == EG_ATTACK)
        return;
    op.env_state = EG_ATTACK;
    op.phase = 0;
    // The fastest attack rates jump straight to full level at key-on.
    if (op.eg_rate[EG_ATTACK] >= 62)
        op.env_attenuation = 0;
}

void start_release(OperatorState& op) {
    if (op.env_state >= EG_RELEASE)
        return;
    op.env_state = EG_RELEASE;
}

}  // namespace

void clock_keystate(OperatorState& op, uint32_t keystate) {
    if (keystate == op.key_state)
        return;
    op.key_state = uint8_t(keystate);
    if (keystate != 0)
        start_attack(op);
    else
        start_release(op);
}

void clock_envelope(OperatorState& op, uint32_t env_counter) {
    if (op.env_state == EG_ATTACK && op.env_attenuation == 0)
        op.env_state = EG_DECAY;
    // Checked right after the attack ends so that a sustain level of 0
    // skips the decay entirely.
    if (op.env_state == EG_DECAY && op.env_attenuation >= op.eg_sustain)
        op.env_state = EG_SUSTAIN;

    const uint32_t rate = op.eg_rate[op.env_state];
    const uint32_t rate_shift = rate >> 2;
    const uint32_t counter = env_counter << rate_shift;
    if (bits(counter, 0, 11) != 0)
        return;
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
}

}  // namespace opm::detail
