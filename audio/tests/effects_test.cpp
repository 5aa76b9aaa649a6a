// Chorus and reverb against hand-computed impulse responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "audio/chorus.h"
#include "audio/reverb.h"

namespace vornak {
namespace {

// Feeds impulses and constants to the chorus and the reverb, one sample per call, and checks when
// an echo comes out and how strong it is. The delay lines, write positions and LFO phase live in
// the Chorus and Reverb objects, so a test starts with a fresh object and the number of calls acts
// as its clock. Times are counted at 48000 samples a second: a delay of 5 ms is 240 calls.
TEST(WrapIndex, NonNegativeForNegativeValues) {
    const struct {
        int32_t v, n, r;
    } cases[] = {{-1, 2402, 2401}, {-2402, 2402, 0}, {-2403, 2402, 2401}, {5, 7, 5}, {14, 7, 0}};
    // The % operator keeps the sign of the dividend: -2403 % 2402 is -1, which needs another 2402
    // to become the valid index 2401.
    for (const auto& c : cases) EXPECT_EQ(wrap_index(c.v, c.n), c.r) << c.v;
}

TEST(NextIndex, StepsAndWrapsAtTheLineEnd) {
    const struct {
        int32_t index, length, next;
    } cases[] = {{0, 5, 1}, {3, 5, 4}, {4, 5, 0}, {0, 1, 0}, {2400, 2402, 2401}, {2401, 2402, 0}};
    for (const auto& c : cases) EXPECT_EQ(next_index(c.index, c.length), c.next) << c.index << " of " << c.length;
}

TEST(Chorus, DepthZeroIsAPlainDelay) {
    Chorus c;
    c.on = 1;
    c.depth = 0;
    c.delay = 5;  // 240 samples
    c.feedback = 0;
    std::vector<float> left, right;
    for (int t = 0; t < 600; ++t) {
        const float in = t == 10 ? 1000.0f : 0.0f;
        // The right input is the negated left one, so a mix-up of the two lines would flip the
        // sign. The step returns only the delayed signal: at t = 10 the output is still 0, and the
        // impulse appears at 10 + 240 = 250.
        const StereoF r = chorus_step(c, in, -in);
        left.push_back(r.left);
        right.push_back(r.right);
    }
    for (int t = 0; t < 600; ++t) {
        const float expected = t == 250 ? 1000.0f : 0.0f;
        EXPECT_NEAR(left[t], expected, 0.1f) << t;
        EXPECT_NEAR(right[t], -expected, 0.1f) << t;
    }
}

TEST(Chorus, FeedbackRepeatsTheEcho) {
    Chorus c;
    c.on = 1;
    c.depth = 0;
    c.delay = 5;
    c.feedback = 50;
    float at480 = 0.0f;
    for (int t = 0; t < 500; ++t) {
        const StereoF r = chorus_step(c, t == 0 ? 1000.0f : 0.0f, 0.0f);
        // The first echo leaves at 240 with the full 1000; half of it is fed back and returns 240
        // samples later as 500.
        if (t == 480) at480 = r.left;
    }
    EXPECT_NEAR(at480, 500.0f, 0.1f);
}

TEST(Chorus, OffReturnsZeroButFillsTheLines) {
    Chorus c;
    c.on = 0;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(chorus_step(c, 7.0f, 9.0f).left, 0.0f);
    EXPECT_EQ(c.line_left[2], 7.0f);
    EXPECT_EQ(c.line_right[2], 9.0f);
    EXPECT_EQ(c.write_index, 3);
    // What enters the lines is limited to the 16-bit range, even while the chorus is off.
    chorus_step(c, 40000.0f, -40000.0f);
    EXPECT_EQ(c.line_left[3], 32767.0f);
    EXPECT_EQ(c.line_right[3], -32768.0f);
}

// A read position a hair below 0 becomes exactly 2048 in single precision; it must read
// index 0, not the float after the line (which here is the right line's first value).
TEST(Chorus, ReadPositionJustBelowZeroWraps) {
    Chorus c;
    c.on = 1;
    c.delay = 0;
    c.depth = 100;
    c.lfo_phase = 3.0 * std::numbers::pi / 2.0 + 1e-4;  // LFO a few billionths above its minimum
    c.write_index = 0;
    c.line_left[0] = 7.0f;
    c.line_left[CHORUS_LINE - 1] = 3.0f;
    c.line_right[0] = 99.0f;
    const StereoF r = chorus_step(c, 0.0f, 0.0f);
    EXPECT_EQ(r.left, 7.0f);
}

TEST(Chorus, LfoPhaseWraps) {
    Chorus c;
    c.rate = 50;
    for (int t = 0; t < 48000; ++t) chorus_step(c, 0.0f, 0.0f);
    EXPECT_GE(c.lfo_phase, 0.0);
    EXPECT_LT(c.lfo_phase, 2.0 * std::numbers::pi);
}

std::vector<StereoF> reverb_impulse(ReverbControls controls, int length) {
    Reverb r;
    std::vector<StereoF> out;
    // With the impulse at t = 0 and a new Reverb, the index into the result is the delay in
    // samples.
    for (int t = 0; t < length; ++t) out.push_back(reverb_stage(r, controls, t == 0 ? 1000.0f : 0.0f));
    return out;
}

int first_nonzero(const std::vector<StereoF>& v, bool right) {
    for (size_t t = 0; t < v.size(); ++t) {
        // Comparing with exactly 0 works because the lines start cleared and give true zeros until
        // the impulse arrives. A silent signal gives -1, which matches no expected position.
        if ((right ? v[t].right : v[t].left) != 0.0f) return static_cast<int>(t);
    }
    return -1;
}

// The first echo comes out of the shortest comb; four allpasses in series pass it with
// alternating signs, so it leaves as +x, scaled back by 32768 x 2.5: 1000 x 0.015 x 2.5 = 37.5.
TEST(Reverb, FirstEchoFromTheShortestComb) {
    struct Case {
        int predelay;
        int left_at, right_at;
    };
    // The right side lags the left by 25 samples. Predelay is in milliseconds, 48 samples each, so
    // 10 moves the left echo from 1214 to 1694.
    const Case cases[] = {{0, 1214, 1239}, {50, 1214 + 2400, 1239 + 2400}, {10, 1214 + 480, 1239 + 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.predelay);
        ReverbControls controls;
        controls.on = 1;
        controls.predelay = c.predelay;
        // The latest echo is due at 1239 + 2400 = 3639, so 4000 samples keep the indexed reads
        // below in range.
        const std::vector<StereoF> out = reverb_impulse(controls, 4000);
        EXPECT_EQ(first_nonzero(out, false), c.left_at);
        EXPECT_EQ(first_nonzero(out, true), c.right_at);
        EXPECT_NEAR(out[c.left_at].left, 37.5f, 1e-3f);
        EXPECT_NEAR(out[c.right_at].right, 37.5f, 1e-3f);
    }
}

// Each side steps its own combs and allpasses once per sample, and the first echo reaches the
// allpass lines of both sides.
TEST(Reverb, EachSideStepsItsOwnLines) {
    ReverbControls controls;
    controls.on = 1;
    Reverb r;
    const int samples = 1300;  // past the first echo of both sides
    for (int t = 0; t < samples; ++t) reverb_stage(r, controls, t == 0 ? 1000.0f : 0.0f);
    const auto holds_echo = [](const ReverbAllpass& a) {
        return std::any_of(a.line.begin(), a.line.end(), [](float v) { return v != 0.0f; });
    };
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(r.combs_left[k].index, samples % static_cast<int>(r.combs_left[k].line.size())) << k;
        EXPECT_EQ(r.combs_right[k].index, samples % static_cast<int>(r.combs_right[k].line.size())) << k;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.allpasses_left[k].index, samples % static_cast<int>(r.allpasses_left[k].line.size())) << k;
        EXPECT_EQ(r.allpasses_right[k].index, samples % static_cast<int>(r.allpasses_right[k].line.size())) << k;
        EXPECT_TRUE(holds_echo(r.allpasses_left[k])) << k;
        EXPECT_TRUE(holds_echo(r.allpasses_right[k])) << k;
    }
}

