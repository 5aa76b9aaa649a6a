// Test helpers: a frame of colour words and checks of texts drawn into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "menu/draw.h"

namespace vornak::test {

struct Frame {
    int32_t width, height;
    std::vector<uint32_t> pixels;

    Frame(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
    uint32_t* data() { return pixels.data(); }
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Frame& o) const = default;
};

// The colour a panel pixel gets from the tint over a picture pixel.
inline uint32_t panel_tint(uint32_t picture) {
    auto mix = [&](int shift, uint32_t c) { return ((((picture >> shift) & 0xFF) + 7 * c) >> 3) << shift; };
    return 0xFF000000u | mix(16, 14) | mix(8, 22) | mix(0, 38);
}

inline uint32_t darken(uint32_t c, uint32_t keep) {
    auto ch = [&](int shift) { return ((((c >> shift) & 0xFF) * keep) >> 8) << shift; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// True when every pixel that draws `text` at (x, y) holds `colour` in the frame.
inline ::testing::AssertionResult text_at(const Frame& f, int32_t x, int32_t y, const std::string& text,
                                          uint32_t colour, bool medium = false) {
    Frame scratch(f.width, f.height, 0u);
    const uint32_t mark = 0x00ABCDEFu;
    if (medium) draw_text_medium(scratch.data(), f.width, f.height, x, y, text, mark);
    else draw_text_small(scratch.data(), f.width, f.height, x, y, text, mark);
    int lit = 0;
    for (int32_t py = 0; py < f.height; ++py)
        for (int32_t px = 0; px < f.width; ++px) {
            if (scratch.at(px, py) != mark) continue;
            ++lit;
            if (f.at(px, py) != colour)
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px << ", " << py
                       << ") is " << std::hex << f.at(px, py) << ", not " << colour;
        }
    if (lit == 0 && text.find_first_not_of(' ') != std::string::npos)
        return ::testing::AssertionFailure() << "\"" << text << "\" draws nothing inside the frame";
    return ::testing::AssertionSuccess();
}

}  // namespace vornak::test
