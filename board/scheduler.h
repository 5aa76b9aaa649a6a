// The frame scheduler and the interpreter fallback.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

constexpr int LINES_PER_FRAME = 262;
constexpr int VISIBLE_LINES = 224;
constexpr int64_t CPU_CLOCK_HZ = 12500000;
constexpr int64_t LINE_RATE_HZ = 15720;
constexpr int IRQ2_LINE = 170;
constexpr int IRQ4_LINE = 223;
constexpr int VIDEO_LINE = 220;
constexpr uint64_t NATIVE_RUNAWAY_LIMIT = 2000000;
constexpr uint64_t INTERP_RUNAWAY_LIMIT = 4000000;
constexpr int32_t MAX_INTERP_NOTICES = 20;

void run_frame(Machine& machine);
void run_cpu(Machine& machine, uint32_t cpu, int64_t target);
void take_snapshot(Machine& machine);

// CPU clock count at the end of `line` of `frame`, counted from frame 0.
int64_t line_target(int64_t frame, int64_t line);

void interp_init();
void interp_step();

// Process-wide state of the interpreter bridge: set once the kit is initialised, and the
// "interpreting" notices printed per CPU (never reset during the run).
extern uint8_t interp_ready;
extern int32_t interp_notices[3];

}  // namespace vornak
