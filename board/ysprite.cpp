// The ysprite pass: the linked list in ysprite_ram drawn with zoom into the 512 x 512 layer,
// clipped per row by the table in the first 1 KB of rotation_ram.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "board/machine.h"
#include "board/video.h"

namespace vornak {
namespace {

constexpr uint32_t MAX_ENTRIES = 4096;
constexpr uint32_t MAX_WORDS_PER_ROW = 4096;
constexpr uint32_t BANK_BYTES = 0x80000;
constexpr int32_t COORD_BIAS = 1536;
constexpr uint32_t LAST_COLOUR = 509;  // colour words above this are transparent

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint64_t byte_swap(uint64_t v) {
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    return v << 32 | v >> 32;
}

// One 64-bit word of sixteen pixels; bytes past the end of a short image read as 0xFF,
// as the bus does for ROM.
uint64_t rom_word(const std::vector<uint8_t>& rom, uint32_t offset) {
    uint64_t v = 0;
    if (offset + 8 <= rom.size()) {
        std::memcpy(&v, rom.data() + offset, 8);
        return std::endian::native == std::endian::little ? byte_swap(v) : v;
    }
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
    int32_t pitch;
    // Layer value of each 4-bit pixel, upper bits included; TRANSPARENT_PIXEL when its colour
    // word is above 509 (no drawn value can equal it: the most is 0xFE00 | 509).
    uint16_t values[16];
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
    d.pitch = static_cast<int8_t>(e[13]);
    const uint8_t* colours = ysprite_ram + ((e[0] & 7) << 8 | e[1]) * 32;
    const uint32_t high_bits = static_cast<uint32_t>(e[12]) << 9;
    for (int p = 0; p < 16; ++p) {
        const uint32_t c = be16(colours + 2 * p);
        d.values[p] = c <= LAST_COLOUR ? static_cast<uint16_t>(high_bits | c) : TRANSPARENT_PIXEL;
    }
    return d;
}

// Reading from the least significant nibble is reading the nibble-reversed word from the
// most significant one.
uint64_t reverse_nibbles(uint64_t word) {
    return byte_swap((word & 0x0F0F0F0F0F0F0F0Full) << 4 | (word >> 4 & 0x0F0F0F0F0F0F0F0Full));
}

// The sixteen nibbles of `word`, least significant first, into bytes out[0..15].
void spread_nibbles(uint64_t word, uint8_t* out) {
    for (int half = 0; half < 2; ++half) {
        uint64_t v = half ? word >> 32 : word & 0xFFFFFFFFu;
        v = (v | v << 16) & 0x0000FFFF0000FFFFull;
        v = (v | v << 8) & 0x00FF00FF00FF00FFull;
        v = (v | v << 4) & 0x0F0F0F0F0F0F0F0Full;
        if constexpr (std::endian::native == std::endian::big) v = byte_swap(v);
        std::memcpy(out + 8 * half, &v, 8);
    }
}

// Most words one clipped row reads from its first visible pixel on: a window holds at most 512
// columns, whose acc values span 511 Z, which at the largest zoom (2047) reach into at most
// 511 * 2047 / 8192 + 2 words.
constexpr uint32_t MAX_VISIBLE_WORDS = 511 * 2047 / 8192 + 2;

// One source row into layer row `row`, columns left..right (0 <= left <= right <= 511).
//
// The board steps a counter s that gains Z per layer pixel and loses 512 per source pixel:
// a source pixel repeats while s < 512, then s -= 512. A pixel arriving with s > 511 is
// dropped but still pays its 512, so that reductions keep drawing every (Z / 512)-th pixel
// instead of stalling after the first one. Under that rule the t-th layer pixel of the row
// (t = 0, 1, ...) at column X + dx t always shows source pixel floor(t Z / 512), for
// enlargements and reductions alike, so the loop below visits only the columns inside the
// clip window: with acc = t Z, the pixel is acc >> 9 and its word acc >> 13.
void draw_row(const Entry& d, const std::vector<uint8_t>& rom, uint16_t address, uint16_t* row,
              int32_t left, int32_t right) {
    const int32_t t_low = std::max(0, d.dx > 0 ? left - d.x : d.x - right);
    const int32_t t_high = d.dx > 0 ? right - d.x : d.x - left;
    if (t_high < t_low) return;
    const uint32_t zoom = d.zoom;
    const uint32_t acc_low = static_cast<uint32_t>(t_low) * zoom;
    const uint32_t first_word = acc_low >> 13;
    if (first_word >= MAX_WORDS_PER_ROW) return;

    const int32_t step = d.forward ? 1 : -1;
    auto word_at = [&](uint32_t n) {
        return rom_word(rom, d.bank_offset + uint32_t{static_cast<uint16_t>(address + step * n)} * 8);
    };
    auto ends_row = [&](uint64_t word) { return ((d.forward ? word : word >> 60) & 0xF) == 0xF; };
    // Words left of the window still end the row when their last pixel is 15.
    for (uint32_t n = 0; n < first_word; ++n) {
        if (ends_row(word_at(n))) return;
    }
    // The 4-bit pixels the window reaches, one per byte in read order, from word first_word
    // up to the word that ends the row; then the window is one walk over them.
    const uint32_t acc_last = static_cast<uint32_t>(t_high) * zoom;  // that of pixel t_high
    uint8_t pixels[MAX_VISIBLE_WORDS * 16];
    uint32_t count = 0;
    for (uint32_t n = first_word; n < MAX_WORDS_PER_ROW && (n << 13) <= acc_last; ++n) {
        const uint64_t word = word_at(n);
        spread_nibbles(d.forward ? reverse_nibbles(word) : word, pixels + 16 * count++);
        if (ends_row(word)) break;
    }
    // acc counted from the first word decoded.
    const uint32_t base = first_word << 13;
    const uint32_t end = std::min(acc_last + zoom - base, count << 13);
    const int32_t dx = d.dx;
    uint16_t* dst = row + (d.x + dx * t_low);
    uint16_t spare;
    // Unrolled, the walk's end test is split over four places, each with a short run of
    // iterations the branch predictor follows.
#pragma GCC unroll 4
    for (uint32_t acc = acc_low - base; acc < end; acc += zoom, dst += dx) {
        const uint16_t v = d.values[pixels[acc >> 9]];
        // Transparent pixels are scattered at random through sprite art: storing them into a
        // spare cell costs less than a branch that guesses wrong so often.
        *(v != TRANSPARENT_PIXEL ? dst : &spare) = v;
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
                if (left <= right) draw_row(d, m.ysprite_rom, a_row, layer[r], left, right);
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
