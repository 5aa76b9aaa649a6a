// Guest 68000 CPU context, page tables and the runtime entries that translated routines
// and the interpreter bridge share.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vornak {

struct Machine;

constexpr int CPU_MAIN = 0;
constexpr int CPU_SUBX = 1;
constexpr int CPU_SUBY = 2;
constexpr int CPU_COUNT = 3;

constexpr uint32_t GUEST_ADDRESS_MASK = 0x1FFFFF;
constexpr int64_t TRAP_CYCLES = 34;
constexpr int64_t INTERRUPT_CYCLES = 44;

// Live register context. Translated code relies on the layout: the eight flag bytes follow
// `pc` in this order, so that N, Z, V and C can be set with one 32-bit store starting at `n`
// and V and C cleared with one 16-bit store starting at `v`.
struct CpuContext {
    uint32_t d[8];
    uint32_t a[8];          // a[7] is always the active stack pointer
    uint32_t inactive_sp;   // USP while s = 1, SSP while s = 0
    uint32_t pc;
    uint8_t x, n, z, v, c, s, t, ipl;
    uint8_t stopped;
    uint8_t trace_owed;     // an interpreted traced instruction finished; its trace exception is next
    int64_t cycles;
    int64_t deadline;
};

static_assert(std::endian::native == std::endian::little, "flag stores assume a little-endian host");
static_assert(offsetof(CpuContext, d) == 0);
static_assert(offsetof(CpuContext, a) == 32);
static_assert(offsetof(CpuContext, inactive_sp) == 64);
static_assert(offsetof(CpuContext, pc) == 68);
static_assert(offsetof(CpuContext, x) == 72);
static_assert(offsetof(CpuContext, n) == 73);
static_assert(offsetof(CpuContext, z) == 74);
static_assert(offsetof(CpuContext, v) == 75);
static_assert(offsetof(CpuContext, c) == 76);
static_assert(offsetof(CpuContext, s) == 77);
static_assert(offsetof(CpuContext, t) == 78);
static_assert(offsetof(CpuContext, ipl) == 79);
static_assert(offsetof(CpuContext, stopped) == 80);
static_assert(offsetof(CpuContext, trace_owed) == 81);
static_assert(offsetof(CpuContext, cycles) == 88);
static_assert(offsetof(CpuContext, deadline) == 96);
static_assert(sizeof(CpuContext) == offsetof(CpuContext, deadline) + sizeof(int64_t));

// One host pointer per 64 KB guest page; null: use the slow path. Guest addresses have 21
// bits, so only the first GUEST_PAGES entries are used, indexed (address >> 16) &
// (GUEST_PAGES - 1); the table keeps the 256 entries of a 24-bit bus that the routine
// contract fixes.
constexpr int GUEST_PAGES = (GUEST_ADDRESS_MASK >> 16) + 1;
constexpr int PAGE_TABLE_ENTRIES = 256;
struct PageTable {
    uint8_t* page[PAGE_TABLE_ENTRIES];  // entries GUEST_PAGES and up stay null
};

struct CpuSlot {
    CpuContext context;     // saved registers while the CPU is not running
    PageTable read_pages;
    PageTable write_pages;
    uint8_t reset;          // 1 = held in reset, skipped by the scheduler
    uint8_t irq;            // pending interrupt level, 0 = none
};

// Process-wide emulation state (main thread only).
extern Machine* current_machine;
extern CpuContext active_context;
extern PageTable* active_read_pages;
extern PageTable* active_write_pages;
extern int32_t running_cpu;

uint16_t pack_sr(const CpuContext& context);
void set_sr(uint16_t value);
uint32_t take_trap(uint32_t vector, uint32_t return_pc);
void accept_interrupt(Machine& machine, CpuSlot& slot);
[[noreturn]] void routine_entry_fatal(uint32_t pc);

// Slow paths: the running CPU's bus.
uint8_t guest_read8(uint32_t address);
uint16_t guest_read16(uint32_t address);
void guest_write8(uint32_t address, uint8_t value);
void guest_write16(uint32_t address, uint16_t value);

// The fast path of every guest access: the host page that a page table maps at the address,
// else the slow path. The runtime and the generated code's support functions share these.
// Internal linkage: every unit keeps its own copy, as the support functions are private to
// each generated unit (a test build sends one unit's slow paths elsewhere).
static inline uint8_t* guest_page(const PageTable* table, uint32_t address) {
    return table->page[(address >> 16) & (GUEST_PAGES - 1)];
}

static inline uint8_t page_read8(const PageTable* table, uint32_t address) {
    const uint8_t* page = guest_page(table, address);
    return page ? page[address & 0xFFFF] : guest_read8(address & GUEST_ADDRESS_MASK);
}

static inline uint16_t page_read16(const PageTable* table, uint32_t address) {
    const uint8_t* page = guest_page(table, address);
    if (page) return static_cast<uint16_t>(page[address & 0xFFFE] << 8 | page[(address & 0xFFFE) + 1]);
    return guest_read16(address & GUEST_ADDRESS_MASK & ~1u);
}

static inline void page_write8(const PageTable* table, uint32_t address, uint8_t value) {
    uint8_t* page = guest_page(table, address);
    if (page) page[address & 0xFFFF] = value;
    else guest_write8(address & GUEST_ADDRESS_MASK, value);
}

static inline void page_write16(const PageTable* table, uint32_t address, uint16_t value) {
    uint8_t* page = guest_page(table, address);
    if (page) {
        page[address & 0xFFFE] = static_cast<uint8_t>(value >> 8);
        page[(address & 0xFFFE) + 1] = static_cast<uint8_t>(value);
    } else {
        guest_write16(address & GUEST_ADDRESS_MASK & ~1u, value);
    }
}

// Context copies run after every dispatch. They copy in the pieces in which the context is
// written (the registers and flags, the two state bytes, the clocks), so that each read of a
// just-written field is served from the store that wrote it.
inline void copy_context_without_deadline(CpuContext& to, const CpuContext& from) {
    std::memcpy(&to, &from, offsetof(CpuContext, stopped));
    to.stopped = from.stopped;
    to.trace_owed = from.trace_owed;
    to.cycles = from.cycles;
}

inline void copy_context(CpuContext& to, const CpuContext& from) {
    copy_context_without_deadline(to, from);
    // Keeps the compiler from reading the clocks and the deadline as one 16-byte piece: they
    // are written one at a time.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    to.deadline = from.deadline;
}

}  // namespace vornak
