// Page bodies of the CONTROLS tab: the legend of default controls and the steering test box.
#include <algorithm>
#include <cstdio>
#include <string>

#include "settings/settings.h"
#include "menu/draw.h"
#include "menu/menu_draw.h"

namespace vornak {

namespace {

// Draws two CONTROLS page bodies for draw_menu, at fixed offsets from the panel's left and top.
// The legend prints a constant table, while the steering body reads the settings and the live test
// readings in MenuState and changes neither. Paint order matters in the steering box, since each
// later shape covers the earlier ones: box, deadzone, crosshair, marker.
struct LegendLine {
    const char* action;
    const char* keyboard;
    const char* pad;
};

// Fixed text: the defaults, not the user's current bindings.
constexpr LegendLine LEGEND[6] = {
    {"STEER", "ARROWS / A D", "STICK"}, {"GAS", "UP / W", "RT"},         {"BRAKE", "DOWN / S", "LT"},
    {"GEAR", "SPACE", "PAD Y"},         {"START", "1 / ENTER", "PAD START"}, {"COIN", "5 / C", "PAD BACK"},
};

constexpr int32_t AXIS_MAX = 32767;

}  // namespace

void draw_controls_legend(uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    draw_text_small(px, w, h, left + 10, top + 108, "CONTROL", MENU_QUIET);
    draw_text_small(px, w, h, left + 72, top + 108, "KEYBOARD", MENU_QUIET);
    draw_text_small(px, w, h, left + 174, top + 108, "PAD", MENU_QUIET);
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t y = top + 118 + 10 * i;
        draw_text_small(px, w, h, left + 10, y, LEGEND[i].action, MENU_TEXT);
        draw_text_small(px, w, h, left + 72, y, LEGEND[i].keyboard, MENU_QUIET);
        draw_text_small(px, w, h, left + 174, y, LEGEND[i].pad, MENU_QUIET);
    }
}

void draw_steering_setup(const MenuState& m, uint32_t* px, int32_t w, int32_t h, int32_t left, int32_t top) {
    if (px == nullptr || m.settings == nullptr) return;
    const Settings& s = *m.settings;
    const int32_t cx = left + 52;
    const int32_t cy = top + 72;

    fill_rect(px, w, h, left + 10, top + 44, 84, 56, MENU_TEST_BOX);
    draw_outline(px, w, h, left + 10, top + 44, 84, 56, 1, MENU_BORDER);
    // Below 3 the half-size truncates to 0; 3 gives 63 / 50 = 1. The cap of 40 gives 16, a 32 x 32
    // square that stays inside the box.
    if (s.steer_deadzone >= 3) {
        const int32_t half = std::min(s.steer_deadzone, 40) * 21 / 50;
        tint_rect(px, w, h, cx - half, cy - half, 2 * half, 2 * half, MENU_DEADZONE_TINT, 76);
    }
    fill_rect(px, w, h, cx, top + 48, 1, 48, MENU_CROSSHAIR);
    fill_rect(px, w, h, left + 14, cy, 76, 1, MENU_CROSSHAIR);

    // The clamp is symmetric, so a reading of -32768 shows as -100% and the marker travels equally
    // far both ways.
    const int32_t v = std::clamp(m.test_axis, -AXIS_MAX, AXIS_MAX);
    const bool vertical = s.pad_steer_axis == 1 || s.pad_steer_axis == 3;
    // Full deflection moves the 5 x 5 marker 37 columns or 23 rows from the centre, which still
    // leaves it inside the 84 x 56 box.
    const int32_t dx = vertical ? 0 : 37 * v / AXIS_MAX;
    const int32_t dy = vertical ? 23 * v / AXIS_MAX : 0;
    fill_rect(px, w, h, cx + dx - 2, cy + dy - 2, 5, 5, MENU_HIGHLIGHT);

    const int32_t x0 = left + 104;
    char text[64];
    draw_text_small(px, w, h, x0, top + 44, "STEERING SETUP", MENU_HIGHLIGHT);
    std::snprintf(text, sizeof text, "AXIS %s", axis_binding_name(s.pad_steer_axis, 0).c_str());
    draw_text_small(px, w, h, x0, top + 56, text, MENU_QUIET);
    std::snprintf(text, sizeof text, "VALUE %+d%%", v * 100 / AXIS_MAX);
    draw_text_small(px, w, h, x0, top + 68, text, MENU_QUIET);
    std::snprintf(text, sizeof text, "WHEEL %d", m.test_wheel);
    draw_text_small(px, w, h, x0, top + 80, text, MENU_QUIET);

    // Frames 296 or more wide get a 174-pixel bar; a 256-wide one gets 134. At 122 or less nothing
    // is left for the empty bar.
    const int32_t span = std::min(w, 296) - 122;
    if (w >= 123) fill_rect(px, w, h, x0, top + 92, span, 7, MENU_BAR_EMPTY);
    const int32_t wheel = std::clamp(m.test_wheel, 32, 224);
    // Wheel 32 lands on the first column and 224 on the last: with a span of 174, 173 * 192 / 192
    // = 173. The fill then runs between this position and the centre.
    const int32_t pos = x0 + (span - 1) * (wheel - 32) / 192;
    const int32_t centre = x0 + span / 2;
    const int32_t from = std::min(pos, centre);
    fill_rect(px, w, h, from, top + 92, std::max(pos, centre) - from, 7,
              m.test_wheel < 128 ? MENU_OTHER_TAB : MENU_HIGHLIGHT);
    fill_rect(px, w, h, centre, top + 90, 1, 11, MENU_TEXT);
    fill_rect(px, w, h, pos, top + 90, 2, 11, MENU_HIGHLIGHT);

    // draw_menu starts this page's rows at top + 116, so the body has to end above that.
    draw_text_small(px, w, h, left + 10, top + 104, "MOVE SELECTED AXIS TO TEST", MENU_QUIET);
}

}  // namespace vornak
