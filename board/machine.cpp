// The board object's life: construction, ROM images, translated tables, page tables and resets.
#include "board/machine.h"

#include <algorithm>
#include <cstring>

#include "audio/audio.h"
#include "board/bus.h"
#include "board/debug_output.h"
#include "board/scheduler.h"
#include "platform/system/input_file.h"

namespace vornak {

// Brings a board to its power-on state. The constructor publishes the object as current_machine,
// through which the interpreter's memory callbacks reach the bus. ROM images must be loaded first,
// because install_translated_table sizes its tables from them, build_page_tables keeps raw
// pointers into them and reset_cpu reads the start vectors from them. machine_reset performs the
// last two steps, so it has to run again after an image is reloaded.
Machine::Machine() { current_machine = this; }

// Members (ROM images, containers, file streams, the sound board) release themselves.
Machine::~Machine() {
    // A Machine built later has taken over the pointer, and destroying an older one must not clear
    // it.
    if (current_machine == this) current_machine = nullptr;
}

std::unique_ptr<Machine> make_machine() { return std::make_unique<Machine>(); }

const std::vector<uint8_t>& cpu_rom(const Machine& machine, uint32_t cpu) {
    switch (cpu) {
        case CPU_SUBX: return machine.subx_rom;
        case CPU_SUBY: return machine.suby_rom;
        default: return machine.main_rom;
    }
}

bool load_rom_file(const std::string& path, std::vector<uint8_t>& bytes, uint64_t expected_size,
                   std::string& error) {
    // Four times the largest region image: room for any image without reading a whole disk.
    constexpr uint64_t ROM_FILE_MAX_BYTES = 16 << 20;
    // Only a regular file is read (a FIFO or a device at the path would block or never end);
    // the caller's image is replaced only by a complete read of the right size.
    std::vector<uint8_t> data;
    if (read_input_file(path, ROM_FILE_MAX_BYTES, data, error) != InputFileStatus::ok) return false;
    if (expected_size != 0 && data.size() != expected_size) {
        error = path + ": expected " + std::to_string(expected_size) + " bytes, got " + std::to_string(data.size());
        return false;
    }
    bytes = std::move(data);
    return true;
}

namespace {

struct RomImage {
    const char* file;
    uint64_t size;
    std::vector<uint8_t> Machine::*field;
};

// Load order and exact sizes of the prepared image set.
constexpr RomImage rom_images[] = {
    {"main.bin", 0x80000, &Machine::main_rom},       {"subx.bin", 0x40000, &Machine::subx_rom},
    {"suby.bin", 0x40000, &Machine::suby_rom},       {"ysprite.bin", 0x400000, &Machine::ysprite_rom},
    {"bsprite.bin", 0x80000, &Machine::bsprite_rom}, {"z80.bin", 0x10000, &Machine::z80_rom},
    {"pcm.bin", 0x200000, &Machine::pcm_rom},
};

}  // namespace

bool load_rom_images(Machine& machine, const std::string& folder, std::string& error) {
    for (const RomImage& image : rom_images) {
        if (!load_rom_file(folder + "/" + image.file, machine.*image.field, image.size, error)) return false;
    }
    return true;
}

// Only the main CPU gets a program. Both sub images become 0xFF at their normal size, so a reset
// gives those CPUs a program counter of 0xFFFFFF; sprite and sound images are left alone.
bool load_selftest_rom(Machine& machine, const std::string& path, std::string& error) {
    if (!load_rom_file(path, machine.main_rom, 0, error)) return false;
    machine.subx_rom.assign(0x40000, 0xFF);
    machine.suby_rom.assign(0x40000, 0xFF);
    return true;
}

void install_translated_table(Machine& machine, uint32_t cpu, const TranslatedEntry* pairs, uint64_t count) {
    if (cpu >= CPU_COUNT) return;
    const size_t n = cpu_rom(machine, cpu).size() / 2;
    RoutineVector& routines = machine.routines[cpu];
    routines.assign(n, nullptr);
    for (uint64_t i = 0; pairs && i < count; ++i) {
        const uint64_t index = (pairs[i].pc >> 1) & 0x7FFFFF;
        if (index < n) routines[index] = reinterpret_cast<TranslatedRoutine>(pairs[i].routine);
    }
    machine.visited[cpu].assign(n, 0);
    machine.native_routines_hit[cpu] = 0;
    machine.native_routines_total[cpu] = count;
    clear_fallback_pcs(machine, cpu);
}

// Keeps the table's size but empties it, so run_cpu interprets everything on this CPU.
void disable_routines(Machine& machine, uint32_t cpu) {
    if (cpu >= CPU_COUNT) return;
    std::fill(machine.routines[cpu].begin(), machine.routines[cpu].end(), nullptr);
}

namespace {

// ROM pages are mapped for reading only, and only where the image fills the whole page.
void map_rom(PageTable& table, std::vector<uint8_t>& rom, int pages) {
    for (int i = 0; i < pages; ++i) {
        const size_t base = 0x10000 * static_cast<size_t>(i);
        // A 0x18000-byte image maps page 0 only, because page 1 would need bytes up to 0x1FFFF.
        if (rom.size() > base + 0xFFFF) table.page[i] = rom.data() + base;
    }
}

void map_ram(CpuSlot& slot, int page, uint8_t* ram) {
    slot.read_pages.page[page] = ram;
    slot.write_pages.page[page] = ram;
}

}  // namespace

// Page n covers the 64 KB from n * 0x10000. Everything is cleared first, so a page not set here
// stays null. Unless the tap is on, the same shared_ram sits at page 0x0C of all three CPUs, which
// lets each see the others' writes at once.
void build_page_tables(Machine& machine) {
    for (CpuSlot& slot : machine.cpus) {
        slot.read_pages = {};
        slot.write_pages = {};
    }
    CpuSlot& main = machine.cpus[CPU_MAIN];
    map_rom(main.read_pages, machine.main_rom, 8);
    map_ram(main, 0x0C, machine.shared_ram);
    map_ram(main, 0x1F, machine.main_ram);

    // Sub X work RAM is only 32 KB, so it never gets a page.
    CpuSlot& subx = machine.cpus[CPU_SUBX];
    map_rom(subx.read_pages, machine.subx_rom, 4);
    map_ram(subx, 0x0C, machine.shared_ram);
    map_ram(subx, 0x18, machine.ysprite_ram);

    CpuSlot& suby = machine.cpus[CPU_SUBY];
    map_rom(suby.read_pages, machine.suby_rom, 4);
    map_ram(suby, 0x0C, machine.shared_ram);
    map_ram(suby, 0x1F, machine.suby_ram);

    // The shared-RAM tap must see every access.
    if (tap_ff0e) {
        for (CpuSlot& slot : machine.cpus) {
            slot.read_pages.page[0x0C] = nullptr;
            slot.write_pages.page[0x0C] = nullptr;
        }
    }
}

// Rebuilds the slot's saved context as a 68000 leaves reset: big-endian stack pointer and program
// counter from the first eight ROM bytes, supervisor mode, interrupts masked at level 7. The clock
// and deadline survive, because a count falling back to zero would make the scheduler replay all
// the time since frame 0.
void reset_cpu(Machine& machine, uint32_t cpu) {
    if (cpu >= CPU_COUNT) return;
    CpuSlot& slot = machine.cpus[cpu];
    const int64_t cycles = slot.context.cycles;
    const int64_t deadline = slot.context.deadline;
    slot.context = {};
    slot.context.cycles = cycles;
    slot.context.deadline = deadline;
    const std::vector<uint8_t>& rom = cpu_rom(machine, cpu);
    if (rom.size() >= 4) {
        slot.context.a[7] = uint32_t(rom[0]) << 24 | uint32_t(rom[1]) << 16 | uint32_t(rom[2]) << 8 | rom[3];
    }
    // Byte 4 is skipped since the 68000 has a 24-bit address bus. An image too short for a vector
    // leaves that register zero.
    if (rom.size() >= 8) slot.context.pc = uint32_t(rom[5]) << 16 | uint32_t(rom[6]) << 8 | rom[7];
    slot.context.s = 1;
    slot.context.ipl = 7;
    slot.context.stopped = 0;
    slot.irq = 0;
}

// Acts on changes only, so rewriting port E with the same bit does not restart a CPU. While held,
// the CPU is passed over by run_frame and run_cpu.
void set_cpu_reset_line(Machine& machine, uint32_t cpu, bool hold) {
    if (cpu >= CPU_COUNT) return;
    CpuSlot& slot = machine.cpus[cpu];
    if (hold && !slot.reset) {
        reset_cpu(machine, cpu);
        slot.reset = 1;
    } else if (!hold && slot.reset) {
        reset_cpu(machine, cpu);
        // Start from the reset vector now rather than catching up on the time spent in reset.
        const int64_t now = machine.cpus[machine.active_cpu].context.cycles;
        // A CPU held at cycle 1000 and released when the active one is at 5000 resumes at 5000;
        // max keeps its clock from moving back.
        slot.context.cycles = std::max(slot.context.cycles, now);
        slot.reset = 0;
    }
}

void clear_fallback_pcs(Machine& machine, uint32_t cpu) {
    if (cpu >= CPU_COUNT) return;
    machine.fallback_pcs[cpu].clear();
    machine.fallback_cache[cpu] = {};
}

void reset_coverage(Machine& machine) {
    machine.dispatches = 0;
    machine.native_dispatches = 0;
    machine.fallback_instructions = 0;
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) {
        clear_fallback_pcs(machine, static_cast<uint32_t>(cpu));
        std::fill(machine.visited[cpu].begin(), machine.visited[cpu].end(), 0);
        machine.native_routines_hit[cpu] = 0;
    }
}

