// The main CPU's I/O controller, its port E side effects and the serial ADC.
#include <gtest/gtest.h>

#include "bus_fixture.h"

namespace vornak::test {
namespace {

// Drives the main CPU's I/O registers and serial ADC through bus reads and writes, then checks the
// machine fields behind them. The set-up gives the port inputs and output latches distinct values,
// so a read from the wrong source is caught. Port E joins the two halves: its latch steers the
// display and the sub CPU reset lines, and its low bits choose the ADC channel. An ADC write loads
// a shift register, which later reads empty bit by bit.
constexpr uint32_t IO = 0x100000;
constexpr uint32_t ADC = 0x100040;
constexpr uint32_t PORT_E = IO + 2 * 4;

class IoController : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        m().wheel = 0x11;
        // Port B must return just the low byte, 0x22; the 0xAB would show up if the wrong half
        // were read.
        m().general = 0xAB22;
        m().port_c_input = 0x33;
        m().swb = 0x66;
        m().swa = 0x77;
        // Latches get 0xA0 to 0xA7, which match no input value in the port table. Storing them
        // directly, not over the bus, keeps port E's side effects from running.
        for (uint8_t i = 0; i < 8; ++i) m().io_port_out[i] = static_cast<uint8_t>(0xA0 + i);
    }

    // Eight ADC reads starting at `offset`, most significant bit first.
    uint8_t serial_value(uint32_t offset) {
        uint8_t value = 0;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            // Offsets wrap within the eight ADC addresses: a start of 6 reads offsets 6, 7, then 0
            // to 5. Each read also shifts the register, so a loaded value can be collected just
            // once.
            const uint8_t read = read8(CPU_MAIN, ADC + (offset + bit) % 8);
            EXPECT_TRUE(read == 0x80 || read == 0x00) << int(read);
            value = static_cast<uint8_t>(value << 1 | read >> 7);
        }
        return value;
    }
};

struct PortCase {
    uint32_t reg;
    uint8_t input;
};

// Ports A-H read as inputs while their direction bit is clear.
const PortCase PORT_CASES[] = {
    {0, 0x11}, {1, 0x22}, {2, 0x33}, {3, 0x00}, {4, 0x80}, {5, 0x66}, {6, 0x77}, {7, 0x00},
};

TEST_F(IoController, DirectionBitChoosesInputOrOutputLatch) {
    for (const PortCase& c : PORT_CASES) {
        SCOPED_TRACE(c.reg);
        const uint32_t address = IO + 2 * c.reg;
        m().io_direction = 0x00;
        EXPECT_EQ(read8(CPU_MAIN, address), c.input);
        EXPECT_EQ(read8(CPU_MAIN, address + 1), c.input);  // both bytes of a word, one register
        m().io_direction = static_cast<uint8_t>(1u << c.reg);
        EXPECT_EQ(read8(CPU_MAIN, address), 0xA0 + c.reg);
        // Every bit but this port's is set, which shows that the other ports' directions have no
        // influence.
        m().io_direction = static_cast<uint8_t>(~(1u << c.reg));
        EXPECT_EQ(read8(CPU_MAIN, address), c.input);
    }
}

struct RegisterCase {
    uint32_t address;
    uint8_t value;
};

TEST_F(IoController, IdentificationAndDirectionRegisters) {
    m().io_direction = 0x5D;
    const RegisterCase cases[] = {
        {0x100010, 'K'}, {0x100011, 'K'}, {0x100012, 'O'}, {0x100014, 'L'}, {0x100016, 'T'},
        {0x100017, 'T'}, {0x100018, 0xFF}, {0x10001C, 0xFF}, {0x10001D, 0xFF}, {0x10001A, 0x5D},
        {0x10001B, 0x5D}, {0x10001E, 0x5D}, {0x10001F, 0x5D},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(read8(CPU_MAIN, c.address), c.value);
    }
    EXPECT_EQ(read16(CPU_MAIN, 0x100010), 0x4B4B);
}

TEST_F(IoController, WritesLatchOutputsWhateverTheDirection) {
    m().io_direction = 0x00;
    write8(CPU_MAIN, IO + 1, 0x3C);  // port A, odd byte
    EXPECT_EQ(m().io_port_out[0], 0x3C);
    EXPECT_EQ(read8(CPU_MAIN, IO), 0x11);  // still reads the wheel

    write16(CPU_MAIN, IO + 2 * 6, 0x1234);  // high byte, then low byte, into port G
    EXPECT_EQ(m().io_port_out[6], 0x34);

    write8(CPU_MAIN, 0x10001B, 0x41);
    EXPECT_EQ(m().io_direction, 0x41);
    write8(CPU_MAIN, 0x10001E, 0x42);
    EXPECT_EQ(m().io_direction, 0x42);

    // Identification and unused registers take nothing.
    write8(CPU_MAIN, 0x100010, 0x00);
    write8(CPU_MAIN, 0x100018, 0x00);
    write8(CPU_MAIN, 0x10001C, 0x00);
    EXPECT_EQ(read8(CPU_MAIN, 0x100010), 'K');
    EXPECT_EQ(m().io_direction, 0x42);
    for (uint8_t i = 1; i < 8; ++i) {
        if (i != 6) {
            EXPECT_EQ(m().io_port_out[i], 0xA0 + i);
        }
    }
}

