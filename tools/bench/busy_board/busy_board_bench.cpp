// A busy board: all three CPUs run the interpreter kit's bench workload for the whole frame,
// the video has the video bench's busy scene and the sound board the audio bench's load.
// Prints the frame time with routines and with every instruction interpreted (median and
// worst of 600 frames) and the share of each stage, the video and audio stages timed on their
// own on the same machine and the CPUs' share the rest of the frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "board/video.h"
#include "busy_audio.h"
#include "video_scene.h"

extern const vornak::TranslatedEntry translated_bench_workload_table[];
extern const uint64_t translated_bench_workload_count;
extern const vornak::TranslatedEntry translated_bench_workload_subx_table[];
extern const uint64_t translated_bench_workload_subx_count;

namespace vornak {
namespace {

constexpr int FRAMES = 600;
constexpr int WARM_UP_FRAMES = 30;
const std::string kWorkload = VORNAK_SOURCE_DIR "/tools/bench/workload/bench_workload";

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::unique_ptr<Machine> busy_machine(bool routines) {
    auto m = make_machine();
    std::string error;
    std::vector<uint8_t> main_image, subx_image;
    if (!load_rom_file(kWorkload + ".bin", main_image, 0, error) ||
        !load_rom_file(kWorkload + "_subx.bin", subx_image, 0, error)) {
        std::fprintf(stderr, "bench_busy_board: %s\n", error.c_str());
        return nullptr;
    }
    m->main_rom = main_image;
    m->main_rom.resize(0x80000, 0xFF);
    m->suby_rom = main_image;  // sub Y's work RAM lies where the main CPU's does
    m->suby_rom.resize(0x40000, 0xFF);
    m->subx_rom = subx_image;
    m->subx_rom.resize(0x40000, 0xFF);
    bench::busy_audio_roms(m->z80_rom, m->pcm_rom);
    install_translated_table(*m, CPU_MAIN, translated_bench_workload_table, translated_bench_workload_count);
    install_translated_table(*m, CPU_SUBX, translated_bench_workload_subx_table, translated_bench_workload_subx_count);
    install_translated_table(*m, CPU_SUBY, translated_bench_workload_table, translated_bench_workload_count);
    if (!routines) {
        for (uint32_t cpu = 0; cpu < CPU_COUNT; ++cpu) disable_routines(*m, cpu);
    }
    machine_reset(*m);
    bench::build_scene(*m, bench::busy_scene());
    bench::make_audio_busy(*m->audio);
    return m;
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `stage` once per frame for FRAMES frames.
template <typename Stage>
std::vector<double> time_frames(Stage stage) {
    std::vector<double> ms;
    ms.reserve(FRAMES);
    for (int f = 0; f < FRAMES; ++f) {
        const auto start = Clock::now();
        stage();
        ms.push_back(ms_since(start));
    }
    return ms;
}

bool run(bool routines) {
    auto m = busy_machine(routines);
    if (!m) return false;
    for (int f = 0; f < WARM_UP_FRAMES; ++f) run_frame(*m);
    const std::vector<double> frame = time_frames([&] { run_frame(*m); });
    const uint32_t passes[3] = {be32(m->main_ram), be32(m->subx_ram), be32(m->suby_ram)};
    const uint64_t interpreted = m->fallback_instructions, dispatches = m->dispatches;
    const bool quit = m->quit != 0;
    const double video = median(time_frames([&] { render_video_frame(*m); }));
    const double audio = median(time_frames([&] { m->audio->render_audio_frame(); }));

    const double mid = median(frame);
    const double worst = *std::max_element(frame.begin(), frame.end());
    const double cpus = std::max(0.0, mid - video - audio);
    std::printf("[bench] busy board %-15s frame %6.2f ms median, %6.2f ms worst (of %d); CPUs %4.1f ms (%2.0f %%), "
                "video %4.2f ms (%2.0f %%), audio %4.2f ms (%2.0f %%)\n",
                routines ? "with routines:" : "with --interp:", mid, worst, FRAMES, cpus, 100 * cpus / mid, video,
                100 * video / mid, audio, 100 * audio / mid);
    std::printf("[bench]   workload passes main %u, sub X %u, sub Y %u; %.1f %% of %llu dispatches interpreted%s\n",
                passes[0], passes[1], passes[2], dispatches ? 100.0 * double(interpreted) / double(dispatches) : 0.0,
                static_cast<unsigned long long>(dispatches), quit ? "; the machine stopped" : "");
    return !quit;
}

}  // namespace
}  // namespace vornak

int main() {
    const bool ok = vornak::run(true) & vornak::run(false);
    return ok ? 0 : 1;
}
