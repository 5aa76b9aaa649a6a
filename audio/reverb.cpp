#include "audio/reverb.h"

#include <algorithm>

namespace vornak {

namespace {

// Delay lengths at 48 kHz; the right side is 25 samples longer.
constexpr int32_t COMB_LENGTHS[8] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
constexpr int32_t ALLPASS_LENGTHS[4] = {605, 480, 371, 244};
constexpr int32_t STEREO_SPREAD = 25;

// Samples are run in chunks of this many, a span at a time between two wraps of any line.
constexpr int32_t CHUNK = 256;

// One comb at its cell: the damped feedback goes back in with the input; the old value comes out.
inline float comb_step(float* cell, float& filter_store, float input, float feedback, float damping) {
    const float out = *cell;
    filter_store = (1.0f - damping) * out + damping * filter_store;
    *cell = feedback * filter_store + input;
    return out;
}

inline float allpass_step(float* cell, float input) {
    const float b = *cell;
    *cell = b * 0.5f + input;
    return b - input;
}

// Samples from here until the first of the reverb's lines wraps, at most `limit`.
int32_t samples_to_a_wrap(const Reverb& r, int32_t limit) {
    const auto room = [](const std::vector<float>& line, int32_t index) {
        return static_cast<int32_t>(line.size()) - index;
    };
    for (int k = 0; k < 8; ++k) {
        limit = std::min({limit, room(r.combs_left[k].line, r.combs_left[k].index),
                          room(r.combs_right[k].line, r.combs_right[k].index)});
    }
    for (int k = 0; k < 4; ++k) {
        limit = std::min({limit, room(r.allpasses_left[k].line, r.allpasses_left[k].index),
                          room(r.allpasses_right[k].line, r.allpasses_right[k].index)});
    }
    return limit;
}

// `count` samples of input through both sides, within a span where no line wraps: each
// line is at its index + t. The two sides run side by side: they share no state, and
// together their chains of additions overlap instead of waiting on each other. Each side's
// sum adds the combs in order, as one sample at a time would.
void run_span(Reverb& r, const float* input, StereoF* out, int32_t count) {
    float* comb_cells[2][8];
    float filter_stores[2][8];
    float* allpass_cells[2][4];
    ReverbComb* const combs[2] = {r.combs_left, r.combs_right};
    ReverbAllpass* const allpasses[2] = {r.allpasses_left, r.allpasses_right};
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 8; ++k) {
            comb_cells[side][k] = combs[side][k].line.data() + combs[side][k].index;
            filter_stores[side][k] = combs[side][k].filter_store;
        }
        for (int k = 0; k < 4; ++k) allpass_cells[side][k] = allpasses[side][k].line.data() + allpasses[side][k].index;
    }
    const float feedback = r.feedback, damping = r.damping;

    for (int32_t t = 0; t < count; ++t) {
        const float x = input[t];
        float left = 0.0f, right = 0.0f;
        for (int k = 0; k < 8; ++k) {
            left += comb_step(comb_cells[0][k] + t, filter_stores[0][k], x, feedback, damping);
            right += comb_step(comb_cells[1][k] + t, filter_stores[1][k], x, feedback, damping);
        }
        for (int k = 0; k < 4; ++k) {
            left = allpass_step(allpass_cells[0][k] + t, left);
            right = allpass_step(allpass_cells[1][k] + t, right);
        }
        out[t] = {left * 32768.0f * 2.5f, right * 32768.0f * 2.5f};
    }

    const auto advance = [count](const std::vector<float>& line, int32_t& index) {
        index += count;
        if (index == static_cast<int32_t>(line.size())) index = 0;
    };
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 8; ++k) {
            advance(combs[side][k].line, combs[side][k].index);
            combs[side][k].filter_store = filter_stores[side][k];
        }
        for (int k = 0; k < 4; ++k) advance(allpasses[side][k].line, allpasses[side][k].index);
    }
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

void reverb_run(Reverb& r, const ReverbControls& controls, const float* mono, StereoF* out, uint32_t count) {
    if (controls.on != r.last_on) {
        r.clear();
        r.last_on = controls.on;
    }
    r.feedback = static_cast<float>(std::clamp(controls.decay, 0, 100)) / 100.0f * 0.28f + 0.7f;
    r.damping = static_cast<float>(std::clamp(controls.damping, 0, 100)) / 100.0f * 0.4f;
    const double predelay = static_cast<double>(std::clamp(controls.predelay, 0, 50)) * 0.001 * r.sample_rate;
    r.predelay_samples = std::min(static_cast<int32_t>(predelay), REVERB_PREDELAY_LINE - 1);
    if (!controls.on) {
        std::fill(out, out + count, StereoF{0.0f, 0.0f});
        return;
    }

    float input[CHUNK];
    for (uint32_t done = 0; done < count;) {
        const int32_t chunk = static_cast<int32_t>(std::min<uint32_t>(count - done, CHUNK));
        for (int32_t t = 0; t < chunk; ++t) {
            const float m = mono[done + static_cast<uint32_t>(t)];
            float d = m;
            if (r.predelay_samples >= 1) {
                d = r.predelay_line[wrap_index(r.predelay_index - r.predelay_samples, REVERB_PREDELAY_LINE)];
            }
            r.predelay_line[r.predelay_index] = m;
            r.predelay_index = next_index(r.predelay_index, REVERB_PREDELAY_LINE);
            input[t] = d * (1.0f / 32768.0f) * 0.015f;
        }
        for (int32_t t = 0; t < chunk;) {
            const int32_t span = samples_to_a_wrap(r, chunk - t);
            run_span(r, input + t, out + done + t, span);
            t += span;
        }
        done += static_cast<uint32_t>(chunk);
    }
}

StereoF reverb_stage(Reverb& r, const ReverbControls& controls, float mono) {
    StereoF out;
    reverb_run(r, controls, &mono, &out, 1);
    return out;
}

}  // namespace vornak
