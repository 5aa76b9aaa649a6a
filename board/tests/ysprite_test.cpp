// The ysprite pass: zoom, read order, directions, clip rows, list walking and colour words,
// each checked pixel by pixel in the 512 x 512 layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "video_fixture.h"

namespace vornak {
namespace {

using namespace video_fixture;

constexpr uint16_t T = TRANSPARENT_PIXEL;
constexpr uint32_t TABLE = 0x400;

// Colour word of 4-bit pixel p: 0x20 + p, so every layer value names its source pixel.
constexpr std::array<uint16_t, 16> PIXEL_COLOURS = [] {
    std::array<uint16_t, 16> colours{};
    for (int p = 0; p < 16; ++p) colours[p] = static_cast<uint16_t>(0x20 + p);
    return colours;
}();

// A machine with `rom` whose colour table TABLE holds PIXEL_COLOURS, every clip window open.
std::unique_ptr<Machine> ysprite_machine(std::vector<uint8_t> rom) {
    auto m = blank_machine();
    m->ysprite_rom = std::move(rom);
    set_colour_table(*m, TABLE, PIXEL_COLOURS);
    open_clip(*m);
    return m;
}

// One entry as the whole list.
void draw_one(Machine& m, Ysprite s) {
    s.next = 1;
    write_ysprite(m, 0, s);
    end_ysprite_list(m, 1);
    render_ysprite_layer(m);
}

// The expected layer row for a run of source pixels starting at column x, stepping dx.
std::vector<uint16_t> row_with(const std::vector<int>& pixels, int x, int dx) {
    std::vector<uint16_t> row(512, T);
    for (int p : pixels) {
        if (x >= 0 && x < 512) row[x] = static_cast<uint16_t>(0x20 + p);
        x += dx;
    }
    return row;
}

std::vector<uint16_t> layer_row(const Machine& m, int r) {
    return std::vector<uint16_t>(m.video.ysprite[r], m.video.ysprite[r] + 512);
}

std::vector<int> repeat(int pixel, int count) { return std::vector<int>(count, pixel); }

TEST(YspriteZoom, HorizontalStepForEveryZoomFactor) {
    struct Case {
        uint32_t zoom;
        std::vector<int> pixels;  // source pixel shown in each successive column
    };
    const std::vector<Case> cases = {
        {512, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {256, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
               15, 15}},
        // 4/3 enlargement: the repeat count runs 2, 1, 1.
        {384, {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14, 15, 15}},
        {1024, {0, 2, 4, 6, 8, 10, 12, 14}},
        // A dropped pixel still moves the step on, so reductions keep drawing.
        {768, {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15}},
        {2047, {0, 3, 7, 11, 15}},
        // Zoom 0 counts as 1: the first pixel alone covers the rest of the line.
        {0, repeat(0, 512 - 16)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rom;
        put64(rom, 0, 0x0123456789ABCDEFull);
        auto m = ysprite_machine(rom);
        draw_one(*m, {.x = 16, .y = 10, .zoom = c.zoom});
        EXPECT_EQ(layer_row(*m, 10), row_with(c.pixels, 16, 1)) << "zoom " << c.zoom;
        EXPECT_EQ(layer_row(*m, 11), row_with({}, 0, 1)) << "zoom " << c.zoom;
    }
}

TEST(YspriteZoom, VerticalStepAndRowPitch) {
    struct Case {
        bool down;
        uint32_t zoom;
        int8_t pitch;
        uint32_t address;
        std::vector<uint32_t> source_rows;  // source word shown on lines 0, 1, 2, 3
    };
    const std::vector<Case> cases = {
        {true, 512, 1, 2, {2, 3, 4, 5}},
        {false, 512, 1, 2, {2, 3, 4, 5}},
        {true, 256, 1, 2, {2, 2, 3, 3}},
        {true, 1024, 1, 2, {2, 4, 6, 8}},
        {true, 768, 1, 2, {2, 3, 5, 6}},
        {true, 512, 3, 2, {2, 5, 8, 11}},
        // The row address is 16 bits and wraps below 0.
        {true, 512, -1, 1, {1, 0, 0xFFFF, 0xFFFE}},
    };
    // Source word w shows pixel (w & 15) in its first column and ends the row.
    std::vector<uint8_t> rom(0x80000, 0);
    for (uint32_t w = 0; w < 0x10000; ++w) put64(rom, w * 8, uint64_t{w & 0xF} << 60 | 0xF);
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        const int y = 100;
        draw_one(*m, {.x = 40, .y = y, .address = c.address, .height = 4, .down = c.down, .zoom = c.zoom,
                      .pitch = c.pitch});
        const int dy = c.down ? 1 : -1;
        for (int line = 0; line < 4; ++line) {
            EXPECT_EQ(m->video.ysprite[y + dy * line][40], 0x20 + (c.source_rows[line] & 0xF))
                << "zoom " << c.zoom << " pitch " << int{c.pitch} << " line " << line;
        }
        EXPECT_EQ(m->video.ysprite[y - dy][40], T);
        EXPECT_EQ(m->video.ysprite[y + 4 * dy][40], T);
    }
}

// The row rule stepped literally, one source pixel at a time: a pixel with s <= 511 repeats
// until s >= 512, and every pixel, drawn or dropped, then takes 512 off s.
std::vector<uint16_t> stepped_row(const std::vector<uint8_t>& rom, const Ysprite& s_, int left, int right,
                                  const std::array<uint16_t, 16>& colours) {
    std::vector<uint16_t> row(512, T);
    const uint32_t zoom = s_.zoom == 0 ? 1 : s_.zoom;
    const int dx = s_.right ? 1 : -1;
    int x = s_.x;
    uint32_t s = 0;
    uint16_t w = static_cast<uint16_t>(s_.address);
    for (int n = 0; n < 4096; ++n) {
        if (dx > 0 ? x > right : x < left) break;
        uint64_t word = 0;
        for (uint32_t b = 0; b < 8; ++b) {
            const uint32_t at = s_.bank * 0x80000 + w * 8u + b;
            word = word << 8 | (at < rom.size() ? rom[at] : 0xFF);
        }
        uint32_t p = 0;
        for (int k = 0; k < 16; ++k) {
            p = static_cast<uint32_t>(word >> (s_.forward ? 60 - 4 * k : 4 * k)) & 0xF;
            if (s <= 511) {
                do {
                    if (x >= left && x <= right && colours[p] <= 509)
                        row[x] = static_cast<uint16_t>((s_.high << 9 | colours[p]) & 0xFFFF);
                    x += dx;
                    s += zoom;
                } while (s < 512);
            }
            s -= 512;
        }
        if (p == 15) break;
        w = static_cast<uint16_t>(s_.forward ? w + 1 : w - 1);
    }
    return row;
}

TEST(YspriteZoom, RowsMatchTheSteppedRuleForRandomEntries) {
    std::mt19937 rng(2024);
    std::array<uint16_t, 16> colours = PIXEL_COLOURS;
    colours[5] = 510;  // one transparent pixel value
    for (int round = 0; round < 2000; ++round) {
        // Short random rows: 15 ends a row only where it lands on a word's last pixel.
        std::vector<uint8_t> rom(64 * 8);
        for (auto& b : rom) b = static_cast<uint8_t>(rng());
        auto m = ysprite_machine(rom);
        set_colour_table(*m, TABLE, colours);
        const int left = static_cast<int>(rng() % 300), right = left + static_cast<int>(rng() % 300);
        set_clip(*m, 40, left, right);
        const uint32_t zooms[] = {0, 1, 7, 100, 256, 300, 511, 512, 513, 700, 1024, 1500, 2047};
        Ysprite s{.x = static_cast<int>(rng() % 1200) - 300, .y = 40, .address = static_cast<uint32_t>(rng() % 64),
                  .forward = (rng() & 1) != 0, .right = (rng() & 1) != 0,
                  .zoom = (round & 1) ? zooms[rng() % 13] : static_cast<uint32_t>(rng() % 2048), .high = static_cast<uint8_t>(rng())};
        draw_one(*m, s);
        ASSERT_EQ(layer_row(*m, 40), stepped_row(rom, s, left, std::min(right, 511), colours))
            << "round " << round << " zoom " << s.zoom << " x " << s.x << " forward " << s.forward << " right "
            << s.right << " clip " << left << ".." << right;
    }
}

// Rows of one entry under clip windows that change from row pair to row pair, some of them
// drawing nothing: every row keeps to its own window.
TEST(YspriteClip, EachRowOfAnEntryTakesItsOwnWindow) {
    std::mt19937 rng(77);
    std::vector<uint8_t> rom(256 * 8);
    for (auto& b : rom) b = static_cast<uint8_t>(rng());
    constexpr int TOP = 60, HEIGHT = 12;
    for (int round = 0; round < 200; ++round) {
        auto m = ysprite_machine(rom);
        std::vector<std::pair<int, int>> windows;  // per row pair; left > right draws nothing
        for (int pair = 0; pair < HEIGHT / 2; ++pair) {
            const int left = static_cast<int>(rng() % 400);
            const int right = rng() % 4 == 0 ? left - 1 : left + static_cast<int>(rng() % 300);
            // Half the pairs repeat the window above them.
            windows.push_back(pair > 0 && rng() % 2 ? windows.back() : std::make_pair(left, right));
            set_clip(*m, TOP + 2 * pair, windows.back().first, windows.back().second);
        }
        const Ysprite s{.x = static_cast<int>(rng() % 700) - 100, .y = TOP, .address = static_cast<uint32_t>(rng() % 128),
                        .height = HEIGHT, .forward = (rng() & 1) != 0, .right = (rng() & 1) != 0,
                        .zoom = 1 + static_cast<uint32_t>(rng() % 2047)};
        draw_one(*m, s);
        // The source row of each line, stepped as the board does.
        uint32_t acc = 0;
        Ysprite row = s;
        for (int line = 0; line < HEIGHT; ++line) {
            const auto [left, right] = windows[line / 2];
            const std::vector<uint16_t> want = left <= right
                                                   ? stepped_row(rom, row, left, std::min(right, 511), PIXEL_COLOURS)
                                                   : std::vector<uint16_t>(512, T);
            ASSERT_EQ(layer_row(*m, TOP + line), want) << "round " << round << " line " << line;
            acc += s.zoom;
            row.address = (row.address + (acc >> 9)) & 0xFFFF;
            acc &= 0x1FF;
        }
    }
}

TEST(YspriteRows, ReadOrderAndDirection) {
    // Word 5 leads into word 6 when read forward and into word 4 when read backward; each
    // row ends after the word whose last pixel in read order is 15.
    std::vector<uint8_t> rom;
    put64(rom, 4 * 8, 0xF000000000000003ull);
    put64(rom, 5 * 8, 0x0123456789ABCDE1ull);
    put64(rom, 6 * 8, 0x200000000000000Full);
    put64(rom, 7 * 8, 0x7777777777777777ull);  // never reached
    put64(rom, 3 * 8, 0x7777777777777777ull);

    std::vector<int> forward = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1, 2};
    forward.insert(forward.end(), 14, 0);
    forward.push_back(15);
    std::vector<int> backward = {1, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 3};
    backward.insert(backward.end(), 14, 0);
    backward.push_back(15);

