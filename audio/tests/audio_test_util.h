// Helpers for the sound board tests: engines on private config files, small ROM images.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_impl.h"
#include "platform/testing/test_folder.h"

namespace vornak::test {

inline std::string temp_path(const std::string& name) {
    return (process_folder() / name).string();
}

inline std::string write_text(const std::string& name, const std::string& text) {
    const std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// An engine initialised on the given images, reading roles and signatures from the given
// files (none by default, so the repository's files do not leak into the tests).
struct Board {
    std::vector<uint8_t> z80;
    std::vector<uint8_t> pcm;
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>();

    explicit Board(std::vector<uint8_t> z80_image = {}, std::vector<uint8_t> pcm_image = {},
                   const std::string& roles = temp_path("no_roles.cfg"),
                   const std::string& signatures = temp_path("no_signatures.cfg"))
        : z80(std::move(z80_image)), pcm(std::move(pcm_image)) {
        engine->init(&z80, &pcm, roles.c_str(), signatures.c_str());
    }
    AudioEngine& operator*() { return *engine; }
    AudioEngine* operator->() { return engine.get(); }
};

// A Z80 image of 0x10000 bytes holding `code` at `origin` and zeros (NOP) elsewhere.
inline std::vector<uint8_t> z80_image(std::initializer_list<uint8_t> code, uint16_t origin = 0) {
    std::vector<uint8_t> image(0x10000, 0);
    size_t at = origin;
    for (uint8_t b : code) image[at++] = b;
    return image;
}

inline void place(std::vector<uint8_t>& image, uint16_t origin, std::initializer_list<uint8_t> code) {
    size_t at = origin;
    for (uint8_t b : code) image[at++] = b;
}

// An OPM register written through the Z80's ports: its number, then its value.
inline void opm_reg(AudioEngine& e, uint8_t reg, uint8_t value) {
    e.opm_write(0, reg);
    e.opm_write(1, value);
}

// A sounding voice on OPM channel `ch` at key code `kc`: operator M1 alone, full level, fast
// attack; `control` is the channel's register 0x20 (connection, feedback, the sides in bits 6
// and 7).
inline void opm_voice(AudioEngine& e, int ch, uint8_t kc, uint8_t control = 0xC7) {
    opm_reg(e, static_cast<uint8_t>(0x20 + ch), control);
    opm_reg(e, static_cast<uint8_t>(0x28 + ch), kc);
    opm_reg(e, static_cast<uint8_t>(0x30 + ch), 0x00);
    opm_reg(e, static_cast<uint8_t>(0x40 + ch), 0x01);
    opm_reg(e, static_cast<uint8_t>(0x60 + ch), 0x00);
    opm_reg(e, static_cast<uint8_t>(0x80 + ch), 0x1F);
    opm_reg(e, static_cast<uint8_t>(0xE0 + ch), 0x0F);
}

inline void opm_key_on(AudioEngine& e, int ch) { opm_reg(e, 0x08, static_cast<uint8_t>(0x08 | ch)); }

// Strength of frequency `hz` in a mono signal (Goertzel), normalised to the signal's length.
inline double tone_power(const std::vector<double>& x, double hz, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (double v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (static_cast<double>(x.size()) * static_cast<double>(x.size()));
}

}  // namespace vornak::test