// Bit 7 is the display, bit 3 holds sub X and bit 2 holds sub Y, so 0x8C sets all three; a set bit
// means held.
TEST_F(IoController, PortEDrivesDisplayAndSubCpuResetLines) {
    write8(CPU_MAIN, PORT_E, 0x8C);
    EXPECT_EQ(m().display, 1);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 1);
    EXPECT_EQ(m().cpus[CPU_SUBY].reset, 1);

    // Spoils both program counters while the CPUs are held, so that the release has to reload them
    // from the reset vectors.
    m().cpus[CPU_SUBX].context.pc = 0x1234;
    m().cpus[CPU_SUBY].context.pc = 0x1234;
    write8(CPU_MAIN, PORT_E, 0x00);
    EXPECT_EQ(m().display, 0);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 0);
    EXPECT_EQ(m().cpus[CPU_SUBY].reset, 0);
    EXPECT_EQ(m().cpus[CPU_SUBX].context.pc, SUBX_RESET_PC);
    EXPECT_EQ(m().cpus[CPU_SUBY].context.pc, SUBY_RESET_PC);

    write8(CPU_MAIN, PORT_E, 0x08);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 1);
    EXPECT_EQ(m().cpus[CPU_SUBY].reset, 0);
    write8(CPU_MAIN, PORT_E, 0x84);
    EXPECT_EQ(m().display, 1);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 0);
    EXPECT_EQ(m().cpus[CPU_SUBY].reset, 1);

    // The lines follow writes even while port E reads as an input.
    EXPECT_EQ(read8(CPU_MAIN, PORT_E), 0x80);
}

TEST_F(IoController, PortEWordWriteActsTwice) {
    // Sub X starts out running, and releasing a running CPU would leave this value alone. The
    // reload therefore shows that the high byte 0x8C really held it before the low byte 0x04 let
    // it go.
    m().cpus[CPU_SUBX].context.pc = 0x1234;
    write16(CPU_MAIN, PORT_E, 0x8C04);  // hold both, then release sub X only
    EXPECT_EQ(m().io_port_out[4], 0x04);
    EXPECT_EQ(m().display, 0);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 0);
    EXPECT_EQ(m().cpus[CPU_SUBX].context.pc, SUBX_RESET_PC);
    EXPECT_EQ(m().cpus[CPU_SUBY].reset, 1);
}

TEST_F(IoController, OtherCpusHaveNoIoController) {
    EXPECT_EQ(read8(CPU_SUBX, 0x100010), 0xFF);
    EXPECT_EQ(read8(CPU_SUBY, 0x100010), 0xFF);
    write8(CPU_SUBX, PORT_E, 0x8C);
    write8(CPU_SUBY, PORT_E, 0x8C);
    EXPECT_EQ(m().io_port_out[4], 0xA4);
    EXPECT_EQ(m().cpus[CPU_SUBX].reset, 0);
}

using Adc = IoController;

struct ChannelCase {
    uint8_t select;
    uint8_t expected;
};

TEST_F(Adc, EightReadsShiftOutTheChosenChannel) {
    m().brake = 0x5A;
    m().gas = 0xC3;
    m().wheel = 0x3C;
    // Select 3 has no input and gives the midpoint 0x80. Select 0xFE shows that the upper bits are
    // ignored: its low two bits are 2, the wheel.
    const ChannelCase cases[] = {{0, 0x5A}, {1, 0xC3}, {2, 0x3C}, {3, 0x80}, {0xFE, 0x3C}};
    for (const ChannelCase& c : cases) {
        for (uint32_t start : {6u, 7u}) {
            SCOPED_TRACE(testing::Message() << "select " << int(c.select) << " offset " << start);
            // Set directly, because 0xFE sent over the bus would also hold both sub CPUs.
            m().io_port_out[4] = c.select;
            write8(CPU_MAIN, ADC + start, 0x00);
            EXPECT_EQ(serial_value(start), c.expected);
            EXPECT_EQ(read8(CPU_MAIN, ADC), 0x00);  // all bits shifted out
        }
    }
}

TEST_F(Adc, ChannelChosenThroughPortE) {
    m().gas = 0xB1;
    write8(CPU_MAIN, PORT_E, 0x01);
    write8(CPU_MAIN, ADC + 6, 0x00);
    EXPECT_EQ(serial_value(0), 0xB1);
}

TEST_F(Adc, LowOffsetsLoadTheMidpoint) {
    // Channel 0 would read back as 0xFF, so 0x80 can come only from the midpoint load.
    m().brake = 0xFF;
    m().io_port_out[4] = 0;
    for (uint32_t offset = 0; offset < 6; ++offset) {
        SCOPED_TRACE(offset);
        write8(CPU_MAIN, ADC + offset, 0xFF);
        EXPECT_EQ(serial_value(3), 0x80);
    }
}

TEST_F(Adc, WordReadShiftsTwice) {
    // 0xA0 has its top bit set: the first read gives 0x80 and leaves 0x40, the second gives 0x00
    // and leaves 0x80.
    m().adc_shift = 0xA0;
    EXPECT_EQ(read16(CPU_MAIN, ADC + 2), 0x8000);
    EXPECT_EQ(m().adc_shift, 0x80);
}

}  // namespace
}  // namespace vornak::test
