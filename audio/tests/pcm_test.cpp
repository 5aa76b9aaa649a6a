// The PCM register window, voice stepping, slot allocation and lanes, and the slot mix.
#include <gtest/gtest.h>

#include "audio_test_util.h"

namespace vornak::test {
namespace {

// A 2 MB image whose byte at (bank, address) is a ramp offset per bank, so that every read
// shows where it came from.
std::vector<uint8_t> ramp_image() {
    std::vector<uint8_t> image(0x200000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i & 0xFF) + (i >> 16) * 16);
    return image;
}

void reg(AudioEngine& e, int voice, int bank, int r, uint8_t value) {
    e.z80_write(static_cast<uint16_t>(0xF000 + bank * 0x80 + voice * 8 + r), value);
}

struct Start {
    int voice = 0;
    uint8_t sample = 0x10;
    uint8_t bank = 0;
    uint16_t address = 0;
    uint8_t end_page = 0x00;
    uint16_t loop = 0;
    uint8_t delta = 0x80;
    uint8_t control_bits = 0;  // bit 1: one-shot
    uint8_t volume = 0x7F;
};

void start(AudioEngine& e, const Start& s) {
    reg(e, s.voice, 0, 0, s.sample);
    reg(e, s.voice, 0, 2, s.volume);
    reg(e, s.voice, 0, 3, s.volume);
    reg(e, s.voice, 0, 4, static_cast<uint8_t>(s.loop));
    reg(e, s.voice, 0, 5, static_cast<uint8_t>(s.loop >> 8));
    reg(e, s.voice, 0, 6, s.end_page);
    reg(e, s.voice, 0, 7, s.delta);
    reg(e, s.voice, 1, 4, static_cast<uint8_t>(s.address));
    reg(e, s.voice, 1, 5, static_cast<uint8_t>(s.address >> 8));
    reg(e, s.voice, 1, 6, static_cast<uint8_t>(s.bank << 3 | s.control_bits));
}

int active_count(AudioEngine& e, int first, int last) {
    int n = 0;
    for (int i = first; i <= last; ++i) n += e.slots[i].active;
    return n;
}

TEST(PcmRegisters, SampleAddressBytes) {
    Board b;
    PcmVoice& v = b->voices[3];
    v.address = 0x123456;
    reg(*b, 3, 1, 4, 0xAB);  // bits 8-15, fraction cleared, bits 16-23 kept
    EXPECT_EQ(v.address, 0x12AB00u);
    v.address = 0x123456;
    reg(*b, 3, 1, 5, 0xCD);  // bits 16-23, bits 0-15 (fraction too) kept
    EXPECT_EQ(v.address, 0xCD3456u);
    EXPECT_EQ(b->z80_read(0xF000 + 0x80 + 3 * 8 + 4), 0x34);
    EXPECT_EQ(b->z80_read(0xF000 + 0x80 + 3 * 8 + 5), 0xCD);
}

TEST(PcmRegisters, ReadBackAndRawBytes) {
    Board b;
    const struct {
        int bank, r;
        uint8_t value;
    } cases[] = {{0, 0, 0x21}, {0, 1, 0x22}, {0, 2, 0x23}, {0, 3, 0x24}, {0, 4, 0x25}, {0, 5, 0x26},
                 {0, 6, 0x27}, {0, 7, 0x28}, {1, 0, 0x29}, {1, 3, 0x2A}, {1, 7, 0x2B}};
    for (const auto& c : cases) {
        reg(*b, 5, c.bank, c.r, c.value);
        EXPECT_EQ(b->z80_read(static_cast<uint16_t>(0xF000 + c.bank * 0x80 + 5 * 8 + c.r)), c.value)
            << c.bank << "/" << c.r;
    }
    EXPECT_EQ(b->voices[5].loop_address, 0x2625);
    EXPECT_EQ(b->voices[5].delta, 0x28);
    EXPECT_EQ(b->pcm_regs[5 * 8], 0x21);  // the sample number is a raw byte
}

// Sample address 0x20FF with delta 0x80 and end page 0x20: two steps to reach 0x2100.
TEST(PcmVoices, EndPageStopsOrLoops) {
    for (bool one_shot : {true, false}) {
        SCOPED_TRACE(one_shot);
        Board b({}, ramp_image());
        start(*b, {.address = 0x20FF, .end_page = 0x20, .loop = 0x1000, .control_bits = uint8_t(one_shot ? 2 : 0)});
        PcmVoice& v = b->voices[0];
        ASSERT_EQ(v.address, 0x20FF00u);
        b->pcm_step();
        EXPECT_EQ(v.address, 0x20FF80u);
        b->pcm_step();
        EXPECT_EQ(v.address, 0x210000u);
        b->pcm_step();
        if (one_shot) {
            EXPECT_EQ(v.control & 1, 1);
        } else {
            EXPECT_EQ(v.address, 0x100080u);
        }
        // The slot read 0x20FF twice (fraction 00 and 80), then ended or looped with fraction 0.
        const MixerSlot& s = b->slots[0];
        EXPECT_EQ(s.active, one_shot ? 0 : 1);
        if (!one_shot) {
            EXPECT_EQ(s.regs.address, 0x100080u);
        }
    }
}

TEST(PcmVoices, EndPageFFEndsAtPageZero) {
    Board b({}, ramp_image());
    start(*b, {.address = 0x0010, .end_page = 0xFF, .control_bits = 2});
    b->pcm_step();
    EXPECT_EQ(b->voices[0].control & 1, 1);
    EXPECT_EQ(b->slots[0].active, 0);
    EXPECT_EQ(b->slot_map[GROUP_MUSIC][0], -1);
}

TEST(PcmVoices, StoppedVoiceKeepsPositionDropsFraction) {
    Board b;
    b->voices[2].address = 0x123456;
    b->voices[2].control = 0x01;
    b->pcm_step();
    EXPECT_EQ(b->voices[2].address, 0x123400u);
}

// A loop that crosses a page boundary, in bank 3: the slot reads the ramp of that bank.
TEST(PcmSlots, LoopAcrossPageBoundaryInBank) {
    Board b({}, ramp_image());
    start(*b, {.bank = 3, .address = 0x00FE, .end_page = 0x01, .loop = 0x00FE, .delta = 0x80});
    std::vector<int32_t> reads;
    const int level = 100 * 100 / 100;
    for (int i = 0; i < 1100; ++i) {
        b->pcm_step();
        reads.push_back(b->slots[0].out_left);
    }
    auto expected = [&](uint32_t address) {
        const int32_t v = int32_t((address + 3 * 16) & 0xFF) - 128;
        return v * level * 0x7F / 100;
    };
    EXPECT_EQ(reads[0], expected(0x00FE));
    EXPECT_EQ(reads[2], expected(0x00FF));
    EXPECT_EQ(reads[4], expected(0x0100));  // over the page boundary
    // 0x00FE..0x01FF is 258 samples at two steps each; then the loop restarts at 0x00FE.
    EXPECT_EQ(reads[516], expected(0x00FE));
    EXPECT_EQ(reads[517], expected(0x00FE));
    EXPECT_EQ(reads[518], expected(0x00FF));
}

TEST(PcmSlots, MissingImageIsSilentButSteps) {
    Board b;
    start(*b, {.address = 0x0000, .end_page = 0x00, .control_bits = 2});
    for (int i = 0; i < 511; ++i) {
        b->pcm_step();
        EXPECT_EQ(b->slots[0].out_left, 0);
    }
    EXPECT_EQ(b->slots[0].active, 1);
    b->pcm_step();
    b->pcm_step();
    EXPECT_EQ(b->slots[0].active, 0);
}

TEST(PcmSlots, SamplesZeroAndFFStartNothing) {
    Board b;
    start(*b, {.voice = 1, .sample = 0x00});
    start(*b, {.voice = 2, .sample = 0xFF});
    start(*b, {.voice = 15, .sample = 0xFF});
    EXPECT_EQ(active_count(*b, 0, MIXER_SLOTS - 1), 0);
    EXPECT_EQ(b->start_stamp, 0u);
}

TEST(PcmSlots, RestartRules) {
    Board b;
    start(*b, {.voice = 4, .sample = 0x10});
    const uint64_t first = b->slots[4].stamp;
    reg(*b, 4, 1, 6, 0x00);  // same sample, still playing: no restart
    EXPECT_EQ(b->slots[4].stamp, first);
    reg(*b, 4, 1, 6, 0x01);  // stop
    EXPECT_EQ(b->slots[4].active, 0);
    reg(*b, 4, 1, 6, 0x00);  // after a stop it starts again
    EXPECT_EQ(b->slots[4].active, 1);
    EXPECT_GT(b->slots[4].stamp, first);
    const uint64_t second = b->slots[4].stamp;
    reg(*b, 4, 0, 0, 0x11);  // another sample: restart
    reg(*b, 4, 1, 6, 0x00);
    EXPECT_GT(b->slots[4].stamp, second);
}

TEST(PcmSlots, GroupsAndFixedSlots) {
    const std::string roles = write_text("roles_groups.cfg", "20=engine\n21=music\n2A=sfx,announcer,passing\n3D=sfx\n");
    struct Case {
        int voice;
        uint8_t sample;
        int slot;
        int lane;
        int group;
    };
    const Case cases[] = {
        {3, 0x10, 3, 3, GROUP_MUSIC},         {14, 0x10, 80, 14, GROUP_MUSIC},
        {15, 0x10, 81, 15, GROUP_MUSIC},      {14, 0x20, 78, 14, GROUP_ENGINE},
        {15, 0x20, 79, 15, GROUP_ENGINE},     {3, 0x20, 3, 3, GROUP_MUSIC},  // engine only on 14 and 15
        {5, 14, 14, 0, GROUP_SFX},            {5, 100, 14, 13, GROUP_SFX},
        {5, 67, 14, 14, GROUP_SFX},           {5, 0x3D, 14, 13, GROUP_SFX},
        {5, 71, 62, PASSING, GROUP_SFX},
        {5, 0x47, 62, PASSING, GROUP_SFX},    {5, 0x2A, 46, ANNOUNCER, GROUP_SFX},
        {14, 0x21, 80, 14, GROUP_MUSIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voice << " " << int(c.sample));
        Board b({}, {}, roles);
        start(*b, {.voice = c.voice, .sample = c.sample});
        const MixerSlot& s = b->slots[c.slot];
        EXPECT_EQ(s.active, 1);
        EXPECT_EQ(s.lane, c.lane);
        EXPECT_EQ(s.group, c.group);
        EXPECT_EQ(b->slot_map[c.group][c.voice], c.slot);
    }
}

TEST(PcmSlots, EngineFFOnVoice14AddressesEngineSlot) {
    Board b;
    start(*b, {.voice = 14, .sample = 0xFF});
    EXPECT_EQ(b->slots[SLOT_ENGINE_14].active, 0);
    EXPECT_EQ(voice_group(sample_roles, 14, 0xFF), GROUP_ENGINE);
    EXPECT_EQ(voice_group(sample_roles, 13, 0xFF), GROUP_MUSIC);
}

TEST(PcmSlots, ThirtyThirdSfxTakesOverTheEarliest) {
    Board b;
    // One-shot effects fill slots 14-45: voice 0 once, then voices 1-13 alternating two
    // samples so that every control write starts one.
    start(*b, {.voice = 0, .sample = 14, .control_bits = 2});
    for (int i = 1; i < 32; ++i) {
        start(*b, {.voice = 1 + (i - 1) % 13, .sample = uint8_t(((i - 1) / 13) % 2 ? 27 : 14), .control_bits = 2});
    }
    EXPECT_EQ(active_count(*b, SLOT_SFX_FIRST, SLOT_SFX_LAST), 32);
    ASSERT_EQ(b->slot_map[GROUP_SFX][0], SLOT_SFX_FIRST);
    const uint64_t earliest = b->slots[SLOT_SFX_FIRST].stamp;
    start(*b, {.voice = 13, .sample = 28, .control_bits = 2});
    const MixerSlot& s = b->slots[SLOT_SFX_FIRST];
    EXPECT_GT(s.stamp, earliest);
    EXPECT_EQ(s.sample, 28);
    EXPECT_EQ(s.voice, 13);
    EXPECT_EQ(s.lane, 2);
    // Voice 0 lost its slot: its map entry no longer points at the taken-over slot.
    EXPECT_EQ(b->slot_map[GROUP_SFX][0], -1);
    EXPECT_EQ(b->slot_map[GROUP_SFX][13], SLOT_SFX_FIRST);
}

TEST(PcmSlots, OneShotSfxOutlivesNewerSampleOnItsVoice) {
    Board b;
    start(*b, {.voice = 2, .sample = 14, .control_bits = 2});
    start(*b, {.voice = 2, .sample = 27, .control_bits = 2});
    EXPECT_EQ(b->slots[14].active, 1);
    EXPECT_EQ(b->slots[15].active, 1);
    // Register writes reach only the newer one.
    reg(*b, 2, 0, 2, 0x11);
    EXPECT_EQ(b->slots[15].regs.left_volume, 0x11);
    EXPECT_EQ(b->slots[14].regs.left_volume, 0x7F);
    reg(*b, 2, 1, 6, 0x03);  // stop: only the live slot
    EXPECT_EQ(b->slots[15].active, 0);
    EXPECT_EQ(b->slots[14].active, 1);
}

int active_on_voice(AudioEngine& e, int voice) {
    int n = 0;
    for (const MixerSlot& s : e.slots) n += s.active && s.voice == voice;
    return n;
}

// Without the stop, a superseded loop would outlive every later stop written to its voice.
TEST(PcmSlots, NewerSampleStopsOlderLoopingSlotsOfItsVoice) {
    struct Case {
        const char* name;
        uint8_t old_sample, new_sample, new_bits;
    };
    const Case cases[] = {
        {"looping sfx after looping sfx", 14, 27, 0},
        {"one-shot sfx after looping music", 0x10, 14, 2},
        {"looping music after looping sfx", 14, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        start(*b, {.voice = 2, .sample = c.old_sample, .control_bits = 0});
        start(*b, {.voice = 3, .sample = 28, .control_bits = 0});  // another voice's loop stays
        start(*b, {.voice = 2, .sample = c.new_sample, .control_bits = c.new_bits});
        EXPECT_EQ(active_on_voice(*b, 2), 1);
        reg(*b, 2, 1, 6, 0x01);
        EXPECT_EQ(active_on_voice(*b, 2), 0);
        EXPECT_EQ(active_on_voice(*b, 3), 1);
    }
}

// The Z80 may rewrite the sample register (with 0, or a sample of another group) before it
// writes the stop; the loop the voice plays must end all the same.
TEST(PcmSlots, StopEndsTheLoopWhateverTheSampleRegisterHoldsNow) {
    struct Case {
        const char* name;
        uint8_t playing, written;
    };
    const Case cases[] = {
        {"looping sfx, register cleared", 0x0E, 0x00},
        {"looping sfx, music sample written", 0x0E, 0x10},
        {"looping music, sfx sample written", 0x10, 0x0E},
        {"looping sfx, same sample", 0x0E, 0x0E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b;
        start(*b, {.voice = 4, .sample = c.playing, .control_bits = 0});
        start(*b, {.voice = 5, .sample = 28, .control_bits = 0});  // another voice's loop stays
        ASSERT_EQ(active_on_voice(*b, 4), 1);
        reg(*b, 4, 0, 0, c.written);
        reg(*b, 4, 1, 6, 0x01);
        EXPECT_EQ(active_on_voice(*b, 4), 0);
        EXPECT_EQ(active_on_voice(*b, 5), 1);
        for (int i = 0; i < 30 * 525; ++i) b->pcm_step();  // 30 frames later: still silent
        EXPECT_EQ(active_on_voice(*b, 4), 0);
    }
}

// Voice 14 plays one-shots of two groups at once while its sample register names the third
// group: a stop ends the newest of the two, whichever groups they are, and leaves the other.
TEST(PcmSlots, StopWithoutALiveSlotOfTheRegistersGroupEndsTheNewest) {
    const std::string roles = write_text("roles_stop.cfg", "20=engine\n");
    struct Case {
        const char* name;
        uint8_t older, newer, written;
        int older_slot, newer_slot;
    };
    const Case cases[] = {
        {"music, then engine; sfx written", 0x10, 0x20, 0x0E, SLOT_MUSIC_14, SLOT_ENGINE_14},
        {"engine, then music; sfx written", 0x20, 0x10, 0x0E, SLOT_ENGINE_14, SLOT_MUSIC_14},
        {"sfx, then engine; music written", 0x0E, 0x20, 0x10, SLOT_SFX_FIRST, SLOT_ENGINE_14},
        {"engine, then sfx; music written", 0x20, 0x0E, 0x10, SLOT_ENGINE_14, SLOT_SFX_FIRST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b({}, {}, roles);
        start(*b, {.voice = 14, .sample = c.older, .control_bits = 2});
        start(*b, {.voice = 14, .sample = c.newer, .control_bits = 2});
        ASSERT_EQ(b->slots[c.older_slot].active, 1);
        ASSERT_EQ(b->slots[c.newer_slot].active, 1);
        ASSERT_EQ(active_on_voice(*b, 14), 2);
        reg(*b, 14, 0, 0, c.written);
        reg(*b, 14, 1, 6, 0x03);
        EXPECT_EQ(b->slots[c.newer_slot].active, 0);
        EXPECT_EQ(b->slots[c.older_slot].active, 1);
    }
}

TEST(PcmMix, SlotLevelVolumeAndSolo) {
    // ramp at bank 0 address 0x00F0: value 0xF0 - 128 = 112
    struct Case {
        uint32_t solo;
        int voice;
        uint8_t sample;
        bool audible;
    };
    const Case cases[] = {
        {0, 0, 0x10, true},
        {1u << 8, 0, 0x10, true},   // PCM channel 1
        {1u << 9, 0, 0x10, false},
        {1u << 24, 0, 14, true},    // lane 0
        {1u << 24, 0, 27, false},   // lane 1
        {1u, 0, 14, false},         // an OPM solo silences every sfx
        {1u << 31, 0, 0x47, false}, // lane 17 has no bit
        {0, 0, 0x47, true},
        {1u << 22, 14, 0x10, true}, // music on voice 14 is PCM channel 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.solo << " " << int(c.sample));
        Board b({}, ramp_image());
        b->solo_mask = c.solo;
        start(*b, {.voice = c.voice, .sample = c.sample, .address = 0x00F0, .end_page = 0x00, .volume = 0x40});
        b->pcm_step();
        const int32_t expected = c.audible ? 112 * 100 * 0x40 / 100 : 0;
        EXPECT_EQ(b->pcm_current.dry_left, expected);
        EXPECT_EQ(b->pcm_current.dry_right, expected);
    }
}

TEST(PcmMix, LevelsSendsAndMeters) {
    Board b({}, ramp_image());
    b->music_level = 150;
    b->pcm_levels[0] = 50;
    b->pcm_chorus_sends[0] = 30;
    b->pcm_reverb_sends[0] = 10;
    start(*b, {.voice = 0, .sample = 0x10, .address = 0x00F0, .volume = 0x7F});
    reg(*b, 0, 0, 3, 0x20);  // right volume, reaches the live slot
    b->pcm_step();
    const int32_t l = 150 * 50 / 100;  // 75
    const int32_t left = 112 * l * 0x7F / 100, right = 112 * l * 0x20 / 100;
    EXPECT_EQ(b->pcm_current.dry_left, left);
    EXPECT_EQ(b->pcm_current.dry_right, right);
    EXPECT_EQ(b->pcm_current.chorus_left, left * 30 / 100);
    EXPECT_EQ(b->pcm_current.reverb_right, right * 10 / 100);
    EXPECT_FLOAT_EQ(b->peaks[METER_PCM + 0], float(left) / 16384.0f);
}

TEST(PcmMix, FullScaleClampsOnTheBus) {
    std::vector<uint8_t> image(0x200000, 0xFF);  // +127 everywhere
    Board b({}, image);
    b->music_level = 200;
    b->pcm_levels[0] = b->pcm_levels[1] = 400;
    start(*b, {.voice = 0, .sample = 0x10});
    start(*b, {.voice = 1, .sample = 0x10});
    b->pcm_step();
    EXPECT_EQ(b->pcm_current.dry_left, 32767);
}

TEST(PcmEnhance, OnlyEnhancedSfxAndSilentAtLevelZero) {
    const std::string roles = write_text("roles_enhance.cfg", "30=sfx,female\n");
    Board b({}, ramp_image(), roles);
    b->enhance = 1;
    start(*b, {.voice = 0, .sample = 0x30, .address = 0x00F0});
    start(*b, {.voice = 1, .sample = 0x10, .address = 0x00F0});  // music: never enhanced
    const MixerSlot& sfx = b->slots[SLOT_SFX_FIRST];
    ASSERT_EQ(sfx.enhanced, 1);
    EXPECT_FLOAT_EQ(sfx.gain, std::pow(10.0f, 0.5f / 20.0f));
    EXPECT_EQ(b->slots[1].enhanced, 0);
    b->pcm_step();
    // The chain changes the effect's output (DC blocker and low-pass on a step) ...
    EXPECT_NE(sfx.out_left, 112 * 100 * 0x7F / 100);
    EXPECT_EQ(b->slots[1].out_left, 112 * 100 * 0x7F / 100);
    // ... and at level 0 the slot stays silent.
    b->lane_levels[sfx.lane] = 0;
    b->refresh_slot_mixes();  // as the lane setter does: a live slot keeps its mix
    for (int i = 0; i < 10; ++i) {
        b->pcm_step();
        EXPECT_EQ(sfx.out_left, 0);
    }
}

// A step visits the slots whose bits are set in live_slots: the bits follow every start and
// end, and a slot past the first 64 is mixed like any other.
TEST(PcmSlots, LiveBitsFollowEveryStartAndEnd) {
    const std::string roles = write_text("roles_live_bits.cfg", "20=engine\n2A=sfx,announcer\n");
    Board b({}, ramp_image(), roles);
    const auto bits_match = [&](const char* after) {
        for (int i = 0; i < MIXER_SLOTS; ++i) {
            const bool bit = (b->live_slots[i / 64] >> (i % 64)) & 1;
            ASSERT_EQ(bit, b->slots[i].active == 1) << "slot " << i << " after " << after;
        }
    };
    bits_match("init");

    start(*b, {.voice = 15, .sample = 0x10, .address = 0x0040});  // music slot 81 alone
    ASSERT_EQ(b->slots[81].active, 1);
    b->pcm_step();
    EXPECT_NE(b->slots[81].out_left, 0);
    EXPECT_EQ(b->pcm_current.dry_left, b->slots[81].out_left);

    const struct {
        const char* name;
        void (*apply)(AudioEngine&);
    } events[] = {
        {"music start", [](AudioEngine& e) { start(e, {.voice = 3, .sample = 0x10}); }},
        {"engine start", [](AudioEngine& e) { start(e, {.voice = 14, .sample = 0x20}); }},
        {"announcer start", [](AudioEngine& e) { start(e, {.voice = 5, .sample = 0x2A}); }},
        {"short one-shot", [](AudioEngine& e) { start(e, {.voice = 6, .sample = 14, .address = 0x00FE, .control_bits = 2}); }},
        {"loop superseded", [](AudioEngine& e) { start(e, {.voice = 3, .sample = 0x11}); }},
        {"stop", [](AudioEngine& e) { reg(e, 3, 1, 6, 0x01); }},
        {"stop of a slot past 64", [](AudioEngine& e) { reg(e, 15, 1, 6, 0x01); }},
        {"steps", [](AudioEngine& e) { for (int i = 0; i < 8; ++i) e.pcm_step(); }},
        {"stopped slot ends in a step", [](AudioEngine& e) {
             e.slots[SLOT_ENGINE_14].regs.control |= 1;
             e.pcm_step();
         }},
    };
    for (const auto& ev : events) {
        ev.apply(*b);
        bits_match(ev.name);
    }
    EXPECT_EQ(b->slots[SLOT_ENGINE_14].active, 0);
    EXPECT_EQ(active_count(*b, SLOT_SFX_FIRST, SLOT_SFX_LAST), 0);  // the one-shot ran out
    EXPECT_EQ(b->slots[SLOT_ANNOUNCER_FIRST].active, 1);

    b->init(&b.z80, &b.pcm, roles.c_str(), "/nonexistent/signatures");
    bits_match("init again");
}

TEST(PcmEnhance, ChainMatchesHandComputedFirstStep) {
    MixerSlot s;
    s.gain = 1.0f;
    int32_t left = 10000, right = -10000;
    enhance_slot(s, left, right);
    // DC blocker: y = 10000 x 0.9776055; low-pass: out = 0.2928932 y; envelope = |out| / 32768
    const float y = 10000.0f * 0.9776055f;
    const float out = 0.2928932f * y;
    const float env = out / 32768.0f;
    const float target = std::clamp(0.16f / env, 0.5f, 4.0f);
    const float gain = 1.0f + (target - 1.0f) * 0.002f;
    EXPECT_EQ(left, std::lroundf(out * gain));
    EXPECT_EQ(right, -std::lroundf(out * gain));
}

TEST(PcmSampleLog, CalledAtEveryStart) {
    Board b;
    std::vector<int> log;
    b->sample_log = [](void* u, int voice, int group, int sample) {
        static_cast<std::vector<int>*>(u)->insert(static_cast<std::vector<int>*>(u)->end(), {voice, group, sample});
    };
    b->sample_log_user = &log;
    start(*b, {.voice = 7, .sample = 14});
    start(*b, {.voice = 7, .sample = 0x10});
    EXPECT_EQ(log, (std::vector<int>{7, GROUP_SFX, 14, 7, GROUP_MUSIC, 0x10}));
}

}  // namespace
}  // namespace vornak::test
