// Keyboard and controller into the cabinet inputs, once per emulated frame.
#include "input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "board/bus.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr int AUTO_GEAR_SPEED = 240;

constexpr int MODE_COURSE_SELECT = 8;
constexpr int MODE_NAME_ENTRY = 27;

// The guest's menu-like screens: course select and the three result / name-entry screens.
bool stepping_mode(int mode) { return mode == MODE_COURSE_SELECT || (mode >= 24 && mode <= 27); }

constexpr std::array<int, 5> COURSE_POSITIONS = {64, 96, 128, 160, 192};
constexpr std::array<int, 4> ZONE_LIMITS = {88, 104, 152, 168};

constexpr std::array<int, 32> LADDER = {54,  73,  77,  80,  83,  86,  90,  95,  98,  101, 104,
                                        107, 111, 116, 119, 122, 131, 134, 137, 140, 143, 146,
                                        150, 155, 158, 161, 164, 167, 171, 176, 179, 182};
constexpr int LADDER_START = 16;

// The general input byte: active low but for the gear bit.
constexpr uint8_t GENERAL_IDLE = 0xDF;
constexpr uint8_t GENERAL_START = 0xD7;
constexpr uint8_t GENERAL_COIN_MASK = 0x9F;
constexpr uint8_t GENERAL_F1_MASK = 0xDB;
constexpr uint8_t GENERAL_F2_MASK = 0xDD;
constexpr uint8_t GEAR_BIT = 0x20;

// Fixed buttons that count as the gear button while the menu is open.
constexpr int MENU_GEAR_BUTTON_A = 3;
constexpr int MENU_GEAR_BUTTON_B = 10;

bool key_down(const uint8_t* keys, SDL_Scancode a, SDL_Scancode b) { return keys[a] != 0 || keys[b] != 0; }

// Dead zone of an axis in raw units from a percentage clamped to [0, max_percent].
int axis_deadzone(int percent, int max_percent) { return std::clamp(percent, 0, max_percent) * 32767 / 100; }

int move_toward(int from, int to, int max_step) {
    if (from < to) return std::min(from + max_step, to);
    return std::max(from - max_step, to);
}

// Neither or both steer keys: spring back toward centre, overshooting once when set to.
int centre_wheel(int wheel, SteeringState& steering, const Settings& settings) {
    if (wheel == WHEEL_CENTRE) {
        steering.rebounding = 0;
        return WHEEL_CENTRE;
    }
    const int speed = steering.rebounding ? settings.steer_rebound_speed : settings.centre_rate;
    if (speed <= 0) return wheel;
    const int dist = std::abs(wheel - WHEEL_CENTRE);
    const int step = std::max(1, (speed * dist + 7) >> 4);
    if (dist > step) return wheel < WHEEL_CENTRE ? wheel + step : wheel - step;
    if (steering.rebounding) {
        steering.rebounding = 0;
        return WHEEL_CENTRE;
    }
    if (settings.steer_rebound > 0) {
        steering.rebounding = 1;
        return wheel < WHEEL_CENTRE ? WHEEL_CENTRE + settings.steer_rebound : WHEEL_CENTRE - settings.steer_rebound;
    }
    return WHEEL_CENTRE;
}

// Course select, result screens and name entry: one press moves one position.
int step_screen_wheel(int mode, int wheel, SteeringState& steering, bool left, bool right) {
    const bool new_left = left && !steering.left_was_down;
    const bool new_right = right && !steering.right_was_down;
    if (mode == MODE_NAME_ENTRY) {
        if (!steering.ladder_active) {
            steering.ladder_index = LADDER_START;
            steering.ladder_active = 1;
        }
        int index = std::clamp(steering.ladder_index, 0, static_cast<int>(LADDER.size()) - 1);
        if (new_left && index > 0) --index;
        if (new_right && index <= 30) ++index;
        steering.ladder_index = index;
        return LADDER[index];
    }
    if (mode == MODE_COURSE_SELECT) {
        int zone = wheel_zone(wheel);
        if (new_left && zone > 0) --zone;
        if (new_right && zone < 4) ++zone;
        return COURSE_POSITIONS[zone];
    }
    // Both new presses in one frame apply in turn, as on the other two screens.
    if (new_left) wheel = wheel < 64 ? WHEEL_MIN : wheel - 32;
    if (new_right) wheel = std::min(wheel, 192) + 32;
    return wheel;
}