    struct Case {
        bool forward, right;
        const std::vector<int>& pixels;
    };
    const Case cases[] = {
        {true, true, forward},
        {true, false, forward},
        {false, true, backward},
        {false, false, backward},
    };
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        draw_one(*m, {.x = 200, .y = 50, .address = 5, .forward = c.forward, .right = c.right});
        EXPECT_EQ(layer_row(*m, 50), row_with(c.pixels, 200, c.right ? 1 : -1))
            << "forward " << c.forward << " right " << c.right;
    }
}

TEST(YspriteRows, NeverWritesPastTheEndsOfALayerRow) {
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x0123456789ABCDEFull);
    struct Case {
        int x;
        bool right;
        int first, last;  // columns of row 20 that get pixels
    };
    const Case cases[] = {
        {500, true, 500, 511},
        {5, false, 0, 5},
    };
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        set_clip(*m, 20, -10, 600);  // a clip window wider than the layer
        draw_one(*m, {.x = c.x, .y = 20, .right = c.right});
        for (int x = 0; x < 512; ++x) {
            const bool inside = x >= c.first && x <= c.last;
            EXPECT_EQ(m->video.ysprite[20][x] != T, inside) << "x " << x;
            EXPECT_EQ(m->video.ysprite[19][x], T) << "x " << x;
            EXPECT_EQ(m->video.ysprite[21][x], T) << "x " << x;
        }
    }
}

