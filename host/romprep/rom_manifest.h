// The built-in description of the ROM set: the seven region images and the chip files of the
// archive that each is built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

// How a region's file rows are placed.
constexpr uint32_t INTERLEAVE_LINEAR = 0;  // whole files, `repeat` copies from `offset`
constexpr uint32_t INTERLEAVE_2 = 1;       // file byte j at offset + 2j
constexpr uint32_t INTERLEAVE_8 = 2;       // file byte j at offset + 8j

struct RomFile {
    std::string name;  // chip label inside the archive, lower case; empty when not built in
    uint32_t size = 0;
    uint32_t crc32 = 0;
    std::string sha1;  // 40 lower-case hexadecimal digits; empty when not built in
    uint32_t offset = 0;
    uint32_t repeat = 1;
};

struct RomRegion {
    std::string name;  // the image is name + ".bin"
    uint32_t interleave = INTERLEAVE_LINEAR;
    uint32_t size = 0;
    uint8_t fill = 0;
    std::vector<RomFile> files;
};

struct RomManifest {
    std::vector<RomRegion> regions;  // main, subx, suby, bsprite, ysprite, z80, pcm
    // The two sub Y program chips of the set's earlier revision, which is refused; empty
    // names when not built in (the check then never fires).
    std::string rejected_files[2];
};

// The built-in manifest. This build carries the layout of every region and chip file (sizes,
// offsets, repeats, interleave, fill) but not the chip labels and digests of the set, so no
// archive can be verified against it.
const RomManifest& rom_manifest();

// True when every chip row carries its name and digests, so that an archive can be verified
// against the manifest; false for the built-in manifest of this build.
bool manifest_verifies_archives(const RomManifest& manifest);

}  // namespace vornak
