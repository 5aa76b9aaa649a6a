// The special tour: every course strung into one tour of five courses of five stages, then two
// special stages. The game knows nothing of it; the frontend watches guest RAM and, at the end
// of each race, writes the next course and stage and sends the game on.
#pragma once

#include <cstdint>

#include "board/guest_ram.h"
#include "menu/overlays.h"

namespace vornak {

struct Machine;
struct MenuState;
struct Settings;

struct SpecialTour {
    int32_t phase = 0;  // 0 courses, 1 first special stage, 2 second, 3 finished
    int32_t strip_course = 0;
    int32_t course = 0;
    int32_t stage = 0;
    int32_t done = 0;
    uint8_t active = 0;
    uint8_t race_running = 0;
    uint8_t race_finished = 0;
    uint8_t finished = 0;
    int32_t last_mode = -1;
    int8_t places[TOUR_COURSES * TOUR_STAGES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int8_t special[TOUR_SPECIAL_CELLS] = {-1, -1};
    uint8_t score_rebase = 1;
    int32_t last_score = 0;
    uint64_t total_score = 0;
    uint64_t total_time = 0;
    uint64_t race_start_time = 0;
    int64_t race_start_frame = -1;
};

// The tour and the settings it was started for.
struct TourWatch {
    SpecialTour tour;
    int32_t seen_start_course = 0;
    uint8_t seen_special = 0;
};

void tour_reset(SpecialTour& tour, int32_t start_course);
// A fresh watch for the settings as they are at start-up.
TourWatch tour_start(const Settings& settings);

// The race time on screen, from the timer sprites and the sub Y digit tables, in hundredths;
// -1 when it cannot be read.
int64_t read_race_time(const Machine& machine, const uint8_t* sprite_list);
// The race time from the BCD bytes, in hundredths.
uint32_t race_time_from_ram(const Machine& machine);

// The score reading step: a baseline after a rebase, otherwise increases are summed.
void tour_read_score(SpecialTour& tour, const Machine& machine);

void tour_before_frame(TourWatch& watch, Machine& machine, const Settings& settings);
void tour_after_frame(TourWatch& watch, Machine& machine, const Settings& settings);
// Whether tour_overlays draws the progress strip this pass; the frame-rate box and the gear box
// make room for it then.
bool tour_strip_shown(const TourWatch& watch, const Machine& machine, const Settings& settings);
// The strip and banner over the picture (menu closed).
void tour_overlays(TourWatch& watch, const Machine& machine, const Settings& settings, const MenuState& menu,
                   uint32_t* pixels, int32_t width, int32_t height);

}  // namespace vornak
