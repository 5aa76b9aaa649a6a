// Start-up over argument vectors: exit codes and the exact messages on stdout and stderr.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/entry.h"
#include "scoped_variable.h"

namespace vornak {
namespace {

const std::string fixture_roms = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/board/roms";

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome run(std::vector<const char*> args) {
    args.insert(args.begin(), "vornak");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = vornak_main(static_cast<int>(args.size()), args.data());
    Outcome o{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return o;
}

TEST(Entry, ExitCodesAndMessages) {
    const std::string usage = usage_text("vornak");
    const std::string range = "vornak: --trace-line/--dump-line must be in 0..261\n";
    struct Case {
        std::vector<const char*> args;
        int code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--frames", "5", "-h"}, 0, usage, ""},
        {{"-x"}, 2, usage, "unknown option: -x\n"},
        {{"--dip-a"}, 2, usage, "unknown option: --dip-a\n"},
        {{"--frames", "3", "--wav"}, 2, usage, "unknown option: --wav\n"},
        {{"--bogus", "--trace-line", "999"}, 2, usage, "unknown option: --bogus\n"},
        // These tests link no self-test routines; the image is found from the repo root.
        {{"--selftest"}, 1, "", "selftest: no translated test table; run tools/build.ps1\n"},
        {{"--inputtest", "--fallbacktest"}, 1, "", "fallbacktest: no translated test table\n"},  // the first in order wins
        {{"--trace-line", "262"}, 2, "", range},
        {{"--dump-line", "300", "--rom", "/nonexistent"}, 2, "", range},  // before the Machine is built
        {{"--trace-line", "99999999999"}, 2, "", range},                   // saturates, then fails the range
        {{"--trace-line", "261", "--dump-line", "-3", "--rom", "/nonexistent"},
         1,
         "",
         "vornak: cannot open /nonexistent/main.bin\n"
         "vornak: run tools/prepare_rom.py with your own skarvel.zip first\n"},
        // These tests link no translated tables.
        {{"--rom", fixture_roms.c_str()}, 1, "", "vornak: translated code missing; run tools/recompile.py then rebuild\n"},
        {{"--play", "--rom", fixture_roms.c_str()},
         1,
         "",
         "vornak: translated code missing; run tools/recompile.py then rebuild\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        const std::string first = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.code, c.code) << first;
        EXPECT_EQ(o.out, c.out) << first;
        EXPECT_EQ(o.err, c.err) << first;
    }
}


// Without arguments: the executable's folder becomes the current folder, the ROM preparation
// finds no archive, and with no display the message box's text goes to stderr.
TEST(Entry, NoArgumentsWithoutArchive) {
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the message goes to a message box, a dialog that waits for a click";
#endif
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / ("vornak_entry_noargs_" + std::to_string(getpid()));
    fs::remove_all(data);
    const fs::path start = fs::current_path();
    Outcome o;
    fs::path during;
    {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", data.string().c_str());
        const ScopedVariable x11("DISPLAY", nullptr);
        const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
        o = run({});
        during = fs::current_path();
        fs::current_path(start);
    }
    const std::string roms = (data / "roms").string();
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Vornak: Put your MAME skarvel.zip (World, Rev A) in:\n" + roms + "\n\nThen run Vornak.exe again.\n");
    EXPECT_EQ(during, fs::canonical("/proc/self/exe").parent_path());
    EXPECT_TRUE(fs::is_regular_file(data / "roms" / "README.txt"));
    fs::remove_all(data);
}

}  // namespace
}  // namespace vornak
