// Chip behaviour the reference scripts do not reach: ports, status,
// timers, interrupts, CSM, single-operator key-on, output summing and
// the LFO's noise waveform across a reset.
#include "opm.h"
#include "opm_internal.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Keeps every call in order, so tests can check which calls were made, how often and in what
// sequence.
struct RecordingIntf : opm::Interface {
    std::vector<std::pair<uint32_t, int32_t>> timers;
    std::vector<bool> irqs;
    std::vector<std::pair<uint32_t, uint8_t>> external;
    void set_timer(uint32_t timer, int32_t clocks) override { timers.emplace_back(timer, clocks); }
    void update_irq(bool asserted) override { irqs.push_back(asserted); }
    void external_write(uint32_t address, uint8_t data) override { external.emplace_back(address, data); }
};

using opm::detail::CHAIN_SLOTS;

struct Fixture {
    RecordingIntf intf;
    opm::Chip chip{intf};
    Fixture() {
        chip.reset();
        intf.timers.clear();
        intf.irqs.clear();
    }
    void poke(uint8_t reg, uint8_t data) {
        chip.write(0, reg);
        chip.write(1, data);
    }
    // A plain tone on one channel: connection 7, every operator silent
    // except those in loud_ops (bit 0 = M1, 1 = C1, 2 = M2, 3 = C2).
    void voice(uint8_t ch, uint8_t loud_ops) {
        poke(0x20 + ch, 0xc7);
        poke(0x28 + ch, 0x4a);
        for (int k = 0; k < 4; ++k) {
            const uint8_t slot = uint8_t(ch + CHAIN_SLOTS[k]);
            poke(0x40 + slot, 0x01);
            poke(0x60 + slot, (loud_ops >> k) & 1 ? 0x00 : 0x7f);
            poke(0x80 + slot, 0x1f);
            poke(0xa0 + slot, 0x00);
            poke(0xc0 + slot, 0x00);
            poke(0xe0 + slot, 0x0f);
        }
    }
    // Peak absolute output of one channel over a number of samples.
    int32_t peak(uint8_t ch, int samples) {
        int32_t best = 0;
        for (int i = 0; i < samples; ++i) {
            int32_t pairs[8][2];
            chip.generate_per_channel(pairs, 1);
            best = std::max({best, std::abs(pairs[ch][0]), std::abs(pairs[ch][1])});
        }
        return best;
    }
};

TEST(OpmChip, PortsAndStatus) {
    Fixture f;
    EXPECT_EQ(f.chip.read(0), 0xff);
    EXPECT_EQ(f.chip.read(1), 0x00);
    f.poke(0x1b, 0xc2);
    ASSERT_EQ(f.intf.external.size(), 1u);
    // The two top bits of 0xc2 arrive as the value 3; the waveform bits below them are not passed
    // on.
    EXPECT_EQ(f.intf.external[0].second, 0x03);
}

// Builds the chip by hand, because Fixture would clear the very calls checked here. A period of -1
// means disarmed, and timer 1 is reported before timer 0.
TEST(OpmChip, ResetDisarmsBothTimers) {
    RecordingIntf intf;
    opm::Chip chip(intf);
    chip.reset();
    EXPECT_EQ(intf.timers, (std::vector<std::pair<uint32_t, int32_t>>{{1, -1}, {0, -1}}));
    EXPECT_TRUE(intf.irqs.empty());
}

// Timer A counts 1024 - value in units of 64 clocks, timer B 256 - value in units of 1024. B at
// 0x80 gives 128 * 1024 = 131072 clocks.
TEST(OpmChip, TimerPeriodsInInputClocks) {
    struct Case {
        uint8_t timer;
        uint32_t value;
        int32_t clocks;
    };
    const Case cases[] = {
        {0, 0, 64 * 1024}, {0, 1023, 64}, {0, 0x2a5, 64 * (1024 - 0x2a5)}, {0, 3, 64 * 1021},
        {1, 0, 1024 * 256}, {1, 255, 1024}, {1, 0x80, 1024 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << int(c.timer) << " value " << c.value);
        Fixture f;
        if (c.timer == 0) {
            // Timer A's ten bits are split, high eight first: 0x2a5 is written as 0xa9 and 1, for
            // a period of 64 * 347 = 22208 clocks.
            f.poke(0x10, uint8_t(c.value >> 2));
            f.poke(0x11, uint8_t(c.value & 3));
            f.poke(0x14, 0x01);
        } else {
            f.poke(0x12, uint8_t(c.value));
            f.poke(0x14, 0x02);
        }
        // The mode write reports both timers; the loaded one is armed.
        ASSERT_EQ(f.intf.timers.size(), 2u);
        // Timer B is reported first, so timer A's entry sits at index 1.
        EXPECT_EQ(f.intf.timers[c.timer == 0 ? 1 : 0], std::make_pair(uint32_t(c.timer), c.clocks));
        EXPECT_EQ(f.intf.timers[c.timer == 0 ? 0 : 1], std::make_pair(uint32_t(c.timer ^ 1), -1));
        // Expiry re-arms with the same period.
        f.intf.timers.clear();
        f.intf.engine->engine_timer_expired(c.timer);
        ASSERT_EQ(f.intf.timers.size(), 1u);
        EXPECT_EQ(f.intf.timers[0], std::make_pair(uint32_t(c.timer), c.clocks));
    }
}

