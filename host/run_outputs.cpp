// WAV, layer pictures and the coverage summary.
#include "host/run_outputs.h"

#include <cstdio>
#include <fstream>

#include "board/coverage.h"
#include "board/machine.h"
#include "platform/system/path_text.h"

namespace vornak {

namespace {

// Low byte first, as RIFF requires whatever the host's byte order: 0x1234 gives 34 12. Bits above
// 16 are dropped.
void put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first too: 48000 is 0xBB80 and becomes 80 BB 00 00.
void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path_from_utf8(path), std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, std::string& error) {
    // The RIFF sizes are 32-bit; a longer recording is cut to what they can describe.
    const uint64_t limit = 0xFFFFFFFFull - 36;
    uint64_t data_bytes = static_cast<uint64_t>(samples.size()) * 2;
    if (data_bytes > limit) data_bytes = limit;
    // Rounds down to whole 16-bit samples: the limit 4294967259 becomes 4294967258, so the size in
    // the header equals the bytes the loop writes.
    data_bytes &= ~uint64_t(1);
    const uint32_t d = static_cast<uint32_t>(data_bytes);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes less 8 is 36.
    put32(wav, d + 36);
    wav += "WAVEfmt ";
    // A 16-byte format chunk follows: PCM, 2 channels, the rate, 48000 * 4 bytes per second, 4
    // bytes per stereo frame, 16 bits per sample.
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, 48000);
    put32(wav, 192000);
    put16(wav, 4);
    put16(wav, 16);
    wav += "data";
    put32(wav, d);
    wav.reserve(wav.size() + d);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
    for (uint32_t i = 0; i < d / 2; ++i) put16(wav, static_cast<uint16_t>(samples[i]));
    if (!write_file(path, wav)) {
        error = "cannot write WAV file '" + path + "'";
        return false;
    }
    return true;
}

// `layer` must point to at least LAYER_PICTURE_ROWS rows, since the pointer type carries only the
// row width.
bool write_layer_ppm(const std::string& prefix, const std::string& suffix, const uint16_t (*layer)[512],
                     std::string& error) {
    const std::string path = prefix + suffix;
    std::string picture = "P6\n" + std::to_string(LAYER_PICTURE_WIDTH) + " " +
                          std::to_string(LAYER_PICTURE_ROWS) + "\n255\n";
    picture.reserve(picture.size() + LAYER_PICTURE_WIDTH * LAYER_PICTURE_ROWS * 3);
    for (int y = 0; y < LAYER_PICTURE_ROWS; ++y) {
        for (int x = 0; x < LAYER_PICTURE_WIDTH; ++x) {
            // Only 0xFFFF is transparent; a pixel of value 0 is drawn white like the others.
            const char level = layer[y][x] == 0xFFFF ? '\0' : '\xFF';
            picture.append(3, level);
        }
    }
    if (!write_file(path, picture)) {
        error = "cannot write picture '" + path + "'";
        return false;
    }
    return true;
}

void print_coverage_summary(const Machine& machine, const std::string& report_path, bool verbose) {
    if (report_path.empty() && !verbose) return;
    // A failed report does not stop the summary line below, and the caller is not told of it.
    if (!report_path.empty() && !write_coverage_report(machine, report_path)) {
        std::fprintf(stderr, "vornak: cannot write coverage report '%s'\n", report_path.c_str());
    }
    std::printf("coverage: %d%% native dispatch, %zu/%zu native routines, %llu fallback instructions, %zu unique "
                "fallback PCs\n",
                native_dispatch_percent(machine), static_cast<size_t>(count_native_routines_hit(machine)),
                static_cast<size_t>(count_native_routines(machine)),
                static_cast<unsigned long long>(machine.fallback_instructions),
                static_cast<size_t>(count_unique_fallback_pcs(machine)));
}

}  // namespace vornak
