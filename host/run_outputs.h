// Outputs of a headless run: the WAV file of the collected audio, the sprite-layer pictures
// and the coverage summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornak {

struct Machine;

constexpr int LAYER_PICTURE_WIDTH = 512;
constexpr int LAYER_PICTURE_ROWS = 224;

// 16-bit stereo PCM at 48000 Hz, the samples left and right interleaved. False with a one-line
// `error` when the file cannot be written.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, std::string& error);

// prefix + suffix: white where the layer holds a pixel, black where it is transparent; rows
// 0-223 of a layer of 512-wide rows.
bool write_layer_ppm(const std::string& prefix, const std::string& suffix, const uint16_t (*layer)[512],
                     std::string& error);

// Writes the coverage report when `report_path` is not empty (a failure is reported on
// stderr), then prints the "coverage:" line; nothing at all without a path and without verbose.
void print_coverage_summary(const Machine& machine, const std::string& report_path, bool verbose);

}  // namespace vornak