// A window as wide as the layer at the largest reduction reads the most words a row can show:
// every column of it is drawn, from the row's first word or from far into the row, in both
// directions and both read orders.
TEST(YspriteRows, WidestWindowAtTheLargestReduction) {
    // 2048 words of values 1-14, none ending its row.
    std::vector<uint8_t> rom;
    for (uint32_t w = 0; w < 2048; ++w) {
        uint64_t word = 0;
        for (uint32_t k = 0; k < 16; ++k) word = word << 4 | (1 + (w + k) % 14);
        put64(rom, w * 8, word);
    }
    struct Case {
        int x;
        bool right;
        uint32_t words_in;  // first word read forward; read backward, 2047 - words_in
    };
    // Rightward from x the window starts at pixel -x; leftward from x at pixel x - 511.
    const Case cases[] = {{0, true, 0}, {-3, true, 0}, {-1000, true, 0}, {511, false, 0}, {1700, false, 0},
                          {0, true, 900}, {511, false, 900}};
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            auto m = ysprite_machine(rom);
            const Ysprite s{.x = c.x, .y = 30, .address = forward ? c.words_in : 2047 - c.words_in,
                            .forward = forward, .right = c.right, .zoom = 2047};
            draw_one(*m, s);
            const std::vector<uint16_t> want = stepped_row(rom, s, 0, 511, PIXEL_COLOURS);
            EXPECT_EQ(std::count(want.begin(), want.end(), T), 0) << "x " << c.x;
            EXPECT_EQ(layer_row(*m, 30), want) << "x " << c.x << " forward " << forward;
        }
    }
}

