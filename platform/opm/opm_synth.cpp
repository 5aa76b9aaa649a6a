// One sample of synthesis: operator set-up from the registers, the
// per-sample clock (envelopes, phases) and the channel outputs.
#include "opm_internal.h"

#include <algorithm>

namespace opm {

using namespace detail;

namespace {

// Routing per connection: inputs of operators 2, 3 and 4 as masks of the
// operators (bit 0 = op 1) summed into them, and the operators reaching
// the output besides operator 4.
struct Connection {
    uint8_t op2_in, op3_in, op4_in, out;
};
// Row 2, {0, 2, 5, 0}: operator 2 runs unmodulated, operator 3 takes operator 2, operator 4 takes
// operators 1 and 3 (5 = bits 0 and 2), and only operator 4 is heard. A mask may name only
// operators with lower numbers, because outputs are computed in that order.
constexpr Connection CONNECTIONS[8] = {
    {1, 2, 4, 0}, {0, 3, 4, 0}, {0, 2, 5, 0}, {1, 0, 6, 0},
    {1, 0, 4, 2}, {1, 1, 1, 6}, {1, 0, 0, 6}, {0, 0, 0, 7},
};

// DT2 in 1/64 semitones: 0, 600, 781 and 950 cents.
constexpr int32_t DETUNE2[4] = {0, (600 * 64 + 50) / 100, (781 * 64 + 50) / 100, (950 * 64 + 50) / 100};

// A raw rate of 0 stays 0 whatever the key scaling, so a stopped envelope does not start moving on
// high notes. The cap keeps the sum inside the 64 rates: 62 + 31 = 93 becomes 63.
uint32_t effective_rate(uint32_t raw, uint32_t ksr) {
    return raw == 0 ? 0 : std::min<uint32_t>(raw + ksr, 63);
}

// DT2 and PM shift the pitch in 1/64 semitones before the table lookup, while DT1 is added to the
// finished step, so it is a constant offset in frequency. The multiple comes last and therefore
// scales the DT1 offset too.
uint32_t phase_step_of(const OperatorState& op, uint8_t dt2_reg, uint32_t pms, int32_t lfo_raw_pm) {
    int32_t delta = DETUNE2[dt2_reg >> 6];
    // The shift runs from >> 5 at pms 1 to >> 1 at 5, then << 1 at 6 and << 2 at 7. A raw PM of
    // 127 thus bends by 3, 63, 254 and 508 units at pms 1, 5, 6 and 7.
    if (pms != 0)
        delta += pms < 6 ? (lfo_raw_pm >> (6 - pms)) : (lfo_raw_pm << (pms - 5));
    uint32_t step = key_code_to_phase_step(op.block_freq, delta);
    step += uint32_t(op.detune);
    return (step * op.multiple) >> 1;
}

}  // namespace

void Chip::refresh_operator(uint32_t ch, uint32_t slot) {
    OperatorState& op = op_[slot];
    op.block_freq = (uint32_t(regs_[0x28 + ch] & 0x7f) << 6) | (regs_[0x30 + ch] >> 2);
    const uint32_t keycode = bits(op.block_freq, 8, 5);

    const uint8_t dt1_mul = regs_[0x40 + slot];
    const uint32_t dt1 = bits(dt1_mul, 4, 3);
    const int32_t adjust = int32_t(detune_adjustment(dt1 & 3, keycode));
    op.detune = (dt1 & 4) ? -adjust : adjust;
    const uint32_t mul = dt1_mul & 15;
    op.multiple = mul ? mul * 2 : 1;

    const uint32_t pms = bits(regs_[0x38 + ch], 4, 3);
    phase_step_[slot] = phase_step_of(op, regs_[0xc0 + slot], pms, lfo_raw_pm_);

    op.total_level = uint32_t(regs_[0x60 + slot] & 0x7f) << 3;
    op.am_mask = (regs_[0xa0 + slot] & 0x80) ? ~0u : 0u;
    uint32_t sustain = regs_[0xe0 + slot] >> 4;
    sustain |= (sustain + 1) & 0x10;  // level 15 means the bottom of the range
    op.eg_sustain = sustain << 5;

    const uint32_t ksr = keycode >> (bits(regs_[0x80 + slot], 6, 2) ^ 3);
    op.eg_rate[EG_ATTACK] = uint8_t(effective_rate((regs_[0x80 + slot] & 31) * 2, ksr));
    op.eg_rate[EG_DECAY] = uint8_t(effective_rate((regs_[0xa0 + slot] & 31) * 2, ksr));
    op.eg_rate[EG_SUSTAIN] = uint8_t(effective_rate((regs_[0xc0 + slot] & 31) * 2, ksr));
    op.eg_rate[EG_RELEASE] = uint8_t(effective_rate((regs_[0xe0 + slot] & 15) * 4 + 2, ksr));
    op.eg_wait_mask = 0;
}

void Chip::prepare() {
    active_channels_ = 0;
    eg_wait_mask_ = 0;  // every operator's rates are new: all look at the next count
    for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
        bool active = false;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t slot = ch + CHAIN_SLOTS[k];
            refresh_operator(ch, slot);
            OperatorState& op = op_[slot];
            if (clock_keystate(op, op.keyon_live != 0))
                phase_[slot] = 0;
            op.keyon_live &= ~2u;  // a CSM key-on lasts one pass
            active |= op.env_state != EG_RELEASE || op.env_attenuation < EG_QUIET;
        }
        if (active)
            active_channels_ |= 1u << ch;
    }
}