TEST(Reverb, SecondPassThroughTheShortestCombIsDampedAndFedBack) {
    ReverbControls controls;
    controls.on = 1;
    controls.decay = 100;   // feedback 0.98
    controls.damping = 0;   // no low-pass
    Reverb r;
    std::vector<float> left;
    // The bound is inclusive because the impulse is written to cell 0 at t = 0, 1214 and 2428, and
    // the last call makes the second feedback write.
    for (int t = 0; t <= 2 * 1214; ++t) left.push_back(reverb_stage(r, controls, t == 0 ? 1000.0f : 0.0f).left);
    // After two round trips the shortest comb holds the impulse times the feedback squared.
    EXPECT_NEAR(r.combs_left[0].line[0], 0.98f * 0.98f * (1000.0f / 32768.0f * 0.015f), 1e-9f);
}

TEST(Reverb, OffIsSilentAndSwitchingClears) {
    ReverbControls controls;
    controls.on = 0;
    Reverb r;
    for (int t = 0; t < 10; ++t) {
        const StereoF out = reverb_stage(r, controls, 1000.0f);
        EXPECT_EQ(out.left, 0.0f);
        EXPECT_EQ(out.right, 0.0f);
    }
    controls.on = 1;
    // A hundred steps are too few for an echo but do leave input in the combs, so there is
    // something to clear.
    for (int t = 0; t < 100; ++t) reverb_stage(r, controls, 1000.0f);
    EXPECT_NE(r.combs_left[0].line[0], 0.0f);
    controls.on = 0;
    reverb_stage(r, controls, 0.0f);
    EXPECT_EQ(r.combs_left[0].line[0], 0.0f);
    EXPECT_EQ(r.combs_left[0].index, 0);
    EXPECT_EQ(r.predelay_index, 0);
}

