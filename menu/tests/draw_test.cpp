/*
 * Checks the drawing primitives on small pictures whose expected contents are worked out a second
 * way: rectangles pixel by pixel through covers, and letters by stamping bits straight from the
 * font tables. The usual path is to draw into one Picture, build the wanted one beside it and
 * compare the two with diff, whose text names the wrong pixels. diff looks only inside the
 * picture, so guards_intact is asked separately about writes before or after it. Pictures are
 * built anew for each case, so no case sees another's pixels.
 */
#include "menu/draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "menu/fonts.h"

namespace vornak {
namespace {

constexpr uint32_t PAPER = 0x00808080;  // alpha 0 on purpose: the mixing primitives must set it
constexpr uint32_t GUARD = 0xDEADBEEF;
// Sets how far a stray write can land and still be noticed: 64 words are eight rows of an 8-wide
// picture, but less than one row of the 80-wide button picture.
constexpr int GUARD_WORDS = 64;

// A picture with guard words before and after it, so that a write outside the picture shows.
struct Picture {
    int width, height;
    std::vector<uint32_t> words;

    // The whole buffer starts as GUARD, then the middle takes the fill. An 8x6 picture thus holds
    // 48 + 2 * 64 = 176 words. The sizes must not be negative.
    Picture(int w, int h, uint32_t fill = PAPER) : width(w), height(h), words(w * h + 2 * GUARD_WORDS, GUARD) {
        std::fill(words.begin() + GUARD_WORDS, words.end() - GUARD_WORDS, fill);
    }
    uint32_t* pixels() { return words.data() + GUARD_WORDS; }
    // Neither at nor set checks its coordinates: x = width reads the next row's first pixel, and y
    // = -1 can reach the guard words. Callers keep x and y inside the picture.
    uint32_t at(int x, int y) const { return words[GUARD_WORDS + y * width + x]; }
    void set(int x, int y, uint32_t c) { words[GUARD_WORDS + y * width + x] = c; }
    bool guards_intact() const {
        for (int i = 0; i < GUARD_WORDS; ++i) {
            if (words[i] != GUARD || words[words.size() - 1 - i] != GUARD) return false;
        }
        return true;
    }
    // "x,y " for every pixel that differs from the other picture.
    std::string diff(const Picture& other) const {
        // Both pictures must have the same size, since this one's bounds index the other. An empty
        // result means equal, which lets a failed EXPECT_EQ against "" print the coordinates.
        std::string out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (at(x, y) != other.at(x, y)) out += std::to_string(x) + "," + std::to_string(y) + " ";
            }
        }
        return out;
    }
};

struct Rect {
    int x, y, w, h;
};

// The sums are made in 64 bits because x + w may pass INT_MAX, as with x = 3 and w = INT_MAX.
// Right and bottom edges are exclusive, so {-2, 1, 4, 2} covers columns 0 and 1 of the picture,
// and a zero or negative size covers nothing.
bool covers(const Rect& r, int px, int py) {
    return px >= int64_t{r.x} && px < int64_t{r.x} + r.w && py >= int64_t{r.y} && py < int64_t{r.y} + r.h;
}

// Positions are relative to an 8x6 picture. In the last line the first rectangle covers columns 3
// to 7 of rows 2 and 3; the other two end at x = -1 and y = 0, exclusive, and so must draw
// nothing.
const Rect CLIP_CASES[] = {
    {2, 1, 3, 2},                          // inside
    {-2, 1, 4, 2},                         // past the left edge
    {6, 1, 5, 2},                          // past the right edge
    {1, -3, 2, 5},                         // past the top
    {1, 4, 2, 9},                          // past the bottom
    {-5, -5, 30, 30},                      // past every edge
    {0, 0, 8, 6},                          // exactly the picture
    {8, 0, 3, 3},  {-3, 0, 3, 3},          // just outside left and right
    {0, 6, 3, 3},  {0, -3, 3, 3},          // just outside below and above
    {2, 2, 0, 3},  {2, 2, 3, 0},           // empty
    {5, 5, -3, -3},                        // negative size
    {3, 2, INT_MAX, 2}, {INT_MIN, 2, INT_MAX, 2}, {2, INT_MIN + 1, 2, INT_MAX},  // no overflow
};

