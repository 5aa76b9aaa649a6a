// Whole frames: both sprite passes and the composition together, checked at hand-worked
// pixels, and a rotated scene written as a PPM picture for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/test_folder.h"
#include "video_fixture.h"

namespace vornak {
namespace {

using namespace video_fixture;

constexpr uint32_t TABLE = 0x400;

// Graphics for the scenes: ysprite word w holds a ramp of 15 pixels from w % 15 and ends its
// row; bsprite words v * 16 to v * 16 + 7 are solid runs of v, ended by a word of 15s.
void build_scene_roms(Machine& m) {
    m.ysprite_rom.assign(0x1000, 0);
    for (uint32_t w = 0; w < 0x200; ++w) {
        uint64_t word = 0;
        for (uint32_t k = 0; k < 15; ++k) word = word << 4 | ((w + k) % 15);
        put64(m.ysprite_rom, w * 8, word << 4 | 0xF);
    }
    m.bsprite_rom.assign(0x1000, 0);
    for (uint32_t v = 1; v < 15; ++v) {
        for (uint32_t w = 0; w < 8; ++w) put_bsprite_word(m.bsprite_rom, 0, v * 16 + w, v * 0x1111);
        put_bsprite_word(m.bsprite_rom, 0, v * 16 + 8, 0xFFFF);
    }
    std::array<uint16_t, 16> colours{};
    for (int p = 0; p < 16; ++p) colours[p] = static_cast<uint16_t>(0x40 + 16 * p);
    set_colour_table(m, TABLE, colours);
}

std::vector<uint8_t> video_rams(const Machine& m) {
    std::vector<uint8_t> bytes(m.ysprite_ram, m.ysprite_ram + sizeof(m.ysprite_ram));
    bytes.insert(bytes.end(), m.bsprite_ram, m.bsprite_ram + sizeof(m.bsprite_ram));
    bytes.insert(bytes.end(), m.rotation_ram, m.rotation_ram + sizeof(m.rotation_ram));
    return bytes;
}

TEST(VideoFrame, SpritesReachTheFrameThroughAllPasses) {
    auto m = blank_machine();
    build_scene_roms(*m);
    open_clip(*m);
    // A ysprite row at layer (50, 106) lands at output (50, 10) through the identity mapping.
    write_ysprite(*m, 0, {.x = 106, .y = 50, .address = 0, .high = 0x06, .next = 1});
    end_ysprite_list(*m, 1);
    // Solid 3s from column 15, and the shadow value 14 from column 22, on line 50 only.
    write_bsprite(*m, 0, {.top = 50, .bottom = 51, .x = 15, .priority = 1, .pitch = 16, .address = 32,
                          .colour = 0x21});
    write_bsprite(*m, 1, {.top = 50, .bottom = 51, .x = 22, .priority = 0, .pitch = 16, .address = 208});
    end_bsprite_list(*m, 2);
    const std::vector<uint8_t> rams_before = video_rams(*m);
    render_video_frame(*m);
    EXPECT_EQ(video_rams(*m), rams_before);  // the renderer only reads the RAMs

    // ysprite pixel k of word 0 has value k (k < 15), colour 0x40 + 16k, upper bits 0x06 << 9:
    // F = 0x0C00 | colour, so P = 0x0D and bsprite priority 1 (2 < 13) wins.
    EXPECT_EQ(m->video.frame[50][9], 50);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m->video.frame[50][10 + k], 0x1000 | (0x40 + 16 * k)) << k;
    for (int x = 15; x < 22; ++x) EXPECT_EQ(m->video.frame[50][x], 0x0800 | 0x213) << x;
    // The shadow sprite darkens the ysprite pixels under it (0x2000 added) for its 32 columns.
    for (int x = 22; x < 26; ++x) EXPECT_EQ(m->video.frame[50][x], 0x3000 | (0x40 + 16 * (x - 10))) << x;
    EXPECT_EQ(m->video.frame[50][26], 0x2000 | 50);  // past the ysprite: a shadowed background row
    EXPECT_EQ(m->video.frame[50][53], 0x2000 | 50);
    EXPECT_EQ(m->video.frame[50][54], 50);
    EXPECT_EQ(m->video.frame[49][15], 49);
    EXPECT_EQ(m->video.frame[51][15], 51);
}

uint8_t channel8(uint32_t c5) { return static_cast<uint8_t>((c5 * 2156535) >> 18); }

bool write_ppm(const Machine& m, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << m.view << " " << VIDEO_LINES << "\n255\n";
    for (int y = 0; y < VIDEO_LINES; ++y) {
        for (int i = 0; i < m.view; ++i) {
            const uint16_t p = m.palette_ram[m.video.frame[y][i] & 0x3FFF];
            const char rgb[3] = {static_cast<char>(channel8((p & 15) * 2 + (p >> 12 & 1))),
                                 static_cast<char>(channel8((p >> 3 & 0x1E) | (p >> 13 & 1))),
                                 static_cast<char>(channel8((p >> 7 & 0x1E) | (p >> 14 & 1)))};
            out.write(rgb, 3);
        }
    }
    return static_cast<bool>(out);
}

TEST(VideoFrame, RotatedScenePicture) {
    auto m = blank_machine();
    m->view = 426;
    m->x0 = -53;
    m->wide = 1;
    build_scene_roms(*m);
    open_clip(*m);
    // Palette: background rows a blue ramp, ysprite colours a warm ramp, bsprite colours by
    // their colour bits; shadow entries are the same colours at half brightness.
    for (uint32_t i = 0; i < 0x2000; ++i) {
        uint32_t r, g, b;
        if (i < 0x200) r = 2, g = 4 + i / 64, b = 8 + i / 74;
        else if (i >= 0x1000) r = 15, g = (i >> 4) & 15, b = 2;
        else r = (i >> 4) & 15, g = 15 - ((i >> 4) & 15), b = (i & 15);
        m->palette_ram[i] = static_cast<uint16_t>(r | g << 4 | b << 8);
        m->palette_ram[i + 0x2000] = static_cast<uint16_t>(r / 2 | (g / 2) << 4 | (b / 2) << 8);
    }
    // A grid of ysprites at several zooms and flips.
    uint32_t n = 0;
    const uint32_t zooms[] = {128, 256, 384, 512, 768, 1024};
    for (int gy = 0; gy < 4; ++gy) {
        for (int gx = 0; gx < 6; ++gx, ++n) {
            write_ysprite(*m, n, {.x = 40 + gx * 75, .y = 80 + gy * 90, .address = n % 16, .height = 60,
                                  .down = true, .forward = (gy & 1) == 0, .right = (gx & 1) == 0,
                                  .zoom = zooms[gx], .high = static_cast<uint8_t>(gy << 2), .pitch = 1,
                                  .next = n + 1});
        }
    }
    end_ysprite_list(*m, n);
    // bsprites: boxes at rising priorities and a shadow band of priority 0, which shades
    // everything under it.
    for (uint32_t b = 0; b < 6; ++b) {
        write_bsprite(*m, b, {.top = 20 + b * 30, .bottom = 60 + b * 30, .x = 10 + static_cast<int>(b) * 50,
                              .priority = b * 3, .pitch = 0, .address = (b + 1) * 16 - 1,
                              .colour = static_cast<uint8_t>(0x10 * b + 3)});
    }
    for (uint32_t k = 0; k < 10; ++k)
        write_bsprite(*m, 6 + k, {.top = 150, .bottom = 180, .x = 32 * static_cast<int>(k), .pitch = 0,
                                  .address = 14 * 16 - 1});
    end_bsprite_list(*m, 16);
    // 20 degrees of rotation at unit scale.
    const double angle = 20.0 * 3.14159265358979 / 180.0;
    const int32_t c = static_cast<int32_t>(std::lround(std::cos(angle) * 0x4000));
    const int32_t s = static_cast<int32_t>(std::lround(std::sin(angle) * 0x4000));
    set_rotation(*m, {.x_start = fixed(40), .y_start = fixed(60), .y_per_line = static_cast<uint32_t>(c),
                      .x_per_pixel = static_cast<uint32_t>(c), .x_per_line = static_cast<uint32_t>(-s),
                      .y_per_pixel = static_cast<uint32_t>(s)});
    render_video_frame(*m);

    // Every kind of frame value appears somewhere.
    bool background = false, ysprite = false, bsprite = false, shadow = false;
    for (int y = 0; y < VIDEO_LINES; ++y) {
        for (int i = 0; i < m->view; ++i) {
            const uint16_t v = m->video.frame[y][i];
            background |= (v & 0x1FFF) < 0x200;
            bsprite |= (v & 0x1800) == 0x0800;
            ysprite |= (v & 0x1000) != 0;
            shadow |= (v & 0x2000) != 0;
        }
    }
    EXPECT_TRUE(background);
    EXPECT_TRUE(ysprite);
    EXPECT_TRUE(bsprite);
    EXPECT_TRUE(shadow);

    const std::string path = (test::process_folder() / "video_scene.ppm").string();
    ASSERT_TRUE(write_ppm(*m, path)) << path;
    RecordProperty("picture", path);
}

}  // namespace
}  // namespace vornak
