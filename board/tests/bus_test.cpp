// The three memory maps: RAMs, ROMs, the 0xFF answer, word splitting, sub Y's palette and
// rotation swap, the sound latch address and the diagnostic taps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus_fixture.h"

namespace vornak::test {
namespace {

using BusMap = BusFixture;

struct RamCase {
    const char* name;
    int32_t cpu;
    uint32_t address;
    // A function rather than a pointer, because the table is built once while every test gets a
    // new Machine.
    uint8_t* (*buffer)(Machine&);
    uint32_t offset;
};

uint8_t* shared(Machine& m) { return m.shared_ram; }
uint8_t* main_ram(Machine& m) { return m.main_ram; }
uint8_t* subx_ram(Machine& m) { return m.subx_ram; }
uint8_t* suby_ram(Machine& m) { return m.suby_ram; }
uint8_t* ysprite(Machine& m) { return m.ysprite_ram; }
uint8_t* bsprite(Machine& m) { return m.bsprite_ram; }
uint8_t* rotation(Machine& m) { return m.rotation_ram; }

// Most rows sit on the first or last byte of a region, where a wrong base or size shows. The row
// above 21 bits checks that high address bits are dropped: 0xFF1F0021 lands on 0x1F0021, work RAM
// offset 0x21.
const RamCase RAM_CASES[] = {
    {"main shared", CPU_MAIN, 0x0C1234, shared, 0x1234},
    {"main shared last", CPU_MAIN, 0x0CFFFF, shared, 0xFFFF},
    {"main work", CPU_MAIN, 0x1F0010, main_ram, 0x0010},
    {"main work last", CPU_MAIN, 0x1FFFFF, main_ram, 0xFFFF},
    {"main address above 21 bits", CPU_MAIN, 0xFF1F0021, main_ram, 0x0021},
    {"subx shared", CPU_SUBX, 0x0C0002, shared, 0x0002},
    {"subx ysprite", CPU_SUBX, 0x180123, ysprite, 0x0123},
    {"subx ysprite last", CPU_SUBX, 0x18FFFF, ysprite, 0xFFFF},
    {"subx work first", CPU_SUBX, 0x1F8000, subx_ram, 0x0000},
    {"subx work last", CPU_SUBX, 0x1FFFFF, subx_ram, 0x7FFF},
    {"suby shared", CPU_SUBY, 0x0C8001, shared, 0x8001},
    {"suby rotation", CPU_SUBY, 0x180000, rotation, 0x000},
    {"suby rotation last", CPU_SUBY, 0x1807FF, rotation, 0x7FF},
    {"suby bsprite", CPU_SUBY, 0x188abc, bsprite, 0xABC},
    {"suby bsprite last", CPU_SUBY, 0x188FFF, bsprite, 0xFFF},
    {"suby work", CPU_SUBY, 0x1F4321, suby_ram, 0x4321},
};

TEST_F(BusMap, RamsTakeBytesAndBigEndianWords) {
    for (const RamCase& c : RAM_CASES) {
        SCOPED_TRACE(c.name);
        uint8_t* buffer = c.buffer(m());
        write8(c.cpu, c.address, 0x5C);
        EXPECT_EQ(buffer[c.offset], 0x5C);
        EXPECT_EQ(read8(c.cpu, c.address), 0x5C);

        // For an odd case such as 0x0CFFFF the word goes to offsets 0xFFFE and 0xFFFF, not across
        // the end of the buffer. The word also overwrites the 0x5C from the byte check.
        const uint32_t even = c.offset & ~1u;
        write16(c.cpu, c.address, 0xA1B2);  // bit 0 of a word address is dropped
        EXPECT_EQ(buffer[even], 0xA1);
        EXPECT_EQ(buffer[even + 1], 0xB2);
        EXPECT_EQ(read16(c.cpu, c.address & ~1u), 0xA1B2);
    }
}

struct RomCase {
    const char* name;
    int32_t cpu;
    uint32_t address;
};

// The addresses must lie inside the 0x200-byte images, since they also index the vectors directly.
const RomCase ROM_CASES[] = {
    {"main vector", CPU_MAIN, 0x000001},
    {"main last byte", CPU_MAIN, 0x0001FF},
    {"subx", CPU_SUBX, 0x000123},
    {"suby", CPU_SUBY, 0x0001FE},
};

TEST_F(BusMap, RomsReadTheirImageAndIgnoreWrites) {
    for (const RomCase& c : ROM_CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t>& rom = cpu_rom(m(), static_cast<uint32_t>(c.cpu));
        const uint8_t before = rom[c.address];
        EXPECT_EQ(read8(c.cpu, c.address), before);
        // The complement differs from the old byte in every bit. The tested bytes are 0x1F, 0x0A,
        // 0x17 and 0x25, so the zero word that follows would show as well if it were stored.
        write8(c.cpu, c.address, static_cast<uint8_t>(~before));
        write16(c.cpu, c.address & ~1u, 0x0000);
        EXPECT_EQ(rom[c.address], before);
        EXPECT_EQ(read8(c.cpu, c.address), before);
    }
    const std::vector<uint8_t>& main = m().main_rom;
    // With salt 0x11 the two bytes are 0x81 and 0x88, so the word must read 0x8188, high byte
    // first.
    EXPECT_EQ(read16(CPU_MAIN, 0x000010), main[0x10] << 8 | main[0x11]);
}

// Every RAM, register and ROM byte of the Machine that a stray write could reach.
std::vector<uint8_t> board_state(const Machine& m) {
    std::vector<uint8_t> bytes;
    // Regions are appended in a fixed order as raw bytes, so two snapshots of one Machine can be
    // compared directly. A buffer or register added to the Machine needs a line here, or stray
    // writes to it go unnoticed.
    auto add = [&bytes](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(m.shared_ram, sizeof m.shared_ram);
    add(m.main_ram, sizeof m.main_ram);
    add(m.subx_ram, sizeof m.subx_ram);
    add(m.suby_ram, sizeof m.suby_ram);
    add(m.ysprite_ram, sizeof m.ysprite_ram);
    add(m.bsprite_ram, sizeof m.bsprite_ram);
    add(m.rotation_ram, sizeof m.rotation_ram);
    add(m.palette_ram, sizeof m.palette_ram);
    add(m.io_port_out, sizeof m.io_port_out);
    add(&m.io_direction, 1);
    add(&m.adc_shift, 1);
    add(&m.sound_latch, 1);
    add(m.mul_regs, sizeof m.mul_regs);
    add(m.div_regs, sizeof m.div_regs);
    bytes.insert(bytes.end(), m.main_rom.begin(), m.main_rom.end());
    bytes.insert(bytes.end(), m.subx_rom.begin(), m.subx_rom.end());
    bytes.insert(bytes.end(), m.suby_rom.begin(), m.suby_rom.end());
    return bytes;
}

// The addresses are even, so each case covers a byte pair and the word made of it. Several sit
// right beside something that answers: 0x1F7FFE and 0x1F7FFF are the last two bytes before sub X's
// work RAM. Others, such as 0x190000, answer on one CPU and must not on another.
const RomCase NOTHING_CASES[] = {
    {"main past its rom", CPU_MAIN, 0x000200},
    {"main beside the latch", CPU_MAIN, 0x082002},
    {"main between i/o and adc", CPU_MAIN, 0x100020},
    {"main past the adc", CPU_MAIN, 0x100048},
    {"main has no ysprite ram", CPU_MAIN, 0x180000},
    {"main has no palette", CPU_MAIN, 0x190000},
    {"subx has no latch", CPU_SUBX, 0x082000},
    {"subx has no i/o", CPU_SUBX, 0x100000},
    {"subx below its work ram", CPU_SUBX, 0x1F7FFE},
    {"subx has no palette", CPU_SUBX, 0x190000},
    {"suby past rotation ram", CPU_SUBY, 0x180800},
    {"suby past bsprite ram", CPU_SUBY, 0x189000},
    {"suby past the palette", CPU_SUBY, 0x194000},
    {"suby past its rom", CPU_SUBY, 0x0A0000},
    {"suby has no i/o", CPU_SUBY, 0x100000},
};

TEST_F(BusMap, NothingAnswersWithFFAndIgnoresWrites) {
    // 0x42 is neither the 0xFF expected from reads nor the zero that is written, so an access that
    // strays into shared RAM shows either way.
    std::memset(m().shared_ram, 0x42, sizeof m().shared_ram);
    const std::vector<uint8_t> before = board_state(m());
    for (const RomCase& c : NOTHING_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read8(c.cpu, c.address), 0xFF);
        EXPECT_EQ(read8(c.cpu, c.address + 1), 0xFF);
        EXPECT_EQ(read16(c.cpu, c.address), 0xFFFF);
        write8(c.cpu, c.address, 0x00);
        write8(c.cpu, c.address + 1, 0x00);
        write16(c.cpu, c.address, 0x0000);
        // Comparing after every case ties a stray write to the case that made it. The reads come
        // before the comparison too, so a read that changes state also fails here.
        EXPECT_EQ(board_state(m()), before);
    }
}

TEST_F(BusMap, CpuNumbersOutsideTheBoardSeeNothing) {
    std::memset(m().shared_ram, 0x42, sizeof m().shared_ram);
    const std::vector<uint8_t> before = board_state(m());
    // The board's CPUs are 0 to 2; these are one below, one above and one farther out. The
    // addresses are ones every real CPU answers, so the 0xFF can only come from the CPU number.
    for (int32_t cpu : {-1, 3, 7}) {
        SCOPED_TRACE(cpu);
        EXPECT_EQ(read8(cpu, 0x0C0000), 0xFF);
        EXPECT_EQ(read16(cpu, 0x0C0000), 0xFFFF);
        EXPECT_EQ(read8(cpu, 0x000000), 0xFF);
        write8(cpu, 0x0C0000, 0x00);
        write16(cpu, 0x080000, 0x1234);
        write16(cpu, 0x0C0000, 0x0000);
        EXPECT_EQ(board_state(m()), before);
    }
}

TEST_F(BusMap, SoundLatchIsAMainCpuByteAtTheOddAddress) {
    write8(CPU_MAIN, 0x082001, 0x93);
    EXPECT_EQ(m().sound_latch, 0x93);
    // Both fields take the byte here, but they are not mirrors: the later word write changes the
    // latch to 0x41 and leaves last_music_command at 0x93.
    EXPECT_EQ(m().last_music_command, 0x93);
    EXPECT_EQ(read8(CPU_MAIN, 0x082001), 0x93);
    // The even address does not answer, so the word is 0xFF followed by the latch byte.
    EXPECT_EQ(read16(CPU_MAIN, 0x082000), 0xFF93);

    write16(CPU_MAIN, 0x082000, 0x1241);  // the low byte reaches the latch
    EXPECT_EQ(m().sound_latch, 0x41);
    EXPECT_EQ(m().last_music_command, 0x93);

    // The same address on the sub CPUs must not reach the latch, which keeps 0x41 from the word
    // write.
    write8(CPU_SUBX, 0x082001, 0x55);
    write8(CPU_SUBY, 0x082001, 0x55);
    EXPECT_EQ(m().sound_latch, 0x41);
}

// Palette words: bits 0-3 red, 4-7 green, 8-11 blue, bits 12-14 the low bits of each channel.
struct ShadowCase {
    // Each channel has five bits: its nibble is the upper four and its bit from 12-14 the lowest.
    // The shadow halves each channel, rounding down, and packs it the same way. For 0x5A3C red is
    // 0xC * 2 + 1 = 25, which becomes 12: nibble 6, low bit 0.
    uint16_t colour;
    uint16_t shadow;
};

const ShadowCase SHADOW_CASES[] = {
    {0x0000, 0x0000},
    {0x7FFF, 0x7777},  // 31 -> 15 in every channel
    {0x0FFF, 0x7777},  // 30 -> 15
    {0x000F, 0x1007},  // red 30 -> 15
    {0x00F0, 0x2070},  // green 30 -> 15
    {0x0F00, 0x4700},  // blue 30 -> 15
    {0x1001, 0x1000},  // red 3 -> 1
    {0x0002, 0x0001},  // red 4 -> 2
    {0x1000, 0x0000},  // red 1 -> 0
    {0x8000, 0x0000},  // bit 15 carries no colour
    {0x5A3C, 0x2516},  // red 25 -> 12, green 6 -> 3, blue 21 -> 10
};

TEST_F(BusMap, PaletteWordWritesKeepAShadowCopy) {
    for (const ShadowCase& c : SHADOW_CASES) {
        SCOPED_TRACE(c.colour);
        write16(CPU_SUBY, 0x190000 + 2 * 0x123, c.colour);
        EXPECT_EQ(m().palette_ram[0x123], c.colour);
        // The shadow of entry n sits at n + 0x2000. The live entry keeps all 16 bits as written,
        // so 0x8000 reads back whole although its shadow is zero.
        EXPECT_EQ(m().palette_ram[0x2123], c.shadow);
        EXPECT_EQ(read16(CPU_SUBY, 0x190000 + 2 * 0x123), c.colour);
    }
}

TEST_F(BusMap, PaletteBytesAddressHalvesOfHostOrderWords) {
    // The even byte is the high half of the entry, whatever the host's byte order. This first
    // check also relies on the entry starting at zero, since a byte write keeps the other half.
    write8(CPU_SUBY, 0x190001, 0x12);
    EXPECT_EQ(m().palette_ram[0], 0x0012);
    write8(CPU_SUBY, 0x190000, 0x0F);
    EXPECT_EQ(m().palette_ram[0], 0x0F12);
    // 0x0F12 has red 4, green 2 and blue 30. Halved they are 2, 1 and 15, which pack as nibbles 1,
    // 0 and 7 with the green and blue low bits set: 0x6701.
    EXPECT_EQ(m().palette_ram[0x2000], 0x6701);  // the byte writes refresh the shadow too

    // Set directly, so these reads are checked without depending on the bus write path. Entry
    // 0x1FFF is the last one the bus can reach.
    m().palette_ram[0x1FFF] = 0xBEEF;
    EXPECT_EQ(read8(CPU_SUBY, 0x193FFE), 0xBE);
    EXPECT_EQ(read8(CPU_SUBY, 0x193FFF), 0xEF);
    EXPECT_EQ(read16(CPU_SUBY, 0x193FFE), 0xBEEF);

    write16(CPU_SUBY, 0x193FFE, 0x0123);
    EXPECT_EQ(m().palette_ram[0x1FFF], 0x0123);
    // Red 6, green 4 and blue 2 become 3, 2 and 1, with the low bits of red and blue set.
    EXPECT_EQ(m().palette_ram[0x3FFF], 0x5011);
}

class RotationSwap : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        for (size_t i = 0; i < sizeof m().rotation_ram; ++i) {
            // i * 13 alone repeats every 256 bytes, so both halves would be equal and a swap
            // invisible. Adding i >> 8 makes bytes 0x400 apart differ by 4: byte 0 is 0x00 and
            // byte 0x400 is 0x04.
            m().rotation_ram[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        }
        std::memcpy(original, m().rotation_ram, sizeof original);
    }
    bool swapped() const {
        for (size_t i = 0; i < sizeof original; ++i) {
            // Flipping bit 10 pairs each byte with its partner in the other half: byte 0x005 must
            // now hold what 0x405 held.
            if (machine->rotation_ram[i] != original[i ^ 0x400]) return false;
        }
        return true;
    }
    // True after any even number of swaps, not only when none took place.
    bool unchanged() const { return std::memcmp(machine->rotation_ram, original, sizeof original) == 0; }

