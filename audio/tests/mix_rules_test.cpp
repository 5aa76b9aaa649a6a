// Mixer rules that a slip in one constant would break unnoticed: each group's level, the kind
// gains and DC coefficients, the enhancement chain over many steps, the OPM meter scale, the
// percent scaling and an OPM channel's two sides, the solo rule of the lanes without a bit, the
// chorus swing and LFO phases, and reverb damping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/chorus.h"
#include "audio/reverb.h"
#include "audio_test_util.h"

namespace vornak::test {
namespace {

void pcm_reg(AudioEngine& e, int voice, int bank, int r, uint8_t value) {
    e.z80_write(static_cast<uint16_t>(0xF000 + bank * 0x80 + voice * 8 + r), value);
}

// Starts `sample` on `voice` at address 0, looping over page 0 of bank 0 at full volume.
void start_sample(AudioEngine& e, int voice, uint8_t sample) {
    pcm_reg(e, voice, 0, 0, sample);
    pcm_reg(e, voice, 0, 2, 0x7F);
    pcm_reg(e, voice, 0, 3, 0x7F);
    pcm_reg(e, voice, 0, 4, 0x00);  // loop address
    pcm_reg(e, voice, 0, 5, 0x00);
    pcm_reg(e, voice, 0, 6, 0x00);  // end page
    pcm_reg(e, voice, 0, 7, 0x10);
    pcm_reg(e, voice, 1, 4, 0x00);
    pcm_reg(e, voice, 1, 5, 0x00);
    pcm_reg(e, voice, 1, 6, 0x00);
}

// Channel 2 keyed on with operator M1 alone at full level; `control` is its register 0x22
// (connection 7, feedback 0, the sides in bits 6 and 7).
void opm_tone_on_channel_2(AudioEngine& e, uint8_t control) {
    opm_voice(e, 2, 0x4A, control);
    opm_key_on(e, 2);
}

// Every PCM byte 0xC0: +64 after the 128 offset.
std::vector<uint8_t> flat_image() { return std::vector<uint8_t>(0x200000, 0xC0); }

TEST(MixRules, EachSlotTakesItsOwnGroupLevel) {
    const std::string roles = write_text("roles_levels.cfg", "20=engine\n21=music\n22=sfx\n");
    Board b({}, flat_image(), roles);
    b->music_level = 130;
    b->sfx_level = 70;
    b->engine_level = 40;
    start_sample(*b, 3, 0x21);   // music
    start_sample(*b, 5, 0x22);   // sfx
    start_sample(*b, 14, 0x20);  // engine
    b->pcm_step();
    struct Case {
        const char* name;
        int slot;
        int32_t level;
    };
    const Case cases[] = {{"music", 3, 130}, {"sfx", SLOT_SFX_FIRST, 70}, {"engine", SLOT_ENGINE_14, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(b->slots[c.slot].active, 1);
        EXPECT_EQ(b->slots[c.slot].out_left, 64 * c.level * 0x7F / 100);
    }
}

TEST(MixRules, KindGainsAndDcCoefficients) {
    const std::string roles = write_text("roles_kinds.cfg",
                                         "30=sfx,,passing\n31=sfx,male\n32=sfx,male,passing\n33=sfx,female\n"
                                         "34=sfx,announcer\n35=sfx,enemy\n36=sfx,enemy,passing\n");
    struct Case {
        uint8_t sample;
        float db, dc;
    };
    const Case cases[] = {{0x30, 2.0f, 0.9776055f}, {0x31, 2.0f, 0.9776055f}, {0x32, 0.0f, 0.9776055f},
                          {0x33, 0.5f, 0.9776055f}, {0x34, 1.0f, 0.9683120f}, {0x35, 2.0f, 0.9776055f},
                          {0x36, 1.0f, 0.9776055f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.sample));
        Board b({}, flat_image(), roles);
        start_sample(*b, 0, c.sample);
        const MixerSlot* slot = nullptr;
        for (const MixerSlot& s : b->slots) {
            if (s.active) slot = &s;
        }
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->enhanced, 1);
        EXPECT_FLOAT_EQ(slot->gain, std::pow(10.0f, c.db / 20.0f));
        EXPECT_FLOAT_EQ(slot->dc_coeff, c.dc);
    }
}

// The enhancement chain written out step by step, to follow a slot over many samples.
struct ChainModel {
    float gain, dc_coeff;
    float dc_in[2] = {}, dc_out[2] = {}, s1[2] = {}, s2[2] = {};
    float envelope = 0.0f, auto_gain = 1.0f;