int shape_wheel(const Machine& machine, const PadState& pad, SteeringState& steering, int axis, bool left,
                bool right, const Settings& settings) {
    const int mode = guest_mode(machine);
    const int dz8 = axis_deadzone(settings.steer_deadzone, 40);
    const bool outside = std::abs(axis) > dz8;
    int wheel = machine.wheel;
    if (stepping_mode(mode) && outside) {
        steering.ladder_active = 0;
        const int target = analog_wheel_target(axis);
        wheel = (settings.racing_wheel || settings.pad_steer_rate <= 0)
                    ? target
                    : move_toward(wheel, target, settings.pad_steer_rate);
        wheel = clamp_wheel(wheel);
    } else if (stepping_mode(mode) && settings.racing_wheel) {
        // A real wheel positions itself; its digital nudges are ignored here.
    } else if (stepping_mode(mode)) {
        wheel = step_screen_wheel(mode, wheel, steering, left, right);
    } else if (pad.present && settings.racing_wheel) {
        wheel = outside ? analog_wheel_target(axis) : WHEEL_CENTRE;
    } else {
        wheel = update_steering(wheel, steering, axis, left, right, settings);
    }
    if (mode != MODE_NAME_ENTRY) steering.ladder_active = 0;
    steering.left_was_down = left;
    steering.right_was_down = right;
    return wheel;
}

}  // namespace

int clamp_wheel(int v) {
    if (v < WHEEL_MIN) return WHEEL_MIN;
    if (v >= WHEEL_MAX) return WHEEL_MAX;
    return v;
}

uint8_t pedal_from_value(int16_t value, int deadzone_percent) {
    const int dz = axis_deadzone(deadzone_percent, 20);
    if (value <= dz) return 0;
    return static_cast<uint8_t>(std::min(255, (value - dz) * 255 / (32767 - dz)));
}

int16_t controller_axis(SDL_GameController* controller, int axis) {
    if (!controller || axis < 0 || axis >= PAD_AXIS_COUNT) return 0;
    return SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
}

bool controller_button(SDL_GameController* controller, int button) {
    if (!controller || button < 0 || button >= PAD_BUTTON_COUNT) return false;
    return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0;
}

PadState read_pad(SDL_GameController* controller) {
    PadState pad;
    if (!controller) return pad;
    pad.present = 1;
    for (int b = 0; b < PAD_BUTTON_COUNT; ++b) pad.buttons[b] = controller_button(controller, b) ? 1 : 0;
    for (int a = 0; a < PAD_AXIS_COUNT; ++a) pad.axes[a] = controller_axis(controller, a);
    return pad;
}

int16_t pad_axis(const PadState& pad, int axis) {
    if (!pad.present || axis < 0 || axis >= PAD_AXIS_COUNT) return 0;
    return pad.axes[axis];
}

bool pad_button(const PadState& pad, int button) {
    if (!pad.present || button < 0 || button >= PAD_BUTTON_COUNT) return false;
    return pad.buttons[button] != 0;
}

namespace {

uint8_t pedal_from_raw(int value, bool invert, int deadzone_percent) {
    // Negating -32768 gives 32768, one past the curve's top; cap it there.
    const int v = std::min(invert ? -value : value, 32767);
    if (v <= 0) return 0;
    return pedal_from_value(static_cast<int16_t>(v), deadzone_percent);
}

}  // namespace

uint8_t pad_pedal(const PadState& pad, int axis, bool invert, int deadzone_percent) {
    return pedal_from_raw(pad_axis(pad, axis), invert, deadzone_percent);
}

uint8_t pedal_from_axis(SDL_GameController* controller, int axis, bool invert, int deadzone_percent) {
    return pedal_from_raw(controller_axis(controller, axis), invert, deadzone_percent);
}

uint8_t auto_gear_bit(const Machine& machine) {
    return shared_word(machine, GUEST_SPEED_WORD) >= AUTO_GEAR_SPEED ? GEAR_BIT : 0;
}

int wheel_zone(int wheel) {
    for (int zone = 0; zone < static_cast<int>(ZONE_LIMITS.size()); ++zone) {
        if (wheel < ZONE_LIMITS[zone]) return zone;
    }
    return static_cast<int>(ZONE_LIMITS.size());
}

int analog_wheel_target(int axis) { return WHEEL_CENTRE + axis * 96 / 32767; }

