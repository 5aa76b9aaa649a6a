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

// The 16-bit word at byte `offset` of the image; bytes past the end of a short image read as
// 0xFF, like the bus.
uint32_t checked_word(const std::vector<uint8_t>& rom, uint32_t offset) {
    const uint32_t b0 = offset < rom.size() ? rom[offset] : 0xFF;
    const uint32_t b1 = offset + 1 < rom.size() ? rom[offset + 1] : 0xFF;
    return b0 << 8 | b1;
}

// Pixel i (0-3) of a word in read order: b0 high, b0 low, b1 high, b1 low; flipped, b1 low,
// b1 high, b0 low, b0 high.
template <bool flipped>
uint32_t pixel_at(uint32_t word, uint32_t i) {
    return word >> (flipped ? 4 * i : 12 - 4 * i) & 0xF;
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

// Per 4-bit value, all ones when it is drawn: 0 and 15 are transparent.
constexpr uint16_t DRAWN_VALUE_MASK[16] = {0,      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                           0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};

// Where the pixels of a row land. The horizontal zoom and the first column are the same for
// every row of an entry, so this is worked out once per entry, a word at a time as far as its
// rows read.
struct ColumnPlan {
    uint16_t cell[MAX_WORDS_PER_ROW * 4];      // column of pixel k of a row, & 511
    uint16_t on_layer[MAX_WORDS_PER_ROW * 4];  // 0xFFFF when pixel k takes a column within the
                                               // layer, 0 when the zoom drops it or it lies outside
    uint32_t words = 0;         // words planned so far
    int32_t x = 0;              // column of the next pixel not dropped
    uint32_t h = 0;             // horizontal accumulator
};

ColumnPlan start_plan(const Entry& d) {
    ColumnPlan plan;
    plan.x = d.x;
    plan.h = d.h_zoom * 4;
    return plan;
}

// Plans one more word: h = (h & 0x3F) + D per pixel, and a pixel with h >= 64 is dropped and
// takes no column. A pixel off the layer gets a cell anyway (its column & 511), so that rows
// can treat every pixel alike.
void plan_word(ColumnPlan& plan, uint32_t h_zoom) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t k = plan.words * 4 + i;
        plan.h = (plan.h & 0x3F) + h_zoom;
        const bool emitted = plan.h < 64;
        plan.cell[k] = static_cast<uint16_t>(plan.x & 511);
        plan.on_layer[k] = emitted && plan.x >= 0 && plan.x <= 511 ? 0xFFFF : 0;
        plan.x += emitted ? 1 : 0;
    }
    ++plan.words;
}

// One row from row address `m`, the bank's word at byte offset o read by word_at(o).
template <bool flipped, typename WordAt>
void draw_row(const Entry& d, WordAt word_at, uint16_t m, uint16_t* row, ColumnPlan& plan) {
    const uint32_t high_bits = d.high_bits;
    uint32_t n = 0;
    constexpr uint32_t step = flipped ? 0xFFFFFFFEu : 2u;  // byte offset n runs 0, +-2, +-4, ...
    for (uint32_t k = 0; k < MAX_WORDS_PER_ROW; ++k, n += step) {
        if (k == plan.words) plan_word(plan, d.h_zoom);
        const uint32_t word = word_at((2u * m + n) & 0x1FFFE);
#pragma GCC unroll 4
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t p = pixel_at<flipped>(word, i);
            // Which pixels are transparent follows no pattern a branch could learn, so every
            // pixel rewrites its cell through a mask, one not drawn with the cell's own value.
            const uint32_t drawn = plan.on_layer[4 * k + i] & DRAWN_VALUE_MASK[p];
            uint16_t& cell = row[plan.cell[4 * k + i]];
            cell = static_cast<uint16_t>(((high_bits | p) & drawn) | (cell & ~drawn));
        }
        if (pixel_at<flipped>(word, 3) == 0xF) break;       // the last pixel read was 15
        // Columns only grow: past 511 after the last planned word, nothing more can land.
        if (k + 1 == plan.words && plan.x > 511) break;
    }
}

template <bool flipped, typename WordAt>
void draw_rows(const Entry& d, WordAt word_at, Machine& m) {
    ColumnPlan plan = start_plan(d);
    uint32_t acc = 0;  // 15-bit vertical accumulator
    uint16_t address = d.address;
    for (uint32_t j = d.top; j < d.bottom; ++j) {
        acc += d.v_zoom;
        address = static_cast<uint16_t>(address + d.pitch);
        if (acc > 0x7FFF) {  // the accumulator overflowed: skip a source row
            acc &= 0x7FFF;
            address = static_cast<uint16_t>(address + d.pitch);
        }
        draw_row<flipped>(d, word_at, address, m.video.bsprite[j], plan);
    }
}

template <typename WordAt>
void draw_rows(const Entry& d, WordAt word_at, Machine& m) {
    if (d.flipped) draw_rows<true>(d, word_at, m);
    else draw_rows<false>(d, word_at, m);
}

void draw_entry(const Entry& d, Machine& m) {
    const std::vector<uint8_t>& rom = m.bsprite_rom;
    // A bank wholly inside the image is read without checking each byte against its end.
    if (d.bank_offset + BANK_BYTES <= rom.size()) {
        const uint8_t* bank = rom.data() + d.bank_offset;
        draw_rows(d, [bank](uint32_t o) { return uint32_t{bank[o]} << 8 | bank[o + 1]; }, m);
    } else {
        draw_rows(d, [&](uint32_t o) { return checked_word(rom, d.bank_offset + o); }, m);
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
