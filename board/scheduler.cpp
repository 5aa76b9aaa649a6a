// One emulated frame: 262 lines, the two interrupt pulses, and the three CPUs interleaved in
// slices; run_cpu dispatches translated routines or single interpreter steps.
#include "board/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "board/debug_output.h"
#include "board/machine.h"
#include "board/video.h"

namespace vornak {

// Advances the board one frame at a time by letting the CPUs that are not held in reset take short
// turns until each reaches the cycle count for the end of the line. Between turns a CPU's
// registers rest in its slot; during a turn they live in active_context, which switch_cpu fills
// and park_cpu saves. Setting machine.quit, as the runaway checks do, ends the turn and the
// frame's line loop.
int64_t line_target(int64_t frame, int64_t line) {
    // The extra CPU_CLOCK_HZ puts the goal at the end of the line. Dividing the total since frame
    // 0 keeps rounding errors from adding up, as they would if rounded per-line counts were
    // summed.
    return ((frame * LINES_PER_FRAME + line) * CPU_CLOCK_HZ + CPU_CLOCK_HZ) / LINE_RATE_HZ;
}

namespace {

constexpr uint32_t PC_MASK = 0xFFFFFF;  // the 68000's 24 address lines

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t be32(const uint8_t* p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }

void switch_cpu(Machine& machine, uint32_t cpu) {
    if (running_cpu >= 0 && running_cpu < CPU_COUNT && running_cpu != static_cast<int32_t>(cpu)) {
        copy_context(machine.cpus[running_cpu].context, active_context);
    }
    CpuSlot& slot = machine.cpus[cpu];
    machine.active_cpu = static_cast<int32_t>(cpu);
    running_cpu = static_cast<int32_t>(cpu);
    copy_context(active_context, slot.context);
    active_read_pages = &slot.read_pages;
    active_write_pages = &slot.write_pages;
}

// run_cpu leaves its loop only with the slot equal to the live context in every field but
// `deadline` (switch-in copies it whole, every dispatch and accepted interrupt copies all but
// the deadline), so parking completes the copy with the deadline alone.
void park_cpu(Machine& machine, uint32_t cpu) {
    machine.cpus[cpu].context.deadline = active_context.deadline;
    running_cpu = -1;
}

// The reports that stop the machine; out of the dispatch loop's way.
[[gnu::cold, gnu::noinline]] void stop_machine(Machine& machine, const char* format, uint32_t cpu, uint32_t pc) {
    std::fprintf(stderr, format, int(cpu), pc);
    machine.quit = 1;
}

[[gnu::cold, gnu::noinline]] void interpreting_notice(const Machine& machine, uint32_t cpu, uint32_t pc) {
    std::fprintf(stderr, "[vornak] cpu %d: interpreting $%06X (frame %lld line %lld)\n", int(cpu), pc,
                 static_cast<long long>(machine.frame), static_cast<long long>(machine.line));
    interp_notices[cpu] += 1;
}

// One more interpreted dispatch of `pc` in the CPU's fallback_pcs map, through the cache of
// the counters hit last.
void count_fallback_pc(Machine& machine, uint32_t cpu, uint32_t pc) {
    FallbackPcCache& cache = machine.fallback_cache[cpu];
    const size_t entry = (pc >> 1) & (FallbackPcCache::SIZE - 1);
    if (cache.count[entry] == nullptr || cache.pc[entry] != pc) {
        cache.pc[entry] = pc;
        cache.count[entry] = &machine.fallback_pcs[cpu][pc];
    }
    *cache.count[entry] += 1;
}

void trace_push(Machine& machine, uint32_t cpu, uint32_t pc) {
    TraceEntry& entry = machine.trace[machine.trace_count & 0xFF];
    entry.pc = pc;
    entry.cycles = static_cast<uint32_t>(active_context.cycles);
    entry.frame = machine.frame;
    entry.line = static_cast<uint16_t>(machine.line);
    entry.cpu = static_cast<uint8_t>(cpu);
    machine.trace_count += 1;
}

}  // namespace

// Reads the program counters from the slots, which are up to date between turns, when the live
// registers have been parked.
void take_snapshot(Machine& machine) {
    TraceSnapshot& s = machine.snapshot;
    s.main_pc = machine.cpus[CPU_MAIN].context.pc;
    s.subx_pc = machine.cpus[CPU_SUBX].context.pc;
    s.suby_pc = machine.cpus[CPU_SUBY].context.pc;
    s.port_e = machine.io_port_out[4];
    s.shared0 = be16(machine.shared_ram);
    s.ff0e = machine.shared_ram[0xFF0E];
    s.ff09 = machine.shared_ram[0xFF09];
    s.ff04 = machine.shared_ram[0xFF04];
    s.lock = machine.suby_ram[0x09F0];
    s.task_fn = be32(machine.shared_ram + 0x10);
    s.task_len = be16(machine.shared_ram + 0x14);
    s.cf810 = machine.shared_ram[0xF810];
    s.valid = 1;
}

void run_cpu(Machine& machine, uint32_t cpu, int64_t target) {
    if (cpu >= CPU_COUNT || machine.cpus[cpu].reset) return;
    CpuSlot& slot = machine.cpus[cpu];
    switch_cpu(machine, cpu);
    if (slot.irq != 0) accept_interrupt(machine, slot);

    CpuContext& c = active_context;
    // Nothing a dispatch does resizes these vectors.
    const TranslatedRoutine* const routines = machine.routines[cpu].data();
    const size_t routine_count = machine.routines[cpu].size();
    uint8_t* const visited = machine.visited[cpu].data();
    const size_t visited_count = machine.visited[cpu].size();
    for (uint64_t i = 0; c.cycles < target; ++i) {
        if (machine.quit) break;
        if (c.stopped) {
            // A stopped CPU keeps pace with the passes without running.
            c.cycles = std::max(c.cycles, target);
            slot.context.cycles = c.cycles;
            break;
        }
        // Only 24 address lines leave the 68000: the routines and the interpreter see the
        // same pc. An odd pc matches no routine's entry and runs in the interpreter. (Stored
        // only when it changes: the interpreter reads the pc with its neighbours at once.)
        if (c.pc & ~PC_MASK) c.pc &= PC_MASK;
        const uint32_t pc = c.pc & 0xFFFFFE;
        const size_t index = pc >> 1;
        machine.dispatches += 1;
        if ((c.pc & 1) == 0 && index < routine_count && routines[index]) {
            machine.native_dispatches += 1;
            if (index < visited_count && visited[index] == 0) {
                visited[index] = 1;
                machine.native_routines_hit[cpu] += 1;
            }
            trace_push(machine, cpu, pc);
            const int64_t cycles_before = c.cycles;
            const uint32_t pc_before = c.pc;
            c.deadline = target;
            routines[index]();
            copy_context_without_deadline(slot.context, c);
            if (c.cycles == cycles_before && c.pc == pc_before) {
                stop_machine(machine, "[vornak] cpu %d: routine at $%06X made no progress\n", cpu, pc);
                break;
            }
            if (slot.irq != 0) accept_interrupt(machine, slot);
            if (i >= NATIVE_RUNAWAY_LIMIT) {
                stop_machine(machine, "[vornak] cpu %d: runaway at $%06X\n", cpu, slot.context.pc);
                break;
            }
        } else {
            machine.fallback_instructions += 1;
            count_fallback_pc(machine, cpu, pc);
            if (machine.verbose == 1 && interp_notices[cpu] < MAX_INTERP_NOTICES) interpreting_notice(machine, cpu, pc);
            trace_push(machine, cpu, pc);
            interp_step();
            copy_context_without_deadline(slot.context, c);
            if (i >= INTERP_RUNAWAY_LIMIT) {
                stop_machine(machine, "[vornak] cpu %d: runaway in interpreter at $%06X\n", cpu, slot.context.pc);
                break;
            }
        }
    }
    park_cpu(machine, cpu);
}

void run_frame(Machine& machine) {
    // A slice below 1 would never move a CPU forward, and the passes would not end.
    const int64_t slice = std::max<int64_t>(machine.slice, 1);
    const uint32_t reverse = machine.reverse_order ? 1 : 0;
    // Gives 2, 1, 0 when reversed and 0, 1, 2 otherwise.
    const uint32_t order[3] = {reverse * 2, 1, (reverse ^ 1) * 2};

    machine.line = 0;
    while (!machine.quit && machine.line < LINES_PER_FRAME) {
        const int64_t line = machine.line;
        const uint8_t level = line == IRQ4_LINE ? 4 : line == IRQ2_LINE ? 2 : 0;
        // Rewritten on each line, so a request lasts one line; if it has not been accepted by
        // then, it is gone.
        for (CpuSlot& slot : machine.cpus) slot.irq = level;

        const int64_t target = line_target(machine.frame, line);
        bool behind = true;
        // With a slice of 8 and a target of 120, CPUs at 100 go to about 108, 116 and 120 in turn;
        // a pass that finds no running CPU short of the target ends the line.
        while (behind && !machine.quit) {
            behind = false;
            for (uint32_t cpu : order) {
                const CpuSlot& slot = machine.cpus[cpu];
                // A held CPU's clock stands still and must not count as behind.
                if (slot.reset) continue;
                const int64_t cycles = slot.context.cycles;
                if (cycles < target) behind = true;
                if (cycles < target || slot.irq != 0) run_cpu(machine, cpu, std::min(cycles + slice, target));
            }
        }

        if (line == VIDEO_LINE) render_video_frame(machine);
        if (machine.trace_line >= 0 && line == machine.trace_line) take_snapshot(machine);
        if (machine.dump_line >= 0 && line == machine.dump_line && !machine.dump_prefix.empty()) {
            std::string error;
            if (!dump_ram(machine, machine.dump_prefix, error)) std::fprintf(stderr, "vornak: %s\n", error.c_str());
        }
        machine.line = line + 1;
    }
    // Runs once per call, even when quit has cut the lines short.
    if (machine.audio) machine.audio->render_audio_frame();
    machine.frame += 1;
    // A frozen machine still shows its current RAM contents.
    if (machine.quit) render_video_frame(machine);
}

}  // namespace vornak
