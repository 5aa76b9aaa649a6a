// Eight channels playing, clocked and read per channel as the sound
// board does; prints samples per second.
#include "opm.h"

#include <chrono>
#include <cstdio>

int main() {
    opm::Interface intf;
    opm::Chip chip(intf);
    chip.reset();
    // The register number must go in first, since the data write lands in whichever register was
    // selected last.
    auto poke = [&](uint8_t reg, uint8_t data) {
        chip.write(0, reg);
        chip.write(1, data);
    };
    for (uint8_t ch = 0; ch < 8; ++ch) {
        // Both outputs on, with the channel number used as feedback and as algorithm, so the eight
        // channels cover all eight operator layouts. Channel 5 gets 0xED.
        poke(0x20 + ch, uint8_t(0xc0 | (ch << 3) | ch));
        poke(0x28 + ch, uint8_t(0x30 + ch * 5));
        poke(0x38 + ch, uint8_t(ch & 1 ? 0x21 : 0x00));
        for (uint8_t op = 0; op < 4; ++op) {
            const uint8_t slot = uint8_t(ch + 8 * op);
            poke(0x40 + slot, uint8_t(0x11 + op));
            // Total level is an attenuation: the last slot plays at full level, the other three
            // are quieter.
            poke(0x60 + slot, uint8_t(op == 3 ? 0x00 : 0x20));
            poke(0x80 + slot, 0x1c);
            poke(0xa0 + slot, 0x85);
            poke(0xc0 + slot, 0x03);
            poke(0xe0 + slot, 0x27);
        }
        poke(0x08, uint8_t(0x78 | ch));
    }
    poke(0x18, 0xc8);
    // The two depth writes don't overwrite each other: 0x40 has bit 7 clear and sets AM depth,
    // 0xc0 has it set and sets PM depth.
    poke(0x19, 0x40);
    poke(0x19, 0xc0);

    constexpr uint32_t SAMPLES = 4'000'000;
    int32_t pairs[8][2];
    int64_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < SAMPLES; ++i) {
        chip.generate_per_channel(pairs, 1);
        // Samples the left output of a different channel each time; printing the sum makes the
        // generated output count as used.
        checksum += pairs[i & 7][0];
        if ((i & 0x3fff) == 0)
            poke(0x08, uint8_t(0x78 | ((i >> 14) & 7)));  // retrigger notes now and then
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("opm generate_per_channel: %.0f samples/s (%.1f x real time at 62921 Hz) checksum %lld\n",
                SAMPLES / seconds, SAMPLES / seconds / 62921.0, static_cast<long long>(checksum));
    return 0;
}
