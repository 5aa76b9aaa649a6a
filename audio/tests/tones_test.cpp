// The fixture sound program: NMI commands, timer interrupts, an FM tone and a PCM tone,
// rendered for three seconds into a WAV file whose tones are checked by frequency.
#include <gtest/gtest.h>

#include <fstream>

#include "audio_test_util.h"

namespace vornak::test {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bank 1, page 0: a square wave of 16 samples (eight at +64, eight at -64); the rest silence.
std::vector<uint8_t> square_image() {
    std::vector<uint8_t> image(0x200000, 0x80);
    for (int a = 0; a < 0x100; ++a) image[0x10000 + a] = (a & 8) ? 0x40 : 0xC0;
    return image;
}

void put32(std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
}
void put16(std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
}

void write_wav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, OUTPUT_RATE);
    put32(out, OUTPUT_RATE * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (int16_t s : pcm) put16(out, static_cast<uint16_t>(s));
}

std::vector<double> left_of_wav(const std::string& path, int first_frame, int last_frame) {
    const std::vector<uint8_t> wav = read_file(path);
    std::vector<double> out;
    for (size_t f = static_cast<size_t>(first_frame) * 800; f < static_cast<size_t>(last_frame) * 800; ++f) {
        const size_t at = 44 + f * 4;
        out.push_back(static_cast<int16_t>(wav[at] | (wav[at + 1] << 8)));
    }
    return out;
}

// KC 0x4A is the A above middle C at the chip's usual 3.579545 MHz; this board clocks it faster.
const double FM_HZ = 440.0 * 4026987.0 / 3579545.0;
const double PCM_HZ = 31460.0 / 32.0;  // 16 samples at half a sample per step

TEST(FixtureProgram, RendersItsTonesIntoAWav) {
    Board b(read_file(std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/z80/tones.bin"), square_image());
    ASSERT_GT(b.z80.size(), 0x100u);
    std::vector<int16_t> all;
    for (int frame = 0; frame < 180; ++frame) {
        if (frame == 1) b->write_latch(0x01, 0);  // FM on
        if (frame == 60) {
            b->write_latch(0x03, 1000);  // FM off and PCM on in one frame: both must arrive
            b->write_latch(0x02, 1000);
        }
        if (frame == 120) b->write_latch(0x01, 5000);
        b->render_frame();
        all.insert(all.end(), b->output.begin(), b->output.end());
    }
    const std::string wav = temp_path("fixture_tones.wav");
    write_wav(wav, all);

    // The program saw every command, in order, each through its own NMI.
    EXPECT_EQ(b->sound_ram[1], 4);
    EXPECT_EQ(std::vector<uint8_t>(b->sound_ram + 0x200, b->sound_ram + 0x204),
              (std::vector<uint8_t>{0x01, 0x03, 0x02, 0x01}));
    // Timer A every 4096 cycles, each expiry taken as an interrupt. Expiry waits for the end
    // of the running instruction and the timer re-arms from there, so a little time slips.
    const uint32_t irqs = b->sound_ram[2] | (b->sound_ram[3] << 8);
    const double periods = static_cast<double>(b->z80_state.cycles) / 4096.0;
    EXPECT_LE(irqs, periods);
    EXPECT_GE(irqs, periods * 0.995);

    struct Segment {
        const char* name;
        int first, last;
        bool fm, pcm;
    };
    const Segment segments[] = {
        {"FM alone", 10, 58, true, false},
        {"PCM alone", 70, 118, false, true},
        {"both", 130, 178, true, true},
    };
    for (const Segment& s : segments) {
        SCOPED_TRACE(s.name);
        const std::vector<double> x = left_of_wav(wav, s.first, s.last);
        const double fm = tone_power(x, FM_HZ, OUTPUT_RATE);
        const double pcm = tone_power(x, PCM_HZ, OUTPUT_RATE);
        const double off = tone_power(x, 700.0, OUTPUT_RATE);  // between the two
        const double loud = std::max(fm, pcm);
        EXPECT_GT(loud, 1000.0 * off);
        // A tone that plays stands out; one that does not is a thousandth of the other or less.
        EXPECT_EQ(fm > 1e4, s.fm) << fm;
        EXPECT_EQ(pcm > 1e4, s.pcm) << pcm;
        EXPECT_EQ(fm < 1e-3 * loud, !s.fm) << fm << " vs " << loud;
        EXPECT_EQ(pcm < 1e-3 * loud, !s.pcm) << pcm << " vs " << loud;
    }
    // The FM tone's pitch: the strongest bin in 480..510 Hz is within 1 Hz of the expected one.
    const std::vector<double> fm_only = left_of_wav(wav, 10, 58);
    double best_hz = 0.0, best = 0.0;
    for (double hz = 480.0; hz <= 510.0; hz += 0.25) {
        const double p = tone_power(fm_only, hz, OUTPUT_RATE);
        if (p > best) best = p, best_hz = hz;
    }
    EXPECT_NEAR(best_hz, FM_HZ, 1.0);
}

}  // namespace
}  // namespace vornak::test
