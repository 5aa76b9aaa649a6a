// The loop's pure arithmetic: view geometry, present rates, deadlines, blend weights and the
// palette conversion with and without blending.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/play/frontend.h"

namespace vornak {
namespace {

TEST(FrontendView, WidthAndOriginPerAspect) {
    struct Case {
        int32_t aspect, view, x0;
    };
    const Case cases[] = {{0, 320, 0},    {1, 426, -53}, {2, 512, -96}, {3, 448, -64},
                          {4, 473, -76},  {5, 498, -89}, {6, 426, -53}, {-1, 426, -53}};
    for (const Case& c : cases) {
        EXPECT_EQ(view_width_for_aspect(c.aspect), c.view) << c.aspect;
        EXPECT_EQ(view_x0(view_width_for_aspect(c.aspect)), c.x0) << c.aspect;
    }
}

TEST(FrontendView, WindowFitsTheUsableAreaInTheScaledShape) {
    struct Case {
        const char* name;
        int32_t view, scale;
        SDL_Rect usable;
        WindowPlace place;
        WindowFrame frame = {};
    };
    const Case cases[] = {
        {"18:9 at scale 3 on a 1280-pixel display", 448, 3, {0, 0, 1280, 984}, {0, 172, 1280, 640}},
        {"fits: centred", 426, 2, {0, 0, 1920, 1040}, {534, 296, 852, 448}},
        {"exactly fits", 512, 2, {0, 0, 1024, 448}, {0, 0, 1024, 448}},
        {"a second display below a top task bar", 320, 3, {1920, 40, 1280, 680}, {2080, 44, 960, 672}},
        {"too tall: the height sets the size", 320, 5, {0, 0, 1920, 1040}, {217, 0, 1485, 1040}},
        {"too wide and too tall", 498, 5, {0, 0, 800, 600}, {0, 120, 800, 359}},
        {"with a title bar and borders", 448, 3, {0, 0, 1280, 984}, {8, 187, 1264, 632}, {30, 8, 8, 8}},
        {"fits with its frame", 426, 2, {0, 0, 1920, 1040}, {534, 307, 852, 448}, {30, 8, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlace place = fit_window(c.view, c.scale, c.usable, c.frame);
        EXPECT_EQ(place.x, c.place.x);
        EXPECT_EQ(place.y, c.place.y);
        EXPECT_EQ(place.width, c.place.width);
        EXPECT_EQ(place.height, c.place.height);
    }
}

TEST(FrontendPacing, PresentRate) {
    struct Case {
        bool menu_open;
        uint16_t mode;
        int32_t frame_rate, rate;
    };
    const Case cases[] = {
        {false, 5, 120, 60}, {false, 20, 120, 120}, {false, 21, 144, 144}, {false, 22, 144, 60},
        {true, 5, 144, 144}, {true, 5, 0, 1},       {false, 20, 60, 60},   {false, 19, 120, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(present_rate(c.menu_open, c.mode, c.frame_rate), c.rate) << c.mode << " " << c.frame_rate;
    }
}

TEST(FrontendPacing, LatePresentDoesNotBurst) {
    // On time: the next deadline is one period after this one.
    EXPECT_EQ(next_present_after(1000, 100, 1010), 1100u);
    // Late by several periods: one period from the present, not a run of past deadlines.
    EXPECT_EQ(next_present_after(1000, 100, 1450), 1550u);
    EXPECT_EQ(next_present_after(1000, 100, 1100), 1200u);
}

TEST(FrontendPacing, CatchUpIsCappedAtFourFrames) {
    EXPECT_DOUBLE_EQ(add_elapsed(0.0, 1.0), MAX_CATCH_UP);
    EXPECT_DOUBLE_EQ(add_elapsed(FRAME_SECONDS, 0.001), FRAME_SECONDS + 0.001);
    // The capped amount yields exactly four whole frames.
    double accumulator = add_elapsed(FRAME_SECONDS, 5.0);
    int frames = 0;
    while (accumulator >= FRAME_SECONDS) {
        accumulator -= FRAME_SECONDS;
        ++frames;
    }
    EXPECT_EQ(frames, 4);
}

TEST(FrontendBlend, Weight) {
    struct Case {
        bool menu_open;
        int32_t frame_rate;
        double since_frame;
        int32_t frames, weight;
    };
    const Case cases[] = {
        {false, 60, 0.001, 100, 256},        // 60 Hz never blends
        {true, 144, 0.001, 100, 256},        // nor does the open menu
        {false, 120, 0.001, 1, 256},         // nor the first frames after a start or reset
        {false, 120, 0.5 / 60.0, 100, 128},  // half-way between frames
        {false, 144, 0.25 / 60.0, 2, 64},
        {false, 120, 2.0 / 60.0, 100, 256},  // late: the newest frame alone
        {false, 120, 0.0, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blend_weight(c.menu_open, c.frame_rate, c.since_frame, c.frames), c.weight)
            << c.frame_rate << " " << c.since_frame;
    }
}

TEST(FrontendBlend, StatisticsBand) {
    const std::pair<int32_t, bool> cases[] = {{0, false}, {15, false}, {16, true}, {128, true},
                                              {240, true}, {241, false}, {256, false}};
    for (const auto& [weight, counted] : cases) EXPECT_EQ(counts_as_blended(weight), counted) << weight;
}

TEST(FrontendPalette, WordToArgb) {
    const std::pair<uint16_t, uint32_t> cases[] = {
        {0x0000, 0xFF000000}, {0x7FFF, 0xFFFFFFFF}, {0x000F, 0xFFF60000}, {0x100F, 0xFFFF0000},
        {0x00F0, 0xFF00F600}, {0x4F00, 0xFF0000FF}, {0x0001, 0xFF100000}, {0x8000, 0xFF000000},
    };
    for (const auto& [word, argb] : cases) EXPECT_EQ(palette_argb(word), argb) << std::hex << word;
}

struct Frames {
    uint16_t now[VIDEO_LINES][VIDEO_PITCH] = {};
    uint16_t before[VIDEO_LINES][VIDEO_PITCH] = {};
    uint16_t palette[0x4000] = {};
};

TEST(FrontendPalette, ConversionBlendsThroughTheCurrentPalette) {
    auto f = std::make_unique<Frames>();
    f->palette[1] = 0x7FFF;  // white
    f->palette[2] = 0x0000;  // black
    f->palette[3] = 0x100F;  // full red
    for (int y = 0; y < VIDEO_LINES; ++y) {
        for (int x = 0; x < VIDEO_PITCH; ++x) {
            f->now[y][x] = 1;
            f->before[y][x] = 2;
        }
    }
    f->now[10][5] = 0x4003;  // bits above the palette index are ignored
    const int32_t view = 320;
    std::vector<uint32_t> out(static_cast<size_t>(view) * VIDEO_LINES + 1, 0xDEADBEEF);

    convert_frame(f->now, f->before, f->palette, view, 256, out.data());
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[10 * view + 5], 0xFFFF0000u);
    EXPECT_EQ(out[223 * view + 319], 0xFFFFFFFFu);
    EXPECT_EQ(out[static_cast<size_t>(view) * VIDEO_LINES], 0xDEADBEEFu) << "wrote past view x 224";

    convert_frame(f->now, f->before, f->palette, view, 128, out.data());
    EXPECT_EQ(out[0], 0xFF7F7F7Fu);
    EXPECT_EQ(out[10 * view + 5], 0xFF7F0000u);

    convert_frame(f->now, f->before, f->palette, view, 0, out.data());
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[static_cast<size_t>(view) * VIDEO_LINES], 0xDEADBEEFu);
}

// A blend over a coloured previous frame: each channel is (current x w + previous x (256 - w)) >> 8,
// so a blend that drops the previous frame or weights it by 255 - w shows in the red channel.
TEST(FrontendPalette, ConversionBlendsWithAColouredPreviousFrame) {
    auto f = std::make_unique<Frames>();
    f->palette[1] = 0x7FFF;  // white
    f->palette[3] = 0x100F;  // full red
    struct Case {
        uint16_t now, before;
        int32_t weight;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 3, 0, 0xFFFF0000u},   {1, 3, 1, 0xFFFF0000u},   {1, 3, 64, 0xFFFF3F3Fu},
        {1, 3, 128, 0xFFFF7F7Fu}, {1, 3, 255, 0xFFFFFEFEu}, {3, 1, 64, 0xFFFFBFBFu},
        {3, 1, 192, 0xFFFF3F3Fu},
    };
    const int32_t view = 320;
    std::vector<uint32_t> out(static_cast<size_t>(view) * VIDEO_LINES);
    for (const Case& c : cases) {
        f->now[7][9] = c.now;
        f->before[7][9] = c.before;
        convert_frame(f->now, f->before, f->palette, view, c.weight, out.data());
        EXPECT_EQ(out[7 * view + 9], c.expected) << "now " << c.now << ", before " << c.before << ", w " << c.weight;
    }
}

TEST(FrontendPalette, ConversionUsesViewAsPitch) {
    auto f = std::make_unique<Frames>();
    f->palette[1] = 0x7FFF;
    f->now[1][0] = 1;    // first pixel of row 1
    f->now[0][497] = 1;  // last column of a 498 view
    f->now[0][498] = 1;  // outside it
    const int32_t view = 498;
    std::vector<uint32_t> out(static_cast<size_t>(view) * VIDEO_LINES);
    convert_frame(f->now, f->before, f->palette, view, 256, out.data());
    EXPECT_EQ(out[view], 0xFFFFFFFFu);
    EXPECT_EQ(out[497], 0xFFFFFFFFu);
    EXPECT_EQ(out[view + 1], 0xFF000000u);
}

TEST(FrontendStartup, VideoRetryDrivers) {
    EXPECT_EQ(video_retry_drivers(":0", "wayland-0"), (std::vector<std::string>{"x11", "wayland"}));
    EXPECT_EQ(video_retry_drivers(nullptr, "wayland-0"), (std::vector<std::string>{"wayland"}));
    EXPECT_EQ(video_retry_drivers(":0", nullptr), (std::vector<std::string>{"x11"}));
    EXPECT_TRUE(video_retry_drivers(nullptr, nullptr).empty());
}

}  // namespace
}  // namespace vornak
