// Line composition: the ysprite layer sampled through the affine rotation parameters, the
// bsprite layer merged over it by priority or as a shadow.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "board/machine.h"
#include "board/video.h"

namespace vornak {
namespace {

// The visible bsprite window is 320 columns wide; x0 moves the output over it.
constexpr int64_t BSPRITE_COLUMNS = 320;
// The column counter of the rotation unit starts 27 pixels before the first output column.
constexpr uint32_t COLUMN_LEAD = 27;

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Coordinates are 32-bit fixed point with 14 fraction bits and wrap modulo 2^32, so they
// are summed unsigned and only the integer part is read as signed.
struct Rotation {
    uint32_t x_start, y_start, y_per_line, x_per_pixel, x_per_line, y_per_pixel;
};

Rotation read_rotation(const uint8_t* rotation_ram) {
    const uint8_t* p = rotation_ram + ROTATION_PARAMS_OFFSET;
    return {be32(p), be32(p + 4), be32(p + 8), be32(p + 12), be32(p + 16), be32(p + 20)};
}

int32_t integer_part(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 14; }

// Columns actually written: `view`, but never more than one 512-wide line and never negative.
uint32_t column_count(int32_t view) { return static_cast<uint32_t>(std::clamp(view, 0, VIDEO_PITCH)); }

// Integer division rounded to nearest, halves away from zero.
int32_t round_div(int32_t numerator, int32_t denominator) {
    int32_t magnitude = (std::abs(numerator) + denominator / 2) / denominator;
    return numerator < 0 ? -magnitude : magnitude;
}

// The walk of one output line through the ysprite layer.
struct LineWalk {
    uint32_t x, y;                   // fixed-point layer position of the current column
    uint32_t x_step, y_step;         // per column
    int32_t centre, bank_row;        // subtracted from the integer parts
};

// Whether every column of the walk lands inside the layer without any coordinate wrapping
// past 2^31 on the way; then the integer parts move monotonically between the two ends.
bool stays_inside(uint32_t start, uint32_t step, uint32_t columns, int32_t offset) {
    const int64_t first = static_cast<int32_t>(start);
    const int64_t last = first + int64_t{static_cast<int32_t>(step)} * (columns - 1);
    if (last < INT32_MIN || last > INT32_MAX) return false;
    const int64_t a = (first >> 14) - offset, b = (last >> 14) - offset;
    return std::min(a, b) >= 0 && std::max(a, b) <= 511;
}

// Frame value of a drawn ysprite layer pixel.
constexpr uint32_t ysprite_value(uint32_t f) {
    return YSPRITE_BASE | (f & 0x1FFu) | ((f >> 6) & 0x200u) | ((f >> 3) & 0xC00u);
}

// What a drawn ysprite pixel's upper byte gives: its part of the frame value (the low byte
// passes through unchanged) and the priority the bsprite merge compares.
struct UpperByte {
    uint16_t value;     // ysprite_value of the byte's bits alone
    uint16_t priority;  // bits 8-12 of the pixel with bit 0 set
};

constexpr std::array<UpperByte, 256> UPPER_BYTES = [] {
    std::array<UpperByte, 256> table{};
    for (uint32_t u = 0; u < 256; ++u)
        table[u] = {static_cast<uint16_t>(ysprite_value(u << 8)), static_cast<uint16_t>((u | 1u) & 0x1Fu)};
    return table;
}();

// The walk through the layer, column by column. With `inside` known for the whole line, the
// row and column are the integer parts of the position less the line's origin, never outside
// the layer, and none of the range checks apply.
template <bool inside>
struct LayerWalk;

template <>
struct LayerWalk<true> {
    // Less the origin, both coordinates stay within 0 .. 2^23 - 1 for the whole line, so they
    // share one 64-bit word, the row coordinate in the upper half, and one add steps both:
    // the column coordinate never carries into the row or borrows from it.
    uint32_t x_origin, y_origin;  // centre and bank row in the fixed-point coordinates
    uint64_t position;  // row coordinate << 32 | column coordinate, both less the origin
    uint64_t step;      // per column, the column step sign-extended so that it can borrow
    explicit LayerWalk(const LineWalk& w)
        : x_origin(static_cast<uint32_t>(w.centre) << 14),
          y_origin(static_cast<uint32_t>(w.bank_row) << 14),
          position(uint64_t{w.y - y_origin} << 32 | (w.x - x_origin)),
          step((uint64_t{w.y_step} << 32) + static_cast<uint64_t>(int64_t{static_cast<int32_t>(w.x_step)})) {}
    uint32_t row() const { return static_cast<uint32_t>(position >> 46); }
    uint32_t pixel(const uint16_t (&layer)[512][512]) const {
        return layer[row()][static_cast<uint32_t>(position) >> 14];
    }
    static uint32_t background(uint32_t g) { return g; }
    void advance() { position += step; }
    void store(LineWalk& w) const {
        w.x = static_cast<uint32_t>(position) + x_origin;
        w.y = static_cast<uint32_t>(position >> 32) + y_origin;
    }
};

template <>
struct LayerWalk<false> {
    LineWalk w;  // the line's walk, advanced column by column
    explicit LayerWalk(const LineWalk& line) : w(line) {}
    int32_t row() const { return integer_part(w.y) - w.bank_row; }
    // TRANSPARENT_PIXEL outside the layer rows.
    uint32_t pixel(const uint16_t (&layer)[512][512]) const {
        const int32_t g = row();
        if (g < 0 || g > 511) return TRANSPARENT_PIXEL;
        // Reflected once at the edge it crossed, then clamped: far outside, the edge column
        // repeats.
        int32_t j = integer_part(w.x) - w.centre;
        j = j < 0 ? -j - 1 : j >= 512 ? 1023 - j : j;
        return layer[g][std::clamp(j, 0, 511)];
    }
    static uint32_t background(int32_t g) { return static_cast<uint32_t>(std::clamp(g, 0, 511)); }
    void advance() {
        w.x += w.x_step;
        w.y += w.y_step;
    }
    void store(LineWalk& line) const { line = w; }
};

// Columns [begin, end) of the line; with `merge`, `bsprite` is the bsprite layer pixel under
// column `begin`. The walk is copied into locals so that the stores into the frame cannot make
// the compiler read it again for every column.
template <bool inside, bool merge>
void compose_columns(LineWalk& w, const uint16_t (&layer)[512][512], const uint16_t* bsprite, uint16_t* out_row,
                     uint32_t begin, uint32_t end) {
    LayerWalk<inside> walk(w);
    uint16_t* out = out_row + begin;
    // Unrolled, the columns share the loop's counting and its end test is a short run that the
    // branch predictor follows.
#pragma GCC unroll 4
    for (uint32_t i = begin; i < end; ++i, walk.advance(), ++out) {
        const auto g = walk.row();
        const uint32_t f = walk.pixel(layer);
        const UpperByte upper = UPPER_BYTES[f >> 8];
        // A clear column shows its layer row, clamped.
        const bool clear = f == TRANSPARENT_PIXEL;
        uint32_t value = clear ? walk.background(g) : upper.value | (f & 0xFFu);
        if constexpr (merge) {
            const uint32_t q = *bsprite++;
            const uint32_t priority = clear ? 0x1Fu : upper.priority;
            if (q != TRANSPARENT_PIXEL && (q >> 12) * 2u < priority)
                value = (q & 0xF) == 0xE ? value + SHADOW_OFFSET : BSPRITE_BASE | (q & 0x7FFu);
        }
        *out = static_cast<uint16_t>(value);
    }
    walk.store(w);
}

// Columns [begin, end) with the line's choice of range checks.
template <bool merge>
void compose_part(bool inside, LineWalk& w, const uint16_t (&layer)[512][512], const uint16_t* bsprite,
                  uint16_t* out_row, uint32_t begin, uint32_t end) {
    if (inside) compose_columns<true, merge>(w, layer, bsprite, out_row, begin, end);
    else compose_columns<false, merge>(w, layer, bsprite, out_row, begin, end);
}

}  // namespace

void compose_line(Machine& m, int32_t line) {
    if (line < 0 || line >= VIDEO_LINES) return;
    const uint32_t columns = column_count(m.view);
    if (columns == 0) return;
    const Rotation r = read_rotation(m.rotation_ram);
    const uint32_t first = static_cast<uint32_t>(m.x0) + COLUMN_LEAD;  // wrapping, like the sums

    auto x_at = [&](uint32_t column, uint32_t y) {
        return r.x_start + r.x_per_pixel * (first + column) + r.x_per_line * y;
    };
    auto y_at = [&](uint32_t column, uint32_t y) {
        return r.y_start + r.y_per_pixel * (first + column) + r.y_per_line * y;
    };

    // Centre and bank from the four corners of the frame; they are the same for every line.
    // The corners use the columns written, so an oversized view cannot move the centre.
    int32_t x_min = INT32_MAX, x_max = INT32_MIN, y_min = INT32_MAX, y_max = INT32_MIN;
    for (uint32_t column : {0u, columns - 1}) {
        for (uint32_t y : {0u, static_cast<uint32_t>(VIDEO_LINES - 1)}) {
            int32_t xi = integer_part(x_at(column, y));
            int32_t yi = integer_part(y_at(column, y));
            x_min = std::min(x_min, xi);
            x_max = std::max(x_max, xi);
            y_min = std::min(y_min, yi);
            y_max = std::max(y_max, yi);
        }
    }
    const int32_t centre = (x_min + x_max - 511) / 2;
    // The bank rounds the exact quotient by 512 to the nearest integer, halves away from zero
    // (0.5 is bank 1, -0.5 bank -1), rather than truncating it.
    const int32_t bank_row = 512 * round_div((y_min + y_max - 511) / 2, 512);

    LineWalk walk{x_at(0, static_cast<uint32_t>(line)), y_at(0, static_cast<uint32_t>(line)), r.x_per_pixel,
                  r.y_per_pixel, centre, bank_row};
    const bool inside = stays_inside(walk.x, walk.x_step, columns, centre) &&
                        stays_inside(walk.y, walk.y_step, columns, bank_row);
    const auto& layer = m.video.ysprite;
    uint16_t* out_row = m.video.frame[line];
    // Output columns over the 320-column bsprite window: 0 <= x0 + i <= 319.
    const uint32_t window_first = static_cast<uint32_t>(std::clamp<int64_t>(-int64_t{m.x0}, 0, columns));
    const uint32_t window_end =
        static_cast<uint32_t>(std::clamp<int64_t>(BSPRITE_COLUMNS - m.x0, window_first, columns));
    // When the window is not empty, x0 + window_first = max(x0, 0) lies within 0..319.
    const uint16_t* bsprite =
        window_first < window_end ? m.video.bsprite[line] + (int64_t{m.x0} + window_first) : nullptr;
    compose_part<false>(inside, walk, layer, nullptr, out_row, 0, window_first);
    if (bsprite) compose_part<true>(inside, walk, layer, bsprite, out_row, window_first, window_end);
    compose_part<false>(inside, walk, layer, nullptr, out_row, window_end, columns);
}

void render_video_frame(Machine& m) {
    render_ysprite_layer(m);
    render_bsprite_layer(m);
    for (int32_t line = 0; line < VIDEO_LINES; ++line) compose_line(m, line);
}

}  // namespace vornak
