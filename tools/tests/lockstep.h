// Lockstep comparison of a program's translated routines with the interpreter: the same image
// runs on two Machines, one with its routines and one with every routine disabled. After every
// call of run_cpu on the routine side, the interpreter side is stepped to the same clock; both
// must then be at the same pc with identical registers, flags, RAM and cycle counts.
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/scheduler.h"

namespace vornak {

// The kit's clock table, for the effective-address times that the contract rules below add.
class ClockTable {
public:
    ClockTable() {
        std::ifstream in(std::string(VORNAK_SOURCE_DIR) + "/platform/core68k/clocks.txt");
        std::string line;
        while (std::getline(in, line)) {
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string name;
            if (!(words >> name)) continue;
            int value;
            while (words >> value) entries_[name].push_back(value);
        }
    }
    int operator()(const std::string& name, size_t index = 0) const {
        auto it = entries_.find(name);
        return it == entries_.end() || index >= it->second.size() ? -1 : it->second[index];
    }

private:
    std::map<std::string, std::vector<int>> entries_;
};

// Effective-address field of an opcode as the clock table's mode index, and its extension bytes.
inline size_t ea_index(uint16_t op) {
    const uint32_t mode = (op >> 3) & 7, reg = op & 7;
    return mode < 7 ? mode : 7 + reg;
}
inline uint32_t ea_extension_bytes(uint16_t op) {
    static const uint32_t bytes[] = {0, 0, 0, 0, 0, 2, 2, 2, 4, 2, 2, 2};  // word immediates only
    // Mode 7 with register 5-7 names no addressing mode: such a word is none of the
    // instructions whose charge the contract fixes, and has no extension of its own.
    const size_t index = ea_index(op);
    return index < std::size(bytes) ? bytes[index] : 0;
}

// Charges that the routine contract fixes differently from the 68000. Returns what a routine
// charges for the instruction `op`, which the interpreter just ran (`trapped`: it raised its
// exception), or -1 where the routine charges what the 68000 does. The exception entry of
// take_trap adds TRAP_CYCLES after the routine's own charge.
constexpr int64_t kTrapCharge = 4;        // TRAP #n, before the exception entry
constexpr int64_t kLineCharge = 4;        // line A and line F words
constexpr int64_t kDivsWorstCase = 158;   // DIVS.W, charged before the divisor is tested
constexpr int64_t kDivuWorstCase = 140;   // DIVU.W, likewise
inline int64_t contract_charge(uint16_t op, bool trapped, const ClockTable& clocks) {
    const int64_t ea = clocks("ea_bw", ea_index(op));
    const int64_t entry = trapped ? TRAP_CYCLES : 0;
    if ((op & 0xFFF0) == 0x4E40) return kTrapCharge + TRAP_CYCLES;
    if ((op & 0xF000) == 0xA000 || (op & 0xF000) == 0xF000) return kLineCharge + TRAP_CYCLES;
    if ((op & 0xF1C0) == 0x81C0) return kDivsWorstCase + ea + entry;
    if ((op & 0xF1C0) == 0x80C0) return kDivuWorstCase + ea + entry;
    // CHK charges its no-trap time before the bound test; the trap adds the entry to that.
    if ((op & 0xF1C0) == 0x4180 && trapped) return clocks("chk_no_trap") + ea + entry;
    return -1;
}

// A Machine running `image` on the main CPU, with or without the image's routines.
inline std::unique_ptr<Machine> boot_image(const std::string& image, const TranslatedEntry* table, uint64_t count,
                                           bool routines, bool rom_pages) {
    auto machine = make_machine();
    std::string error;
    if (!load_selftest_rom(*machine, image, error)) return nullptr;
    // A full-size ROM gets read pages; a short one is read through the bus slow path.
    if (rom_pages) machine->main_rom.resize(0x80000, 0xFF);
    install_translated_table(*machine, 0, table, count);
    if (!routines) disable_routines(*machine, 0);
    machine_reset(*machine);
    return machine;
}

// Runs a booted machine to its final STOP (mask 7) in large steps; false when it never gets there.
// The machine stays current_machine.
inline bool run_to_final_stop(Machine& m) {
    current_machine = &m;
    const CpuContext& c = m.cpus[0].context;
    for (int call = 0; call < 100000; ++call) {
        if (c.stopped && c.ipl == 7) return true;
        run_cpu(m, 0, c.cycles + 100000);
    }
    return false;
}

struct Mode {
    const char* name;
    bool rom_pages;
    int64_t chunk;    // run_cpu target above the routine side's clock; 1 = one dispatch
    bool interrupts;  // periodic interrupts besides the ones that wake a STOP
};

class Lockstep {
public:
    // `start_pc`, when given, replaces the reset pc on both sides.
    Lockstep(const std::string& image, const TranslatedEntry* table, uint64_t count, const Mode& mode,
             std::optional<uint32_t> start_pc = std::nullopt)
        : mode_(mode),
          native_(boot_image(image, table, count, true, mode.rom_pages)),
          interp_(boot_image(image, table, count, false, mode.rom_pages)) {
        if (start_pc && native_ && interp_) {
            native_->cpus[0].context.pc = *start_pc;
            interp_->cpus[0].context.pc = *start_pc;
        }
    }

