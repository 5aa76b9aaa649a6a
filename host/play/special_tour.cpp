// The special tour, driven from guest RAM: take over a game once the player has started it,
// move it from stage to stage and course to course, and keep places, times and score.
#include "host/play/special_tour.h"

#include <algorithm>
#include <cstdio>

#include "board/machine.h"
#include "host/crash/crash_report.h"
#include "settings/settings.h"

namespace vornak {

namespace {

constexpr int32_t MODE_ATTRACT_END = 3;
constexpr int32_t MODE_COURSE_SELECT = 8;
constexpr int32_t MODE_NEXT_STAGE = 10;
constexpr int32_t MODE_RACE = 20;
constexpr int32_t MODE_FINISH = 21;
constexpr int32_t SPECIAL_STAGE = 5;
constexpr uint32_t TIMER_SPRITE = 0x3933;
constexpr uint32_t DIGIT_POINTERS = 0x3F28;
constexpr uint32_t NUMBER_POINTERS = 0x3F48;
constexpr uint32_t PLACE_OFFSET = 0x26;
constexpr int32_t SPRITE_ENTRIES = 256;
constexpr int32_t BANNER_HALF_PERIOD = 30;

uint16_t read16(const uint8_t* bytes, uint32_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

void write16(Machine& machine, uint32_t offset, uint32_t value) {
    set_shared_word(machine, offset, static_cast<uint16_t>(value));
}

uint32_t from_bcd(uint8_t b) { return b - 6u * (b >> 4); }

// The graphic of a pointer's record in the sub Y program, or -1 when it cannot be read.
int32_t record_graphic(const std::vector<uint8_t>& rom, uint32_t pointer_offset) {
    if (pointer_offset + 1 >= rom.size()) return -1;
    const uint32_t pointer = read16(rom.data(), pointer_offset);
    if (pointer == 0 || pointer + 3 >= rom.size()) return -1;
    return read16(rom.data(), pointer + 2);
}

int32_t timer_digit_value(const std::vector<uint8_t>& rom, uint16_t graphic) {
    if (graphic == 0 || rom.empty()) return -1;
    for (int32_t k = 0; k < 10; ++k) {
        if (record_graphic(rom, DIGIT_POINTERS + 2 * k) == graphic) return k;
    }
    for (int32_t c = 0; c < 100; ++c) {
        if (record_graphic(rom, NUMBER_POINTERS + 32 * (c / 10) + 2 * (c % 10)) == graphic) return c;
    }
    return -1;
}

int64_t race_time_now(const Machine& machine) {
    const int64_t t = read_race_time(machine, machine.bsprite_ram);
    return t < 0 ? race_time_from_ram(machine) : t;
}

struct StageChoice {
    int32_t course, stage;
};

StageChoice stage_choice(const SpecialTour& tour) {
    if (tour.phase == 1) return {0, SPECIAL_STAGE};
    if (tour.phase == 2) return {1, SPECIAL_STAGE};
    return {std::clamp(tour.course, 0, TOUR_COURSES - 1), std::clamp(tour.stage, 0, TOUR_STAGES - 1)};
}

void set_wheel_position(Machine& machine, int32_t course) {
    const uint32_t position = static_cast<uint32_t>(course * 32 + 64);
    machine.wheel = static_cast<uint8_t>(position);
    write16(machine, GUEST_COURSE_WHEEL, position);
}

void stage_setup(const SpecialTour& tour, Machine& machine) {
    const StageChoice choice = stage_choice(tour);
    write16(machine, GUEST_COURSE_WORD, static_cast<uint32_t>(choice.course));
    write16(machine, GUEST_STAGE_WORD, static_cast<uint32_t>(choice.stage));
    set_wheel_position(machine, choice.course);
}

void clear_stage_bytes(Machine& machine) {
    machine.shared_ram[0xFF2D] &= 0x7F;
    machine.shared_ram[0xE865] = 0;
    machine.shared_ram[0xE312] = 0;
}

void start_special_stage(SpecialTour& tour, Machine& machine) {
    host_note("start-stage phase=%d course=%d stage=%d", tour.phase, tour.course, tour.stage);
    stage_setup(tour, machine);
    machine.shared_ram[0xE314] = 0x00;
    machine.shared_ram[0xE315] = 0x80;
    clear_stage_bytes(machine);
    write16(machine, GUEST_MODE_WORD, MODE_NEXT_STAGE);
}

// What the tour does once a race is over: the next stage, the next course, a special stage or
// the end.
void after_race(SpecialTour& tour, Machine& machine) {
    if (tour.phase == 0 && tour.stage < TOUR_STAGES - 1) {
        tour.stage += 1;
        host_note("start-stage phase=%d course=%d stage=%d", 0, tour.course, tour.stage);
        stage_setup(tour, machine);
        clear_stage_bytes(machine);
        write16(machine, GUEST_MODE_WORD, MODE_NEXT_STAGE);
    } else if (tour.phase == 0) {
        tour.stage = 0;
        tour.done += 1;
        if (tour.done >= TOUR_COURSES) {
            tour.phase = 1;
            tour.course = 0;
            start_special_stage(tour, machine);
        } else {
            tour.course = (tour.course + 1) % TOUR_COURSES;
            host_note("next-course course=%d done=%d", tour.course, tour.done);
            stage_setup(tour, machine);
            write16(machine, GUEST_MODE_WORD, MODE_COURSE_SELECT);
        }
    } else if (tour.phase == 1) {
        tour.phase = 2;
        tour.course = 1;
        start_special_stage(tour, machine);
    } else if (tour.phase == 2) {
        tour.phase = 3;
        tour.course = 4;
        tour.finished = 1;
    }
}

int8_t player_place(const Machine& machine) {
    const uint16_t low = shared_word(machine, GUEST_PLAYER_RECORD + 2);
    if (machine.shared_ram[GUEST_PLAYER_RECORD] != 0x00 || machine.shared_ram[GUEST_PLAYER_RECORD + 1] != 0x0C ||
        low > 0xFFD9) {
        return TOUR_NOT_RACED;
    }
    return static_cast<int8_t>(machine.shared_ram[low + PLACE_OFFSET]);
}

void record_finish(SpecialTour& tour, Machine& machine) {
    tour.race_finished = 1;
    int64_t frames = 0;
    if (tour.race_start_frame >= 0) frames = std::max<int64_t>(machine.frame - tour.race_start_frame, 0);
    tour.race_start_frame = -1;
    const int64_t t = race_time_now(machine);
    if (t != 0) {
        const uint64_t now = static_cast<uint64_t>(t);
        tour.total_time += now - (now >= tour.race_start_time ? tour.race_start_time : 0);
    } else {
        tour.total_time += static_cast<uint64_t>(frames * 100 / 60);
    }
    tour_read_score(tour, machine);
    const int8_t place = player_place(machine);
    const uint16_t course = shared_word(machine, GUEST_COURSE_WORD);
    const uint16_t stage = shared_word(machine, GUEST_STAGE_WORD);
    host_note("finish course=%d stage=%d place=%d total=%llu score=%d", course, stage,
              static_cast<int>(static_cast<uint8_t>(place)), static_cast<unsigned long long>(tour.total_time),
              tour.last_score);
    if (tour.phase == 0) {
        if (course >= TOUR_COURSES || stage >= TOUR_STAGES) return;
        tour.places[course * TOUR_STAGES + stage] = place;
        const int8_t* row = tour.places + course * TOUR_STAGES;
        if (std::all_of(row, row + TOUR_STAGES, [](int8_t p) { return p == 0; })) {
            machine.shared_ram[0xF816] = 1;
            machine.shared_ram[0xF819] = 1;
        }
    } else if (tour.phase <= 2) {
        tour.special[tour.phase - 1] = place;
    }
}

}  // namespace

void tour_reset(SpecialTour& tour, int32_t start_course) {
    tour = SpecialTour{};
    tour.course = std::clamp(start_course, 0, TOUR_COURSES - 1);
    tour.strip_course = start_course;
}

TourWatch tour_start(const Settings& settings) {
    TourWatch watch;
    tour_reset(watch.tour, settings.tour_start_course);
    watch.seen_start_course = settings.tour_start_course;
    watch.seen_special = settings.special_tour;
    return watch;
}

int64_t read_race_time(const Machine& machine, const uint8_t* sprite_list) {
    int32_t fields[3] = {-1, -1, -1};  // minutes, seconds, hundredths
    for (int32_t entry = 0; entry < SPRITE_ENTRIES; ++entry) {
        const uint8_t* sprite = sprite_list + entry * 16;
        if (read16(sprite, 0) != TIMER_SPRITE) continue;
        const int32_t x = (sprite[2] & 1) << 8 | sprite[3];
        const int32_t field = x == 223 ? 0 : x == 241 ? 1 : x == 259 ? 2 : -1;
        if (field < 0) continue;
        fields[field] = timer_digit_value(machine.suby_rom, read16(sprite, 6));
    }
    if (fields[1] < 0 || fields[2] < 0) return -1;
    return static_cast<int64_t>(std::max(fields[0], 0)) * 6000 + fields[1] * 100 + fields[2];
}

uint32_t race_time_from_ram(const Machine& machine) {
    const uint8_t* t = machine.shared_ram + GUEST_RACE_TIME;
    return from_bcd(t[0]) * 6000 + from_bcd(t[1]) * 100 + from_bcd(t[2]);
}

void tour_read_score(SpecialTour& tour, const Machine& machine) {
    const uint8_t* b = machine.shared_ram + GUEST_SCORE;
    bool bcd = true;
    for (int i = 0; i < 4; ++i) bcd = bcd && (b[i] & 15) <= 9 && b[i] <= 0x9F;
    int64_t reading = 0;
    if (bcd) {
        for (int i = 0; i < 4; ++i) reading = reading * 100 + (b[i] >> 4) * 10 + (b[i] & 15);
    } else if (b[0] < 0x80) {
        reading = static_cast<int64_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    } else {
        return;
    }
    const int32_t score = static_cast<int32_t>(reading);
    if (tour.score_rebase) {
        tour.score_rebase = 0;
    } else if (score >= tour.last_score) {
        tour.total_score += static_cast<uint64_t>(score - tour.last_score);
    }
    tour.last_score = score;
}

void tour_before_frame(TourWatch& watch, Machine& machine, const Settings& settings) {
    SpecialTour& tour = watch.tour;
    if (settings.tour_start_course != watch.seen_start_course) {
        tour_reset(tour, settings.tour_start_course);
        watch.seen_start_course = settings.tour_start_course;
    }
    if (settings.special_tour != watch.seen_special) {
        tour_reset(tour, settings.tour_start_course);
        watch.seen_special = settings.special_tour;
    }
    const int32_t mode = guest_mode(machine);
    if (!settings.special_tour || !tour.active) return;

    if (mode >= 22 && mode <= 25) {
        tour_read_score(tour, machine);
        host_note("post-race mode=%d phase=%d course=%d stage=%d done=%d", mode, tour.phase, tour.course, tour.stage,
                  tour.done);
        after_race(tour, machine);
        tour.race_running = 0;
        tour.race_finished = 0;
    }
    if (tour.phase <= 2 && mode >= 8 && mode <= 17) {
        // The game's course select shows the tour's course whatever the player steers.
        const StageChoice choice = stage_choice(tour);
        write16(machine, GUEST_COURSE_WORD, static_cast<uint32_t>(choice.course));
        if (mode == MODE_COURSE_SELECT) {
            write16(machine, GUEST_STAGE_WORD, static_cast<uint32_t>(choice.stage));
            set_wheel_position(machine, choice.course);
        }
    }
}

void tour_after_frame(TourWatch& watch, Machine& machine, const Settings& settings) {
    if (!settings.special_tour) return;
    SpecialTour& tour = watch.tour;
    const int32_t mode = guest_mode(machine);
    const uint16_t course_word = shared_word(machine, GUEST_COURSE_WORD);
    const uint16_t stage_word = shared_word(machine, GUEST_STAGE_WORD);
    if (mode < MODE_ATTRACT_END && tour.last_mode >= 7) {
        if (!tour.finished) {
            tour_reset(tour, settings.tour_start_course);
            machine.start_seen = 0;
        }
    } else if (tour.finished && mode == MODE_COURSE_SELECT) {
        tour_reset(tour, settings.tour_start_course);
    } else if (mode >= 9 && !tour.active && machine.start_seen) {
        tour.course = tour.strip_course = std::min<int32_t>(course_word, TOUR_COURSES - 1);
        if (stage_word < TOUR_STAGES) tour.stage = stage_word;
        tour.active = 1;
    }

    if (mode == MODE_RACE && tour.last_mode != MODE_RACE && tour.active) {
        if (tour.phase == 0 && stage_word < TOUR_STAGES) tour.stage = stage_word;
        tour.race_start_time = static_cast<uint64_t>(race_time_now(machine));
        tour.race_running = 1;
        tour.race_finished = 0;
        tour.score_rebase = 1;
        tour.race_start_frame = machine.frame;
    } else if (mode == MODE_FINISH && tour.active && tour.race_running && !tour.race_finished) {
        record_finish(tour, machine);
    } else if (mode == MODE_NEXT_STAGE && tour.active && tour.race_finished) {
        if (tour.phase == 0 && stage_word < TOUR_STAGES) tour.stage = stage_word;
        tour_read_score(tour, machine);
        tour.race_running = 0;
        tour.race_finished = 0;
    }
    tour.last_mode = mode;
}

bool tour_strip_shown(const TourWatch& watch, const Machine& machine, const Settings& settings) {
    const SpecialTour& tour = watch.tour;
    const int32_t mode = guest_mode(machine);
    return settings.special_tour && tour.active && ((mode >= 8 && mode <= 25) || tour.finished);
}

void tour_overlays(TourWatch& watch, const Machine& machine, const Settings& settings, const MenuState& menu,
                   uint32_t* pixels, int32_t width, int32_t height) {
    if (!settings.special_tour) return;
    SpecialTour& tour = watch.tour;
    const int32_t mode = guest_mode(machine);
    if (tour_strip_shown(watch, machine, settings)) {
        uint64_t shown = tour.total_time;
        if (tour.race_start_frame >= 0) {
            int64_t t = read_race_time(machine, machine.bsprite_ram);
            if (t < 0) t = race_time_from_ram(machine);
            if (t == 0) t = (machine.frame - tour.race_start_frame) * 100 / 60;
            const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(t, 0));
            if (now < tour.race_start_time) tour.race_start_time = now;
            shown = tour.total_time + now - tour.race_start_time;
        }
        tour_read_score(tour, machine);
        char caption[96];
        std::snprintf(caption, sizeof caption, "TIME %llu:%02llu.%02llu  SCORE %llu",
                      static_cast<unsigned long long>(shown / 6000), static_cast<unsigned long long>(shown / 100 % 60),
                      static_cast<unsigned long long>(shown % 100), static_cast<unsigned long long>(tour.total_score));
        draw_tour_progress(menu, pixels, width, height, tour.places, tour.special, tour.strip_course, caption);
    }
    if (mode >= 8 && mode <= 19 && tour.active && (machine.frame / BANNER_HALF_PERIOD) % 2 == 0) {
        draw_banner(menu, pixels, width, height, "SPECIAL TOUR MODE ENABLED");
    }
}

}  // namespace vornak
