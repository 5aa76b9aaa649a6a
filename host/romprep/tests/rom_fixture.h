// Scratch folders, synthetic zip archives and small manifests for the ROM preparation tests.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/romprep/rom_manifest.h"
#include "host/romprep/sha1.h"
#include "host/romprep/zip_reader.h"
#include "platform/testing/scoped_variable.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace rom_fixture {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A scratch folder per test, removed afterwards.
class ScratchFolder : public test::FolderTest {};

using vornak::ScopedVariable;

// Deterministic bytes that differ from one seed to the next.
inline Bytes pattern(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

struct ZipItem {
    std::string name;  // a name ending in "/" makes a folder entry
    Bytes bytes;
};

// Writes the items, stored without compression, as a zip archive.
inline void write_zip(const fs::path& path, const std::vector<ZipItem>& items) {
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipItem& item : items) {
        if (!item.name.empty() && item.name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
    if (items.empty()) {
        // The library writes no file for an archive without entries: the end record alone is one.
        std::FILE* file = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const uint8_t end_record[22] = {'P', 'K', 5, 6};
        std::fwrite(end_record, 1, sizeof end_record, file);
        std::fclose(file);
    }
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty vector may hold no buffer at all, and fwrite must not be given a null one.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

inline void write_text(const fs::path& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

inline Bytes read_file(const fs::path& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    if (!file) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

inline std::string read_text(const fs::path& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A manifest with chip data: the layout of `layout`, every row named "chip<NN>.<region>"
// and given the digests of pattern(size, NN). `contents` receives each row's bytes.
inline RomManifest named_manifest(const RomManifest& layout, std::vector<ZipItem>& contents) {
    RomManifest manifest = layout;
    uint32_t n = 0;
    for (RomRegion& region : manifest.regions) {
        for (RomFile& file : region.files) {
            char name[32];
            std::snprintf(name, sizeof name, "chip%02u.%s", n, region.name.c_str());
            const Bytes bytes = pattern(file.size, n + 1);
            file.name = name;
            file.crc32 = crc32_of(bytes.data(), bytes.size());
            file.sha1 = sha1_hex(bytes.data(), bytes.size());
            contents.push_back({name, bytes});
            ++n;
        }
    }
    return manifest;
}

// A small manifest of the same kinds of region: byte interleave, eight-byte interleave, and a
// linear region with repeats and fill.
inline RomManifest small_layout() {
    auto file = [](uint32_t size, uint32_t offset, uint32_t repeat = 1) {
        RomFile f;
        f.size = size;
        f.offset = offset;
        f.repeat = repeat;
        return f;
    };
    RomManifest m;
    RomRegion a;
    a.name = "main";
    a.interleave = INTERLEAVE_2;
    a.size = 32;
    a.files = {file(8, 0), file(8, 1), file(8, 16), file(8, 17)};
    RomRegion b;
    b.name = "ysprite";
    b.interleave = INTERLEAVE_8;
    b.size = 64;
    for (uint32_t k = 0; k < 16; ++k) b.files.push_back(file(4, (k / 8) * 32 + (k % 8)));
    RomRegion c;
    c.name = "pcm";
    c.interleave = INTERLEAVE_LINEAR;
    c.size = 64;
    c.fill = 0xFF;
    c.files = {file(16, 0), file(4, 16, 4), file(4, 32, 2)};
    m.regions = {a, b, c};
    return m;
}

}  // namespace rom_fixture
}  // namespace vornak
