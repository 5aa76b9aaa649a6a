// Translated routines of single reference instructions against the reference final states.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/cpu.h"
#include "refdata_cases.h"

namespace vornak {
namespace {

// Replays each reference case on its translated routine and checks the end state. For each case
// the test zeroes the flat memory, writes the initial words, loads the registers into the shared
// active_context, points both page tables at that memory and calls the routine once. compare()
// then turns each mismatch into text, so an empty string means a pass. Results are tallied per
// label prefix and printed at the end.
constexpr uint32_t kSpace = 0x200000;  // the 21-bit guest address space, all of it paged

struct FlatMemory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSpace, 0);
    PageTable pages = {};
    FlatMemory() {
        // Each entry maps 64 KB, so 32 of them cover 0x200000 bytes. The pointers aim into this
        // object's own vector, which must not be resized, and a copied FlatMemory would still
        // point at the original.
        for (int n = 0; n < 32; ++n) pages.page[n] = bytes.data() + n * 0x10000;
    }
    void put(uint32_t address, uint32_t word) {
        // Words are stored high byte first. The mask drops bit 0 and the bits above the 21-bit
        // space, so 0x200003 lands on 0x000002.
        bytes[address & 0x1FFFFE] = static_cast<uint8_t>(word >> 8);
        bytes[(address & 0x1FFFFE) + 1] = static_cast<uint8_t>(word);
    }
    uint32_t get(uint32_t address) const {
        return bytes[address & 0x1FFFFE] << 8 | bytes[(address & 0x1FFFFE) + 1];
    }
};

void load_context(const uint32_t* regs) {
    CpuContext& c = active_context;
    // Clearing everything also zeroes the cycle count, so compare() sees only what this routine
    // charged.
    c = {};
    for (int n = 0; n < 8; ++n) c.d[n] = regs[n];
    for (int n = 0; n < 7; ++n) c.a[n] = regs[8 + n];
    bool supervisor = regs[17] & 0x2000;
    // The S bit (0x2000) decides which stack pointer is live in A7; the other one waits in
    // inactive_sp. compare() undoes this mapping using the final mode.
    c.a[7] = supervisor ? regs[16] : regs[15];
    c.inactive_sp = supervisor ? regs[15] : regs[16];
    c.s = supervisor;
    set_sr(static_cast<uint16_t>(regs[17]));
    // The reference PC runs 4 bytes ahead of the instruction: 0x1004 means entry at 0x1000.
    c.pc = (regs[18] - 4) & 0xFFFFFF;
    c.deadline = 0;  // a branch back to the instruction itself leaves after one pass
}

std::string compare(const RefRoutineCase& k, const FlatMemory& memory) {
    const CpuContext& c = active_context;
    const uint32_t* f = k.final;
    std::string diff;
    char line[160];
    auto check = [&](const char* name, uint32_t got, uint32_t want) {
        if (got != want) {
            std::snprintf(line, sizeof line, " %s=%08X (want %08X)", name, got, want);
            diff += line;
        }
    };
    static const char* names[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                  "a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int n = 0; n < 8; ++n) check(names[n], c.d[n], f[n]);
    for (int n = 0; n < 7; ++n) check(names[8 + n], c.a[n], f[8 + n]);
    check("usp", c.s ? c.inactive_sp : c.a[7], f[15]);
    check("ssp", c.s ? c.a[7] : c.inactive_sp, f[16]);
    check("sr", pack_sr(c), f[17]);
    check("pc", c.pc & 0xFFFFFF, (f[18] - k.pc_offset) & 0xFFFFFF);
    for (uint32_t n = 0; n < k.final_words; ++n) {
        uint32_t address = k.final_memory[2 * n], want = k.final_memory[2 * n + 1];
        if (memory.get(address) != want) {
            std::snprintf(line, sizeof line, " [%06X]=%04X (want %04X)", address, memory.get(address), want);
            diff += line;
        }
    }
    if (k.check_clocks) check("clocks", static_cast<uint32_t>(c.cycles), k.clocks);
    return diff;
}

TEST(TranslatedReference, SampledCasesMatchTheReferenceFinalState) {
    if (ref_routine_case_count == 0) {
        GTEST_SKIP() << "no reference cases: " VORNAK_REFDATA_DIR "/m68000 is absent";
    }
    static FlatMemory memory;  // 2 MB: keep it off the stack
    std::map<std::string, std::pair<int, int>> per_file;  // passed, compared
    int failures = 0;
    for (size_t n = 0; n < ref_routine_case_count; ++n) {
        const RefRoutineCase& k = ref_routine_cases[n];
        // The memory is static and keeps the previous case's bytes unless wiped.
        std::fill(memory.bytes.begin(), memory.bytes.end(), 0);
        for (uint32_t w = 0; w < k.initial_words; ++w) memory.put(k.initial_memory[2 * w], k.initial_memory[2 * w + 1]);
        load_context(k.initial);
        active_read_pages = &memory.pages;
        active_write_pages = &memory.pages;
        running_cpu = 0;
        k.routine();
        running_cpu = -1;
        std::string diff = compare(k, memory);
        // The file name is the label up to its first space, so every label must contain one.
        std::string file(k.label, std::strchr(k.label, ' ') - k.label);
        auto& counts = per_file[file];
        ++counts.second;
        // The increment sits in the condition, so failures counts every mismatch although only the
        // first 40 are reported.
        if (diff.empty()) {
            ++counts.first;
        } else if (++failures <= 40) {
            ADD_FAILURE() << k.label << ":" << diff;
        }
    }
    for (const auto& [file, counts] : per_file) {
        std::printf("%-22s %d/%d\n", file.c_str(), counts.first, counts.second);
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vornak