TEST(Draw, RectanglePrimitivesClipToThePicture) {
    struct Op {
        const char* name;
        std::function<void(Picture&, const Rect&)> draw;
        uint32_t inside;  // what a covered PAPER pixel becomes
    };
    // The expected words follow from PAPER: darkening by 128 gives 0x80 * 128 / 256 = 0x40 per
    // channel, and a tint that keeps 0 leaves just the tint colour. Alpha must come out as 0xFF
    // although PAPER has 0. The picture size 8x6 is written into the calls, so the pictures below
    // must match it.
    const Op ops[] = {
        {"fill", [](Picture& p, const Rect& r) { fill_rect(p.pixels(), 8, 6, r.x, r.y, r.w, r.h, 0xFF112233); }, 0xFF112233},
        {"darken", [](Picture& p, const Rect& r) { darken_rect(p.pixels(), 8, 6, r.x, r.y, r.w, r.h, 128); }, 0xFF404040},
        {"tint", [](Picture& p, const Rect& r) { tint_rect(p.pixels(), 8, 6, r.x, r.y, r.w, r.h, 0xFF000000, 0); }, 0xFF000000},
    };
    for (const Op& op : ops) {
        for (const Rect& r : CLIP_CASES) {
            SCOPED_TRACE(std::string(op.name) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                         std::to_string(r.w) + "x" + std::to_string(r.h));
            Picture got(8, 6), want(8, 6);
            op.draw(got, r);
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (covers(r, x, y)) want.set(x, y, op.inside);
                }
            }
            EXPECT_EQ(got.diff(want), "");
            EXPECT_TRUE(got.guards_intact());
        }
    }
}