    uint8_t original[0x800];
};

TEST_F(RotationSwap, ByteReadSwapsTheHalvesOnce) {
    for (uint32_t address : {0x198000u, 0x198001u, 0x199FFFu}) {
        SCOPED_TRACE(address);
        // The contents are restored for each address, because a second swap would undo the first
        // and hide it.
        std::memcpy(m().rotation_ram, original, sizeof original);
        EXPECT_EQ(read8(CPU_SUBY, address), 0xFF);
        EXPECT_TRUE(swapped());
    }
}

TEST_F(RotationSwap, WordReadSwapsTwice) {
    EXPECT_EQ(read16(CPU_SUBY, 0x198000), 0xFFFF);
    // Each half of the word read is a byte read that swaps, so the second puts the halves back.
    EXPECT_TRUE(unchanged());
}

TEST_F(RotationSwap, WritesAndOtherCpusLeaveItAlone) {
    write8(CPU_SUBY, 0x198000, 0x00);
    write16(CPU_SUBY, 0x198002, 0x0000);
    EXPECT_EQ(read8(CPU_MAIN, 0x198000), 0xFF);
    EXPECT_EQ(read8(CPU_SUBX, 0x198000), 0xFF);
    // The first address past the swapping range, whose last byte is 0x199FFF.
    EXPECT_EQ(read8(CPU_SUBY, 0x19A000), 0xFF);
    EXPECT_TRUE(unchanged());
}

// The taps print the Machine's frame and line and the live pc.
class BusTaps : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        // Fixed values let the tests compare whole printed lines. The pc comes from the global
        // active_context, which TearDown does not restore.
        m().frame = 12;
        m().line = 34;
        active_context.pc = 0x001234;
    }
    // Runs f and returns what it wrote to stderr; an empty string means no tap fired. GoogleTest
    // allows one stderr capture at a time, so calls must not be nested.
    template <typename F>
    std::string stderr_of(F&& f) {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BusTaps, SharedByteTapPrintsReadsAndWrites) {
    m().shared_ram[0xFF0E] = 0x5A;
    EXPECT_EQ(stderr_of([&] { read8(CPU_SUBX, 0x0CFF0E); }), "");

    tap_ff0e = 1;
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(read8(CPU_SUBX, 0x0CFF0E), 0x5A); }),
              "[ff0e] f12 line34 r c1 pc 001234 = 5A\n");
    // The line shows the old byte and the new one, so the tap has to read the byte before the
    // store. The write still goes through.
    EXPECT_EQ(stderr_of([&] { write8(CPU_MAIN, 0x0CFF0E, 0xA5); }),
              "[ff0e] f12 line34 w c0 pc 001234: 5A -> A5\n");
    EXPECT_EQ(m().shared_ram[0xFF0E], 0xA5);
    // Word accesses reach the byte as their high half.
    EXPECT_EQ(stderr_of([&] { read16(CPU_SUBY, 0x0CFF0E); }), "[ff0e] f12 line34 r c2 pc 001234 = A5\n");
    // These touch the bytes on both sides, 0xFF0C, 0xFF0D and 0xFF0F, but never 0xFF0E itself, so
    // nothing may be printed.
    EXPECT_EQ(stderr_of([&] {
                  read8(CPU_MAIN, 0x0CFF0F);
                  read16(CPU_MAIN, 0x0CFF0C);
                  write8(CPU_MAIN, 0x0CFF0D, 1);
              }),
              "");
}