TEST(OpmChip, LoadBitsArmOnceAndDisarmWhenCleared) {
    Fixture f;
    f.poke(0x14, 0x03);
    f.poke(0x14, 0x03);  // already running: not re-armed
    EXPECT_EQ(f.intf.timers.size(), 2u);
    f.intf.timers.clear();
    // Clearing B's load bit disarms B alone; A keeps running and is not reported again.
    f.poke(0x14, 0x01);
    EXPECT_EQ(f.intf.timers, (std::vector<std::pair<uint32_t, int32_t>>{{1, -1}}));
}

// In the mode register bits 0-1 load the timers, bits 2-3 enable their flags and bits 4-5 reset
// them, A being the lower bit of each pair. Mode 0x09 loads A but enables only B's flag, so A's
// expiry leaves the status at 0.
TEST(OpmChip, StatusFlagsFollowEnableAndResetBits) {
    struct Case {
        uint8_t mode;
        uint8_t timer;
        uint8_t status;
    };
    const Case cases[] = {
        {0x01, 0, 0x00}, {0x05, 0, 0x01}, {0x09, 0, 0x00},
        {0x02, 1, 0x00}, {0x0a, 1, 0x02}, {0x06, 1, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " timer " << int(c.timer));
        Fixture f;
        f.poke(0x14, c.mode);
        f.intf.engine->engine_timer_expired(c.timer);
        EXPECT_EQ(f.chip.read(1), c.status);
        // Expects one rising report when a flag was set and an empty list otherwise.
        EXPECT_EQ(f.intf.irqs, std::vector<bool>(c.status ? 1 : 0, true));
    }
    Fixture f;
    f.poke(0x14, 0x0f);
    f.intf.engine->engine_timer_expired(0);
    f.intf.engine->engine_timer_expired(1);
    EXPECT_EQ(f.chip.read(1), 0x03);
    f.poke(0x14, 0x1f);  // reset A only
    EXPECT_EQ(f.chip.read(1), 0x02);
    f.poke(0x14, 0x2f);  // reset B
    EXPECT_EQ(f.chip.read(1), 0x00);
}

// The line is the OR of both flags. Repeated expiries while it is up add no report, and neither
// does a reset with nothing pending, as the final 0x3f write shows.
TEST(OpmChip, InterruptLineReportedOnlyOnChange) {
    Fixture f;
    f.poke(0x14, 0x0f);
    f.intf.engine->engine_timer_expired(0);
    f.intf.engine->engine_timer_expired(0);
    f.intf.engine->engine_timer_expired(1);
    EXPECT_EQ(f.intf.irqs, std::vector<bool>{true});
    f.poke(0x14, 0x1f);  // B still pending: line stays up
    EXPECT_EQ(f.intf.irqs, std::vector<bool>{true});
    f.poke(0x14, 0x2f);
    EXPECT_EQ(f.intf.irqs, (std::vector<bool>{true, false}));
    f.poke(0x14, 0x3f);
    EXPECT_EQ(f.intf.irqs, (std::vector<bool>{true, false}));
}

// Mode 0x81 has the CSM bit, 0x01 only loads timer A. No key-on register is written, so sound
// after A's expiry can come only from CSM.
TEST(OpmChip, CsmKeysOnEveryChannelFromTimerA) {
    for (const uint8_t mode : {uint8_t(0x81), uint8_t(0x01)}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        Fixture f;
        for (uint8_t ch = 0; ch < 8; ++ch)
            f.voice(ch, 0x0f);
        f.poke(0x14, mode);
        EXPECT_EQ(f.peak(3, 64), 0);
        f.intf.engine->engine_timer_expired(1);  // timer B never keys on
        EXPECT_EQ(f.peak(3, 64), 0);
        f.intf.engine->engine_timer_expired(0);
        const bool csm = mode & 0x80;
        // The first and last channels stand in for all eight.
        for (uint8_t ch : {uint8_t(0), uint8_t(7)})
            EXPECT_EQ(f.peak(ch, 64) > 1000, csm) << "channel " << int(ch);
    }
}

