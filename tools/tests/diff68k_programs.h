// The differential-test programs of tests/fixtures/diff68k and their tables, which the build
// translates from the committed images (tools/CMakeLists.txt lists the same names).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/translated.h"

extern const vornak::TranslatedEntry translated_diff_algo_table[];
extern const uint64_t translated_diff_algo_count;
extern const vornak::TranslatedEntry translated_diff_fixed_table[];
extern const uint64_t translated_diff_fixed_count;
extern const vornak::TranslatedEntry translated_diff_algo_os_table[];
extern const uint64_t translated_diff_algo_os_count;
extern const vornak::TranslatedEntry translated_diff_fixed_os_table[];
extern const uint64_t translated_diff_fixed_os_count;
extern const vornak::TranslatedEntry translated_diff_ops_table[];
extern const uint64_t translated_diff_ops_count;
extern const vornak::TranslatedEntry translated_diff_handlers_table[];
extern const uint64_t translated_diff_handlers_count;
extern const vornak::TranslatedEntry translated_diff_bus_order_table[];
extern const uint64_t translated_diff_bus_order_count;
extern const vornak::TranslatedEntry translated_diff_shape_jumptable_table[];
extern const uint64_t translated_diff_shape_jumptable_count;
extern const vornak::TranslatedEntry translated_diff_shape_branchtable_table[];
extern const uint64_t translated_diff_shape_branchtable_count;
extern const vornak::TranslatedEntry translated_diff_shape_offsets_table[];
extern const uint64_t translated_diff_shape_offsets_count;
extern const vornak::TranslatedEntry translated_diff_shape_pointers_table[];
extern const uint64_t translated_diff_shape_pointers_count;
extern const vornak::TranslatedEntry translated_diff_shape_fixedpoint_table[];
extern const uint64_t translated_diff_shape_fixedpoint_count;
extern const vornak::TranslatedEntry translated_diff_shape_longfunc_table[];
extern const uint64_t translated_diff_shape_longfunc_count;
extern const vornak::TranslatedEntry translated_diff_shape_rtr_table[];
extern const uint64_t translated_diff_shape_rtr_count;

namespace vornak {

struct DiffProgram {
    const char* name;             // image tests/fixtures/diff68k/<name>.bin
    const TranslatedEntry* table;
    const uint64_t* count;
    uint32_t result_offset;       // work RAM offset of the long that reads 0xDEAD after a stray exception
    int64_t checksum;             // what a compiled program leaves in its result long, or -1
};

inline const DiffProgram kDiffPrograms[] = {
    {"algo", translated_diff_algo_table, &translated_diff_algo_count, 0, -1},
    {"fixed", translated_diff_fixed_table, &translated_diff_fixed_count, 0, -1},
    {"algo_os", translated_diff_algo_os_table, &translated_diff_algo_os_count, 0, -1},
    {"fixed_os", translated_diff_fixed_os_table, &translated_diff_fixed_os_count, 0, -1},
    {"ops", translated_diff_ops_table, &translated_diff_ops_count, 0x4214, -1},
    // The checksum is the host build's (build.sh prints it).
    {"handlers", translated_diff_handlers_table, &translated_diff_handlers_count, 0, 0xC701BDE8},
    // The divider's quotient when a long write's high word reaches it first.
    {"bus_order", translated_diff_bus_order_table, &translated_diff_bus_order_count, 0, 0x00008000},
    // The dispatch shapes that the translator's discovery follows.
    {"shape_jumptable", translated_diff_shape_jumptable_table, &translated_diff_shape_jumptable_count, 0, -1},
    {"shape_branchtable", translated_diff_shape_branchtable_table, &translated_diff_shape_branchtable_count, 0, -1},
    {"shape_offsets", translated_diff_shape_offsets_table, &translated_diff_shape_offsets_count, 0, -1},
    {"shape_pointers", translated_diff_shape_pointers_table, &translated_diff_shape_pointers_count, 0, -1},
    {"shape_fixedpoint", translated_diff_shape_fixedpoint_table, &translated_diff_shape_fixedpoint_count, 0, -1},
    {"shape_longfunc", translated_diff_shape_longfunc_table, &translated_diff_shape_longfunc_count, 0, -1},
    {"shape_rtr", translated_diff_shape_rtr_table, &translated_diff_shape_rtr_count, 0, -1},
};
inline constexpr size_t kDiffProgramCount = std::size(kDiffPrograms);

}  // namespace vornak
