// Headless runner: scripted inputs, traces, dumps and status lines.
#include "host/headless.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/audio.h"
#include "board/bus.h"
#include "board/debug_output.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "host/command_line.h"
#include "host/crash/crash_report.h"
#include "host/run_outputs.h"

namespace vornak {

namespace {

constexpr uint16_t COIN_BIT = 0x40;   // active low
constexpr uint16_t START_BIT = 0x08;  // active low
constexpr int64_t AUTO_START_GAS_FRAME = 700;
// Both ends count, so a long enough run with the tap on writes 56 dumps, one per frame.
constexpr int64_t STG_FIRST_FRAME = 845;
constexpr int64_t STG_LAST_FRAME = 900;
constexpr uint32_t STG_OFFSET = 0x8000;
constexpr size_t STG_BYTES = 3584;

enum class Press { coin_down, coin_up, start_down, start_up };

struct ScriptStep {
    int64_t frame;
    Press press;
};

// Each press lasts four frames: the coin goes down before frame 60 and up before frame 64, so
// frames 60 to 63 see it.
constexpr ScriptStep auto_start_script[] = {
    {60, Press::coin_down},   {64, Press::coin_up},     {90, Press::start_down},  {94, Press::start_up},
    {300, Press::start_down}, {304, Press::start_up},   {600, Press::start_down}, {604, Press::start_up},
};
constexpr ScriptStep start_only_script[] = {{60, Press::start_down}, {64, Press::start_up}};

// Coin presses change the input word directly, while start presses pass through the start gate
// first.
void apply_press(Machine& machine, Press press) {
    switch (press) {
        case Press::coin_down: machine.general &= static_cast<uint16_t>(~COIN_BIT); break;
        case Press::coin_up: machine.general |= COIN_BIT; break;
        case Press::start_down:
        case Press::start_up: {
            // The gate is told about releases as well as presses. Its answer, not the key itself,
            // decides the bit, so a press it refuses leaves the button reading as released.
            const bool reaches = gate_start_button(machine, press == Press::start_down);
            if (reaches) {
                machine.general &= static_cast<uint16_t>(~START_BIT);
            } else {
                machine.general |= START_BIT;
            }
            break;
        }
    }
}

// Steps fire on an exact frame match, so this must be called once for each frame number. Steps
// sharing a frame are applied in table order.
void run_script(Machine& machine, const ScriptStep* steps, size_t count, int64_t frame) {
    for (size_t i = 0; i < count; ++i) {
        if (steps[i].frame == frame) apply_press(machine, steps[i].press);
    }
}

// The first script option given wins.
void scripted_inputs(Machine& machine, const Options& options, int64_t frame) {
    if (options.auto_start) {
        run_script(machine, auto_start_script, std::size(auto_start_script), frame);
        // Set again before each frame from 700 on, so the pedal stays fully down for the rest of
        // the run.
        if (frame >= AUTO_START_GAS_FRAME) machine.gas = 0xFF;
    } else if (options.start_only) {
        run_script(machine, start_only_script, std::size(start_only_script), frame);
    } else if (options.coin_only) {
        // In 64 bits: a coin frame near the top of the range must not wrap.
        const ScriptStep coin[] = {{options.coin_frame, Press::coin_down},
                                   {int64_t(options.coin_frame) + 4, Press::coin_up}};
        run_script(machine, coin, std::size(coin), frame);
    }
}

// Leaving a race disarms the start gate, and so does running out of credits.
void start_gate_bookkeeping(Machine& machine, int32_t& prev_mode) {
    const int32_t mode = guest_mode(machine);
    if (mode < 8 && prev_mode >= 8) {
        machine.armed = 0;
        machine.pending = 0;
    }
    prev_mode = mode;
    if (machine.shared_ram[GUEST_CREDITS] == 0) machine.armed = 0;
}

size_t count_nonzero(const uint8_t* bytes, size_t n) {
    return static_cast<size_t>(std::count_if(bytes, bytes + n, [](uint8_t b) { return b != 0; }));
}

void report(const std::string& error) { std::fprintf(stderr, "vornak: %s\n", error.c_str()); }

}  // namespace

// Zero or a negative count means the default of 60 frames.
int32_t headless_frame_count(int32_t frames) { return frames <= 0 ? 60 : frames; }

// Limits the wheel to 32 through 224: 10 becomes 32, 128 is kept and 300 becomes 224.
uint8_t steer_wheel(int32_t steer) { return static_cast<uint8_t>(std::clamp(steer, 32, 224)); }

// Prints a snapshot of the processors, interrupts and video memory without changing the machine.
// The non-zero counts show at a glance whether a memory has been filled at all.
void print_status_lines(const Machine& machine, int64_t frames_run, bool verbose) {
    const CpuSlot* cpus = machine.cpus;
    std::printf("frame %lld: main pc %06X subx %06X suby %06X (held %d/%d, cycles %lld/%lld/%lld)\n",
                static_cast<long long>(frames_run), cpus[0].context.pc, cpus[1].context.pc, cpus[2].context.pc,
                cpus[1].reset, cpus[2].reset, static_cast<long long>(cpus[0].context.cycles),
                static_cast<long long>(cpus[1].context.cycles), static_cast<long long>(cpus[2].context.cycles));
    // The first index is the processor, in the order main, subx, suby, and the second is the
    // interrupt level.
    const auto& irq = machine.irq_counts;
    std::printf("   main ipl %d irq %d stopped %d (irq2 %llu irq4 %llu); subx ipl %d irq2 %llu irq4 %llu; suby ipl %d "
                "irq2 %llu irq4 %llu\n",
                cpus[0].context.ipl, cpus[0].irq, cpus[0].context.stopped,
                static_cast<unsigned long long>(irq[0][2]), static_cast<unsigned long long>(irq[0][4]),
                cpus[1].context.ipl, static_cast<unsigned long long>(irq[1][2]),
                static_cast<unsigned long long>(irq[1][4]), cpus[2].context.ipl,
                static_cast<unsigned long long>(irq[2][2]), static_cast<unsigned long long>(irq[2][4]));
    const size_t palette = static_cast<size_t>(std::count_if(std::begin(machine.palette_ram),
                                                             std::end(machine.palette_ram),
                                                             [](uint16_t w) { return w != 0; }));
    std::printf("   video: ysprite %zu/%zu bsprite %zu/%zu palette %zu/%zu rotation %zu/%zu\n",
                count_nonzero(machine.ysprite_ram, sizeof machine.ysprite_ram), sizeof machine.ysprite_ram,
                count_nonzero(machine.bsprite_ram, sizeof machine.bsprite_ram), sizeof machine.bsprite_ram,
                palette, std::size(machine.palette_ram),
                count_nonzero(machine.rotation_ram, sizeof machine.rotation_ram), sizeof machine.rotation_ram);
    if (verbose && machine.audio) {
        // The sample pointer can be null, in which case the non-zero count is 0 instead of the
        // buffer being read.
        const int16_t* samples = machine.audio->samples();
        const size_t count = machine.audio->sample_count();
        const size_t nonzero =
            samples ? static_cast<size_t>(std::count_if(samples, samples + count, [](int16_t s) { return s != 0; }))
                    : 0;
        std::printf("   audio: %zu/%zu non-zero samples\n", nonzero, count);
    }
}

// Builds one CSV line. It uses the snapshot taken at the chosen trace line when there is one, and
// otherwise takes one now, at the end of the frame.
std::string trace_row(Machine& machine, int64_t frames_run) {
    TraceSnapshot s = machine.snapshot;
    if (!(s.valid == 1 && machine.trace_line >= 0)) {
        // The same values as the snapshot, taken now; the Machine's own snapshot is left alone.
        const TraceSnapshot kept = machine.snapshot;
        take_snapshot(machine);
        s = machine.snapshot;
        // Puts the machine's own snapshot back, so tracing leaves no mark on later rows.
        machine.snapshot = kept;
    }
    char row[160];
    // The field order must match the header line that run_headless writes.
    std::snprintf(row, sizeof row, "%lld,%06X,%06X,%06X,%02X,%04X,%02X,%02X,%02X,%02X,%08X,%04X,%02X\n",
                  static_cast<long long>(frames_run), s.main_pc, s.subx_pc, s.suby_pc,
                  s.port_e, s.shared0, s.ff0e, s.ff09, s.ff04, s.lock, s.task_fn, s.task_len, s.cf810);
    return row;
}

// Runs the requested frames with scripted inputs, collecting traces and audio on the way, then
// writes the final dumps. A failed output is reported or skipped, and the run carries on.
void run_headless(Machine& machine, const Options& options) {
    const int32_t frames = headless_frame_count(options.frames);
    FILE* trace = nullptr;
    if (!options.trace_path.empty()) {
        trace = std::fopen(options.trace_path.c_str(), "wb");
        // If the file can't be opened, trace stays null and the run goes on without rows.
        if (trace) {
            std::fputs("frame,main_pc,subx_pc,suby_pc,portE,shared0,ff0e,ff09,ff04,lock,task_fn,task_len,cf810\n",
                       trace);
        }
    }
    const uint8_t wheel = steer_wheel(options.steer);
    int32_t prev_mode = -1;
    std::vector<int16_t> audio;
    // Samples are gathered just when a WAV file was asked for, as the buffer grows for the whole
    // run.
    const bool collect_audio = !options.wav_path.empty();

    // Until it is raised near the end of the body, j is the number of the frame about to run;
    // after that it is the count of frames finished.
    for (int64_t j = 0; j < frames;) {
        watchdog_heartbeat();
        if (j == options.crash_test_frame) crash_test_access_violation();
        // Comes before the scripted inputs, so a start press in the same frame meets an up-to-date
        // gate.
        if (options.push_start) start_gate_bookkeeping(machine, prev_mode);
        scripted_inputs(machine, options, j);
        // A negative steer option leaves the wheel as it is. Otherwise it is set before each
        // frame.
        if (options.steer >= 0) machine.wheel = wheel;
        run_frame(machine);
        // Copied right after the frame, so the samples of successive frames join up in order.
        if (collect_audio && machine.audio && machine.audio->samples()) {
            const int16_t* samples = machine.audio->samples();
            audio.insert(audio.end(), samples, samples + machine.audio->sample_count());
        }
        if (bsp_tap && j >= STG_FIRST_FRAME && j <= STG_LAST_FRAME) {
            char path[32];
            // The number is padded to four digits, so frame 845 gives work/stg_0845.bin and the
            // files sort in frame order.
            std::snprintf(path, sizeof path, "work/stg_%04d.bin", static_cast<int>(j));
            std::string error;
            if (!dump_region(path, machine.suby_ram + STG_OFFSET, STG_BYTES, error)) report(error);
        }
        j += 1;
        // After a write error no more rows are added, but the emulation continues.
        if (trace && !std::ferror(trace)) {
            std::fputs(trace_row(machine, j).c_str(), trace);
        }
        // Tested after the increment, so the first status comes after a full interval rather than
        // at frame 0.
        if (j % STATUS_INTERVAL == 0) print_status_lines(machine, j, options.verbose);
    }
    if (trace) std::fclose(trace);

    std::string error;
    // A dump_line of zero or more skips this dump at the end of the run.
    if (!options.dump_prefix.empty() && options.dump_line < 0 && !dump_ram(machine, options.dump_prefix, error)) {
        report(error);
    }
    if (collect_audio && !write_wav(options.wav_path, audio, error)) report(error);
    // The two sprite layers go to separate files, told apart by the suffix added to the name
    // given.
    if (!options.dump_fb.empty()) {
        if (!write_layer_ppm(options.dump_fb, ".y.ppm", machine.video.ysprite, error)) report(error);
        if (!write_layer_ppm(options.dump_fb, ".b.ppm", machine.video.bsprite, error)) report(error);
    }
    if (!options.screenshot.empty() && !write_frame_ppm(machine, options.screenshot, error)) report(error);
    // Prints the first 12 bytes of shared memory, a short line for comparing the final state of
    // two runs.
    const uint8_t* b = machine.shared_ram;
    std::printf("shared: %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", b[0], b[1], b[2], b[3],
                b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11]);
    print_coverage_summary(machine, options.coverage_path, options.verbose);
}

}  // namespace vornak
