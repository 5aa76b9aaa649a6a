// The ysprite pass: the linked list in ysprite_ram drawn with zoom into the 512 x 512 layer,
// clipped per row by the table in the first 1 KB of rotation_ram.
#include <algorithm>
#include <array>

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

// The eight bytes of the 64-bit word at `offset`, sixteen pixels in ROM order; bytes past the
// end of a short image read as 0xFF, as the bus does for ROM. Inside the image they are read
// in place, otherwise copied into `spill`.
const uint8_t* rom_word_bytes(const std::vector<uint8_t>& rom, uint32_t offset, uint8_t (&spill)[8]) {
    if (offset + 8 <= rom.size()) return rom.data() + offset;
    for (uint32_t k = 0; k < 8; ++k) spill[k] = offset + k < rom.size() ? rom[offset + k] : 0xFF;
    return spill;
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

// A byte's two 4-bit pixels in read order: read forward, the high nibble comes first.
struct PixelPair {
    uint8_t first, second;
};

constexpr std::array<std::array<PixelPair, 256>, 2> PIXEL_PAIRS = [] {
    std::array<std::array<PixelPair, 256>, 2> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        const auto high = static_cast<uint8_t>(b >> 4), low = static_cast<uint8_t>(b & 0xF);
        table[0][b] = {low, high};  // read backward
        table[1][b] = {high, low};  // read forward
    }
    return table;
}();

// The sixteen pixels of a word's bytes, in read order, one per byte into out[0..15]: read
// forward from the high nibble of its first byte, backward from the low nibble of its last.
template <bool forward>
void spread_pixels(const uint8_t* bytes, uint8_t* out) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const PixelPair pair = PIXEL_PAIRS[forward][bytes[forward ? i : 7 - i]];
        out[2 * i] = pair.first;
        out[2 * i + 1] = pair.second;
    }
}

// Whether the last pixel a word's bytes show in read order is 15, which ends the row.
template <bool forward>
bool ends_row(const uint8_t* bytes) {
    return (forward ? bytes[7] & 0xF : bytes[0] >> 4) == 0xF;
}

// Most words one clipped row reads from its first visible pixel on: a window holds at most 512
// columns, whose acc values span 511 Z, which at the largest zoom (2047) reach into at most
// 511 * 2047 / 8192 + 2 words.
constexpr uint32_t MAX_VISIBLE_WORDS = 511 * 2047 / 8192 + 2;

// What every row of an entry shares while its clip window stays the same: which of the
// entry's layer pixels the window reaches.
//
// The board steps a counter s that gains Z per layer pixel and loses 512 per source pixel:
// a source pixel repeats while s < 512, then s -= 512. A pixel arriving with s > 511 is
// dropped but still pays its 512, so that reductions keep drawing every (Z / 512)-th pixel
// instead of stalling after the first one. Under that rule the t-th layer pixel of the row
// (t = 0, 1, ...) at column X + dx t always shows source pixel floor(t Z / 512), for
// enlargements and reductions alike, so rows visit only the columns inside the clip window:
// with acc = t Z, the pixel is acc >> 9 and its word acc >> 13.
struct RowReach {
    int32_t left = -1, right = -1;  // the window (layer columns) this was worked out for
    bool reaches = false;           // whether the window reaches a pixel of the first 4096 words
    uint32_t acc_low, acc_last;     // acc of the first and of the last pixel in the window
    uint32_t first_word;            // the word of the first pixel in the window
    uint32_t last_word;             // the last word the window reaches, if the row runs that far
    int32_t first_column;           // the column of the first pixel in the window
};

// Columns left..right (0 <= left <= right <= 511).
RowReach row_reach(const Entry& d, int32_t left, int32_t right) {
    RowReach reach;
    reach.left = left;
    reach.right = right;
    const int32_t t_low = std::max(0, d.dx > 0 ? left - d.x : d.x - right);
    const int32_t t_high = d.dx > 0 ? right - d.x : d.x - left;
    if (t_high < t_low) return reach;
    reach.acc_low = static_cast<uint32_t>(t_low) * d.zoom;
    reach.acc_last = static_cast<uint32_t>(t_high) * d.zoom;
    reach.first_word = reach.acc_low >> 13;
    reach.last_word = std::min(reach.acc_last >> 13, MAX_WORDS_PER_ROW - 1);
    reach.reaches = reach.first_word < MAX_WORDS_PER_ROW;
    reach.first_column = d.x + d.dx * t_low;
    return reach;
}

// The 4-bit pixels of a source row that the window reaches, one per byte in read order,
// from word first_word up to the word that ends the row, the bytes of word n found by
// word_at(n). Returns the number of words spread, 0 when the row ends left of the window.
template <bool forward, typename WordAt>
uint32_t read_row(const RowReach& reach, WordAt word_at, uint8_t* pixels) {
    // Words left of the window still end the row when their last pixel is 15.
    for (uint32_t n = 0; n < reach.first_word; ++n) {
        if (ends_row<forward>(word_at(n))) return 0;
    }
    uint32_t count = 0;
    for (uint32_t n = reach.first_word; n <= reach.last_word; ++n) {
        const uint8_t* bytes = word_at(n);
        spread_pixels<forward>(bytes, pixels + 16 * count++);
        if (ends_row<forward>(bytes)) break;
    }
    return count;
}

