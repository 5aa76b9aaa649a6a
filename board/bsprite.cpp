// The bsprite pass: up to 256 entries of bsprite_ram drawn into the 224 x 512 layer, with a
// vertical zoom that skips source rows and a horizontal zoom that drops pixels.
#include <algorithm>

#include "board/machine.h"
#include "board/video.h"

namespace vornak {
namespace {

constexpr uint32_t MAX_ENTRIES = 256;
constexpr uint32_t MAX_WORDS_PER_ROW = 512;
constexpr uint32_t BANK_BYTES = 0x20000;
constexpr int32_t X_BIAS = 189;

// The four pixels of the 16-bit word at `offset` in read order, first pixel in the top
// nibble; bytes past the end of a short image read as 0xFF, like the bus.
uint32_t rom_pixels(const std::vector<uint8_t>& rom, uint32_t offset, bool flipped) {
    const uint32_t b0 = offset < rom.size() ? rom[offset] : 0xFF;
    const uint32_t b1 = offset + 1 < rom.size() ? rom[offset + 1] : 0xFF;
    if (!flipped) return b0 << 8 | b1;  // b0 high, b0 low, b1 high, b1 low
    // b1 low, b1 high, b0 low, b0 high
    return (b1 & 0xF) << 12 | (b1 >> 4) << 8 | (b0 & 0xF) << 4 | b0 >> 4;
}

struct Entry {
    int32_t x;
    uint32_t top, bottom;  // lines top..bottom-1
    uint16_t high_bits;    // priority and colour, already in place
    bool flipped;
    uint32_t pitch;        // signed row pitch, kept modulo 2^16 for the 16-bit address
    uint16_t address;
    uint32_t bank_offset;
    uint32_t v_zoom;
    uint32_t h_zoom;
};

Entry decode_entry(const uint8_t* e) {
    Entry d{};
    d.bottom = std::min<uint32_t>(e[0], VIDEO_LINES);
    d.top = e[1];
    d.x = ((e[2] & 1) << 8 | e[3]) - X_BIAS;
    d.high_bits = static_cast<uint16_t>(((e[2] >> 1) & 0xF) << 12 | e[9] << 4);
    d.flipped = (e[4] & 1) != 0;
    d.pitch = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(e[5])));
    d.address = static_cast<uint16_t>(e[6] << 8 | e[7]);
    d.bank_offset = (e[8] & 3) * BANK_BYTES;
    d.v_zoom = static_cast<uint32_t>(((e[10] & 3) << 3) | (e[11] >> 5)) * 0x400;
    d.h_zoom = e[11] & 0x1Fu;
    return d;
}

// Values 0 and 15 are transparent: bit p of this mask is set for the drawn values.
constexpr uint32_t DRAWN_VALUES = 0x7FFE;

void draw_row(const Entry& d, const std::vector<uint8_t>& rom, uint16_t m, uint16_t* row) {
    uint32_t x = static_cast<uint32_t>(d.x);  // a column left of the layer wraps to a large value
    const uint32_t h_zoom = d.h_zoom, high_bits = d.high_bits;
    uint32_t h = h_zoom * 4;
    uint32_t n = 0;
    const uint32_t step = d.flipped ? 0xFFFFFFFEu : 2u;  // byte offset n runs 0, +-2, +-4, ...
    uint16_t spare;
    for (uint32_t k = 0; k < MAX_WORDS_PER_ROW; ++k, n += step) {
        const uint32_t pixels = rom_pixels(rom, d.bank_offset + ((2u * m + n) & 0x1FFFE), d.flipped);
        for (int shift = 12; shift >= 0; shift -= 4) {
            const uint32_t p = pixels >> shift & 0xF;
            h = (h & 0x3F) + h_zoom;
            // A pixel dropped by the horizontal zoom takes no column. Which pixels are
            // dropped or transparent follows no pattern a branch could learn, so every pixel
            // is stored, those not drawn into a spare cell.
            const uint32_t emitted = h < 64 ? 1u : 0u;
            const bool drawn = emitted && x <= 511 && (DRAWN_VALUES >> p & 1u);
            *(drawn ? row + x : &spare) = static_cast<uint16_t>(high_bits | p);
            x += emitted;
        }
        if ((pixels & 0xF) == 0xF) break;                 // the last pixel read was 15
        if (static_cast<int32_t>(x) > 511) break;         // columns only grow: nothing more can land
    }
}

void draw_entry(const Entry& d, Machine& m) {
    uint32_t acc = 0;  // 15-bit vertical accumulator
    uint16_t address = d.address;
    for (uint32_t j = d.top; j < d.bottom; ++j) {
        acc += d.v_zoom;
        address = static_cast<uint16_t>(address + d.pitch);
        if (acc > 0x7FFF) {  // the accumulator overflowed: skip a source row
            acc &= 0x7FFF;
            address = static_cast<uint16_t>(address + d.pitch);
        }
        draw_row(d, m.bsprite_rom, address, m.video.bsprite[j]);
    }
}

}  // namespace

void render_bsprite_layer(Machine& m) {
    auto& layer = m.video.bsprite;
    std::fill(&layer[0][0], &layer[0][0] + sizeof(layer) / sizeof(layer[0][0]), TRANSPARENT_PIXEL);
    if (m.bsprite_rom.empty()) return;

    for (uint32_t i = 0; i < MAX_ENTRIES; ++i) {
        const uint8_t* e = m.bsprite_ram + i * 16;
        if (e[4] & 0x80) break;
        if ((e[4] & 0x40) || e[1] >= VIDEO_LINES || e[1] >= e[0]) continue;
        draw_entry(decode_entry(e), m);
    }
}

}  // namespace vornak
