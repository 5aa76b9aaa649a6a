// Plate-style stereo reverb: eight damped combs and four allpasses per side, mono predelay.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/chorus.h"

namespace vornak {

struct ReverbControls {
    uint8_t on = 0;
    int32_t decay = 60;
    int32_t damping = 40;
    int32_t predelay = 0;  // milliseconds
    int32_t mix = 25;
};

struct ReverbComb {
    std::vector<float> line;
    int32_t index = 0;
    float filter_store = 0.0f;
};

struct ReverbAllpass {
    std::vector<float> line;
    int32_t index = 0;
};

constexpr int REVERB_PREDELAY_LINE = 2402;

struct Reverb {
    Reverb();
    void clear();

    double sample_rate = 48000.0;
    uint8_t last_on = 0;
    float feedback = 0.0f;
    float damping = 0.0f;
    int32_t predelay_samples = 0;
    int32_t predelay_index = 0;
    ReverbComb combs_left[8], combs_right[8];
    ReverbAllpass allpasses_left[4], allpasses_right[4];
    std::vector<float> predelay_line;
};

// One output sample from the mono input; returns 0 while the reverb is off.
StereoF reverb_stage(Reverb& reverb, const ReverbControls& controls, float mono);
// `count` samples at once, the same as as many reverb_stage calls: the controls are read once.
void reverb_run(Reverb& reverb, const ReverbControls& controls, const float* mono, StereoF* out, uint32_t count);

}  // namespace vornak
