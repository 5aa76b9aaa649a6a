// The sound board engine behind Audio: Z80 bus, PCM chip and slots, OPM routing, mixer.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/audio.h"
#include "audio/chorus.h"
#include "audio/mix_bus.h"
#include "audio/pcm.h"
#include "audio/reverb.h"
#include "audio/z80_core.h"
#include "platform/opm/opm.h"

namespace vornak {

// A latch byte the main CPU wrote during the frame, with its place in the frame's Z80 time.
struct LatchEvent {
    uint8_t value;
    uint32_t frame_cycle;
};
constexpr int LATCH_QUEUE = 64;

// A frame of both chips mixed, on its way into the effects: a line per bus, as the effects
// read them.
struct MixedFrame {
    int32_t dry_left[SAMPLES_PER_FRAME], dry_right[SAMPLES_PER_FRAME];      // dry bus, clamped to 16 bits
    float chorus_left[SAMPLES_PER_FRAME], chorus_right[SAMPLES_PER_FRAME];  // chorus sends
    float reverb_mono[SAMPLES_PER_FRAME];  // the reverb's input: the mean of its two sends
    StereoF chorus_out[SAMPLES_PER_FRAME], reverb_out[SAMPLES_PER_FRAME];  // what the effects return
};

struct Audio::Impl {
    // The FM library calls back here: timers on the Z80 cycle counter, IRQ to the Z80.
    class OpmIntf : public opm::Interface {
    public:
        explicit OpmIntf(Impl* o) : owner(o) {}
        void set_timer(uint32_t timer, int32_t clocks) override;
        void update_irq(bool asserted) override;

        Impl* owner;
        uint64_t timer_due[2] = {};
        uint8_t timer_armed[2] = {};
        uint64_t next_due = UINT64_MAX;  // the earliest armed timer's due cycle: one test per Z80 step
        void refresh_next_due();
    };

    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void init(const std::vector<uint8_t>* z80, const std::vector<uint8_t>* pcm,
              const char* roles_path = SAMPLE_ROLES_PATH_DEFAULT,
              const char* signatures_path = SIGNATURES_PATH_DEFAULT);
    void write_latch(uint8_t value, uint32_t frame_cycle);
    void render_frame();

    // Z80 bus.
    Z80Bus z80_bus();  // the map below as callbacks on this engine, and its plain-memory pages
    uint8_t z80_read(uint16_t address);
    void z80_write(uint16_t address, uint8_t value);
    uint8_t z80_port_read(uint16_t port);
    void z80_port_write(uint16_t port, uint8_t value);
    void run_z80_until(uint64_t target);
    void expire_timers();  // the due timers, A before B, when the cycle counter has reached next_due
    void deliver_latch();
    uint64_t latch_due() const;  // the first cycle deliver_latch may hand out the next byte; none queued: never

    // PCM chip.
    uint8_t pcm_read(uint16_t address) const;
    void pcm_write(uint16_t address, uint8_t value);
    MixerSlot* live_slot(int voice, int group);
    // The voice's live slot of whichever group started last; null when it has none.
    MixerSlot* newest_live_slot(int voice);
    void start_voice(int voice, int group, uint8_t sample);
    void set_slot_active(int index, uint8_t on);  // the slot's flag and its bit in live_slots
    void refresh_slot_mix(MixerSlot& slot);  // the slot's kept mix from its group and lane
    void refresh_slot_mixes();  // every slot's, after a level, send or solo setter
    void end_slot(int index);  // a slot that stops or plays out at a step: silent, off the live bits and the map
    void pcm_step();

    // OPM.
    void opm_write(uint16_t port, uint8_t value);
    void opm_step();
    int32_t chime_trim() const { return attract ? 0 : race ? 40 : 100; }

    static constexpr const char* SAMPLE_ROLES_PATH_DEFAULT = "samples/roles.cfg";
    static constexpr const char* SIGNATURES_PATH_DEFAULT = "samples/ym_music_signatures.cfg";

    const std::vector<uint8_t>* z80_image = nullptr;  // the Z80 reads it in place: not resized after init
    const std::vector<uint8_t>* pcm_image = nullptr;
    Z80State z80_state;
    uint8_t latch = 0;
    uint8_t sound_ram[2048] = {};
    uint8_t pcm_regs[256] = {};
    PcmVoice voices[PCM_VOICES];
    MixerSlot slots[MIXER_SLOTS];
    uint64_t live_slots[2] = {};  // bit i set exactly while slots[i].active, so a step visits only those
    static_assert(MIXER_SLOTS <= 2 * 64, "live_slots holds a bit per slot");
    int32_t slot_map[3][PCM_VOICES];
    uint8_t last_sample[PCM_VOICES] = {};
    uint64_t start_stamp = 0;
    SampleLogFn sample_log = nullptr;
    void* sample_log_user = nullptr;
    OpmIntf opm_intf{this};
    opm::Chip opm{opm_intf};
    uint8_t audio_trace = 0;
    uint8_t opm_address = 0;
    uint8_t last_latch = 0;
    uint64_t latch_cycles = 0;
    uint8_t opm_kc[8] = {}, opm_kf[8] = {}, opm_regs[256] = {};
    uint8_t opm_route[8] = {};
    std::vector<uint32_t> music_signatures;
    uint8_t have_music_signatures = 0;
    int32_t music_level = 100, sfx_level = 100, engine_level = 100;
    uint8_t enhance = 0, attract = 0, race = 0;
    int32_t opm_levels[8];
    uint8_t opm_chime[8] = {};
    int32_t pcm_levels[16];
    int32_t opm_chorus_sends[8], pcm_chorus_sends[16];
    int32_t lane_levels[SFX_LANE_COUNT], lane_chorus_sends[SFX_LANE_COUNT] = {},
        lane_reverb_sends[SFX_LANE_COUNT] = {};
    uint32_t solo_mask = 0;
    float meters[METER_COUNT] = {}, peaks[METER_COUNT] = {};
    Chorus chorus_state;
    ReverbControls reverb_controls;
    int32_t opm_reverb_sends[8] = {}, pcm_reverb_sends[16] = {};
    Reverb reverb_state;
    double pcm_phase = 0.0;
    BusSample pcm_previous, pcm_current;
    double opm_phase = 0.0;
    BusSample opm_previous, opm_current;
    double opm_rate_step = 0.0;
    std::vector<int16_t> output;
    MixedFrame mixed;  // the frame's buses, between the board and the effects

    // Latch bytes waiting for their time in the coming frame, oldest first.
    LatchEvent latch_queue[LATCH_QUEUE] = {};
    int32_t latch_head = 0, latch_count = 0;
    uint64_t frame_start = 0;
    uint8_t latch_delivered = 0;     // a byte has gone out since init
    uint64_t latch_delivered_at = 0;  // Z80 cycle of the last delivery
};

// The sound board's own modules and tests reach the engine through this.
struct AudioEngineAccess {
    using Engine = Audio::Impl;
    static Engine& of(Audio& audio) { return *audio.impl_; }
    static const Engine& of(const Audio& audio) { return *audio.impl_; }
};
using AudioEngine = AudioEngineAccess::Engine;

}  // namespace vornak
