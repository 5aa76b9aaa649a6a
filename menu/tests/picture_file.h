// Test helpers: expected pictures kept as gzip-compressed binary PPM files under
// tests/fixtures/menu. Setting VORNAK_UPDATE_PICTURES=1 rewrites them from the current drawing.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_check.h"
#include "platform/testing/test_folder.h"

namespace vornak::test {

// VORNAK_SOURCE_DIR must be defined as a string when the tests are compiled; this keeps the path
// independent of the working directory.
inline std::string picture_path(const std::string& name) {
    return std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/menu/" + name + ".ppm.gz";
}

// The alpha byte is dropped, so pictures that differ only in alpha count as equal.
inline std::vector<uint8_t> ppm_bytes(const Frame& f) {
    const std::string head = "P6\n" + std::to_string(f.width) + " " + std::to_string(f.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (uint32_t c : f.pixels) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

inline bool write_gz(const std::string& path, const std::vector<uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "wb9");
    if (file == nullptr) return false;
    const int written = gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    // gzclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes the remaining data, so its result matters as much as the count.
    return gzclose(file) == Z_OK && written == static_cast<int>(bytes.size());
}

inline bool read_gz(const std::string& path, std::vector<uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    uint8_t buf[65536];
    int n;
    while ((n = gzread(file, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // gzread ends with 0 at the end of the data and -1 on an error. On failure, bytes may hold
    // part of the file.
    return gzclose(file) == Z_OK && n == 0;
}

inline bool updating_pictures() {
    const char* v = std::getenv("VORNAK_UPDATE_PICTURES");
    return v != nullptr && std::string(v) == "1";
}

// Compares the frame with its expected picture; on a difference the drawn picture is left in
// the test process's folder for a look.
inline ::testing::AssertionResult matches_picture(const Frame& f, const std::string& name) {
    const std::vector<uint8_t> drawn = ppm_bytes(f);
    if (updating_pictures()) {
        std::filesystem::create_directories(std::filesystem::path(picture_path(name)).parent_path());
        if (!write_gz(picture_path(name), drawn)) return ::testing::AssertionFailure() << "cannot write " << name;
        return ::testing::AssertionSuccess();
    }
    std::vector<uint8_t> expected;
    if (!read_gz(picture_path(name), expected))
        return ::testing::AssertionFailure() << "cannot read " << picture_path(name);
    if (expected == drawn) return ::testing::AssertionSuccess();
    const std::string actual = (process_folder() / (name + ".actual.ppm.gz")).string();
    write_gz(actual, drawn);
    auto failure = ::testing::AssertionFailure() << name << " differs from its expected picture (drawn: " << actual
                                                 << ")";
    const size_t head = drawn.size() - f.pixels.size() * 3;
    if (expected.size() != drawn.size()) return failure << "; sizes " << expected.size() << " and " << drawn.size();
    for (size_t i = head; i < drawn.size(); ++i)
        if (expected[i] != drawn[i]) {
            const size_t pixel = (i - head) / 3;
            return failure << "; first at (" << pixel % f.width << ", " << pixel / f.width << ")";
        }
    return failure;
}

// A background that shows the panel's translucency and still compresses well: 16-pixel squares.
inline Frame checker_picture(int32_t width, int32_t height) {
    // Two opaque colours alternate, so a darkened overlay shows both shades and its edges stand
    // out against each.
    Frame f(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            f.pixels[static_cast<size_t>(y) * width + x] = ((x / 16 + y / 16) & 1) ? 0xFF5A7A50u : 0xFF283040u;
    return f;
}

}  // namespace vornak::test
