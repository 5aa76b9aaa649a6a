// Placeholder entry points so that dependants link; the interpreter follows.
#include "core68k.h"

namespace {
uint32_t regs[21];
bool stopped = false;
}

void core68k_init() {}
void core68k_select_model(int) {}
void core68k_set_register(Core68kRegister reg, uint32_t value) { regs[reg] = value; }
uint32_t core68k_get_register(Core68kRegister reg) { return regs[reg]; }
void core68k_set_irq_level(int) {}
int core68k_execute(int) { return 4; }
bool core68k_is_stopped() { return stopped; }
void core68k_set_stopped() { stopped = true; }
void core68k_clear_stopped() { stopped = false; }