TEST_F(BusTaps, SubYWordWriteTaps) {
    bsp_tap = 1;
    EXPECT_EQ(stderr_of([&] { write16(CPU_SUBY, 0x188010, 0xBEEF); }),
              "[bsp] f12 line34 pc 001234 w 188010 = BEEF\n");
    EXPECT_EQ(m().bsprite_ram[0x10], 0xBE);
    // This address is past the 4 KB of bsprite RAM, so nothing stores the word, yet the tap
    // reports it.
    EXPECT_EQ(stderr_of([&] { write16(CPU_SUBY, 0x18FFFE, 0x0001); }),
              "[bsp] f12 line34 pc 001234 w 18FFFE = 0001\n");
    EXPECT_EQ(stderr_of([&] { write16(CPU_SUBY, 0x1F8600, 0x1234); }),
              "[stg] f12 line34 pc 001234 w 1F8600 = 1234\n");
    EXPECT_EQ(m().suby_ram[0x8600], 0x12);
    EXPECT_EQ(stderr_of([&] { write16(CPU_SUBY, 0x1F8CFE, 0x0000); }),
              "[stg] f12 line34 pc 001234 w 1F8CFE = 0000\n");
    // The first two writes fall just outside the [stg] range, which runs from 0x1F8600 to
    // 0x1F8CFE. The other two hit a tapped address, but with a byte write and from another CPU.
    EXPECT_EQ(stderr_of([&] {
                  write16(CPU_SUBY, 0x1F8D00, 0x0000);
                  write16(CPU_SUBY, 0x1F85FE, 0x0000);
                  write8(CPU_SUBY, 0x188010, 0x00);
                  write16(CPU_SUBX, 0x188010, 0x0000);
              }),
              "");

    bsp_tap = 0;
    EXPECT_EQ(stderr_of([&] { write16(CPU_SUBY, 0x188010, 0xBEEF); }), "");
}

