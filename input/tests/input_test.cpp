#include "input/input.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "board/machine.h"
#include "settings/settings.h"

namespace vornak {
namespace {

constexpr uint32_t MODE_WORD = 0xE09C;
constexpr uint32_t SPEED_WORD = 0xEA12;
constexpr uint32_t CREDITS_BYTE = 0xE852;

void put_be16(Machine& m, uint32_t offset, int value) {
    m.shared_ram[offset] = static_cast<uint8_t>(value >> 8);
    m.shared_ram[offset + 1] = static_cast<uint8_t>(value);
}

// One machine with a keyboard, an optional pad and the frontend's per-run input state.
struct Rig {
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    std::array<uint8_t, KEY_STATE_COUNT> keys = {};
    PadState pad;
    uint8_t gear_high = 0;
    uint8_t gear_button_held = 0;
    SteeringState steering;
    Settings settings;

    void mode(int m) { put_be16(*machine, MODE_WORD, m); }
    void wheel(int w) { machine->wheel = static_cast<uint8_t>(w); }
    void sample(bool menu_open = false) {
        shape_inputs(*machine, keys.data(), pad, gear_high, gear_button_held, steering, settings, menu_open);
    }
    // All keys up, the given ones down, one frame; the resulting wheel.
    int press(std::initializer_list<SDL_Scancode> down) {
        keys.fill(0);
        for (SDL_Scancode k : down) keys[k] = 1;
        sample();
        return machine->wheel;
    }
    int release() { return press({}); }
};

TEST(InputClamp, WheelAndPedalCurves) {
    struct WheelCase { int in, out; };
    for (const WheelCase& c : std::vector<WheelCase>{{-100, 32}, {31, 32}, {32, 32}, {128, 128}, {223, 223},
                                                    {224, 224}, {300, 224}}) {
        EXPECT_EQ(clamp_wheel(c.in), c.out) << c.in;
    }

    struct PedalCase { int16_t value; int deadzone; int out; };
    const std::vector<PedalCase> pedals = {
        {1310, 4, 0},     {1311, 4, 0},  {32767, 4, 255}, {17000, 4, 127}, {0, 4, 0},
        {-32768, 4, 0},   {1, -5, 0},    {32767, -5, 255}, {16384, 0, 127},
        // Above 20 per cent counts as 20: dz 6553.
        {6553, 50, 0},    {19660, 50, 127}, {32767, 50, 255},
    };
    for (const PedalCase& c : pedals) {
        EXPECT_EQ(pedal_from_value(c.value, c.deadzone), c.out) << c.value << " dz " << c.deadzone;
    }
}

TEST(InputClamp, ZonesAndAnalogTarget) {
    struct Case { int wheel, zone; };
    for (const Case& c : std::vector<Case>{{32, 0}, {87, 0}, {88, 1}, {103, 1}, {104, 2}, {151, 2}, {152, 3},
                                          {167, 3}, {168, 4}, {224, 4}}) {
        EXPECT_EQ(wheel_zone(c.wheel), c.zone) << c.wheel;
    }
    EXPECT_EQ(analog_wheel_target(-32768), 32);
    EXPECT_EQ(analog_wheel_target(32767), 224);
    EXPECT_EQ(analog_wheel_target(0), 128);
    EXPECT_EQ(analog_wheel_target(-341), 128);  // truncates toward zero
    EXPECT_EQ(analog_wheel_target(16384), 176);
}

TEST(InputPad, MissingControllerAndOutOfRangeNumbers) {
    EXPECT_EQ(controller_axis(nullptr, 0), 0);
    EXPECT_FALSE(controller_button(nullptr, 0));
    EXPECT_EQ(pedal_from_axis(nullptr, 5, true, 4), 0);
    EXPECT_EQ(read_pad(nullptr).present, 0);

    PadState pad;
    pad.present = 1;
    pad.buttons.fill(1);
    pad.axes.fill(-32768);
    for (int n : {-1, 21, 100}) EXPECT_FALSE(pad_button(pad, n)) << n;
    for (int n : {-1, 6, 100}) EXPECT_EQ(pad_axis(pad, n), 0) << n;
    EXPECT_TRUE(pad_button(pad, 20));
    EXPECT_EQ(pad_axis(pad, 5), -32768);

    // Inverting the lowest axis value gives full travel, not a wrapped zero.
    EXPECT_EQ(pad_pedal(pad, 5, true, 4), 255);
    EXPECT_EQ(pad_pedal(pad, 5, false, 4), 0);
    pad.present = 0;
    EXPECT_FALSE(pad_button(pad, 3));
    EXPECT_EQ(pad_pedal(pad, 5, true, 4), 0);
}

TEST(Steering, HoldingAKeyMovesAtTheSteerRateUpToTheStop) {
    Settings s;
    SteeringState st;
    int wheel = 128;
    std::vector<int> seen;
    for (int i = 0; i < 14; ++i) seen.push_back(wheel = update_steering(wheel, st, 0, false, true, s));
    EXPECT_EQ(seen, (std::vector<int>{136, 144, 152, 160, 168, 176, 184, 192, 200, 208, 216, 224, 224, 224}));

    wheel = 128;
    for (int i = 0; i < 14; ++i) wheel = update_steering(wheel, st, 0, true, false, s);
    EXPECT_EQ(wheel, 32);
}

TEST(Steering, ReleasedWheelOvershootsOnceThenSettles) {
    Settings s;  // centre_rate 5, steer_rebound 10, steer_rebound_speed 5
    SteeringState st;
    int wheel = 224;
    std::vector<int> seen;
    for (int i = 0; i < 40 && (seen.empty() || seen.back() != 128); ++i) {
        seen.push_back(wheel = update_steering(wheel, st, 0, false, false, s));
    }
    const std::vector<int> expected = {194, 173, 159, 149, 142, 138, 135, 133, 131, 130, 129,
                                       118, 121, 123, 125, 126, 127, 128};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(st.rebounding, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(update_steering(128, st, 0, false, false, s), 128);

    // From the left the overshoot lands right of centre.
    st = {};
    EXPECT_EQ(update_steering(127, st, 0, false, false, s), 138);
    EXPECT_EQ(st.rebounding, 1);

    // Both keys centre like none.
    st = {};
    EXPECT_EQ(update_steering(224, st, 0, true, true, s), 194);
}

TEST(Steering, CentringSettings) {
    struct Case { int centre_rate, rebound, rebound_speed, from; std::vector<int> expected; };
    const std::vector<Case> cases = {
        {0, 10, 5, 200, {200, 200, 200}},             // no centring: stays
        {5, 0, 5, 131, {130, 129, 128, 128}},        // no rebound: lands on centre
        {10, 10, 1, 130, {129, 128 - 10, 119, 120}},  // slow return after the overshoot
        {10, 32, 10, 129, {96, 116}},                // a wide overshoot to the left
        {5, 10, 5, 152, {145, 140}},                 // 5 x 24 + 7 rounds down to a step of 7
        {1, 10, 5, 136, {135, 134}},                 // a step below 1 still moves 1
    };
    for (const Case& c : cases) {
        Settings s;
        s.centre_rate = c.centre_rate;
        s.steer_rebound = c.rebound;
        s.steer_rebound_speed = c.rebound_speed;
        SteeringState st;
        int wheel = c.from;
        std::vector<int> seen;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            seen.push_back(wheel = update_steering(wheel, st, 0, false, false, s));
        }
        EXPECT_EQ(seen, c.expected) << "centre " << c.centre_rate << " rebound " << c.rebound;
    }
}

TEST(Steering, StickTakesOverOnlyAfterThreeFramesAndHandsBackAfterThree) {
    Settings s;
    s.pad_steer_rate = 0;
    SteeringState st;
    int wheel = 150;
    EXPECT_EQ(wheel = update_steering(wheel, st, 32767, false, false, s), 150);
    EXPECT_EQ(wheel = update_steering(wheel, st, 32767, false, false, s), 150);
    EXPECT_EQ(wheel = update_steering(wheel, st, 32767, false, false, s), 224);
    EXPECT_EQ(st.analog, 1);

    // Inside the dead zone: two held frames, then the keys' centring resumes.
    EXPECT_EQ(wheel = update_steering(wheel, st, 0, false, false, s), 224);
    EXPECT_EQ(wheel = update_steering(wheel, st, 0, false, false, s), 224);
    EXPECT_EQ(wheel = update_steering(wheel, st, 0, false, false, s), 194);
    EXPECT_EQ(st.analog, 0);

    // A rate limit moves toward the target instead of jumping.
    s.pad_steer_rate = 8;
    st = {};
    wheel = 128;
    for (int i = 0; i < 3; ++i) wheel = update_steering(wheel, st, 32767, false, false, s);
    EXPECT_EQ(wheel, 136);
    EXPECT_EQ(update_steering(wheel, st, 32767, false, false, s), 144);

    // A brief excursion outside restarts the count.
    st = {};
    update_steering(128, st, 32767, false, false, s);
    update_steering(128, st, 32767, false, false, s);
    update_steering(128, st, 0, false, false, s);
    EXPECT_EQ(st.outside_frames, 0);
    EXPECT_EQ(update_steering(128, st, 32767, false, false, s), 128);
}

TEST(Steering, KeyOverridesTheStick) {
    Settings s;
    s.pad_steer_rate = 0;
    SteeringState st;
    int wheel = 128;
    for (int i = 0; i < 3; ++i) wheel = update_steering(wheel, st, -32768, false, false, s);
    EXPECT_EQ(wheel, 32);
    EXPECT_EQ(update_steering(wheel, st, -32768, false, true, s), 40);
    EXPECT_EQ(st.analog, 0);
    EXPECT_EQ(st.outside_frames, 0);
    // With the key pressed during the counted frames the key still steers.
    st = {};
    EXPECT_EQ(update_steering(128, st, 32767, true, false, s), 120);
}

TEST(SampleInputs, CourseSelectStepsOneCoursePerPress) {
    struct Case { int from; std::vector<SDL_Scancode> presses; std::vector<int> expected; };
    const std::vector<Case> cases = {
        {128, {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT}, {96, 64, 64}},
        {128, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, {160, 192, 192}},
        {144, {SDL_SCANCODE_LEFT}, {96}},
        {144, {SDL_SCANCODE_RIGHT}, {160}},
        {128, {SDL_SCANCODE_A}, {96}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.mode(8);
        rig.wheel(c.from);
        std::vector<int> seen;
        for (SDL_Scancode k : c.presses) {
            seen.push_back(rig.press({k}));
            EXPECT_EQ(rig.release(), seen.back()) << "release keeps the course";
        }
        EXPECT_EQ(seen, c.expected) << "from " << c.from;
    }

    // Holding gives no second step.
    Rig rig;
    rig.mode(8);
    rig.wheel(128);
    for (int i = 0; i < 10; ++i) rig.press({SDL_SCANCODE_RIGHT});
    EXPECT_EQ(rig.machine->wheel, 160);

    // A racing wheel is not nudged by the keys.
    Rig wheel_rig;
    wheel_rig.settings.racing_wheel = 1;
    wheel_rig.mode(8);
    wheel_rig.wheel(128);
    EXPECT_EQ(wheel_rig.press({SDL_SCANCODE_LEFT}), 128);
}

TEST(SampleInputs, NameEntryLadder) {
    Rig rig;
    rig.mode(27);
    rig.wheel(128);
    EXPECT_EQ(rig.release(), 131);
    EXPECT_EQ(rig.steering.ladder_index, 16);
    for (int i = 0; i < 16; ++i) {
        rig.press({SDL_SCANCODE_LEFT});
        rig.release();
    }
    EXPECT_EQ(rig.machine->wheel, 54);
    EXPECT_EQ(rig.press({SDL_SCANCODE_LEFT}), 54);
    rig.release();
    for (int i = 0; i < 40; ++i) {
        rig.press({SDL_SCANCODE_RIGHT});
        rig.release();
    }
    EXPECT_EQ(rig.machine->wheel, 182);
    EXPECT_EQ(rig.steering.ladder_index, 31);

    // Leaving the screen forgets the ladder: the next visit starts at 131 again.
    rig.mode(30);
    rig.release();
    EXPECT_EQ(rig.steering.ladder_active, 0);
    rig.mode(27);
    EXPECT_EQ(rig.press({SDL_SCANCODE_RIGHT}), 134);
}

TEST(SampleInputs, ResultScreensStepByThirtyTwo) {
    struct Case { int mode, from; std::vector<SDL_Scancode> keys; int expected; };
    const std::vector<Case> cases = {
        {24, 128, {SDL_SCANCODE_LEFT}, 96},   {25, 63, {SDL_SCANCODE_LEFT}, 32},
        {26, 64, {SDL_SCANCODE_LEFT}, 32},    {24, 128, {SDL_SCANCODE_RIGHT}, 160},
        {25, 200, {SDL_SCANCODE_RIGHT}, 224}, {26, 192, {SDL_SCANCODE_RIGHT}, 224},
        {24, 128, {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 128},
        {25, 40, {SDL_SCANCODE_A, SDL_SCANCODE_D}, 64},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.mode(c.mode);
        rig.wheel(c.from);
        auto hold = [&] {
            rig.keys.fill(0);
            for (SDL_Scancode k : c.keys) rig.keys[k] = 1;
            rig.sample();
            return static_cast<int>(rig.machine->wheel);
        };
        EXPECT_EQ(hold(), c.expected) << "mode " << c.mode << " from " << c.from;
        EXPECT_EQ(hold(), c.expected) << "held";
    }
}

TEST(SampleInputs, StickOnSteppingScreens) {
    Rig rig;
    rig.pad.present = 1;
    rig.mode(8);
    rig.wheel(128);
    rig.pad.axes[0] = 32767;
    rig.sample();
    EXPECT_EQ(rig.machine->wheel, 136);  // pad_steer_rate 8
    rig.settings.racing_wheel = 1;
    rig.sample();
    EXPECT_EQ(rig.machine->wheel, 224);
    rig.pad.axes[0] = 0;
    rig.sample();
    EXPECT_EQ(rig.machine->wheel, 224);  // inside with a racing wheel: left alone

    // The stick's dead zone there is capped at 40 per cent.
    Rig capped;
    capped.pad.present = 1;
    capped.mode(8);
    capped.wheel(128);
    capped.settings.steer_deadzone = 90;
    capped.settings.pad_steer_rate = 0;
    capped.pad.axes[0] = 13107 + 1;
    capped.sample();
    EXPECT_EQ(capped.machine->wheel, 166);
    capped.pad.axes[0] = 13106;
    capped.wheel(128);
    capped.sample();
    EXPECT_EQ(capped.machine->wheel, 128) << "inside: course stepping";
}

TEST(SampleInputs, RacingWheelInARace) {
    Rig rig;
    rig.settings.racing_wheel = 1;
    rig.pad.present = 1;
    rig.mode(12);
    rig.wheel(200);
    rig.pad.axes[0] = -32768;
    rig.sample();
    EXPECT_EQ(rig.machine->wheel, 32);
    rig.pad.axes[0] = 100;
    rig.sample();
    EXPECT_EQ(rig.machine->wheel, 128);

    // Without a controller the keys drive the steering model.
    Rig keys;
    keys.settings.racing_wheel = 1;
    keys.mode(12);
    keys.wheel(128);
    EXPECT_EQ(keys.press({SDL_SCANCODE_RIGHT}), 136);
}

TEST(SampleInputs, GeneralByte) {
    struct Case { std::vector<SDL_Scancode> keys; int general; };
    const std::vector<Case> cases = {
        {{}, 0xDF},
        {{SDL_SCANCODE_RETURN}, 0xD7},
        {{SDL_SCANCODE_1}, 0xD7},
        {{SDL_SCANCODE_C}, 0x9F},
        {{SDL_SCANCODE_5}, 0x9F},
        {{SDL_SCANCODE_F1}, 0xDB},
        {{SDL_SCANCODE_F2}, 0xDD},
        {{SDL_SCANCODE_SPACE}, 0xFF},
        {{SDL_SCANCODE_SPACE, SDL_SCANCODE_C, SDL_SCANCODE_RETURN}, 0xF7 & 0xBF},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.mode(12);
        rig.keys.fill(0);
        for (SDL_Scancode k : c.keys) rig.keys[k] = 1;
        rig.sample();
        EXPECT_EQ(rig.machine->general, c.general) << "case " << (&c - cases.data());
    }
}

TEST(SampleInputs, StartGateSwallowsTheFirstPress) {
    Rig rig;
    rig.mode(2);
    rig.machine->start_gate = 1;
    rig.machine->shared_ram[CREDITS_BYTE] = 1;
    rig.press({SDL_SCANCODE_RETURN});
    EXPECT_EQ(rig.machine->general, 0xDF);
    EXPECT_EQ(rig.machine->start_seen, 1);
    rig.release();
    rig.press({SDL_SCANCODE_RETURN});
    EXPECT_EQ(rig.machine->general, 0xD7);
}

TEST(SampleInputs, GearLatch) {
    Rig rig;
    rig.mode(12);
    std::vector<int> bits;
    for (bool down : {true, true, false, true, false, false}) {
        if (down) {
            rig.press({SDL_SCANCODE_SPACE});
        } else {
            rig.release();
        }
        bits.push_back(rig.machine->general & 0x20);
    }
    EXPECT_EQ(bits, (std::vector<int>{0x20, 0x20, 0x20, 0, 0, 0}));

    // The bound pad button toggles too; an unbound one never does.
    rig.pad.present = 1;
    rig.pad.buttons[3] = 1;
    rig.release();
    EXPECT_EQ(rig.gear_high, 1);
    rig.pad.buttons.fill(1);
    rig.settings.pad_gear = -1;
    rig.release();
    rig.release();
    EXPECT_EQ(rig.gear_button_held, 0);
    EXPECT_EQ(rig.gear_high, 1);

    // Automatic gears follow the speed whatever the key does.
    Rig autog;
    autog.settings.auto_gear = 1;
    autog.mode(12);
    put_be16(*autog.machine, SPEED_WORD, 240);
    autog.press({SDL_SCANCODE_SPACE});
    EXPECT_EQ(autog.machine->general, 0xFF);
    autog.release();
    autog.press({SDL_SCANCODE_SPACE});
    EXPECT_EQ(autog.machine->general, 0xFF);
    put_be16(*autog.machine, SPEED_WORD, 239);
    autog.release();
    EXPECT_EQ(autog.machine->general, 0xDF);
    put_be16(*autog.machine, SPEED_WORD, 0x0100);
    EXPECT_EQ(auto_gear_bit(*autog.machine), 0x20);
}

TEST(SampleInputs, Pedals) {
    Rig rig;
    rig.mode(12);
    rig.press({SDL_SCANCODE_UP, SDL_SCANCODE_S});
    EXPECT_EQ(rig.machine->gas, 255);
    EXPECT_EQ(rig.machine->brake, 255);
    rig.press({SDL_SCANCODE_W});
    EXPECT_EQ(rig.machine->gas, 255);
    EXPECT_EQ(rig.machine->brake, 0);

    rig.pad.present = 1;
    rig.pad.axes[5] = 17000;
    rig.pad.axes[4] = -32768;
    rig.release();
    EXPECT_EQ(rig.machine->gas, 127);
    EXPECT_EQ(rig.machine->brake, 0);
    rig.settings.pad_brake_axis_invert = 1;
    rig.release();
    EXPECT_EQ(rig.machine->brake, 255);
    rig.pad.buttons[0] = 1;  // pad_gas
    rig.release();
    EXPECT_EQ(rig.machine->gas, 255);

    // Every binding unbound: a pad with everything pressed and pushed changes nothing.
    Rig unbound;
    unbound.mode(12);
    for (int32_t* b : {&unbound.settings.pad_steer_left, &unbound.settings.pad_steer_right, &unbound.settings.pad_gas,
                       &unbound.settings.pad_brake, &unbound.settings.pad_gear, &unbound.settings.pad_start,
                       &unbound.settings.pad_coin, &unbound.settings.pad_steer_axis, &unbound.settings.pad_gas_axis,
                       &unbound.settings.pad_brake_axis}) {
        *b = -1;
    }
    unbound.pad.present = 1;
    unbound.pad.buttons.fill(1);
    unbound.pad.axes.fill(32767);
    unbound.wheel(128);
    for (int i = 0; i < 4; ++i) unbound.release();
    EXPECT_EQ(unbound.machine->wheel, 128);
    EXPECT_EQ(unbound.machine->gas, 0);
    EXPECT_EQ(unbound.machine->brake, 0);
    EXPECT_EQ(unbound.machine->general, 0xDF);
}

TEST(SampleInputs, MenuOpenHoldsTheCabinetStill) {
    Rig rig;
    rig.mode(12);
    rig.wheel(200);
    rig.steering.analog = 1;
    rig.steering.rebounding = 1;
    rig.steering.ladder_index = 9;
    rig.gear_high = 1;
    rig.keys[SDL_SCANCODE_UP] = 1;
    rig.keys[SDL_SCANCODE_RETURN] = 1;
    rig.sample(true);
    EXPECT_EQ(rig.steering, SteeringState{});
    EXPECT_EQ(rig.machine->wheel, 128);
    EXPECT_EQ(rig.machine->gas, 0);
    EXPECT_EQ(rig.machine->general, 0xFF);
    EXPECT_EQ(rig.machine->start_seen, 0);

    struct HeldCase { bool space; int button; uint8_t held; };
    for (const HeldCase& c : std::vector<HeldCase>{{false, -1, 0}, {true, -1, 1}, {false, 3, 1}, {false, 10, 1},
                                                   {false, 0, 0}}) {
        Rig r;
        r.pad.present = 1;
        if (c.button >= 0) r.pad.buttons[c.button] = 1;
        r.keys[SDL_SCANCODE_SPACE] = c.space;
        r.sample(true);
        EXPECT_EQ(r.gear_button_held, c.held) << c.button;
        EXPECT_EQ(r.gear_high, 0) << "no toggle in the menu";
    }

    Rig autog;
    autog.settings.auto_gear = 1;
    put_be16(*autog.machine, SPEED_WORD, 300);
    autog.sample(true);
    EXPECT_EQ(autog.gear_high, 1);
    EXPECT_EQ(autog.machine->general, 0xFF);
}

TEST(Autoplay, AttractScreensCoinAndStart) {
    auto machine = std::make_unique<Machine>();
    Settings s;
    s.autoplay = 1;
    int64_t frame = 1234;
    uint8_t was_on = 0;
    std::vector<int> general;
    for (int i = 0; i < 700; ++i) {
        machine->start_seen = 0;
        apply_autoplay(*machine, s, frame, was_on);
        general.push_back(machine->general);
        EXPECT_EQ(machine->start_seen, (i == 89 || i == 299 || i == 599) ? 1 : 0) << i;
    }
    EXPECT_EQ(frame, 700);
    for (int i = 0; i < 700; ++i) {
        int expected = 0xDF;
        if (i >= 59 && i <= 62) expected = 0x9F;
        if ((i >= 89 && i <= 92) || (i >= 299 && i <= 302) || (i >= 599 && i <= 602)) expected = 0xD7;
        EXPECT_EQ(general[i], expected) << i;
    }
    EXPECT_EQ(machine->wheel, 128);
    EXPECT_EQ(machine->gas, 0);

    // Off forgets; on again restarts from frame 0.
    s.autoplay = 0;
    apply_autoplay(*machine, s, frame, was_on);
    EXPECT_EQ(was_on, 0);
    EXPECT_EQ(frame, 700);
    s.autoplay = 1;
    apply_autoplay(*machine, s, frame, was_on);
    EXPECT_EQ(frame, 1);
}

TEST(Autoplay, RaceWeaves) {
    auto machine = std::make_unique<Machine>();
    put_be16(*machine, MODE_WORD, 9);
    machine->brake = 7;
    machine->general = 0xD5;
    Settings s;
    s.autoplay = 1;
    int64_t frame = 0;
    uint8_t was_on = 0;
    // sin(0.035) * 40 = 1.4, sin(45 * 0.035) * 40 = 39.99, sin(135 * 0.035) * 40 = -39.9
    std::vector<int> wheels;
    for (int i = 0; i < 135; ++i) {
        apply_autoplay(*machine, s, frame, was_on);
        wheels.push_back(machine->wheel);
    }
    EXPECT_EQ(wheels[0], 129);
    EXPECT_EQ(wheels[44], 167);
    EXPECT_EQ(wheels[134], 89);
    EXPECT_EQ(machine->gas, 255);
    EXPECT_EQ(machine->brake, 7);
    EXPECT_EQ(machine->general, 0xD5);
}

}  // namespace
}  // namespace vornak