// The null calls pass by returning without a crash. The two calls with a zero width or height get
// real memory, so a primitive that trusted the rectangle instead of the picture size would change
// p.
TEST(Draw, NullOrEmptyPictureIsSkipped) {
    fill_rect(nullptr, 8, 6, 0, 0, 8, 6, 0xFFFFFFFF);
    darken_rect(nullptr, 8, 6, 0, 0, 8, 6, 10);
    tint_rect(nullptr, 8, 6, 0, 0, 8, 6, 0xFFFFFFFF, 10);
    draw_outline(nullptr, 8, 6, 0, 0, 8, 6, 2, 0xFFFFFFFF);
    draw_text_small(nullptr, 8, 6, 0, 0, "A", 0xFFFFFFFF);
    draw_text_medium(nullptr, 8, 6, 0, 0, "A", 0xFFFFFFFF);
    draw_button(nullptr, 8, 6, 0, 0, 8, "A", true, 0xFFFFFFFF);
    Picture p(4, 4);
    fill_rect(p.pixels(), 0, 4, 0, 0, 4, 4, 0xFFFFFFFF);
    fill_rect(p.pixels(), 4, 0, 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(p.diff(Picture(4, 4)), "");
    EXPECT_TRUE(p.guards_intact());
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

TEST(Draw, DarkenAndTintValues) {
    struct Case {
        const char* name;
        uint32_t pixel;
        bool tint;
        uint32_t colour;
        int keep;
        uint32_t want;
    };
    // Darkening is channel * keep / 256 rounded down: 50 * 64 / 256 gives 12. Tinting adds the
    // colour's share, colour * (256 - keep), before the division: white with 14 and keep 32 gives
    // (255 * 32 + 14 * 224) / 256 = 44.
    const Case cases[] = {
        {"darken grey 128 by 96", rgb(128, 128, 128), false, 0, 96, rgb(48, 48, 48)},
        {"darken keeps colour at 256", 0x00123456, false, 0, 256, 0xFF123456},
        {"darken to black at 0", 0xFFFFFFFF, false, 0, 0, 0xFF000000},
        {"darken sets alpha", 0x00000000, false, 0, 128, 0xFF000000},
        {"darken channels apart", rgb(200, 100, 50), false, 0, 64, rgb(50, 25, 12)},
        {"tint white", 0xFFFFFFFF, true, rgb(14, 22, 38), 32, rgb(44, 51, 65)},
        {"tint black", 0xFF000000, true, rgb(14, 22, 38), 32, rgb(12, 19, 33)},
        {"tint ignores colour alpha", 0xFF000000, true, 0x000E1626, 32, rgb(12, 19, 33)},
        {"tint keep 0 gives the colour", 0xFF123456, true, rgb(1, 2, 3), 0, rgb(1, 2, 3)},
        // Keep-factors outside 0..256 are held to the range: no channel may spill into the next.
        {"darken keep above 256", 0x00FFFFFF, false, 0, 512, 0xFFFFFFFF},
        {"darken keep far above", rgb(0x80, 0xFF, 0x80), false, 0, 100000, rgb(0x80, 0xFF, 0x80)},
        {"darken keep below 0", 0xFFFFFFFF, false, 0, -40, 0xFF000000},
        {"tint keep above 256", rgb(0xFF, 0x00, 0xFF), true, rgb(0x00, 0xFF, 0x00), 300, rgb(0xFF, 0x00, 0xFF)},
        {"tint keep below 0", rgb(0xFF, 0x00, 0xFF), true, rgb(0x00, 0xFF, 0x00), -300, rgb(0x00, 0xFF, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the centre pixel is drawn on. Its left and right neighbours must keep their full
        // word, alpha included, which shows that the rectangle stayed one pixel wide.
        Picture p(3, 3, c.pixel);
        if (c.tint) {
            tint_rect(p.pixels(), 3, 3, 1, 1, 1, 1, c.colour, c.keep);
        } else {
            darken_rect(p.pixels(), 3, 3, 1, 1, 1, 1, c.keep);
        }
        EXPECT_EQ(p.at(1, 1), c.want) << std::hex << p.at(1, 1);
        EXPECT_EQ(p.at(0, 1), c.pixel);
        EXPECT_EQ(p.at(2, 1), c.pixel);
    }
}

TEST(Draw, OutlineDrawsOnlyTheBorder) {
    struct Case {
        Rect r;
        int thickness;
    };
    // The second case has its left and top sides outside the picture, leaving only column 4 and
    // row 3. In the third, thickness 3 on a 4x4 rectangle leaves no hole, so it is filled
    // completely. Thickness 0 draws nothing.
    const Case cases[] = {{{2, 1, 8, 6}, 2}, {{-1, -1, 6, 5}, 1}, {{3, 2, 4, 4}, 3}, {{1, 1, 5, 5}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        Picture got(12, 9), want(12, 9);
        draw_outline(got.pixels(), 12, 9, c.r.x, c.r.y, c.r.w, c.r.h, c.thickness, 0xFFABCDEF);
        // The hole is the rectangle shrunk by the thickness on four sides: {2, 1, 8, 6} with 2
        // gives {4, 3, 4, 2}. A size that turns negative, such as 4 - 6 = -2, counts as no hole
        // because covers then answers false.
        const Rect inner{c.r.x + c.thickness, c.r.y + c.thickness, c.r.w - 2 * c.thickness, c.r.h - 2 * c.thickness};
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                if (covers(c.r, x, y) && !covers(inner, x, y)) want.set(x, y, 0xFFABCDEF);
            }
        }
        EXPECT_EQ(got.diff(want), "");
        EXPECT_TRUE(got.guards_intact());
    }
}

// The glyph of a character drawn by hand from the table, for comparison with the drawers.
void stamp_small(Picture& p, int x, int y, char ch, uint32_t colour) {
    // The lookup gives -1 for a character without a glyph, which would index before the table.
    // Expected lists therefore name only characters that have one and leave tabs and the like out.
    const SmallGlyph& g = FONT_SMALL[font_glyph_index(static_cast<uint8_t>(ch))];
    for (int r = 0; r < FONT_SMALL_ROWS; ++r) {
        for (int k = 0; k < FONT_SMALL_COLUMNS; ++k) {
            const int px = x + k, py = y + r;
            // Bit 3 is the leftmost of four columns. Clipping is done pixel by pixel here, so a
            // glyph that starts at x = -3 still shows its last column at x = 0.
            if (((g.rows[r] >> (3 - k)) & 1) && px >= 0 && px < p.width && py >= 0 && py < p.height) {
                p.set(px, py, colour);
            }
        }
    }
}

void stamp_medium(Picture& p, int x, int y, char ch, uint32_t colour) {
    const MediumGlyph& g = FONT_MEDIUM[font_glyph_index(static_cast<uint8_t>(ch))];
    for (int r = 0; r < FONT_MEDIUM_ROWS; ++r) {
        for (int k = 0; k < FONT_MEDIUM_COLUMNS; ++k) {
            const int px = x + k, py = y + r;
            // Five columns here, so the leftmost is bit 4 and not bit 3 as in the small font.
            if (((g.rows[r] >> (4 - k)) & 1) && px >= 0 && px < p.width && py >= 0 && py < p.height) {
                p.set(px, py, colour);
            }
        }
    }
}

TEST(Draw, TextPlacesGlyphsAtTheirAdvance) {
    constexpr uint32_t INK = 0xFFFFE070;
    struct Case {
        const char* name;
        bool medium;
        int x, y;
        std::string text;
        std::vector<std::pair<int, char>> glyphs;  // (x, character) expected
    };
    // Small text advances 5 pixels a character and medium text 6. A byte without a glyph still
    // takes its cell: in "A\tB" from x = 1, B lands at 1 + 2 * 5 = 11. The literals with \xE9 and
    // \xC9 are split because B is a hex digit and would join the escape. The last case starts so
    // far right that one advance passes INT_MAX.
    const Case cases[] = {
        {"empty", false, 1, 1, "", {}},
        {"small word", false, 1, 1, "AB1", {{1, 'A'}, {6, 'B'}, {11, '1'}}},
        {"medium word", true, 1, 1, "AB1", {{1, 'A'}, {7, 'B'}, {13, '1'}}},
        {"lower case", false, 1, 1, "az", {{1, 'A'}, {6, 'Z'}}},
        {"medium lower case", true, 0, 0, "q?", {{0, 'Q'}, {6, '?'}}},
        {"tab leaves a blank cell", false, 1, 1, "A\tB", {{1, 'A'}, {11, 'B'}}},
        {"tilde leaves a blank cell", true, 1, 1, "A~B", {{1, 'A'}, {13, 'B'}}},
        {"byte above 0x7F", false, 1, 1, "A\xE9" "B", {{1, 'A'}, {11, 'B'}}},
        {"medium byte above 0x7F", true, 1, 1, "A\xC9" "B", {{1, 'A'}, {13, 'B'}}},
        {"line feed is no control", false, 0, 1, "A\nB", {{0, 'A'}, {10, 'B'}}},
        {"starts left of the picture", false, -3, 2, "HI", {{-3, 'H'}, {2, 'I'}}},
        {"runs off the right", false, 14, 0, "MMM", {{14, 'M'}, {19, 'M'}}},
        {"cut at the bottom", true, 2, 7, "E", {{2, 'E'}}},
        {"cut at the top", true, 2, -4, "E", {{2, 'E'}}},
        {"far right", false, INT_MAX - 4, 0, "AAAA", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture got(20, 10), want(20, 10);
        if (c.medium) {
            draw_text_medium(got.pixels(), 20, 10, c.x, c.y, c.text, INK);
        } else {
            draw_text_small(got.pixels(), 20, 10, c.x, c.y, c.text, INK);
        }
        for (const auto& [x, ch] : c.glyphs) {
            if (c.medium) {
                stamp_medium(want, x, c.y, ch, INK);
            } else {
                stamp_small(want, x, c.y, ch, INK);
            }
        }
        EXPECT_EQ(got.diff(want), "");
        EXPECT_TRUE(got.guards_intact());
    }
}

TEST(Draw, TextLeftOfPictureShowsOnlyItsVisibleColumn) {
    // 'H' is "#..#" on every row: from x = -3 only its rightmost column lands, in column 0.
    Picture got(6, 4);
    // Starting at row 1 of a 4-row picture also cuts the glyph at the bottom, so rows 1 to 3 of
    // column 0 are lit and row 0 stays PAPER.
    draw_text_small(got.pixels(), 6, 4, -3, 1, "H", 0xFFFFFFFF);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool lit = x == 0 && y >= 1;
            EXPECT_EQ(got.at(x, y), lit ? 0xFFFFFFFF : PAPER) << x << "," << y;
        }
    }
    EXPECT_TRUE(got.guards_intact());
}

TEST(Draw, ButtonGeometry) {
    constexpr uint32_t ACCENT = 0xFF6FD3FF;
    struct Case {
        const char* name;
        int x, y, w;
        std::string label;
        bool selected;
        int label_x;
    };
    // The label starts at x + (w - 5 * length) / 2. Ten letters in a width of 40 give 20 + (40 -
    // 50) / 2 = 15, left of the button. For "ABC" in 12, -3 / 2 is -1 in C++, so the start is 19;
    // rounding down would give 18.
    const Case cases[] = {
        {"two characters centred", 20, 6, 40, "AB", false, 35},
        {"wider than the button", 20, 6, 40, "ABCDEFGHIJ", false, 15},
        {"selected", 20, 6, 40, "OK", true, 35},
        {"selected at the top", 20, 0, 40, "OK", true, 35},
        {"odd excess truncates toward zero", 20, 6, 12, "ABC", false, 19},
        {"selected at the left edge", 0, 4, 30, "X", true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture got(80, 30), want(80, 30);
        draw_button(got.pixels(), 80, 30, c.x, c.y, c.w, c.label, c.selected, ACCENT);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 80; ++x) {
                // The body is tested first, so the two-pixel ring only claims pixels outside it:
                // 19 rows are 15 plus 2 above and 2 below. At y = 0 or x = 0 part of the ring
                // falls outside the picture and is not expected.
                if (covers({c.x, c.y, c.w, 15}, x, y)) {
                    want.set(x, y, c.selected ? 0xFF3A2A08 : 0xFF1A2436);
                } else if (c.selected && covers({c.x - 2, c.y - 2, c.w + 4, 19}, x, y)) {
                    want.set(x, y, ACCENT);
                }
            }
        }
        // Letters are stamped last because they lie over the body, and over the background too
        // where the label is wider than the button.
        for (size_t i = 0; i < c.label.size(); ++i) {
            stamp_small(want, c.label_x + 5 * static_cast<int>(i), c.y + 5, c.label[i],
                        c.selected ? ACCENT : 0xFF8896AA);
        }
        EXPECT_EQ(got.diff(want), "");
        EXPECT_TRUE(got.guards_intact());
    }
}

// Call order decides the result. The corner (0, 0) gets only the darkening, 0x20 * 128 / 256 =
// 0x10; (1, 1) is filled blue and then covered by the red outline; (2, 2) lies inside the outline
// and stays blue.
TEST(Draw, LaterDrawingsOverwriteEarlierOnes) {
    Picture got(6, 6, 0xFF202020);
    darken_rect(got.pixels(), 6, 6, 0, 0, 6, 6, 128);
    fill_rect(got.pixels(), 6, 6, 1, 1, 4, 4, 0xFF0000FF);
    draw_outline(got.pixels(), 6, 6, 1, 1, 4, 4, 1, 0xFFFF0000);
    EXPECT_EQ(got.at(0, 0), 0xFF101010u);
    EXPECT_EQ(got.at(1, 1), 0xFFFF0000u);
    EXPECT_EQ(got.at(2, 2), 0xFF0000FFu);
}

}  // namespace
}  // namespace vornak
