// Discovery bench: for each dispatch-shape program, the instructions that still run in the
// interpreter after the first translation and after one round trip through the coverage report,
// and the generated source of each translation. Figures of the translator's output, not timings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "shapes.h"

#define BOTH_TABLES(name) VORNAK_SHAPE_TABLE(first, name) VORNAK_SHAPE_TABLE(again, name)
#define FIRST_ROW(name) VORNAK_SHAPE_ROW(first, name)
#define AGAIN_ROW(name) VORNAK_SHAPE_ROW(again, name)
VORNAK_DISCOVERY_SHAPES(BOTH_TABLES)

namespace vornak {
namespace {

// Bytes of the generated units whose names begin with `prefix` + "_".
uintmax_t source_bytes(const std::string& prefix) {
    uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VORNAK_DISCOVERY_UNITS)) {
        if (entry.path().filename().string().rfind(prefix + "_", 0) == 0) total += entry.file_size();
    }
    return total;
}

double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; }

}  // namespace
}  // namespace vornak

int main() {
    using namespace vornak;
    int failed = 0;
    std::printf("[bench] discovery %-18s %23s %23s %21s\n", "program", "interpreted, first", "after round trip",
                "source bytes (ratio)");
    const ShapeTable firsts[] = {VORNAK_DISCOVERY_SHAPES(FIRST_ROW)};
    const ShapeTable agains[] = {VORNAK_DISCOVERY_SHAPES(AGAIN_ROW)};
    for (size_t n = 0; n < std::size(firsts); ++n) {
        const ShapeTable& shape = firsts[n];
        auto all = run_shape(shape, false);
        auto first = run_shape(shape, true);
        auto again = run_shape(agains[n], true);
        if (!all || !first || !again) {
            std::printf("[bench] discovery %-18s does not run to its final STOP\n", shape.name);
            ++failed;
            continue;
        }
        const uint64_t total = all->fallback_instructions;  // every instruction, interpreted
        const uintmax_t first_bytes = source_bytes(std::string("first_") + shape.name);
        const uintmax_t again_bytes = source_bytes(std::string("again_") + shape.name);
        std::printf("[bench] discovery %-18s %6llu of %5llu (%5.2f %%) %6llu of %5llu (%5.2f %%) %8ju %8ju (%.2f)\n",
                    shape.name, static_cast<unsigned long long>(first->fallback_instructions),
                    static_cast<unsigned long long>(total), percent(first->fallback_instructions, total),
                    static_cast<unsigned long long>(again->fallback_instructions),
                    static_cast<unsigned long long>(total), percent(again->fallback_instructions, total), first_bytes,
                    again_bytes, first_bytes ? double(again_bytes) / double(first_bytes) : 0.0);
    }
    return failed ? 1 : 0;
}