TEST(YspriteClip, LeftAndRightEdgesWithWideScreenMargin) {
    struct Case {
        int32_t view;
        uint8_t wide;
        int left, right;            // clip words, as layer columns
        int first_drawn, last_drawn;
    };
    const Case cases[] = {
        {320, 0, 5, 9, 5, 9},
        {426, 0, 60, 62, 60, 62},    // the margin needs the wide flag
        {426, 1, 60, 62, 7, 115},    // H = (426 - 319) / 2 = 53 on each side
        {300, 1, 20, 100, 29, 91},   // H = (300 - 319) / 2 = -9 narrows the window
        {426, 1, 10, 600, 0, 127},   // the left edge stops at column 0
    };
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x111111111111111Full);
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        m->view = c.view;
        m->wide = c.wide;
        set_clip(*m, 30, c.left, c.right);
        // Zoom 64 spreads the 16 source pixels over columns 0-127.
        draw_one(*m, {.x = 0, .y = 30, .zoom = 64});
        for (int x = 0; x < 512; ++x) {
            EXPECT_EQ(m->video.ysprite[30][x] != T, x >= c.first_drawn && x <= c.last_drawn)
                << "view " << c.view << " wide " << int{c.wide} << " x " << x;
        }
    }
}

TEST(YspriteClip, StopAndSkipBitsOfTheClipWord) {
    struct Case {
        bool down;
        uint16_t w0;            // clip word for rows 4 and 5
        std::string drawn;      // rows 0-7: 's' shows source row = its line index, '.' empty
    };
    // Downward sprites run rows 0-7, upward ones rows 7-0; source rows follow the line
    // index whether a row is drawn or not.
    const Case cases[] = {
        {true, 0x4000, "ssss...."},   // bit 14 ends a downward sprite
        {false, 0x4000, "ssss..ss"},  // and only skips (high byte above 0x3F) an upward one
        {false, 0x8000, "......ss"},  // bit 15 ends an upward sprite
        {true, 0x8000, "ssss..ss"},
        {true, 0x3F00, "ssss..ss"},   // high byte 0x3F: a left edge beyond the layer
    };
    std::vector<uint8_t> rom;
    for (uint32_t w = 0; w < 16; ++w) put64(rom, w * 8, uint64_t{w} << 60 | 0xF);
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        set_clip_words(*m, 4, c.w0, 1536 + 511);
        draw_one(*m, {.x = 10, .y = c.down ? 0 : 7, .height = 8, .down = c.down});
        for (int row = 0; row < 8; ++row) {
            const int line = c.down ? row : 7 - row;
            const uint16_t want = c.drawn[row] == 's' ? static_cast<uint16_t>(0x20 + line) : T;
            EXPECT_EQ(m->video.ysprite[row][10], want) << "w0 " << c.w0 << " down " << c.down << " row " << row;
        }
    }
}

