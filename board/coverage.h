// How much of a run went through translated routines, and the fallback/coverage report that
// lists every guest address the interpreter ran.
#pragma once

#include <cstdint>
#include <string>

namespace vornak {

struct Machine;

uint64_t count_unique_fallback_pcs(const Machine& machine);
uint64_t count_native_routines_hit(const Machine& machine);
uint64_t count_native_routines(const Machine& machine);
// Rounded integer percent, 0 when the whole is 0.
int32_t rounded_percent(uint64_t part, uint64_t whole);
int32_t native_dispatch_percent(const Machine& machine);
int32_t native_routine_percent(const Machine& machine);

std::string coverage_report(const Machine& machine);
// True when the file was created and the whole report written.
bool write_coverage_report(const Machine& machine, const std::string& path);

}  // namespace vornak
