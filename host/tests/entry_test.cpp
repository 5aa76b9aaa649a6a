// Start-up over argument vectors: exit codes and the exact messages on stdout and stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "board/machine.h"
#include "host/entry.h"
#include "host/rom_prep.h"
#include "scoped_variable.h"
#include "platform/testing/test_folder.h"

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
        {{"--selftest"},
         1,
         "",
         "selftest: no translated test table; run tools/recompile.py test tests/fixtures/selftest.bin, then rebuild\n"},
        {{"--inputtest", "--fallbacktest"}, 1, "", "fallbacktest: no translated test table\n"},  // the first in order wins
        {{"--trace-line", "262"}, 2, "", range},
        {{"--dump-line", "300", "--rom", "/nonexistent"}, 2, "", range},  // before the Machine is built
        {{"--trace-line", "99999999999"}, 2, "", range},                   // saturates, then fails the range
        {{"--trace-line", "261", "--dump-line", "-3", "--rom", "/nonexistent"},
         1,
         "",
         "vornak: cannot open /nonexistent/main.bin\n"
         "vornak: --rom names the folder of the seven region images (main.bin, subx.bin, suby.bin, ysprite.bin, "
         "bsprite.bin, z80.bin, pcm.bin); \"The ROM set\" in README.md says how to make them\n"},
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


// What the messages send the user to exists: every "tools/..." script and fixture they name,
// the README and its section, and the program under its own file name.
TEST(Entry, MessagesNameWhatExists) {
    namespace fs = std::filesystem;
    const fs::path root = VORNAK_SOURCE_DIR;
    const Outcome selftest = run({"--selftest"});
    const Outcome rom = run({"--rom", "/nonexistent"});
    const RomPrepResult prepared = [] {
        const fs::path data = test::process_folder() / "entry_messages";
        const ScopedVariable data_dir("VORNAK_DATA_DIR", data.string().c_str());
        const RomPrepResult result = prepare_roms(data.string());
        fs::remove_all(data);
        return result;
    }();
    for (const std::string& text : {selftest.err, rom.err, prepared.message}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("Vornak.exe"), std::string::npos);
        for (size_t at = 0; (at = text.find_first_of("/", at)) != std::string::npos; ++at) {
            const size_t begin = text.find_last_of(" \n(", at) + 1;
            const std::string word = text.substr(begin, text.find_first_of(" ,;\n)", at) - begin);
            if (word.starts_with("tools/") || word.starts_with("tests/")) {
                EXPECT_TRUE(fs::is_regular_file(root / word)) << word;
            }
        }
    }
    EXPECT_NE(rom.err.find("\"The ROM set\" in README.md"), std::string::npos) << rom.err;
    std::ifstream readme(root / "README.md");
    std::stringstream readme_text;
    readme_text << readme.rdbuf();
    EXPECT_NE(readme_text.str().find("\n## The ROM set\n"), std::string::npos);
    EXPECT_TRUE(prepared.message.ends_with(std::string("\n\nThen run ") + PROGRAM_FILE_NAME + " again."));
    EXPECT_STREQ(PROGRAM_FILE_NAME, VORNAK_PROGRAM_FILE) << "the built program's file name";
}

// Play mode that cannot show a window has not played: exit code 1, with the reason on stderr
// (no display at all: only a virtual video driver; SDL or its window failing).
TEST(Entry, PlayModeWithoutAWindowExitsWithOne) {
    namespace fs = std::filesystem;
    struct Case {
        const char* driver;
        std::string reason;
    };
    const Case cases[] = {
        {"dummy", "[video] no display: SDL offers only its dummy video driver\n"},
        {"offscreen", "[video] no display: SDL offers only its offscreen video driver\n"},
        {"no-such-driver", "SDL_Init: "},
    };
    const fs::path start = fs::current_path();
    const fs::path folder = test::scratch_folder("entry_play");
    fs::current_path(folder);
    const ScopedVariable x11("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable audio("SDL_AUDIODRIVER", "dummy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const ScopedVariable video("SDL_VIDEODRIVER", c.driver);
        std::unique_ptr<Machine> machine = make_machine();
        machine_reset(*machine);
        Options options;
        options.play = true;
        options.frames = 1;
        ::testing::internal::CaptureStderr();
        const int code = run_play_mode(*machine, options);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    fs::current_path(start);
    fs::remove_all(folder);
}

// Without arguments: the executable's folder becomes the current folder, the ROM preparation
// finds no archive, and with no display the message box's text goes to stderr.
TEST(Entry, NoArgumentsWithoutArchive) {
#if defined(_WIN32)
    GTEST_SKIP() << "on Windows the message goes to a message box, a dialog that waits for a click";
#endif
    namespace fs = std::filesystem;
    const fs::path data = test::process_folder() / "entry_noargs";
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
    EXPECT_EQ(o.err, "Vornak: Put your skarvel.zip (World, Rev A) in:\n" + roms + "\n\nThen run " + PROGRAM_FILE_NAME + " again.\n");
    EXPECT_EQ(during, fs::canonical("/proc/self/exe").parent_path());
    EXPECT_TRUE(fs::is_regular_file(data / "roms" / "README.txt"));
    fs::remove_all(data);
}

}  // namespace
}  // namespace vornak
