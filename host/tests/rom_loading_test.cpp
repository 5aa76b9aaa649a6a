// Prepared regions of a full-size archive loaded into the Machine: every chip lands where the
// board reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/machine.h"
#include "host/romprep/rom_prep.h"
#include "host/romprep/tests/rom_fixture.h"

namespace vornak {
namespace {

using namespace rom_fixture;

class FullSizeAssembly : public ScratchFolder {};

TEST_F(FullSizeAssembly, ImagesLoadIntoTheMachine) {
    std::vector<ZipItem> chips;
    const RomManifest manifest = named_manifest(rom_manifest(), chips);
    const fs::path roms = dir_ / "roms";
    fs::create_directories(roms);
    const fs::path archive = roms / "skarvel.zip";
    write_zip(archive, chips);

    std::string message;
    ASSERT_TRUE(assemble_regions(manifest, archive.string(), roms.string(), (roms / ".prepared").string(), message))
        << message;
    const fs::path prepared = roms / ".prepared";
    EXPECT_TRUE(has_all_regions(prepared.string()));

    std::unique_ptr<Machine> machine = make_machine();
    std::string error;
    ASSERT_TRUE(load_rom_images(*machine, prepared.string(), error)) << error;

    // Rows in manifest order: main 0-3, subx 4-5, suby 6-7, bsprite 8-11, ysprite 12-43,
    // z80 44, pcm 45-47.
    auto chip = [&](size_t row) -> const Bytes& { return chips[row].bytes; };
    const std::vector<uint8_t>& main = machine->main_rom;
    for (size_t j = 0; j < 0x20000; j += 0x1111) {
        EXPECT_EQ(main[2 * j], chip(0)[j]);
        EXPECT_EQ(main[2 * j + 1], chip(1)[j]);
        EXPECT_EQ(main[0x40000 + 2 * j], chip(2)[j]);
        EXPECT_EQ(main[0x40001 + 2 * j], chip(3)[j]);
        EXPECT_EQ(machine->subx_rom[2 * j + 1], chip(5)[j]);
        EXPECT_EQ(machine->suby_rom[2 * j], chip(6)[j]);
        EXPECT_EQ(machine->bsprite_rom[0x40001 + 2 * j], chip(11)[j]);
    }
    for (size_t k = 0; k < 32; ++k) {
        for (size_t j = 0; j < 0x20000; j += 0x3333) {
            ASSERT_EQ(machine->ysprite_rom[(k / 8) * 0x100000 + 8 * j + k % 8], chip(12 + k)[j]) << k << " " << j;
        }
    }
    EXPECT_EQ(machine->z80_rom, chip(44));
    const std::vector<uint8_t>& pcm = machine->pcm_rom;
    EXPECT_TRUE(std::equal(chip(45).begin(), chip(45).end(), pcm.begin()));
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::equal(chip(46).begin(), chip(46).end(), pcm.begin() + 0x80000 + 0x20000 * k)) << k;
        EXPECT_TRUE(std::equal(chip(47).begin(), chip(47).end(), pcm.begin() + 0x100000 + 0x20000 * k)) << k;
    }
    EXPECT_TRUE(std::all_of(pcm.begin() + 0x180000, pcm.end(), [](uint8_t b) { return b == 0xFF; }));
}

}  // namespace
}  // namespace vornak
