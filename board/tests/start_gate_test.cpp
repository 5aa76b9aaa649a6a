// The start gate: the swallowed first press, arming on release, and the bus write filter.
#include <gtest/gtest.h>

#include <vector>

#include "bus_fixture.h"

namespace vornak::test {
namespace {

// Checks the two places where a start press can be held back: gate_start_button, which handles the
// button itself, and the bus filter, which clears bit 3 when the main CPU writes this address.
// Both depend on the machine's start_gate and armed fields and on a mode word in shared RAM, where
// values below 8 mean no race is running. The button path also needs credits, and it uses pending
// to remember a swallowed press until the release sets armed.
constexpr uint32_t START_FLAGS = 0x0CEFF0;

class StartGate : public BusFixture {
protected:
    // The high byte goes first, as the 68000 stores words. With mode 0x0100, reading the bytes in
    // the wrong order would give 1 and wrongly close the gate.
    void set_mode(uint16_t mode) {
        m().shared_ram[0xE09C] = static_cast<uint8_t>(mode >> 8);
        m().shared_ram[0xE09D] = static_cast<uint8_t>(mode);
    }
    void set_credits(uint8_t credits) { m().shared_ram[0xE852] = credits; }
};

// One call with the button state, then the expected return value and the gate's fields after that
// call.
struct Step {
    bool pressed;
    bool reaches_game;
    uint8_t pending, armed;
};

struct GateCase {
    const char* name;
    uint8_t gate;
    uint16_t mode;
    uint8_t credits;
    std::vector<Step> steps;
};

TEST_F(StartGate, PressSequences) {
    const GateCase cases[] = {
        {"gate off passes every press", 0, 3, 1,
         {{true, true, 0, 0}, {false, false, 0, 0}, {true, true, 0, 0}}},
        {"first press swallowed, release arms", 1, 3, 1,
         {{true, false, 1, 0}, {true, false, 1, 0}, {false, false, 0, 1}, {true, true, 0, 1},
          {false, false, 0, 1}, {true, true, 0, 1}}},
        {"mode 7 is still outside a race", 1, 7, 1, {{true, false, 1, 0}}},
        {"in a race the gate stays open", 1, 8, 1, {{true, true, 0, 0}, {false, false, 0, 0}}},
        {"mode word is big-endian", 1, 0x0100, 1, {{true, true, 0, 0}}},
        {"no credits, nothing to hold back", 1, 3, 0, {{true, true, 0, 0}, {false, false, 0, 0}}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        m().start_gate = c.gate;
        // The cases share one machine, so the state left by the previous sequence has to be
        // cleared.
        m().armed = 0;
        m().pending = 0;
        m().start_seen = 0;
        set_mode(c.mode);
        set_credits(c.credits);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            EXPECT_EQ(gate_start_button(m(), s.pressed), s.reaches_game);
            EXPECT_EQ(m().pending, s.pending);
            EXPECT_EQ(m().armed, s.armed);
        }
        // start_seen records that the button was pressed, even when the gate swallowed the press.
        EXPECT_EQ(m().start_seen, c.steps.front().pressed ? 1 : 0);
    }
}

// The mode matters only when a press begins. Once pending is set, the press stays swallowed until
// release, so holding the button into mode 9 does not start anything.
TEST_F(StartGate, HeldPressStaysSwallowedWhenTheRaceStarts) {
    m().start_gate = 1;
    set_mode(3);
    set_credits(1);
    EXPECT_FALSE(gate_start_button(m(), true));
    set_mode(9);
    EXPECT_FALSE(gate_start_button(m(), true));
    EXPECT_FALSE(gate_start_button(m(), false));
    EXPECT_EQ(m().armed, 1);
}

// With the gate off, the release clears pending but does not arm, unlike a release with the gate
// on.
TEST_F(StartGate, SwitchingTheGateOffDropsAPendingPress) {
    m().start_gate = 1;
    set_mode(3);
    set_credits(1);
    EXPECT_FALSE(gate_start_button(m(), true));
    m().start_gate = 0;
    EXPECT_FALSE(gate_start_button(m(), false));
    EXPECT_EQ(m().pending, 0);
    EXPECT_EQ(m().armed, 0);
}

struct FilterCase {
    const char* name;
    uint8_t gate, armed;
    uint16_t mode;
    int32_t cpu;
    uint32_t address;
    uint8_t value, stored;
};

// The filter touches one bit of one address, and only for main CPU writes: 0xFF is stored as 0xF7,
// while the same write from a sub CPU or to the next byte is stored unchanged.
TEST_F(StartGate, BusFilterClearsTheStartBitUntilArmed) {
    const FilterCase cases[] = {
        {"filtered", 1, 0, 3, CPU_MAIN, START_FLAGS, 0x08, 0x00},
        {"only bit 3 cleared", 1, 0, 7, CPU_MAIN, START_FLAGS, 0xFF, 0xF7},
        {"no start bit", 1, 0, 3, CPU_MAIN, START_FLAGS, 0x07, 0x07},
        {"armed", 1, 1, 3, CPU_MAIN, START_FLAGS, 0x08, 0x08},
        {"in a race", 1, 0, 8, CPU_MAIN, START_FLAGS, 0x08, 0x08},
        {"gate off", 0, 0, 3, CPU_MAIN, START_FLAGS, 0x08, 0x08},
        {"sub x write", 1, 0, 3, CPU_SUBX, START_FLAGS, 0x08, 0x08},
        {"sub y write", 1, 0, 3, CPU_SUBY, START_FLAGS, 0x08, 0x08},
        {"neighbouring byte", 1, 0, 3, CPU_MAIN, START_FLAGS + 1, 0x08, 0x08},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        m().start_gate = c.gate;
        m().armed = c.armed;
        set_mode(c.mode);
        write8(c.cpu, c.address, c.value);
        // The low 16 bits of the bus address are the offset into shared RAM, so 0x0CEFF0 is byte
        // 0xEFF0.
        EXPECT_EQ(m().shared_ram[c.address & 0xFFFF], c.stored);
    }
}

// A word write covers both START_FLAGS and the byte after it. The high byte loses bit 3 and
// becomes 0x00, while the low byte keeps its 0x08.
TEST_F(StartGate, WordWriteFiltersItsHighByte) {
    m().start_gate = 1;
    set_mode(0);
    write16(CPU_MAIN, START_FLAGS, 0x0808);
    EXPECT_EQ(m().shared_ram[0xEFF0], 0x00);
    EXPECT_EQ(m().shared_ram[0xEFF1], 0x08);
}

}  // namespace
}  // namespace vornak::test
