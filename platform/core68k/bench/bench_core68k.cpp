// Runs the compiled guest workload through the kit with flat-memory callbacks and prints the
// emulated clock rate (68000 clocks per host second) and instructions per second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core68k.h"

namespace {

// 16 MiB, the reach of the 68000's 24 address lines. It must stay a power of two, because
// addresses are wrapped with a mask.
constexpr uint32_t MEMORY_SIZE = 1u << 24;
uint8_t memory[MEMORY_SIZE];

// The kit passes word and long addresses even, so a word never straddles the end of memory.
inline uint32_t at(uint32_t address) { return address & (MEMORY_SIZE - 1); }
// Guest memory is big-endian and the swap assumes a little-endian host: bytes 12 34 load as 0x3412
// and return as 0x1234. Copying the bytes avoids a misaligned or wrongly typed pointer access.
inline uint16_t word(uint32_t address) {
    uint16_t raw;
    std::memcpy(&raw, memory + at(address & ~1u), 2);
    return __builtin_bswap16(raw);
}
inline uint32_t long_word(uint32_t address) { return uint32_t{word(address)} << 16 | word(address + 2); }

// Clears all of memory before copying the image to address 0, so nothing from an earlier run
// survives. A missing, empty or oversized file returns false and leaves memory as it was.
bool load_workload(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.empty() || image.size() > MEMORY_SIZE) return false;
    std::fill(std::begin(memory), std::end(memory), uint8_t{0});
    std::copy(image.begin(), image.end(), memory);
    return true;
}

// Needs the image in memory, since the stack pointer and pc come from the first two long words.
// 0x2700 means supervisor mode, trace off and interrupt mask 7. The other data and address
// registers keep their old contents.
void reset_cpu() {
    core68k_select_model(1);
    core68k_set_register(CORE68K_SR, 0x2700);
    core68k_set_register(CORE68K_ISP, long_word(0));
    core68k_set_register(CORE68K_PC, long_word(4));
    core68k_set_irq_level(0);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Data, immediate and pc-relative reads all go to the same flat array here; the kit merely reports
// them separately.
uint8_t interp_read8(uint32_t address) { return memory[at(address)]; }
uint8_t interp_read_pcrel8(uint32_t address) { return memory[at(address)]; }
uint16_t interp_read16(uint32_t address) { return word(address); }
uint16_t interp_read_imm16(uint32_t address) { return word(address); }
uint16_t interp_read_pcrel16(uint32_t address) { return word(address); }
uint32_t interp_read32(uint32_t address) { return long_word(address); }
uint32_t interp_read_imm32(uint32_t address) { return long_word(address); }
uint32_t interp_read_pcrel32(uint32_t address) { return long_word(address); }
void interp_write8(uint32_t address, uint32_t value) { memory[at(address)] = static_cast<uint8_t>(value); }
void interp_write16(uint32_t address, uint32_t value) {
    uint16_t raw = __builtin_bswap16(static_cast<uint16_t>(value));
    std::memcpy(memory + at(address & ~1u), &raw, 2);
}
// The high word goes first: 0x12345678 stores 0x1234 at the address and 0x5678 two bytes on, where
// interp_write16 drops the upper half.
void interp_write32(uint32_t address, uint32_t value) {
    interp_write16(address, value >> 16);
    interp_write16(address + 2, value);
}

int main() {
    const char* path = VORNAK_SOURCE_DIR "/platform/core68k/bench/workload/workload.bin";
    if (!load_workload(path)) {
        std::fprintf(stderr, "bench_core68k: cannot load %s\n", path);
        return 1;
    }
    // Must precede the first core68k_execute, which calls through the handler table filled here.
    core68k_init();

    // One instruction per call, as the board's bridge steps the kit: counts the instructions.
    constexpr int64_t STEP_CLOCKS = 400'000'000;
    reset_cpu();
    int64_t step_clocks = 0, instructions = 0;
    auto start = std::chrono::steady_clock::now();
    while (step_clocks < STEP_CLOCKS) {
        step_clocks += core68k_execute(1);
        ++instructions;
    }
    double step_seconds = seconds_since(start);
    // Read the guest's pass counter now, because load_workload wipes memory before the next
    // measurement.
    uint32_t step_passes = long_word(0x100);

    // Large budgets: the kit's own loop. Best of three runs, since the host may be busy.
    constexpr int64_t RUN_CLOCKS = 1'500'000'000;
    int64_t run_clocks = 0;
    double run_seconds = 0;
    for (int round = 0; round < 3; ++round) {
        // Reloading before each round gives all three the same starting memory, and it has to come
        // before reset_cpu, which reads the vectors from it.
        load_workload(path);
        reset_cpu();
        int64_t clocks = 0;
        start = std::chrono::steady_clock::now();
        while (clocks < RUN_CLOCKS) clocks += core68k_execute(100'000);
        double seconds = seconds_since(start);
        // Round 0 is accepted outright, which also avoids dividing by the initial run_seconds of
        // zero. Clocks and seconds are kept as a pair because each round overshoots RUN_CLOCKS by
        // its own amount.
        if (round == 0 || static_cast<double>(clocks) / seconds > static_cast<double>(run_clocks) / run_seconds) {
            run_clocks = clocks;
            run_seconds = seconds;
        }
    }

    // The large-budget loop does not count instructions, so its figure is estimated from the
    // average of the stepped run. At 10 clocks per instruction, 1.5 billion clocks would count as
    // 150 million instructions.
    double clocks_per_instruction = static_cast<double>(step_clocks) / static_cast<double>(instructions);
    double run_instructions = static_cast<double>(run_clocks) / clocks_per_instruction;
    std::printf("[bench] core68k workload: %.2f clocks per instruction, %u passes per %lld clocks\n",
                clocks_per_instruction, step_passes, static_cast<long long>(step_clocks));
    std::printf("[bench] core68k budget 100000: %.1f emulated MHz, %.1f M instructions/s\n",
                static_cast<double>(run_clocks) / run_seconds / 1e6, run_instructions / run_seconds / 1e6);
    std::printf("[bench] core68k budget 1:      %.1f emulated MHz, %.1f M instructions/s\n",
                static_cast<double>(step_clocks) / step_seconds / 1e6,
                static_cast<double>(instructions) / step_seconds / 1e6);
    return 0;
}
