#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/mix_bus.h"
#include "audio/pcm.h"

namespace vornak {

namespace {

constexpr uint8_t BUILTIN_SFX_SAMPLES[] = {14, 27, 28, 29, 34, 35, 36, 38, 39, 45, 47, 48, 51, 58, 67,
                                           71, 73, 75, 81, 84, 90, 91, 92, 93, 94, 95, 96, 97, 98, 100};

struct LaneRow {
    uint8_t a, b;
    int lane;
};
// Sample 67 has no partner and fills both columns. The built-in sample 71 is absent because it is
// PASSING_SAMPLE, which start_voice routes before asking for a lane.
constexpr LaneRow LANE_TABLE[] = {{14, 73, 0},  {27, 75, 1},  {28, 81, 2},  {29, 84, 3},  {34, 90, 4},
                                  {35, 91, 5},  {36, 92, 6},  {38, 93, 7},  {39, 94, 8},  {45, 95, 9},
                                  {47, 96, 10}, {48, 97, 11}, {51, 98, 12}, {58, 100, 13}, {67, 67, 14}};

}  // namespace

bool is_builtin_sfx_sample(uint8_t sample) {
    return std::find(std::begin(BUILTIN_SFX_SAMPLES), std::end(BUILTIN_SFX_SAMPLES), sample) !=
           std::end(BUILTIN_SFX_SAMPLES);
}

int voice_group(const SampleRoles& roles, int voice, uint8_t sample) {
    const uint8_t role = roles.role[sample];
    if (sample == 0) return GROUP_MUSIC;
    // Sample 255 counts as engine on voices 14 and 15 unless its role is music. An engine role on
    // a lower voice falls through to the built-in list.
    if (voice >= 14 && (role == ROLE_ENGINE || (sample == 0xFF && role != ROLE_MUSIC))) return GROUP_ENGINE;
    if (role == ROLE_MUSIC) return GROUP_MUSIC;
    if (role == ROLE_SFX) return GROUP_SFX;
    return is_builtin_sfx_sample(sample) ? GROUP_SFX : GROUP_MUSIC;
}

int sfx_lane(uint8_t sample) {
    for (const LaneRow& row : LANE_TABLE) {
        if (sample == row.a || sample == row.b) return row.lane;
    }
    // Other samples share the lanes above: 80 lands in lane 0 beside 14 and 73.
    return sample & 15;
}

float kind_gain_db(uint8_t kind, uint8_t event) {
    switch (kind) {
        case KIND_MALE: return event == EVENT_PASSING ? 0.0f : 2.0f;
        case KIND_FEMALE: return 0.5f;
        case KIND_ANNOUNCER: return 1.0f;
        case KIND_ENEMY: return event == EVENT_PASSING ? 1.0f : 2.0f;
        default: return 2.0f;
    }
}

void enhance_slot(MixerSlot& slot, int32_t& left, int32_t& right) {
    float out[2];
    const float in[2] = {static_cast<float>(left), static_cast<float>(right)};
    for (int side = 0; side < 2; ++side) {
        float* dc = slot.dc_state + 2 * side;  // previous input, previous output
        const float y = (dc[1] + in[side] - dc[0]) * slot.dc_coeff;
        dc[0] = in[side];
        dc[1] = y;
        // Second-order Butterworth low-pass at a quarter of the step rate.
        float* lp = slot.lowpass_state + 2 * side;
        const float o = lp[0] + 0.2928932f * y;
        lp[0] = 0.5857864f * y + (-5.1211074e-8f) * o + lp[1];
        lp[1] = (-0.17157288f) * o + 0.2928932f * y;
        out[side] = o;
    }
    slot.envelope = std::max(slot.envelope * 0.995f,
                             std::max(std::fabs(out[0]), std::fabs(out[1])) * (1.0f / 32768.0f));
    float target = 1.0f;
    if (slot.envelope > 0.01f) target = std::clamp(0.16f / slot.envelope, 0.5f, 4.0f);
    const float rate = slot.auto_gain > target ? 0.15f : 0.002f;
    slot.auto_gain += (target - slot.auto_gain) * rate;

    int32_t result[2];
    for (int side = 0; side < 2; ++side) {
        float w = out[side] * (slot.auto_gain * slot.gain);
        const float a = std::fabs(w) * (1.0f / 32768.0f);
        if (a > 0.82f) {
            const float shaped = 0.82f + 0.18f * std::tanh((a - 0.82f) / 0.18f);
            w = (w < 0.0f ? -shaped : shaped) * 32768.0f;
        }
        result[side] = output_sample(w);
    }
    left = result[0];
    right = result[1];
}

}  // namespace vornak