void machine_reset(Machine& machine) {
    running_cpu = -1;
    interp_init();
    build_page_tables(machine);

    for (uint32_t cpu = 0; cpu < CPU_COUNT; ++cpu) {
        CpuSlot& slot = machine.cpus[cpu];
        slot.reset = 0;
        slot.irq = 0;
        slot.context = {};
        reset_cpu(machine, cpu);
    }

    std::memset(machine.shared_ram, 0, sizeof machine.shared_ram);
    std::memset(machine.main_ram, 0, sizeof machine.main_ram);
    std::memset(machine.subx_ram, 0, sizeof machine.subx_ram);
    std::memset(machine.suby_ram, 0, sizeof machine.suby_ram);
    std::memset(machine.ysprite_ram, 0, sizeof machine.ysprite_ram);
    std::memset(machine.bsprite_ram, 0, sizeof machine.bsprite_ram);
    std::memset(machine.rotation_ram, 0, sizeof machine.rotation_ram);
    std::memset(machine.palette_ram, 0, sizeof machine.palette_ram);
    std::memset(machine.io_port_out, 0, sizeof machine.io_port_out);
    machine.io_direction = 0;
    machine.adc_shift = 0;
    std::memset(machine.mul_regs, 0, sizeof machine.mul_regs);
    std::memset(machine.div_regs, 0, sizeof machine.div_regs);

    machine.frame = 0;
    machine.line = 0;
    machine.display = 1;
    machine.armed = 0;
    machine.pending = 0;
    machine.start_seen = 0;
    std::memset(machine.trace, 0, sizeof machine.trace);
    machine.trace_count = 0;

    reset_coverage(machine);
    machine.quit = 0;
    // A fresh sound board every reset; this also re-reads the sound configuration files.
    machine.audio = std::make_unique<Audio>();
    machine.audio->init(&machine.z80_rom, &machine.pcm_rom, machine.shipped_folder);
    // The logs and traces asked for at start-up go on across a reset.
    if (machine.sample_csv.is_open()) machine.audio->set_sample_log(sample_log_callback, &machine);
    machine.audio->set_trace(machine.audio_trace != 0);
}

}  // namespace vornak
