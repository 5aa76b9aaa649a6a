// The program's part of a crash report: the emulated machine's state and its guest trace,
// added to the reporter's text through its signal-safe printf.
#pragma once

namespace vornak {

struct Machine;

// The machine's frame, inputs, shared-RAM words, CPUs, Z80 and the last 256 trace entries.
void append_machine_section(const Machine& machine);
// "machine: active" and the section for the current machine, or "machine: not created". The
// section main registers with set_report_section.
void report_machine_state();

}  // namespace vornak
