// Runs every single-instruction reference case through the kit and compares registers, SR,
// pc, every listed memory word and the clock count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core68k.h"
#include "flat_memory.h"
#include "reference_cases.h"

namespace {

namespace fs = std::filesystem;
using refcase::Case;

constexpr uint32_t CCR_V = 0x02;

const Core68kRegister general[15] = {
    CORE68K_D0, CORE68K_D1, CORE68K_D2, CORE68K_D3, CORE68K_D4, CORE68K_D5, CORE68K_D6, CORE68K_D7,
    CORE68K_A0, CORE68K_A1, CORE68K_A2, CORE68K_A3, CORE68K_A4, CORE68K_A5, CORE68K_A6};

uint32_t listed_long(const refcase::State& s, uint32_t address) {
    uint32_t hi = 0, lo = 0;
    for (auto& [a, w] : s.words) {
        if (a == address) hi = w;
        if (a == address + 2) lo = w;
    }
    return hi << 16 | lo;
}

// DIVS.W follows the system's own rule, shared with the translated code, in three cases where
// the reference model's 68000 differs: a zero divisor leaves every flag as it was, an
// overflowing quotient sets V and leaves N, Z and C, and 0x80000000 / -1 gives 0 with Z set.
// A DIVS case is excluded when it falls in one of these cases and the reference shows other
// flags (or, for 0x80000000 / -1, always, since the reference keeps the register).
bool divs_rule_excludes(const Case& c, uint16_t divisor) {
    const auto& in = c.initial.regs;
    const auto& out = c.final.regs;
    uint32_t opcode = c.initial.prefetch[0];
    uint32_t dividend = in[(opcode >> 9) & 7];
    uint32_t ccr_in = in[refcase::SR] & 0x1F, ccr_out = out[refcase::SR] & 0x1F;
    bool zero_divide = out[refcase::PC] - 4 == listed_long(c.initial, 0x14) && divisor == 0;
    if (zero_divide) return ccr_out != ccr_in;
    if (dividend == 0x80000000u && divisor == 0xFFFF) return true;
    bool overflow = (ccr_out & CCR_V) && out[(opcode >> 9) & 7] == dividend;
    return overflow && ccr_out != (ccr_in | CCR_V);
}

void load(const Case& c) {
    const auto& s = c.initial;
    flat_memory::clear();
    for (auto& [a, w] : s.words) flat_memory::poke16(a, w);
    core68k_select_model(1);
    core68k_set_register(CORE68K_SR, s.regs[refcase::SR]);
    for (int i = 0; i < 15; ++i) core68k_set_register(general[i], s.regs[i]);
    core68k_set_register(CORE68K_USP, s.regs[refcase::USP]);
    core68k_set_register(CORE68K_ISP, s.regs[refcase::SSP]);
    core68k_set_register(CORE68K_PC, s.regs[refcase::PC] - 4);
    core68k_set_irq_level(0);
    core68k_clear_stopped();
}

// Empty when the kit's state matches the case's final state; else a description.
std::string compare(const Case& c, int clocks) {
    const auto& f = c.final;
    std::string diff;
    auto check = [&](const std::string& what, uint32_t got, uint32_t want) {
        if (got == want) return;
        char buf[48];
        std::snprintf(buf, sizeof buf, "=%08X(want %08X)", got, want);
        diff += " " + what + buf;
    };
    static const char* names[15] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                    "A0", "A1", "A2", "A3", "A4", "A5", "A6"};
    for (int i = 0; i < 15; ++i) check(names[i], core68k_get_register(general[i]), f.regs[i]);
    check("USP", core68k_get_register(CORE68K_USP), f.regs[refcase::USP]);
    check("SSP", core68k_get_register(CORE68K_ISP), f.regs[refcase::SSP]);
    check("SR", core68k_get_register(CORE68K_SR), f.regs[refcase::SR]);
    // After a STOP the 68000 fetches nothing more, so the recorded pc is the resume address
    // itself rather than two words beyond it.
    bool stopped = core68k_is_stopped();
    check("PC", core68k_get_register(CORE68K_PC), f.regs[refcase::PC] - (stopped ? 0 : 4));
    for (auto& [a, w] : f.words) {
        char where[16];
        std::snprintf(where, sizeof where, "[%06X]", a);
        check(where, flat_memory::peek16(a), w);
    }
    check("clocks", static_cast<uint32_t>(clocks), c.clocks);
    return diff;
}

TEST(Core68kReference, EveryCaseMatches) {
    fs::path dir = fs::path(VORNAK_REFDATA_DIR) / "m68000";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "reference vectors not found at " << dir.string();
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".bin") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no vector files in " << dir.string();
    core68k_init();
    int total_failed = 0;
    for (const auto& path : files) {
        std::vector<Case> cases;
        std::string error;
        ASSERT_TRUE(refcase::read_file(path.string(), cases, error)) << error;
        std::string file = path.filename().string();
        bool is_divs = file.rfind("DIVS", 0) == 0;
        int compared = 0, passed = 0, skipped = 0, excluded = 0, reported = 0;
        for (const Case& c : cases) {
            // The system models no address errors (odd word and long addresses drop bit 0).
            if (c.address_error) {
                ++skipped;
                continue;
            }
            load(c);
            uint32_t opcode = c.initial.prefetch[0];
            uint16_t source_reg_word = static_cast<uint16_t>(c.initial.regs[opcode & 7]);
            int clocks = core68k_execute(1);
            if (is_divs) {
                uint16_t divisor = (opcode & 0x38) == 0 ? source_reg_word : flat_memory::last_word_read();
                if (divs_rule_excludes(c, divisor)) {
                    ++excluded;
                    continue;
                }
            }
            ++compared;
            std::string diff = compare(c, clocks);
            if (diff.empty()) {
                ++passed;
            } else if (reported++ < 5) {
                ADD_FAILURE() << file << " \"" << c.name << "\":" << diff;
            }
        }
        total_failed += compared - passed;
        std::printf("[core68k] %-22s %4d/%4d passed, %4d skipped (address error), %d excluded (DIVS rule)\n",
                    file.c_str(), passed, compared, skipped, excluded);
    }
    EXPECT_EQ(total_failed, 0);
}

}  // namespace