TEST(YspriteRows, LineCoordinateWrapsAtTwelveBits) {
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x555555555555555Full);
    struct Case {
        int y;         // first line coordinate minus 1536
        bool down;
        uint32_t height;
        int row;       // the only layer row drawn
    };
    const Case cases[] = {
        {4095 - 1536, true, 1538, 0},   // 4095, 0, 1, ..., 1536
        {-1536, false, 2050, 511},      // 0, 4095, ..., 2047
        {4095 - 1536, true, 1537, -1},  // one line short: nothing reaches the layer
    };
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        draw_one(*m, {.x = 0, .y = c.y, .height = c.height, .down = c.down, .pitch = 0});
        for (int row = 0; row < 512; ++row) {
            EXPECT_EQ(m->video.ysprite[row][0] != T, row == c.row) << "start " << c.y << " row " << row;
        }
    }
}

TEST(YspriteColours, ColourWordsAndUpperBits) {
    struct Case {
        uint16_t colour;
        uint8_t high;
        uint16_t value;
    };
    const Case cases[] = {
        {0x000, 0x00, 0x0000},
        {0x1FD, 0x00, 0x01FD},  // 509 is the last drawn colour
        {0x1FE, 0x00, T},       // 510 and above are transparent
        {0x1FF, 0x7F, T},
        {0xFFFF, 0x00, T},
        {0x1FD, 0x7F, 0xFFFD},
        {0x005, 0x81, 0x0205},  // bit 7 of byte 12 falls off the 16-bit pixel
        {0x100, 0x12, 0x2500},
    };
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x333333333333333Full);
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        std::array<uint16_t, 16> colours{};
        colours[3] = c.colour;
        set_colour_table(*m, 0x7FF, colours);  // the highest table, at the top of ysprite RAM
        draw_one(*m, {.table = 0x7FF, .x = 0, .y = 0, .high = c.high});
        EXPECT_EQ(m->video.ysprite[0][0], c.value) << "colour " << c.colour << " high " << int{c.high};
        EXPECT_EQ(m->video.ysprite[0][14], c.value);
    }
}

