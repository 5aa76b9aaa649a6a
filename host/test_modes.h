// The self-contained checks chosen on the command line: the self test of the translated-routine
// path, the fallback test of the interpreter path and the video test of the renderer. Each
// builds its own Machine, prints one verdict line on stdout and returns its exit code.
#pragma once

#include <cstdint>
#include <string>

#include "board/translated.h"
#include "host/play/frontend.h"

namespace vornak {

struct Machine;

// Paths relative to the current folder.
inline constexpr const char* SELFTEST_IMAGE = "tests/fixtures/selftest.bin";
inline constexpr const char* SELFTEST_PICTURE = "work/selftest.ppm";
inline constexpr const char* VIDEOTEST_PICTURE = "work/videotest.ppm";

// What the CPU runs for the tests.
inline constexpr int64_t TEST_CPU_TARGET = 100000;
inline constexpr uint32_t FALLBACK_TEST_PC = 0x000400;

// A translated table; `pairs` is null when the build links none.
struct TestTable {
    const TranslatedEntry* pairs = nullptr;
    uint64_t count = 0;
};

// The self-test program's table as linked into this build.
TestTable linked_test_table();

// The test modes with their inputs spelled out (the program passes the fixed paths above and
// the linked table). Exit code 0 on a pass, 1 otherwise.
int run_selftest(const std::string& image, const TestTable& table, const std::string& picture);
int run_fallbacktest(const std::string& image, const TestTable& table);
int run_videotest(const std::string& picture);
// Opens the frontend's window on the video test's picture for 60 frames; a machine without a
// display (SDL's virtual video drivers count as none, unless a test allows them) skips with
// exit code 1.
int run_windowtest(VirtualVideo virtual_video = VirtualVideo::refuse);

// The video test's palette and rotation set-up: an unscaled, unrotated view of a striped
// background through a graded palette. The Machine must have been reset.
void apply_video_test_pattern(Machine& machine);
// True when any frame line holds a non-zero value in its first `view` columns.
bool frame_shows_picture(const Machine& machine);

}  // namespace vornak