TEST_F(BusTaps, UnansweredSubYReadsArePrintedUpToALimit) {
    EXPECT_EQ(stderr_of([&] { read8(CPU_SUBY, 0x0A0000); }), "");

    bsp_tap = 1;
    // Answered addresses never count, even when they read 0xFF.
    EXPECT_EQ(stderr_of([&] {
                  read8(CPU_SUBY, 0x000010);
                  read8(CPU_SUBY, 0x198000);
                  read8(CPU_SUBX, 0x0A0000);
              }),
              "");

    // The count is process-wide, so the first line is checked only when one was printed.
    const std::string out = stderr_of([&] {
        // The loop must make more reads than the limit of 200, so that the count is used up for
        // the last check. If the test runs again in the same process, this prints nothing.
        for (int i = 0; i < 250; ++i) read8(CPU_SUBY, 0x0A0000 + static_cast<uint32_t>(i));
    });
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_LE(lines, 200u);
    if (lines > 0) {
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), "[rd?] f12 line34 pc 001234 r 0A0000\n");
    }
    // A new unanswered address prints nothing either, so the limit counts all such reads together
    // and not per address.
    EXPECT_EQ(stderr_of([&] { read8(CPU_SUBY, 0x0B0000); }), "");
}

// Guest code reaches RAM and ROM through the page tables where it can; both roads must agree.
TEST_F(BusMap, PageTablesAgreeWithTheBus) {
    // Images of whole 64 KB pages, eight for the main CPU and four for each sub CPU. They are
    // assigned before the tables are built because the tables hold raw pointers, and replacing a
    // vector afterwards would free the memory behind them.
    m().main_rom = rom_image(0x80000, 0x44, 0, 0);
    m().subx_rom = rom_image(0x40000, 0x55, 0, 0);
    m().suby_rom = rom_image(0x40000, 0x66, 0, 0);
    build_page_tables(m());
    // Both parities, the page's two ends and both sides of its middle. The middle matters for sub
    // X's page 0x1F, where only offsets from 0x8000 up are RAM: a direct page there would disagree
    // with the bus at 0x7FFE.
    const uint32_t offsets[] = {0x0000, 0x0001, 0x1235, 0x7FFE, 0x8000, 0xFFFF};
    size_t pages_seen = 0;
    for (int32_t cpu : {CPU_MAIN, CPU_SUBX, CPU_SUBY}) {
        const CpuSlot& slot = m().cpus[cpu];
        // 32 pages of 64 KB cover the whole 21-bit address space.
        for (uint32_t page = 0; page < 32; ++page) {
            uint8_t* read_page = slot.read_pages.page[page];
            uint8_t* write_page = slot.write_pages.page[page];
            for (uint32_t offset : offsets) {
                const uint32_t address = page << 16 | offset;
                SCOPED_TRACE(testing::Message() << "cpu " << cpu << " address " << std::hex << address);
                // A null entry means the page has no direct pointer, so there is nothing to
                // compare.
                if (read_page) {
                    EXPECT_EQ(read8(cpu, address), read_page[offset]);
                }
                if (write_page) {
                    // Stores through the page and reads over the bus, then the reverse. The values
                    // differ, so a leftover from the first store cannot pass the second check; at
                    // offset 0xFFFF they wrap to 0x00 and 0x01.
                    write_page[offset] = static_cast<uint8_t>(offset + 1);
                    EXPECT_EQ(read8(cpu, address), static_cast<uint8_t>(offset + 1));
                    write8(cpu, address, static_cast<uint8_t>(offset + 2));
                    EXPECT_EQ(write_page[offset], static_cast<uint8_t>(offset + 2));
                }
            }
            pages_seen += read_page != nullptr;
        }
    }
    // Without this the test would pass with every entry null, having compared nothing.
    EXPECT_GT(pages_seen, 0u);
}

}  // namespace
}  // namespace vornak::test