// read_row for the source row starting at word `address`.
template <bool forward>
uint32_t read_row(const Entry& d, const RowReach& reach, const std::vector<uint8_t>& rom, uint16_t address,
                  uint8_t* pixels) {
    // When every word the window can reach lies inside the image without the 16-bit word
    // address wrapping, the row is one run of the image, read in place.
    const uint32_t highest = forward ? address + reach.last_word : address;
    if ((forward || address >= reach.last_word) && highest <= 0xFFFF &&
        d.bank_offset + (highest + 1) * 8 <= rom.size()) {
        const uint8_t* first = rom.data() + d.bank_offset + address * 8;
        constexpr int64_t stride = forward ? 8 : -8;
        return read_row<forward>(reach, [&](uint32_t n) { return first + stride * n; }, pixels);
    }
    constexpr int32_t step = forward ? 1 : -1;
    uint8_t spill[8];
    auto word_at = [&](uint32_t n) {
        return rom_word_bytes(rom, d.bank_offset + uint32_t{static_cast<uint16_t>(address + step * n)} * 8, spill);
    };
    return read_row<forward>(reach, word_at, pixels);
}

// One source row, starting at word `address`, into layer row `row`: its pixels the window
// reaches are read out once, then the window is one walk over them.
void draw_row(const Entry& d, const RowReach& reach, const std::vector<uint8_t>& rom, uint16_t address,
              uint16_t* row) {
    uint8_t pixels[MAX_VISIBLE_WORDS * 16];
    const uint32_t words = d.forward ? read_row<true>(d, reach, rom, address, pixels)
                                     : read_row<false>(d, reach, rom, address, pixels);
    // acc counted from the first word read out.
    const uint32_t zoom = d.zoom;
    const uint32_t base = reach.first_word << 13;
    const uint32_t end = std::min(reach.acc_last + zoom - base, words << 13);
    const int32_t dx = d.dx;
    uint16_t* dst = row + reach.first_column;
    uint16_t spare;
    // Unrolled, the walk's end test is split over four places, each with a short run of
    // iterations the branch predictor follows.
#pragma GCC unroll 4
    for (uint32_t acc = reach.acc_low - base; acc < end; acc += zoom, dst += dx) {
        const uint16_t v = d.values[pixels[acc >> 9]];
        // Transparent pixels are scattered at random through sprite art: storing them into a
        // spare cell costs less than a branch that guesses wrong so often.
        *(v != TRANSPARENT_PIXEL ? dst : &spare) = v;
    }
}

// A layer row's clip words, as a row of the sprite pass reads them.
struct ClipRow {
    uint16_t stop_bits;    // bit 15: an upward sprite ends here; bit 14: a downward one
    int32_t left, right;   // the columns drawn, widened and within the layer; none when left > right
};

using ClipRows = std::array<ClipRow, YSPRITE_LAYER_SIZE>;

// The clip table in the first 1 KB of rotation_ram, one word pair per two rows; widescreen
// widens every window by the extra columns on each side. A high byte above 0x3F puts the left
// edge beyond the layer: the row draws nothing.
ClipRows read_clip_rows(const uint8_t* rotation_ram, int32_t widen) {
    ClipRows rows;
    for (uint32_t r = 0; r < YSPRITE_LAYER_SIZE; ++r) {
        const uint8_t* clip = rotation_ram + (r & ~1u) * 2;
        const uint16_t w0 = be16(clip), w1 = be16(clip + 2);
        rows[r] = {static_cast<uint16_t>(w0 & 0xC000), 1, 0};
        if ((w0 >> 8) <= 0x3F) {
            rows[r].left = std::max(0, w0 - widen - COORD_BIAS);
            rows[r].right = std::min(w1 + widen - COORD_BIAS, 511);
        }
    }
    return rows;
}

void draw_entry(const Entry& d, const ClipRows& clips, Machine& m) {
    auto& layer = m.video.ysprite;
    const uint16_t stop_bit = d.dy < 0 ? 0x8000 : 0x4000;
    uint32_t y = d.y;
    uint16_t a_row = d.address;
    uint32_t acc = 0;
    RowReach reach;
    for (uint32_t line = 0; line < d.height; ++line) {
        if (y >= 1536 && y <= 2047) {
            const uint32_t r = y - 1536;
            const ClipRow& clip = clips[r];
            if (clip.stop_bits & stop_bit) return;
            if (clip.left <= clip.right) {
                if (clip.left != reach.left || clip.right != reach.right) reach = row_reach(d, clip.left, clip.right);
                if (reach.reaches) draw_row(d, reach, m.ysprite_rom, a_row, layer[r]);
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

    const int32_t widen = m.wide ? static_cast<int32_t>((int64_t{m.view} - 319) / 2) : 0;
    const ClipRows clips = read_clip_rows(m.rotation_ram, widen);

    std::array<uint8_t, MAX_ENTRIES> visited{};
    uint32_t n = 0;
    for (uint32_t count = 0; count < MAX_ENTRIES; ++count) {
        const uint8_t* e = m.ysprite_ram + n * 16;
        if ((e[0] & 0x80) || visited[n]) break;
        visited[n] = 1;
        if (!(e[0] & 0x50) && be16(e + 8) != 0) draw_entry(decode_entry(e, m.ysprite_ram), clips, m);
        n = static_cast<uint32_t>((e[14] & 0xF) << 8 | e[15]);
    }
}

}  // namespace vornak
