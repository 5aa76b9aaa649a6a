// The audio bench's load: a Z80 program that never halts, eight FM channels and sixteen PCM
// voices sounding, chorus and reverb on. Shared by the audio bench and the busy-board bench.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "audio/audio_impl.h"

namespace vornak::bench {

// Z80 program and PCM samples of the load.
inline void busy_audio_roms(std::vector<uint8_t>& z80, std::vector<uint8_t>& pcm) {
    // Z80: a loop of memory reads and writes that never halts. It starts in the RAM; once HL
    // wraps past 0xFFFF it walks the ROM (writes there are dropped) until it is back in the RAM.
    z80.assign(0x10000, 0);
    const uint8_t program[] = {0x21, 0x00, 0xF8,  // LD HL,0xF800
                               0x7E,              // loop: LD A,(HL)
                               0x3C,              // INC A
                               0x77,              // LD (HL),A
                               0x23,              // INC HL
                               0xCB, 0xA4,        // RES 4,H
                               0xCB, 0xDC,        // SET 3,H
                               0xCB, 0xE4,        // SET 4,H  (H | 0x18)
                               0x18, 0xF4};       // JR loop
    std::copy(std::begin(program), std::end(program), z80.begin());
    pcm.assign(0x200000, 0);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 37 >> 3);
}

// Voices and effects of the load, on an initialised Audio.
inline void make_audio_busy(Audio& audio) {
    audio.set_chorus(true, 15, 50, 12, 30, 30);
    audio.set_reverb(true, 60, 40, 20, 25);
    AudioEngine& e = AudioEngineAccess::of(audio);

    for (int ch = 0; ch < 8; ++ch) {
        const uint8_t regs[][2] = {{uint8_t(0x20 + ch), 0xC7}, {uint8_t(0x28 + ch), uint8_t(0x3A + ch * 4)},
                                   {uint8_t(0x40 + ch), 0x01}, {uint8_t(0x48 + ch), 0x02},
                                   {uint8_t(0x50 + ch), 0x03}, {uint8_t(0x58 + ch), 0x04}};
        for (const auto& r : regs) {
            e.opm_write(0, r[0]);
            e.opm_write(1, r[1]);
        }
        for (int op = 0; op < 4; ++op) {
            const uint8_t base = static_cast<uint8_t>(ch + 8 * op);
            const uint8_t op_regs[][2] = {{uint8_t(0x60 + base), 0x10}, {uint8_t(0x80 + base), 0x1F},
                                          {uint8_t(0xE0 + base), 0x0F}};
            for (const auto& r : op_regs) {
                e.opm_write(0, r[0]);
                e.opm_write(1, r[1]);
            }
        }
        e.opm_write(0, 0x08);
        e.opm_write(1, static_cast<uint8_t>(0x78 | ch));
    }
    for (int v = 0; v < 16; ++v) {
        const uint16_t b0 = static_cast<uint16_t>(0xF000 + v * 8), b1 = static_cast<uint16_t>(b0 + 0x80);
        const uint8_t sample = static_cast<uint8_t>(v == 0 ? 14 : 0x10 + v);  // one effect, the rest music
        e.z80_write(b0 + 0, sample);
        e.z80_write(b0 + 2, 0x40);
        e.z80_write(b0 + 3, 0x40);
        e.z80_write(b0 + 4, 0x00);
        e.z80_write(b0 + 5, static_cast<uint8_t>(v * 8));
        e.z80_write(b0 + 6, static_cast<uint8_t>(v * 8 + 7));
        e.z80_write(b0 + 7, static_cast<uint8_t>(0x40 + v * 8));
        e.z80_write(b1 + 4, 0x00);
        e.z80_write(b1 + 5, static_cast<uint8_t>(v * 8));
        e.z80_write(b1 + 6, static_cast<uint8_t>((v & 7) << 3));
    }

}

}  // namespace vornak::bench
