// The headless run: a fixed number of frames with scripted inputs, the per-frame trace CSV,
// status lines every 60 frames and the end-of-run outputs.
#pragma once

#include <cstdint>
#include <string>

namespace vornak {

struct Machine;
struct Options;

constexpr int32_t STATUS_INTERVAL = 60;

// Frames a headless run makes of the --frames value (0 or less means 60).
int32_t headless_frame_count(int32_t frames);
// The --steer value as a wheel position.
uint8_t steer_wheel(int32_t steer);

// The status lines after `frames_run` frames (stdout).
void print_status_lines(const Machine& machine, int64_t frames_run, bool verbose);
// One row of the trace CSV after `frames_run` frames.
std::string trace_row(Machine& machine, int64_t frames_run);

// Runs the Machine (built, loaded and reset by the caller) as the options say.
void run_headless(Machine& machine, const Options& options);

}  // namespace vornak
