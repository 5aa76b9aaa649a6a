// In-game overlays drawn over the picture while the menu is closed: frame-rate box, gear
// indicator, the tour's banner and progress strip.
#pragma once

#include <cstdint>
#include <string_view>

#include "menu/menu.h"

namespace vornak {

constexpr int TOUR_COURSES = 5;
constexpr int TOUR_STAGES = 5;
constexpr int TOUR_SPECIAL_CELLS = 2;

// Stage-cell states: negative not raced yet, 0..2 a medal, 3 and above the place state + 1.
constexpr int8_t TOUR_NOT_RACED = -1;

// The tour progress strip darkens rows 0..15 from about a fifth of the width on. While it shows
// (tour_strip_shown), the frame-rate box and a top-left gear box sit this many rows lower, so
// that neither covers the strip or its caption in any view.
constexpr int32_t TOUR_STRIP_ROWS = 16;

void draw_fps_overlay(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, double game_fps,
                      double present_fps, int32_t blend_percent, bool tour_strip_shown = false);

// gear_bit: the high-gear bit of the general input word (non-zero = high gear).
void draw_gear_indicator(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, uint8_t gear_bit,
                         bool tour_strip_shown = false);
void draw_gear_cell(uint32_t* pixels, int32_t width, int32_t height, int32_t box_x, int32_t cell_y, bool lit,
                    char letter);

void draw_banner(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height, std::string_view text);

// places: course x 5 + stage (courses A..E = 0..4); special: the two special-stage cells.
void draw_tour_progress(const MenuState& menu, uint32_t* pixels, int32_t width, int32_t height,
                        const int8_t places[TOUR_COURSES * TOUR_STAGES], const int8_t special[TOUR_SPECIAL_CELLS],
                        int32_t start_course, std::string_view caption);
void draw_tour_stage_cell(uint32_t* pixels, int32_t width, int32_t height, int8_t state, int32_t x);

}  // namespace vornak
