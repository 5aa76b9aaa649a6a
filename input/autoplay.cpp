// The built-in demo driver: coins up and starts from the attract screens, then drives a slow
// weave with the accelerator down.
#include <cmath>

#include "board/guest_ram.h"
#include "board/machine.h"
#include "input/input.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr int LAST_ATTRACT_MODE = 8;

struct ScriptedPress {
    int64_t first;
    int64_t last;
    uint8_t general;
};

// Frames of the demo's coin and start presses on the attract screens; each start press is sent
// straight to the game, not through the start gate.
constexpr ScriptedPress PRESSES[] = {
    {59, 62, 0x9F}, {89, 92, 0xD7}, {299, 302, 0xD7}, {599, 602, 0xD7},
};

}  // namespace

void apply_autoplay(Machine& machine, const Settings& settings, int64_t& autoplay_frame, uint8_t& autoplay_was_on) {
    if (!settings.autoplay) {
        autoplay_was_on = 0;
        return;
    }
    const int64_t i = autoplay_was_on ? autoplay_frame : 0;
    const int mode = guest_mode(machine);
    if (mode > LAST_ATTRACT_MODE) {
        machine.gas = 255;
        const double swing = std::sin(static_cast<double>(i + 1) * 0.035) * 40.0;
        machine.wheel = static_cast<uint8_t>(clamp_wheel(WHEEL_CENTRE + static_cast<int>(swing)));
    } else {
        machine.wheel = WHEEL_CENTRE;
        machine.gas = 0;
        uint8_t general = 0xDF;
        for (const ScriptedPress& press : PRESSES) {
            if (i >= press.first && i <= press.last) general = press.general;
            if (i == press.first && press.general == 0xD7) machine.start_seen = 1;
        }
        machine.general = general;
    }
    autoplay_frame = i + 1;
    autoplay_was_on = 1;
}

}  // namespace vornak
