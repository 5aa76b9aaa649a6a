// The built-in manifest's layout, and a full-size archive of synthetic chip files that this
// build cannot verify.
#include <gtest/gtest.h>

#include "host/romprep/rom_prep.h"
#include "rom_fixture.h"

namespace vornak {
namespace {

using namespace rom_fixture;

TEST(RomManifest, RegionLayout) {
    const RomManifest& m = rom_manifest();
    struct Row {
        const char* name;
        uint32_t interleave, size;
        uint8_t fill;
        size_t files;
    };
    const Row rows[] = {
        {"main", INTERLEAVE_2, 0x80000, 0x00, 4},       {"subx", INTERLEAVE_2, 0x40000, 0x00, 2},
        {"suby", INTERLEAVE_2, 0x40000, 0x00, 2},       {"bsprite", INTERLEAVE_2, 0x80000, 0x00, 4},
        {"ysprite", INTERLEAVE_8, 0x400000, 0x00, 32},  {"z80", INTERLEAVE_LINEAR, 0x10000, 0x00, 1},
        {"pcm", INTERLEAVE_LINEAR, 0x200000, 0xFF, 3},
    };
    ASSERT_EQ(m.regions.size(), std::size(rows));
    size_t files = 0;
    uint64_t bytes = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const RomRegion& r = m.regions[i];
        EXPECT_EQ(r.name, rows[i].name);
        EXPECT_EQ(r.interleave, rows[i].interleave) << r.name;
        EXPECT_EQ(r.size, rows[i].size) << r.name;
        EXPECT_EQ(r.fill, rows[i].fill) << r.name;
        EXPECT_EQ(r.files.size(), rows[i].files) << r.name;
        files += r.files.size();
        for (const RomFile& f : r.files) bytes += f.size;
    }
    EXPECT_EQ(files, 48u);
    EXPECT_EQ(bytes, 6619136u);

    struct Placement {
        size_t region, row;
        uint32_t size, offset, repeat;
    };
    const Placement placements[] = {
        {0, 0, 0x20000, 0, 1},        {0, 1, 0x20000, 1, 1},        {0, 2, 0x20000, 0x40000, 1},
        {0, 3, 0x20000, 0x40001, 1},  {1, 1, 0x20000, 1, 1},        {2, 0, 0x20000, 0, 1},
        {3, 3, 0x20000, 0x40001, 1},  {4, 0, 0x20000, 0, 1},        {4, 7, 0x20000, 7, 1},
        {4, 8, 0x20000, 0x100000, 1}, {4, 31, 0x20000, 0x300007, 1}, {5, 0, 0x10000, 0, 1},
        {6, 0, 0x80000, 0, 1},        {6, 1, 0x20000, 0x80000, 4},  {6, 2, 0x20000, 0x100000, 4},
    };
    for (const Placement& p : placements) {
        const RomFile& f = m.regions[p.region].files[p.row];
        EXPECT_EQ(f.size, p.size) << p.region << "/" << p.row;
        EXPECT_EQ(f.offset, p.offset) << p.region << "/" << p.row;
        EXPECT_EQ(f.repeat, p.repeat) << p.region << "/" << p.row;
    }
    for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(m.regions[4].files[k].offset, (k / 8) * 0x100000 + k % 8) << k;
}

class FullSizeAssembly : public ScratchFolder {};

// This build has the layout but not the chip labels and digests: any archive is refused with
// a message that says so.
TEST_F(FullSizeAssembly, BuiltInManifestCannotVerify) {
    std::vector<ZipItem> chips;
    named_manifest(rom_manifest(), chips);
    const fs::path roms = dir_ / "roms";
    fs::create_directories(roms);
    write_zip(roms / "skarvel.zip", chips);
    const ScopedVariable data_dir("VORNAK_DATA_DIR", nullptr);
    const RomPrepResult result = prepare_roms(dir_.string());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "main: the chip names and digests of the ROM set are not built into this program, so the archive cannot "
              "be verified\n\nVornak requires the skarvel set (World, Rev A).");
    EXPECT_FALSE(fs::exists(roms / ".prepared"));
    EXPECT_FALSE(fs::exists(roms / ".prepared.tmp"));
}

}  // namespace
}  // namespace vornak
