// The frame scheduler and the interpreter fallback.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

constexpr int LINES_PER_FRAME = 262;                 // lines 0-261 make one frame
constexpr int VISIBLE_LINES = 224;                   // lines 0-223 are drawn
constexpr int64_t CPU_CLOCK_HZ = 12500000;           // each 68000's clock
constexpr int64_t LINE_RATE_HZ = 15720;              // lines per second
constexpr int IRQ2_LINE = 170;                       // the level-2 interrupt is raised at this line
constexpr int IRQ4_LINE = 223;                       // and the level-4 (vertical blank) one here
constexpr int VIDEO_LINE = 220;                      // the frame is drawn at the end of this line
constexpr uint64_t NATIVE_RUNAWAY_LIMIT = 2000000;   // dispatches of one run_cpu call, after a routine
constexpr uint64_t INTERP_RUNAWAY_LIMIT = 4000000;   // and after an interpreter step
constexpr int32_t MAX_INTERP_NOTICES = 20;           // "interpreting" notices printed per CPU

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
