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

// The generated tables. The host refers to them as optional externals and tests each address
// (through linked_address) before use, so that a build without the generated units still links
// and reports the missing code at start-up. ELF has weak references for this. PE, with this
// toolchain, has none that link: there the build resolves each table a program lacks to address
// 0 at link time (vornak_absent_tables in cmake/vornak.cmake).
#if defined(_WIN32)
#define VORNAK_OPTIONAL_EXTERN
#else
#define VORNAK_OPTIONAL_EXTERN __attribute__((weak))
#endif
extern "C++" {
extern const vornak::TranslatedEntry translated_main_table[] VORNAK_OPTIONAL_EXTERN;
extern const uint64_t translated_main_count VORNAK_OPTIONAL_EXTERN;
extern const vornak::TranslatedEntry translated_subx_table[] VORNAK_OPTIONAL_EXTERN;
extern const uint64_t translated_subx_count VORNAK_OPTIONAL_EXTERN;
extern const vornak::TranslatedEntry translated_suby_table[] VORNAK_OPTIONAL_EXTERN;
extern const uint64_t translated_suby_count VORNAK_OPTIONAL_EXTERN;
extern const vornak::TranslatedEntry translated_test_table[] VORNAK_OPTIONAL_EXTERN;
extern const uint64_t translated_test_count VORNAK_OPTIONAL_EXTERN;
}

namespace vornak {

// An optional table's address as the link left it: null when the program lacks the table. The
// compiler may not assume it non-null, since on Windows the declaration is not weak.
template <typename T>
inline const T* linked_address(const T* address) {
    asm("" : "+r"(address));
    return address;
}

}  // namespace vornak
