// Input shaping: keyboard and game controller into the cabinet's wheel, pedals and general
// input byte, with the steering model for digital keys, the stepping of the guest's menu-like
// screens and the autoplay demo driver.
#pragma once

#include <array>
#include <cstdint>

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace vornak {

struct Machine;
struct Settings;

constexpr int WHEEL_MIN = 32;
constexpr int WHEEL_CENTRE = 128;
constexpr int WHEEL_MAX = 224;

// SDL game-controller numbering: buttons 0..20, axes 0..5.
constexpr int PAD_BUTTON_COUNT = 21;
constexpr int PAD_AXIS_COUNT = 6;

// Keyboard state arrays are indexed by SDL scancode and hold this many entries.
constexpr int KEY_STATE_COUNT = 512;

// One steering model's memory across frames; all zero at start.
struct SteeringState {
    uint8_t rebounding = 0;      // returning from an overshoot (centring uses steer_rebound_speed)
    uint8_t analog = 0;          // the stick, not the keys, drives the wheel
    int32_t outside_frames = 0;  // frames with the stick outside the dead zone while digital
    int32_t inside_frames = 0;   // frames with the stick inside the dead zone while analog
    uint8_t left_was_down = 0;   // steer keys of the previous frame (stepping screens)
    uint8_t right_was_down = 0;
    uint8_t ladder_active = 0;   // the name-entry ladder is in use
    int32_t ladder_index = 0;    // 0..31

    bool operator==(const SteeringState&) const = default;
};

// The game controller's buttons and axes as read once for a frame; present = 0 when there is
// no controller (every button up, every axis 0).
struct PadState {
    uint8_t present = 0;
    std::array<uint8_t, PAD_BUTTON_COUNT> buttons = {};
    std::array<int16_t, PAD_AXIS_COUNT> axes = {};
};

// 32 below 32, 224 at 224 or above, else v.
int clamp_wheel(int v);

// A pedal value 0..255 from an axis value with a dead zone of deadzone_percent (0..20) per cent.
uint8_t pedal_from_value(int16_t value, int deadzone_percent);

// Live controller reads; 0 / false when there is no controller or the number is out of range.
int16_t controller_axis(SDL_GameController* controller, int axis);
bool controller_button(SDL_GameController* controller, int button);
uint8_t pedal_from_axis(SDL_GameController* controller, int axis, bool invert, int deadzone_percent);

// The same over a PadState read beforehand.
PadState read_pad(SDL_GameController* controller);
int16_t pad_axis(const PadState& pad, int axis);
bool pad_button(const PadState& pad, int button);
uint8_t pad_pedal(const PadState& pad, int axis, bool invert, int deadzone_percent);

// 0x20 (high gear) when the guest's speed word is 240 or more, else 0.
uint8_t auto_gear_bit(const Machine& machine);

// The course-select zone 0..4 of a wheel value.
int wheel_zone(int wheel);

// The wheel position of the analog stick: 128 + axis * 96 / 32767, truncated.
int analog_wheel_target(int axis);

// One frame of the steering model; returns the new wheel, 32..224.
int update_steering(int wheel, SteeringState& steering, int axis, bool left, bool right, const Settings& settings);

// One frame's inputs into the Machine's wheel, gas, brake and general fields. keys is the SDL
// keyboard state (KEY_STATE_COUNT entries indexed by scancode).
void sample_inputs(Machine& machine, const uint8_t* keys, SDL_GameController* controller, uint8_t& gear_high,
                   uint8_t& gear_button_held, SteeringState& steering, const Settings& settings, bool menu_open);

// sample_inputs over a controller already read into a PadState.
void shape_inputs(Machine& machine, const uint8_t* keys, const PadState& pad, uint8_t& gear_high,
                  uint8_t& gear_button_held, SteeringState& steering, const Settings& settings, bool menu_open);

// The built-in demo driver, run after sample_inputs each emulated frame. With the autoplay
// setting off it only forgets that it was on.
void apply_autoplay(Machine& machine, const Settings& settings, int64_t& autoplay_frame, uint8_t& autoplay_was_on);

}  // namespace vornak
