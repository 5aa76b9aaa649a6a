// The sections the crash-child tests add to the report in place of the program's own.
#pragma once

#include <cstdint>

#include "host/crash/crash_report.h"

namespace vornak {

// The section a layer above adds to the report, standing in for the program's machine section.
inline void added_section() { report_printf("added section: frame %d\n", 77); }

// A section that faults as soon as the report runs it.
inline void faulting_section() {
    volatile const int* volatile target = reinterpret_cast<const int*>(uintptr_t{16});
    report_printf("%d\n", *target);
}

}  // namespace vornak
