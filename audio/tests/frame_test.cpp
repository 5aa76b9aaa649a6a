// The per-frame pipeline: sample counts, chip step counts, the chip weights, latch delivery.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_test_util.h"

namespace vornak::test {
namespace {

// Renders whole frames of the sound board and checks the output, the engine's fields and the Z80's
// memory. A test writes chip registers or queues latch bytes, then renders; a frame gives 800
// stereo pairs and runs the Z80 for about FRAME_CYCLES. Sound tests park the Z80 in a jump to
// itself, so that only the test touches the registers, while latch tests run small programs that
// leave their results in sound RAM, which starts at F800. Phases, voices and queued bytes carry
// over between frames, so the number of renders is part of what is expected.
TEST(AudioObject, SampleCountAndNullSafeReads) {
    Audio audio;
    std::vector<uint8_t> none;
    audio.init(&none, &none);
    EXPECT_EQ(audio.sample_count(), 0u);
    audio.render_audio_frame();
    EXPECT_EQ(audio.sample_count(), 1600u);
    audio.render_audio_frame();
    // The count covers the latest frame alone, 800 pairs x 2 values, while the Z80 cycles below
    // keep adding up. They are compared with >= because a frame ends on a whole instruction and
    // may run slightly over.
    EXPECT_EQ(audio.sample_count(), 1600u);
    EXPECT_EQ(audio.z80_cycles() >= 2u * FRAME_CYCLES, true);
}

TEST(AudioObject, SettersClamp) {
    Audio audio;
    AudioEngine& e = AudioEngineAccess::of(audio);
    // The setters are called before any init here, so clamping must not depend on an initialised
    // board. Group levels stay within 0 to 200, whereas channel and lane levels may reach 400.
    audio.set_group_levels(-5, 300, 150);
    EXPECT_EQ(e.music_level, 0);
    EXPECT_EQ(e.sfx_level, 200);
    EXPECT_EQ(e.engine_level, 150);
    int32_t opm[8] = {500, -1, 3, 4, 5, 6, 7, 8};
    audio.set_channel_levels(opm, nullptr);  // null leaves PCM unchanged
    EXPECT_EQ(e.opm_levels[0], 400);
    EXPECT_EQ(e.opm_levels[1], 0);
    EXPECT_EQ(e.pcm_levels[0], 100);
    // The arguments after the switch are rate, depth, delay, feedback and mix. Each lies just
    // outside its range, so the stored values show the limits: rate at least 1, depth at most 100,
    // delay at least 5, feedback at most 90, mix at least 0.
    audio.set_chorus(true, 0, 101, 1, 95, -1);
    EXPECT_EQ(e.chorus_state.rate, 1);
    EXPECT_EQ(e.chorus_state.depth, 100);
    EXPECT_EQ(e.chorus_state.delay, 5);
    EXPECT_EQ(e.chorus_state.feedback, 90);
    EXPECT_EQ(e.chorus_state.mix, 0);
    audio.set_reverb(true, 101, -1, 51, 200);
    EXPECT_EQ(e.reverb_controls.decay, 100);
    EXPECT_EQ(e.reverb_controls.damping, 0);
    EXPECT_EQ(e.reverb_controls.predelay, 50);
    EXPECT_EQ(e.reverb_controls.mix, 100);
    int32_t lanes[18];
    std::fill(lanes, lanes + 18, 1000);
    // The same 1000s serve as levels and as chorus sends, yet end as 400 and 100, since the two
    // have different limits. The null third array leaves the reverb sends at 0.
    audio.set_sfx_lanes(lanes, lanes, nullptr);
    EXPECT_EQ(e.lane_levels[17], 400);
    EXPECT_EQ(e.lane_chorus_sends[17], 100);
    EXPECT_EQ(e.lane_reverb_sends[17], 0);
}

// The board as construction and init leave it.
TEST(AudioObject, StateAfterConstructionAndInit) {
    Board b(z80_image({0x00}), std::vector<uint8_t>(16, 0x80));
    const AudioEngine& e = *b;
    EXPECT_EQ(e.z80_image, &b.z80);
    EXPECT_EQ(e.pcm_image, &b.pcm);
    EXPECT_EQ(e.z80_state.cycles, 0u);
    EXPECT_EQ(e.z80_state.bus.user, &e);
    EXPECT_EQ(e.latch, 0);
    EXPECT_EQ(e.last_latch, 0);
    EXPECT_EQ(e.latch_cycles, 0u);
    for (uint8_t v : e.sound_ram) EXPECT_EQ(v, 0);
    for (uint8_t v : e.pcm_regs) EXPECT_EQ(v, 0);
    const auto off_voice = [](const PcmVoice& v) {
        return v.address == 0x00FFFF00u && v.loop_address == 0xFFFF && v.end_page == 0xFF && v.delta == 0xFF &&
               v.left_volume == 0xFF && v.right_volume == 0xFF && v.control == 0xFF && v.group == 0;
    };
    for (const PcmVoice& v : e.voices) EXPECT_TRUE(off_voice(v));
    for (const MixerSlot& s : e.slots) {
        EXPECT_TRUE(off_voice(s.regs));
        EXPECT_EQ(s.active, 0);
        EXPECT_EQ(s.stamp, 0u);
        EXPECT_EQ(s.sample, 0);
        EXPECT_EQ(s.enhanced, 0);
        EXPECT_EQ(s.gain, 1.0f);
        EXPECT_EQ(s.dc_coeff, 0.9776055f);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s.dc_state[k] + s.lowpass_state[k], 0.0f);
        EXPECT_EQ(s.envelope, 0.0f);
        EXPECT_EQ(s.auto_gain, 1.0f);
    }
    for (const auto& group : e.slot_map) {
        for (int32_t v : group) EXPECT_EQ(v, -1);
    }
    for (uint8_t v : e.last_sample) EXPECT_EQ(v, 0);
    EXPECT_EQ(e.start_stamp, 0u);
    EXPECT_EQ(e.sample_log, nullptr);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(e.opm_intf.timer_armed[t], 0);
        EXPECT_EQ(e.opm_intf.timer_due[t], 0u);
    }
    EXPECT_EQ(e.opm_intf.next_due, UINT64_MAX);
    EXPECT_EQ(e.live_slots[0] | e.live_slots[1], 0u);
    EXPECT_EQ(e.opm_intf.owner, &e);
    EXPECT_EQ(e.opm_address, 0);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(e.opm_kc[c] | e.opm_kf[c] | e.opm_route[c] | e.opm_chime[c], 0);
        EXPECT_EQ(e.opm_levels[c], 100);
        EXPECT_EQ(e.opm_chorus_sends[c], 100);
        EXPECT_EQ(e.opm_reverb_sends[c], 0);
    }
    for (uint8_t v : e.opm_regs) EXPECT_EQ(v, 0);
    EXPECT_DOUBLE_EQ(e.opm_rate_step, 62921.0 / 48000.0);
    EXPECT_EQ(e.music_level, 100);
    EXPECT_EQ(e.sfx_level, 100);
    EXPECT_EQ(e.engine_level, 100);
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(e.pcm_levels[p], 100);
        EXPECT_EQ(e.pcm_chorus_sends[p], 100);
        EXPECT_EQ(e.pcm_reverb_sends[p], 0);
    }
    for (int l = 0; l < SFX_LANE_COUNT; ++l) {
        EXPECT_EQ(e.lane_levels[l], 100);
        EXPECT_EQ(e.lane_chorus_sends[l], 0);
        EXPECT_EQ(e.lane_reverb_sends[l], 0);
    }
    EXPECT_EQ(e.enhance | e.attract | e.race | e.audio_trace, 0);
    EXPECT_EQ(e.solo_mask, 0u);
    const Chorus& c = e.chorus_state;
    EXPECT_EQ(c.on, 0);
    EXPECT_EQ(c.rate, 15);
    EXPECT_EQ(c.depth, 50);
    EXPECT_EQ(c.delay, 12);
    EXPECT_EQ(c.feedback, 0);
    EXPECT_EQ(c.mix, 30);
    for (int i = 0; i < CHORUS_LINE; ++i) EXPECT_EQ(c.line_left[i] + c.line_right[i], 0.0f);
    EXPECT_EQ(c.write_index, 0);
    EXPECT_EQ(c.lfo_phase, 0.0);
    const ReverbControls& r = e.reverb_controls;
    EXPECT_EQ(r.on, 0);
    EXPECT_EQ(r.decay, 60);
    EXPECT_EQ(r.damping, 40);
    EXPECT_EQ(r.predelay, 0);
    EXPECT_EQ(r.mix, 25);
    EXPECT_EQ(e.reverb_state.sample_rate, 48000.0);
    EXPECT_EQ(e.pcm_phase, 0.0);
    EXPECT_EQ(e.opm_phase, 0.0);
    for (const BusSample* bus : {&e.pcm_previous, &e.pcm_current, &e.opm_previous, &e.opm_current}) {
        EXPECT_EQ(bus->dry_left | bus->dry_right | bus->chorus_left | bus->chorus_right | bus->reverb_left |
                      bus->reverb_right,
                  0);
    }
    for (int m = 0; m < METER_COUNT; ++m) EXPECT_EQ(e.meters[m] + e.peaks[m], 0.0f);
    EXPECT_TRUE(e.output.empty());
}