TEST(OpmChip, KeyOnReachesOnlyTheOperatorsInTheMask) {
    // Only one operator of the voice is audible; key-on masks select
    // operators in the order M1, C1, M2, C2 (bits 3-6).
    for (uint8_t loud = 0; loud < 4; ++loud)
        for (uint8_t mask = 1; mask < 16; ++mask) {
            SCOPED_TRACE(testing::Message() << "loud op " << int(loud) << " mask " << int(mask));
            Fixture f;
            f.voice(5, uint8_t(1 << loud));
            // The mask sits above the channel number: mask 2 on channel 5 is 0x15 and keys C1
            // only.
            f.poke(0x08, uint8_t(mask << 3 | 5));
            const bool keyed = (mask >> loud) & 1;
            EXPECT_EQ(f.peak(5, 200) > 4000, keyed);
            // The neighbouring channel must stay silent, which catches a key-on that lands on the
            // wrong channel.
            EXPECT_EQ(f.peak(4, 10), 0);
        }
}

TEST(OpmChip, KeyOffReleasesTheOperator) {
    Fixture f;
    f.voice(2, 0x02);
    f.poke(0x08, 0x7a);
    EXPECT_GT(f.peak(2, 100), 4000);
    // 0x7a keys all four operators of channel 2; 0x6a has bit 4 clear, which is C1, the only
    // audible one here.
    f.poke(0x08, 0x6a);  // C1 off, the others stay keyed but are silent
    // The result is ignored: these 2000 samples only give the release time to finish.
    f.peak(2, 2000);
    EXPECT_EQ(f.peak(2, 100), 0);
    f.poke(0x08, 0x7a);  // keyed again: attacks from the start
    EXPECT_GT(f.peak(2, 100), 4000);
}

TEST(OpmChip, ChannelOutputsSumToTheAllChannelOutput) {
    Fixture f;
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same register values on every run, so
    // a failure can be repeated.
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return uint8_t(seed >> 16);
    };
    for (uint8_t ch = 0; ch < 8; ++ch) {
        f.voice(ch, 0x0f);
        // The random bits pick feedback and connection, while 0xc0 keeps both outputs on so that
        // no channel drops out of the comparison.
        f.poke(0x20 + ch, uint8_t(0xc0 | (next() & 0x3f)));
        f.poke(0x28 + ch, next());
        f.poke(0x38 + ch, next());
        f.poke(0x08, uint8_t(0x78 | ch));
    }
    f.poke(0x18, 0xc0);
    f.poke(0x19, 0xff);
    f.poke(0x19, 0x7f);
    // Bit 7 turns on noise for channel 7, so its separate path through operator 4 is summed as
    // well.
    f.poke(0x0f, 0x85);
    int64_t energy = 0;
    for (int i = 0; i < 2000; ++i) {
        f.chip.clock(opm::Chip::ALL_CHANNELS);
        int32_t sum[2] = {0, 0};
        for (uint32_t ch = 0; ch < 8; ++ch) {
            int32_t one[2] = {0, 0};
            // Nine output calls share one clock. That works because output() does not advance
            // phases, envelopes or feedback history.
            f.chip.output(one, 0, 32767, 1u << ch);
            sum[0] += one[0];
            sum[1] += one[1];
        }
        int32_t all[2] = {0, 0};
        f.chip.output(all, 0, 32767, opm::Chip::ALL_CHANNELS);
        ASSERT_EQ(all[0], sum[0]) << "sample " << i;
        ASSERT_EQ(all[1], sum[1]) << "sample " << i;
        // Without this total the test would also pass if everything were silent.
        energy += std::abs(all[0]);
    }
    EXPECT_GT(energy, 0);
}

