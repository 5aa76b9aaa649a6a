// The ysprite pass: the linked list in ysprite_ram drawn with zoom into the 512 x 512 layer,
// clipped per row by the table in the first 1 KB of rotation_ram.
#include <algorithm>
#include <array>
#include <cstring>

#include "board/machine.h"
#include "board/video.h"

namespace vornak {
namespace {

constexpr uint32_t MAX_ENTRIES = 4096;
constexpr uint32_t MAX_WORDS_PER_ROW = 4096;
constexpr uint32_t BANK_BYTES = 0x80000;
constexpr int32_t COORD_BIAS = 1536;
constexpr int32_t LAST_COLOUR = 509;  // colour words above this are transparent

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One 64-bit word of sixteen pixels; bytes past the end of a short image read as 0xFF,
// as the bus does for ROM.
uint64_t rom_word(const std::vector<uint8_t>& rom, uint32_t offset) {
    if (offset + 8 <= rom.size()) {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = v << 8 | rom[offset + k];
        return v;
    }
    uint64_t v = 0;
    for (uint32_t k = 0; k < 8; ++k) v = v << 8 | (offset + k < rom.size() ? rom[offset + k] : 0xFF);
    return v;
}

struct Entry {
    int32_t x;
    uint32_t y;  // 12-bit line coordinate
    uint32_t bank_offset;
    uint16_t address;
    uint32_t height;
    int32_t dy, dx;
    bool forward;
    uint32_t zoom;
    uint32_t high_bits;  // upper pixel bits, already shifted
    int32_t pitch;
    const uint8_t* colours;
};

Entry decode_entry(const uint8_t* e, const uint8_t* ysprite_ram) {
    Entry d{};
    d.x = ((e[2] & 0xF) << 8 | e[3]) - COORD_BIAS;
    d.y = static_cast<uint32_t>((e[4] & 0xF) << 8 | e[5]);
    d.bank_offset = ((e[4] >> 4) & 7) * BANK_BYTES;
    d.address = be16(e + 6);
    d.height = be16(e + 8);
    d.dy = (e[10] & 0x40) ? 1 : -1;
    d.forward = (e[10] & 0x20) != 0;
    d.dx = (e[10] & 0x10) ? 1 : -1;
    d.zoom = static_cast<uint32_t>((e[10] & 7) << 8 | e[11]);
    if (d.zoom == 0) d.zoom = 1;
    d.high_bits = static_cast<uint32_t>(e[12]) << 9;
    d.pitch = static_cast<int8_t>(e[13]);
    d.colours = ysprite_ram + ((e[0] & 7) << 8 | e[1]) * 32;
    return d;
}

// One source row into layer row `row`, columns left..right. The step counter s gains Z per
// layer pixel and loses 512 per source pixel; a pixel arriving with s > 511 is dropped but
// still pays its 512, so that reductions keep drawing every (Z / 512)-th pixel instead of
// stalling after the first.
void draw_row(const Entry& d, const std::vector<uint8_t>& rom, uint16_t* row, int32_t left,
              int32_t right) {
    int32_t x = d.x;
    uint32_t s = 0;
    uint16_t w = d.address;
    for (uint32_t n = 0; n < MAX_WORDS_PER_ROW; ++n) {
        if (d.dx > 0 ? x > right : x < left) break;
        uint64_t word = rom_word(rom, d.bank_offset + uint32_t{w} * 8);
        uint32_t last = 0;
        for (int k = 0; k < 16; ++k) {
            uint32_t p = d.forward ? static_cast<uint32_t>(word >> (60 - 4 * k)) & 0xF
                                   : static_cast<uint32_t>(word >> (4 * k)) & 0xF;
            last = p;
            if (s <= 511) {
                // The pixel repeats until s reaches 512: ceil((512 - s) / Z) layer pixels.
                uint32_t reps = (512 - s + d.zoom - 1) / d.zoom;
                int32_t colour = be16(d.colours + 2 * p);
                if (colour <= LAST_COLOUR) {
                    uint16_t value = static_cast<uint16_t>(d.high_bits | static_cast<uint32_t>(colour));
                    int32_t end = x + d.dx * static_cast<int32_t>(reps - 1);
                    int32_t lo = std::max(std::min(x, end), left);
                    int32_t hi = std::min(std::max(x, end), right);
                    for (int32_t c = lo; c <= hi; ++c) row[c] = value;
                }
                x += d.dx * static_cast<int32_t>(reps);
                s += reps * d.zoom;
            }
            s -= 512;
        }
        if (last == 15) break;
        w = static_cast<uint16_t>(d.forward ? w + 1 : w - 1);
    }
}

void draw_entry(const Entry& d, Machine& m, int32_t widen) {
    auto& layer = m.video.ysprite;
    uint32_t y = d.y;
    uint16_t a_row = d.address;
    uint32_t acc = 0;
    for (uint32_t line = 0; line < d.height; ++line) {
        if (y >= 1536 && y <= 2047) {
            uint32_t r = y - 1536;
            const uint8_t* clip = m.rotation_ram + (r & ~1u) * 2;
            uint16_t w0 = be16(clip);
            uint16_t w1 = be16(clip + 2);
            if ((d.dy < 0 && (w0 & 0x8000)) || (d.dy > 0 && (w0 & 0x4000))) return;
            if ((w0 >> 8) <= 0x3F) {
                int32_t left = std::max(0, w0 - widen - COORD_BIAS);
                int32_t right = std::min(w1 + widen - COORD_BIAS, 511);
                if (left <= right) {
                    Entry row = d;
                    row.address = a_row;
                    draw_row(row, m.ysprite_rom, layer[r], left, right);
                }
            }
        }
        acc += d.zoom;
        a_row = static_cast<uint16_t>(a_row + static_cast<int32_t>(acc >> 9) * d.pitch);
        acc &= 0x1FF;
        // The line coordinate is a 12-bit counter: it wraps from 4095 to 0 and back.
        y = (y + static_cast<uint32_t>(d.dy)) & 0xFFF;
    }
}

}  // namespace

void render_ysprite_layer(Machine& m) {
    auto& layer = m.video.ysprite;
    std::fill(&layer[0][0], &layer[0][0] + sizeof(layer) / sizeof(layer[0][0]), TRANSPARENT_PIXEL);
    if (m.ysprite_rom.empty()) return;

    // Widescreen widens every clip window by the extra columns on each side.
    int32_t widen = m.wide ? static_cast<int32_t>((int64_t{m.view} - 319) / 2) : 0;

    std::array<uint8_t, MAX_ENTRIES> visited{};
    uint32_t n = 0;
    for (uint32_t count = 0; count < MAX_ENTRIES; ++count) {
        const uint8_t* e = m.ysprite_ram + n * 16;
        if ((e[0] & 0x80) || visited[n]) break;
        visited[n] = 1;
        if (!(e[0] & 0x50) && be16(e + 8) != 0) draw_entry(decode_entry(e, m.ysprite_ram), m, widen);
        n = static_cast<uint32_t>((e[14] & 0xF) << 8 | e[15]);
    }
}

}  // namespace vornak
