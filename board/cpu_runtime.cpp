// The live CPU context, the status-register helpers, the two exception entries and the
// slow-path memory entries that translated routines call.
#include <cstdio>
#include <cstdlib>

#include "board/bus.h"
#include "board/cpu.h"
#include "board/machine.h"

namespace vornak {

// Holds the registers of the running CPU and carries out status-register changes, exceptions and
// slow memory accesses on them. take_trap and accept_interrupt both save the old SR, switch to the
// supervisor stack, push a frame and load the new pc from the vector table. Their stack and vector
// accesses try the active page tables first and otherwise use the guest_ functions, which pass
// running_cpu to the bus of current_machine.
Machine* current_machine = nullptr;
CpuContext active_context = {};
PageTable* active_read_pages = nullptr;
PageTable* active_write_pages = nullptr;
int32_t running_cpu = -1;

uint16_t pack_sr(const CpuContext& c) {
    // Only ipl is masked, so the flag bytes must hold exactly 0 or 1. With s = 1, ipl = 7 and z =
    // 1 alone the result is 0x2704.
    return static_cast<uint16_t>(c.t << 15 | c.s << 13 | (c.ipl & 7) << 8 | c.x << 4 | c.n << 3 |
                                 c.z << 2 | c.v << 1 | c.c);
}

void set_sr(uint16_t value) {
    CpuContext& c = active_context;
    const uint8_t s = (value >> 13) & 1;
    // The stack pointers are exchanged only when S really changes; otherwise a[7] would stop being
    // the active one.
    if (s != c.s) {
        const uint32_t sp = c.a[7];
        c.a[7] = c.inactive_sp;
        c.inactive_sp = sp;
        c.s = s;
    }
    c.t = (value >> 15) & 1;
    c.ipl = (value >> 8) & 7;
    c.x = (value >> 4) & 1;
    c.n = (value >> 3) & 1;
    c.z = (value >> 2) & 1;
    c.v = (value >> 1) & 1;
    c.c = value & 1;
}

namespace {

// Exception frames and vectors go through the running CPU's tables; outside a dispatch (no
// tables yet) straight to the bus.
void push_word(uint32_t address, uint16_t value) {
    if (active_write_pages) page_write16(active_write_pages, address, value);
    else guest_write16(address & GUEST_ADDRESS_MASK & ~1u, value);
}

uint16_t fetch_word(uint32_t address) {
    if (active_read_pages) return page_read16(active_read_pages, address);
    return guest_read16(address & GUEST_ADDRESS_MASK & ~1u);
}

uint32_t fetch_long(uint32_t address) {
    const uint32_t high = fetch_word(address);
    return high << 16 | fetch_word(address + 2);
}

// Exception frame, from the lowest address: SR, pc high word, pc low word.
void push_frame(uint32_t pc, uint16_t sr) {
    CpuContext& c = active_context;
    // With a[7] at 0x1000, the pc goes to 0xFFC and 0xFFE and SR to 0xFFA, where a[7] ends.
    push_word(c.a[7] - 4, static_cast<uint16_t>(pc >> 16));
    push_word(c.a[7] - 2, static_cast<uint16_t>(pc));
    c.a[7] -= 6;
    push_word(c.a[7], sr);
}

}  // namespace

uint32_t take_trap(uint32_t vector, uint32_t return_pc) {
    CpuContext& c = active_context;
    // Packed before S and T change, so the frame records the interrupted mode. The interrupt mask
    // is left as it was.
    const uint16_t old_sr = pack_sr(c);
    if (c.s == 0) {
        const uint32_t sp = c.a[7];
        c.a[7] = c.inactive_sp;
        c.inactive_sp = sp;
        c.s = 1;
    }
    c.t = 0;
    push_frame(return_pc, old_sr);
    const uint32_t pc = fetch_long((vector * 4) & 0x1FFFFC);
    c.pc = pc;
    c.cycles += TRAP_CYCLES;
    return pc;
}

void accept_interrupt(Machine& machine, CpuSlot& slot) {
    CpuContext& c = active_context;
    const uint32_t level = slot.irq;
    // The level must be above the mask: level 4 is taken at ipl 3 but not at ipl 4. A refused
    // request stays in slot.irq for a later call.
    if (level == 0 || c.ipl >= level) return;
    machine.irq_counts[machine.active_cpu][level & 7] += 1;
    const uint16_t old_sr = pack_sr(c);
    c.stopped = 0;
    // 0x58FF clears T, S and the old mask; the new level and S are then set, so 0x8004 at level 5
    // becomes 0x2504. This must precede push_frame, because set_sr is what selects the supervisor
    // stack.
    set_sr(static_cast<uint16_t>((old_sr & 0x58FF) | level << 8 | 0x2000));
    push_frame(c.pc, old_sr);
    // Level 1 uses vector 25, at address 0x64.
    const uint32_t vector = fetch_long((24 + level) * 4);
    c.cycles += INTERRUPT_CYCLES;
    c.pc = vector;
    slot.irq = 0;
    // The saved copy must match the live registers after the entry; the slot keeps its own
    // deadline.
    copy_context_without_deadline(slot.context, c);
}

void routine_entry_fatal(uint32_t pc) {
    std::fprintf(stderr, "fatal: recompiled routine entered at $%06X, which it does not contain\n", pc);
    std::fflush(stderr);
    std::abort();
}

// The bus needs a board; outside a run there is none, and nothing answers.
uint8_t guest_read8(uint32_t address) {
    if (!current_machine) return 0xFF;
    return bus_read8(*current_machine, running_cpu, address);
}

uint16_t guest_read16(uint32_t address) {
    if (!current_machine) return 0xFFFF;
    return bus_read16(*current_machine, running_cpu, address);
}

void guest_write8(uint32_t address, uint8_t value) {
    if (current_machine) bus_write8(*current_machine, running_cpu, address, value);
}

void guest_write16(uint32_t address, uint16_t value) {
    if (current_machine) bus_write16(*current_machine, running_cpu, address, value);
}

}  // namespace vornak
