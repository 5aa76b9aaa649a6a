// Coverage counters and the fallback/coverage report.
#include "board/coverage.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "board/machine.h"
#include "platform/system/path_text.h"

namespace vornak {

// Turns the counters kept in Machine into totals, percentages and a text report, without changing
// the machine. The count_ functions add up the per-CPU tables afresh on each call, so an address
// that two CPUs ran in fallback counts once for each. The percentages go through rounded_percent;
// coverage_report puts the totals first and then one section per CPU, and write_coverage_report
// saves that text.
uint64_t count_unique_fallback_pcs(const Machine& machine) {
    uint64_t n = 0;
    for (const auto& pcs : machine.fallback_pcs) n += pcs.size();
    return n;
}

uint64_t count_native_routines_hit(const Machine& machine) {
    uint64_t n = 0;
    for (uint64_t hit : machine.native_routines_hit) n += hit;
    return n;
}

uint64_t count_native_routines(const Machine& machine) {
    uint64_t n = 0;
    for (uint64_t total : machine.native_routines_total) n += total;
    return n;
}

int32_t rounded_percent(uint64_t part, uint64_t whole) {
    if (whole == 0) return 0;
    // In 128 bits so that counters of long runs cannot wrap in the multiplication.
    const unsigned __int128 p = static_cast<unsigned __int128>(part) * 100 + whole / 2;
    // Adding half of the whole before dividing rounds to the nearest percent: 1 of 8 gives 104 / 8
    // = 13. A result of 100 therefore does not prove full coverage, since 999 of 1000 also gives
    // 100.
    return static_cast<int32_t>(p / whole);
}

int32_t native_dispatch_percent(const Machine& machine) {
    return rounded_percent(machine.native_dispatches, machine.dispatches);
}

int32_t native_routine_percent(const Machine& machine) {
    return rounded_percent(count_native_routines_hit(machine), count_native_routines(machine));
}

std::string coverage_report(const Machine& machine) {
    static const char* const names[CPU_COUNT] = {"main", "subx", "suby"};
    std::string text;
    char line[160];
    auto add = [&text](const std::string& s) { text += s + "\n"; };
    add("Vornak fallback/coverage report");
    add("# To translate these: python3 tools/recompile.py PROGRAM IMAGE --entries <this file>"
        " (PROGRAM main, subx or suby takes the pcs of that CPU's section)");
    add("# Then rebuild with: cmake --build build");
    add("frame=" + std::to_string(machine.frame));
    add("dispatches=" + std::to_string(machine.dispatches));
    add("native_dispatches=" + std::to_string(machine.native_dispatches));
    add("fallback_instructions=" + std::to_string(machine.fallback_instructions));
    add("native_dispatch_percent=" + std::to_string(native_dispatch_percent(machine)));
    add("native_routines=" + std::to_string(count_native_routines_hit(machine)) + "/" +
        std::to_string(count_native_routines(machine)) + " (" + std::to_string(native_routine_percent(machine)) +
        "%)");
    add("unique_fallback_pcs=" + std::to_string(count_unique_fallback_pcs(machine)));
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) {
        std::vector<std::pair<uint32_t, uint64_t>> pcs(machine.fallback_pcs[cpu].begin(),
                                                       machine.fallback_pcs[cpu].end());
        std::sort(pcs.begin(), pcs.end());
        uint64_t instructions = 0;
        for (const auto& entry : pcs) instructions += entry.second;
        add("");
        add("CPU " + std::to_string(cpu) + " (" + names[cpu] + ")");
        add("native_routines=" + std::to_string(machine.native_routines_hit[cpu]) + "/" +
            std::to_string(machine.native_routines_total[cpu]));
        add("fallback_instructions=" + std::to_string(instructions));
        add("unique_fallback_pcs=" + std::to_string(pcs.size()));
        add("fallback_pcs:");
        if (pcs.empty()) add("  (none)");
        for (const auto& [pc, count] : pcs) {
            std::snprintf(line, sizeof line, "  $%06X count=%llu", pc, static_cast<unsigned long long>(count));
            add(line);
        }
    }
    return text;
}

bool write_coverage_report(const Machine& machine, const std::string& path) {
    std::ofstream out(path_from_utf8(path), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << coverage_report(machine);
    out.close();
    return static_cast<bool>(out);
}

}  // namespace vornak