void Chip::refresh_pm_steps() {
    for (uint32_t slot = 0; slot < OPERATORS; ++slot) {
        const uint32_t pms = bits(regs_[0x38 + (slot & 7)], 4, 3);
        if (pms != 0)
            phase_step_[slot] = phase_step_of(op_[slot], regs_[0xc0 + slot], pms, lfo_raw_pm_);
    }
}

// An LFO level of 100 becomes 100, 200 or 400 at AMS 1, 2 or 3.
uint32_t Chip::lfo_am_offset(uint32_t ch) const {
    const uint32_t ams = regs_[0x38 + ch] & 3;
    return ams == 0 ? 0 : lfo_am_ << (ams - 1);
}

void Chip::refresh_attenuation(uint32_t slot) {
    OperatorState& op = op_[slot];
    const uint32_t sum = op.env_attenuation + (lfo_am_offset(slot & 7) & op.am_mask) + op.total_level;
    op.attenuation = uint16_t(std::min<uint32_t>(sum, 0x3ff) << 2);
}

void Chip::shift_feedback(uint32_t ch) {
    ChannelState& chan = channel_[ch];
    chan.feedback[0] = chan.feedback[1];
    chan.feedback[1] = chan.feedback_in;
}

void Chip::clock(uint32_t chanmask) {
    clock_operators(chanmask);
    for (uint32_t ch = 0; ch < CHANNELS; ++ch)
        if (chanmask & (1u << ch))
            shift_feedback(ch);
}

// clock() without the feedback shift, which generate_per_channel does beside each channel's
// output. Inlined there, where the mask of all channels makes the per-operator tests fall away.
[[gnu::always_inline]] inline void Chip::clock_operators(uint32_t chanmask) {
    // Register changes are picked up here; an idle pass now and then lets
    // finished notes drop out of the active set.
    const bool prepared = modified_ || prepare_count_++ >= 4096;
    if (prepared) {
        prepare();
        modified_ = false;
        prepare_count_ = 0;
    }

    // The envelope counter advances once every three samples.
    if (bits(++env_counter_, 0, 2) == 3)
        env_counter_ += 1;
    const uint32_t env_count = env_counter_ >> 2;
    // The operators' wait masks are all low bits, each holding the smallest: a count with any
    // bit of the smallest set steps none of them.
    const bool env_pass = bits(env_counter_, 0, 2) == 0 && (env_count & eg_wait_mask_) == 0;

    const uint32_t am_before = lfo_am_;
    const int32_t pm_before = lfo_raw_pm_;
    clock_noise_and_lfo(prepared);
    if (lfo_raw_pm_ != pm_before)
        refresh_pm_steps();

    // Operators share no state: each pass runs over the slots in storage
    // order (slot = channel + 8 x operator).
    if (prepared || lfo_am_ != am_before) {
        for (uint32_t slot = 0; slot < OPERATORS; ++slot) {
            if (env_pass && (chanmask & (1u << (slot & 7))))
                clock_envelope(op_[slot], env_count);
            refresh_attenuation(slot);
        }
    } else if (env_pass) {
        for (uint32_t slot = 0; slot < OPERATORS; ++slot)
            if ((chanmask & (1u << (slot & 7))) && clock_envelope(op_[slot], env_count))
                refresh_attenuation(slot);
    }
    if (env_pass) {
        uint32_t smallest = 0x7ff;
        for (const OperatorState& op : op_)
            smallest &= op.eg_wait_mask;
        eg_wait_mask_ = uint16_t(smallest);
    }
    for (uint32_t slot = 0; slot < OPERATORS; ++slot)
        if (chanmask & (1u << (slot & 7)))
            phase_[slot] += phase_step_[slot];
}

namespace {

// Sum of the outputs selected by a mask of operators (bit 0 = op 1), halved as a phase offset.
inline uint32_t modulation(uint8_t inputs, const int32_t (&out)[3]) {
    const int32_t sum = ((inputs & 1) ? out[0] : 0) + ((inputs & 2) ? out[1] : 0) + ((inputs & 4) ? out[2] : 0);
    return uint32_t(sum >> 1);
}

}  // namespace