// A later entry draws over an earlier one, except where its pixels are transparent: there
// the earlier entry's pixels stay.
TEST(YspriteColours, TransparentPixelsLeaveWhatIsBelow) {
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x111111111111111Full);  // 15 pixels of value 1, then 15
    put64(rom, 8, 0x0A0A0A0A0A0A0A0Full);  // values 0 and A alternating, then 15
    auto m = ysprite_machine(rom);
    std::array<uint16_t, 16> colours{};
    for (int p = 0; p < 16; ++p) colours[p] = static_cast<uint16_t>(0x40 + p);
    colours[0] = 510;
    set_colour_table(*m, 0x7FE, colours);
    write_ysprite(*m, 0, {.x = 40, .y = 10, .address = 0, .next = 1});
    write_ysprite(*m, 1, {.table = 0x7FE, .x = 40, .y = 10, .address = 1, .next = 2});
    end_ysprite_list(*m, 2);
    render_ysprite_layer(*m);
    std::vector<uint16_t> want(512, T);
    for (int k = 0; k < 16; ++k) want[40 + k] = k == 15 ? 0x4F : k % 2 ? 0x4A : 0x21;
    EXPECT_EQ(layer_row(*m, 10), want);
}

// Rows that run off the end of a short image, or whose 16-bit word address wraps within its
// bank, against rows that stay inside: each shows what the stepped rule reads word by word.
TEST(YspriteRom, RowsRunningOffTheImageOrWrappingTheWordAddress) {
    // Two full banks and two and a half words of a third; no word ends a row in either
    // direction, so every row runs on until the window or the bytes past the image stop it.
    std::mt19937 rng(5);
    std::vector<uint8_t> rom(2 * 0x80000 + 20);
    for (uint32_t w = 0; w * 8 < rom.size(); ++w) {
        for (uint32_t b = 0; b < 8 && w * 8 + b < rom.size(); ++b)
            rom[w * 8 + b] = static_cast<uint8_t>((1 + rng() % 14) << 4 | (1 + rng() % 14));
    }
    struct Case {
        uint32_t bank, address;
        bool forward;
        int columns = 512;  // columns from the sprite's first one to the edge of the layer
    };
    const Case cases[] = {
        {0, 0xFFF0, true},   // wraps to word 0 of bank 0, not on into bank 1
        {1, 0x0005, false},  // wraps to word 0xFFFF of bank 1, not back into bank 0
        {1, 0xFFF0, true},   // wraps within bank 1, not on into the short bank 2
        {2, 0, true},        // runs off the end of the image
        {2, 2, false},       // starts in the half word at the end
        {2, 2, true, 5},     // only the half word is in reach
        {2, 1, true, 5},     // only the last whole word is in reach
        {1, 0x1000, true},   // inside the image
        {0, 0x0100, false},
    };
    for (const Case& c : cases) {
        for (bool right : {true, false}) {
            auto m = ysprite_machine(rom);
            const Ysprite s{.x = right ? 512 - c.columns : c.columns - 1, .y = 30, .bank = c.bank,
                            .address = c.address, .forward = c.forward, .right = right, .zoom = 2047};
            draw_one(*m, s);
            EXPECT_EQ(layer_row(*m, 30), stepped_row(rom, s, 0, 511, PIXEL_COLOURS))
                << "bank " << c.bank << " address " << c.address << " forward " << c.forward << " right " << right
                << " columns " << c.columns;
        }
    }
}

TEST(YspriteRom, BankSelectsHalfMegabyteAndShortImagesReadAsOnes) {
    std::vector<uint8_t> rom;
    put64(rom, 0x80000 * 3 + 7 * 8, 0x999999999999999Full);
    put64(rom, 7 * 8, 0x222222222222222Full);
    auto m = ysprite_machine(rom);
    write_ysprite(*m, 0, {.x = 0, .y = 0, .bank = 3, .address = 7, .next = 1});
    write_ysprite(*m, 1, {.x = 0, .y = 1, .bank = 0, .address = 7, .next = 2});
    // Bank 7 lies past the end of this image: its bytes read as 0xFF, so one word of
    // pixel 15 is drawn and ends the row.
    write_ysprite(*m, 2, {.x = 0, .y = 2, .bank = 7, .address = 0, .next = 3});
    end_ysprite_list(*m, 3);
    render_ysprite_layer(*m);
    EXPECT_EQ(layer_row(*m, 0), row_with({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 15}, 0, 1));
    EXPECT_EQ(layer_row(*m, 1), row_with({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 15}, 0, 1));
    EXPECT_EQ(layer_row(*m, 2), row_with(repeat(15, 16), 0, 1));
}

