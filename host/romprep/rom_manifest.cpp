// The built-in ROM manifest. The chip labels, CRC-32 and SHA-1 values of the set's files are
// not part of this build: the rows carry the layout only.
#include "host/romprep/rom_manifest.h"

namespace vornak {

namespace {

RomFile row(uint32_t size, uint32_t offset, uint32_t repeat = 1) {
    RomFile file;
    file.size = size;
    file.offset = offset;
    file.repeat = repeat;
    return file;
}

RomRegion region(const char* name, uint32_t interleave, uint32_t size, uint8_t fill, std::vector<RomFile> files) {
    RomRegion r;
    r.name = name;
    r.interleave = interleave;
    r.size = size;
    r.fill = fill;
    r.files = std::move(files);
    return r;
}

std::vector<RomFile> ysprite_rows() {
    std::vector<RomFile> rows;
    for (uint32_t k = 0; k < 32; ++k) rows.push_back(row(0x20000, (k / 8) * 0x100000 + (k % 8)));
    return rows;
}

RomManifest build_manifest() {
    RomManifest manifest;
    manifest.regions = {
        region("main", INTERLEAVE_2, 0x80000, 0x00,
               {row(0x20000, 0), row(0x20000, 1), row(0x20000, 0x40000), row(0x20000, 0x40001)}),
        region("subx", INTERLEAVE_2, 0x40000, 0x00, {row(0x20000, 0), row(0x20000, 1)}),
        region("suby", INTERLEAVE_2, 0x40000, 0x00, {row(0x20000, 0), row(0x20000, 1)}),
        region("bsprite", INTERLEAVE_2, 0x80000, 0x00,
               {row(0x20000, 0), row(0x20000, 1), row(0x20000, 0x40000), row(0x20000, 0x40001)}),
        region("ysprite", INTERLEAVE_8, 0x400000, 0x00, ysprite_rows()),
        region("z80", INTERLEAVE_LINEAR, 0x10000, 0x00, {row(0x10000, 0)}),
        region("pcm", INTERLEAVE_LINEAR, 0x200000, 0xFF,
               {row(0x80000, 0), row(0x20000, 0x80000, 4), row(0x20000, 0x100000, 4)}),
    };
    return manifest;
}

}  // namespace

bool manifest_verifies_archives(const RomManifest& manifest) {
    for (const RomRegion& region : manifest.regions) {
        for (const RomFile& file : region.files) {
            if (file.name.empty() || file.sha1.size() != 40) return false;
        }
    }
    return !manifest.regions.empty();
}

const RomManifest& rom_manifest() {
    static const RomManifest manifest = build_manifest();
    return manifest;
}

}  // namespace vornak
