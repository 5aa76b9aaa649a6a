// The test modes with the self-test routines linked in, as the program has them: verdict lines,
// failure messages, exit codes and pictures, in process and through the built program.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/crash/tests/report_lines.h"
#include "platform/testing/scoped_variable.h"
#include "board/machine.h"
#include "host/crash/crash_report.h"
#include "platform/testing/test_folder.h"
#include "host/test_modes.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

const fs::path selftest_image = fs::path(VORNAK_SOURCE_DIR) / "tests/fixtures/selftest.bin";

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class TestModes : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::current_test_folder();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The self-test image with `patches` (offset, byte) applied, written into the folder.
    std::string image(const std::vector<std::pair<size_t, uint8_t>>& patches) {
        std::vector<uint8_t> bytes = read_bytes(selftest_image);
        for (const auto& [offset, value] : patches) bytes.at(offset) = value;
        const fs::path path = dir / "selftest.bin";
        write_bytes(path, bytes);
        return path.string();
    }

    fs::path dir;
};

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

template <typename Run>
Outcome capture(Run run) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = run();
    return {code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
}

// Initial pc (bytes 4-7) moved to the fallback code: the program never stores 06 1234.
const std::vector<std::pair<size_t, uint8_t>> start_at_fallback_code = {{6, 0x04}, {7, 0x00}};
// The fallback code's loop count (MOVEQ #8,D2 at 0x402) made 4: it stores 5 instead of 9.
const std::vector<std::pair<size_t, uint8_t>> short_fallback_loop = {{0x403, 0x04}};

TEST_F(TestModes, SelftestVerdicts) {
    const TestTable linked = linked_test_table();
    ASSERT_NE(linked.pairs, nullptr);
    const std::string missing = (dir / "absent.bin").string();
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> patches;
        bool image_present;
        bool table;
        int code;
        std::string out;
        std::string err;
        bool picture;
    };
    const Case cases[] = {
        {"good image", {}, true, true, 0, "selftest: PASS (shared 00000006, pc 000220, 100000 cycles)\n", "", true},
        // The interpreter runs the fallback code, which stops at 0x414 with 09 in byte 3.
        {"other program",
         start_at_fallback_code,
         true,
         true,
         1,
         "selftest: FAIL (shared 00000009, pc 000414, 100000 cycles)\n",
         "selftest: FAIL shared = 00 00 00 09 00 00 (want ....06 1234)\n",
         true},
        // The routine never reads guest code: other bytes in the program still pass.
        {"program bytes changed", {{0x207, 0x09}}, true, true, 0,
         "selftest: PASS (shared 00000006, pc 000220, 100000 cycles)\n", "", true},
        {"missing image", {}, false, true, 1, "", "selftest: cannot open " + missing + "\n", false},
        {"missing table", {}, true, false, 1, "",
         "selftest: no translated test table; run tools/recompile.py test tests/fixtures/selftest.bin, then rebuild\n",
         false},
        {"both missing", {}, false, false, 1, "", "selftest: cannot open " + missing + "\n", false},
    };
    for (const Case& c : cases) {
        const std::string path = c.image_present ? image(c.patches) : missing;
        const fs::path picture = dir / "work" / "selftest.ppm";
        fs::remove_all(dir / "work");
        const Outcome o = capture([&] { return run_selftest(path, c.table ? linked : TestTable{}, picture.string()); });
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
        EXPECT_EQ(fs::exists(picture), c.picture) << c.name;
        if (c.picture) {
            const std::vector<uint8_t> bytes = read_bytes(picture);
            const std::string header = "P6\n320 224\n255\n";
            ASSERT_EQ(bytes.size(), header.size() + 320 * 224 * 3) << c.name;
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header) << c.name;
        }
    }
}

