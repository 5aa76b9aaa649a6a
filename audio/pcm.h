// PCM chip registers and voices, and the mixer slots that play the samples they start.
#pragma once

#include <cstdint>

#include "audio/sample_roles.h"

namespace vornak {

constexpr int PCM_VOICES = 16;
constexpr int MIXER_SLOTS = 82;
constexpr double PCM_STEPS_PER_SAMPLE = 0.6554166666666666;  // 31460 / 48000
constexpr uint8_t PASSING_SAMPLE = 0x47;

// Slot ranges of the playback layer.
constexpr int SLOT_SFX_FIRST = 14, SLOT_SFX_LAST = 45;
constexpr int SLOT_ANNOUNCER_FIRST = 46, SLOT_ANNOUNCER_LAST = 61;
constexpr int SLOT_PASSING_FIRST = 62, SLOT_PASSING_LAST = 77;
constexpr int SLOT_ENGINE_14 = 78, SLOT_ENGINE_15 = 79;
constexpr int SLOT_MUSIC_14 = 80;  // voices 14 and 15 play music in 80 and 81

struct PcmVoice {
    uint32_t address = 0x00FFFF00;  // bits 8-23 sample address, bits 0-7 fraction
    uint16_t loop_address = 0xFFFF;
    uint8_t end_page = 0xFF;
    uint8_t delta = 0xFF;
    uint8_t left_volume = 0xFF;
    uint8_t right_volume = 0xFF;
    uint8_t control = 0xFF;  // bit 0 stopped, bit 1 one-shot, bits 3-7 bank
    int32_t group = 0;
};

struct MixerSlot {
    PcmVoice regs;
    int32_t out_left = 0;
    int32_t out_right = 0;
    int32_t group = 0;
    int32_t voice = 0;
    int32_t lane = 0;
    uint8_t active = 0;
    uint64_t stamp = 0;
    uint8_t sample = 0;
    uint8_t enhanced = 0;
    float gain = 1.0f;
    float dc_coeff = 0.9776055f;
    float dc_state[4] = {};
    float lowpass_state[4] = {};
    float envelope = 0.0f;
    float auto_gain = 1.0f;
    // The slot's mix, kept from the engine's levels, sends and solo mask: set when the slot
    // starts and again by every setter of those, so that a step does not look them up.
    int32_t level = 0;        // own level x group level, percent; 0 while soloed out
    int32_t chorus_send = 0;  // percent of the output to the chorus
    int32_t reverb_send = 0;  // percent of the output to the reverb
    int32_t meter = 0;        // the engine's peak meter the slot feeds
};

bool is_builtin_sfx_sample(uint8_t sample);
// VoiceGroup of sample `sample` started on `voice`.
int voice_group(const SampleRoles& roles, int voice, uint8_t sample);
// Lane 0..15 of a general sound effect.
int sfx_lane(uint8_t sample);
// Gain in dB of the enhancement chain for a voice kind and event.
float kind_gain_db(uint8_t kind, uint8_t event);

// The voice enhancement chain on one slot output pair, in place.
void enhance_slot(MixerSlot& slot, int32_t& left, int32_t& right);

}  // namespace vornak
