// The loop's pure arithmetic: view geometry, start-gate bookkeeping, pacing, blend weights and
// the palette conversion of the presented picture.
#include <algorithm>
#include <cmath>

#include "board/sound_latch_port.h"
#include "board/debug_output.h"
#include "host/play/frontend.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr int32_t VIEW_WIDTHS[] = {320, 426, 512, 448, 473, 498};
constexpr int32_t DEFAULT_VIEW = 426;

struct Rgb {
    uint32_t r, g, b;
};

Rgb palette_channels(uint16_t p) {
    const uint32_t red5 = (p & 15u) * 2 + (p >> 12 & 1u);
    const uint32_t green5 = (p >> 3 & 0x1Eu) | (p >> 13 & 1u);
    const uint32_t blue5 = (p >> 7 & 0x1Eu) | (p >> 14 & 1u);
    return {channel_5_to_8(red5), channel_5_to_8(green5), channel_5_to_8(blue5)};
}

}  // namespace

WindowPlace fit_window(int32_t view, int32_t scale, const SDL_Rect& outer, const WindowFrame& frame) {
    // The client area may use what the frame leaves of the usable area.
    const SDL_Rect usable{outer.x + frame.left, outer.y + frame.top, std::max(1, outer.w - frame.left - frame.right),
                          std::max(1, outer.h - frame.top - frame.bottom)};
    const int64_t wanted_width = int64_t{view} * scale;
    const int64_t wanted_height = int64_t{VIDEO_LINES} * scale;
    int64_t width = wanted_width;
    int64_t height = wanted_height;
    if (width > usable.w || height > usable.h) {
        // The side that meets its edge first sets the size; the other keeps the shape.
        if (int64_t{usable.w} * wanted_height <= int64_t{usable.h} * wanted_width) {
            width = usable.w;
            height = std::max<int64_t>(1, wanted_height * usable.w / wanted_width);
        } else {
            height = usable.h;
            width = std::max<int64_t>(1, wanted_width * usable.h / wanted_height);
        }
    }
    return {static_cast<int32_t>(usable.x + (usable.w - width) / 2), static_cast<int32_t>(usable.y + (usable.h - height) / 2),
            static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

int32_t view_width_for_aspect(int32_t aspect) {
    if (aspect < 0 || aspect >= static_cast<int32_t>(std::size(VIEW_WIDTHS))) return DEFAULT_VIEW;
    return VIEW_WIDTHS[aspect];
}

int32_t view_x0(int32_t view) { return -((view - 320) / 2); }

void apply_dip_switches(Machine& machine, const Settings& settings) {
    machine.swa = settings_swa(settings);
    machine.swb = settings_swb(settings);
    machine.start_gate = settings.push_start;
    set_voice_switches(machine, settings.restore_female_voices, settings.restore_additional_voices);
}

void update_start_gate(Machine& machine, int32_t previous_mode) {
    if (guest_mode(machine) < 8 && previous_mode >= 8) {
        machine.armed = 0;
        machine.pending = 0;
        machine.start_seen = 0;
    }
    if (machine.shared_ram[GUEST_CREDITS] == 0) machine.armed = 0;
}

double add_elapsed(double accumulator, double elapsed_seconds) {
    return std::min(accumulator + elapsed_seconds, MAX_CATCH_UP);
}

int32_t present_rate(bool menu_open, uint16_t mode, int32_t frame_rate) {
    if (menu_open || mode == 20 || mode == 21) return std::max(frame_rate, 1);
    return 60;
}

uint64_t next_present_after(uint64_t deadline, uint64_t period, uint64_t after_present) {
    const uint64_t next = deadline + period;
    return next > after_present ? next : after_present + period;
}

int32_t blend_weight(bool menu_open, int32_t frame_rate, double seconds_since_frame, int32_t emulated_frames) {
    double x = 1.0;
    if (!menu_open && frame_rate >= 61) x = seconds_since_frame * 60.0;
    if (emulated_frames < 2) x = 1.0;
    // A counter read before the last frame's time (or NaN) must not give a negative weight.
    if (!(x > 0.0)) x = 0.0;
    return static_cast<int32_t>(std::min(1.0, x) * BLEND_FULL);
}

bool counts_as_blended(int32_t weight) { return weight >= BLEND_STAT_MIN && weight <= BLEND_STAT_MAX; }

uint32_t palette_argb(uint16_t word) {
    const Rgb c = palette_channels(word);
    return 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
}

void convert_frame(const uint16_t (*frame)[VIDEO_PITCH], const uint16_t (*previous)[VIDEO_PITCH],
                   const uint16_t* palette, int32_t view, int32_t weight, uint32_t* out) {
    const int32_t columns = std::clamp(view, 0, VIDEO_PITCH);
    const uint32_t w = static_cast<uint32_t>(std::clamp(weight, 0, BLEND_FULL));
    for (int32_t row = 0; row < VIDEO_LINES; ++row) {
        uint32_t* line = out + static_cast<size_t>(row) * static_cast<size_t>(view);
        for (int32_t column = 0; column < columns; ++column) {
            const uint16_t now = palette[frame[row][column] & 0x3FFF];
            if (w == BLEND_FULL) {
                line[column] = palette_argb(now);
                continue;
            }
            const Rgb a = palette_channels(now);
            const Rgb b = palette_channels(palette[previous[row][column] & 0x3FFF]);
            const uint32_t r = (a.r * w + b.r * (BLEND_FULL - w)) >> 8;
            const uint32_t g = (a.g * w + b.g * (BLEND_FULL - w)) >> 8;
            const uint32_t bl = (a.b * w + b.b * (BLEND_FULL - w)) >> 8;
            line[column] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
}

std::vector<std::string> video_retry_drivers(const char* display, const char* wayland_display) {
    std::vector<std::string> drivers;
    if (display) drivers.emplace_back("x11");
    if (wayland_display) drivers.emplace_back("wayland");
    return drivers;
}

}  // namespace vornak