int update_steering(int wheel, SteeringState& steering, int axis, bool left, bool right, const Settings& settings) {
    const bool inside = std::abs(axis) <= settings.steer_deadzone * 32767 / 100;
    const bool key = left || right;

    // Three frames on the other side of the dead zone before the stick and keys trade places,
    // so a stick resting at the edge does not flicker between the two.
    if (!steering.analog) {
        if (!inside) {
            if (++steering.outside_frames >= 3) {
                steering.analog = 1;
                steering.outside_frames = 0;
                steering.inside_frames = 0;
            } else if (!key) {
                return clamp_wheel(wheel);
            }
        } else {
            steering.outside_frames = 0;
        }
    } else {
        if (inside) {
            if (++steering.inside_frames >= 3) {
                steering.analog = 0;
                steering.outside_frames = 0;
                steering.inside_frames = 0;
            } else if (!key) {
                return clamp_wheel(wheel);
            }
        } else {
            steering.inside_frames = 0;
        }
    }

    if (key) {
        steering.analog = 0;
        steering.outside_frames = 0;
        steering.inside_frames = 0;
    } else if (steering.analog) {
        steering.rebounding = 0;
        const int target = analog_wheel_target(axis);
        return clamp_wheel(settings.pad_steer_rate > 0 ? move_toward(wheel, target, settings.pad_steer_rate)
                                                       : target);
    }

    if (left && !right) {
        steering.rebounding = 0;
        return clamp_wheel(wheel - settings.steer_rate);
    }
    if (right && !left) {
        steering.rebounding = 0;
        return clamp_wheel(wheel + settings.steer_rate);
    }
    return clamp_wheel(centre_wheel(wheel, steering, settings));
}

void shape_inputs(Machine& machine, const uint8_t* keys, const PadState& pad, uint8_t& gear_high,
                  uint8_t& gear_button_held, SteeringState& steering, const Settings& settings, bool menu_open) {
    if (menu_open) {
        steering = SteeringState{};
        if (settings.auto_gear) gear_high = auto_gear_bit(machine) != 0 ? 1 : 0;
        machine.wheel = WHEEL_CENTRE;
        machine.gas = 0;
        machine.brake = 0;
        machine.general = static_cast<uint16_t>(GENERAL_IDLE | (gear_high ? GEAR_BIT : 0));
        gear_button_held = (keys[SDL_SCANCODE_SPACE] != 0 || pad_button(pad, MENU_GEAR_BUTTON_A) ||
                            pad_button(pad, MENU_GEAR_BUTTON_B))
                               ? 1
                               : 0;
        return;
    }

    const int axis = pad_axis(pad, settings.pad_steer_axis);
    const bool left = key_down(keys, SDL_SCANCODE_LEFT, SDL_SCANCODE_A) || pad_button(pad, settings.pad_steer_left);
    const bool right =
        key_down(keys, SDL_SCANCODE_RIGHT, SDL_SCANCODE_D) || pad_button(pad, settings.pad_steer_right);
    const int wheel = shape_wheel(machine, pad, steering, axis, left, right, settings);

    uint8_t gas = key_down(keys, SDL_SCANCODE_UP, SDL_SCANCODE_W) ? 255 : 0;
    uint8_t brake = key_down(keys, SDL_SCANCODE_DOWN, SDL_SCANCODE_S) ? 255 : 0;
    if (pad.present) {
        if (pad_button(pad, settings.pad_gas)) gas = 255;
        if (pad_button(pad, settings.pad_brake)) brake = 255;
        gas = std::max(gas, pad_pedal(pad, settings.pad_gas_axis, settings.pad_gas_axis_invert != 0,
                                      settings.pedal_deadzone));
        brake = std::max(brake, pad_pedal(pad, settings.pad_brake_axis, settings.pad_brake_axis_invert != 0,
                                          settings.pedal_deadzone));
    }

    const bool start = key_down(keys, SDL_SCANCODE_RETURN, SDL_SCANCODE_1) || pad_button(pad, settings.pad_start);
    uint8_t general = gate_start_button(machine, start) ? GENERAL_START : GENERAL_IDLE;
    if (key_down(keys, SDL_SCANCODE_C, SDL_SCANCODE_5) || pad_button(pad, settings.pad_coin)) {
        general &= GENERAL_COIN_MASK;
    }
    if (keys[SDL_SCANCODE_F1]) general &= GENERAL_F1_MASK;
    if (keys[SDL_SCANCODE_F2]) general &= GENERAL_F2_MASK;

    const bool gear_held = keys[SDL_SCANCODE_SPACE] != 0 || pad_button(pad, settings.pad_gear);
    if (settings.auto_gear) {
        gear_high = auto_gear_bit(machine) != 0 ? 1 : 0;
    } else if (gear_held && !gear_button_held) {
        gear_high = gear_high ? 0 : 1;
    }
    gear_button_held = gear_held ? 1 : 0;
    if (gear_high == 1) general |= GEAR_BIT;

    machine.wheel = static_cast<uint8_t>(wheel);
    machine.gas = gas;
    machine.brake = brake;
    machine.general = general;
}

void sample_inputs(Machine& machine, const uint8_t* keys, SDL_GameController* controller, uint8_t& gear_high,
                   uint8_t& gear_button_held, SteeringState& steering, const Settings& settings, bool menu_open) {
    shape_inputs(machine, keys, read_pad(controller), gear_high, gear_button_held, steering, settings, menu_open);
}

}  // namespace vornak