// clock() advances only the channels of its mask: the others keep their phases and envelopes,
// and their output stays as it was.
TEST(OpmChip, ClockAdvancesOnlyTheMaskedChannels) {
    for (uint32_t clocked = 0; clocked < 8; ++clocked) {
        Fixture f;
        for (uint8_t ch = 0; ch < 8; ++ch) {
            f.voice(ch, 0x0f);
            for (int k = 0; k < 4; ++k) {
                f.poke(0xa0 + ch + CHAIN_SLOTS[k], 0x1f);  // a fast decay towards the bottom
                f.poke(0xe0 + ch + CHAIN_SLOTS[k], 0xff);
            }
            f.poke(0x08, uint8_t(0x78 | ch));
        }
        f.chip.clock(opm::Chip::ALL_CHANNELS);
        f.chip.clock(opm::Chip::ALL_CHANNELS);
        int32_t before[8][2] = {};
        for (uint32_t ch = 0; ch < 8; ++ch)
            f.chip.output(before[ch], 0, 32767, 1u << ch);
        for (int i = 0; i < 200; ++i)
            f.chip.clock(1u << clocked);
        for (uint32_t ch = 0; ch < 8; ++ch) {
            int32_t after[2] = {0, 0};
            f.chip.output(after, 0, 32767, 1u << ch);
            if (ch == clocked)
                EXPECT_NE(after[0], before[ch][0]) << "clocked channel " << ch;
            else
                EXPECT_EQ(after[0], before[ch][0]) << "channel " << ch << " with " << clocked << " clocked";
        }
    }
}

// clock() and output() give what generate_per_channel gives: the generator shifts each channel's
// feedback beside its output, clock() does it for the channels it clocks. Feedback, LFO AM and PM
// and both sides are in play.
TEST(OpmChip, ClockAndOutputMatchTheGenerator) {
    Fixture generated, clocked;
    for (Fixture* f : {&generated, &clocked}) {
        for (uint8_t ch = 0; ch < 8; ++ch) {
            f->voice(ch, 0x0f);
            f->poke(0x20 + ch, uint8_t((ch & 1 ? 0x40 : 0xc0) | (((ch % 7) + 1) << 3) | ch));
            f->poke(0x38 + ch, uint8_t(0x40 | (ch & 3)));
            for (int k = 0; k < 4; ++k)
                f->poke(0xa0 + ch + CHAIN_SLOTS[k], 0x80);
            f->poke(0x08, uint8_t(0x78 | ch));
        }
        f->poke(0x18, 0xd0);
        f->poke(0x19, 0x60);
        f->poke(0x19, 0xc0);
    }
    int64_t energy = 0;
    for (int i = 0; i < 3000; ++i) {
        int32_t pairs[8][2];
        generated.chip.generate_per_channel(pairs, 1);
        clocked.chip.clock(opm::Chip::ALL_CHANNELS);
        for (uint32_t ch = 0; ch < 8; ++ch) {
            int32_t pair[2] = {0, 0};
            clocked.chip.output(pair, 0, 32767, 1u << ch);
            ASSERT_EQ(pairs[ch][0], opm::dac_round(pair[0])) << "channel " << ch << " sample " << i;
            ASSERT_EQ(pairs[ch][1], opm::dac_round(pair[1])) << "channel " << ch << " sample " << i;
            energy += std::abs(pair[0]);
        }
    }
    EXPECT_GT(energy, 0);
}

// Both outputs come from the same sample. A full peak above 4004 is still above 1001 after the
// shift by 2, so the clipped output must have reached its limit.
TEST(OpmChip, OutputShiftAndClip) {
    Fixture f;
    f.voice(1, 0x0f);
    f.poke(0x08, 0x79);
    int32_t peak_full = 0, peak_clipped = 0;
    for (int i = 0; i < 300; ++i) {
        f.chip.clock(opm::Chip::ALL_CHANNELS);
        int32_t full[2] = {0, 0}, clipped[2] = {0, 0};
        f.chip.output(full, 0, 32767, 0x02);
        f.chip.output(clipped, 2, 1000, 0x02);
        peak_full = std::max(peak_full, std::abs(full[0]));
        peak_clipped = std::max(peak_clipped, std::abs(clipped[0]));
        EXPECT_LE(clipped[0], 1000);
        EXPECT_GE(clipped[0], -1001);
    }
    EXPECT_GT(peak_full, 4 * 1001);
    EXPECT_GE(peak_clipped, 1000);
}

// Channel 7 sounding noise through the LFO's noise waveform as AM.
void noise_through_lfo_am(Fixture& f) {
    f.voice(7, 0x08);
    f.poke(0x3f, 0x03);       // AMS 3
    f.poke(0xa0 + 31, 0x80);  // AM on C2
    f.poke(0x0f, 0x80);       // noise
    f.poke(0x18, 0xf0);       // one LFO step every 8 samples, 2048 samples a cycle
    f.poke(0x1b, 0x03);       // noise waveform
    f.poke(0x19, 0x7f);       // AM depth
    f.poke(0x08, 0x7f);
}

