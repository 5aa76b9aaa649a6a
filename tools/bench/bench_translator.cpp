// The interpreter kit's bench workload on the board's main CPU, run three ways on the same
// memory map: the kit alone (its own loop, every access through the bus callbacks), run_cpu
// with every routine disabled (the board's interpreter fallback), and run_cpu with the
// workload's translated routines. Prints emulated MHz (68000 clocks per second of the bench
// thread's CPU time).
#include <cstdint>
#include <cstdio>
#include <string>

#include <time.h>

#include "board/machine.h"
#include "board/scheduler.h"
#include "platform/core68k/core68k.h"

extern const vornak::TranslatedEntry translated_bench_workload_table[];
extern const uint64_t translated_bench_workload_count;

namespace vornak {
namespace {

const char* const kImage = VORNAK_SOURCE_DIR "/tools/bench/workload/bench_workload.bin";

std::unique_ptr<Machine> workload_machine(bool routines) {
    auto machine = make_machine();
    std::string error;
    if (!load_selftest_rom(*machine, kImage, error)) {
        std::fprintf(stderr, "bench_translator: %s\n", error.c_str());
        return nullptr;
    }
    machine->main_rom.resize(0x80000, 0xFF);  // a full-size main ROM, read through its pages
    install_translated_table(*machine, 0, translated_bench_workload_table, translated_bench_workload_count);
    if (!routines) disable_routines(*machine, 0);
    machine_reset(*machine);
    return machine;
}

uint32_t passes(const Machine& m) {
    const uint8_t* p = m.main_ram;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Figure {
    double mhz;
    uint32_t passes;
    int64_t clocks;
};

// The bench thread's CPU time, so that other work on a shared machine counts less.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_since(double start) { return cpu_seconds() - start; }

// run_cpu towards `clocks` in steps of `step` clocks.
Figure through_run_cpu(bool routines, int64_t clocks, int64_t step) {
    auto machine = workload_machine(routines);
    if (!machine) return {0, 0, 0};
    CpuContext& c = machine->cpus[0].context;
    const double start = cpu_seconds();
    while (c.cycles < clocks && !machine->quit) run_cpu(*machine, 0, c.cycles + step);
    const double mhz = static_cast<double>(c.cycles) / seconds_since(start) / 1e6;
    return {mhz, passes(*machine), c.cycles};
}

// The kit's own loop on the board's bus: large budgets as its bench runs it, or a budget of 1
// (one instruction per call) as the bridge calls it.
Figure kit_alone(int64_t clocks, int budget) {
    auto machine = workload_machine(false);
    if (!machine) return {0, 0, 0};
    const CpuContext& reset = machine->cpus[0].context;
    core68k_select_model(1);
    core68k_set_register(CORE68K_SR, 0x2700);
    core68k_set_register(CORE68K_A7, reset.a[7]);
    core68k_set_register(CORE68K_PC, reset.pc);
    core68k_clear_stopped();
    core68k_set_irq_level(0);
    running_cpu = 0;
    int64_t used = 0;
    const double start = cpu_seconds();
    while (used < clocks) used += core68k_execute(budget);
    const double mhz = static_cast<double>(used) / seconds_since(start) / 1e6;
    running_cpu = -1;
    return {mhz, passes(*machine), used};
}

void print(const char* name, const Figure& f) {
    std::printf("[bench] translator workload %-34s %8.1f emulated MHz  (%u passes in %lld clocks)\n", name, f.mhz,
                f.passes, static_cast<long long>(f.clocks));
}

// Rows of the bench; each round runs every row once, so that a change in the machine's other
// load touches all rows alike, and each row keeps its best round.
struct Row {
    const char* key;  // for a profiler: `bench_translator <key>` runs that row alone
    Figure (*run)();
    Figure best;
};

constexpr int ROUNDS = 5;

}  // namespace
}  // namespace vornak

int main(int argc, char** argv) {
    using namespace vornak;
    const std::string only = argc > 1 ? argv[1] : "";
    Row rows[] = {
        {"kit", [] { return kit_alone(300'000'000, 100'000); }, {}},
        {"kit1", [] { return kit_alone(100'000'000, 1); }, {}},
        {"interp", [] { return through_run_cpu(false, 100'000'000, 100'000); }, {}},
        {"interp8", [] { return through_run_cpu(false, 50'000'000, 8); }, {}},
        {"routines", [] { return through_run_cpu(true, 3'000'000'000, 100'000); }, {}},
        {"routines8", [] { return through_run_cpu(true, 1'000'000'000, 8); }, {}},
    };
    for (int round = 0; round < ROUNDS; ++round) {
        for (Row& row : rows) {
            if (!only.empty() && only != row.key) continue;
            const Figure f = row.run();
            if (f.mhz > row.best.mhz) row.best = f;
        }
    }
    const Figure& kit = rows[0].best;
    const Figure& kit_step = rows[1].best;
    const Figure& fallback = rows[2].best;
    const Figure& fallback_sliced = rows[3].best;
    const Figure& native = rows[4].best;
    const Figure& native_sliced = rows[5].best;
    print("kit, budget 100000:", kit);
    print("kit, budget 1:", kit_step);
    print("run_cpu, interpreter only:", fallback);
    print("run_cpu, interpreter only, 8-clock slices:", fallback_sliced);
    print("run_cpu, routines:", native);
    print("run_cpu, routines, 8-clock slices:", native_sliced);
    std::printf("[bench] routines / kit: %.1fx; routines / interpreter fallback: %.1fx\n", native.mhz / kit.mhz,
                native.mhz / fallback.mhz);
    // The dispatch around the kit and the routines, as run_frame calls run_cpu (goals: 50 %, 60 %).
    std::printf("[bench] interpreter-only run_cpu in 8-clock slices / kit at budget 1: %.0f %%\n",
                100.0 * fallback_sliced.mhz / kit_step.mhz);
    std::printf("[bench] routines in 8-clock slices / routines in 100000-clock steps: %.0f %%\n",
                100.0 * native_sliced.mhz / native.mhz);
    return 0;
}
