// 68000 interpreter kit: one current CPU, stepped by instruction budgets.
// Every memory access goes through the interp_* callbacks, which the program defines.
//
// core68k_execute runs whole instructions until the clocks used reach the budget (a budget of
// 1 or less runs exactly one) and returns the clocks, exception processing included. Word and
// long accesses drop bit 0 of the address; no address errors are raised. Interrupts use the
// autovectors: a level above the SR mask is taken at the next instruction boundary, level 7
// once each time the level rises to it. A trace exception is taken at the boundary after the
// traced instruction, so it starts the next core68k_execute call; setting the PC to a
// different value, or selecting the model, drops a trace still owed; the owed trace is part of
// the register block, so a program that switches the kit between several CPUs keeps it with
// its CPU. A stopped CPU idles in
// 4-clock steps until the budget is spent or an interrupt is taken.
#pragma once

#include <cstdint>

enum Core68kRegister : int {
    CORE68K_D0 = 0, CORE68K_D1 = 1, CORE68K_D2 = 2, CORE68K_D3 = 3,
    CORE68K_D4 = 4, CORE68K_D5 = 5, CORE68K_D6 = 6, CORE68K_D7 = 7,
    CORE68K_A0 = 8, CORE68K_A1 = 9, CORE68K_A2 = 10, CORE68K_A3 = 11,
    CORE68K_A4 = 12, CORE68K_A5 = 13, CORE68K_A6 = 14, CORE68K_A7 = 15,
    CORE68K_PC = 16,
    CORE68K_SR = 17,
    CORE68K_USP = 19,
    CORE68K_ISP = 20,
};

// The registers of the kit's current CPU as one block (core68k_registers), for a program that
// runs several CPUs on the kit and keeps their registers itself: it writes the block before
// core68k_execute and reads it after. core68k_execute takes the block as it stands. Every flag
// byte is 0 or 1; mask is the interrupt mask 0-7.
struct Core68kRegisters {
    uint32_t r[16];        // D0-D7 then A0-A7; r[15] is the active stack pointer
    uint32_t other_sp;     // the inactive stack pointer: USP while s = 1, ISP while s = 0
    uint32_t pc;           // next instruction-stream address
    uint8_t x, n, z, v, c; // condition codes
    uint8_t s, t, mask;    // supervisor bit, trace bit, interrupt mask
    uint8_t stopped;       // STOP state
    uint8_t trace_owed;    // a traced instruction finished; its trace exception comes next
};

void     core68k_init();                       // builds the tables; idempotent
void     core68k_select_model(int model);      // 1 = 68000
void     core68k_set_register(Core68kRegister reg, uint32_t value);
uint32_t core68k_get_register(Core68kRegister reg);
void     core68k_set_irq_level(int level);
int      core68k_execute(int budget);          // budget 1: exactly one instruction; returns clocks used
bool     core68k_is_stopped();
void     core68k_set_stopped();
void     core68k_clear_stopped();
Core68kRegisters& core68k_registers();        // the interrupt pins are not part of it

// Defined by the program (the board's bridge, or a test), called by the kit for every access.
uint8_t  interp_read8(uint32_t address);
uint8_t  interp_read_pcrel8(uint32_t address);
uint16_t interp_read16(uint32_t address);
uint16_t interp_read_imm16(uint32_t address);
uint16_t interp_read_pcrel16(uint32_t address);
uint32_t interp_read32(uint32_t address);
uint32_t interp_read_imm32(uint32_t address);
uint32_t interp_read_pcrel32(uint32_t address);
void     interp_write8(uint32_t address, uint32_t value);
void     interp_write16(uint32_t address, uint32_t value);
void     interp_write32(uint32_t address, uint32_t value);
