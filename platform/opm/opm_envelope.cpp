// Envelope generator of one operator: key-on and key-off starting the attack
// and the release (the per-sample step, clock_envelope, is in opm_internal.h).
#include "opm_internal.h"

namespace opm::detail {
namespace {

bool start_attack(OperatorState& op) {
    if (op.env_state == EG_ATTACK)
        return false;
    op.env_state = EG_ATTACK;
    // The fastest attack rates jump straight to full level at key-on.
    if (op.eg_rate[EG_ATTACK] >= 62)
        op.env_attenuation = 0;
    return true;
}

void start_release(OperatorState& op) {
    if (op.env_state >= EG_RELEASE)
        return;
    op.env_state = EG_RELEASE;
}

}  // namespace

bool clock_keystate(OperatorState& op, uint32_t keystate) {
    if (keystate == op.key_state)
        return false;
    op.key_state = uint8_t(keystate);
    if (keystate != 0)
        return start_attack(op);
    start_release(op);
    return false;
}

}  // namespace opm::detail
