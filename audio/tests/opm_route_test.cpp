// OPM port writes: register copies, signatures, key-on classification, chimes, per-channel mix.
#include <gtest/gtest.h>

#include "audio/music_signatures.h"
#include "audio_test_util.h"

namespace vornak::test {
namespace {

TEST(OpmSignature, AllZeroIsHashOfZeroBytes) {
    const uint8_t zeros[28] = {};
    const uint8_t kc[8] = {}, kf[8] = {}, regs[256] = {};
    EXPECT_EQ(opm_signature(0, kc, kf, regs), fnv1a(zeros, 28));
    // Hashing no bytes must return the FNV-1a starting value unchanged.
    EXPECT_EQ(fnv1a(zeros, 0), 0x811C9DC5u);
    const uint8_t a = 'a';
    EXPECT_EQ(fnv1a(&a, 1), 0xE40C292Cu);  // the published FNV-1a value of "a"
}

TEST(OpmSignature, ByteOrderOfTheRegisterSelection) {
    uint8_t kc[8] = {}, kf[8] = {}, regs[256] = {};
    // The factor 7 is odd, so all 256 entries differ and reading a wrong register changes the
    // hashed bytes.
    for (int i = 0; i < 256; ++i) regs[i] = static_cast<uint8_t>(i * 7 + 1);
    // Key code and fraction must come from their own arrays: the general copies hold 0x3C at 0x2D
    // and 0x74 at 0x35, which would give another hash.
    kc[5] = 0x4A;
    kf[5] = 0x1C;
    // The order is channel, key code, key fraction, register 0x20 + channel, then four groups of
    // six. Group k starts at 0x40 + 4 * channel + k and steps by 0x20; for channel 5 and k = 0
    // that gives 0x54, 0x74 and so on up to 0xF4.
    const uint8_t bytes[28] = {5,           0x4A,        0x1C,        regs[0x25],
                               regs[0x54], regs[0x74], regs[0x94], regs[0xB4], regs[0xD4], regs[0xF4],
                               regs[0x55], regs[0x75], regs[0x95], regs[0xB5], regs[0xD5], regs[0xF5],
                               regs[0x56], regs[0x76], regs[0x96], regs[0xB6], regs[0xD6], regs[0xF6],
                               regs[0x57], regs[0x77], regs[0x97], regs[0xB7], regs[0xD7], regs[0xF7]};
    EXPECT_EQ(opm_signature(5, kc, kf, regs), fnv1a(bytes, 28));
}

TEST(OpmWrite, RegisterCopies) {
    Board b;
    opm_reg(*b, 0x2B, 0x44);
    opm_reg(*b, 0x33, 0x55);
    opm_reg(*b, 0x60, 0x12);
    EXPECT_EQ(b->opm_kc[3], 0x44);
    EXPECT_EQ(b->opm_kf[3], 0x55);
    EXPECT_EQ(b->opm_regs[0x60], 0x12);
    EXPECT_EQ(b->opm_regs[0x2B], 0x44);
    EXPECT_EQ(b->opm_address, 0x60);
    b->opm_write(2, 0x99);  // not an OPM port
    EXPECT_EQ(b->opm_address, 0x60);
}

TEST(OpmClassify, KeyCodesOnHighChannels) {
    struct Case {
        int ch;
        uint8_t kc;
        uint8_t route, chime;
    };
    const Case cases[] = {{7, 0x45, 1, 1}, {6, 0x5E, 1, 1}, {7, 0x65, 1, 1}, {6, 0x2C, 1, 0},
                          {7, 0x4A, 0, 0}, {5, 0x45, 0, 0}, {0, 0x2C, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ch << " " << std::hex << int(c.kc));
        Board b;
        opm_voice(*b, c.ch, c.kc);
        opm_key_on(*b, c.ch);
        EXPECT_EQ(b->opm_route[c.ch], c.route);
        EXPECT_EQ(b->opm_chime[c.ch], c.chime);
        opm_reg(*b, 0x08, static_cast<uint8_t>(c.ch));  // key-off keeps both
        EXPECT_EQ(b->opm_route[c.ch], c.route);
        EXPECT_EQ(b->opm_chime[c.ch], c.chime);
    }
}

TEST(OpmClassify, MusicSignatureFile) {
    // The signature of the channel-7 set-up below, computed from a board's register copies.
    Board probe;
    opm_voice(*probe, 7, 0x4A);
    const uint32_t sig = opm_signature(7, probe->opm_kc, probe->opm_kf, probe->opm_regs);
    char listed[32];
    std::snprintf(listed, sizeof listed, "# music\n0x%08x\n", sig);
    const std::string with = write_text("sig_listed.cfg", listed);
    const std::string without = write_text("sig_other.cfg", "12345678\n");
    const std::string empty = write_text("sig_empty.cfg", "# nothing\n\n");
    struct Case {
        std::string file;
        int ch;
        uint8_t route;
    };
    const Case cases[] = {{with, 7, 0},  {empty, 7, 0}, {temp_path("sig_missing.cfg"), 7, 0},
                          {without, 7, 1}, {without, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " ch " + std::to_string(c.ch));
        Board b({}, {}, temp_path("no_roles.cfg"), c.file);
        opm_voice(*b, c.ch, 0x4A);
        opm_key_on(*b, c.ch);
        EXPECT_EQ(b->opm_route[c.ch], c.route);
    }
}

TEST(OpmMix, GroupLevelsChimeTrimAndSolo) {
    // Two boards in lock step: one plain, one with a setting; channel 7 keyed with a chime code.
    struct Case {
        const char* name;
        void (*apply)(AudioEngine&);
        int32_t (*expect)(int32_t plain);
    };
    const Case cases[] = {
        {"race trims chimes to 40", [](AudioEngine& e) { e.race = 1; }, [](int32_t p) { return 40 * p / 100; }},
        {"attract silences chimes", [](AudioEngine& e) { e.attract = 1; }, [](int32_t) { return 0; }},
        {"sfx level applies", [](AudioEngine& e) { e.sfx_level = 50; }, [](int32_t p) { return 50 * p / 100; }},
        {"music level does not", [](AudioEngine& e) { e.music_level = 0; }, [](int32_t p) { return p; }},
        {"channel level", [](AudioEngine& e) { e.opm_levels[7] = 200; }, [](int32_t p) { return 2 * p; }},
        {"solo other channel", [](AudioEngine& e) { e.solo_mask = 1; }, [](int32_t) { return 0; }},
        {"solo this channel", [](AudioEngine& e) { e.solo_mask = 0x80; }, [](int32_t p) { return p; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board plain, set;
        for (AudioEngine* e : {plain.engine.get(), set.engine.get()}) {
            opm_voice(*e, 7, 0x45);
            opm_key_on(*e, 7);
        }
        c.apply(*set);
        int32_t loudest = 0;
        for (int i = 0; i < 400; ++i) {
            plain->opm_step();
            set->opm_step();
            const int32_t p = plain->opm_current.dry_left;
            loudest = std::max(loudest, std::abs(p));
            ASSERT_EQ(set->opm_current.dry_left, std::clamp(c.expect(p), -32768, 32767)) << i;
        }
        EXPECT_GT(loudest, 1000);  // the channel really sounded
    }
}

TEST(OpmMix, SendsAndMeter) {
    Board b;
    b->opm_chorus_sends[2] = 40;
    b->opm_reverb_sends[2] = 20;
    opm_voice(*b, 2, 0x4A);
    opm_key_on(*b, 2);
    for (int i = 0; i < 300; ++i) b->opm_step();
    // One channel alone: the sends are fractions of its dry value.
    const BusSample& s = b->opm_current;
    EXPECT_NE(s.dry_left, 0);
    EXPECT_EQ(s.chorus_left, s.dry_left * 40 / 100);
    EXPECT_EQ(s.reverb_right, s.dry_right * 20 / 100);
    EXPECT_GT(b->peaks[2], 0.0f);
    EXPECT_EQ(b->peaks[3], 0.0f);
}

TEST(OpmTimers, ExpireBeforeTheFirstStepAtOrAfterDue) {
    Board b(z80_image({}));  // NOPs: 4 cycles a step
    opm_reg(*b, 0x10, 0xFF);  // NA = 1023: 64 clocks
    opm_reg(*b, 0x11, 0x03);
    opm_reg(*b, 0x14, 0x05);  // load and enable the interrupt of timer A
    ASSERT_EQ(b->opm_intf.timer_armed[0], 1);
    EXPECT_EQ(b->opm_intf.timer_due[0], 64u);
    b->run_z80_until(64);
    EXPECT_EQ(b->z80_state.cycles, 64u);
    EXPECT_EQ(b->opm.read(1) & 1, 0);  // due now, but expiry is tested before the next step only
    EXPECT_EQ(b->z80_state.irq_pending, 0);
    b->run_z80_until(65);
    EXPECT_EQ(b->opm.read(1) & 1, 1);
    EXPECT_EQ(b->z80_state.irq_pending, 1);
    EXPECT_EQ(b->z80_state.irq_data, 0xFF);
    // The engine re-armed the timer itself.
    EXPECT_EQ(b->opm_intf.timer_armed[0], 1);
}

// A timer the program arms itself, in the middle of a run, expires at its own due cycle and
// not at the run's end.
TEST(OpmTimers, ArmedByTheProgramMidRun) {
    // Timer A at 64 clocks, loaded by the last OUT, whose step starts at 5 x 18 + 7 = 97; then
    // NOPs from 108, 4 cycles a step.
    Board b(z80_image({0x3E, 0x10, 0xD3, 0x00, 0x3E, 0xFF, 0xD3, 0x01,    // LD A,n (7) ; OUT (n),A (11)
                       0x3E, 0x11, 0xD3, 0x00, 0x3E, 0x03, 0xD3, 0x01,
                       0x3E, 0x14, 0xD3, 0x00, 0x3E, 0x05, 0xD3, 0x01}));
    b->run_z80_until(200);
    ASSERT_EQ(b->z80_state.cycles, 200u);
    EXPECT_EQ(b->opm.read(1) & 1, 1);
    EXPECT_EQ(b->z80_state.irq_pending, 1);
    // Due at 97 + 64 = 161, so expired before the step at 164, and armed again from there.
    EXPECT_EQ(b->opm_intf.timer_due[0], 164u + 64u);
}

// The step loop tests one due cycle, the earlier armed timer's, whichever timer that is and
// however the timers were armed, re-armed or disarmed since.
TEST(OpmTimers, EachTimerExpiresAtItsOwnDue) {
    struct Case {
        const char* name;
        int32_t a_clocks, b_clocks;  // -1: not armed
        uint64_t a_flag_at, b_flag_at;  // first run end with the flag up; 0: never within 400
    };
    const Case cases[] = {
        {"B first", 200, 100, 201, 101},
        {"A first", 100, 200, 101, 201},
        {"B alone", -1, 100, 0, 101},
        {"A alone", 100, -1, 101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b(z80_image({}));  // NOPs: 4 cycles a step
        opm_reg(*b, 0x14, 0x0C);  // both flags enabled, neither timer loaded
        b->opm_intf.set_timer(0, 50);
        b->opm_intf.set_timer(0, -1);  // armed, then disarmed again
        if (c.a_clocks >= 0) b->opm_intf.set_timer(0, c.a_clocks);
        if (c.b_clocks >= 0) b->opm_intf.set_timer(1, c.b_clocks);
        uint64_t a_at = 0, b_at = 0;
        for (uint64_t end = 4; end <= 400; end += 4) {
            b->run_z80_until(end + 1);
            const uint8_t status = b->opm.read(1);
            if ((status & 1) && !a_at) a_at = end + 1;
            if ((status & 2) && !b_at) b_at = end + 1;
        }
        EXPECT_EQ(a_at, c.a_flag_at);
        EXPECT_EQ(b_at, c.b_flag_at);
    }
}

TEST(OpmTimers, ZeroClocksExpireBeforeNextStepAndNegativeDisarms) {
    Board b(z80_image({}));
    b->opm_intf.set_timer(1, 0);
    EXPECT_EQ(b->opm_intf.timer_due[1], 0u);
    b->opm_intf.set_timer(1, -1);
    EXPECT_EQ(b->opm_intf.timer_armed[1], 0);
    b->opm_intf.set_timer(2, 10);  // no third timer
    EXPECT_EQ(b->opm_intf.timer_armed[0], 0);
    opm_reg(*b, 0x14, 0x08);  // timer B flag enabled, timer not loaded
    b->opm_intf.set_timer(1, 0);
    EXPECT_EQ(b->opm.read(1) & 2, 0);
    b->run_z80_until(1);
    EXPECT_EQ(b->opm.read(1) & 2, 2);
}

}  // namespace
}  // namespace vornak::test
