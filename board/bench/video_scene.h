// The video bench's scenes: sprite ROMs, sprite lists and a rotated view that keep the
// renderer busy. Shared by the video bench and the busy-board bench.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "board/machine.h"
#include "board/video.h"

namespace vornak::bench {

inline constexpr uint32_t TABLE = 0x400;

struct Scene {
    const char* name;
    uint32_t ysprites;
    uint32_t min_height, max_height;   // ysprite lines
    uint32_t row_words;                // 16-pixel words per ysprite source row
    std::vector<uint32_t> zooms;       // picked at random
    uint32_t bsprite_lines;
    uint32_t bsprite_words;            // 4-pixel words per bsprite row
};

inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void put32(uint8_t* p, uint32_t v) {
    put16(p, v >> 16);
    put16(p + 2, v);
}

// Source rows of row_words ysprite words, ended for both read directions; bsprite rows of
// bsprite_words words, each row followed by a word of 15s that ends it.
inline void fill_roms(Machine& m, const Scene& scene, std::mt19937& rng) {
    m.ysprite_rom.assign(0x400000, 0);
    const uint32_t row_bytes = scene.row_words * 8;
    for (uint32_t row = 0; row < 0x400000 / row_bytes; ++row) {
        for (uint32_t k = 0; k < scene.row_words; ++k) {
            uint64_t word = 0;
            for (int p = 0; p < 16; ++p) word = word << 4 | (rng() % 15);
            if (k == 0) word |= 0xFull << 60;
            if (k == scene.row_words - 1) word |= 0xF;
            uint8_t* dst = m.ysprite_rom.data() + row * row_bytes + k * 8;
            for (int b = 0; b < 8; ++b) dst[b] = static_cast<uint8_t>(word >> (56 - 8 * b));
        }
    }
    m.bsprite_rom.assign(0x80000, 0);
    const uint32_t period = scene.bsprite_words + 1;
    for (uint32_t word = 0; word < 0x80000 / 2; ++word) {
        uint32_t v = static_cast<uint32_t>(rng() & 0xFFFF);
        if (word % period == scene.bsprite_words) v = 0xFFFF;
        else if ((v & 0xF) == 0xF) v ^= 1;  // rows run to their end word
        put16(m.bsprite_rom.data() + 2 * word, v);
    }
}

inline void build_scene(Machine& m, const Scene& scene) {
    std::mt19937 rng(12345);
    fill_roms(m, scene, rng);
    m.view = 426;
    m.x0 = -53;
    m.wide = 1;

    for (int p = 0; p < 16; ++p) put16(m.ysprite_ram + TABLE * 32 + 2 * p, p == 0 ? 0x1FF : 0x40 + 16 * p);
    for (uint32_t row = 0; row < 512; row += 2) {
        put16(m.rotation_ram + row * 2, 1536);
        put16(m.rotation_ram + row * 2 + 2, 1536 + 511);
    }
    const uint32_t rows_per_bank = 0x80000 / (scene.row_words * 8);
    for (uint32_t n = 0; n < scene.ysprites; ++n) {
        uint8_t* e = m.ysprite_ram + n * 16;
        const uint32_t zoom = scene.zooms[rng() % scene.zooms.size()];
        const uint32_t height = scene.min_height + rng() % (scene.max_height - scene.min_height + 1);
        e[0] = static_cast<uint8_t>(TABLE >> 8);
        e[1] = static_cast<uint8_t>(TABLE & 0xFF);
        put16(e + 2, 1536 + rng() % 480);
        put16(e + 4, (rng() % 8) << 12 | (1536 + rng() % 440));
        put16(e + 6, (rng() % (rows_per_bank - height)) * scene.row_words);
        put16(e + 8, height);
        e[10] = static_cast<uint8_t>(0x40 | (rng() % 2) * 0x20 | (rng() % 2) * 0x10 | zoom >> 8);
        e[11] = static_cast<uint8_t>(zoom);
        e[12] = static_cast<uint8_t>(rng() % 0x80);
        e[13] = static_cast<uint8_t>(scene.row_words);
        put16(e + 14, n + 1);
    }
    m.ysprite_ram[scene.ysprites * 16] = 0x80;

    const uint32_t period = scene.bsprite_words + 1;
    for (uint32_t n = 0; n < 256; ++n) {
        uint8_t* e = m.bsprite_ram + n * 16;
        const uint32_t top = rng() % (224 - scene.bsprite_lines);
        const uint32_t x = rng() % 400;
        e[0] = static_cast<uint8_t>(top + scene.bsprite_lines);
        e[1] = static_cast<uint8_t>(top);
        e[2] = static_cast<uint8_t>((rng() % 16) << 1 | x >> 8);
        e[3] = static_cast<uint8_t>(x);
        e[4] = static_cast<uint8_t>(rng() % 2);
        e[5] = static_cast<uint8_t>(period);
        put16(e + 6, (rng() % (0x10000 / period - 2 * scene.bsprite_lines)) * period);
        e[8] = static_cast<uint8_t>(rng() % 4);
        e[9] = static_cast<uint8_t>(rng());
        e[10] = 0;
        e[11] = static_cast<uint8_t>((rng() % 8) << 5 | rng() % 8);
    }

    // 15 degrees of rotation with a slight zoom out.
    const double angle = 15.0 * 3.14159265358979 / 180.0, scale = 1.1;
    const auto c = static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::cos(angle) * scale * 0x4000)));
    const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::sin(angle) * scale * 0x4000)));
    const uint32_t params[6] = {20u << 14, 40u << 14, c, c, 0u - s, s};
    for (int k = 0; k < 6; ++k) put32(m.rotation_ram + ROTATION_PARAMS_OFFSET + 4 * k, params[k]);
}

// A few hundred zoomed ysprites (mostly reduced, as distant scenery is), a full 256-entry
// bsprite list and a rotated, scaled view of the ysprite layer.
inline Scene busy_scene() {
    return {"busy frame", 300, 16, 64, 2, {256, 384, 512, 512, 640, 768, 1024, 1024, 1536, 2047}, 16, 8};
}

}  // namespace vornak::bench
