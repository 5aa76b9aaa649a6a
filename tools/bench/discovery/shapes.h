// The dispatch-shape programs of tests/fixtures/diff68k as the discovery bench translates them:
// once from the image alone (prefix "first") and once more with the coverage report of a run of
// the first translation as extra entries (prefix "again"). tools/CMakeLists.txt lists the same
// names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/machine.h"
#include "board/translated.h"
#include "lockstep.h"

#define VORNAK_DISCOVERY_SHAPES(X) \
    X(shape_jumptable)             \
    X(shape_branchtable)           \
    X(shape_offsets)               \
    X(shape_pointers)              \
    X(shape_fixedpoint)            \
    X(shape_longfunc)              \
    X(shape_rtr)                   \
    X(shape_stubs)

// The table and count of one translation, and a row that names them.
#define VORNAK_SHAPE_TABLE(prefix, name)                                          \
    extern const vornak::TranslatedEntry translated_##prefix##_##name##_table[]; \
    extern const uint64_t translated_##prefix##_##name##_count;
#define VORNAK_SHAPE_ROW(prefix, name) {#name, translated_##prefix##_##name##_table, &translated_##prefix##_##name##_count},

namespace vornak {

struct ShapeTable {
    const char* name;               // image tests/fixtures/diff68k/<name>.bin
    const TranslatedEntry* table;
    const uint64_t* count;
};

// The program run to its final STOP (mask 7) through its table, or with every routine
// disabled; null when it does not load or never gets there.
inline std::unique_ptr<Machine> run_shape(const ShapeTable& shape, bool routines) {
    const std::string image = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/diff68k/" + shape.name + ".bin";
    auto machine = boot_image(image, shape.table, *shape.count, routines, true);
    if (!machine) return nullptr;
    const bool stopped = run_to_final_stop(*machine);
    current_machine = nullptr;
    if (!stopped) return nullptr;
    return machine;
}

}  // namespace vornak
