// The sound CPU's memory map and ports.
#include <gtest/gtest.h>

#include <cstring>

#include "audio_test_util.h"

namespace vornak::test {
namespace {

TEST(Z80Bus, MemoryMap) {
    std::vector<uint8_t> image(0x10000, 0);
    image[0x0000] = 0x11;
    image[0xEFFF] = 0x5A;
    image[0xF000] = 0x77;  // hidden behind the PCM window
    Board b(image);
    b->voices[0].left_volume = 0x33;
    b->sound_ram[0] = 0xA0;
    b->sound_ram[0x7FF] = 0xA7;

    EXPECT_EQ(b->z80_read(0x0000), 0x11);
    EXPECT_EQ(b->z80_read(0xEFFF), 0x5A);
    EXPECT_EQ(b->z80_read(0xF000), 0x00);  // voice 0, bank 0, register 0 (raw byte)
    EXPECT_EQ(b->z80_read(0xF002), 0x33);
    EXPECT_EQ(b->z80_read(0xF800), 0xA0);
    EXPECT_EQ(b->z80_read(0xFFFF), 0xA7);
}

TEST(Z80Bus, WindowRepeatsEvery256Bytes) {
    Board b;
    b->z80_write(0xF102, 0x44);  // voice 0 left volume through the second mirror
    EXPECT_EQ(b->voices[0].left_volume, 0x44);
    EXPECT_EQ(b->z80_read(0xF702), 0x44);
}

TEST(Z80Bus, WritesBelowWindowAreIgnored) {
    std::vector<uint8_t> image(0x10000, 0x3C);
    Board b(image);
    b->z80_write(0x1234, 0x99);
    b->z80_write(0xEFFF, 0x99);
    EXPECT_EQ(b->z80_read(0x1234), 0x3C);
    EXPECT_EQ(b->z80_read(0xEFFF), 0x3C);
    b->z80_write(0xF805, 0x99);
    EXPECT_EQ(b->sound_ram[5], 0x99);
}

TEST(Z80Bus, ShortOrMissingImageReadsFF) {
    Board none;
    EXPECT_EQ(none->z80_read(0x0000), 0xFF);
    Board short_image(std::vector<uint8_t>(0x100, 0x12));
    EXPECT_EQ(short_image->z80_read(0x00FF), 0x12);
    EXPECT_EQ(short_image->z80_read(0x0100), 0xFF);
}

// The CPU reads plain memory through pages in place and the rest through the map: what it sees
// at every address is what the map gives, for an image ending inside a page and for a full one.
TEST(Z80Bus, CpuAccessesSeeTheMap) {
    std::vector<uint8_t> short_image(0x1300, 0x12);
    short_image.resize(0x1234);  // the bytes past the end stay in the buffer: a read there must not see them
    std::vector<uint8_t> full_image(0x10000);
    for (size_t i = 0; i < full_image.size(); ++i) full_image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    for (const std::vector<uint8_t>* image : {&short_image, &full_image}) {
        SCOPED_TRACE(image->size());
        Board b(*image), twin(*image);
        b->voices[1].left_volume = twin->voices[1].left_volume = 0x5E;
        for (int i = 0; i < 2048; ++i) b->sound_ram[i] = twin->sound_ram[i] = static_cast<uint8_t>(i ^ 0xA5);
        for (uint32_t a = 0; a <= 0xFFFF; ++a) {
            ASSERT_EQ(z80core_read(b->z80_state, uint16_t(a)), b->z80_read(uint16_t(a))) << std::hex << a;
        }
        // Writes: the CPU's on one board, the map's on its twin, over ROM, the PCM window and RAM.
        for (uint32_t a = 0; a <= 0xFFFF; a += 0x3F) {
            const auto value = static_cast<uint8_t>(a >> 3);
            z80core_write(b->z80_state, uint16_t(a), value);
            twin->z80_write(uint16_t(a), value);
        }
        EXPECT_EQ(b.z80, *image);
        EXPECT_EQ(std::memcmp(b->sound_ram, twin->sound_ram, sizeof b->sound_ram), 0);
        EXPECT_EQ(std::memcmp(b->pcm_regs, twin->pcm_regs, sizeof b->pcm_regs), 0);
        for (int v = 0; v < PCM_VOICES; ++v) {
            EXPECT_EQ(b->voices[v].address, twin->voices[v].address) << v;
            EXPECT_EQ(b->voices[v].left_volume, twin->voices[v].left_volume) << v;
            EXPECT_EQ(b->voices[v].control, twin->voices[v].control) << v;
        }
    }
}

TEST(Z80Bus, Ports) {
    Board b;
    b->latch = 0x5C;
    struct Case {
        uint16_t port;
        uint8_t expected;
    };
    const uint8_t status = b->opm.read(1);
    EXPECT_EQ(status & 0x80, 0);  // never busy
    const Case cases[] = {{0x0001, status}, {0x0000, 0xFF}, {0x0040, 0x5C}, {0x0080, 0x5C},
                          {0x00C0, 0x5C}, {0x1240, 0x5C}, {0x0041, 0xFF}, {0x0002, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(b->z80_port_read(c.port), c.expected);
    }
}

TEST(Z80Bus, PortWritesReachOnlyTheOpm) {
    Board b;
    b->z80_port_write(0x0100, 0x28);  // low byte 0: select
    b->z80_port_write(0x0001, 0x4A);
    EXPECT_EQ(b->opm_kc[0], 0x4A);
    b->z80_port_write(0x0002, 0x30);  // ignored entirely
    b->z80_port_write(0x0001, 0x11);
    EXPECT_EQ(b->opm_kc[0], 0x11);  // still register 0x28
    EXPECT_EQ(b->opm_regs[0x28], 0x11);
}

}  // namespace
}  // namespace vornak::test
