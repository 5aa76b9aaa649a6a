// The emulated machine in a crash report. Runs inside the crash handler: it only reads the
// machine and appends through the reporter's signal-safe printf.
#include "host/machine_report.h"

#include "audio/audio.h"
#include "board/cpu.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "host/crash/crash_report.h"

namespace vornak {

void append_machine_section(const Machine& m) {
    report_printf("  frame=%lld line=%lld active_cpu=%d view=%d x0=%d wide=%d\n", static_cast<long long>(m.frame),
                  static_cast<long long>(m.line), m.active_cpu, m.view, m.x0, m.wide);
    report_printf("  dips SWA=%02X SWB=%02X  general=%04X wheel=%02X gas=%02X brake=%02X\n", m.swa, m.swb, m.general,
                  m.wheel, m.gas, m.brake);
    report_printf("  start_gate=%d armed=%d pending=%d display=%d\n", m.start_gate, m.armed, m.pending, m.display);
    report_printf(
        "  shared mode=%d course=%d stage=%d credits=%u score=%08X time=%02X:%02X.%02X handshake=%02X cff12=%02X "
        "cf810=%02X\n",
        shared_word(m, GUEST_MODE_WORD), shared_word(m, GUEST_COURSE_WORD), shared_word(m, GUEST_STAGE_WORD),
        m.shared_ram[GUEST_CREDITS],
        shared_long(m, GUEST_SCORE), m.shared_ram[GUEST_RACE_TIME], m.shared_ram[GUEST_RACE_TIME + 1],
        m.shared_ram[GUEST_RACE_TIME + 2],
        m.shared_ram[0xFF0E], m.shared_ram[0xFF12], m.shared_ram[0xF810]);
    for (int n = 0; n < CPU_COUNT; ++n) {
        const CpuSlot& slot = m.cpus[n];
        report_printf("  cpu%d pc=%06X cycles=%lld ipl=%d irq=%d reset=%d stopped=%d irq2=%llu irq4=%llu\n", n,
                      slot.context.pc, static_cast<long long>(slot.context.cycles), slot.context.ipl, slot.irq,
                      slot.reset, slot.context.stopped, static_cast<unsigned long long>(m.irq_counts[n][2]),
                      static_cast<unsigned long long>(m.irq_counts[n][4]));
    }
    if (m.audio) {
        report_printf("  audio z80 pc=%04X cycles=%llu\n", m.audio->z80_pc(),
                      static_cast<unsigned long long>(m.audio->z80_cycles()));
    }
    const uint64_t count = m.trace_count;
    const uint64_t shown = count < 256 ? count : 256;
    report_printf("guest trace (%llu entries, showing last %llu):\n", static_cast<unsigned long long>(count),
                  static_cast<unsigned long long>(shown));
    for (uint64_t s = count - shown; s < count; ++s) {
        const TraceEntry& e = m.trace[s % 256];
        report_printf("  %llu f%llu l%u cpu%u pc %06X cyc %u\n", static_cast<unsigned long long>(s),
                      static_cast<unsigned long long>(e.frame), static_cast<unsigned>(e.line),
                      static_cast<unsigned>(e.cpu), e.pc, e.cycles);
    }
}

void report_machine_state() {
    const Machine* machine = current_machine;
    report_printf("machine: %s\n", machine ? "active" : "not created");
    if (machine) append_machine_section(*machine);
}

}  // namespace vornak
