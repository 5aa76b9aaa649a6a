// The machine's part of a crash report: the section's lines, the trace window, and the
// section main registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/audio.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "host/crash/crash_report.h"
#include "host/machine_report.h"

namespace vornak {
namespace {

std::string text() { return std::string(report_text(), report_text_length()); }

TEST(MachineReport, MachineSection) {
    auto m = make_machine();
    m->frame = 1234;
    m->line = 170;
    m->active_cpu = 2;
    m->view = 426;
    m->x0 = -53;
    m->wide = 1;
    m->swa = 0x1F;
    m->swb = 0xEA;
    m->general = 0x00D7;
    m->wheel = 0x80;
    m->gas = 0xFF;
    m->brake = 0x05;
    m->start_gate = 1;
    m->armed = 1;
    m->pending = 0;
    m->display = 1;
    set_shared_word(*m, 0xE09C, 8);
    set_shared_word(*m, 0xEA2A, 2);
    set_shared_word(*m, 0xEA38, 3);
    m->shared_ram[0xE852] = 9;
    set_shared_word(*m, 0xFF60, 0x0012);
    set_shared_word(*m, 0xFF62, 0x3456);
    m->shared_ram[0xE8A0] = 0x01;
    m->shared_ram[0xE8A1] = 0x23;
    m->shared_ram[0xE8A2] = 0x45;
    m->shared_ram[0xFF0E] = 0xAA;
    m->shared_ram[0xFF12] = 0xBB;
    m->shared_ram[0xF810] = 0xCC;
    for (int n = 0; n < CPU_COUNT; ++n) {
        m->cpus[n].context.pc = 0x1000u * static_cast<uint32_t>(n + 1);
        m->cpus[n].context.cycles = 100000 * (n + 1);
        m->cpus[n].context.ipl = static_cast<uint8_t>(n + 4);
        m->cpus[n].irq = static_cast<uint8_t>(n);
        m->cpus[n].reset = n == 2;
        m->cpus[n].context.stopped = n == 1;
        m->irq_counts[n][2] = 10u + static_cast<uint64_t>(n);
        m->irq_counts[n][4] = 20u + static_cast<uint64_t>(n);
    }
    // The live context of a running CPU is not what the section shows.
    active_context.pc = 0xDEAD;
    for (uint64_t s = 0; s < 10; ++s) {
        m->trace[s] = {static_cast<uint32_t>(0x400 + 2 * s), static_cast<uint32_t>(s * 8), 1234, 170,
                       static_cast<uint8_t>(s % 3)};
    }
    m->trace_count = 10;

    clear_report_text();
    append_machine_section(*m);
    std::string expected =
        "  frame=1234 line=170 active_cpu=2 view=426 x0=-53 wide=1\n"
        "  dips SWA=1F SWB=EA  general=00D7 wheel=80 gas=FF brake=05\n"
        "  start_gate=1 armed=1 pending=0 display=1\n"
        "  shared mode=8 course=2 stage=3 credits=9 score=00123456 time=01:23.45 handshake=AA cff12=BB cf810=CC\n"
        "  cpu0 pc=001000 cycles=100000 ipl=4 irq=0 reset=0 stopped=0 irq2=10 irq4=20\n"
        "  cpu1 pc=002000 cycles=200000 ipl=5 irq=1 reset=0 stopped=1 irq2=11 irq4=21\n"
        "  cpu2 pc=003000 cycles=300000 ipl=6 irq=2 reset=1 stopped=0 irq2=12 irq4=22\n"
        "guest trace (10 entries, showing last 10):\n";
    for (uint64_t s = 0; s < 10; ++s) {
        char line[80];
        std::snprintf(line, sizeof line, "  %llu f1234 l170 cpu%u pc %06X cyc %u\n", static_cast<unsigned long long>(s),
                      static_cast<unsigned>(s % 3), static_cast<unsigned>(0x400 + 2 * s), static_cast<unsigned>(s * 8));
        expected += line;
    }
    EXPECT_EQ(text(), expected);
}

TEST(MachineReport, TraceShowsTheLast256OldestFirstAndTheZ80WithAudio) {
    auto m = make_machine();
    machine_reset(*m);
    for (uint64_t s = 0; s < 1000; ++s) {
        m->trace[s % 256] = {static_cast<uint32_t>(s), static_cast<uint32_t>(s), static_cast<int64_t>(s / 10),
                             static_cast<uint16_t>(s % 262), 0};
    }
    m->trace_count = 1000;
    ASSERT_NE(m->audio, nullptr);
    clear_report_text();
    append_machine_section(*m);
    const std::string t = text();
    char audio_line[64];
    std::snprintf(audio_line, sizeof audio_line, "  audio z80 pc=%04X cycles=%llu\n", m->audio->z80_pc(),
                  static_cast<unsigned long long>(m->audio->z80_cycles()));
    EXPECT_NE(t.find(audio_line), std::string::npos) << t;
    const size_t header = t.find("guest trace (1000 entries, showing last 256):\n");
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(t.find("  audio"), t.find("guest trace") - std::string(audio_line).size());
    const std::string trace = t.substr(header);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 257);
    EXPECT_NE(trace.find("\n  744 f74 l220 cpu0 pc 0002E8 cyc 744\n"), std::string::npos);
    EXPECT_EQ(trace.find("  743 "), std::string::npos);
    EXPECT_TRUE(trace.ends_with("  999 f99 l213 cpu0 pc 0003E7 cyc 999\n"));
    EXPECT_LT(trace.find("  744 "), trace.find("  745 "));
}

TEST(MachineReport, RegisteredSectionNamesTheCurrentMachine) {
    ASSERT_EQ(current_machine, nullptr);
    clear_report_text();
    report_machine_state();
    EXPECT_EQ(text(), "machine: not created\n");
    auto m = make_machine();
    m->frame = 77;
    clear_report_text();
    report_machine_state();
    const std::string t = text();
    EXPECT_TRUE(t.starts_with("machine: active\n  frame=77 line=0 active_cpu=0 view=320 x0=0 wide=0\n")) << t;
    clear_report_text();
    append_machine_section(*m);
    EXPECT_EQ(t, "machine: active\n" + text());
}

}  // namespace
}  // namespace vornak