    void step(int32_t& left, int32_t& right) {
        int32_t* io[2] = {&left, &right};
        float out[2];
        for (int k = 0; k < 2; ++k) {
            const float x = static_cast<float>(*io[k]);
            const float y = (dc_out[k] + x - dc_in[k]) * dc_coeff;
            dc_in[k] = x;
            dc_out[k] = y;
            out[k] = s1[k] + 0.2928932f * y;
            s1[k] = 0.5857864f * y + (-5.1211074e-8f) * out[k] + s2[k];
            s2[k] = (-0.17157288f) * out[k] + 0.2928932f * y;
        }
        envelope = std::max(envelope * 0.995f, std::max(std::fabs(out[0]), std::fabs(out[1])) / 32768.0f);
        const float target = envelope > 0.01f ? std::clamp(0.16f / envelope, 0.5f, 4.0f) : 1.0f;
        auto_gain += (target - auto_gain) * (auto_gain > target ? 0.15f : 0.002f);
        for (int k = 0; k < 2; ++k) {
            float w = out[k] * (auto_gain * gain);
            const float a = std::fabs(w) / 32768.0f;
            if (a > 0.82f) w = std::copysign(0.82f + 0.18f * std::tanh((a - 0.82f) / 0.18f), w) * 32768.0f;
            *io[k] = static_cast<int32_t>(std::clamp(std::lroundf(w), -32768L, 32767L));
        }
    }
};

TEST(MixRules, EnhancementChainOverManySteps) {
    const std::string roles = write_text("roles_chain.cfg", "34=sfx,announcer\n35=sfx,female\n");
    // Page 0 (the loop): a square wave that swings hard enough to reach the soft clip, then a
    // quiet one, so that the automatic gain moves both ways.
    std::vector<uint8_t> image(0x200000, 0x80);
    for (int i = 0; i < 0x100; ++i) image[i] = i < 0x80 ? ((i >> 4) & 1 ? 0xFF : 0x01) : ((i >> 2) & 1 ? 0x88 : 0x78);
    for (uint8_t sample : {uint8_t{0x34}, uint8_t{0x35}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(sample));
        Board b({}, image, roles);
        b->enhance = 1;
        b->sfx_level = 200;
        start_sample(*b, 0, sample);
        pcm_reg(*b, 0, 0, 7, 0x40);  // a quarter page per step
        const MixerSlot* slot = nullptr;
        for (const MixerSlot& s : b->slots) {
            if (s.active) slot = &s;
        }
        ASSERT_NE(slot, nullptr);
        b->lane_levels[slot->lane] = 400;
        b->refresh_slot_mixes();  // as the lane setter does: a live slot keeps its mix
        ChainModel model{slot->gain, slot->dc_coeff};
        const int32_t level = 200 * 400 / 100;
        uint32_t position = 0;
        bool clipped = false;
        for (int step = 0; step < 3000; ++step) {
            const int32_t v = static_cast<int32_t>(image[(position >> 8) & 0xFF]) - 128;
            int32_t left = v * level * 0x7F / 100, right = left;
            model.step(left, right);
            b->pcm_step();
            ASSERT_EQ(slot->out_left, left) << "step " << step;
            ASSERT_EQ(slot->out_right, right) << "step " << step;
            clipped |= std::abs(left) > 0.82 * 32768;
            position += 0x40;
        }
        EXPECT_TRUE(clipped) << "the soft clip was reached";
    }
}

// A slot keeps its mix from its start: each level, send and solo setter must reach the slots
// already playing: a music slot on voice 0 (PCM channel 0), an effect (lane 0) on voice 1.
TEST(MixRules, EverySetterReachesTheLiveSlots) {
    const auto filled = [](int32_t* values, int count, int32_t value) {
        std::fill(values, values + count, value);
        return values;
    };
    struct Case {
        const char* name;
        uint8_t sample;
        void (*set)(Audio&, int32_t*);  // the setter, with a scratch array of 18 values
        int32_t dry, chorus, reverb;     // the bus's left sides after one step
    };
    const int32_t full = 64 * 0x7F;  // every byte +64, volume 0x7F, level 100
    const Case cases[] = {
        {"music level", 0x10, [](Audio& a, int32_t*) { a.set_group_levels(50, 100, 100); }, full / 2, full / 2, 0},
        {"sfx level", 14, [](Audio& a, int32_t*) { a.set_group_levels(100, 25, 100); }, full / 4, 0, 0},
        {"channel level", 0x10, [](Audio& a, int32_t* v) { a.set_channel_levels(nullptr, v); }, full * 30 / 100,
         full * 30 / 100, 0},
        {"chorus send", 0x10, [](Audio& a, int32_t* v) { a.set_chorus_sends(nullptr, v); }, full, full * 30 / 100, 0},
        {"reverb send", 0x10, [](Audio& a, int32_t* v) { a.set_reverb_sends(nullptr, v); }, full, full,
         full * 30 / 100},
        {"lanes", 14, [](Audio& a, int32_t* v) { a.set_sfx_lanes(v, v, v); }, full * 30 / 100,
         full * 30 / 100 * 30 / 100, full * 30 / 100 * 30 / 100},
        {"solo of another channel", 0x10, [](Audio& a, int32_t*) { a.set_solo_mask(1u << 9); }, 0, 0, 0},
        {"solo of another lane", 14, [](Audio& a, int32_t*) { a.set_solo_mask(1u << 8); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Audio audio;
        std::vector<uint8_t> z80 = z80_image({0x18, 0xFE}), pcm = flat_image();
        audio.init(&z80, &pcm);
        AudioEngine& e = AudioEngineAccess::of(audio);
        start_sample(e, c.sample == 0x10 ? 0 : 1, c.sample);
        e.pcm_step();
        ASSERT_EQ(e.pcm_current.dry_left, full);
        int32_t scratch[SFX_LANE_COUNT];
        c.set(audio, filled(scratch, SFX_LANE_COUNT, 30));
        e.pcm_step();
        EXPECT_EQ(e.pcm_current.dry_left, c.dry);
        EXPECT_EQ(e.pcm_current.chorus_left, c.chorus);
        EXPECT_EQ(e.pcm_current.reverb_left, c.reverb);
    }
}

TEST(MixRules, OpmMeterIsTheChannelPeakOver32768) {
    Board b;
    opm_tone_on_channel_2(*b, 0xC7);
    float peak = 0.0f;
    for (int i = 0; i < 400; ++i) {
        b->opm_step();
        const BusSample& s = b->opm_current;
        peak = std::max(peak, static_cast<float>(std::max(std::abs(s.dry_left), std::abs(s.dry_right))));
    }
    ASSERT_GT(peak, 1000.0f);
    EXPECT_FLOAT_EQ(b->peaks[2], peak / 32768.0f);
}

// Each return is scaled by its own effect's mix: a plain 240-sample chorus delay at half mix
// beside a reverb at 10 % whose first echo comes only after 1214 samples.
TEST(MixRules, ChorusAndReverbEachTakeTheirOwnMix) {
    Audio audio;
    std::vector<uint8_t> z80 = z80_image({0x18, 0xFE}), pcm(0x200000, 0xC0);
    audio.init(&z80, &pcm);
    AudioEngine& e = AudioEngineAccess::of(audio);
    int32_t full[16];
    std::fill(full, full + 16, 100);
    audio.set_chorus_sends(nullptr, full);
    audio.set_reverb_sends(nullptr, full);
    audio.set_chorus(true, 15, 0, 5, 0, 50);
    audio.set_reverb(true, 60, 40, 0, 10);
    start_sample(e, 0, 0x10);
    std::vector<int16_t> left;
    for (int frame = 0; frame < 2; ++frame) {
        audio.render_audio_frame();
        for (uint32_t i = 0; i < SAMPLES_PER_FRAME; ++i) left.push_back(audio.samples()[2 * i]);
    }
    const int32_t dry = 7 * 8128 / 10;
    const float send = static_cast<float>(7 * 8128) / 10.0f;
    for (int i = 300; i < 1214; ++i) ASSERT_EQ(left[i], std::lroundf(send * 0.5f + static_cast<float>(dry))) << i;
}

// The percent scaling of levels and sends: 100 % and 0 % take no division, every other value
// is the product divided by 100, truncated toward zero.
TEST(MixRules, PercentOfTruncatesTowardZero) {
    const struct {
        int32_t value, percent, result;
    } cases[] = {
        {1234, 100, 1234},  {-1234, 100, -1234}, {1234, 0, 0},         {-1234, 0, 0},
        {1234, 33, 407},    {-1234, 33, -407},   {-7, 50, -3},         {7, 150, 10},
        {32767, 400, 131068}, {-32768, 1, -327}, {99, 101, 99},        {-99, 99, -98},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_of(c.value, c.percent), c.result) << c.value << " x " << c.percent;
}

// An OPM channel on one side only keeps the other side silent, and a channel level below 100 %
// scales both sides of a centred channel alike.
// The output rounding is lroundf's, clamped to 16 bits: halves away from zero, the float just
// below a half down, sizes past 2^23, infinities and NaN as lroundf gives them, the floats
// around every half within the clamp; and a sweep over the range the mixer produces.
TEST(MixRules, OutputSampleRoundsAsLroundf) {
    const auto reference = [](float v) {
        return static_cast<int16_t>(std::clamp(std::lroundf(v), -32768L, 32767L));
    };
    const float cases[] = {0.0f,      -0.0f,     0.5f,      -0.5f,     1.5f,      -1.5f,
                           2.5f,      -2.5f,     0.49999997f, -0.49999997f, 1.4999999f, 100.25f,
                           -100.75f,  32766.5f,  32767.5f,  -32768.5f, -32767.5f, 40000.0f,
                           -40000.0f, 8388607.5f, -8388607.5f, 8388608.0f, 3.0e9f,  -3.0e9f,
                           INFINITY,  -INFINITY, NAN};
    for (float v : cases) EXPECT_EQ(output_sample(v), reference(v)) << v;
    // Each half from 0.5 to past the clamp, and 2^23, with the floats next to them.
    std::vector<float> centres = {8388608.0f, -8388608.0f};
    for (int32_t n = 0; n <= 32768; ++n) {
        centres.push_back(static_cast<float>(n) + 0.5f);
        centres.push_back(-(static_cast<float>(n) + 0.5f));
    }
    for (float centre : centres) {
        float v = centre;
        for (int k = 0; k < 4; ++k) v = std::nextafter(v, 0.0f);
        for (int k = 0; k < 9; ++k, v = std::nextafter(v, 2.0f * centre)) ASSERT_EQ(output_sample(v), reference(v)) << v;
    }
    uint32_t seed = 1;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 80000.0f;
        ASSERT_EQ(output_sample(v), reference(v)) << v;
    }
}

TEST(MixRules, OpmChannelSidesScaleApart) {
    for (const uint8_t pan : {uint8_t(0x47), uint8_t(0x87), uint8_t(0xC7)}) {
        Board b;
        b->opm_levels[2] = 50;
        opm_tone_on_channel_2(*b, pan);
        int32_t loudest[2] = {0, 0};
        for (int i = 0; i < 400; ++i) {
            b->opm_step();
            const BusSample& s = b->opm_current;
            loudest[0] = std::max(loudest[0], std::abs(s.dry_left));
            loudest[1] = std::max(loudest[1], std::abs(s.dry_right));
            if (pan == 0xC7) {
                ASSERT_EQ(s.dry_left, s.dry_right) << i;
            }
        }
        EXPECT_EQ(loudest[0] > 0, (pan & 0x40) != 0) << int(pan);
        EXPECT_EQ(loudest[1] > 0, (pan & 0x80) != 0) << int(pan);
        EXPECT_LE(std::max(loudest[0], loudest[1]), 16384) << "half level";
    }
}

TEST(MixRules, LanesWithoutASoloBitPlayOnlyWithoutSolo) {
    const uint32_t masks[] = {0u, 1u, 1u << 8, 0xFF000000u, 0xFFFFFFFFu};
    for (int lane = 0; lane < SFX_LANE_COUNT; ++lane) {
        for (uint32_t mask : masks) {
            const bool expected = mask == 0 || (lane < 8 && (mask >> (24 + lane) & 1u));
            EXPECT_EQ(lane_audible(mask, lane), expected) << "lane " << lane << " mask " << std::hex << mask;
        }
    }
}

TEST(MixRules, ChorusSwingAndLfoPhasesPlaceEachSidesEcho) {
    // At the start the left LFO stands at its middle and the right one a quarter turn ahead,
    // at its top: with depth 100 % the echoes come 240 + 192 and 240 + 384 samples late.
    Chorus c;
    c.on = 1;
    c.rate = 1;  // slow enough to stand still over the echo
    c.depth = 100;
    c.delay = 5;
    c.feedback = 0;
    std::vector<float> left, right;
    for (int t = 0; t < 1200; ++t) {
        const float in = t == 10 ? 1000.0f : 0.0f;
        const StereoF r = chorus_step(c, in, in);
        left.push_back(std::fabs(r.left));
        right.push_back(std::fabs(r.right));
    }
    const auto peak_at = [](const std::vector<float>& v) {
        return static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
    };
    EXPECT_NEAR(peak_at(left), 10 + 240 + 192, 2);
    EXPECT_NEAR(peak_at(right), 10 + 240 + 384, 2);
}

TEST(MixRules, ReverbCombDampingLowPassesTheFeedback) {
    // Two round trips through the shortest comb pass the damping filter twice: the comb holds
    // x (1 - d)^2 feedback^2, with d = damping x 0.4.
    for (int damping : {0, 50, 100}) {
        SCOPED_TRACE(damping);
        ReverbControls controls;
        controls.on = 1;
        controls.decay = 100;
        controls.damping = damping;
        Reverb r;
        for (int t = 0; t <= 2 * 1214; ++t) reverb_stage(r, controls, t == 0 ? 1000.0f : 0.0f);
        const float keep = 1.0f - damping / 100.0f * 0.4f;
        const float x = 1000.0f / 32768.0f * 0.015f;
        EXPECT_NEAR(r.combs_left[0].line[0], 0.98f * 0.98f * keep * keep * x, 1e-9f);
    }
}

}  // namespace
}  // namespace vornak::test
