#include "audio/audio.h"

#include <algorithm>

namespace vornak {

// Interim engine: holds the latch and yields silent frames until the board is wired in.
struct Audio::Impl {
    const std::vector<uint8_t>* z80_image = nullptr;
    const std::vector<uint8_t>* pcm_image = nullptr;
    uint8_t latch = 0;
    uint64_t cycles = 0;
    std::vector<int16_t> output;
};

Audio::Audio() : impl_(std::make_unique<Impl>()) {}
Audio::~Audio() = default;

void Audio::init(const std::vector<uint8_t>* z80_image, const std::vector<uint8_t>* pcm_image) {
    impl_->z80_image = z80_image;
    impl_->pcm_image = pcm_image;
}

void Audio::write_latch(uint8_t value) { impl_->latch = value; }

void Audio::render_audio_frame() {
    impl_->output.assign(SAMPLES_PER_FRAME * 2, 0);
    impl_->cycles += FRAME_CYCLES;
}

void Audio::set_trace(bool) {}
void Audio::set_sample_log(SampleLogFn, void*) {}
void Audio::set_group_levels(int32_t, int32_t, int32_t) {}
void Audio::set_enhance(bool) {}
void Audio::set_attract(bool) {}
void Audio::set_race(bool) {}
void Audio::set_channel_levels(const int32_t*, const int32_t*) {}
void Audio::set_chorus_sends(const int32_t*, const int32_t*) {}
void Audio::set_reverb_sends(const int32_t*, const int32_t*) {}
void Audio::set_sfx_lanes(const int32_t*, const int32_t*, const int32_t*) {}
void Audio::set_solo_mask(uint32_t) {}
void Audio::set_chorus(bool, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Audio::set_reverb(bool, int32_t, int32_t, int32_t, int32_t) {}

void Audio::channel_meters(float* opm8, float* pcm16) const {
    if (opm8) std::fill(opm8, opm8 + 8, 0.0f);
    if (pcm16) std::fill(pcm16, pcm16 + 16, 0.0f);
}
void Audio::lane_meters(float* lanes18) const {
    if (lanes18) std::fill(lanes18, lanes18 + 18, 0.0f);
}
const int16_t* Audio::samples() const { return impl_ ? impl_->output.data() : nullptr; }
uint32_t Audio::sample_count() const { return impl_ ? static_cast<uint32_t>(impl_->output.size()) : 0; }
uint16_t Audio::z80_pc() const { return 0; }
uint64_t Audio::z80_cycles() const { return impl_ ? impl_->cycles : 0; }

}  // namespace vornak