TEST_F(TestModes, FallbacktestVerdicts) {
    const TestTable linked = linked_test_table();
    ASSERT_NE(linked.pairs, nullptr);
    const std::string missing = (dir / "absent.bin").string();
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> patches;
        bool image_present;
        bool table;
        int code;
        std::string out;
        std::string err;
    };
    // The fallback code: two MOVEQs, nine passes of ADDQ, SUBQ, BPL, a byte store and STOP
    // make 31 instructions at 7 distinct pcs; with the loop cut to five passes, 19.
    const Case cases[] = {
        {"good image", {}, true, true, 0,
         "fallbacktest: PASS (shared 00000009, pc 000414, 31 fallback instrs, 7 fallback PCs)\n", ""},
        {"short loop", short_fallback_loop, true, true, 1,
         "fallbacktest: FAIL (shared 00000005, pc 000414, 19 fallback instrs, 7 fallback PCs)\n", ""},
        // The image's start vector does not matter: the test sets the pc itself.
        {"other start", start_at_fallback_code, true, true, 0,
         "fallbacktest: PASS (shared 00000009, pc 000414, 31 fallback instrs, 7 fallback PCs)\n", ""},
        {"missing image", {}, false, true, 1, "", "fallbacktest: cannot open " + missing + "\n"},
        {"missing table", {}, true, false, 1, "", "fallbacktest: no translated test table\n"},
    };
    for (const Case& c : cases) {
        const std::string path = c.image_present ? image(c.patches) : missing;
        const Outcome o = capture([&] { return run_fallbacktest(path, c.table ? linked : TestTable{}); });
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_EQ(o.err, c.err) << c.name;
    }
}

TEST_F(TestModes, VideotestPassesWithoutRomsAndWritesItsPicture) {
    const fs::path picture = dir / "work" / "videotest.ppm";  // the folder does not exist yet
    const Outcome o = capture([&] { return run_videotest(picture.string()); });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "videotest: PASS (view 320x224)\n");
    EXPECT_EQ(o.err, "");
    const std::vector<uint8_t> bytes = read_bytes(picture);
    const std::string header = "P6\n320 224\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + 320 * 224 * 3);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    // The picture is not one flat colour.
    const uint8_t first = bytes[header.size()];
    bool varied = false;
    for (size_t n = header.size(); n < bytes.size() && !varied; ++n) varied = bytes[n] != first;
    EXPECT_TRUE(varied);
}

