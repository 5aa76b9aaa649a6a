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

struct Script {
    const char* name;
    double min_identical_percent;  // raised as the engine improves
    // Signal energy over error energy in decibels. Negative means the error outweighs the signal;
    // replay reports 200 for no error, so a floor of 199.9 in effect demands an exact match.
    double min_ser_db;
};

// Floors at what the engine currently reaches. The phase-step table follows the data sheet's
// tuning; the reference engine's own table differs from it by a few steps per entry, and the
// resulting pitch drift is what keeps the tonal scripts from matching sample for sample.
constexpr Script SCRIPTS[] = {
    {"alg0", 92.9, 8.5}, {"alg1", 92.9, 8.5}, {"alg2", 92.9, 8.5}, {"alg3", 92.8, 8.5},
    {"alg4", 93.0, 17.3}, {"alg5", 87.7, 22.6}, {"alg6", 87.7, 22.9}, {"alg7", 87.7, 23.3},
    {"env_all", 52.5, 2.5}, {"pitch_sweep", 2.0, -1.0}, {"lfo_w0", 65.5, 12.6}, {"lfo_w1", 37.4, 6.1},
    {"lfo_w2", 27.4, 8.9}, {"lfo_w3", 30.8, 9.5}, {"noise", 99.9, 199.9}, {"random0", 83.1, -2.3},
    {"random1", 95.0, 7.3}, {"random2", 86.4, 20.4}, {"random3", 81.7, 5.7}, {"random4", 92.9, 11.2},
    {"random5", 76.3, 16.3}, {"random6", 82.2, -0.9}, {"random7", 72.7, 8.2},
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
};

Comparison replay(const Recording& rec) {
    opm::Interface intf;
    opm::Chip chip(intf);
    chip.reset();
    size_t next = 0;
    uint64_t identical = 0;
    double signal = 0, error = 0;
    int32_t pairs[8][2];
    for (uint32_t i = 0; i < rec.samples; ++i) {
        // Writes must be sorted by sample. next only moves forward and the match is exact, so an
        // entry with an earlier sample than i would hold back all those after it.
        for (; next < rec.writes.size() && rec.writes[next].sample == i; ++next) {
            chip.write(0, rec.writes[next].reg);
            chip.write(1, rec.writes[next].data);
        }
        chip.generate_per_channel(pairs, 1);
        for (int c = 0; c < 8; ++c)
            for (int side = 0; side < 2; ++side) {
                // Sample 2, channel 3, right side is (2 * 8 + 3) * 2 + 1 = 39.
                const double want = rec.output[(size_t(i) * 8 + c) * 2 + side];
                const double got = pairs[c][side];
                identical += want == got;
                signal += want * want;
                error += (want - got) * (want - got);
            }
    }
    const double total = double(rec.samples) * 16;
    // The fixed 200 avoids dividing by zero on a perfect match. Otherwise a signal 100 times the
    // error in energy gives 20 dB.
    const double ser = error == 0 ? 200.0 : 10.0 * std::log10(signal / error);
    return {100.0 * double(identical) / total, ser};
}

TEST(OpmReference, ScriptsMatchReferenceOutput) {
    const std::filesystem::path dir = std::filesystem::path(VORNAK_REFDATA_DIR) / "opm";
    // The recordings are optional, so a checkout without them skips the test instead of failing.
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "reference data folder " << dir << " is absent";
    std::printf("%-12s %10s %10s\n", "script", "identical", "SER dB");
    for (const Script& script : SCRIPTS) {
        SCOPED_TRACE(script.name);
        Recording rec;
        std::string error;
        // A file that cannot be loaded ends the test, whereas a missed floor below is recorded and
        // the remaining scripts still run and print their figures.
        ASSERT_TRUE(load(dir / (std::string(script.name) + ".opm"), rec, error)) << error;
        const Comparison result = replay(rec);
        std::printf("%-12s %9.3f%% %10.2f\n", script.name, result.identical_percent, result.ser_db);
        EXPECT_GE(result.identical_percent, script.min_identical_percent);
        EXPECT_GE(result.ser_db, script.min_ser_db);
    }
}

}  // namespace
