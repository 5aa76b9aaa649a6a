#include "audio/chorus.h"

#include <algorithm>
#include <cmath>

namespace vornak {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Blends the two neighbouring samples. Position -0.5 wraps to 2047.5, half of entry 2047 and half
// of entry 0. One wrap is enough because the delay is shorter than the line.
float read_line(const float* line, float position) {
    float p = position;
    if (p < 0.0f) p += CHORUS_LINE;
    if (p >= CHORUS_LINE) p -= CHORUS_LINE;
    // A position just below 0 rounds to exactly 2048 in single precision: wrap the index too.
    const int32_t whole = static_cast<int32_t>(p);
    const float frac = p - static_cast<float>(whole);
    const int32_t i = wrap_index(whole, CHORUS_LINE);
    const int32_t j = wrap_index(i + 1, CHORUS_LINE);
    return line[i] * (1.0f - frac) + line[j] * frac;
}

float clamp16(float v) { return std::clamp(v, -32768.0f, 32767.0f); }

}  // namespace

void chorus_clear(Chorus& chorus) {
    std::fill(chorus.line_left, chorus.line_left + CHORUS_LINE, 0.0f);
    std::fill(chorus.line_right, chorus.line_right + CHORUS_LINE, 0.0f);
    chorus.write_index = 0;
    chorus.lfo_phase = 0.0;
}

void chorus_run(Chorus& chorus, const float* send_left, const float* send_right, StereoF* out, uint32_t count) {
    // The controls stand still through a run: their derived values are worked out once.
    const float base = static_cast<float>(chorus.delay) / 1000.0f * 48000.0f;
    const float swing = static_cast<float>(chorus.depth) / 100.0f * 384.00003f;
    const float fb = static_cast<float>(chorus.feedback) / 100.0f;
    const double phase_step = static_cast<double>(chorus.rate) / 10.0 * TWO_PI / 48000.0;
    for (uint32_t t = 0; t < count; ++t) {
        StereoF ret{0.0f, 0.0f};
        if (chorus.on) {
            const float lfo_left = static_cast<float>(std::sin(chorus.lfo_phase) * 0.5 + 0.5);
            const float lfo_right = static_cast<float>(std::sin(chorus.lfo_phase + 1.57079632679) * 0.5 + 0.5);
            const float w = static_cast<float>(chorus.write_index);
            ret.left = read_line(chorus.line_left, w - (lfo_left * swing + base));
            ret.right = read_line(chorus.line_right, w - (lfo_right * swing + base));
        }
        chorus.line_left[chorus.write_index] = clamp16(send_left[t] + ret.left * fb);
        chorus.line_right[chorus.write_index] = clamp16(send_right[t] + ret.right * fb);
        chorus.write_index = (chorus.write_index + 1) & (CHORUS_LINE - 1);
        chorus.lfo_phase += phase_step;
        if (chorus.lfo_phase >= TWO_PI) chorus.lfo_phase -= TWO_PI;
        out[t] = ret;
    }
}

StereoF chorus_step(Chorus& chorus, float send_left, float send_right) {
    StereoF out;
    chorus_run(chorus, &send_left, &send_right, &out, 1);
    return out;
}

}  // namespace vornak