// One sample's level of the chip's left output.
int32_t next_level(Fixture& f) {
    f.chip.clock(opm::Chip::ALL_CHANNELS);
    int32_t pair[2] = {0, 0};
    f.chip.output(pair, 0, 32767, 0x80);
    return std::abs(pair[0]);
}

// Channel 7's noise output is the bare envelope level, so its size shows the LFO's AM value.
TEST(OpmChip, LfoResetPutsBackTheNoiseSampleOfStepZero) {
    Fixture f;
    noise_through_lfo_am(f);
    auto level = [&] { return next_level(f); };
    // The LFO counts into step 0 of its second cycle at sample 2047 and stays 8 samples.
    std::vector<int32_t> levels;
    for (int i = 0; i < 3000; ++i)
        levels.push_back(level());
    const int32_t step0 = levels[2047];
    for (int i = 2048; i < 2055; ++i)
        ASSERT_EQ(levels[i], step0) << "sample " << i;
    ASSERT_NE(levels[2046], step0);
    ASSERT_NE(levels[2055], step0);
    ASSERT_NE(levels[2999], step0);
    // Held in reset for one sample, the LFO restarts at step 0 with that step's sample.
    f.poke(0x01, 0x02);
    EXPECT_EQ(level(), step0);
    f.poke(0x01, 0x00);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(level(), step0) << "sample " << i << " after the reset";
    EXPECT_NE(level(), step0) << "step 1 takes a new sample";
}

// After a reset the chip sounds as a new one, the LFO's stored step-0 noise sample included:
// a chip that ran two LFO cycles, then reset, and a new chip play the same script alike, an
// LFO reset (which brings that sample back) among it.
TEST(OpmChip, ResetChipSoundsAsANewOne) {
    Fixture used, fresh;
    noise_through_lfo_am(used);
    for (int i = 0; i < 5000; ++i) next_level(used);
    used.chip.reset();
    for (Fixture* f : {&used, &fresh}) {
        noise_through_lfo_am(*f);
        for (int i = 0; i < 40; ++i) next_level(*f);
        f->poke(0x01, 0x02);
    }
    std::vector<int32_t> used_levels, fresh_levels;
    for (int i = 0; i < 8; ++i) {
        used_levels.push_back(next_level(used));
        fresh_levels.push_back(next_level(fresh));
    }
    EXPECT_EQ(used_levels, fresh_levels);
}

// What the operator output relies on: a sine plus the largest attenuation stays below the sign
// bit, the negative half mirrors the positive, an attenuation of 0xd00 or more is silent, and no
// entry exceeds the peak that lets four unshifted operators sum without a clip.
TEST(OpmTables, VolumeTableBounds) {
    const opm::detail::Roms& r = opm::detail::roms();
    const uint32_t loudest_sine = *std::max_element(std::begin(r.wave), std::end(r.wave)) & ~opm::detail::NEGATIVE;
    EXPECT_LT(loudest_sine + (0x3ffu << 2), opm::detail::NEGATIVE);
    int32_t peak = 0;
    for (uint32_t a = 0; a < opm::detail::NEGATIVE; ++a) {
        ASSERT_EQ(r.volume[a | opm::detail::NEGATIVE], -r.volume[a]) << "attenuation " << a;
        if (a >= 0xd00) {
            ASSERT_EQ(r.volume[a], 0) << "attenuation " << a;
        }
        peak = std::max<int32_t>(peak, r.volume[a]);
    }
    EXPECT_LE(peak, opm::detail::OPERATOR_PEAK);
    EXPECT_GT(peak, opm::detail::OPERATOR_PEAK / 2);
    EXPECT_LE(4 * opm::detail::OPERATOR_PEAK, 32767);
}

// The step doubles with each octave above 511: 513 drops to 512, 4095 to 4088 (step 8), 12345 to
// 12320 (step 32). Negative values round downwards, as -513 to -514, and inputs beyond 16 bits are
// limited first.
TEST(OpmDac, RoundTripKeepsTenSignificantBits) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},           {1, 1},          {-1, -1},        {511, 511},      {-512, -512},
        {512, 512},       {513, 512},      {1023, 1022},    {-513, -514},    {1025, 1024},
        {4095, 4088},     {-4097, -4112},  {32767, 32704},  {40000, 32704},  {-32768, -32768},
        {-50000, -32768}, {12345, 12320},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(opm::dac_round(in), out) << "input " << in;
}

}  // namespace
