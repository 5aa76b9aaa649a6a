// WAV file, layer pictures and the coverage summary.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/machine.h"
#include "host/run_outputs.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing output shows up as a wrong size or text in the caller's check.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the number from the lowest byte up: 24 00 00 00 gives 36. Each char passes through
// uint8_t first, because a signed char of 0xFE would otherwise widen to 0xFFFFFFFE and spoil the
// upper bytes. There is no bounds check, so callers assert the file size first.
uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

class RunOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::current_test_folder();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(RunOutputs, WavOfSixtyFramesHoldsItsHeaderAndSamples) {
    // 60 frames of 1600 values are 96000 samples of two bytes, or 192000 bytes. As 48000 stereo
    // pairs they last one second at 48000 Hz.
    std::vector<int16_t> samples(60 * 1600);
    samples[0] = -2;
    samples[1] = 0x1234;
    samples.back() = -32768;
    std::string error;
    ASSERT_TRUE(write_wav(path("a.wav"), samples, error)) << error;
    const std::string wav = read_all(path("a.wav"));
    // This has to stop the test on failure, since the reads below index into the string at fixed
    // offsets.
    ASSERT_EQ(wav.size(), 44u + 192000);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    EXPECT_EQ(le32(wav, 4), 192000u + 36);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);
    EXPECT_EQ(le16(wav, 22), 2);
    EXPECT_EQ(le32(wav, 24), 48000u);
    // Bytes per second: 48000 pairs of two 2-byte samples.
    EXPECT_EQ(le32(wav, 28), 192000u);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 192000u);
    // -2 is FE FF in the file, which reads back as 0xFFFE.
    EXPECT_EQ(le16(wav, 44), 0xFFFE);
    EXPECT_EQ(le16(wav, 46), 0x1234);
    EXPECT_EQ(le16(wav, wav.size() - 2), 0x8000);
}

TEST_F(RunOutputs, WavWithoutSamplesIsAHeader) {
    std::string error;
    ASSERT_TRUE(write_wav(path("empty.wav"), {}, error));
    const std::string wav = read_all(path("empty.wav"));
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 4), 36u);
    EXPECT_EQ(le32(wav, 40), 0u);
}

TEST_F(RunOutputs, WavThatCannotBeWrittenSaysSo) {
    std::string error;
    // The folder "missing" was never created, and write_wav does not create it.
    EXPECT_FALSE(write_wav(path("missing/a.wav"), {1, 2}, error));
    EXPECT_EQ(error, "cannot write WAV file '" + path("missing/a.wav") + "'");
}

TEST_F(RunOutputs, LayerPictureIsWhiteWhereTheLayerHoldsPixels) {
    auto machine = make_machine();
    auto& layer = machine->video.ysprite;
    // 0xFFFF marks an empty spot. Filling each row here makes the all-black picture independent of
    // what a new machine holds.
    for (auto& row : layer) std::fill(std::begin(row), std::end(row), 0xFFFF);
    std::string error;
    ASSERT_TRUE(write_layer_ppm(path("clear"), ".y.ppm", layer, error)) << error;
    const std::string header = "P6\n512 224\n255\n";
    const std::string clear = read_all(path("clear.y.ppm"));
    // 512 x 224 pixels of three bytes are 344064 bytes.
    EXPECT_EQ(clear, header + std::string(344064, '\0'));

    layer[0][0] = 0;        // any value but 0xFFFF is a pixel
    layer[223][511] = 0x1234;
    layer[224][5] = 0x1234;  // rows past 223 are not part of the picture
    ASSERT_TRUE(write_layer_ppm(path("some"), ".y.ppm", layer, error));
    const std::string some = read_all(path("some.y.ppm"));
    ASSERT_EQ(some.size(), clear.size());
    // The header is 15 bytes long, so this takes the white first pixel and the first byte of its
    // black neighbour. The explicit length keeps the zero byte in the string.
    EXPECT_EQ(some.substr(15, 4), std::string("\xFF\xFF\xFF\0", 4));
    EXPECT_EQ(some.substr(some.size() - 3), "\xFF\xFF\xFF");
    // Two marked pixels of three bytes make 6; a third one in the picture would make 9.
    EXPECT_EQ(std::count(some.begin() + 15, some.end(), '\xFF'), 6);
}

TEST_F(RunOutputs, LayerPictureThatCannotBeWrittenSaysSo) {
    auto machine = make_machine();
    std::string error;
    EXPECT_FALSE(write_layer_ppm(path("missing/l"), ".b.ppm", machine->video.bsprite, error));
    EXPECT_EQ(error, "cannot write picture '" + path("missing/l") + ".b.ppm'");
}

TEST_F(RunOutputs, CoverageSummaryLineAndReport) {
    auto machine = make_machine();
    // 2 of 3 dispatches are 66.7 percent, which the summary rounds to 67.
    machine->dispatches = 3;
    machine->native_dispatches = 2;
    machine->fallback_instructions = 9;
    machine->fallback_pcs[0][0x400] = 9;
    machine->native_routines_hit[1] = 1;
    machine->native_routines_total[1] = 5;
    struct Case {
        std::string report;
        bool verbose;
        std::string out;
    };
    const std::string line = "coverage: 67% native dispatch, 1/5 native routines, 9 fallback instructions, 1 unique "
                             "fallback PCs\n";
    // The line appears when either a report path or verbose is given, and not when both are
    // absent.
    const Case cases[] = {{"", false, ""}, {"", true, line}, {path("r.txt"), false, line}};
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        print_coverage_summary(*machine, c.report, c.verbose);
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_NE(read_all(path("r.txt")).find("\n  $000400 count=9\n"), std::string::npos);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A report that cannot be written adds a message on stderr but does not hold back the summary
    // line.
    print_coverage_summary(*machine, path("missing/r.txt"), false);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vornak: cannot write coverage report '" + path("missing/r.txt") + "'\n");
}

}  // namespace
}  // namespace vornak
