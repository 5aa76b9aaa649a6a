// Line composition: where each output pixel samples the ysprite layer for a set of rotation
// parameters, the background rows, the bsprite merge with priorities and shadow, and the
// bounds of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "video_fixture.h"

namespace vornak {
namespace {

using namespace video_fixture;

constexpr uint16_t T = TRANSPARENT_PIXEL;

void clear_layers(Machine& m) {
    std::fill(&m.video.ysprite[0][0], &m.video.ysprite[0][0] + 512 * 512, T);
    std::fill(&m.video.bsprite[0][0], &m.video.bsprite[0][0] + VIDEO_LINES * 512, T);
}

void compose_all(Machine& m) {
    for (int32_t line = 0; line < VIDEO_LINES; ++line) compose_line(m, line);
}

int clamp511(int v) { return std::clamp(v, 0, 511); }

TEST(ComposeBackground, UnrotatedViewShowsTheLineNumber) {
    struct Case {
        int32_t view, x0;
        uint8_t wide;
    };
    const Case cases[] = {{320, 0, 0}, {426, -53, 1}, {512, -96, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        auto m = blank_machine();
        m->ysprite_rom.assign(64, 0x11);
        m->bsprite_rom.assign(64, 0x11);
        m->view = c.view;
        m->x0 = c.x0;
        m->wide = c.wide;
        render_video_frame(*m);
        for (int y = 0; y < VIDEO_LINES; ++y)
            for (int i = 0; i < c.view; ++i) ASSERT_EQ(m->video.frame[y][i], y) << "view " << c.view << " " << y << "," << i;
    }
}

// For each case the layer row G and column J sampled by output pixel (line y, column i),
// worked out from the parameters by hand; G outside 0-511 shows the clamped row instead.
TEST(ComposeSampling, LayerPositionForEachOutputPixel) {
    struct Sample {
        int g, j;
    };
    struct Case {
        std::string name;
        RotationParams params;
        int32_t view, x0;
        std::function<Sample(int y, int i)> expect;
    };
    auto reflect = [](int j) { return j < 0 ? -j - 1 : j >= 512 ? 1023 - j : j; };
    const std::vector<Case> cases = {
        // Columns 27-346 around the layer centre: C = (27 + 346 - 511) / 2 = -69.
        {"identity", {}, 320, 0, [](int y, int i) { return Sample{y, 96 + i}; }},
        {"identity wide", {}, 426, -53, [](int y, int i) { return Sample{y, 43 + i}; }},
        {"quarter turn", {.y_per_line = 0, .x_per_pixel = 0, .x_per_line = 0x4000, .y_per_pixel = 0x4000}, 320, 0,
         [](int y, int i) { return Sample{27 + i, y + 144}; }},
        // Half steps: X 13-173 gives C = -325 / 2 = -162; Y 0-111 stays in bank 0.
        {"magnified", {.y_per_line = 0x2000, .x_per_pixel = 0x2000}, 320, 0,
         [](int y, int i) { return Sample{y / 2, (27 + i) / 2 + 162}; }},
        // Double steps: X 54-692, C = 117; the view runs off both layer edges and reflects.
        {"reduced", {.x_per_pixel = 0x8000}, 320, 0,
         [&](int y, int i) { return Sample{y, clamp511(reflect(2 * i - 63))}; }},
        // Eight steps per column: X 216-2768, C = 1236. Columns far past an edge reflect once
        // and clamp (column 0 shows layer column 511, not 4).
        {"far reduced", {.x_per_pixel = 0x20000}, 320, 0,
         [&](int y, int i) { return Sample{y, clamp511(reflect(8 * i - 1020))}; }},
        {"mirrored", {.x_per_pixel = 0xFFFFC000}, 320, 0, [](int y, int i) { return Sample{y, 415 - i}; }},
        {"scrolled down", {.y_start = fixed(100)}, 320, 0, [](int y, int i) { return Sample{y + 100, 96 + i}; }},
        {"scrolled up", {.y_start = fixed(-10)}, 320, 0, [](int y, int i) { return Sample{y - 10, 96 + i}; }},
        // The integer part rounds toward minus infinity: -0.5 is row -1.
        {"half row up", {.y_start = 0xFFFFE000}, 320, 0, [](int y, int i) { return Sample{y - 1, 96 + i}; }},
        // The horizontal centre absorbs any X start.
        {"x start", {.x_start = fixed(1000)}, 320, 0, [](int y, int i) { return Sample{y, 96 + i}; }},
        // Row banks: ((Ymin + Ymax - 511) / 2) / 512 rounded to nearest, halves away from 0.
        {"bank 1 (0.89)", {.y_start = fixed(600)}, 320, 0, [](int y, int i) { return Sample{y + 88, 96 + i}; }},
        {"bank 1 (0.5)", {.y_start = fixed(400)}, 320, 0, [](int y, int i) { return Sample{y - 112, 96 + i}; }},
        {"bank 0 (0.498)", {.y_start = fixed(399)}, 320, 0, [](int y, int i) { return Sample{y + 399, 96 + i}; }},
        {"bank -1 (-0.5)", {.y_start = fixed(-112)}, 320, 0, [](int y, int i) { return Sample{y + 400, 96 + i}; }},
        {"bank 0 (-0.498)", {.y_start = fixed(-111)}, 320, 0, [](int y, int i) { return Sample{y - 111, 96 + i}; }},
        // Y wraps past 2^31 between lines 0 and 1: line 0 is row 131071, the rest far below 0.
        {"wrapping", {.y_start = 0x7FFFC000}, 320, 0,
         [](int y, int i) { return Sample{y == 0 ? 131071 : -131073 + y, 96 + i}; }},
        // An oversized view is cut to 512 columns, and the centre is taken over those.
        {"view 600", {}, 600, 0, [](int y, int i) { return Sample{y, i}; }},
    };
    for (const Case& c : cases) {
        auto m = blank_machine();
        m->view = c.view;
        m->x0 = c.x0;
        set_rotation(*m, c.params);
        clear_layers(*m);
        const int columns = std::min(c.view, 512);
        // Two layer patterns, one naming the column and one the row of every layer pixel.
        for (int pass = 0; pass < 2; ++pass) {
            for (int g = 0; g < 512; ++g)
                for (int j = 0; j < 512; ++j) m->video.ysprite[g][j] = static_cast<uint16_t>(pass == 0 ? j : g);
            compose_all(*m);
            int failures = 0;
            for (int y = 0; y < VIDEO_LINES && failures < 5; ++y) {
                for (int i = 0; i < columns && failures < 5; ++i) {
                    const Sample s = c.expect(y, i);
                    const bool inside = s.g >= 0 && s.g <= 511;
                    const int want = !inside ? clamp511(s.g) : 0x1000 | (pass == 0 ? s.j : s.g);
                    if (m->video.frame[y][i] != want) {
                        ++failures;
                        ADD_FAILURE() << c.name << (pass == 0 ? " column" : " row") << " at line " << y << " column "
                                      << i << ": got " << m->video.frame[y][i] << ", want " << want;
                    }
                }
            }
        }
    }
}

// One frame composed column by column exactly as the rule reads, with no shortcuts.
std::vector<uint16_t> literal_frame(const Machine& m, const RotationParams& r) {
    const int columns = std::clamp(m.view, 0, 512);
    std::vector<uint16_t> frame(VIDEO_LINES * 512, 0xAAAA);
    if (columns == 0) return frame;
    auto at = [&](uint32_t start, uint32_t per_pixel, uint32_t per_line, int i, int y) {
        return static_cast<int32_t>(start + per_pixel * (static_cast<uint32_t>(m.x0) + 27u + static_cast<uint32_t>(i)) +
                                    per_line * static_cast<uint32_t>(y)) >> 14;
    };
    int x_min = INT32_MAX, x_max = INT32_MIN, y_min = INT32_MAX, y_max = INT32_MIN;
    for (int i : {0, columns - 1}) {
        for (int y : {0, VIDEO_LINES - 1}) {
            x_min = std::min(x_min, at(r.x_start, r.x_per_pixel, r.x_per_line, i, y));
            x_max = std::max(x_max, at(r.x_start, r.x_per_pixel, r.x_per_line, i, y));
            y_min = std::min(y_min, at(r.y_start, r.y_per_pixel, r.y_per_line, i, y));
            y_max = std::max(y_max, at(r.y_start, r.y_per_pixel, r.y_per_line, i, y));
        }
    }
    const int c = (x_min + x_max - 511) / 2;
    const double half_rows = (y_min + y_max - 511) / 2;
    const int b = static_cast<int>(std::round(half_rows / 512.0));  // halves away from zero
    for (int y = 0; y < VIDEO_LINES; ++y) {
        for (int i = 0; i < columns; ++i) {
            const int g = at(r.y_start, r.y_per_pixel, r.y_per_line, i, y) - 512 * b;
            uint32_t f = T;
            if (g >= 0 && g <= 511) {
                int j = at(r.x_start, r.x_per_pixel, r.x_per_line, i, y) - c;
                if (j < 0) j = -j - 1;
                else if (j >= 512) j = 1023 - j;
                f = m.video.ysprite[g][std::clamp(j, 0, 511)];
            }
            uint32_t out = static_cast<uint32_t>(clamp511(g)), p = 0xFF;
            if (f != T) {
                out = 0x1000 | (f & 0x1FF) | ((f >> 6) & 0x200) | ((f >> 3) & 0xC00);
                p = (f >> 8) | 1;
            }
            const int64_t bx = int64_t{m.x0} + i;
            if (bx >= 0 && bx <= 319) {
                const uint32_t q = m.video.bsprite[y][bx];
                if (q != T && (q >> 12) * 2 < (p & 0x1F)) out = (q & 0xF) == 0xE ? out + 0x2000 : 0x800 | (q & 0x7FF);
            }
            frame[y * 512 + i] = static_cast<uint16_t>(out);
        }
    }
    return frame;
}

// Layers with sprite pixels of every priority, transparent holes and shadow values.
void fill_random_layers(Machine& m, std::mt19937& rng) {
    for (int g = 0; g < 512; ++g)
        for (int j = 0; j < 512; ++j) m.video.ysprite[g][j] = rng() % 5 == 0 ? T : static_cast<uint16_t>(rng() % 0xFFFE);
    for (int y = 0; y < VIDEO_LINES; ++y)
        for (int x = 0; x < 512; ++x) m.video.bsprite[y][x] = rng() % 3 == 0 ? T : static_cast<uint16_t>(rng());
}

// Views whose every line stays inside the layer, walked forward and backward along both
// axes, in banks other than 0, with the bsprite window splitting each line in three.
TEST(ComposeSampling, LinesInsideTheLayerInEveryDirection) {
    std::mt19937 rng(31);
    auto m = blank_machine();
    fill_random_layers(*m, rng);
    m->view = 426;
    m->x0 = -53;
    const uint32_t back = 0u - 0x4000;  // -1 per step
    const RotationParams cases[] = {
        {.x_start = fixed(0), .y_start = fixed(600)},                                 // bank 1
        // Bank 2; the rows' fractions start just short of a whole row, where an error of one
        // fraction step per column shows.
        {.x_start = fixed(300), .y_start = fixed(1400) + 0x3F00, .y_per_line = back, .x_per_pixel = back},
        {.x_start = fixed(40), .y_start = fixed(700), .y_per_line = 0x3E00, .x_per_pixel = 0x3E00,
         .x_per_line = 0x0C00, .y_per_pixel = 0u - 0x0C00},
        {.x_start = fixed(100), .y_start = fixed(-300), .y_per_line = 0u - 0x0800, .x_per_pixel = 0x0800,
         .x_per_line = 0x4000, .y_per_pixel = 0x3000},                                // bank -1
    };
    for (const RotationParams& r : cases) {
        set_rotation(*m, r);
        std::fill(&m->video.frame[0][0], &m->video.frame[0][0] + VIDEO_LINES * 512, uint16_t{0xAAAA});
        compose_all(*m);
        const std::vector<uint16_t> want = literal_frame(*m, r);
        const std::vector<uint16_t> got(&m->video.frame[0][0], &m->video.frame[0][0] + VIDEO_LINES * 512);
        EXPECT_EQ(got, want) << std::hex << "params " << r.x_start << " " << r.y_start << " " << r.y_per_line << " "
                             << r.x_per_pixel << " " << r.x_per_line << " " << r.y_per_pixel;
    }
}

TEST(ComposeSampling, RandomParametersMatchTheColumnByColumnRule) {
    std::mt19937 rng(77);
    auto m = blank_machine();
    fill_random_layers(*m, rng);
    auto random_step = [&]() -> uint32_t {
        switch (rng() % 4) {
            case 0: return 0;
            case 1: return static_cast<uint32_t>(static_cast<int32_t>(rng() % 0x10000) - 0x8000);  // up to +-2
            case 2: return 0x4000 + static_cast<uint32_t>(static_cast<int32_t>(rng() % 64) - 32);  // near 1
            default: return static_cast<uint32_t>(rng());                                         // anything
        }
    };
    auto random_start = [&]() -> uint32_t {
        if (rng() % 4 == 0) return static_cast<uint32_t>(rng());
        return fixed(static_cast<int>(rng() % 1200) - 600) + static_cast<uint32_t>(rng() % 0x4000);
    };
    const int32_t views[] = {320, 426, 512, 498, 600, 1, 0};
    const int32_t x0s[] = {0, -53, -96, -89, 100, -400, 319, 320};
    for (int round = 0; round < 150; ++round) {
        const RotationParams r{.x_start = random_start(),
                               .y_start = random_start(),
                               .y_per_line = random_step(),
                               .x_per_pixel = random_step(),
                               .x_per_line = random_step(),
                               .y_per_pixel = random_step()};
        set_rotation(*m, r);
        m->view = views[rng() % 7];
        m->x0 = x0s[rng() % 8];
        std::fill(&m->video.frame[0][0], &m->video.frame[0][0] + VIDEO_LINES * 512, uint16_t{0xAAAA});
        compose_all(*m);
        const std::vector<uint16_t> want = literal_frame(*m, r);
        const std::vector<uint16_t> got(&m->video.frame[0][0], &m->video.frame[0][0] + VIDEO_LINES * 512);
        ASSERT_EQ(got, want) << "round " << round << std::hex << " params " << r.x_start << " " << r.y_start << " "
                             << r.y_per_line << " " << r.x_per_pixel << " " << r.x_per_line << " " << r.y_per_pixel
                             << std::dec << " view " << m->view << " x0 " << m->x0;
    }
}

TEST(ComposeMerge, PrioritiesShadowAndIndexBits) {
    struct Case {
        uint16_t f;  // ysprite layer pixel
        uint16_t q;  // bsprite layer pixel
        uint16_t out;
    };
    const Case cases[] = {
        {T, T, 10},                    // background: row 10
        {T, 0xF123, 0x0923},           // any bsprite beats the background
        {T, 0xF12E, 0x200A},           // shadow value over the background
        {0x0005, T, 0x1005},
        {0x0205, T, 0x1005},           // ysprite bits 9-12 only set its priority
        {0x8005, T, 0x1205},           // bit 15 -> index bit 9
        {0x2005, T, 0x1405},           // bits 13, 14 -> index bits 10, 11
        {0x4005, T, 0x1805},
        {0xFFFD, T, 0x1FFD},
        // ysprite priority (F >> 8 | 1) & 0x1F against twice the bsprite priority.
        {0x0A05, 0x5123, 0x0923},      // 10 < 11
        {0x0A05, 0x6123, 0x1005},      // 12 < 11 fails
        {0x0B05, 0x5123, 0x0923},
        {0x0C05, 0x6123, 0x0923},      // 12 < 13
        {0x0C05, 0x7123, 0x1005},
        {0x2005, 0x0123, 0x0923},      // (0x20 | 1) & 0x1F = 1
        {0x2005, 0x1123, 0x1405},
        {0xFFFD, 0xF123, 0x0923},      // 30 < 31
        {0x0A05, 0x512E, 0x3005},      // a winning shadow keeps the ysprite index
        {0x0A05, 0x612E, 0x1005},      // a losing one leaves it unshadowed
        {0x0A05, 0x5FFE, 0x3005},
    };
    // Output column 20 of line 10 samples layer column 116 directly, or, with double steps
    // that run off the layer's left edge, column -23 reflected to 22.
    struct Mapping {
        RotationParams params;
        int column;
    };
    const Mapping mappings[] = {{{}, 96 + 20}, {{.x_per_pixel = 0x8000}, 22}};
    for (const Mapping& map : mappings) {
        for (const Case& c : cases) {
            auto m = blank_machine();
            set_rotation(*m, map.params);
            clear_layers(*m);
            m->video.ysprite[10][map.column] = c.f;
            m->video.bsprite[10][20] = c.q;
            compose_line(*m, 10);
            EXPECT_EQ(m->video.frame[10][20], c.out) << std::hex << "F " << c.f << " Q " << c.q << " column " << map.column;
            EXPECT_EQ(m->video.frame[10][21], 10);
        }
    }
}

TEST(ComposeMerge, BspriteWindowFollowsX0) {
    struct Case {
        int32_t view, x0;
        int first, last;  // output columns showing the bsprite layer
    };
    const Case cases[] = {
        {426, -53, 53, 372},
        {320, 100, 0, 219},
        {320, 0, 0, 319},
        {512, -96, 96, 415},
    };
    for (const Case& c : cases) {
        auto m = blank_machine();
        m->view = c.view;
        m->x0 = c.x0;
        clear_layers(*m);
        std::fill(&m->video.bsprite[30][0], &m->video.bsprite[30][0] + 512, uint16_t{0x1123});
        compose_line(*m, 30);
        for (int i = 0; i < c.view; ++i) {
            const uint16_t want = i >= c.first && i <= c.last ? 0x0923 : 30;
            ASSERT_EQ(m->video.frame[30][i], want) << "x0 " << c.x0 << " column " << i;
        }
    }
}

TEST(ComposeBounds, WritesOnlyTheFirstViewColumnsOfItsLine) {
    struct Case {
        int32_t view;
        int written;
    };
    const Case cases[] = {{600, 512}, {512, 512}, {100, 100}, {0, 0}, {-5, 0}, {INT32_MAX, 512}, {INT32_MIN, 0}};
    for (const Case& c : cases) {
        auto m = blank_machine();
        m->view = c.view;
        clear_layers(*m);
        std::fill(&m->video.frame[0][0], &m->video.frame[0][0] + VIDEO_LINES * 512, uint16_t{0xAAAA});
        compose_line(*m, 5);
        for (int y = 0; y < VIDEO_LINES; ++y) {
            for (int i = 0; i < 512; ++i) {
                const bool written = y == 5 && i < c.written;
                ASSERT_EQ(m->video.frame[y][i] != 0xAAAA, written) << "view " << c.view << " " << y << "," << i;
            }
        }
        // Lines outside the frame are ignored.
        compose_line(*m, -1);
        compose_line(*m, VIDEO_LINES);
        EXPECT_EQ(m->video.frame[0][0], 0xAAAA);
        EXPECT_EQ(m->video.frame[VIDEO_LINES - 1][511], 0xAAAA);
    }
}

TEST(ComposeBounds, ExtremeOffsetsStayInsideTheLayers) {
    for (int32_t x0 : {INT32_MIN, -1000, 1000, INT32_MAX}) {
        auto m = blank_machine();
        m->x0 = x0;
        clear_layers(*m);
        std::fill(&m->video.bsprite[0][0], &m->video.bsprite[0][0] + VIDEO_LINES * 512, uint16_t{0x1123});
        compose_all(*m);
        // No column of the view is over the bsprite window; only background rows remain.
        for (int y = 0; y < VIDEO_LINES; ++y) ASSERT_LT(m->video.frame[y][0], 0x200) << "x0 " << x0;
    }
}

}  // namespace
}  // namespace vornak
