// Small hand-built video scenes: sprite list entries, synthetic graphics ROMs, clip tables and
// rotation parameters, written into a Machine the way the guest programs lay them out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/machine.h"
#include "board/video.h"

namespace vornak::video_fixture {

inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void put32(uint8_t* p, uint32_t v) {
    put16(p, v >> 16);
    put16(p + 2, v);
}

inline void put64(std::vector<uint8_t>& rom, uint32_t offset, uint64_t v) {
    if (rom.size() < offset + 8) rom.resize(offset + 8, 0);
    for (int k = 0; k < 8; ++k) rom[offset + k] = static_cast<uint8_t>(v >> (56 - 8 * k));
}

// Rotation parameters in the order the board reads them.
struct RotationParams {
    uint32_t x_start = 0, y_start = 0, y_per_line = 0x4000, x_per_pixel = 0x4000, x_per_line = 0,
             y_per_pixel = 0;
};

inline void set_rotation(Machine& m, const RotationParams& r) {
    uint8_t* p = m.rotation_ram + ROTATION_PARAMS_OFFSET;
    const uint32_t v[6] = {r.x_start, r.y_start, r.y_per_line, r.x_per_pixel, r.x_per_line, r.y_per_pixel};
    for (int k = 0; k < 6; ++k) put32(p + 4 * k, v[k]);
}

inline uint32_t fixed(int32_t integer) { return static_cast<uint32_t>(integer) << 14; }

// Clip words for the row pair holding layer row `row`, in layer columns (0-511).
inline void set_clip_words(Machine& m, uint32_t row, uint16_t w0, uint16_t w1) {
    uint8_t* p = m.rotation_ram + (row & ~1u) * 2;
    put16(p, w0);
    put16(p + 2, w1);
}

inline void set_clip(Machine& m, uint32_t row, int32_t left, int32_t right) {
    set_clip_words(m, row, static_cast<uint16_t>(left + 1536), static_cast<uint16_t>(right + 1536));
}

inline void open_clip(Machine& m) {
    for (uint32_t row = 0; row < 512; row += 2) set_clip(m, row, 0, 511);
}

struct Ysprite {
    uint8_t flags = 0;        // byte 0 bits 4, 6, 7
    uint32_t table = 0x400;   // colour table number (its words overlay entries 2T and 2T + 1)
    int32_t x = 0, y = 0;     // layer column and row of the first pixel
    uint32_t bank = 0;
    uint32_t address = 0;     // first source row, in 64-bit words
    uint32_t height = 1;
    bool down = true, forward = true, right = true;
    uint32_t zoom = 512;
    uint8_t high = 0;         // byte 12
    int8_t pitch = 1;
    uint32_t next = 0;
};

inline void write_ysprite(Machine& m, uint32_t index, const Ysprite& s) {
    uint8_t* e = m.ysprite_ram + index * 16;
    const uint32_t x = static_cast<uint32_t>(s.x + 1536) & 0xFFF;
    const uint32_t y = static_cast<uint32_t>(s.y + 1536) & 0xFFF;
    e[0] = static_cast<uint8_t>(s.flags | ((s.table >> 8) & 7));
    e[1] = static_cast<uint8_t>(s.table);
    e[2] = static_cast<uint8_t>(x >> 8);
    e[3] = static_cast<uint8_t>(x);
    e[4] = static_cast<uint8_t>((s.bank & 7) << 4 | y >> 8);
    e[5] = static_cast<uint8_t>(y);
    put16(e + 6, s.address);
    put16(e + 8, s.height);
    e[10] = static_cast<uint8_t>((s.down ? 0x40 : 0) | (s.forward ? 0x20 : 0) | (s.right ? 0x10 : 0) |
                                 ((s.zoom >> 8) & 7));
    e[11] = static_cast<uint8_t>(s.zoom);
    e[12] = s.high;
    e[13] = static_cast<uint8_t>(s.pitch);
    e[14] = static_cast<uint8_t>((s.next >> 8) & 0xF);
    e[15] = static_cast<uint8_t>(s.next);
}

inline void end_ysprite_list(Machine& m, uint32_t index) { m.ysprite_ram[index * 16] = 0x80; }

inline void set_colour_table(Machine& m, uint32_t table, const std::array<uint16_t, 16>& colours) {
    for (int p = 0; p < 16; ++p) put16(m.ysprite_ram + table * 32 + 2 * p, colours[p]);
}

struct Bsprite {
    uint32_t top = 0, bottom = 1;  // bytes 1 and 0
    int32_t x = 0;                  // first column
    uint32_t priority = 0;
    uint8_t flags = 0;              // byte 4: bit 7 end, bit 6 hidden, bit 0 flipped
    int8_t pitch = 0;
    uint32_t address = 0;           // in 16-bit words
    uint32_t bank = 0;
    uint8_t colour = 0;
    uint32_t v_zoom = 0;            // 5 bits, V = v_zoom x 0x400
    uint32_t h_zoom = 0;            // D
};

inline void write_bsprite(Machine& m, uint32_t index, const Bsprite& s) {
    uint8_t* e = m.bsprite_ram + index * 16;
    const uint32_t x = static_cast<uint32_t>(s.x + 189) & 0x1FF;
    e[0] = static_cast<uint8_t>(s.bottom);
    e[1] = static_cast<uint8_t>(s.top);
    e[2] = static_cast<uint8_t>((s.priority & 0xF) << 1 | x >> 8);
    e[3] = static_cast<uint8_t>(x);
    e[4] = s.flags;
    e[5] = static_cast<uint8_t>(s.pitch);
    put16(e + 6, s.address);
    e[8] = static_cast<uint8_t>(s.bank & 3);
    e[9] = s.colour;
    e[10] = static_cast<uint8_t>((s.v_zoom >> 3) & 3);
    e[11] = static_cast<uint8_t>((s.v_zoom & 7) << 5 | (s.h_zoom & 0x1F));
}

inline void end_bsprite_list(Machine& m, uint32_t index) { m.bsprite_ram[index * 16 + 4] = 0x80; }

// Four 4-bit pixels into bsprite ROM word `word` of `bank`, in normal read order.
inline void put_bsprite_word(std::vector<uint8_t>& rom, uint32_t bank, uint32_t word, uint32_t pixels) {
    const uint32_t offset = bank * 0x20000 + 2 * word;
    if (rom.size() < offset + 2) rom.resize(offset + 2, 0);
    rom[offset] = static_cast<uint8_t>(pixels >> 8);
    rom[offset + 1] = static_cast<uint8_t>(pixels);
}

inline std::unique_ptr<Machine> blank_machine() {
    auto m = std::make_unique<Machine>();
    set_rotation(*m, {});
    end_ysprite_list(*m, 0);
    end_bsprite_list(*m, 0);
    return m;
}

}  // namespace vornak::video_fixture
