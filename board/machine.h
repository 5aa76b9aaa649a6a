// The board object: guest RAMs, chip registers, inputs, CPU slots, video buffers, ROM images
// and coverage counters, with reset and ROM image loading.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/cpu.h"
#include "board/translated.h"

namespace vornak {

// Holds the state of one emulated board in a single object that the CPU, device and video code all
// work on. Arrays whose first dimension is 3 are indexed by CPU number: main, sub X, sub Y. The
// ROM images must be in place before translated tables are installed and before machine_reset, as
// both read them; run_frame can follow.
class Audio;

constexpr int VIDEO_LINES = 224;         // visible lines of the frame buffer
constexpr int VIDEO_PITCH = 512;         // pixels per frame-buffer row (the view uses up to 400)
constexpr int YSPRITE_LAYER_SIZE = 512;  // the ysprite layer is this many pixels square

// One dispatch of run_cpu in the guest trace ring, which the crash report prints.
struct TraceEntry {
    uint32_t pc;      // pc & 0xFFFFFE of the dispatch
    uint32_t cycles;  // low 32 bits of the CPU's cycle count before the dispatch
    int64_t frame;    // Machine::frame then
    uint16_t line;    // low 16 bits of Machine::line then
    uint8_t cpu;      // CPU_MAIN, CPU_SUBX or CPU_SUBY
};

// The counters of the pcs interpreted last, in front of a CPU's fallback_pcs map, so that a
// dispatch seldom hashes. Map nodes never move while they exist; clear_fallback_pcs drops the
// cache with the counts.
struct FallbackPcCache {
    static constexpr size_t SIZE = 1024;
    uint32_t pc[SIZE];
    uint64_t* count[SIZE];  // null: empty entry
};

// The values of one --trace row, taken by take_snapshot at Machine::trace_line of each frame.
struct TraceSnapshot {
    uint32_t main_pc, subx_pc, suby_pc;  // saved pc of CPU slots 0, 1, 2
    uint16_t shared0;                    // big-endian word at shared RAM offset 0
    uint16_t task_len;                   // big-endian word at shared RAM offset 0x14
    uint32_t task_fn;                    // big-endian long at shared RAM offset 0x10
    uint8_t port_e;                      // I/O controller output register 4
    uint8_t ff0e, ff09, ff04;            // shared RAM bytes at 0xFF0E, 0xFF09, 0xFF04
    uint8_t lock;                        // sub Y RAM byte at 0x09F0
    uint8_t cf810;                       // shared RAM byte at 0xF810
    uint8_t valid;                       // 1 once a snapshot has been taken
};

// Palette indices of the output frame and the two sprite layers (0xFFFF = transparent).
struct VideoBuffers {
    uint16_t frame[VIDEO_LINES][VIDEO_PITCH];                  // the composed output frame
    uint16_t ysprite[YSPRITE_LAYER_SIZE][YSPRITE_LAYER_SIZE];  // ysprite layer, before rotation
    uint16_t bsprite[VIDEO_LINES][VIDEO_PITCH];                // bsprite layer, screen-aligned
};

struct Machine {
    Machine();
    ~Machine();
    // The page tables point into this object's own RAM arrays, so a copy's CPU slots would still
    // address the original's memory.
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    uint8_t shared_ram[0x10000] = {};  // RAM that all three CPUs see at 0x0C0000
    uint8_t main_ram[0x10000] = {};  // main CPU work RAM at 0x1F0000
    uint8_t subx_ram[0x8000] = {};  // sub X work RAM at 0x1F8000
    uint8_t suby_ram[0x10000] = {};  // sub Y work RAM at 0x1F0000
    uint8_t ysprite_ram[0x10000] = {};  // ysprite list and colour RAM (sub X 0x180000)
    uint8_t bsprite_ram[0x1000] = {};  // bsprite list (sub Y 0x188000)
    uint8_t rotation_ram[0x800] = {};  // sub Y 0x180000: ysprite clip table (first 1 KB), rotation at 0x7E0
    uint16_t palette_ram[0x4000] = {};  // palette words in host byte order (sub Y 0x190000)
    uint8_t io_port_out[8] = {};  // I/O controller output registers, ports A-H (main CPU writes)
    uint8_t io_direction = 0;  // I/O controller direction byte
    uint8_t adc_shift = 0;  // serial ADC shift register (wheel, gas, brake)
    uint8_t sound_latch = 0;  // last byte the main CPU wrote to the sound latch; kept by a reset
    uint8_t last_music_command = 0xFF;  // last latch value 0x90-0x97, for the voice restoration
    uint8_t display = 1;  // display enable: bit 7 of I/O output register 4
    int16_t mul_regs[3][2] = {};  // multiplier operands per CPU
    uint16_t div_regs[3][7] = {};  // divider registers per CPU
    uint8_t wheel = 0x80;  // steering input, 0x80 = centre (written by the host's input shaping)
    uint8_t gas = 0;  // accelerator input (host)
    uint8_t brake = 0;  // brake input (host)
    uint16_t general = 0x00DF;  // general input word, active-low buttons; I/O port B reads its low byte
    uint8_t port_c_input = 0xE4;  // byte read by I/O port C
    uint8_t swa = 0xFF;  // dip switch bank A, read by I/O port G (from the settings)
    uint8_t swb = 0xEA;  // dip switch bank B, read by I/O port F (from the settings)
    CpuSlot cpus[3] = {};  // 0 main, 1 sub X, 2 sub Y
    uint64_t irq_counts[3][8] = {};  // accepted interrupts per CPU and level
    int32_t active_cpu = 0;  // the CPU that run_cpu switched in last
    int64_t frame = 0;  // emulated frame counter (scheduler)
    int64_t line = 0;  // current line of the frame, 0-261; 262 after a whole frame (scheduler)
    uint8_t verbose = 0;  // 1 = print the "interpreting" notices (--verbose)
    int32_t slice = 8;  // cycles a CPU may run ahead per scheduling pass (--slice)
    uint8_t reverse_order = 1;  // 1 = sub Y, sub X, main within a pass; 0 = main first (--forward)
    TraceEntry trace[256] = {};  // guest trace ring, written by run_cpu
    uint64_t trace_count = 0;  // entries ever pushed; the next goes to trace_count & 0xFF
    uint8_t start_gate = 0;  // start-button gate switch: 1 = the first start press outside a race arms it
    uint8_t armed = 0;  // the start gate has swallowed a press and is armed
    uint8_t pending = 0;  // a swallowed start press is held and awaits its release
    uint8_t start_seen = 0;  // a start press has been seen since the reset
    TraceSnapshot snapshot = {};  // values copied at trace_line (scheduler)
    int32_t trace_line = -1;  // line of the snapshot, -1 = off (--trace-line)
    std::string dump_prefix;  // path prefix of the RAM dumps (--dump-ram)
    int32_t dump_line = -1;  // line of the RAM dumps, -1 = off (--dump-line)
    VideoBuffers video = {};  // drawn at the video line of each frame
    int32_t view = 320;  // output width in pixels
    int32_t x0 = 0;  // horizontal offset of the view
    uint8_t wide = 0;  // wide-screen flag (--widescreen)
    std::vector<uint8_t> main_rom, subx_rom, suby_rom, z80_rom, pcm_rom, ysprite_rom, bsprite_rom;  // the seven ROM images, loaded once
    std::unique_ptr<Audio> audio;  // the sound board, replaced by every machine_reset
    std::string shipped_folder;  // where the shipped samples/ and gamecontrollerdb.txt are read; empty: here
    uint8_t audio_trace = 0;  // --audio-trace, handed to every new sound board like the sample log
    uint8_t voice_substitution = 1;  // announcer-voice substitution switch (settings)
    uint8_t voice_random_pick = 1;  // random voice pick switch (settings)
    std::mt19937 voice_rng{0x5EED1234u};  // draws of the random voice pick
    std::ofstream event_csv;  // event CSV, open while --sound-log is given
    std::ofstream sample_csv;  // sample CSV, open while --sample-log is given
    RoutineVector routines[3];  // translated routines per CPU, indexed by pc >> 1
    uint8_t quit = 0;  // set by run_cpu after an emulation fault; stops the CPUs
    uint64_t dispatches = 0;  // run_cpu dispatches: one routine call or one interpreter step each
    uint64_t native_dispatches = 0;  // dispatches a translated routine served
    uint64_t fallback_instructions = 0;  // instructions the interpreter ran
    std::unordered_map<uint32_t, uint64_t> fallback_pcs[3];  // interpreted pcs per CPU; clear only with clear_fallback_pcs
    FallbackPcCache fallback_cache[3] = {};  // fast front of fallback_pcs
    std::vector<uint8_t> visited[3];  // one byte per routines entry, set when it is first called
    uint64_t native_routines_hit[3] = {};  // distinct entry pcs called per CPU
    uint64_t native_routines_total[3] = {};  // pairs in the installed table per CPU
};

std::unique_ptr<Machine> make_machine();

bool load_rom_file(const std::string& path, std::vector<uint8_t>& bytes, uint64_t expected_size,
                   std::string& error);
bool load_rom_images(Machine& machine, const std::string& folder, std::string& error);
bool load_selftest_rom(Machine& machine, const std::string& path, std::string& error);
void install_translated_table(Machine& machine, uint32_t cpu, const TranslatedEntry* pairs, uint64_t count);
void disable_routines(Machine& machine, uint32_t cpu);
void build_page_tables(Machine& machine);
void reset_cpu(Machine& machine, uint32_t cpu);
void set_cpu_reset_line(Machine& machine, uint32_t cpu, bool hold);
void machine_reset(Machine& machine);
void reset_coverage(Machine& machine);
void clear_fallback_pcs(Machine& machine, uint32_t cpu);

// The ROM image that CPU `cpu` runs from (main, sub X, sub Y).
const std::vector<uint8_t>& cpu_rom(const Machine& machine, uint32_t cpu);

}  // namespace vornak
