// The bsprite pass: line range, pixel order and flip, transparency, both zooms, banks and
// address wrapping, checked pixel by pixel in the 224 x 512 layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "video_fixture.h"

namespace vornak {
namespace {

using namespace video_fixture;

constexpr uint16_t T = TRANSPARENT_PIXEL;

std::unique_ptr<Machine> bsprite_machine(std::vector<uint8_t> rom) {
    auto m = blank_machine();
    m->bsprite_rom = std::move(rom);
    return m;
}

void draw_one(Machine& m, const Bsprite& s) {
    write_bsprite(m, 0, s);
    end_bsprite_list(m, 1);
    render_bsprite_layer(m);
}

std::vector<uint16_t> layer_row(const Machine& m, int line) {
    return std::vector<uint16_t>(m.video.bsprite[line], m.video.bsprite[line] + 512);
}

// Expected row: 4-bit values from column x on, with priority and colour bits added; 0 and 15
// leave the column transparent but still take it.
std::vector<uint16_t> row_with(const std::vector<int>& values, int x, uint16_t high) {
    std::vector<uint16_t> row(512, T);
    for (int v : values) {
        if (x >= 0 && x < 512 && v != 0 && v != 15) row[x] = static_cast<uint16_t>(high | v);
        ++x;
    }
    return row;
}

TEST(BspritePixels, OrderFlipTransparencyAndRowEnd) {
    // Words 10-12 (normal order): 1 2 3 4 | 0 5 E 6 | 7 8 9 F, then a word never reached.
    // Flipped, word 12 is read first, then 11 and 10, each from its last nibble.
    std::vector<uint8_t> rom;
    put_bsprite_word(rom, 0, 9, 0xF00F);
    put_bsprite_word(rom, 0, 10, 0x1234);
    put_bsprite_word(rom, 0, 11, 0x05E6);
    put_bsprite_word(rom, 0, 12, 0x789F);
    put_bsprite_word(rom, 0, 13, 0xAAAA);
    struct Case {
        uint8_t flags;
        uint32_t address;  // the first row drawn is address + pitch
        std::vector<int> values;
    };
    const Case cases[] = {
        {0x00, 9, {1, 2, 3, 4, 0, 5, 14, 6, 7, 8, 9, 15}},
        // Flipped from word 12: F 9 8 7 | 6 E 5 0 | 4 3 2 1 | F 0 0 F (word 9 ends the row).
        {0x01, 11, {15, 9, 8, 7, 6, 14, 5, 0, 4, 3, 2, 1, 15, 0, 0, 15}},
    };
    for (const Case& c : cases) {
        auto m = bsprite_machine(rom);
        draw_one(*m, {.top = 7, .bottom = 8, .x = 30, .priority = 0xA, .flags = c.flags, .pitch = 1,
                      .address = c.address, .colour = 0x5C});
        EXPECT_EQ(layer_row(*m, 7), row_with(c.values, 30, 0xA5C0)) << "flags " << int{c.flags};
        EXPECT_EQ(layer_row(*m, 6), row_with({}, 0, 0));
        EXPECT_EQ(layer_row(*m, 8), row_with({}, 0, 0));
    }
}

TEST(BspriteLines, RangeOfLinesDrawn) {
    struct Case {
        uint32_t top, bottom;
        int first, last;  // lines drawn, or first > last for none
    };
    const Case cases[] = {
        {223, 255, 223, 223},  // the bottom line is capped at 224
        {10, 13, 10, 12},
        {0, 1, 0, 0},
        {224, 255, 1, 0},      // top at 224 or beyond: skipped
        {20, 20, 1, 0},        // top not below bottom: skipped
        {21, 20, 1, 0},
    };
    std::vector<uint8_t> rom;
    put_bsprite_word(rom, 0, 0, 0x333F);
    for (const Case& c : cases) {
        auto m = bsprite_machine(rom);
        draw_one(*m, {.top = c.top, .bottom = c.bottom, .x = 0});
        for (int line = 0; line < VIDEO_LINES; ++line) {
            const bool drawn = line >= c.first && line <= c.last;
            EXPECT_EQ(m->video.bsprite[line][0] != T, drawn) << "top " << c.top << " line " << line;
        }
    }
}

TEST(BspriteZoom, VerticalAccumulatorSkipsSourceRows) {
    struct Case {
        uint32_t v_zoom;
        int8_t pitch;
        uint32_t address;
        std::vector<uint32_t> rows;  // source word of lines 0-5
    };
    const Case cases[] = {
        {0, 1, 0, {1, 2, 3, 4, 5, 6}},
        {16, 1, 0, {1, 3, 4, 6, 7, 9}},     // V = 0x4000: every second step skips a row
        {24, 1, 0, {1, 3, 5, 7, 8, 10}},    // V = 0x6000
        {0, 2, 0, {2, 4, 6, 8, 10, 12}},
        {0, -1, 2, {1, 0, 0xFFFF, 0xFFFE, 0xFFFD, 0xFFFC}},  // 16-bit address wraps
    };
    // Source word w shows (w % 14) + 1 in its first pixel and ends the row.
    std::vector<uint8_t> rom(0x20000, 0);
    for (uint32_t w = 0; w < 0x10000; ++w) put_bsprite_word(rom, 0, w, ((w % 14) + 1) << 12 | 0xFFF);
    for (const Case& c : cases) {
        auto m = bsprite_machine(rom);
        draw_one(*m, {.top = 0, .bottom = 6, .x = 0, .pitch = c.pitch, .address = c.address, .v_zoom = c.v_zoom});
        for (int line = 0; line < 6; ++line) {
            EXPECT_EQ(m->video.bsprite[line][0], (c.rows[line] % 14) + 1)
                << "v_zoom " << c.v_zoom << " pitch " << int{c.pitch} << " line " << line;
        }
    }
}

TEST(BspriteZoom, HorizontalZoomDropsPixelsWithoutTakingColumns) {
    struct Case {
        uint32_t h_zoom;
        std::vector<int> values;  // emitted pixels, in order, from 1 2 3 ... 11 12
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {16, {1, 2, 3, 5, 6, 7, 9, 10, 11}},  // every fourth dropped
        {24, {1, 3, 5, 6, 8, 9, 11}},
        {31, {2, 4, 6, 8, 10, 12}},
    };
    std::vector<uint8_t> rom;
    put_bsprite_word(rom, 0, 0, 0x1234);
    put_bsprite_word(rom, 0, 1, 0x5678);
    put_bsprite_word(rom, 0, 2, 0x9ABC);
    put_bsprite_word(rom, 0, 3, 0xFFFF);
    for (const Case& c : cases) {
        auto m = bsprite_machine(rom);
        draw_one(*m, {.top = 0, .bottom = 1, .x = 100, .pitch = 0, .address = 0, .h_zoom = c.h_zoom});
        EXPECT_EQ(layer_row(*m, 0), row_with(c.values, 100, 0)) << "h_zoom " << c.h_zoom;
    }
}

// The row rule stepped literally onto `row`, one pixel at a time, from row address `m`.
void stepped_row(const std::vector<uint8_t>& rom, const Bsprite& s, uint16_t m, std::vector<uint16_t>& row) {
    const bool flipped = (s.flags & 1) != 0;
    const uint16_t high = static_cast<uint16_t>((s.priority & 0xF) << 12 | s.colour << 4);
    int x = s.x;
    uint32_t h = s.h_zoom * 4;
    for (int k = 0; k < 512; ++k) {
        const uint32_t offset = s.bank * 0x20000 + ((2u * m + (flipped ? -2u : 2u) * static_cast<uint32_t>(k)) & 0x1FFFE);
        const uint32_t b0 = offset < rom.size() ? rom[offset] : 0xFF, b1 = offset + 1 < rom.size() ? rom[offset + 1] : 0xFF;
        const uint32_t order[4] = {b0 >> 4, b0 & 0xF, b1 >> 4, b1 & 0xF};
        uint32_t last = 0;
        for (int i = 0; i < 4; ++i) {
            last = order[flipped ? 3 - i : i];
            h = (h & 0x3F) + s.h_zoom;
            if (h >= 64) continue;
            if (x >= 0 && x <= 511 && last != 0 && last != 15) row[x] = static_cast<uint16_t>(high | last);
            ++x;
        }
        if (last == 15 || x > 511) break;
    }
}

// Entries of many rows whose lengths differ from row to row, starting anywhere from left of
// the layer to right of it, zoomed and flipped, drawn over each other.
TEST(BspriteRows, RowsOfOverlappingEntriesMatchTheSteppedRule) {
    std::mt19937 rng(99);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int round = 0; round < 300; ++round) {
        // Random pixels; about one word in eight ends its row. Odd rounds fill a whole bank,
        // which is read without checking for the end of the image.
        std::vector<uint8_t> rom(round % 2 ? 0x20000 : 0x800);
        for (auto& b : rom) b = static_cast<uint8_t>(rng());
        for (size_t w = 0; w < rom.size() / 2; ++w) {
            if (below(8) == 0) rom[2 * w + below(2)] |= 0xF;
        }
        auto m = bsprite_machine(rom);
        std::vector<Bsprite> entries;
        for (uint32_t n = 0; n < 3; ++n) {
            const uint32_t top = below(8);
            entries.push_back({.top = top, .bottom = top + 1 + below(8), .x = static_cast<int32_t>(below(512)) - 189,
                               .priority = below(16), .flags = static_cast<uint8_t>(below(2)),
                               .pitch = static_cast<int8_t>(static_cast<int32_t>(below(64)) - 32), .address = below(0x400),
                               .colour = static_cast<uint8_t>(below(256)), .h_zoom = below(32)});
            write_bsprite(*m, n, entries.back());
        }
        end_bsprite_list(*m, 3);
        render_bsprite_layer(*m);
        std::vector<std::vector<uint16_t>> want(16, std::vector<uint16_t>(512, T));
        for (const Bsprite& s : entries) {
            uint16_t address = static_cast<uint16_t>(s.address);
            for (uint32_t line = s.top; line < s.bottom; ++line) {
                address = static_cast<uint16_t>(address + s.pitch);  // no vertical zoom: one pitch per line
                stepped_row(rom, s, address, want[line]);
            }
        }
        for (int line = 0; line < 16; ++line)
            ASSERT_EQ(layer_row(*m, line), want[line]) << "round " << round << " line " << line;
    }
}

TEST(BspriteRom, BanksAndTheSeventeenBitOffset) {
    // Flipped from word 0 of bank 2, the second word read is the last word of the bank.
    std::vector<uint8_t> rom(0x80000, 0);
    put_bsprite_word(rom, 2, 0, 0x0021);
    put_bsprite_word(rom, 2, 0xFFFF, 0xF043);
    put_bsprite_word(rom, 1, 0xFFFF, 0xF055);  // the word before bank 2 must not be read
    auto m = bsprite_machine(rom);
    draw_one(*m, {.top = 0, .bottom = 1, .x = 0, .flags = 0x01, .pitch = 0, .address = 0, .bank = 2});
    EXPECT_EQ(layer_row(*m, 0), row_with({1, 2, 0, 0, 3, 4, 0, 15}, 0, 0));
}

TEST(BspriteRom, ShortImageReadsAsTransparentEnd) {
    std::vector<uint8_t> rom;
    put_bsprite_word(rom, 0, 0, 0x1234);
    auto m = bsprite_machine(rom);
    draw_one(*m, {.top = 0, .bottom = 1, .x = 0, .bank = 3});
    EXPECT_EQ(layer_row(*m, 0), row_with({}, 0, 0));
}

TEST(BspriteColumns, ColumnsOutsideTheLayerAreNotWritten) {
    std::vector<uint8_t> rom;
    for (uint32_t w = 0; w < 127; ++w) put_bsprite_word(rom, 0, w, 0x7777);
    put_bsprite_word(rom, 0, 127, 0x777F);
    for (int x : {-189, 322}) {  // the smallest and largest first columns
        auto m = bsprite_machine(rom);
        draw_one(*m, {.top = 5, .bottom = 6, .x = x});
        std::vector<int> values(511, 7);
        values.push_back(15);
        EXPECT_EQ(layer_row(*m, 5), row_with(values, x, 0)) << "x " << x;
        EXPECT_EQ(layer_row(*m, 4), row_with({}, 0, 0));
        EXPECT_EQ(layer_row(*m, 6), row_with({}, 0, 0));
    }
}

TEST(BspriteList, EndHiddenAndLaterEntriesOnTop) {
    std::vector<uint8_t> rom;
    put_bsprite_word(rom, 0, 1, 0x1FFF);
    put_bsprite_word(rom, 0, 2, 0x2FFF);
    put_bsprite_word(rom, 0, 3, 0x3FFF);
    auto m = bsprite_machine(rom);
    write_bsprite(*m, 0, {.top = 0, .bottom = 1, .x = 0, .pitch = 1, .address = 0});
    write_bsprite(*m, 1, {.top = 0, .bottom = 1, .x = 0, .flags = 0x40, .pitch = 1, .address = 2});
    write_bsprite(*m, 2, {.top = 0, .bottom = 2, .x = 0, .pitch = 1, .address = 1});
    write_bsprite(*m, 3, {.top = 3, .bottom = 4, .x = 0, .flags = 0x80, .pitch = 1, .address = 0});
    render_bsprite_layer(*m);
    EXPECT_EQ(m->video.bsprite[0][0], 2);  // entry 2 over entry 0; entry 1 hidden
    EXPECT_EQ(m->video.bsprite[1][0], 3);
    EXPECT_EQ(m->video.bsprite[3][0], T);  // entry 3 ends the list

    // A list without an end stops after 256 entries, all of which draw.
    auto full = bsprite_machine(rom);
    for (uint32_t i = 0; i < 256; ++i)
        write_bsprite(*full, i, {.top = i % 224, .bottom = i % 224 + 1, .x = 0, .pitch = 1, .address = 0});
    render_bsprite_layer(*full);
    for (int line = 0; line < VIDEO_LINES; ++line) EXPECT_EQ(full->video.bsprite[line][0], 1) << line;
}

TEST(BspriteLayer, ClearedEveryFrameAndLeftEmptyWithoutRom) {
    auto m = bsprite_machine({});
    std::fill(&m->video.bsprite[0][0], &m->video.bsprite[0][0] + VIDEO_LINES * 512, uint16_t{0x1234});
    write_bsprite(*m, 0, {.top = 0, .bottom = 224, .x = 0});
    render_bsprite_layer(*m);
    EXPECT_EQ(m->video.bsprite[0][0], T);
    EXPECT_EQ(m->video.bsprite[223][511], T);
}

}  // namespace
}  // namespace vornak
