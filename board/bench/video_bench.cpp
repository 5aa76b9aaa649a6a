// Renders busy frames again and again and prints the time per frame. The busy frame has a
// few hundred zoomed ysprites (mostly reduced, as distant scenery is), a full 256-entry
// bsprite list and a rotated, scaled view of the ysprite layer; the stress frame draws
// several times more sprite pixels than the board could, as a bound.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "board/machine.h"
#include "board/video.h"
#include "video_scene.h"

namespace vornak {
namespace {

using bench::Scene;
using bench::build_scene;

uint32_t count_set(const uint16_t* pixels, size_t count) {
    return static_cast<uint32_t>(std::count_if(pixels, pixels + count, [](uint16_t v) { return v != TRANSPARENT_PIXEL; }));
}

void run_scene(const Scene& scene) {
    auto machine = std::make_unique<Machine>();
    build_scene(*machine, scene);
    render_video_frame(*machine);  // warm up caches and pages

    constexpr int FRAMES = 300;
    double best = 1e30, total = 0;
    for (int f = 0; f < FRAMES; ++f) {
        const auto start = std::chrono::steady_clock::now();
        render_video_frame(*machine);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, us);
        total += us;
    }
    const VideoBuffers& v = machine->video;
    std::printf("video %s: %u ysprites, 256 bsprites, rotated; layers %u%% / %u%% covered: %.1f us per frame "
                "(best %.1f us)\n",
                scene.name, scene.ysprites, count_set(&v.ysprite[0][0], 512 * 512) * 100 / (512 * 512),
                count_set(&v.bsprite[0][0], 224 * 512) * 100 / (224 * 512), total / FRAMES, best);
}

}  // namespace

// Called from the board bench's main().
void bench_video() {
    const Scene busy = bench::busy_scene();
    const Scene stress{"stress frame", 300, 32, 95, 4, {256, 320, 384, 448, 512, 640, 768, 1024}, 32, 16};
    run_scene(busy);
    run_scene(stress);
}

}  // namespace vornak
