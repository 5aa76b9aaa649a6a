// Fixed tables of the chip: log-sine and exponent ROMs, the key code to
// phase step conversion, DT1 and the envelope increments.
#include "opm_internal.h"

#include <cmath>

namespace opm::detail {
namespace {

Roms build_roms() {
    uint16_t log_sine[256];  // quarter wave, 4.8 attenuation
    uint16_t exponent[256];  // 10-bit mantissa without the leading 1
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) {
        const double s = std::sin((i + 0.5) * pi / 512.0);
        log_sine[i] = uint16_t(std::lround(-std::log2(s) * 256.0));
        exponent[i] = uint16_t(std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0));
    }
    Roms r{};
    for (uint32_t phase = 0; phase < 1024; ++phase) {
        // The ROM holds a quarter wave; the second quarter mirrors it, the second half is negative.
        const uint32_t index = bits(phase, 8, 1) ? ~phase : phase;
        r.wave[phase] = uint16_t(log_sine[index & 0xff] | (bits(phase, 9, 1) ? NEGATIVE : 0));
    }
    for (uint32_t attenuation = 0; attenuation < NEGATIVE; ++attenuation) {
        const uint32_t mantissa = exponent[~attenuation & 0xff] | 0x400u;
        const int16_t magnitude = int16_t((mantissa << 2) >> (attenuation >> 8));
        r.volume[attenuation] = magnitude;
        r.volume[attenuation | NEGATIVE] = int16_t(-magnitude);
    }
    return r;
}

// DT1 steps by key code (two codes per row), as in the application manual.
constexpr uint8_t DETUNE[32][4] = {
    {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},   {0, 0, 1, 2},
    {0, 1, 2, 2},  {0, 1, 2, 3},  {0, 1, 2, 3},   {0, 1, 2, 3},
    {0, 1, 2, 4},  {0, 1, 3, 4},  {0, 1, 3, 4},   {0, 1, 3, 5},
    {0, 2, 4, 5},  {0, 2, 4, 6},  {0, 2, 4, 6},   {0, 2, 5, 7},
    {0, 2, 5, 8},  {0, 3, 6, 8},  {0, 3, 6, 9},   {0, 3, 7, 10},
    {0, 4, 8, 11}, {0, 4, 8, 12}, {0, 4, 9, 13},  {0, 5, 10, 14},
    {0, 5, 11, 16}, {0, 6, 12, 17}, {0, 6, 13, 19}, {0, 7, 14, 20},
    {0, 8, 16, 22}, {0, 8, 16, 22}, {0, 8, 16, 22}, {0, 8, 16, 22},
};

// Eight 4-bit envelope steps per rate, position 0 in the low nibble.
constexpr uint32_t INCREMENTS[64] = {
    0x00000000, 0x00000000, 0x10101010, 0x10101010,
    0x10101010, 0x10101010, 0x11101110, 0x11101110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x10101010, 0x10111010, 0x11101110, 0x11111110,
    0x11111111, 0x21112111, 0x21212121, 0x22212221,
    0x22222222, 0x42224222, 0x42424242, 0x44424442,
    0x44444444, 0x84448444, 0x84848484, 0x88848884,
    0x88888888, 0x88888888, 0x88888888, 0x88888888,
};

}  // namespace

const Roms& roms() {
    static const Roms tables = build_roms();
    return tables;
}

uint32_t key_code_to_phase_step(uint32_t block_freq, int32_t delta) {
    auto table = [](int32_t index) { return uint32_t(PHASE_STEP_UNITS[index]) * 32; };
    uint32_t block = bits(block_freq, 10, 3);
    // Notes use 12 of the 16 codes per octave: close the gaps. Code 15
    // spills into the next octave, as on the chip.
    const uint32_t note = bits(block_freq, 6, 4) - bits(block_freq, 8, 2);
    int32_t freq = int32_t((note << 6) | bits(block_freq, 0, 6)) + delta;
    if (uint32_t(freq) >= 768) {
        if (freq < 0) {
            freq += 768;
            if (block-- == 0)
                return table(0) >> 7;
        } else {
            freq -= 768;
            if (freq >= 768) {
                ++block;
                freq -= 768;
            }
            if (block++ >= 7)
                return table(767);
        }
    }
    return table(freq) >> (block ^ 7);
}

uint32_t detune_adjustment(uint32_t detune, uint32_t keycode) {
    return DETUNE[keycode & 31][detune & 3];
}

uint32_t attenuation_increment(uint32_t rate, uint32_t position) {
    return bits(INCREMENTS[rate & 63], int(4 * position), 4);
}

}  // namespace opm::detail