// One sample of channel ch with its operators wired as connection Algorithm: the
// routing masks are constants here, so each connection gets its own straight code.
// Inlined into the connection switch: the call would cost as much as an operator.
template <uint32_t Algorithm>
[[gnu::always_inline]] inline int32_t Chip::channel_sample(uint32_t ch, uint32_t rshift, int32_t clipmax) {
    constexpr Connection conn = CONNECTIONS[Algorithm];
    const uint32_t feedback = bits(regs_[0x20 + ch], 3, 3);
    const Roms& r = roms_;
    // Operator k's output (k = 0 for op 1) with its phase moved by a modulation.
    const auto output_of = [&](uint32_t k, uint32_t modulated) {
        const uint32_t slot = ch + CHAIN_SLOTS[k];
        return operator_output(r, (phase_[slot] >> 10) + modulated, op_[slot].attenuation);
    };

    ChannelState& chan = channel_[ch];
    int32_t out[3] = {};
    int32_t mod = 0;
    if (feedback != 0)
        mod = (chan.feedback[0] + chan.feedback[1]) >> (10 - feedback);
    out[0] = output_of(0, uint32_t(mod));
    chan.feedback_in = int16_t(out[0]);
    out[1] = output_of(1, modulation(conn.op2_in, out));
    out[2] = output_of(2, modulation(conn.op3_in, out));

    int32_t result;
    if (ch == 7 && (regs_[0x0f] & 0x80)) {
        // Noise replaces operator 4's sine with the raw envelope level.
        const int32_t level = int32_t(((op_[ch + CHAIN_SLOTS[3]].attenuation >> 2) ^ 0x3ffu) << 1);
        result = noise_state_ ? -level : level;
    } else {
        result = output_of(3, modulation(conn.op4_in, out));
    }
    result >>= rshift;
    // Four operators at their loudest stay inside a 16-bit clip: the sums then need no clamping,
    // and with generate_per_channel's constant clip the tests fold away.
    const bool may_clip = clipmax < 4 * OPERATOR_PEAK;
    const int32_t clipmin = -clipmax - 1;
    const auto add = [&](int32_t sum, int32_t value) {
        const int32_t added = sum + (value >> rshift);
        return may_clip ? std::clamp(added, clipmin, clipmax) : added;
    };
    if constexpr ((conn.out & 1) != 0)
        result = add(result, out[0]);
    if constexpr ((conn.out & 2) != 0)
        result = add(result, out[1]);
    if constexpr ((conn.out & 4) != 0)
        result = add(result, out[2]);
    return result;
}

// Inlined as well: generate_per_channel's constant shift and clip then fold into the code.
[[gnu::always_inline]] inline int32_t Chip::channel_value(uint32_t ch, uint32_t rshift, int32_t clipmax) {
    switch (regs_[0x20 + ch] & 7) {
    case 0: return channel_sample<0>(ch, rshift, clipmax);
    case 1: return channel_sample<1>(ch, rshift, clipmax);
    case 2: return channel_sample<2>(ch, rshift, clipmax);
    case 3: return channel_sample<3>(ch, rshift, clipmax);
    case 4: return channel_sample<4>(ch, rshift, clipmax);
    case 5: return channel_sample<5>(ch, rshift, clipmax);
    case 6: return channel_sample<6>(ch, rshift, clipmax);
    default: return channel_sample<7>(ch, rshift, clipmax);
    }
}

void Chip::channel_output(uint32_t ch, int32_t (&pair)[2], uint32_t rshift, int32_t clipmax) {
    const int32_t result = channel_value(ch, rshift, clipmax);
    const uint8_t control = regs_[0x20 + ch];
    if (control & 0x40)
        pair[0] += result;
    if (control & 0x80)
        pair[1] += result;
}

void Chip::output(int32_t (&pair)[2], uint32_t rshift, int32_t clipmax, uint32_t chanmask) {
    // Channels that prepare() found silent are skipped whatever the caller asks for.
    chanmask &= active_channels_;
    for (uint32_t ch = 0; ch < CHANNELS; ++ch)
        if (chanmask & (1u << ch))
            channel_output(ch, pair, rshift, clipmax);
}

void Chip::generate_per_channel(int32_t (*pairs)[2], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        clock_operators(ALL_CHANNELS);
        for (uint32_t ch = 0; ch < CHANNELS; ++ch) {
            shift_feedback(ch);
            // The DAC rounds the channel once: a side that is off gets 0, which it keeps.
            int32_t value = 0;
            if (active_channels_ & (1u << ch))
                value = dac_round(channel_value(ch, 0, 32767));
            const uint8_t control = regs_[0x20 + ch];
            pairs[ch][0] = (control & 0x40) ? value : 0;
            pairs[ch][1] = (control & 0x80) ? value : 0;
        }
        pairs += CHANNELS;
    }
}

}  // namespace opm
