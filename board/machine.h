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

class Audio;

constexpr int VIDEO_LINES = 224;
constexpr int VIDEO_PITCH = 512;
constexpr int YSPRITE_LAYER_SIZE = 512;

struct TraceEntry {
    uint32_t pc;
    uint32_t cycles;
    int64_t frame;
    uint16_t line;
    uint8_t cpu;
};

// The counters of the pcs interpreted last, in front of a CPU's fallback_pcs map, so that a
// dispatch seldom hashes. Map nodes never move while they exist; clear_fallback_pcs drops the
// cache with the counts.
struct FallbackPcCache {
    static constexpr size_t SIZE = 1024;
    uint32_t pc[SIZE];
    uint64_t* count[SIZE];  // null: empty entry
};

struct TraceSnapshot {
    uint32_t main_pc, subx_pc, suby_pc;
    uint16_t shared0;
    uint16_t task_len;
    uint32_t task_fn;
    uint8_t port_e, ff0e, ff09, ff04, lock, cf810;
    uint8_t valid;
};

// Palette indices of the output frame and the two sprite layers (0xFFFF = transparent).
struct VideoBuffers {
    uint16_t frame[VIDEO_LINES][VIDEO_PITCH];
    uint16_t ysprite[YSPRITE_LAYER_SIZE][YSPRITE_LAYER_SIZE];
    uint16_t bsprite[VIDEO_LINES][VIDEO_PITCH];
};

struct Machine {
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    uint8_t shared_ram[0x10000] = {};
    uint8_t main_ram[0x10000] = {};
    uint8_t subx_ram[0x8000] = {};
    uint8_t suby_ram[0x10000] = {};
    uint8_t ysprite_ram[0x10000] = {};
    uint8_t bsprite_ram[0x1000] = {};
    uint8_t rotation_ram[0x800] = {};
    uint16_t palette_ram[0x4000] = {};  // host byte order
    uint8_t io_port_out[8] = {};
    uint8_t io_direction = 0;
    uint8_t adc_shift = 0;
    uint8_t sound_latch = 0;
    uint8_t last_music_command = 0xFF;
    uint8_t display = 1;
    int16_t mul_regs[3][2] = {};
    uint16_t div_regs[3][7] = {};
    uint8_t wheel = 0x80;
    uint8_t gas = 0;
    uint8_t brake = 0;
    uint16_t general = 0x00DF;
    uint8_t port_c_input = 0xE4;
    uint8_t swa = 0xFF;
    uint8_t swb = 0xEA;
    CpuSlot cpus[3] = {};
    uint64_t irq_counts[3][8] = {};
    int32_t active_cpu = 0;
    int64_t frame = 0;
    int64_t line = 0;
    uint8_t verbose = 0;
    int32_t slice = 8;
    uint8_t reverse_order = 1;
    TraceEntry trace[256] = {};
    uint64_t trace_count = 0;
    uint8_t start_gate = 0;
    uint8_t armed = 0;
    uint8_t pending = 0;
    uint8_t start_seen = 0;
    TraceSnapshot snapshot = {};
    int32_t trace_line = -1;
    std::string dump_prefix;
    int32_t dump_line = -1;
    VideoBuffers video = {};
    int32_t view = 320;
    int32_t x0 = 0;
    uint8_t wide = 0;
    std::vector<uint8_t> main_rom, subx_rom, suby_rom, z80_rom, pcm_rom, ysprite_rom, bsprite_rom;
    std::unique_ptr<Audio> audio;
    // Where the shipped samples/ and gamecontrollerdb.txt are read; empty: the current folder.
    std::string shipped_folder;
    uint8_t audio_trace = 0;  // handed to every new sound board, like the sample log
    uint8_t voice_substitution = 1;
    uint8_t voice_random_pick = 1;
    std::mt19937 voice_rng{0x5EED1234u};
    std::ofstream event_csv;
    std::ofstream sample_csv;
    RoutineVector routines[3];
    uint8_t quit = 0;
    uint64_t dispatches = 0;
    uint64_t native_dispatches = 0;
    uint64_t fallback_instructions = 0;
    std::unordered_map<uint32_t, uint64_t> fallback_pcs[3];  // clear only with clear_fallback_pcs
    FallbackPcCache fallback_cache[3] = {};
    std::vector<uint8_t> visited[3];
    uint64_t native_routines_hit[3] = {};
    uint64_t native_routines_total[3] = {};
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