TEST_F(TestModes, PictureThatCannotBeWrittenIsNotedWithoutChangingTheVerdict) {
    write_bytes(dir / "work", {0x00});  // a file where the folder should be
    const fs::path picture = dir / "work" / "videotest.ppm";
    const Outcome o = capture([&] { return run_videotest(picture.string()); });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "videotest: PASS (view 320x224)\n");
    EXPECT_NE(o.err.find("videotest: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(picture.string()), std::string::npos) << o.err;
}

TEST(VideoTestPattern, PaletteAndRotationSetUp) {
    auto machine = make_machine();
    machine_reset(*machine);
    apply_video_test_pattern(*machine);
    // (5i & 0x1F) | (0x30i & 0x1F0) | (0x700i & 0x1F00), worked out by hand.
    const std::pair<uint32_t, uint16_t> palette[] = {{0, 0x0000}, {1, 0x0735}, {7, 0x1153}, {0x1FFF, 0x19DB}};
    for (const auto& [index, word] : palette) EXPECT_EQ(machine->palette_ram[index], word) << index;
    EXPECT_EQ(machine->palette_ram[0x2000], 0);  // only the first 0x2000 entries
    const uint8_t group[4] = {0x00, 0x00, 0x01, 0xFF};
    for (uint32_t offset : {0u, 1u, 2u, 3u, 0x3FEu, 0x3FFu}) EXPECT_EQ(machine->rotation_ram[offset], group[offset % 4]);
    EXPECT_EQ(machine->rotation_ram[0x400], 0);
    const uint8_t params[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 0; n < 24; ++n) EXPECT_EQ(machine->rotation_ram[0x7E0 + n], params[n]) << n;
}

TEST(VideoTestVerdict, LooksOnlyAtTheViewColumns) {
    struct Case {
        int32_t view;
        int line;
        int column;  // -1: the frame stays blank
        bool shows;
    };
    const Case cases[] = {
        {320, 0, -1, false}, {320, 223, 319, true}, {320, 0, 320, false}, {426, 0, 425, true},
        {426, 100, 426, false}, {512, 5, 511, true}, {0, 0, 0, false}, {600, 7, 511, true},
    };
    for (const Case& c : cases) {
        auto machine = make_machine();
        machine->view = c.view;
        if (c.column >= 0) machine->video.frame[c.line][c.column] = 0x0800;
        EXPECT_EQ(frame_shows_picture(*machine), c.shows) << c.view << " " << c.line << " " << c.column;
    }
}

// The program itself, started in a folder of its own with the image where it looks for it.
class Program : public TestModes {
protected:
    Outcome run(const std::string& args) {
        const int code = start_and_wait(args);
        const auto text = [&](const char* name) {
            const std::vector<uint8_t> bytes = read_bytes(dir / name);
            std::string s(bytes.begin(), bytes.end());
#if defined(_WIN32)
            // Standard output and error are text streams there, with "\r\n" line ends.
            for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
#endif
            return s;
        };
        return {code, text("stdout.txt"), text("stderr.txt")};
    }
#if defined(_WIN32)
    // A GUI program: started directly (a command shell would not wait for it), with its
    // output in files; the exit code, or -1 when it could not be started.
    int start_and_wait(const std::string& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto create = [&](const char* name) {
            return CreateFileW((dir / name).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE out = create("stdout.txt");
        HANDLE err = create("stderr.txt");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        const std::wstring program = executable.wstring();
        std::wstring line = L"\"" + program + L"\" " + std::wstring(args.begin(), args.end());
        PROCESS_INFORMATION process{};
        const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            dir.wstring().c_str(), &startup, &process);
        CloseHandle(out);
        CloseHandle(err);
        if (!started) return -1;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(code);
    }
    fs::path executable = fs::absolute(VORNAK_EXECUTABLE).make_preferred();
#else
    int start_and_wait(const std::string& args) {
        const std::string command = "cd '" + dir.string() + "' && '" VORNAK_EXECUTABLE "' " + args +
                                    " >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
#endif
    void place_image(const std::vector<std::pair<size_t, uint8_t>>& patches) {
        const std::string built = image(patches);
        write_bytes(dir / "tests/fixtures/selftest.bin", read_bytes(built));
        fs::remove(built);
    }
};

TEST_F(Program, TestModesChosenOnTheCommandLine) {
    const std::string selftest_pass = "selftest: PASS (shared 00000006, pc 000220, 100000 cycles)\n";
    const std::string fallback_pass =
        "fallbacktest: PASS (shared 00000009, pc 000414, 31 fallback instrs, 7 fallback PCs)\n";
    struct Case {
        std::string args;
        bool image;  // the image in tests/fixtures below the folder
        int code;
        std::string out;
        std::string err;
        std::vector<std::string> pictures;  // under work/
    };
    const Case cases[] = {
        {"--selftest", true, 0, selftest_pass, "", {"selftest.ppm"}},
        {"--fallbacktest", true, 0, fallback_pass, "", {}},
        {"--videotest", false, 0, "videotest: PASS (view 320x224)\n", "", {"videotest.ppm"}},
        // The first test mode in the fixed order wins, whatever the order of the arguments.
        {"--videotest --selftest", true, 0, selftest_pass, "", {"selftest.ppm"}},
        {"--windowtest --fallbacktest --videotest", false, 0, "videotest: PASS (view 320x224)\n", "",
         {"videotest.ppm"}},
        {"--inputtest --fallbacktest", true, 0, fallback_pass, "", {}},
        // Test modes need no ROM folder and ignore the run options.
        {"--rom /nonexistent --widescreen --selftest", true, 0, selftest_pass, "", {"selftest.ppm"}},
        {"--selftest", false, 1, "", "selftest: cannot open tests/fixtures/selftest.bin\n", {}},
        {"--fallbacktest", false, 1, "", "fallbacktest: cannot open tests/fixtures/selftest.bin\n", {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "work");
        fs::remove_all(dir / "tests");
        if (c.image) place_image({});
        const Outcome o = run(c.args);
        EXPECT_EQ(o.code, c.code) << c.args;
        EXPECT_EQ(o.out, c.out) << c.args;
        EXPECT_EQ(o.err, c.err) << c.args;
        std::vector<std::string> pictures;
        if (fs::exists(dir / "work")) {
            for (const auto& entry : fs::directory_iterator(dir / "work")) pictures.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(pictures, c.pictures) << c.args;
    }
}

TEST_F(Program, FailingSelftestExitsWithOneAndStillWritesItsPicture) {
    place_image(start_at_fallback_code);
    const Outcome o = run("--selftest");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "selftest: FAIL (shared 00000009, pc 000414, 100000 cycles)\n");
    EXPECT_EQ(o.err, "selftest: FAIL shared = 00 00 00 09 00 00 (want ....06 1234)\n");
    EXPECT_TRUE(fs::exists(dir / "work/selftest.ppm"));
}

TEST_F(Program, FailingFallbacktestExitsWithOne) {
    place_image(short_fallback_loop);
    const Outcome o = run("--fallbacktest");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "fallbacktest: FAIL (shared 00000005, pc 000414, 19 fallback instrs, 7 fallback PCs)\n");
    EXPECT_EQ(o.err, "");
}


#if defined(_WIN32)
// Crashes of the program itself: the exit code, the report on standard error and in its two
// files beside the executable, and the minidump. The program runs as a copy of its own in the
// test's folder, which its crash files share with nothing else (and which shows that the
// executable runs alone).
class CrashingProgram : public Program {
protected:
    void SetUp() override {
        Program::SetUp();
        program_folder = dir / "program";
        fs::create_directories(program_folder);
        executable = program_folder / "vornak.exe";
        fs::copy_file(fs::absolute(VORNAK_EXECUTABLE), executable);
    }
    // Checks the report's frame and files; the report text on standard error is `r`.
    void expect_report_files(const std::string& r, const std::string& reason) {
        ASSERT_TRUE(r.starts_with("=== Vornak crash report ===\n")) << r;
        EXPECT_EQ(field(r, "reason"), reason) << r;
        const fs::path report = field(r, "report");
        EXPECT_EQ(report.parent_path(), program_folder) << r;
        EXPECT_EQ(field(r, "minidump"), report.string() + ".dmp") << r;
        const auto slurp = [](const fs::path& path) {
            const std::vector<uint8_t> bytes = read_bytes(path);
            return std::string(bytes.begin(), bytes.end());
        };
        EXPECT_EQ(slurp(report), r);
        EXPECT_EQ(slurp(program_folder / "crash.log"), r);
        const std::string dump = slurp(report.string() + ".dmp");
        EXPECT_TRUE(dump.starts_with("MDMP")) << dump.substr(0, 16);
        EXPECT_EQ(slurp(program_folder / "crash.dmp"), dump);
    }
    fs::path program_folder;
};

TEST_F(CrashingProgram, AccessViolationEndsWithItsOwnCodeAfterTheReport) {
    const Outcome o = run("--crash-test");
    EXPECT_EQ(static_cast<uint32_t>(o.code), 0xC0000005u);
    EXPECT_EQ(o.out, "");
    expect_report_files(o.err, "unhandled exception");
    // The address in the C runtime's own %p digits.
    EXPECT_TRUE(field(o.err, "exception").starts_with("0xC0000005 (ACCESS_VIOLATION) at ")) << o.err;
    EXPECT_EQ(field(o.err, "access"), "write at 0000000000000000");
    // The program adds the machine's section; the crash comes before the machine exists.
    EXPECT_TRUE(has_line(o.err, "machine: not created")) << o.err;
}

TEST_F(CrashingProgram, UncaughtExceptionEndsWithCode3) {
    const Outcome o = run("--crash-test-cpp");
    EXPECT_EQ(o.code, EXIT_CRASH);
    expect_report_files(o.err, "std::terminate");
    EXPECT_EQ(field(o.err, "detail"), "deliberate crash-test exception");
}

TEST_F(CrashingProgram, HangTestEndsWithCode4FromTheWatchdog) {
    const ScopedVariable hang("VORNAK_HANG_TEST", "1");
    const ScopedVariable timeout("VORNAK_HANG_TIMEOUT", "2");
    const Outcome o = run("--selftest");
    EXPECT_EQ(o.code, EXIT_HANG);
    expect_report_files(o.err, "hang watchdog");
    EXPECT_TRUE(field(o.err, "detail").starts_with("no emulated frame for ")) << o.err;
}
#endif

// The window test gets its window on SDL's dummy video driver only where a test allows it; for
// the user that driver and the offscreen one are no display, and so is a driver that does not
// exist. Each case picks the driver itself, so no display is involved.
TEST(WindowTest, PassesWithAWindowAndSkipsWithout) {
    struct Case {
        const char* driver;
        VirtualVideo virtual_video;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"dummy", VirtualVideo::allow, 0, "windowtest: PASS\n"},
        {"dummy", VirtualVideo::refuse, 1, "windowtest: SKIP (no display/SDL)\n"},
        {"offscreen", VirtualVideo::refuse, 1, "windowtest: SKIP (no display/SDL)\n"},
        {"no-such-driver", VirtualVideo::allow, 1, "windowtest: SKIP (no display/SDL)\n"},
    };
    const ScopedVariable x11("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    for (const Case& c : cases) {
        const ScopedVariable video("SDL_VIDEODRIVER", c.driver);
        const ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
        ::testing::internal::CaptureStdout();
        const int code = run_windowtest(c.virtual_video);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << c.driver;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.driver << ": " << out;
    }
}

}  // namespace
}  // namespace vornak
