// The special tour over guest RAM written by the test: take-over, stage and course hand-over,
// special stages, race times, places, score sums, the on-screen timer and the overlays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "board/machine.h"
#include "settings/settings.h"
#include "host/play/special_tour.h"
#include "menu/menu.h"

namespace vornak {
namespace {

struct SpecialTourTest : ::testing::Test {
    std::unique_ptr<Machine> machine = make_machine();
    Settings settings;
    TourWatch watch;

    void SetUp() override {
        settings.special_tour = 1;
        watch = tour_start(settings);
    }
    void put16(uint32_t offset, uint32_t value) {
        machine->shared_ram[offset] = static_cast<uint8_t>(value >> 8);
        machine->shared_ram[offset + 1] = static_cast<uint8_t>(value);
    }
    uint16_t get16(uint32_t offset) const {
        return static_cast<uint16_t>(machine->shared_ram[offset] << 8 | machine->shared_ram[offset + 1]);
    }
    void set_mode(uint32_t mode) { put16(GUEST_MODE_WORD, mode); }
    // One emulated frame in which the guest sits in `mode`.
    void frame(uint32_t mode) {
        set_mode(mode);
        tour_before_frame(watch, *machine, settings);
        machine->frame += 1;
        tour_after_frame(watch, *machine, settings);
    }
    void set_time(uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
        machine->shared_ram[GUEST_RACE_TIME] = minutes;
        machine->shared_ram[GUEST_RACE_TIME + 1] = seconds;
        machine->shared_ram[GUEST_RACE_TIME + 2] = hundredths;
    }
    void set_place(uint8_t place) {
        machine->shared_ram[GUEST_PLAYER_RECORD] = 0x00;
        machine->shared_ram[GUEST_PLAYER_RECORD + 1] = 0x0C;
        put16(GUEST_PLAYER_RECORD + 2, 0x2000);
        machine->shared_ram[0x2000 + 0x26] = place;
    }
    void start_game(uint32_t course, uint32_t stage) {
        put16(GUEST_COURSE_WORD, course);
        put16(GUEST_STAGE_WORD, stage);
        machine->start_seen = 1;
        frame(9);
    }
    // Race, finish and the post-race screen (`after`) of one stage.
    void race(uint8_t place, uint32_t after = 22) {
        set_time(0, 0, 0);
        frame(20);
        set_time(0x01, 0x02, 0x03);
        set_place(place);
        frame(21);
        frame(after);
    }
};

TEST_F(SpecialTourTest, OffWritesNothing) {
    settings.special_tour = 0;
    watch = tour_start(settings);
    machine->start_seen = 1;
    std::vector<uint8_t> before;
    for (uint32_t mode : {9u, 8u, 20u, 21u, 22u, 10u, 2u}) {
        set_mode(mode);
        before.assign(machine->shared_ram, machine->shared_ram + sizeof machine->shared_ram);
        tour_before_frame(watch, *machine, settings);
        tour_after_frame(watch, *machine, settings);
        EXPECT_EQ(std::memcmp(before.data(), machine->shared_ram, before.size()), 0) << mode;
    }
    EXPECT_EQ(watch.tour.active, 0);
}

TEST_F(SpecialTourTest, TakesOverOnlyAGameWithAStartPress) {
    put16(GUEST_COURSE_WORD, 3);
    put16(GUEST_STAGE_WORD, 2);
    frame(9);
    EXPECT_EQ(watch.tour.active, 0);
    machine->start_seen = 1;
    frame(9);
    EXPECT_EQ(watch.tour.active, 1);
    EXPECT_EQ(watch.tour.course, 3);
    EXPECT_EQ(watch.tour.strip_course, 3);
    EXPECT_EQ(watch.tour.stage, 2);
}

TEST_F(SpecialTourTest, StagesRunOnAndCoursesWrap) {
    start_game(4, 3);
    race(1);
    EXPECT_EQ(watch.tour.stage, 4);
    EXPECT_EQ(get16(GUEST_MODE_WORD), 10) << "straight to the next stage";
    EXPECT_EQ(get16(GUEST_STAGE_WORD), 4);
    EXPECT_EQ(machine->shared_ram[0xFF2D] & 0x80, 0);

    put16(GUEST_STAGE_WORD, 4);
    frame(10);
    race(0);
    EXPECT_EQ(get16(GUEST_MODE_WORD), 8) << "a new course starts at course select";
    EXPECT_EQ(watch.tour.course, 0) << "course 4 wraps to 0";
    EXPECT_EQ(watch.tour.done, 1);
    EXPECT_EQ(get16(GUEST_COURSE_WORD), 0);
    EXPECT_EQ(get16(GUEST_COURSE_WHEEL), 64);
    EXPECT_EQ(machine->wheel, 64);
    EXPECT_EQ(watch.tour.places[4 * 5 + 3], 1);
    EXPECT_EQ(watch.tour.places[4 * 5 + 4], 0);

    // Course select shows the tour's course whatever the player steers.
    put16(GUEST_COURSE_WORD, 2);
    machine->wheel = 160;
    frame(8);
    EXPECT_EQ(get16(GUEST_COURSE_WORD), 0);
    EXPECT_EQ(get16(GUEST_STAGE_WORD), 0);
    EXPECT_EQ(machine->wheel, 64);
}

TEST_F(SpecialTourTest, FiveFirstPlacesOnACourseSetTheBonusBytes) {
    start_game(1, 0);
    for (int stage = 0; stage < 5; ++stage) {
        put16(GUEST_STAGE_WORD, static_cast<uint32_t>(stage));
        EXPECT_EQ(machine->shared_ram[0xF816], 0) << stage;
        race(0);
        frame(10);
    }
    EXPECT_EQ(machine->shared_ram[0xF816], 1);
    EXPECT_EQ(machine->shared_ram[0xF819], 1);
}

TEST_F(SpecialTourTest, AfterFiveCoursesTheSpecialStagesThenTheEnd) {
    start_game(0, 4);
    watch.tour.done = 4;
    race(2);
    EXPECT_EQ(watch.tour.phase, 1);
    EXPECT_EQ(get16(GUEST_COURSE_WORD), 0);
    EXPECT_EQ(get16(GUEST_STAGE_WORD), 5);
    EXPECT_EQ(machine->shared_ram[0xE314], 0x00);
    EXPECT_EQ(machine->shared_ram[0xE315], 0x80);
    EXPECT_EQ(get16(GUEST_MODE_WORD), 10);

    frame(10);
    race(3);
    EXPECT_EQ(watch.tour.special[0], 3);
    EXPECT_EQ(watch.tour.phase, 2);
    EXPECT_EQ(get16(GUEST_COURSE_WORD), 1);
    EXPECT_EQ(get16(GUEST_STAGE_WORD), 5);

    frame(10);
    race(0);
    EXPECT_EQ(watch.tour.special[1], 0);
    EXPECT_EQ(watch.tour.phase, 3);
    EXPECT_EQ(watch.tour.finished, 1);

    // Results stay through attract; a new course select starts afresh.
    frame(2);
    EXPECT_EQ(watch.tour.finished, 1);
    frame(8);
    EXPECT_EQ(watch.tour.finished, 0);
    EXPECT_EQ(watch.tour.active, 0);
}

TEST_F(SpecialTourTest, RaceTimes) {
    start_game(0, 0);
    // Timer from 0 to 1:02.03: the whole reading.
    set_time(0, 0, 0);
    frame(20);
    set_time(0x01, 0x02, 0x03);
    frame(21);
    EXPECT_EQ(watch.tour.total_time, 6203u);

    // A timer below its start value at the finish adds the full reading.
    frame(10);
    set_time(0x00, 0x30, 0x00);
    frame(20);
    set_time(0x00, 0x10, 0x00);
    frame(21);
    EXPECT_EQ(watch.tour.total_time, 6203u + 1000u);

    // A timer reading 0 at the finish counts frames instead.
    frame(10);
    set_time(0, 0, 0);
    frame(20);
    for (int i = 0; i < 119; ++i) frame(20);
    frame(21);
    EXPECT_EQ(watch.tour.total_time, 7203u + 200u);
}

TEST_F(SpecialTourTest, AttractResetsAnUnfinishedTour) {
    start_game(2, 0);
    race(1);
    frame(7);
    frame(1);
    EXPECT_EQ(watch.tour.active, 0);
    EXPECT_EQ(machine->start_seen, 0);
    EXPECT_EQ(watch.tour.places[2 * 5], TOUR_NOT_RACED);
}

TEST_F(SpecialTourTest, SettingChangesRestartTheTour) {
    start_game(2, 0);
    settings.tour_start_course = 3;
    frame(9);
    EXPECT_EQ(watch.tour.active, 1) << "taken over again at once by the running game";
    EXPECT_EQ(watch.tour.course, 2);
    EXPECT_EQ(watch.seen_start_course, 3);
    settings.tour_start_course = 7;
    set_mode(5);
    tour_before_frame(watch, *machine, settings);
    EXPECT_EQ(watch.tour.course, 4) << "clamped";
    EXPECT_EQ(watch.tour.strip_course, 7) << "the strip keeps the setting as it is";
}

TEST_F(SpecialTourTest, ScoreReadings) {
    struct Step {
        uint8_t bytes[4];
        uint64_t total;
    };
    SpecialTour& tour = watch.tour;
    const Step steps[] = {
        {{0x00, 0x00, 0x12, 0x34}, 0},     // first reading: baseline only
        {{0x00, 0x00, 0x20, 0x00}, 766},   // BCD 2000 - 1234
        {{0x00, 0x00, 0x10, 0x00}, 766},   // went down: nothing added, new baseline
        {{0x00, 0x00, 0x10, 0x50}, 816},
        {{0x90, 0x00, 0x00, 0x00}, 816 + 90000000 - 1050},  // all eight digits
    };
    for (const Step& step : steps) {
        std::memcpy(machine->shared_ram + GUEST_SCORE, step.bytes, 4);
        tour_read_score(tour, *machine);
        EXPECT_EQ(tour.total_score, step.total) << std::hex << int(step.bytes[2]) << int(step.bytes[3]);
    }
    // Not BCD and top byte below 0x80: read as a binary number.
    const uint8_t binary[4] = {0x00, 0x00, 0x00, 0xAB};
    tour.score_rebase = 1;
    std::memcpy(machine->shared_ram + GUEST_SCORE, binary, 4);
    tour_read_score(tour, *machine);
    EXPECT_EQ(tour.last_score, 0xAB);
    // Neither: no reading at all.
    const uint8_t unreadable[4] = {0xFA, 0x00, 0x00, 0x00};
    std::memcpy(machine->shared_ram + GUEST_SCORE, unreadable, 4);
    tour_read_score(tour, *machine);
    EXPECT_EQ(tour.last_score, 0xAB);
}

TEST_F(SpecialTourTest, OnScreenTimer) {
    // Sub Y digit tables: digit k's record at 0x5000 + 8k holds graphic 0x700 + k; the
    // two-digit number table's record for 42 holds 0x942.
    machine->suby_rom.assign(0x8000, 0);
    auto rom16 = [&](uint32_t offset, uint32_t value) {
        machine->suby_rom[offset] = static_cast<uint8_t>(value >> 8);
        machine->suby_rom[offset + 1] = static_cast<uint8_t>(value);
    };
    for (uint32_t k = 0; k < 10; ++k) {
        rom16(0x3F28 + 2 * k, 0x5000 + 8 * k);
        rom16(0x5000 + 8 * k + 2, 0x700 + k);
    }
    rom16(0x3F48 + 32 * 4 + 2 * 2, 0x6000);
    rom16(0x6002, 0x942);

    uint8_t list[256 * 16] = {};
    auto sprite = [&](int entry, int x, uint32_t graphic) {
        uint8_t* s = list + entry * 16;
        s[0] = 0x39;
        s[1] = 0x33;
        s[2] = static_cast<uint8_t>(x >> 8);
        s[3] = static_cast<uint8_t>(x);
        s[6] = static_cast<uint8_t>(graphic >> 8);
        s[7] = static_cast<uint8_t>(graphic);
    };
    EXPECT_EQ(read_race_time(*machine, list), -1);
    sprite(0, 241, 0x942);  // seconds 42
    sprite(1, 259, 0x707);  // hundredths 7
    EXPECT_EQ(read_race_time(*machine, list), 42 * 100 + 7) << "no minutes field counts as 0";
    sprite(2, 223, 0x701);
    sprite(3, 259, 0x942);  // a later entry replaces the earlier one
    EXPECT_EQ(read_race_time(*machine, list), 6000 + 4200 + 42);
    sprite(4, 241, 0x123);  // unknown graphic
    EXPECT_EQ(read_race_time(*machine, list), -1);
    machine->suby_rom.clear();
    EXPECT_EQ(read_race_time(*machine, list), -1);
}

// The strip shows from the course select (8) through the last post-race mode (25).
TEST_F(SpecialTourTest, StripShownInModesEightToTwentyFive) {
    start_game(0, 0);
    ASSERT_EQ(watch.tour.finished, 0);
    const struct {
        uint32_t mode;
        bool shown;
    } cases[] = {{2, false}, {7, false}, {8, true}, {9, true}, {17, true}, {22, true}, {25, true}, {26, false}};
    for (const auto& c : cases) {
        set_mode(c.mode);
        EXPECT_EQ(tour_strip_shown(watch, *machine, settings), c.shown) << "mode " << c.mode;
    }
}

// The last post-race mode ends a race as the first does (the other tests leave in mode 22).
TEST_F(SpecialTourTest, ARaceLeftInModeTwentyFiveMovesTheTourOn) {
    start_game(0, 0);
    race(1, 25);
    EXPECT_EQ(watch.tour.stage, 1);
    EXPECT_EQ(get16(GUEST_MODE_WORD), 10) << "straight to the next stage";
}

TEST_F(SpecialTourTest, BannerBlinksThirtyFramesOnThirtyOff) {
    MenuState menu;
    menu.settings = &settings;
    start_game(0, 0);
    set_mode(9);
    std::vector<uint32_t> on(320 * 224, 0xFF000000u), off(320 * 224, 0xFF000000u), blank(320 * 224, 0xFF000000u);
    machine->frame = 29;
    watch.tour.active = 1;
    tour_overlays(watch, *machine, settings, menu, on.data(), 320, 224);
    machine->frame = 30;
    tour_overlays(watch, *machine, settings, menu, off.data(), 320, 224);
    EXPECT_NE(on, off);
    EXPECT_NE(on, blank);

    settings.special_tour = 0;
    std::vector<uint32_t> none(320 * 224, 0xFF000000u);
    machine->frame = 0;
    tour_overlays(watch, *machine, settings, menu, none.data(), 320, 224);
    EXPECT_EQ(none, blank) << "off: nothing is drawn";
}

}  // namespace
}  // namespace vornak