TEST(Reverb, ControlsAreDerivedEverySample) {
    ReverbControls controls;
    controls.on = 1;
    controls.decay = 250;
    controls.damping = -3;
    controls.predelay = 99;
    Reverb r;
    // One step is enough to apply the controls, with no separate setup call. Out-of-range values
    // are limited on the way: decay 250 acts as 100 (feedback 0.98), damping -3 as 0, and predelay
    // 99 as 50 ms, or 2400 samples.
    reverb_stage(r, controls, 0.0f);
    EXPECT_FLOAT_EQ(r.feedback, 0.98f);
    EXPECT_FLOAT_EQ(r.damping, 0.0f);
    EXPECT_EQ(r.predelay_samples, 2400);
}

// A run of many samples gives what as many single steps give, bit for bit, whatever the run
// lengths and across every line's wrap: input that changes each sample, predelay and feedback on.
std::vector<float> noise_input(int length, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-30000.0f, 30000.0f);
    std::vector<float> v(static_cast<size_t>(length));
    for (float& x : v) x = dist(gen);
    return v;
}

constexpr uint32_t RUN_LENGTHS[] = {800, 1, 333, 2047, 7, 256, 257, 1300};

template <typename Step, typename Run>
void expect_runs_match_steps(int length, Step step, Run run) {
    std::vector<StereoF> one(static_cast<size_t>(length)), many(static_cast<size_t>(length));
    for (int t = 0; t < length; ++t) one[static_cast<size_t>(t)] = step(t);
    for (size_t done = 0, k = 0; done < many.size(); ++k) {
        const uint32_t n = std::min<uint32_t>(RUN_LENGTHS[k % std::size(RUN_LENGTHS)],
                                              static_cast<uint32_t>(many.size() - done));
        run(done, n, many.data() + done);
        done += n;
    }
    for (size_t t = 0; t < one.size(); ++t) {
        ASSERT_EQ(one[t].left, many[t].left) << t;
        ASSERT_EQ(one[t].right, many[t].right) << t;
    }
}

TEST(Reverb, RunsOfSamplesMatchSingleSteps) {
    ReverbControls controls;
    controls.on = 1;
    controls.decay = 90;
    controls.damping = 30;
    controls.predelay = 7;
    const int length = 6000;  // past several wraps of the longest line
    const std::vector<float> in = noise_input(length, 11);
    Reverb a, b;
    expect_runs_match_steps(
        length, [&](int t) { return reverb_stage(a, controls, in[static_cast<size_t>(t)]); },
        [&](size_t at, uint32_t n, StereoF* out) { reverb_run(b, controls, in.data() + at, out, n); });
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(a.combs_left[k].index, b.combs_left[k].index) << k;
        EXPECT_EQ(a.combs_right[k].filter_store, b.combs_right[k].filter_store) << k;
    }
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.allpasses_right[k].index, b.allpasses_right[k].index) << k;
    EXPECT_EQ(a.predelay_index, b.predelay_index);
}

TEST(Chorus, RunsOfSamplesMatchSingleSteps) {
    const int length = 6000;
    const std::vector<float> left = noise_input(length, 5), right = noise_input(length, 6);
    Chorus a, b;
    for (Chorus* c : {&a, &b}) {
        c->on = 1;
        c->rate = 45;
        c->depth = 80;
        c->delay = 3;
        c->feedback = 60;
    }
    expect_runs_match_steps(
        length,
        [&](int t) { return chorus_step(a, left[static_cast<size_t>(t)], right[static_cast<size_t>(t)]); },
        [&](size_t at, uint32_t n, StereoF* out) { chorus_run(b, left.data() + at, right.data() + at, out, n); });
    EXPECT_EQ(a.lfo_phase, b.lfo_phase);
    EXPECT_EQ(a.write_index, b.write_index);
}

}  // namespace
}  // namespace vornak
