// Audio: the public face of the sound board; everything forwards to the engine.
#include "audio/audio.h"

#include <algorithm>

#include "audio/audio_impl.h"
#include "platform/system/path_text.h"

namespace vornak {

namespace {

// A null source leaves dst as it was, so a caller can update the OPM half of a setting and keep
// the PCM half, or the reverse. Values out of range are pulled to the nearest limit without any
// report.
void copy_clamped(int32_t* dst, const int32_t* src, int count, int32_t lo, int32_t hi) {
    if (!src) return;
    for (int i = 0; i < count; ++i) dst[i] = std::clamp(src[i], lo, hi);
}

// The engine's peaks are taken after the level controls and may pass 1.0, so they are limited
// here, on the way out, and the stored meters keep their real height.
void copy_meters(float* dst, const float* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = std::clamp(src[i], 0.0f, 1.0f);
}

}  // namespace

Audio::Audio() : impl_(std::make_unique<Impl>()) {}
Audio::~Audio() = default;

void Audio::init(const std::vector<uint8_t>* z80_image, const std::vector<uint8_t>* pcm_image,
                 const std::string& shipped_folder) {
    const std::string roles = path_in_folder(shipped_folder, Impl::SAMPLE_ROLES_PATH_DEFAULT);
    const std::string signatures = path_in_folder(shipped_folder, Impl::SIGNATURES_PATH_DEFAULT);
    impl_->init(z80_image, pcm_image, roles.c_str(), signatures.c_str());
}

void Audio::write_latch(uint8_t value) { impl_->write_latch(value, 0); }
void Audio::write_latch(uint8_t value, uint32_t frame_cycle) { impl_->write_latch(value, frame_cycle); }
void Audio::render_audio_frame() { impl_->render_frame(); }

void Audio::set_trace(bool on) { impl_->audio_trace = on ? 1 : 0; }

void Audio::set_sample_log(SampleLogFn fn, void* user) {
    impl_->sample_log = fn;
    impl_->sample_log_user = user;
}

void Audio::set_group_levels(int32_t music, int32_t sfx, int32_t engine) {
    impl_->music_level = std::clamp(music, 0, 200);
    impl_->sfx_level = std::clamp(sfx, 0, 200);
    impl_->engine_level = std::clamp(engine, 0, 200);
    impl_->refresh_slot_mixes();
}

void Audio::set_enhance(bool on) { impl_->enhance = on ? 1 : 0; }
void Audio::set_attract(bool on) { impl_->attract = on ? 1 : 0; }
void Audio::set_race(bool on) { impl_->race = on ? 1 : 0; }

void Audio::set_channel_levels(const int32_t* opm8, const int32_t* pcm16) {
    copy_clamped(impl_->opm_levels, opm8, 8, 0, 400);
    copy_clamped(impl_->pcm_levels, pcm16, 16, 0, 400);
    impl_->refresh_slot_mixes();
}

void Audio::set_chorus_sends(const int32_t* opm8, const int32_t* pcm16) {
    copy_clamped(impl_->opm_chorus_sends, opm8, 8, 0, 100);
    copy_clamped(impl_->pcm_chorus_sends, pcm16, 16, 0, 100);
    impl_->refresh_slot_mixes();
}

void Audio::set_reverb_sends(const int32_t* opm8, const int32_t* pcm16) {
    copy_clamped(impl_->opm_reverb_sends, opm8, 8, 0, 100);
    copy_clamped(impl_->pcm_reverb_sends, pcm16, 16, 0, 100);
    impl_->refresh_slot_mixes();
}

void Audio::set_sfx_lanes(const int32_t* levels18, const int32_t* chorus18, const int32_t* reverb18) {
    copy_clamped(impl_->lane_levels, levels18, SFX_LANE_COUNT, 0, 400);
    copy_clamped(impl_->lane_chorus_sends, chorus18, SFX_LANE_COUNT, 0, 100);
    copy_clamped(impl_->lane_reverb_sends, reverb18, SFX_LANE_COUNT, 0, 100);
    impl_->refresh_slot_mixes();
}

void Audio::set_solo_mask(uint32_t mask) {
    impl_->solo_mask = mask;
    impl_->refresh_slot_mixes();
}

// The limits protect the delay line: 30 ms is 1440 samples and full depth adds about 384, so a
// read reaches back at most about 1824 of the 2048 samples. Feedback stops at 90 percent so that
// the echoes die away.
void Audio::set_chorus(bool on, int32_t rate, int32_t depth, int32_t delay, int32_t feedback, int32_t mix) {
    Chorus& c = impl_->chorus_state;
    c.on = on ? 1 : 0;
    c.rate = std::clamp(rate, 1, 50);
    c.depth = std::clamp(depth, 0, 100);
    c.delay = std::clamp(delay, 5, 30);
    c.feedback = std::clamp(feedback, 0, 90);
    c.mix = std::clamp(mix, 0, 100);
}

void Audio::set_reverb(bool on, int32_t decay, int32_t damping, int32_t predelay, int32_t mix) {
    ReverbControls& r = impl_->reverb_controls;
    r.on = on ? 1 : 0;
    r.decay = std::clamp(decay, 0, 100);
    r.damping = std::clamp(damping, 0, 100);
    r.predelay = std::clamp(predelay, 0, 50);
    r.mix = std::clamp(mix, 0, 100);
}

// Either pointer may be null to skip that half.
void Audio::channel_meters(float* opm8, float* pcm16) const {
    if (opm8) {
        if (impl_) copy_meters(opm8, impl_->meters, 8);
        else std::fill(opm8, opm8 + 8, 0.0f);
    }
    if (pcm16) {
        if (impl_) copy_meters(pcm16, impl_->meters + METER_PCM, 16);
        else std::fill(pcm16, pcm16 + 16, 0.0f);
    }
}

void Audio::lane_meters(float* lanes18) const {
    if (!lanes18) return;
    if (impl_) copy_meters(lanes18, impl_->meters + METER_LANE, SFX_LANE_COUNT);
    else std::fill(lanes18, lanes18 + SFX_LANE_COUNT, 0.0f);
}

// The next rendered frame overwrites this buffer. Before the first frame it is empty.
const int16_t* Audio::samples() const { return impl_ ? impl_->output.data() : nullptr; }
// Counts single int16 values, not stereo pairs: 1600 after a frame of 800 pairs.
uint32_t Audio::sample_count() const { return impl_ ? static_cast<uint32_t>(impl_->output.size()) : 0; }
uint16_t Audio::z80_pc() const { return impl_ ? z80core_pc(impl_->z80_state) : 0; }
uint64_t Audio::z80_cycles() const { return impl_ ? impl_->z80_state.cycles : 0; }

}  // namespace vornak