// What init resets, and what it leaves as the setters stored it.
TEST(AudioObject, InitResetsTheBoardButNotTheMixSettings) {
    Audio audio;
    std::vector<uint8_t> none;
    audio.init(&none, &none);
    // The values differ from the defaults of 100 and 0, so a kept setting can't be mistaken for a
    // reset one. The FM array also counts upwards, which ties each checked entry to its channel:
    // index 7 must hold 8.
    const int32_t opm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t pcm[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const int32_t lanes[18] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    audio.set_group_levels(10, 20, 30);
    audio.set_channel_levels(opm, pcm);
    audio.set_chorus_sends(opm, pcm);
    audio.set_reverb_sends(opm, pcm);
    audio.set_sfx_lanes(lanes, lanes, lanes);
    audio.set_solo_mask(0x5);
    audio.set_enhance(true);
    audio.set_attract(true);
    audio.set_race(true);
    audio.set_trace(false);
    audio.set_chorus(true, 20, 40, 8, 10, 50);
    audio.set_reverb(true, 70, 30, 10, 60);
    // This second init is the one under test. A caller that initialises again has to send the
    // lanes, reverb sends, solo mask and reverb controls once more, while the levels, chorus
    // settings and switches survive.
    audio.init(&none, &none);
    const AudioEngine& e = AudioEngineAccess::of(audio);
    // Kept: group and channel levels, channel chorus sends, the chorus, the switches.
    EXPECT_EQ(e.music_level, 10);
    EXPECT_EQ(e.sfx_level, 20);
    EXPECT_EQ(e.engine_level, 30);
    EXPECT_EQ(e.opm_levels[7], 8);
    EXPECT_EQ(e.pcm_levels[0], 9);
    EXPECT_EQ(e.opm_chorus_sends[2], 3);
    EXPECT_EQ(e.pcm_chorus_sends[15], 9);
    EXPECT_EQ(e.enhance, 1);
    EXPECT_EQ(e.attract, 1);
    EXPECT_EQ(e.race, 1);
    EXPECT_EQ(e.chorus_state.on, 1);
    EXPECT_EQ(e.chorus_state.rate, 20);
    EXPECT_EQ(e.chorus_state.mix, 50);
    // Reset: lanes, reverb sends, solo, the reverb controls.
    EXPECT_EQ(e.lane_levels[0], 100);
    EXPECT_EQ(e.lane_chorus_sends[0], 0);
    EXPECT_EQ(e.lane_reverb_sends[0], 0);
    EXPECT_EQ(e.opm_reverb_sends[2], 0);
    EXPECT_EQ(e.pcm_reverb_sends[0], 0);
    EXPECT_EQ(e.solo_mask, 0u);
    EXPECT_EQ(e.reverb_controls.on, 0);
    EXPECT_EQ(e.reverb_controls.decay, 60);
    EXPECT_EQ(e.reverb_controls.damping, 40);
    EXPECT_EQ(e.reverb_controls.predelay, 0);
    EXPECT_EQ(e.reverb_controls.mix, 25);
}

// The engine record keeps its fields in the order of its layout, each after the one before.
TEST(AudioObject, EngineFieldsInLayoutOrder) {
    Board b;
    const AudioEngine& e = *b;
    const auto at = [](const auto& field) { return reinterpret_cast<uintptr_t>(&field); };
    const struct {
        const char* name;
        uintptr_t address;
    } fields[] = {
        {"z80_image", at(e.z80_image)},
        {"pcm_image", at(e.pcm_image)},
        {"z80_state", at(e.z80_state)},
        {"latch", at(e.latch)},
        {"sound_ram", at(e.sound_ram)},
        {"pcm_regs", at(e.pcm_regs)},
        {"voices", at(e.voices)},
        {"slots", at(e.slots)},
        {"live_slots", at(e.live_slots)},
        {"slot_map", at(e.slot_map)},
        {"last_sample", at(e.last_sample)},
        {"start_stamp", at(e.start_stamp)},
        {"sample_log", at(e.sample_log)},
        {"sample_log_user", at(e.sample_log_user)},
        {"opm_intf", at(e.opm_intf)},
        {"opm", at(e.opm)},
        {"audio_trace", at(e.audio_trace)},
        {"opm_address", at(e.opm_address)},
        {"last_latch", at(e.last_latch)},
        {"latch_cycles", at(e.latch_cycles)},
        {"opm_kc", at(e.opm_kc)},
        {"opm_kf", at(e.opm_kf)},
        {"opm_regs", at(e.opm_regs)},
        {"opm_route", at(e.opm_route)},
        {"music_signatures", at(e.music_signatures)},
        {"have_music_signatures", at(e.have_music_signatures)},
        {"music_level", at(e.music_level)},
        {"sfx_level", at(e.sfx_level)},
        {"engine_level", at(e.engine_level)},
        {"enhance", at(e.enhance)},
        {"attract", at(e.attract)},
        {"race", at(e.race)},
        {"opm_levels", at(e.opm_levels)},
        {"opm_chime", at(e.opm_chime)},
        {"pcm_levels", at(e.pcm_levels)},
        {"opm_chorus_sends", at(e.opm_chorus_sends)},
        {"pcm_chorus_sends", at(e.pcm_chorus_sends)},
        {"lane_levels", at(e.lane_levels)},
        {"lane_chorus_sends", at(e.lane_chorus_sends)},
        {"lane_reverb_sends", at(e.lane_reverb_sends)},
        {"solo_mask", at(e.solo_mask)},
        {"meters", at(e.meters)},
        {"peaks", at(e.peaks)},
        {"chorus_state", at(e.chorus_state)},
        {"reverb_controls", at(e.reverb_controls)},
        {"opm_reverb_sends", at(e.opm_reverb_sends)},
        {"pcm_reverb_sends", at(e.pcm_reverb_sends)},
        {"reverb_state", at(e.reverb_state)},
        {"pcm_phase", at(e.pcm_phase)},
        {"pcm_previous", at(e.pcm_previous)},
        {"pcm_current", at(e.pcm_current)},
        {"opm_phase", at(e.opm_phase)},
        {"opm_previous", at(e.opm_previous)},
        {"opm_current", at(e.opm_current)},
        {"opm_rate_step", at(e.opm_rate_step)},
        {"output", at(e.output)},
    };
    for (size_t i = 1; i < std::size(fields); ++i) {
        EXPECT_LT(fields[i - 1].address, fields[i].address) << fields[i - 1].name << " before " << fields[i].name;
    }
    const auto& intf = e.opm_intf;
    EXPECT_LT(at(intf.owner), at(intf.timer_due));
    EXPECT_LT(at(intf.timer_due), at(intf.timer_armed));
    EXPECT_LT(at(intf.timer_armed), at(intf.next_due));
}

TEST(AudioObject, MetersDecayAndClamp) {
    Audio audio;
    std::vector<uint8_t> none;
    audio.init(&none, &none);
    AudioEngine& e = AudioEngineAccess::of(audio);
    // The store may exceed 1, and the limit applies to the value handed out. Were the limited
    // value written back, the read after the frame would give 0.82 and not 1.
    e.meters[0] = 1.5f;
    // FM channels, PCM channels and lanes share one array, with METER_PCM and METER_LANE as the
    // offsets of the later sections.
    e.meters[METER_PCM + 3] = 0.5f;
    e.meters[METER_LANE + 17] = 0.25f;
    float opm[8], pcm[16], lanes[18];
    audio.channel_meters(opm, pcm);
    audio.lane_meters(lanes);
    EXPECT_EQ(opm[0], 1.0f);
    EXPECT_EQ(pcm[3], 0.5f);
    EXPECT_EQ(lanes[17], 0.25f);
    audio.render_audio_frame();  // silence: every meter falls to 0.82 of its value
    audio.channel_meters(opm, pcm);
    audio.lane_meters(lanes);
    EXPECT_FLOAT_EQ(opm[0], 1.0f);  // 1.5 x 0.82 is still above 1
    EXPECT_FLOAT_EQ(pcm[3], 0.5f * 0.82f);
    EXPECT_FLOAT_EQ(lanes[17], 0.25f * 0.82f);
}

TEST(FrameLoop, OpmStepsPerFrameAndPhases) {
    Board b;
    int total = 0;
    for (int f = 0; f < 120; ++f) {
        const double opm_before = b->opm_phase;
        b->render_frame();
        // Recovers the step count from the phase: 800 samples add 1048.683 in all, and each chip
        // step takes 1 away. From phase 0, the first frame makes 1048 steps and leaves 0.683; the
        // second reaches 1049.367, makes 1049 steps and leaves 0.367.
        const double steps = 800.0 * b->opm_rate_step + opm_before - b->opm_phase;
        const int n = static_cast<int>(std::lround(steps));
        // The phase is a sum of many rounded additions, so the result is only close to a whole
        // number.
        EXPECT_NEAR(steps, n, 1e-6);
        EXPECT_TRUE(n == 1048 || n == 1049) << n;
        EXPECT_LT(b->opm_phase, 1.0);
        EXPECT_LT(b->pcm_phase, 1.0);
        total += n;
    }
    // 2 x 62921 in exact arithmetic; the accumulator may stand a hair below its next step.
    EXPECT_GE(total, 125841);
    EXPECT_LE(total, 125842);
    EXPECT_DOUBLE_EQ(b->opm_rate_step, 62921.0 / 48000.0);
}

TEST(FrameLoop, Z80RunsTheFrameCycles) {
    Board b(z80_image({0x18, 0xFE}));  // JR $: 12 cycles a step
    b->render_frame();
    EXPECT_GE(b->z80_state.cycles, FRAME_CYCLES);
    // The frame must stop at the first instruction that reaches the limit, so the overshoot stays
    // below one 12-cycle jump.
    EXPECT_LT(b->z80_state.cycles, FRAME_CYCLES + 12u);
}

TEST(FrameLoop, PcmSlotAloneGivesSevenTenths) {
    // A parked Z80 (an empty image would run RST 38 into its stack and the PCM window).
    Board b(z80_image({0x18, 0xFE}), std::vector<uint8_t>(0x200000, 0xC0));  // +64 everywhere
    AudioEngine& e = *b;
    const uint16_t v0 = 0xF000;
    for (auto [r, value] : {std::pair{0, 0x10}, {2, 0x7F}, {3, 0x7F}, {6, 0x00}, {7, 0x40}}) {
        e.z80_write(static_cast<uint16_t>(v0 + r), static_cast<uint8_t>(value));
    }
    // Written last, when the voice's other registers are already in place.
    e.z80_write(v0 + 0x86, 0x00);
    e.render_frame();
    // A byte of 0xC0 lies 64 above the midpoint 0x80. Level 100 and volume 127 make 64 x 127 =
    // 8128, and the mix takes seven tenths: 56896 / 10 = 5689 in integer division.
    const int32_t slot = 64 * 100 * 127 / 100;
    // Starts at 10 to skip the rise from silence at the start of the voice. ASSERT stops at the
    // first wrong sample, which avoids hundreds of equal messages.
    for (int i = 10; i < 800; ++i) {
        ASSERT_EQ(e.output[2 * i], 7 * slot / 10) << i;
        ASSERT_EQ(e.output[2 * i + 1], 7 * slot / 10) << i;
    }
    EXPECT_GT(e.meters[METER_PCM], 0.0f);
}

TEST(FrameLoop, PcmInterpolationRisesBetweenSteps) {
    Board b(z80_image({0x18, 0xFE}), std::vector<uint8_t>(0x200000, 0xC0));
    AudioEngine& e = *b;
    for (auto [r, value] : {std::pair{0, 0x10}, {2, 0x7F}, {3, 0x7F}, {6, 0x00}, {7, 0x40}}) {
        e.z80_write(static_cast<uint16_t>(0xF000 + r), static_cast<uint8_t>(value));
    }
    e.z80_write(0xF086, 0x00);
    e.render_frame();
    // Sample 0: no step yet. Sample 1: first step, phase 1.3108 - 1 = 0.3108 of the way up.
    const int32_t slot = 8128;
    // One output sample advances the PCM chip by about 0.6554 steps, so the first whole step falls
    // on the second sample.
    const double phase = 2 * PCM_STEPS_PER_SAMPLE - 1.0;
    EXPECT_EQ(e.output[0], 0);
    // The value is cut to an integer twice, after interpolation and after mixing: 8128 x 0.3108
    // gives 2526, and 7 x 2526 / 10 gives 1768. Merging the two roundings could shift the result
    // by one.
    EXPECT_EQ(e.output[2], 7 * static_cast<int32_t>(slot * phase) / 10);
}

double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    // Divides by the length, so the signal must not be empty.
    return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(FrameLoop, OpmChannelAloneGivesThreeTenths) {
    // Two boards with the same FM voice: one renders frames, the twin is stepped by hand.
    Board framed(z80_image({0x18, 0xFE})), twin;
    for (AudioEngine* e : {framed.engine.get(), twin.engine.get()}) {
        opm_voice(*e, 0, 0x4A);
        opm_key_on(*e, 0);
    }
    std::vector<double> out, bus;
    for (int f = 0; f < 10; ++f) {
        framed->render_frame();
        for (int i = 0; i < 800; ++i) {
            out.push_back(framed->output[2 * i]);
            EXPECT_EQ(framed->output[2 * i], framed->output[2 * i + 1]);
        }
    }
    for (int i = 0; i < 10 * 1049; ++i) {
        twin->opm_step();
        bus.push_back(twin->opm_current.dry_left);
    }
    EXPECT_GT(rms(bus), 1000.0);
    EXPECT_NEAR(rms(out) / rms(bus), 0.3, 0.01);
}

TEST(FrameLoop, ChorusAndReverbReturnsAddToTheDryBus) {
    struct Case {
        const char* name;
        bool chorus, reverb;
    };
    const Case cases[] = {{"chorus", true, false}, {"reverb", false, true}, {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio audio;
        std::vector<uint8_t> z80 = z80_image({0x18, 0xFE}), pcm(0x200000, 0xC0);
        audio.init(&z80, &pcm);
        AudioEngine& e = AudioEngineAccess::of(audio);
        int32_t full[16];
        std::fill(full, full + 16, 100);
        // PCM reverb sends start at 0, so the reverb case would hear nothing without this. Chorus
        // sends already start at 100 and need no call; null leaves the FM channels as they are.
        audio.set_reverb_sends(nullptr, full);
        audio.set_chorus(c.chorus, 15, 0, 5, 0, 100);  // a plain 240-sample delay, mixed fully
        audio.set_reverb(c.reverb, 60, 40, 0, 100);
        for (auto [r, value] : {std::pair{0, 0x10}, {2, 0x7F}, {3, 0x7F}, {6, 0x00}, {7, 0x40}}) {
            e.z80_write(static_cast<uint16_t>(0xF000 + r), static_cast<uint8_t>(value));
        }
        e.z80_write(0xF086, 0x00);
        audio.render_audio_frame();
        // The dry path is cut to an integer, 5689, while the effect send keeps its fraction,
        // 5689.6. With the chorus on, the sum 11378.6 is rounded once at the end to 11379;
        // rounding the parts first could give another value.
        const int32_t dry = 7 * 8128 / 10;
        const float send = static_cast<float>(7 * 8128) / 10.0f;
        // The chorus returns the constant send once its delay has filled; the reverb's first
        // echo arrives only after 1214 samples, beyond this frame.
        const long expected = std::lroundf((c.chorus ? send : 0.0f) + static_cast<float>(dry));
        // Starting at 300 leaves room for the 240-sample delay and the voice's initial rise.
        for (int i = 300; i < 800; ++i) ASSERT_EQ(audio.samples()[2 * i], expected) << i;
        if (c.reverb) {
            // The second frame covers samples 800 to 1599 and so contains the first echo. Only a
            // change from the dry value is required, not its exact size.
            audio.render_audio_frame();
            bool changed = false;
            for (int i = 0; i < 800; ++i) changed |= audio.samples()[2 * i] != dry;
            EXPECT_TRUE(changed);
        }
    }
}

// NMI handler: append the latch byte to a list at F900 (pointer at F810).
std::vector<uint8_t> latch_logger() {
    std::vector<uint8_t> image = z80_image({0x31, 0xF0, 0xFF, 0x21, 0x00, 0xF9, 0x22, 0x10, 0xF8, 0x76, 0x18, 0xFD});
    // 0x66 is the fixed address to which the Z80 jumps on an NMI, so the handler has to sit
    // exactly there.
    place(image, 0x66, {0xF5, 0xE5, 0xDB, 0x40, 0x2A, 0x10, 0xF8, 0x77, 0x23, 0x22, 0x10, 0xF8, 0xE1, 0xF1, 0xED, 0x45});
    return image;
}

std::vector<uint8_t> logged(AudioEngine& e) {
    // The pointer is stored low byte first and marks the next free cell. After three bytes it
    // reads F903, so the end offset is 0x103 and the list spans 0x100 to 0x102.
    const int end = (e.sound_ram[0x10] | e.sound_ram[0x11] << 8) - 0xF800;
    // Before the program has set its pointer, the offset would be negative; raising it to 0x100
    // gives an empty list instead of a reversed range.
    return std::vector<uint8_t>(e.sound_ram + 0x100, e.sound_ram + std::max(end, 0x100));
}

TEST(LatchDelivery, EveryByteOfAFrameReachesTheZ80InOrder) {
    Board b(latch_logger());
    b->render_frame();  // let the program set up its pointer
    for (uint8_t v : {0x11, 0x22, 0x33}) b->write_latch(v, 0);
    b->render_frame();
    EXPECT_EQ(logged(*b), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    // The count shows that the queue was emptied, not merely read.
    EXPECT_EQ(b->latch_count, 0);
    EXPECT_EQ(b->last_latch, 0x33);
}

TEST(LatchDelivery, EachByteAtItsTime) {
    Board b(latch_logger());
    b->render_frame();
    b->write_latch(0x44, 1000);
    b->write_latch(0x55, 30000);
    // The times given to write_latch count from the start of the frame, whereas the Z80's cycle
    // counter runs on from frame to frame, so its value has to be noted before rendering.
    const uint64_t start = b->z80_state.cycles;
    b->render_frame();
    EXPECT_EQ(logged(*b), (std::vector<uint8_t>{0x44, 0x55}));
    // Delivered before the first Z80 step at or after its time (a HALT step is 4 cycles).
    EXPECT_GE(b->latch_cycles, start + 30000);
    EXPECT_LT(b->latch_cycles, start + 30000 + 64);
}

TEST(LatchDelivery, SameTimeBytesGoOutALineApart) {
    // NMI handler that counts and returns without reading the latch.
    std::vector<uint8_t> image = z80_image({0x31, 0xF0, 0xFF, 0x76, 0x18, 0xFD});
    place(image, 0x66, {0xF5, 0x3A, 0x20, 0xF8, 0x3C, 0x32, 0x20, 0xF8, 0xF1, 0xED, 0x45});
    Board b(image);
    for (uint8_t v : {1, 2, 3}) b->write_latch(v, 0);
    b->render_frame();
    // Each byte raised its own NMI. Sent back to back, a later byte could replace an earlier one
    // before the handler had run.
    EXPECT_EQ(b->sound_ram[0x20], 3);
    EXPECT_EQ(b->latch, 3);
    // A line is FRAME_CYCLES / 262 cycles. With all three bytes due at time 0 of the first frame,
    // the third can't go out before two lines have passed.
    EXPECT_GE(b->latch_cycles, 2u * FRAME_CYCLES / 262);
}

// Within one long run, each byte goes out at the first step at or after its time, the second
// one a line (256 cycles) after the first. NOPs from 0: 4 cycles a step, 4 + 11 with the NMI.
TEST(LatchDelivery, MidRunBytesAtTheirOwnStep) {
    // 1004 is the first step at or after 1001.
    Board one(z80_image({}));
    one->write_latch(0x12, 1001);
    one->run_z80_until(1100);
    EXPECT_EQ(one->latch, 0x12);
    EXPECT_EQ(one->latch_cycles, 1004u);
    // The NMI step ends at 1019, and 1019 + 61 x 4 = 1263 is the first step at or after
    // 1004 + 256.
    Board two(z80_image({}));
    two->write_latch(0x12, 1001);
    two->write_latch(0x34, 1001);
    two->run_z80_until(1500);
    EXPECT_EQ(two->latch, 0x34);
    EXPECT_EQ(two->latch_cycles, 1263u);
    EXPECT_EQ(two->latch_count, 0);
}

TEST(LatchDelivery, LeftoversGoFirstNextFrame) {
    Board b(latch_logger());
    b->render_frame();
    // Both bytes are due on the frame's last cycle. The second has to wait a line after the first,
    // which lies beyond the end of the frame, so it takes the next render to deliver it, still in
    // order.
    b->write_latch(0x66, FRAME_CYCLES - 1);
    b->write_latch(0x77, FRAME_CYCLES - 1);
    b->render_frame();
    b->render_frame();
    EXPECT_EQ(logged(*b), (std::vector<uint8_t>{0x66, 0x77}));
}

TEST(LatchDelivery, FloodKeepsTheNewestByte) {
    Board b(latch_logger());
    b->render_frame();
    // Sends five bytes more than the queue holds, without rendering in between.
    for (int i = 0; i < LATCH_QUEUE + 5; ++i) b->write_latch(static_cast<uint8_t>(i), 0);
    for (int f = 0; f < 3; ++f) b->render_frame();
    const std::vector<uint8_t> got = logged(*b);
    // Has to be an ASSERT, because the lines below index into the list and would read out of range
    // if it were empty.
    ASSERT_EQ(got.size(), static_cast<size_t>(LATCH_QUEUE));
    EXPECT_EQ(got[0], 0);
    // Byte 0 is still first and the newest byte comes last, so the five lost ones lie in between:
    // when the queue is full, a new byte takes the place of a late entry, and the Z80 still ends
    // on the latest command.
    EXPECT_EQ(got.back(), LATCH_QUEUE + 4);
}

}  // namespace
}  // namespace vornak::test
