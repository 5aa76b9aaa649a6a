// What a device on the bus slow path sees of translated writes: the bus-order program of
// tests/fixtures/diff68k, translated with its slow-path writes sent to the observer below
// (tools/CMakeLists.txt renames the two entries for that unit), which logs every write with
// the clock count at that moment before it passes the write on to the bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lockstep.h"

extern const vornak::TranslatedEntry translated_observed_bus_order_table[];
extern const uint64_t translated_observed_bus_order_count;

namespace vornak {

struct ObservedWrite {
    uint32_t address;
    uint32_t value;
    int64_t cycles;  // the CPU's clock count when the write reached the bus
};

std::vector<ObservedWrite> observed_writes;

// The observed unit's guest_write16 and guest_write8.
void observed_guest_write16(uint32_t address, uint16_t value);
void observed_guest_write8(uint32_t address, uint8_t value);

void observed_guest_write16(uint32_t address, uint16_t value) {
    observed_writes.push_back({address, value, active_context.cycles});
    guest_write16(address, value);
}

void observed_guest_write8(uint32_t address, uint8_t value) {
    observed_writes.push_back({address, value, active_context.cycles});
    guest_write8(address, value);
}

namespace {

TEST(BusObserver, EachWriteSeesItsInstructionChargedAndALongGoesHighWordFirst) {
    const std::string image = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/diff68k/bus_order.bin";
    auto m = boot_image(image, translated_observed_bus_order_table, translated_observed_bus_order_count, true, true);
    ASSERT_TRUE(m);
    const int64_t start = m->cpus[0].context.cycles;
    observed_writes.clear();
    current_machine = m.get();
    run_cpu(*m, 0, start + 100000);
    current_machine = nullptr;

    // MOVE.W #imm,(xxx).L charges 20, MOVE.L #imm,Dn 12 and MOVE.L Dn,(xxx).L 20, each before
    // its first write; the long's two halves both see the whole charge.
    const ObservedWrite expected[] = {
        {0x084000, 0x0001, 20},
        {0x084002, 0x0000, 40},
        {0x084004, 0x0002, 60},
        {0x08401E, 0x1234, 92},
        {0x084020, 0x0004, 92},
    };
    ASSERT_EQ(observed_writes.size(), std::size(expected));
    for (size_t n = 0; n < std::size(expected); ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        EXPECT_EQ(observed_writes[n].address, expected[n].address);
        EXPECT_EQ(observed_writes[n].value, expected[n].value);
        EXPECT_EQ(observed_writes[n].cycles - start, expected[n].cycles);
    }
    EXPECT_EQ(m->fallback_instructions, 0u);
    const uint8_t* result = m->main_ram;
    EXPECT_EQ(uint32_t(result[0] << 24 | result[1] << 16 | result[2] << 8 | result[3]), 0x00008000u);
}

}  // namespace
}  // namespace vornak
