#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>

#include "frame_check.h"
#include "menu/fonts.h"
#include "menu/overlays.h"
#include "menu_script.h"
#include "picture_file.h"

namespace vornak {
namespace {

using test::darken;
using test::Frame;
using test::fresh_menu;
using test::text_at;

constexpr uint32_t GREY = 0xFF808080u;  // 128 in every channel
constexpr uint32_t YELLOW = 0xFFFFD040u;
constexpr uint32_t MUTED = 0xFF8896AAu;
constexpr uint32_t CAPTION = 0xFF6FD3FFu;

// True when exactly the rectangle [x0, x1] x [y0, y1] of a grey frame is darkened by keep.
::testing::AssertionResult darkened_exactly(const Frame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                            uint32_t keep) {
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) {
            // Both corners belong to the rectangle, so a box of width w ends at x0 + w - 1.
            const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            const uint32_t v = f.at(x, y);
            if (!inside && v != GREY)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") changed outside";
            // Inside, a pixel passes once it is no longer GREY, which lets the text drawn over the
            // box through. The tests of the frame rate box and the banner read corner pixels,
            // where no text lies, for the exact shade.
            if (inside && v != darken(GREY, keep) && v == GREY)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") not darkened";
        }
    return ::testing::AssertionSuccess();
}

// The present rate is rounded to a whole number, 59.5 to 60 and 119.8 to 120. Zero and NaN show as
// dashes, and infinity is held at 999999 so that the line keeps a bounded length. The second line
// is yellow only when the blend is not 0.
TEST(FpsOverlay, LinesAndBox) {
    struct Case {
        double present;
        int32_t blend;
        const char* line1;
        const char* line2;
        uint32_t line2_colour;
    };
    const Case cases[] = {
        {0.0, 0, "PRESENT --", "GAME 59.9  BLEND 0%", MUTED},
        {59.5, 1, "PRESENT 60 FPS", "GAME 59.9  BLEND 1%", YELLOW},
        {119.8, 50, "PRESENT 120 FPS", "GAME 59.9  BLEND 50%", YELLOW},
        {std::numeric_limits<double>::quiet_NaN(), 0, "PRESENT --", "GAME 59.9  BLEND 0%", MUTED},
        {std::numeric_limits<double>::infinity(), 0, "PRESENT 999999 FPS", "GAME 59.9  BLEND 0%", MUTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1);
        Settings s;
        const MenuState m = fresh_menu(s);
        Frame f(320, 224, GREY);
        draw_fps_overlay(m, f.data(), f.width, f.height, 59.94, c.present, c.blend);
        EXPECT_TRUE(text_at(f, 4, 3, c.line1, YELLOW));
        EXPECT_TRUE(text_at(f, 4, 9, c.line2, c.line2_colour));
        // The longer line sets the width of the box: GAME 59.9  BLEND 0% has 19 letters, so w is
        // 95. The text starts at x = 4 and the box runs from 2 to w + 5 = 100, two pixels of
        // margin on each side.
        const int32_t w = 5 * static_cast<int32_t>(std::max(std::string(c.line1).size(), std::string(c.line2).size()));
        EXPECT_TRUE(darkened_exactly(f, 2, 2, w + 5, 15, 96));
        EXPECT_EQ(f.at(w + 5, 15), darken(GREY, 96));
        EXPECT_EQ(f.at(2, 2), darken(GREY, 96));
    }
    Settings s;
    draw_fps_overlay(fresh_menu(s), nullptr, 320, 224, 60, 60, 0);  // null frame: nothing
}

struct GearBox {
    int32_t x, y;
};

// Corners 0 to 3 are top left, top right, bottom left and bottom right; any other value tried here
// falls back to top right. The 18 x 28 box keeps 6 pixels from the edges: 320 - 18 - 6 = 296 and
// 224 - 28 - 6 = 190. With the frame rate shown, the top left box moves down to y = 28 to clear
// the text box, which ends at row 15.
TEST(GearIndicator, Corners) {
    struct Case {
        int32_t corner;
        uint8_t show_fps;
        int32_t width;
        GearBox box;
    };
    const Case cases[] = {
        {0, 0, 320, {6, 6}},     {0, 1, 320, {6, 28}},    {1, 0, 320, {296, 6}}, {1, 1, 320, {296, 6}},
        {2, 0, 320, {6, 190}},   {3, 0, 320, {296, 190}}, {3, 0, 512, {488, 190}}, {9, 0, 426, {402, 6}},
        {-1, 0, 320, {296, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner * 10 + c.show_fps);
        Settings s;
        s.gear_corner = c.corner;
        s.show_fps = c.show_fps;
        const MenuState m = fresh_menu(s);
        Frame f(c.width, 224, GREY);
        draw_gear_indicator(m, f.data(), f.width, f.height, 1);
        for (int32_t y = 0; y < 224; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                const bool inside = x >= c.box.x && x < c.box.x + 18 && y >= c.box.y && y < c.box.y + 28;
                // Compares in both directions, so a hole in the box fails just like a stray pixel
                // outside it. ASSERT stops at the first bad pixel instead of reporting thousands.
                ASSERT_EQ(f.at(x, y) != GREY, inside) << x << "," << y;
            }
        // Opposite corners of the border, then the first pixel within it.
        EXPECT_EQ(f.at(c.box.x, c.box.y), 0xFF7A828Au);
        EXPECT_EQ(f.at(c.box.x + 17, c.box.y + 27), 0xFF7A828Au);
        EXPECT_EQ(f.at(c.box.x + 1, c.box.y + 1), 0xFF0E1216u);
    }
}

// Any non-zero value means high, not just 1, hence the 0x20. Exactly one of the cells H and L is
// lit each time.
TEST(GearIndicator, CellsFollowTheGearBit) {
    for (uint8_t gear_bit : {0, 1, 0x20}) {
        SCOPED_TRACE(int(gear_bit));
        Settings s;
        s.gear_corner = 0;
        const MenuState m = fresh_menu(s);
        Frame f(320, 224, GREY);
        draw_gear_indicator(m, f.data(), f.width, f.height, gear_bit);
        const bool high = gear_bit != 0;
        // Cell H at y + 2, cell L at y + 15 of the box at (6, 6).
        for (int32_t cell_y : {8, 21}) {
            const bool lit = (cell_y == 8) == high;
            // A cell covers x = 8 to 21 and 11 rows, with a dark outline on its first and last
            // column and row.
            EXPECT_EQ(f.at(8, cell_y), 0xFF080A0Cu);
            EXPECT_EQ(f.at(21, cell_y + 10), 0xFF080A0Cu);
            // In the top inner row of a lit cell the end columns 9 and 20 keep the base green and
            // 10 to 19 are brighter; an unlit cell has one colour throughout these points.
            EXPECT_EQ(f.at(9, cell_y + 1), lit ? 0xFF5BE33Au : 0xFF242A30u);
            EXPECT_EQ(f.at(10, cell_y + 1), lit ? 0xFFB6FF8Au : 0xFF242A30u);
            EXPECT_EQ(f.at(19, cell_y + 1), lit ? 0xFFB6FF8Au : 0xFF242A30u);
            EXPECT_EQ(f.at(20, cell_y + 1), lit ? 0xFF5BE33Au : 0xFF242A30u);
            EXPECT_EQ(f.at(20, cell_y + 9), lit ? 0xFF5BE33Au : 0xFF242A30u);
            EXPECT_TRUE(text_at(f, 12, cell_y + 2, cell_y == 8 ? "H" : "L", lit ? 0xFF081008u : 0xFF6B737Bu, true));
        }
    }
}

TEST(GearIndicator, HiddenOrWithoutSettings) {
    Settings s;
    s.show_gear = 0;
    const Frame grey(320, 224, GREY);
    Frame f(320, 224, GREY);
    draw_gear_indicator(fresh_menu(s), f.data(), 320, 224, 1);
    EXPECT_EQ(f, grey);
    // This state never got a settings pointer. The frame is still plain grey from the check
    // before, so it can be used again.
    MenuState none;
    draw_gear_indicator(none, f.data(), 320, 224, 1);
    EXPECT_EQ(f, grey);
}

// The text is centred and the box reaches 4 pixels past it on both sides. The 25 letters of the
// first case are 125 wide, so x is (320 - 125) / 2 = 97 and the box runs from 93 to 225.
TEST(Banner, PlacementAndDarkening) {
    struct Case {
        int32_t width;
        const char* text;
    };
    for (const Case c : {Case{320, "SPECIAL TOUR MODE ENABLED"}, Case{512, "GO"}, Case{426, "A"}}) {
        SCOPED_TRACE(c.width);
        Settings s;
        Frame f(c.width, 224, GREY);
        draw_banner(fresh_menu(s), f.data(), f.width, f.height, c.text);
        const int32_t tw = 5 * static_cast<int32_t>(std::string(c.text).size());
        const int32_t x = (c.width - tw) / 2;
        EXPECT_TRUE(text_at(f, x, 149, c.text, YELLOW));
        EXPECT_TRUE(darkened_exactly(f, x - 4, 145, x + tw + 3, 157, 71));
        EXPECT_EQ(f.at(x - 4, 145), darken(GREY, 71));
        EXPECT_EQ(f.at(x + tw + 3, 157), darken(GREY, 71));
    }
    Settings s;
    Frame f(320, 224, GREY);
    // An empty text must leave out the box too, not draw one 8 pixels wide.
    draw_banner(fresh_menu(s), f.data(), 320, 224, "");
    EXPECT_EQ(f, Frame(320, 224, GREY));
}

// Places with every kind of cell: not raced, the three medals, single and double digits.
struct Tour {
    // Five courses of five stages, course after course: places[5] is the first stage of course B.
    // Values are finishing places counted from 0, so 0 is a gold medal and 9 is tenth place.
    int8_t places[25];
    int8_t special[2];
};
Tour sample_tour() {
    Tour t{};
    // Needed although t is zeroed: 0 means first place, so without this loop the untouched stages
    // would show gold medals.
    for (int i = 0; i < 25; ++i) t.places[i] = TOUR_NOT_RACED;
    const int8_t raced[] = {0, 1, 2, 3, 9};
    for (int i = 0; i < 5; ++i) t.places[i] = raced[i];
    t.places[5] = 5;
    t.places[6] = 8;
    t.special[0] = 0;
    t.special[1] = TOUR_NOT_RACED;
    return t;
}

TEST(TourStrip, NarrowLayout) {
    Settings s;
    const Tour t = sample_tour();
    Frame f(320, 224, GREY);
    draw_tour_progress(fresh_menu(s), f.data(), 320, 224, t.places, t.special, 0, "TIME 1:02.03  SCORE 100");
    // 175 wide from 69; rows 0..15.
    EXPECT_EQ(f.at(69, 15), darken(GREY, 66));
    EXPECT_EQ(f.at(243, 0), darken(GREY, 66));
    EXPECT_EQ(f.at(68, 0), GREY);
    EXPECT_EQ(f.at(244, 0), GREY);
    EXPECT_EQ(f.at(100, 16), GREY);
    // Written out because the groups are not evenly spaced: the steps are 31 or 32 pixels.
    const int32_t letters[5] = {69, 100, 132, 163, 194};
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(text_at(f, letters[k], 1, std::string(1, char('A' + k)), YELLOW));
    EXPECT_TRUE(text_at(f, 225, 1, "SP", YELLOW));
    // The special cells at 234 (a gold medal: its highlight row) and 239 (not raced).
    EXPECT_EQ(f.at(235, 1), 0xFFFFF080u);
    EXPECT_EQ(f.at(239 + 2, 4), 0xFF6A7686u);
    const std::string caption = "TIME 1:02.03  SCORE 100";
    // The caption has 23 letters, 115 pixels, and is centred in the strip: 69 + (175 - 115) / 2 =
    // 99.
    EXPECT_TRUE(text_at(f, 69 + (175 - 5 * static_cast<int32_t>(caption.size())) / 2, 9, caption, CAPTION));
}

// The start course wraps in both directions: 7 and -3 both come to 2 modulo 5 and give the order
// CDEAB. A group is a letter and five cells at a pitch of 6, 7 + 30 = 37 pixels, followed by a gap
// of 2 at width 426 and 11 at 512. Hence the letters are 39 or 48 pixels apart, and SP follows at
// the same distance.
TEST(TourStrip, WideLayoutsAndCourseOrder) {
    struct Case {
        int32_t width, start;
        int32_t d, c;
        int32_t letters[5];
        int32_t sp;
        const char* order;
    };
    const Case cases[] = {
        {426, 0, 92, 233, {99, 138, 177, 216, 255}, 294, "ABCDE"},
        {426, 2, 92, 233, {99, 138, 177, 216, 255}, 294, "CDEAB"},
        {426, -3, 92, 233, {99, 138, 177, 216, 255}, 294, "CDEAB"},
        {426, 7, 92, 233, {99, 138, 177, 216, 255}, 294, "CDEAB"},
        // 512: c 280, f 8, inner 264, step 11, first letter at 110 + 8.
        {512, 4, 110, 280, {118, 166, 214, 262, 310}, 358, "EABCD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 100 + c.start);
        Settings s;
        Tour t{};
        for (int i = 0; i < 25; ++i) t.places[i] = TOUR_NOT_RACED;
        t.special[0] = t.special[1] = TOUR_NOT_RACED;
        Frame f(c.width, 224, GREY);
        draw_tour_progress(fresh_menu(s), f.data(), c.width, 224, t.places, t.special, c.start, "");
        EXPECT_TRUE(darkened_exactly(f, c.d, 0, c.d + c.c - 1, 15, 66));
        for (int k = 0; k < 5; ++k) {
            EXPECT_TRUE(text_at(f, c.letters[k], 1, std::string(1, c.order[k]), YELLOW)) << k;
            // Five empty cells after each letter: the dash of each at x + 2, x + 3 of row 4.
            for (int i = 0; i < 5; ++i) EXPECT_EQ(f.at(c.letters[k] + 7 + 6 * i + 2, 4), 0xFF6A7686u) << k << i;
        }
        EXPECT_TRUE(text_at(f, c.sp, 1, "SP", YELLOW));
        // The two special cells start 12 and 18 pixels after SP. The first is checked by its dash,
        // the second by the right end of its bottom line.
        EXPECT_EQ(f.at(c.sp + 12 + 3, 4), 0xFF6A7686u);
        EXPECT_EQ(f.at(c.sp + 18 + 5, 7), 0xFF34404Eu);
    }
}

TEST(TourStrip, CellsFollowTheirCourse) {
    // Course B's first stage holds a medal; with start 1 it is the first group.
    Settings s;
    // Only one stage is raced, so the medal can appear in the first group only if the cells are
    // rotated together with the letters.
    Tour t{};
    for (int i = 0; i < 25; ++i) t.places[i] = TOUR_NOT_RACED;
    t.places[5] = 1;
    t.special[0] = t.special[1] = TOUR_NOT_RACED;
    Frame f(426, 224, GREY);
    draw_tour_progress(fresh_menu(s), f.data(), 426, 224, t.places, t.special, 1, "");
    EXPECT_EQ(f.at(106 + 1, 1), 0xFFFFFFFFu);  // silver highlight in the first cell
    // The second cell starts at 112. Its pixel is darkened twice, by the strip and then by the
    // cell, and the order counts because each step works on the result of the one before.
    EXPECT_EQ(f.at(106 + 1 + 6, 1), darken(darken(GREY, 66), 156));  // strip, then an empty cell
}

TEST(StageCell, States) {
    auto cell = [](int8_t state) {
        // The frame is larger than the cell, which covers x = 3 to 8 and rows 1 to 7, so drawing
        // past its edges is visible on all four sides.
        Frame f(12, 10, GREY);
        draw_tour_stage_cell(f.data(), 12, 10, state, 3);
        return f;
    };
    // Not raced: darkened, a line on row 7 and a dash in the middle of row 4.
    Frame f = cell(TOUR_NOT_RACED);
    EXPECT_EQ(f.at(3, 1), darken(GREY, 156));
    EXPECT_EQ(f.at(8, 6), darken(GREY, 156));
    EXPECT_EQ(f.at(3, 7), 0xFF34404Eu);
    EXPECT_EQ(f.at(8, 7), 0xFF34404Eu);
    EXPECT_EQ(f.at(5, 4), 0xFF6A7686u);
    EXPECT_EQ(f.at(6, 4), 0xFF6A7686u);
    EXPECT_EQ(f.at(2, 4), GREY);
    EXPECT_EQ(f.at(9, 4), GREY);
    EXPECT_EQ(f.at(3, 0), GREY);
    EXPECT_EQ(f.at(3, 8), GREY);
    // The lowest int8_t value must draw the same as TOUR_NOT_RACED and not be taken for a place.
    EXPECT_EQ(cell(-128), f);

    // Medals: the shape leaves its corners untouched.
    const uint32_t medals[3][3] = {{0xFFFFF080u, 0xFFFFC020u, 0xFFB07000u},
                                   {0xFFFFFFFFu, 0xFFC8D0D8u, 0xFF707880u},
                                   {0xFFFFC080u, 0xFFD08040u, 0xFF804020u}};
    // Each medal has the same shape in three shades: highlight, body and shadow. The points read
    // as GREY are left open by the shape and must show the background, so a medal does not darken
    // its cell first.
    for (int8_t state = 0; state < 3; ++state) {
        f = cell(state);
        EXPECT_EQ(f.at(3, 1), GREY);
        EXPECT_EQ(f.at(4, 1), medals[state][0]);
        EXPECT_EQ(f.at(4, 2), medals[state][0]);
        EXPECT_EQ(f.at(3, 2), medals[state][1]);
        EXPECT_EQ(f.at(4, 3), GREY);
        EXPECT_EQ(f.at(7, 2), medals[state][2]);
        EXPECT_EQ(f.at(7, 5), medals[state][2]);
        EXPECT_EQ(f.at(5, 6), medals[state][2]);
        EXPECT_EQ(f.at(3, 6), GREY);
        EXPECT_EQ(f.at(4, 7), medals[state][2]);
        EXPECT_EQ(f.at(8, 7), GREY);
    }

    // Places 4 to 9 in the small font, in their colour band.
    struct Digit {
        // The state counts from 0 and the text from 1, so state 3 shows 4. The samples include
        // both sides of each colour change: 4 to 5 and 7 to 8.
        int8_t state;
        const char* text;
        uint32_t colour;
    };
    for (const Digit d : {Digit{3, "4", 0xFFDCE4EEu}, Digit{4, "5", 0xFFDCE4EEu}, Digit{5, "6", 0xFF9AD0FFu},
                          Digit{7, "8", 0xFF9AD0FFu}, Digit{8, "9", 0xFF8A96A8u}}) {
        f = cell(d.state);
        // The cast prints the state as a number; streamed as int8_t it would come out as a
        // character.
        EXPECT_TRUE(text_at(f, 4, 2, d.text, d.colour)) << int(d.state);
        EXPECT_EQ(f.at(3, 1), darken(GREY, 46));
        EXPECT_EQ(f.at(8, 7), darken(GREY, 46));
    }
}

// Builds the whole expected cell by hand and compares complete frames. The place is the state plus
// one and is held at 99, so states 98, 99 and 127 all show 99, and no third digit is drawn.
TEST(StageCell, TwoDigitPlaces) {
    // The digits font: tens at columns x .. x + 2, units at x + 3 .. x + 5, rows 2 .. 6.
    auto expected = [](int32_t place) {
        Frame f(12, 10, GREY);
        fill_rect(f.data(), 12, 10, 3, 1, 6, 7, darken(GREY, 46));
        const int32_t digits[2] = {place / 10, place % 10};
        // Bit 4 of a font row is the left column of a digit, 2 the middle and 1 the right. Each
        // digit is three columns wide without a gap, so tens fill x = 3 to 5 and units 6 to 8.
        for (int n = 0; n < 2; ++n)
            for (int r = 0; r < 5; ++r)
                for (int k = 0; k < 3; ++k)
                    if (FONT_DIGITS[digits[n]][r] & (4 >> k)) f.pixels[(2 + r) * 12 + 3 + 3 * n + k] = 0xFF8A96A8u;
        return f;
    };
    struct Case {
        int8_t state;
        int32_t place;
    };
    for (const Case c : {Case{9, 10}, Case{41, 42}, Case{98, 99}, Case{99, 99}, Case{127, 99}}) {
        Frame f(12, 10, GREY);
        draw_tour_stage_cell(f.data(), 12, 10, c.state, 3);
        EXPECT_EQ(f, expected(c.place)) << int(c.state);
    }
}

// The smallest rectangle holding every pixel that a drawing changed on a grey frame.
struct Box {
    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = std::numeric_limits<int32_t>::max();
    int32_t x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
    bool overlaps(const Box& o) const {
        return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
}

template <typename Draw>
Box drawn_box(int32_t width, Draw draw) {
    Frame f(width, 224, GREY);
    draw(f.data());
    Box b;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (f.at(x, y) != GREY) {
                b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            }
    return b;
}

// With the tour strip showing, the frame-rate box (at its widest texts), the gear box in every
// corner, the strip with a long caption and the banner never share a pixel, in every view.
TEST(HudLayout, NothingOverlapsWhileTheTourStripShows) {
    const Tour t = sample_tour();
    for (int32_t width : {320, 426, 448, 473, 498, 512}) {
        for (int32_t corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE("width " + std::to_string(width) + ", gear corner " + std::to_string(corner));
            Settings s;
            s.show_fps = 1;
            s.gear_corner = corner;
            const MenuState m = fresh_menu(s);
            const Box strip = drawn_box(width, [&](uint32_t* p) {
                draw_tour_progress(m, p, width, 224, t.places, t.special, 0, "TIME 99:59.99  SCORE 99999999");
            });
            const Box banner = drawn_box(width, [&](uint32_t* p) {
                draw_banner(m, p, width, 224, "SPECIAL TOUR MODE ENABLED");
            });
            const Box fps = drawn_box(width, [&](uint32_t* p) {
                draw_fps_overlay(m, p, width, 224, 144.0, 144.0, 100, true);
            });
            const Box gear = drawn_box(width, [&](uint32_t* p) { draw_gear_indicator(m, p, width, 224, 1, true); });
            ASSERT_FALSE(strip.empty() || banner.empty() || fps.empty() || gear.empty());
            EXPECT_FALSE(fps.overlaps(strip)) << "frame-rate box " << fps << ", strip " << strip;
            EXPECT_FALSE(gear.overlaps(strip)) << "gear box " << gear << ", strip " << strip;
            EXPECT_FALSE(gear.overlaps(fps)) << "gear box " << gear << ", frame-rate box " << fps;
            for (const Box& b : {strip, fps, gear}) EXPECT_FALSE(banner.overlaps(b)) << "banner " << banner << ", " << b;
        }
    }
}

// Without the strip the frame-rate box keeps the top-left corner and the gear box sits below it.
TEST(HudLayout, WithoutTheStripTheBoxesKeepTheirPlaces) {
    Settings s;
    s.show_fps = 1;
    s.gear_corner = 0;
    const MenuState m = fresh_menu(s);
    const Box fps = drawn_box(320, [&](uint32_t* p) { draw_fps_overlay(m, p, 320, 224, 59.9, 60.0, 0); });
    const Box gear = drawn_box(320, [&](uint32_t* p) { draw_gear_indicator(m, p, 320, 224, 1); });
    EXPECT_EQ(fps.y0, 2);
    EXPECT_EQ(fps.y1, 15);
    EXPECT_EQ(gear.y0, 28);
    EXPECT_EQ(gear.x0, 6);
}

TEST(OverlayPictures, HudAtThreeWidths) {
    for (int32_t width : {320, 426, 512}) {
        Settings s;
        s.show_fps = 1;
        s.gear_corner = 0;
        const MenuState m = fresh_menu(s);
        Frame f = test::checker_picture(width, 224);
        const Tour t = sample_tour();
        draw_tour_progress(m, f.data(), width, 224, t.places, t.special, 3, "TIME 1:02.03  SCORE 123450");
        draw_banner(m, f.data(), width, 224, "SPECIAL TOUR MODE ENABLED");
        draw_fps_overlay(m, f.data(), width, 224, 59.9, 119.8, 50, true);
        draw_gear_indicator(m, f.data(), width, 224, 1, true);
        s.gear_corner = 3;
        draw_gear_indicator(m, f.data(), width, 224, 0, true);
        EXPECT_TRUE(test::matches_picture(f, "hud_" + std::to_string(width)));
    }
}

}  // namespace
}  // namespace vornak
