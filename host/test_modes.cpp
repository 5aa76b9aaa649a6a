// --selftest, --fallbacktest and --videotest.
#include "host/test_modes.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "board/coverage.h"
#include "board/debug_output.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "board/video.h"
#include "host/play/frontend.h"
#include "platform/system/path_text.h"
#include "settings/settings.h"

namespace vornak {

namespace {

// Built-in checks that each set up a machine, do one job and return an exit code, 0 for a pass and
// 1 otherwise. The two CPU tests load a small program through test_program_machine, run CPU 0 to a
// fixed target and look for expected bytes in shared RAM. The video and window tests need no
// program: they fill palette and rotation RAM with a pattern and render it, then either search the
// frame for a lit pixel or hand the machine to the frontend.
const char* verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

// The pictures go into the working folder, which a fresh checkout does not have yet. A picture
// that still cannot be written is noted; the verdict does not depend on it.
void write_picture(const Machine& machine, const std::string& path, const char* tag) {
    const std::filesystem::path folder = path_from_utf8(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::string error;
    if (!write_frame_ppm(machine, path, error)) std::fprintf(stderr, "%s: %s\n", tag, error.c_str());
}

// Steps shared by both CPU tests: the image as the main ROM and the table on CPU 0, reset.
// Null with the failure reported when the image or the table is missing.
std::unique_ptr<Machine> test_program_machine(const std::string& image, const TestTable& table, const char* tag,
                                              const char* no_table_message) {
    std::unique_ptr<Machine> machine = make_machine();
    std::string error;
    if (!load_selftest_rom(*machine, image, error)) {
        std::fprintf(stderr, "%s: %s\n", tag, error.c_str());
        return nullptr;
    }
    // The image is loaded before this check, so when both are missing the image is the one
    // reported.
    if (!table.pairs) {
        std::fputs(no_table_message, stderr);
        return nullptr;
    }
    install_translated_table(*machine, 0, table.pairs, table.count);
    machine_reset(*machine);
    return machine;
}

// A big-endian long into rotation_ram.
void put_long(uint8_t* bytes, uint32_t value) {
    // Written byte by byte, so the result does not depend on the host's byte order: 0x00004000
    // becomes 00 00 40 00.
    for (int n = 0; n < 4; ++n) bytes[n] = static_cast<uint8_t>(value >> (24 - 8 * n));
}

}  // namespace

TestTable linked_test_table() {
    // Optional references: null in a build without the generated units.
    if (!linked_address(translated_test_table) || !linked_address(&translated_test_count)) return {};
    return {translated_test_table, translated_test_count};
}

int run_selftest(const std::string& image, const TestTable& table, const std::string& picture) {
    std::unique_ptr<Machine> machine = test_program_machine(
        image, table, "selftest",
        "selftest: no translated test table; run tools/recompile.py test tests/fixtures/selftest.bin, then rebuild\n");
    if (!machine) return 1;
    run_cpu(*machine, 0, TEST_CPU_TARGET);

    const uint8_t* shared = machine->shared_ram;
    const bool pass = shared[3] == 0x06 && shared[4] == 0x12 && shared[5] == 0x34;
    if (!pass) {
        std::fprintf(stderr, "selftest: FAIL shared = %02X %02X %02X %02X %02X %02X (want ....06 1234)\n", shared[0],
                     shared[1], shared[2], shared[3], shared[4], shared[5]);
    }
    write_picture(*machine, picture, "selftest");
    const CpuContext& cpu = machine->cpus[0].context;
    std::printf("selftest: %s (shared %02X%02X%02X%02X, pc %06X, %lld cycles)\n", verdict(pass), shared[0], shared[1],
                shared[2], shared[3], static_cast<unsigned>(cpu.pc), static_cast<long long>(cpu.cycles));
    return pass ? 0 : 1;
}

int run_fallbacktest(const std::string& image, const TestTable& table) {
    std::unique_ptr<Machine> machine =
        test_program_machine(image, table, "fallbacktest", "fallbacktest: no translated test table\n");
    if (!machine) return 1;
    // No routine starts here, so the interpreter takes over from the first instruction.
    machine->cpus[0].context.pc = FALLBACK_TEST_PC;
    run_cpu(*machine, 0, TEST_CPU_TARGET);

    const uint64_t instructions = machine->fallback_instructions;
    const uint64_t pcs = count_unique_fallback_pcs(*machine);
    const uint8_t* shared = machine->shared_ram;
    // The right byte in shared RAM is not enough: the counters must also show that the interpreter
    // ran, or translated code alone could pass this test.
    const bool pass = instructions > 0 && pcs > 0 && shared[3] == 0x09;
    std::printf("fallbacktest: %s (shared %02X%02X%02X%02X, pc %06X, %llu fallback instrs, %zu fallback PCs)\n",
                verdict(pass), shared[0], shared[1], shared[2], shared[3],
                static_cast<unsigned>(machine->cpus[0].context.pc), static_cast<unsigned long long>(instructions),
                static_cast<size_t>(pcs));
    return pass ? 0 : 1;
}

void apply_video_test_pattern(Machine& machine) {
    for (uint32_t i = 0; i < 0x2000; ++i) {
        // 16-bit arithmetic, as the palette words are.
        const uint16_t word = static_cast<uint16_t>(((5 * i) & 0x1F) | ((0x30 * i) & 0x1F0) | ((0x700 * i) & 0x1F00));
        machine.palette_ram[i] = word;
    }
    static const uint8_t group[4] = {0x00, 0x00, 0x01, 0xFF};
    for (uint32_t offset = 0; offset < 0x400; ++offset) machine.rotation_ram[offset] = group[offset % 4];
    static const uint32_t unscaled_view[6] = {0, 0, 0x00004000, 0x00004000, 0, 0};
    // The view is written after the fill, which could otherwise overwrite it.
    for (int n = 0; n < 6; ++n) put_long(machine.rotation_ram + ROTATION_PARAMS_OFFSET + 4 * n, unscaled_view[n]);
}

bool frame_shows_picture(const Machine& machine) {
    // The view width is held between 0 and the row length of the frame buffer, so the scan stays
    // inside a row. A width of zero or less leaves no columns and the answer is false.
    const int32_t columns = machine.view < 0 ? 0 : (machine.view > VIDEO_PITCH ? VIDEO_PITCH : machine.view);
    for (int line = 0; line < VIDEO_LINES; ++line) {
        for (int32_t column = 0; column < columns; ++column) {
            if (machine.video.frame[line][column] != 0) return true;
        }
    }
    return false;
}

int run_videotest(const std::string& picture) {
    std::unique_ptr<Machine> machine = make_machine();
    machine_reset(*machine);
    apply_video_test_pattern(*machine);
    render_video_frame(*machine);
    // One non-zero pixel is enough, so this shows that something was drawn, not that the pattern
    // is correct.
    const bool pass = frame_shows_picture(*machine);
    write_picture(*machine, picture, "videotest");
    std::printf("videotest: %s (view %dx%d)\n", verdict(pass), static_cast<int>(machine->view), VIDEO_LINES);
    return pass ? 0 : 1;
}

int run_windowtest(VirtualVideo virtual_video) {
    std::unique_ptr<Machine> machine = make_machine();
    machine_reset(*machine);
    apply_video_test_pattern(*machine);
    render_video_frame(*machine);
    for (CpuSlot& slot : machine->cpus) slot.reset = 1;
    Settings settings;  // defaults: the window test reads no settings file
    const bool shown = run_frontend(*machine, settings, 60, false, false, virtual_video);
    std::printf("windowtest: %s\n", shown ? "PASS" : "SKIP (no display/SDL)");
    return shown ? 0 : 1;
}

}  // namespace vornak
