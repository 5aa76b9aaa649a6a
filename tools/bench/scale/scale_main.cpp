// Scale test of the translator: a large generated program (tools/bench/scale/gen_program.py,
// compiled for the 68000 at build time and translated into 8 shards) runs to its final STOP once
// through its routines and once in the interpreter, timed, and then in lockstep (lockstep.h),
// which must find no difference. Prints the program's and the generated code's sizes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "board/machine.h"
#include "board/scheduler.h"
#include "lockstep.h"

extern const vornak::TranslatedEntry translated_scale_table[];
extern const uint64_t translated_scale_count;

namespace vornak {
namespace {

struct Run {
    std::unique_ptr<Machine> machine;
    double seconds = 0;
};

Run run(bool routines) {
    Run r;
    r.machine = make_machine();
    Machine& m = *r.machine;
    std::string error;
    if (!load_selftest_rom(m, VORNAK_SCALE_IMAGE, error)) {
        std::fprintf(stderr, "translator_scale: %s\n", error.c_str());
        std::exit(1);
    }
    m.main_rom.resize(0x80000, 0xFF);
    install_translated_table(m, 0, translated_scale_table, translated_scale_count);
    if (!routines) disable_routines(m, 0);
    machine_reset(m);
    const CpuContext& c = m.cpus[0].context;
    const auto start = std::chrono::steady_clock::now();
    while (!c.stopped && !m.quit) run_cpu(m, 0, c.cycles + 1'000'000);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

}  // namespace
}  // namespace vornak

int main() {
    using namespace vornak;
    namespace fs = std::filesystem;
    std::printf("[scale] image %ju bytes; %llu entry pcs\n", static_cast<uintmax_t>(fs::file_size(VORNAK_SCALE_IMAGE)),
                static_cast<unsigned long long>(translated_scale_count));
    uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(VORNAK_SCALE_UNITS)) {
        if (entry.path().extension() != ".cpp") continue;
        std::printf("[scale] %-24s %8ju KB\n", entry.path().filename().c_str(), entry.file_size() / 1024);
        total += entry.file_size();
    }
    std::printf("[scale] generated C++ in all: %ju KB\n", total / 1024);
    const Run native = run(true);
    const Run interp = run(false);
    const CpuContext& c = native.machine->cpus[0].context;
    // Both runs end at the STOP; a stopped CPU's clock then jumps to the run_cpu target.
    std::printf("[scale] routines:    %lld clocks in %.3f s (%llu native dispatches, %llu interpreted)\n",
                static_cast<long long>(c.cycles), native.seconds,
                static_cast<unsigned long long>(native.machine->native_dispatches),
                static_cast<unsigned long long>(native.machine->fallback_instructions));
    std::printf("[scale] interpreter: %lld clocks in %.3f s\n",
                static_cast<long long>(interp.machine->cpus[0].context.cycles), interp.seconds);
    const Mode mode = {"dispatch", true, 1, false};
    Lockstep lockstep(VORNAK_SCALE_IMAGE, translated_scale_table, translated_scale_count, mode);
    const std::string diff = lockstep.run();
    std::printf("[scale] lockstep over %llu dispatches to the STOP at %lld clocks: %s\n",
                static_cast<unsigned long long>(lockstep.native().dispatches),
                static_cast<long long>(lockstep.native().cpus[0].context.cycles),
                diff.empty() ? "no difference: PASS" : ("FAIL " + diff).c_str());
    return diff.empty() ? 0 : 1;
}
