// Cost of the dispatch paths: a stand-in translated routine, one interpreted instruction, and
// whole frames of three CPUs in 8-cycle slices.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "board/machine.h"
#include "board/scheduler.h"

namespace vornak {
namespace {

void step8() { active_context.cycles += 8; }

std::vector<uint8_t> image(size_t size, uint32_t sp) {
    std::vector<uint8_t> rom(size, 0);
    const uint8_t vectors[8] = {uint8_t(sp >> 24), uint8_t(sp >> 16), uint8_t(sp >> 8), uint8_t(sp), 0, 0, 4, 0};
    for (int i = 0; i < 8; ++i) rom[i] = vectors[i];
    rom[0x400] = 0x60;  // bra.s *
    rom[0x401] = 0xFE;
    return rom;
}

std::unique_ptr<Machine> bench_machine(bool native) {
    auto m = make_machine();
    m->main_rom = image(0x80000, 0x1F1000);
    m->subx_rom = image(0x40000, 0x1F9000);
    m->suby_rom = image(0x40000, 0x1F2000);
    const TranslatedEntry pairs[] = {{0x400, reinterpret_cast<uint64_t>(&step8)}};
    for (uint32_t cpu = 0; cpu < 3; ++cpu) install_translated_table(*m, cpu, pairs, native ? 1 : 0);
    machine_reset(*m);
    return m;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void bench_dispatch(const char* name, bool native, int64_t cycles) {
    auto m = bench_machine(native);
    const auto start = std::chrono::steady_clock::now();
    run_cpu(*m, CPU_MAIN, cycles);
    const double s = seconds_since(start);
    std::printf("%-34s %10.1f ns per dispatch (%llu dispatches)\n", name, s * 1e9 / double(m->dispatches),
                static_cast<unsigned long long>(m->dispatches));
}

void bench_calls(const char* name, bool native, int64_t cycles) {
    auto m = bench_machine(native);
    CpuContext& c = m->cpus[0].context;
    const auto start = std::chrono::steady_clock::now();
    while (c.cycles < cycles) run_cpu(*m, CPU_MAIN, c.cycles + 8);
    const double s = seconds_since(start);
    std::printf("%-34s %10.1f ns per call (%llu dispatches)\n", name, s * 1e9 / double(m->dispatches),
                static_cast<unsigned long long>(m->dispatches));
}

void bench_frames(const char* name, bool native, int frames) {
    auto m = bench_machine(native);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) run_frame(*m);
    const double s = seconds_since(start);
    std::printf("%-34s %10.3f ms per frame (%llu dispatches per frame)\n", name, s * 1e3 / frames,
                static_cast<unsigned long long>(m->dispatches / uint64_t(frames)));
}

}  // namespace

void bench_scheduler() {
    // Under the runaway limits, so that a single call runs to its target.
    bench_dispatch("native dispatch (stand-in routine)", true, 8 * 1900000);
    bench_dispatch("interpreted dispatch (bra.s)", false, 10 * 3900000);
    bench_calls("run_cpu calls of 8 clocks, stand-in", true, 8 * 20000000);
    bench_calls("run_cpu calls of 8 clocks, bra.s", false, 10 * 5000000);
    bench_frames("frame, native stand-ins", true, 60);
    bench_frames("frame, interpreter only", false, 20);
}

}  // namespace vornak
