#include "audio/reverb.h"

#include <algorithm>

namespace vornak {

namespace {

// Delay lengths at 48 kHz; the right side is 25 samples longer.
constexpr int32_t COMB_LENGTHS[8] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
constexpr int32_t ALLPASS_LENGTHS[4] = {605, 480, 371, 244};
constexpr int32_t STEREO_SPREAD = 25;

float comb_step(ReverbComb& comb, float input, float feedback, float damping) {
    const float out = comb.line[comb.index];
    comb.filter_store = (1.0f - damping) * out + damping * comb.filter_store;
    comb.line[comb.index] = feedback * comb.filter_store + input;
    comb.index = next_index(comb.index, static_cast<int32_t>(comb.line.size()));
    return out;
}

float allpass_step(ReverbAllpass& ap, float input) {
    const float b = ap.line[ap.index];
    ap.line[ap.index] = b * 0.5f + input;
    ap.index = next_index(ap.index, static_cast<int32_t>(ap.line.size()));
    return b - input;
}

// Both sides at once: they share no state, and side by side the two chains of additions
// overlap instead of waiting on each other.
StereoF both_sides(Reverb& r, float x) {
    float left = 0.0f, right = 0.0f;
    for (int k = 0; k < 8; ++k) {
        left += comb_step(r.combs_left[k], x, r.feedback, r.damping);
        right += comb_step(r.combs_right[k], x, r.feedback, r.damping);
    }
    for (int k = 0; k < 4; ++k) {
        left = allpass_step(r.allpasses_left[k], left);
        right = allpass_step(r.allpasses_right[k], right);
    }
    return {left * 32768.0f * 2.5f, right * 32768.0f * 2.5f};
}

}  // namespace

Reverb::Reverb() : predelay_line(REVERB_PREDELAY_LINE, 0.0f) {
    for (int k = 0; k < 8; ++k) {
        combs_left[k].line.assign(COMB_LENGTHS[k], 0.0f);
        combs_right[k].line.assign(COMB_LENGTHS[k] + STEREO_SPREAD, 0.0f);
    }
    for (int k = 0; k < 4; ++k) {
        allpasses_left[k].line.assign(ALLPASS_LENGTHS[k], 0.0f);
        allpasses_right[k].line.assign(ALLPASS_LENGTHS[k] + STEREO_SPREAD, 0.0f);
    }
}

void Reverb::clear() {
    for (int k = 0; k < 8; ++k) {
        for (ReverbComb* c : {&combs_left[k], &combs_right[k]}) {
            std::fill(c->line.begin(), c->line.end(), 0.0f);
            c->index = 0;
            c->filter_store = 0.0f;
        }
    }
    for (int k = 0; k < 4; ++k) {
        for (ReverbAllpass* a : {&allpasses_left[k], &allpasses_right[k]}) {
            std::fill(a->line.begin(), a->line.end(), 0.0f);
            a->index = 0;
        }
    }
    std::fill(predelay_line.begin(), predelay_line.end(), 0.0f);
    predelay_index = 0;
}

StereoF reverb_stage(Reverb& r, const ReverbControls& controls, float mono) {
    if (controls.on != r.last_on) {
        r.clear();
        r.last_on = controls.on;
    }
    r.feedback = static_cast<float>(std::clamp(controls.decay, 0, 100)) / 100.0f * 0.28f + 0.7f;
    r.damping = static_cast<float>(std::clamp(controls.damping, 0, 100)) / 100.0f * 0.4f;
    const double predelay = static_cast<double>(std::clamp(controls.predelay, 0, 50)) * 0.001 * r.sample_rate;
    r.predelay_samples = std::min(static_cast<int32_t>(predelay), REVERB_PREDELAY_LINE - 1);
    if (!controls.on) return {0.0f, 0.0f};

    float d = mono;
    if (r.predelay_samples >= 1) {
        d = r.predelay_line[wrap_index(r.predelay_index - r.predelay_samples, REVERB_PREDELAY_LINE)];
    }
    r.predelay_line[r.predelay_index] = mono;
    r.predelay_index = next_index(r.predelay_index, REVERB_PREDELAY_LINE);

    const float x = d * (1.0f / 32768.0f) * 0.015f;
    return both_sides(r, x);
}

}  // namespace vornak
