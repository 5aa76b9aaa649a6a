// Frame-rate box, gear indicator, banner and tour progress strip.
#include "menu/overlays.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "settings/settings.h"
#include "menu/draw.h"
#include "menu/fonts.h"

namespace vornak {

namespace {

// Paints small status displays into a 32-bit frame: a frame-rate box, a two-cell gear indicator, a
// centred banner and a strip of tour results. Text is measured at five pixels per character, and a
// panel behind it is darkened first so that the text stays bright. The tour strip works out its
// layout from the frame width and leaves each result to draw_tour_stage_cell, which picks a dash,
// medal or number. Nothing is kept between calls.
constexpr uint32_t HUD_YELLOW = 0xFFFFD040;
constexpr uint32_t HUD_MUTED = 0xFF8896AA;
constexpr uint32_t HUD_CAPTION = 0xFF6FD3FF;
constexpr uint32_t GEAR_FRAME = 0xFF7A828A;
constexpr uint32_t GEAR_BODY = 0xFF0E1216;
constexpr uint32_t GEAR_CELL = 0xFF080A0C;
constexpr uint32_t GEAR_LIT = 0xFF5BE33A;
constexpr uint32_t GEAR_UNLIT = 0xFF242A30;
constexpr uint32_t GEAR_LIT_TOP = 0xFFB6FF8A;
constexpr uint32_t GEAR_LETTER_LIT = 0xFF081008;
constexpr uint32_t GEAR_LETTER_UNLIT = 0xFF6B737B;
constexpr uint32_t EMPTY_LINE = 0xFF34404E;
constexpr uint32_t EMPTY_DASH = 0xFF6A7686;

struct MedalColours {
    uint32_t highlight, body, shade;
};
constexpr MedalColours MEDALS[3] = {
    {0xFFFFF080, 0xFFFFC020, 0xFFB07000},
    {0xFFFFFFFF, 0xFFC8D0D8, 0xFF707880},
    {0xFFFFC080, 0xFFD08040, 0xFF804020},
};

// Rows 1..7 of a medal cell, columns x..x+5: H highlight, B body, S shade, '.' untouched.
constexpr const char* MEDAL_SHAPE[7] = {
    ".HHHH.", "BHBBSB", "B.BB.B", "B.BB.B", ".BBBS.", "..SS..", ".SSSS.",
};

int32_t text_width(std::string_view text) { return 5 * static_cast<int32_t>(text.size()); }

void put(uint32_t* px, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t colour) {
    fill_rect(px, w, h, x, y, 1, 1, colour);
}

// Takes the place minus one: states 3 and 4 are places 4 and 5, states 5 to 7 are places 6 to 8,
// and later ones get the last colour. Medal states return before this is asked.
uint32_t place_colour(int32_t state) {
    if (state <= 4) return 0xFFDCE4EE;
    if (state <= 7) return 0xFF9AD0FF;
    return 0xFF8A96A8;
}

void draw_digit(uint32_t* px, int32_t w, int32_t h, int32_t x, int32_t digit, uint32_t colour) {
    for (int32_t r = 0; r < FONT_DIGITS_ROWS; ++r)
        for (int32_t k = 0; k < FONT_DIGITS_COLUMNS; ++k)
            if ((FONT_DIGITS[digit][r] >> (FONT_DIGITS_COLUMNS - 1 - k)) & 1) put(px, w, h, x + k, 2 + r, colour);
}

// Nearest pixel of a position on the narrow strip's 224-unit scale, halves away from zero.
int32_t narrow_x(int32_t d, int32_t c, int32_t units) { return d + (2 * units * c + 224) / 448; }

}  // namespace

void draw_fps_overlay(const MenuState&, uint32_t* px, int32_t w, int32_t h, double game_fps, double present_fps,
                      int32_t blend_percent, bool tour_strip_shown) {
    if (px == nullptr) return;
    char line1[64];
    char line2[64];
    if (present_fps > 0.0) std::snprintf(line1, sizeof line1, "PRESENT %d FPS", menu_rounded_fps(present_fps));
    else std::snprintf(line1, sizeof line1, "PRESENT --");
    std::snprintf(line2, sizeof line2, "GAME %.1f  BLEND %d%%", game_fps, blend_percent);
    const int32_t box = std::max(text_width(line1), text_width(line2));
    const int32_t top = tour_strip_shown ? TOUR_STRIP_ROWS : 0;
    darken_rect(px, w, h, 2, top + 2, box + 4, 14, 96);
    draw_text_small(px, w, h, 4, top + 3, line1, HUD_YELLOW);
    draw_text_small(px, w, h, 4, top + 9, line2, blend_percent > 0 ? HUD_YELLOW : HUD_MUTED);
}

void draw_gear_cell(uint32_t* px, int32_t w, int32_t h, int32_t x, int32_t cell_y, bool lit, char letter) {
    fill_rect(px, w, h, x + 2, cell_y, 14, 11, GEAR_CELL);
    fill_rect(px, w, h, x + 3, cell_y + 1, 12, 9, lit ? GEAR_LIT : GEAR_UNLIT);
    if (lit) fill_rect(px, w, h, x + 4, cell_y + 1, 10, 1, GEAR_LIT_TOP);
    const char text[2] = {letter, 0};
    draw_text_medium(px, w, h, x + 6, cell_y + 2, text, lit ? GEAR_LETTER_LIT : GEAR_LETTER_UNLIT);
}

void draw_gear_indicator(const MenuState& menu, uint32_t* px, int32_t w, int32_t h, uint8_t gear_bit,
                         bool tour_strip_shown) {
    if (px == nullptr || menu.settings == nullptr) return;
    const Settings& s = *menu.settings;
    if (s.show_gear == 0) return;
    int32_t x = w - 24, y = 6;
    switch (s.gear_corner) {
    case 0:
        x = 6;
        y = s.show_fps ? 28 : 6;  // below the frame-rate box
        if (s.show_fps && tour_strip_shown) y += TOUR_STRIP_ROWS;
        break;
    case 2:
        x = 6;
        y = h - 34;
        break;
    case 3: y = h - 34; break;
    default: break;
    }
    fill_rect(px, w, h, x, y, 18, 28, GEAR_FRAME);
    fill_rect(px, w, h, x + 1, y + 1, 16, 26, GEAR_BODY);
    const bool high = gear_bit != 0;
    draw_gear_cell(px, w, h, x, y + 2, high, 'H');
    draw_gear_cell(px, w, h, x, y + 15, !high, 'L');
}

void draw_banner(const MenuState&, uint32_t* px, int32_t w, int32_t h, std::string_view text) {
    // Without the empty test, a dark patch 8 pixels wide would be drawn with no text in it.
    if (px == nullptr || text.empty()) return;
    const int32_t tw = text_width(text);
    const int32_t y = 2 * h / 3;
    const int32_t x = (w - tw) / 2;
    darken_rect(px, w, h, x - 4, y - 4, tw + 8, 13, 71);
    draw_text_small(px, w, h, x, y, text, HUD_YELLOW);
}

// state is the place minus one, so 0 is first place; a negative state draws an empty cell with a
// dash.
void draw_tour_stage_cell(uint32_t* px, int32_t w, int32_t h, int8_t state, int32_t x) {
    if (px == nullptr) return;
    if (state < 0) {
        darken_rect(px, w, h, x, 1, 6, 7, 156);
        fill_rect(px, w, h, x, 7, 6, 1, EMPTY_LINE);
        put(px, w, h, x + 2, 4, EMPTY_DASH);
        put(px, w, h, x + 3, 4, EMPTY_DASH);
        return;
    }
    if (state <= 2) {
        const MedalColours& m = MEDALS[state];
        for (int32_t r = 0; r < 7; ++r)
            for (int32_t k = 0; k < 6; ++k) {
                const char cell = MEDAL_SHAPE[r][k];
                // Skipped pixels keep the picture beneath, and unlike the other kinds of cell a
                // medal darkens no background of its own.
                if (cell == '.') continue;
                put(px, w, h, x + k, 1 + r, cell == 'H' ? m.highlight : cell == 'B' ? m.body : m.shade);
            }
        return;
    }
    darken_rect(px, w, h, x, 1, 6, 7, 46);
    const uint32_t colour = place_colour(state);
    if (state <= 8) {
        const char digit[2] = {static_cast<char>('1' + state), 0};
        draw_text_small(px, w, h, x + 1, 2, digit, colour);
        return;
    }
    // Two digits fit the cell; places past 99 show as 99.
    const int32_t place = std::min(state + 1, 99);
    // State 11 is place 12: a 1 at x and a 2 three pixels on. Without the cap, state 127 would ask
    // for digit 12.
    draw_digit(px, w, h, x, place / 10, colour);
    draw_digit(px, w, h, x + 3, place % 10, colour);
}

void draw_tour_progress(const MenuState&, uint32_t* px, int32_t w, int32_t h,
                        const int8_t places[TOUR_COURSES * TOUR_STAGES], const int8_t special[TOUR_SPECIAL_CELLS],
                        int32_t start_course, std::string_view caption) {
    if (px == nullptr || places == nullptr || special == nullptr) return;
    // Scales a layout made for a width of 320, adding half the divisor to round: at w = 320 the
    // strip is 175 wide and starts at 69.
    const int32_t c = (w * 175 + 160) / 320;
    const int32_t d = (w * 69 + 160) / 320;
    darken_rect(px, w, h, d, 0, c, 16, 66);
    int32_t f = (w * 175 + 160) / 10240;
    if (f < 3) f = 2;
    const int32_t inner = c - 2 * f;
    // A course index of any value, negative included, names one of the five courses.
    const int32_t start = ((start_course % TOUR_COURSES) + TOUR_COURSES) % TOUR_COURSES;

    // k is the position on the strip and course the one shown there, so places is read by course,
    // not by position: with start 3 the letters run D, E, A, B, C.
    auto group = [&](int32_t k, int32_t letter_x, auto cell_x) {
        const int32_t course = (start + k) % TOUR_COURSES;
        const char letter[2] = {static_cast<char>('A' + course), 0};
        draw_text_small(px, w, h, letter_x, 1, letter, HUD_YELLOW);
        for (int32_t i = 0; i < TOUR_STAGES; ++i)
            draw_tour_stage_cell(px, w, h, places[course * TOUR_STAGES + i], cell_x(i));
    };

    if (inner <= 218) {
        for (int32_t k = 0; k < TOUR_COURSES; ++k)
            group(k, narrow_x(d, c, 40 * k), [&](int32_t i) { return narrow_x(d, c, 40 * k + 6 + 7 * i); });
        draw_text_small(px, w, h, narrow_x(d, c, 200), 1, "SP", HUD_YELLOW);
        draw_tour_stage_cell(px, w, h, special[0], narrow_x(d, c, 211));
        draw_tour_stage_cell(px, w, h, special[1], narrow_x(d, c, 218));
    } else {
        // Content takes 209 pixels: five courses of 37 and 24 for SP with its two cells. The rest
        // becomes gaps, and half of the remainder shifts the start: an inner width of 247 leaves
        // 38, a step of 7 and a shift of 1.
        const int32_t step = (inner - 209) / 5;
        int32_t o = d + f + ((inner - 209) % 5) / 2;
        for (int32_t k = 0; k < TOUR_COURSES; ++k) {
            // The lambda holds o by reference, so o may move on only after group has finished.
            group(k, o, [&](int32_t i) { return o + 7 + 6 * i; });
            o += step + 37;
        }
        draw_text_small(px, w, h, o, 1, "SP", HUD_YELLOW);
        draw_tour_stage_cell(px, w, h, special[0], o + 12);
        draw_tour_stage_cell(px, w, h, special[1], o + 18);
    }
    if (!caption.empty()) draw_text_small(px, w, h, d + (c - text_width(caption)) / 2, 9, caption, HUD_CAPTION);
}

}  // namespace vornak
