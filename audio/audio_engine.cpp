// Construction, reset and the per-frame pipeline of the sound board.
#include <cstdio>
#include <cstring>

#include "audio/audio_impl.h"
#include "audio/music_signatures.h"

namespace vornak {

namespace {

// previous + trunc((current - previous) x phase)
int32_t lerp(int32_t previous, int32_t current, double phase) {
    // The cast drops the fraction towards zero: from 100 to 50 at phase 0.25 the change is -12.5,
    // which becomes -12 and gives 88.
    return previous + static_cast<int32_t>(static_cast<double>(current - previous) * phase);
}

BusSample interpolate(const BusSample& a, const BusSample& b, double phase) {
    return {lerp(a.dry_left, b.dry_left, phase),       lerp(a.dry_right, b.dry_right, phase),
            lerp(a.chorus_left, b.chorus_left, phase), lerp(a.chorus_right, b.chorus_right, phase),
            lerp(a.reverb_left, b.reverb_left, phase), lerp(a.reverb_right, b.reverb_right, phase)};
}

// The two chips meet at fixed weights: 3 parts FM, 7 parts PCM.
int32_t weigh(int32_t opm, int32_t pcm) { return 3 * opm + 7 * pcm; }

// One 68000 line of Z80 time.
constexpr uint64_t LATCH_SPACING = FRAME_CYCLES / 262;

}  // namespace

Audio::Impl::Impl() {
    std::fill(&slot_map[0][0], &slot_map[0][0] + 3 * PCM_VOICES, -1);
    std::fill(opm_levels, opm_levels + 8, 100);
    std::fill(pcm_levels, pcm_levels + 16, 100);
    std::fill(opm_chorus_sends, opm_chorus_sends + 8, 100);
    std::fill(pcm_chorus_sends, pcm_chorus_sends + 16, 100);
    std::fill(lane_levels, lane_levels + SFX_LANE_COUNT, 100);
    z80_state.bus = z80_bus();
}

void Audio::Impl::init(const std::vector<uint8_t>* z80, const std::vector<uint8_t>* pcm, const char* roles_path,
                       const char* signatures_path) {
    z80_image = z80;
    pcm_image = pcm;
    read_sample_roles(roles_path, sample_roles);
    have_music_signatures = load_music_signatures(signatures_path, music_signatures) ? 1 : 0;

    std::memset(sound_ram, 0, sizeof sound_ram);
    std::memset(pcm_regs, 0, sizeof pcm_regs);
    for (PcmVoice& v : voices) v = PcmVoice{};
    for (MixerSlot& s : slots) s = MixerSlot{};
    live_slots[0] = live_slots[1] = 0;
    std::fill(&slot_map[0][0], &slot_map[0][0] + 3 * PCM_VOICES, -1);
    std::memset(last_sample, 0, sizeof last_sample);
    start_stamp = 0;
    latch = last_latch = 0;
    latch_cycles = 0;
    latch_head = latch_count = 0;
    latch_delivered = 0;
    latch_delivered_at = 0;
    frame_start = 0;
    opm_address = 0;
    std::memset(opm_kc, 0, sizeof opm_kc);
    std::memset(opm_kf, 0, sizeof opm_kf);
    std::memset(opm_regs, 0, sizeof opm_regs);
    std::memset(opm_route, 0, sizeof opm_route);
    std::memset(opm_chime, 0, sizeof opm_chime);
    solo_mask = 0;
    std::fill(lane_levels, lane_levels + SFX_LANE_COUNT, 100);
    std::fill(lane_chorus_sends, lane_chorus_sends + SFX_LANE_COUNT, 0);
    std::fill(lane_reverb_sends, lane_reverb_sends + SFX_LANE_COUNT, 0);
    for (int t = 0; t < 2; ++t) {
        opm_intf.timer_armed[t] = 0;
        opm_intf.timer_due[t] = 0;
    }
    opm_intf.refresh_next_due();

    z80_state.bus = z80_bus();  // its pages point into this image
    z80core_init(z80_state);
    opm.reset();
    opm_rate_step = static_cast<double>(SOUND_CLOCK / (opm::Chip::clock_prescale() * 32)) / 48000.0;

    reverb_controls = ReverbControls{};
    std::fill(opm_reverb_sends, opm_reverb_sends + 8, 0);
    std::fill(pcm_reverb_sends, pcm_reverb_sends + 16, 0);
    pcm_phase = opm_phase = 0.0;
    pcm_previous = pcm_current = opm_previous = opm_current = BusSample{};
    reverb_state.last_on = 0;
    reverb_state.clear();
    chorus_clear(chorus_state);
}

void Audio::Impl::write_latch(uint8_t value, uint32_t frame_cycle) {
    // When the queue is full only the last entry's value changes; its place in the frame stays.
    if (latch_count == LATCH_QUEUE) {
        // A flood within one frame: the newest byte replaces the last queued one, as the latch would.
        latch_queue[(latch_head + latch_count - 1) % LATCH_QUEUE].value = value;
        return;
    }
    // A place beyond the frame counts as its last cycle, so the byte still falls due within that
    // frame.
    const uint32_t at = std::min(frame_cycle, FRAME_CYCLES - 1);
    latch_queue[(latch_head + latch_count) % LATCH_QUEUE] = {value, at};
    ++latch_count;
}

uint64_t Audio::Impl::latch_due() const {
    if (latch_count == 0) return UINT64_MAX;
    const uint64_t at = frame_start + latch_queue[latch_head].frame_cycle;
    return latch_delivered ? std::max(at, latch_delivered_at + LATCH_SPACING) : at;
}

// Hands the oldest due byte to the Z80 with its own NMI. Bytes written in the same 68000 line
// share a time; they go out at least a line apart so that the NMI handler of one has run
// before the next replaces the latch.
void Audio::Impl::deliver_latch() {
    const uint64_t now = z80_state.cycles;
    if (z80_state.nmi_pending || now < latch_due()) return;
    const LatchEvent& next = latch_queue[latch_head];
    if (audio_trace) {
        std::fprintf(stderr, "[latch] cyc=%llu value=%02X\n", static_cast<unsigned long long>(now), next.value);
    }
    latch = next.value;
    last_latch = next.value;
    latch_cycles = now;
    latch_delivered = 1;
    latch_delivered_at = now;
    z80core_nmi(z80_state);
    latch_head = (latch_head + 1) % LATCH_QUEUE;
    --latch_count;
}

void Audio::Impl::expire_timers() {
    for (uint32_t t = 0; t < 2; ++t) {
        if (opm_intf.timer_armed[t] && z80_state.cycles >= opm_intf.timer_due[t]) {
            opm_intf.timer_armed[t] = 0;
            opm_intf.engine->engine_timer_expired(t);  // may arm the timer again
        }
    }
    opm_intf.refresh_next_due();
}

void Audio::Impl::run_z80_until(uint64_t target) {
    uint64_t steps = 0;
    while (z80_state.cycles < target && steps < SLICE_STEP_LIMIT) {
        if (z80_state.cycles >= opm_intf.next_due) expire_timers();
        deliver_latch();
        // On to the next moment a timer or a latch byte falls due: the steps before it would find
        // nothing to do for either. A step that arms a timer moves next_due, which the run reads.
        const Z80Run run =
            z80core_run(z80_state, std::min(target, latch_due()), opm_intf.next_due, SLICE_STEP_LIMIT - steps);
        steps += run.steps;
        if (run.stalled) break;
    }
}

void Audio::Impl::render_frame() {
    output.resize(SAMPLES_PER_FRAME * 2);  // every sample of it is written below
    std::fill(peaks, peaks + METER_COUNT, 0.0f);
    const uint64_t start = z80_state.cycles;
    frame_start = start;

    // First the board: the Z80 and both chips, down to the mixed buses of every output sample.
    for (uint32_t i = 0; i < SAMPLES_PER_FRAME; ++i) {
        run_z80_until(start + (static_cast<uint64_t>(i) + 1) * FRAME_CYCLES / SAMPLES_PER_FRAME);

        pcm_phase += PCM_STEPS_PER_SAMPLE;
        while (pcm_phase >= 1.0) {
            pcm_previous = pcm_current;
            pcm_step();
            pcm_phase -= 1.0;
        }
        opm_phase += opm_rate_step;
        while (opm_phase >= 1.0) {
            opm_previous = opm_current;
            opm_step();
            opm_phase -= 1.0;
        }

        const BusSample p = interpolate(pcm_previous, pcm_current, pcm_phase);
        const BusSample o = interpolate(opm_previous, opm_current, opm_phase);
        mixed.dry_left[i] = clamp16(weigh(o.dry_left, p.dry_left) / 10);
        mixed.dry_right[i] = clamp16(weigh(o.dry_right, p.dry_right) / 10);
        mixed.chorus_left[i] = static_cast<float>(weigh(o.chorus_left, p.chorus_left)) / 10.0f;
        mixed.chorus_right[i] = static_cast<float>(weigh(o.chorus_right, p.chorus_right)) / 10.0f;
        const float reverb_left = static_cast<float>(weigh(o.reverb_left, p.reverb_left)) / 10.0f;
        const float reverb_right = static_cast<float>(weigh(o.reverb_right, p.reverb_right)) / 10.0f;
        mixed.reverb_mono[i] = (reverb_left + reverb_right) * 0.5f;
    }

    // Then the effects over the whole frame: nothing in them reaches back into the board, and
    // run apart from it, each on its own, their delay lines stay in the cache.
    chorus_run(chorus_state, mixed.chorus_left, mixed.chorus_right, mixed.chorus_out, SAMPLES_PER_FRAME);
    reverb_run(reverb_state, reverb_controls, mixed.reverb_mono, mixed.reverb_out, SAMPLES_PER_FRAME);
    const float chorus_mix = static_cast<float>(chorus_state.mix) / 100.0f;
    const float reverb_mix = static_cast<float>(reverb_controls.mix) / 100.0f;
    for (uint32_t i = 0; i < SAMPLES_PER_FRAME; ++i) {
        const StereoF ch = mixed.chorus_out[i], rv = mixed.reverb_out[i];
        output[2 * i] =
            output_sample(rv.left * reverb_mix + (ch.left * chorus_mix + static_cast<float>(mixed.dry_left[i])));
        output[2 * i + 1] =
            output_sample(rv.right * reverb_mix + (ch.right * chorus_mix + static_cast<float>(mixed.dry_right[i])));
    }

    for (int m = 0; m < METER_COUNT; ++m) meters[m] = std::max(meters[m] * 0.82f, peaks[m]);
    // Bytes still waiting (the Z80 was slow to read) go first thing next frame.
    for (int k = 0; k < latch_count; ++k) latch_queue[(latch_head + k) % LATCH_QUEUE].frame_cycle = 0;
}

}  // namespace vornak
