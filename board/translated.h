// Translated routines and their tables, as the generated units define them.
#pragma once

#include <cstdint>
#include <vector>

namespace vornak {

// Enters at active_context.pc, runs guest instructions inline, stores the next pc and returns.
using TranslatedRoutine = void (*)();

struct TranslatedEntry {
    uint64_t pc;
    uint64_t routine;  // a TranslatedRoutine
};
static_assert(sizeof(TranslatedEntry) == 16);

// One pointer per ROM half-word, indexed by pc >> 1; null runs the interpreter.
using RoutineVector = std::vector<TranslatedRoutine>;

}  // namespace vornak

// The generated tables. The host refers to them weakly and tests each before use, so that a
// build without generated units still links and reports the missing code at start-up.
extern "C++" {
extern const vornak::TranslatedEntry translated_main_table[] __attribute__((weak));
extern const uint64_t translated_main_count __attribute__((weak));
extern const vornak::TranslatedEntry translated_subx_table[] __attribute__((weak));
extern const uint64_t translated_subx_count __attribute__((weak));
extern const vornak::TranslatedEntry translated_suby_table[] __attribute__((weak));
extern const uint64_t translated_suby_count __attribute__((weak));
extern const vornak::TranslatedEntry translated_test_table[] __attribute__((weak));
extern const uint64_t translated_test_count __attribute__((weak));
}
