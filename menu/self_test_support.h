// Shared pieces of the two self-tests: a fresh input rig, menu action scripts and the picture
// helpers. Private to the self-tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "input/input.h"
#include "settings/settings.h"
#include "menu/menu.h"

namespace vornak::self_test {

constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 224;
constexpr uint32_t OPAQUE_BLACK = 0xFF000000;

// A newly constructed Machine (no ROM images, not reset), all keys up, no controller.
struct InputRig {
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    std::array<uint8_t, KEY_STATE_COUNT> keys = {};
    uint8_t gear_high = 0;
    uint8_t gear_button_held = 0;
    SteeringState steering;
};

void set_mode(InputRig& rig, int mode);
void set_wheel(InputRig& rig, int wheel);
void clear_steering(InputRig& rig);
// All keys up, the scancode down, one frame with the menu closed; the wheel it gives.
int press(InputRig& rig, const Settings& settings, int scancode);
// All keys up, one frame.
int release(InputRig& rig, const Settings& settings);

// One step of a menu script: an action repeated count times.
struct Step {
    int32_t action;
    int32_t count = 1;
};

// Runs the steps on the menu; the command of the last call.
MenuCommand run_steps(MenuState& menu, std::initializer_list<Step> steps);

// An open menu on the CONTROLS tab, everything else at its start value.
MenuState fresh_menu(Settings& settings);

std::string verdict(bool pass);

using Frame = std::vector<uint32_t>;

Frame new_frame();
void fill_test_picture(Frame& frame);
void fill_opaque_black(Frame& frame);
// Binary PPM, replacing any older file; when the file cannot be opened its bytes are dropped.
void write_picture_file(const std::string& path, const Frame& frame);

}  // namespace vornak::self_test
