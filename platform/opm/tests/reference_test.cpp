// Replays the reference register scripts and compares every channel's
// samples with the recorded output of the reference engine.
#include "opm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every script is expected to come out identical, on every channel and side.
constexpr const char* SCRIPTS[] = {
    "alg0",   "alg1",        "alg2",   "alg3",   "alg4",   "alg5",    "alg6",    "alg7",
    "env_all", "pitch_sweep", "lfo_w0", "lfo_w1", "lfo_w2", "lfo_w3",  "noise",   "random0",
    "random1", "random2",     "random3", "random4", "random5", "random6", "random7",
};

struct Write {
    // Index of the sample before which the write is applied.
    uint32_t sample;
    uint8_t reg;
    uint8_t data;
};

struct Recording {
    uint32_t samples = 0;
    std::vector<Write> writes;
    std::vector<int16_t> output;  // samples x 8 channels x (left, right)
};

// Copying avoids an unaligned read. The value is taken in the host's byte order, and the caller
// must have checked that four bytes are there.
uint32_t u32_at(const std::vector<char>& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

bool load(const std::filesystem::path& path, Recording& rec, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test has to come first: it stops the evaluation before u32_at reads past the end of
    // a short file.
    if (bytes.size() < 16 || u32_at(bytes, 0) != 0x524D504F || u32_at(bytes, 4) != 1) {
        error = "bad header in " + path.string();
        return false;
    }
    rec.samples = u32_at(bytes, 8);
    const uint32_t count = u32_at(bytes, 12);
    // A 16-byte header, 8 bytes per write, then 32 bytes per sample. Ten writes and 1000 samples
    // need exactly 16 + 80 + 32000 = 32096 bytes. Widening to size_t before multiplying keeps
    // large counts from wrapping at 32 bits.
    const size_t data_at = 16 + size_t(count) * 8;
    if (bytes.size() != data_at + size_t(rec.samples) * 32) {
        error = "bad size of " + path.string();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 16 + size_t(i) * 8;
        // Bytes 6 and 7 of each entry are ignored.
        rec.writes.push_back({u32_at(bytes, at), uint8_t(bytes[at + 4]), uint8_t(bytes[at + 5])});
    }
    rec.output.resize(size_t(rec.samples) * 16);
    std::memcpy(rec.output.data(), bytes.data() + data_at, rec.output.size() * 2);
    return true;
}

struct Comparison {
    double identical_percent;
    double ser_db;
    int64_t first_difference[8];  // sample index per channel, -1 when identical
};

Comparison replay(const Recording& rec) {
    opm::Interface intf;
    opm::Chip chip(intf);
    chip.reset();
    size_t next = 0;
    uint64_t identical = 0;
    double signal = 0, error = 0;
    int32_t pairs[8][2];
    Comparison result{};
    for (auto& first : result.first_difference)
        first = -1;
    for (uint32_t i = 0; i < rec.samples; ++i) {
        for (; next < rec.writes.size() && rec.writes[next].sample == i; ++next) {
            chip.write(0, rec.writes[next].reg);
            chip.write(1, rec.writes[next].data);
        }
        chip.generate_per_channel(pairs, 1);
        for (int c = 0; c < 8; ++c)
            for (int side = 0; side < 2; ++side) {
                const double want = rec.output[(size_t(i) * 8 + c) * 2 + side];
                const double got = pairs[c][side];
                identical += want == got;
                if (want != got && result.first_difference[c] < 0)
                    result.first_difference[c] = i;
                signal += want * want;
                error += (want - got) * (want - got);
            }
    }
    const double total = double(rec.samples) * 16;
    const double ser = error == 0 ? 200.0 : 10.0 * std::log10(signal / error);
    result.identical_percent = 100.0 * double(identical) / total;
    result.ser_db = ser;
    return result;
}

TEST(OpmReference, ScriptsMatchReferenceOutput) {
    const std::filesystem::path dir = std::filesystem::path(VORNAK_REFDATA_DIR) / "opm";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "reference data folder " << dir << " is absent";
    std::printf("%-12s %10s %10s\n", "script", "identical", "SER dB");
    for (const char* name : SCRIPTS) {
        SCOPED_TRACE(name);
        Recording rec;
        std::string error;
        ASSERT_TRUE(load(dir / (std::string(name) + ".opm"), rec, error)) << error;
        const Comparison result = replay(rec);
        std::printf("%-12s %9.3f%% %10.2f\n", name, result.identical_percent, result.ser_db);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(result.first_difference[c], -1) << "channel " << c << " differs first at that sample";
    }
}

}  // namespace
