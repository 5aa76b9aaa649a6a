// Stereo chorus: two modulated delay lines of 2048 samples at 48 kHz.
#pragma once

#include <cstdint>

namespace vornak {

constexpr int CHORUS_LINE = 2048;

struct Chorus {
    uint8_t on = 0;
    int32_t rate = 15;     // tenths of a hertz
    int32_t depth = 50;    // percent of 384 samples of swing
    int32_t delay = 12;    // milliseconds
    int32_t feedback = 0;  // percent
    int32_t mix = 30;      // percent
    float line_left[CHORUS_LINE] = {};
    float line_right[CHORUS_LINE] = {};
    int32_t write_index = 0;
    double lfo_phase = 0.0;
};

struct StereoF {
    float left;
    float right;
};

void chorus_clear(Chorus& chorus);
// One output sample; the lines are fed also while the chorus is off (the return is then 0).
StereoF chorus_step(Chorus& chorus, float send_left, float send_right);
// `count` samples at once, the same as as many chorus_step calls.
void chorus_run(Chorus& chorus, const float* send_left, const float* send_right, StereoF* out, uint32_t count);

// Non-negative remainder, for indices that may run below zero.
inline int32_t wrap_index(int32_t value, int32_t length) {
    const int32_t r = value % length;
    return r < 0 ? r + length : r;
}

// The index after `index` (0..length-1) in a line of `length`: a compare, where the remainder
// would take a division on every sample.
inline int32_t next_index(int32_t index, int32_t length) { return index + 1 == length ? 0 : index + 1; }

}  // namespace vornak