TEST(YspriteList, EndHiddenAndEmptyEntries) {
    struct Case {
        uint8_t flags;
        uint32_t height;
        bool first_drawn, second_drawn;
    };
    const Case cases[] = {
        {0x00, 1, true, true},
        {0x80, 1, false, false},  // end of list before anything
        {0x40, 1, false, true},   // hidden, but its next field is followed
        {0x10, 1, false, true},
        {0x00, 0, false, true},   // height 0: nothing drawn, next followed
        {0x20, 1, true, true},    // other bits of byte 0 do not hide
    };
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x444444444444444Full);
    for (const Case& c : cases) {
        auto m = ysprite_machine(rom);
        write_ysprite(*m, 0, {.flags = c.flags, .x = 0, .y = 0, .height = c.height, .next = 9});
        write_ysprite(*m, 9, {.x = 0, .y = 1, .next = 10});
        end_ysprite_list(*m, 10);
        render_ysprite_layer(*m);
        EXPECT_EQ(m->video.ysprite[0][0] != T, c.first_drawn) << "flags " << int{c.flags};
        EXPECT_EQ(m->video.ysprite[1][0] != T, c.second_drawn) << "flags " << int{c.flags};
    }
}

TEST(YspriteList, RevisitedEntryEndsTheList) {
    // 0 -> 1 -> 2 -> 1: all three overlap column 0 of row 0, and entry 2, drawn last, must
    // stay on top. Walking the loop on (1, 2, 1, 2, ... up to the entry limit) would leave
    // entry 1 there.
    std::vector<uint8_t> rom;
    for (uint32_t w = 0; w < 3; ++w) put64(rom, w * 8, uint64_t{w + 1} << 60 | 0xF);
    auto m = ysprite_machine(rom);
    write_ysprite(*m, 0, {.x = 0, .y = 0, .address = 0, .next = 1});
    write_ysprite(*m, 1, {.x = 0, .y = 0, .address = 1, .next = 2});
    write_ysprite(*m, 2, {.x = 0, .y = 0, .address = 2, .next = 1});
    render_ysprite_layer(*m);
    EXPECT_EQ(m->video.ysprite[0][0], 0x20 + 3);

    // A list linked to itself draws once and ends.
    auto self = ysprite_machine(rom);
    write_ysprite(*self, 0, {.x = 0, .y = 5, .next = 0});
    render_ysprite_layer(*self);
    EXPECT_EQ(self->video.ysprite[5][0], 0x20 + 1);
}

TEST(YspriteList, NextFieldUsesTwelveBits) {
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x666666666666666Full);
    auto m = ysprite_machine(rom);
    write_ysprite(*m, 0, {.x = 0, .y = 0, .next = 0xFFF});
    m->ysprite_ram[14] |= 0xF0;  // upper bits of byte 14 are not part of the link
    write_ysprite(*m, 0xFFF, {.table = 0x400, .x = 0, .y = 3, .next = 0x300});
    end_ysprite_list(*m, 0x300);
    render_ysprite_layer(*m);
    EXPECT_NE(m->video.ysprite[3][0], T);
}

TEST(YspriteLayer, ClearedEveryFrameAndLeftEmptyWithoutRom) {
    std::vector<uint8_t> rom;
    put64(rom, 0, 0x777777777777777Full);
    auto m = ysprite_machine(rom);
    std::fill(&m->video.ysprite[0][0], &m->video.ysprite[0][0] + 512 * 512, uint16_t{0x1234});
    draw_one(*m, {.x = 0, .y = 0});
    EXPECT_EQ(m->video.ysprite[0][0], 0x27);
    EXPECT_EQ(m->video.ysprite[0][16], T);
    EXPECT_EQ(m->video.ysprite[511][511], T);

    m->ysprite_rom.clear();
    render_ysprite_layer(*m);
    EXPECT_EQ(m->video.ysprite[0][0], T);
}

}  // namespace
}  // namespace vornak
