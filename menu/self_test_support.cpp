// Input rig, script runner and picture helpers of the self-tests.
#include "menu/self_test_support.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <fstream>

#include "board/guest_ram.h"
#include "platform/system/path_text.h"

namespace vornak::self_test {

void set_mode(InputRig& rig, int mode) {
    set_shared_word(*rig.machine, GUEST_MODE_WORD, static_cast<uint16_t>(mode));
}

void set_wheel(InputRig& rig, int wheel) { rig.machine->wheel = static_cast<uint8_t>(wheel); }

void clear_steering(InputRig& rig) { rig.steering = SteeringState{}; }

namespace {
int sample_frame(InputRig& rig, const Settings& settings) {
    // The rig's gear and steering records are handed over again on the next frame, so a result can
    // depend on earlier presses; clear_steering gives a case a fresh steering start.
    sample_inputs(*rig.machine, rig.keys.data(), nullptr, rig.gear_high, rig.gear_button_held, rig.steering,
                  settings, false);
    return rig.machine->wheel;
}
}  // namespace

int press(InputRig& rig, const Settings& settings, int scancode) {
    // Clearing first leaves exactly one key down, whatever the previous call held. The scancode
    // indexes the array unchecked, so it must be from 0 to KEY_STATE_COUNT - 1.
    rig.keys.fill(0);
    rig.keys[scancode] = 1;
    return sample_frame(rig, settings);
}

int release(InputRig& rig, const Settings& settings) {
    rig.keys.fill(0);
    return sample_frame(rig, settings);
}

MenuCommand run_steps(MenuState& menu, std::initializer_list<Step> steps) {
    // Remains the result when the list is empty or the counts are zero or less; otherwise a later
    // action overwrites an earlier command.
    MenuCommand last = COMMAND_NONE;
    for (const Step& step : steps) {
        for (int32_t i = 0; i < step.count; ++i) last = menu_handle_action(menu, step.action);
    }
    return last;
}

MenuState fresh_menu(Settings& settings) {
    MenuState menu;
    // The menu keeps only a pointer, so the caller's settings must outlive it.
    menu.settings = &settings;
    menu.open = 1;
    return menu;
}

std::string verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

Frame new_frame() { return Frame(static_cast<size_t>(FRAME_WIDTH) * FRAME_HEIGHT, 0); }

void fill_test_picture(Frame& frame) {
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            // Multiplying before dividing keeps the ramp: x = 319 gives 81345 / 320 = 254.
            // Dividing first would give 0 everywhere.
            const uint32_t red = static_cast<uint32_t>(x * 255 / FRAME_WIDTH);
            const uint32_t green = static_cast<uint32_t>(y * 255 / FRAME_HEIGHT);
            const uint32_t blue = static_cast<uint32_t>(((x ^ y) & 63) * 3);
            frame[static_cast<size_t>(y) * FRAME_WIDTH + x] = OPAQUE_BLACK | red << 16 | green << 8 | blue;
        }
    }
}

void fill_opaque_black(Frame& frame) { std::fill(frame.begin(), frame.end(), OPAQUE_BLACK); }

void write_picture_file(const std::string& path, const Frame& frame) {
    std::ofstream out(path_from_utf8(path), std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << "P6\n" << FRAME_WIDTH << ' ' << FRAME_HEIGHT << "\n255\n";
    std::vector<char> bytes;
    bytes.reserve(frame.size() * 3);
    for (uint32_t c : frame) {
        bytes.push_back(static_cast<char>(c >> 16 & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8 & 0xFF));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vornak::self_test