    // Runs to the final STOP (mask 7). Returns the first difference, or an empty string.
    std::string run() {
        if (!native_ || !interp_) return "cannot load the image";
        Machine& n = *native_;
        const CpuContext& r = n.cpus[0].context;
        int64_t next_interrupt = kInterruptPeriod;
        uint8_t level = 2;
        for (uint64_t call = 0; !(r.stopped && r.ipl == 7); ++call) {
            if (call > kCallLimit) return "no final STOP after " + std::to_string(call) + " calls";
            if (r.stopped && n.cpus[0].irq == 0) {
                raise(static_cast<uint8_t>(r.ipl + 1));
            } else if (mode_.interrupts && r.cycles >= next_interrupt) {
                raise(level);
                level = level == 2 ? 4 : 2;
                next_interrupt = r.cycles + kInterruptPeriod;
            }
            const uint64_t first = n.trace_count;
            current_machine = &n;
            run_cpu(n, 0, r.cycles + mode_.chunk);
            if (n.trace_count - first > 256) return "trace ring overrun: use a smaller chunk";
            std::string diff = follow(first, n.trace_count);
            if (diff.empty()) diff = differences();
            if (!diff.empty()) return "after call " + std::to_string(call) + ":" + diff + history();
        }
        if (!interp_->cpus[0].context.stopped) return "the interpreter side did not stop";
        return "";
    }

    const Machine& native() const { return *native_; }
    int64_t contract_extra() const { return extra_; }
    const Machine& interp() const { return *interp_; }

private:
    static constexpr int64_t kInterruptPeriod = 3001;
    static constexpr uint64_t kCallLimit = 3'000'000;
    static constexpr uint64_t kStepLimit = 100'000;

    void raise(uint8_t level) {
        native_->cpus[0].irq = level;
        interp_->cpus[0].irq = level;
    }

    // Steps the interpreter side through the routine side's dispatches [first, last) of the
    // trace ring, checking that it arrives at each dispatch's pc at its clock.
    std::string follow(uint64_t first, uint64_t last) {
        bool native = false;
        for (uint64_t k = first; k < last; ++k) {
            const TraceEntry& e = native_->trace[k & 0xFF];
            const int64_t base = interp_->cpus[0].context.cycles + extra_;
            const int64_t cycles = base + static_cast<uint32_t>(e.cycles - static_cast<uint32_t>(base));
            std::string diff = catch_up(cycles, native);
            if (!diff.empty()) return diff;
            const uint32_t pc = interp_->cpus[0].context.pc & 0xFFFFFE;
            if (pc != e.pc) return " dispatch at $" + hex(e.pc) + ", interpreter at $" + hex(pc);
            const size_t index = e.pc >> 1;
            native = index < native_->routines[0].size() && native_->routines[0][index];
            pcs_[pcs_count_++ % 16] = e.pc;
        }
        return catch_up(native_->cpus[0].context.cycles, native);
    }

