// One chip's contribution to the dry, chorus-send and reverb-send stereo buses at one step.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vornak {

struct BusSample {
    int32_t dry_left = 0, dry_right = 0;
    int32_t chorus_left = 0, chorus_right = 0;
    int32_t reverb_left = 0, reverb_right = 0;
};

inline int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }

// value x percent / 100, truncated toward zero. Levels and sends mostly stand at 100 % or 0 %,
// where the product needs no division.
inline int32_t percent_of(int32_t value, int32_t percent) {
    if (percent == 100) return value;
    if (percent == 0) return 0;
    return value * percent / 100;
}

// Adds one source's output with its sends (percent) to the running sums.
inline void add_to_bus(BusSample& sum, int32_t left, int32_t right, int32_t chorus_send, int32_t reverb_send) {
    sum.dry_left += left;
    sum.dry_right += right;
    sum.chorus_left += percent_of(left, chorus_send);
    sum.chorus_right += percent_of(right, chorus_send);
    sum.reverb_left += percent_of(left, reverb_send);
    sum.reverb_right += percent_of(right, reverb_send);
}

inline BusSample clamp_bus(const BusSample& s) {
    return {clamp16(s.dry_left),    clamp16(s.dry_right),    clamp16(s.chorus_left),
            clamp16(s.chorus_right), clamp16(s.reverb_left), clamp16(s.reverb_right)};
}

// A float value (the mixed output, an enhanced slot's) as a 16-bit sample: rounded as lroundf
// rounds, then clamped. From 0.5 to 2^23 in size the whole part converts exactly and the
// fraction is what is left, half away from zero, so no library call is needed. Elsewhere (0
// aside) lroundf itself: C libraries differ there, one rounds the float just below 0.5 up, and
// the sound must stay what each gave.
inline int16_t output_sample(float value) {
    const float size = std::fabs(value);
    long rounded;
    if (size >= 0.5f && size < 8388608.0f) {
        rounded = static_cast<long>(value);  // toward zero
        const float fraction = value - static_cast<float>(rounded);
        // As sums rather than branches: which way a sample rounds is anyone's guess.
        rounded += static_cast<long>(fraction >= 0.5f) - static_cast<long>(fraction <= -0.5f);
    } else if (value == 0.0f) {
        rounded = 0;  // silence, the commonest value of all
    } else {
        rounded = std::lroundf(value);
    }
    return static_cast<int16_t>(std::clamp(rounded, -32768L, 32767L));
}

// Solo mask: bits 0-7 OPM channels, 8-23 PCM channels, 24-31 SFX lanes 0-7.
constexpr int METER_COUNT = 42;
constexpr int METER_PCM = 8;
constexpr int METER_LANE = 24;

inline bool opm_audible(uint32_t solo, int channel) { return solo == 0 || (solo >> channel & 1u); }
inline bool pcm_audible(uint32_t solo, int channel) { return solo == 0 || (solo >> (8 + channel) & 1u); }
inline bool lane_audible(uint32_t solo, int lane) { return solo == 0 || (lane < 8 && (solo >> (24 + lane) & 1u)); }

}  // namespace vornak
