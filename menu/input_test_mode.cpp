// --inputtest: the stepping of the course-select and name-entry screens, one position per press.
#include <SDL_scancode.h>

#include <cstdio>

#include "menu/self_test_support.h"
#include "menu/self_tests.h"

namespace vornak {

namespace {

using namespace self_test;

constexpr int LEFT = SDL_SCANCODE_LEFT;
constexpr int RIGHT = SDL_SCANCODE_RIGHT;
constexpr int COURSE_SELECT = 8;
constexpr int NAME_ENTRY = 27;

// Each press is a new one (the steering state is cleared before it). A sub-check whose first
// press lands wrong does not try its second.
bool course_select_check(InputRig& rig, const Settings& s) {
    set_mode(rig, COURSE_SELECT);
    set_wheel(rig, 128);
    bool left_twice = press(rig, s, LEFT) == 96;
    if (left_twice) {
        clear_steering(rig);
        set_mode(rig, COURSE_SELECT);
        left_twice = press(rig, s, LEFT) == 64;
    }

    clear_steering(rig);
    set_mode(rig, COURSE_SELECT);
    set_wheel(rig, 128);
    bool right_twice = press(rig, s, RIGHT) == 160;
    if (right_twice) {
        clear_steering(rig);
        set_mode(rig, COURSE_SELECT);
        right_twice = press(rig, s, RIGHT) == 192;
    }

    // From between two positions the wheel is mapped to its zone first, then stepped.
    clear_steering(rig);
    set_mode(rig, COURSE_SELECT);
    set_wheel(rig, 144);
    bool between = press(rig, s, LEFT) == 96;
    if (between) {
        clear_steering(rig);
        set_mode(rig, COURSE_SELECT);
        set_wheel(rig, 144);
        between = press(rig, s, RIGHT) == 160;
    }
    return left_twice && right_twice && between;
}

// Nothing is cleared between presses; each press is followed by a release.
bool name_entry_check(InputRig& rig, const Settings& s) {
    set_mode(rig, NAME_ENTRY);
    set_wheel(rig, 128);
    auto press_release = [&](int key) {
        const int wheel = press(rig, s, key);
        release(rig, s);
        return wheel;
    };
    bool right_twice = press_release(RIGHT) == 134;
    if (right_twice) right_twice = press_release(RIGHT) == 137;
    bool left_twice = press_release(LEFT) == 134;
    if (left_twice) left_twice = press_release(LEFT) == 131;
    return right_twice && left_twice;
}

}  // namespace

int32_t run_input_test() {
    const Settings defaults;
    InputRig course_rig;
    const bool course = course_select_check(course_rig, defaults);
    InputRig name_rig;
    const bool name = name_entry_check(name_rig, defaults);
    std::printf("inputtest: course-select one course per press %s\n", verdict(course).c_str());
    std::printf("inputtest: name-entry one symbol per press %s\n", verdict(name).c_str());
    std::fflush(stdout);
    return course && name ? 0 : 1;
}

}  // namespace vornak