    std::string catch_up(int64_t cycles, bool native) {
        Machine& m = *interp_;
        CpuContext& c = m.cpus[0].context;
        for (uint64_t steps = 0; c.cycles + extra_ < cycles; ++steps) {
            if (steps > kStepLimit) return " interpreter stuck at $" + hex(c.pc);
            current_machine = &m;
            if (c.stopped) {
                run_cpu(m, 0, cycles - extra_);
                continue;
            }
            const uint32_t pc = c.pc;
            const int64_t before = c.cycles;
            const uint64_t ran = m.fallback_instructions;
            run_cpu(m, 0, c.cycles + 1);
            if (native && m.fallback_instructions != ran) account(pc, c.cycles - before, c.pc);
        }
        if (c.cycles + extra_ != cycles) {
            return " clocks: routines " + std::to_string(cycles) + ", interpreter " +
                   std::to_string(c.cycles + extra_) + " at $" + hex(c.pc);
        }
        return "";
    }

    // The routine ran this instruction; add what its contract charge differs by.
    void account(uint32_t pc, int64_t used, uint32_t pc_after) {
        const std::vector<uint8_t>& rom = interp_->main_rom;
        const uint32_t at = pc & 0xFFFFFE;
        if (at + 1 >= rom.size()) return;
        const uint16_t op = static_cast<uint16_t>(rom[at] << 8 | rom[at + 1]);
        const bool trapped = pc_after != at + 2 + ea_extension_bytes(op);
        const int64_t charge = contract_charge(op, trapped, clocks_);
        if (charge >= 0) extra_ += charge - used;
    }

    std::string differences() const {
        const CpuContext& a = native_->cpus[0].context;
        const CpuContext& b = interp_->cpus[0].context;
        std::string diff;
        auto field = [&](const std::string& name, int64_t x, int64_t y) {
            if (x != y) diff += " " + name + " routines " + hex(x) + " interpreter " + hex(y);
        };
        for (int n = 0; n < 8; ++n) field("d" + std::to_string(n), a.d[n], b.d[n]);
        for (int n = 0; n < 8; ++n) field("a" + std::to_string(n), a.a[n], b.a[n]);
        field("inactive_sp", a.inactive_sp, b.inactive_sp);
        field("pc", a.pc, b.pc);
        field("x", a.x, b.x);
        field("n", a.n, b.n);
        field("z", a.z, b.z);
        field("v", a.v, b.v);
        field("c", a.c, b.c);
        field("s", a.s, b.s);
        field("t", a.t, b.t);
        field("ipl", a.ipl, b.ipl);
        field("stopped", a.stopped, b.stopped);
        field("cycles", a.cycles, b.cycles + extra_);
        field("irq", native_->cpus[0].irq, interp_->cpus[0].irq);
        memory("main_ram", native_->main_ram, interp_->main_ram, sizeof native_->main_ram, 0x1F0000, diff);
        memory("shared_ram", native_->shared_ram, interp_->shared_ram, sizeof native_->shared_ram, 0x0C0000, diff);
        return diff;
    }

    static void memory(const char* name, const uint8_t* a, const uint8_t* b, size_t size, uint32_t base,
                       std::string& diff) {
        if (std::memcmp(a, b, size) == 0) return;
        size_t n = 0;
        while (a[n] == b[n]) ++n;
        diff += std::string(" ") + name + " first differs at $" + hex(base + n) + ": routines " + hex(a[n]) +
                " interpreter " + hex(b[n]);
    }

    std::string history() const {
        std::string text = "\n  last dispatches:";
        for (uint64_t k = pcs_count_ > 16 ? pcs_count_ - 16 : 0; k < pcs_count_; ++k) text += " $" + hex(pcs_[k % 16]);
        return text;
    }

    static std::string hex(int64_t v) {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
        return text;
    }

    const Mode& mode_;
    ClockTable clocks_;
    std::unique_ptr<Machine> native_, interp_;
    int64_t extra_ = 0;  // the routines' contract charges beyond the 68000's, so far
    uint32_t pcs_[16] = {};
    uint64_t pcs_count_ = 0;
};

}  // namespace vornak
