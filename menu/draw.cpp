/*
 * Implements the drawing primitives on a caller-owned pixel array, holding no state between calls.
 * Rectangles go through clip, which turns them into column and row ranges on the picture;
 * fill_rect then overwrites those pixels and mix_rect blends them. Text instead tests each pixel
 * in put_pixel. Outlines and buttons are composed from these, so they inherit the same clipping.
 */
#include "menu/draw.h"

#include <algorithm>

#include "menu/fonts.h"

namespace vornak {
namespace {

constexpr uint32_t BUTTON_BODY = 0xFF1A2436;
constexpr uint32_t BUTTON_BODY_SELECTED = 0xFF3A2A08;
constexpr uint32_t BUTTON_LABEL = 0xFF8896AA;
constexpr int32_t BUTTON_HEIGHT = 15;

// The part of a rectangle that lies on the picture, as half-open column and row ranges.
struct Span {
    int32_t x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// A start left of or above the picture moves to 0 while the end stays put: x = -5, w = 10 gives
// columns 0 to 5. A start past the right edge is left as it is, which puts x0 beyond x1, so
// callers must test empty() before using the ranges.
Span clip(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h) {
    // 64-bit ends, so a rectangle far off the picture cannot overflow into it.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + h, height);
    // The ends are raised to 0 before narrowing, because a far negative 64-bit end would not fit
    // in 32 bits.
    Span s{std::max(x, 0), static_cast<int32_t>(std::max<int64_t>(x1, 0)), std::max(y, 0),
           static_cast<int32_t>(std::max<int64_t>(y1, 0))};
    if (w <= 0 || h <= 0) s.x1 = s.x0;
    return s;
}

// (pixel x keep + colour x (256 - keep)) >> 8 per channel, alpha 0xFF. keep is held to 0..256
// so that no channel can grow past 8 bits and spill into its neighbour.
void mix_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
              int32_t h, uint32_t colour, int32_t keep) {
    if (pixels == nullptr) return;
    const Span s = clip(width, height, x, y, w, h);
    if (s.empty()) return;
    const uint32_t k = static_cast<uint32_t>(std::clamp(keep, 0, 256));
    // The colour's share is the same for the whole rectangle, so it is worked out once, outside
    // the loops.
    const uint32_t cr = ((colour >> 16) & 0xFF) * (256 - k);
    const uint32_t cg = ((colour >> 8) & 0xFF) * (256 - k);
    const uint32_t cb = (colour & 0xFF) * (256 - k);
    for (int32_t row = s.y0; row < s.y1; ++row) {
        uint32_t* line = pixels + static_cast<int64_t>(row) * width;
        for (int32_t col = s.x0; col < s.x1; ++col) {
            const uint32_t p = line[col];
            // The two weights add up to 256, so the largest sum is 255 * 256 and the shift brings
            // it back to 255. For a pixel of 200, a colour of 26 and keep 76: (15200 + 4680) >> 8
            // = 77.
            const uint32_t r = (((p >> 16) & 0xFF) * k + cr) >> 8;
            const uint32_t g = (((p >> 8) & 0xFF) * k + cg) >> 8;
            const uint32_t b = ((p & 0xFF) * k + cb) >> 8;
            line[col] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

// The column test is needed as well as the row test: a column past the right edge would index a
// pixel of the next row. There is no null check here; draw_text makes it first.
void put_pixel(uint32_t* pixels, int32_t width, int32_t height, int64_t x, int64_t y, uint32_t colour) {
    if (x >= 0 && x < width && y >= 0 && y < height) pixels[y * width + x] = colour;
}

template <typename Glyph, int Columns, int Rows, int Advance, const Glyph* Table>
void draw_text(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
               std::string_view text, uint32_t colour) {
    if (pixels == nullptr) return;
    int64_t pen = x;  // 64-bit: a long text far to the right cannot wrap back onto the picture
    for (const char ch : text) {
        const int index = font_glyph_index(static_cast<uint8_t>(ch));
        if (index >= 0) {
            const Glyph& glyph = Table[index];
            for (int r = 0; r < Rows; ++r) {
                for (int k = 0; k < Columns; ++k) {
                    // The leftmost column is the highest bit in use, so column 0 of a four-column
                    // glyph tests bit 3.
                    if ((glyph.rows[r] >> (Columns - 1 - k)) & 1) {
                        put_pixel(pixels, width, height, pen + k, int64_t{y} + r, colour);
                    }
                }
            }
        }
        // The pen moves on even when no glyph was found, so a text is always its byte count times
        // the advance wide. Centring and right-alignment elsewhere depend on that.
        pen += Advance;
    }
}

}  // namespace

void fill_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
               int32_t h, uint32_t colour) {
    if (pixels == nullptr) return;
    const Span s = clip(width, height, x, y, w, h);
    // Needed before the fill: std::fill must not be given a range whose start lies past its end.
    if (s.empty()) return;
    for (int32_t row = s.y0; row < s.y1; ++row) {
        uint32_t* line = pixels + static_cast<int64_t>(row) * width;
        std::fill(line + s.x0, line + s.x1, colour);
    }
}

void darken_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                 int32_t h, int32_t keep) {
    // Black adds nothing to the sum, which leaves just the scaled pixel: 200 at keep 36 becomes
    // 28.
    mix_rect(pixels, width, height, x, y, w, h, 0xFF000000u, keep);
}

void tint_rect(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
               int32_t h, uint32_t colour, int32_t keep) {
    mix_rect(pixels, width, height, x, y, w, h, colour, keep);
}

void draw_outline(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                  int32_t h, int32_t thickness, uint32_t colour) {
    // The four strips overlap at the corners. That is harmless with a solid fill, but a blending
    // fill would mix the corners twice.
    fill_rect(pixels, width, height, x, y, w, thickness, colour);
    fill_rect(pixels, width, height, x, y + h - thickness, w, thickness, colour);
    fill_rect(pixels, width, height, x, y, thickness, h, colour);
    fill_rect(pixels, width, height, x + w - thickness, y, thickness, h, colour);
}

void draw_text_small(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                     std::string_view text, uint32_t colour) {
    draw_text<SmallGlyph, FONT_SMALL_COLUMNS, FONT_SMALL_ROWS, FONT_SMALL_ADVANCE, FONT_SMALL>(
        pixels, width, height, x, y, text, colour);
}

void draw_text_medium(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                      std::string_view text, uint32_t colour) {
    draw_text<MediumGlyph, FONT_MEDIUM_COLUMNS, FONT_MEDIUM_ROWS, FONT_MEDIUM_ADVANCE, FONT_MEDIUM>(
        pixels, width, height, x, y, text, colour);
}

void draw_button(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                 std::string_view label, bool selected, uint32_t accent) {
    // The ring is a block two pixels larger on each side, and the body painted next covers its
    // middle. Swapping the two fills would hide the body.
    if (selected) fill_rect(pixels, width, height, x - 2, y - 2, w + 4, BUTTON_HEIGHT + 4, accent);
    fill_rect(pixels, width, height, x, y, w, BUTTON_HEIGHT, selected ? BUTTON_BODY_SELECTED : BUTTON_BODY);
    // The label is centred by its cell width: four characters take 20 pixels, so in a 40-pixel
    // button they start at x + 10. A label wider than the button spills out on both sides, since
    // only the picture's edges clip it.
    const int32_t label_width = FONT_SMALL_ADVANCE * static_cast<int32_t>(label.size());
    draw_text_small(pixels, width, height, x + (w - label_width) / 2, y + 5, label,
                    selected ? accent : BUTTON_LABEL);
}

}  // namespace vornak
