// The sound board (Z80, OPM, PCM) and the mixer that turns it into 48 kHz stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornak {

constexpr uint32_t SOUND_CLOCK = 4026987;
constexpr uint32_t FRAME_CYCLES = 67116;
constexpr uint32_t OUTPUT_RATE = 48000;
constexpr uint32_t SAMPLES_PER_FRAME = 800;
constexpr uint32_t PCM_RATE = 31460;
constexpr uint32_t OPM_PRESCALE = 2;
constexpr uint64_t SLICE_STEP_LIMIT = 2000001;

enum VoiceGroup : int32_t { GROUP_MUSIC = 0, GROUP_SFX = 1, GROUP_ENGINE = 2 };

// The 18 mixing lanes of sound-effect slots.
enum SfxLane : int32_t { SFX_LANE_COUNT = 18, ANNOUNCER = 16, PASSING = 17 };

// Called at every voice start: (user, voice 0..15, VoiceGroup, sample number).
using SampleLogFn = void (*)(void* user, int voice, int group, int sample);

class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Reads the sound configuration files (samples/) in `shipped_folder`; empty: the current
    // folder.
    void init(const std::vector<uint8_t>* z80_image, const std::vector<uint8_t>* pcm_image,
              const std::string& shipped_folder = std::string());
    // A byte for the Z80, delivered with its own NMI at the start of the next frame's run.
    void write_latch(uint8_t value);
    // Same, at `frame_cycle` Z80 cycles into the coming frame (the main CPU's place in it).
    void write_latch(uint8_t value, uint32_t frame_cycle);
    void render_audio_frame();

    void set_trace(bool on);
    void set_sample_log(SampleLogFn fn, void* user);

    void set_group_levels(int32_t music, int32_t sfx, int32_t engine);
    void set_enhance(bool on);
    void set_attract(bool on);
    void set_race(bool on);
    void set_channel_levels(const int32_t* opm8, const int32_t* pcm16);
    void set_chorus_sends(const int32_t* opm8, const int32_t* pcm16);
    void set_reverb_sends(const int32_t* opm8, const int32_t* pcm16);
    void set_sfx_lanes(const int32_t* levels18, const int32_t* chorus18, const int32_t* reverb18);
    void set_solo_mask(uint32_t mask);
    void set_chorus(bool on, int32_t rate, int32_t depth, int32_t delay, int32_t feedback, int32_t mix);
    void set_reverb(bool on, int32_t decay, int32_t damping, int32_t predelay, int32_t mix);

    void channel_meters(float* opm8, float* pcm16) const;
    void lane_meters(float* lanes18) const;
    const int16_t* samples() const;
    uint32_t sample_count() const;
    uint16_t z80_pc() const;
    uint64_t z80_cycles() const;

private:
    struct Impl;
    friend struct AudioEngineAccess;  // the sound board's own modules and their tests
    std::unique_ptr<Impl> impl_;
};

}  // namespace vornak
