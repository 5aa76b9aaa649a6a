// Speed of the presented picture's palette conversion, plain and blended, at the widest view.
// Prints its figures; never run by CTest.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "host/play/frontend.h"

namespace {

struct Picture {
    uint16_t now[vornak::VIDEO_LINES][vornak::VIDEO_PITCH];
    uint16_t before[vornak::VIDEO_LINES][vornak::VIDEO_PITCH];
    uint16_t palette[0x4000];
};

double conversions_per_second(const Picture& p, int32_t weight, std::vector<uint32_t>& out) {
    constexpr int rounds = 600;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        vornak::convert_frame(p.now, p.before, p.palette, vornak::VIDEO_PITCH, weight, out.data());
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return rounds / seconds.count();
}

}  // namespace

int main() {
    auto p = std::make_unique<Picture>();
    std::mt19937 rng(7);
    for (auto& word : p->palette) word = static_cast<uint16_t>(rng());
    for (int y = 0; y < vornak::VIDEO_LINES; ++y) {
        for (int x = 0; x < vornak::VIDEO_PITCH; ++x) {
            p->now[y][x] = static_cast<uint16_t>(rng());
            p->before[y][x] = static_cast<uint16_t>(rng());
        }
    }
    std::vector<uint32_t> out(static_cast<size_t>(vornak::VIDEO_PITCH) * vornak::VIDEO_LINES);
    // Goal: far above the 144 presents a second of the fastest frame rate.
    std::printf("frontend conversion 512x224: %.0f frames/s plain, %.0f frames/s blended\n",
                conversions_per_second(*p, 256, out), conversions_per_second(*p, 128, out));
    return 0;
}
