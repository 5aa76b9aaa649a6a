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
#include "host/romprep/rom_manifest.h"
#include "host/romprep/rom_prep.h"
#include "platform/testing/scoped_variable.h"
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
    // This build cannot verify an archive: the message asks for the images and sends the
    // user to the README's section on them, under the running program's own file name.
    EXPECT_NE(prepared.message.find("\n\nThen run " + program_file_name() + " again.\n"), std::string::npos);
    EXPECT_NE(prepared.message.find("\"The ROM set\" in the program's README.md"), std::string::npos);
    EXPECT_EQ(PROGRAM_FILE_NAME, VORNAK_PROGRAM_FILE) << "the built program's file name";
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

// The box of a start without arguments, kept instead of shown.
std::vector<std::string> boxes;
bool keep_box(const char* title, const char* text) {
    boxes.push_back(std::string(title) + ": " + text);
    return true;
}

Outcome run_without_arguments() {
    boxes.clear();
    const char* const argv[] = {"vornak"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = vornak_main(1, argv, keep_box);
    Outcome o{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return o;
}

// Without arguments: the ROM preparation finds no archive and says so in the box; the data
// folder has become the current folder.
TEST(Entry, NoArgumentsWithoutArchive) {
    namespace fs = std::filesystem;
    const fs::path data = test::process_folder() / "entry_noargs";
    fs::remove_all(data);
    const fs::path start = fs::current_path();
    Outcome o;
    fs::path during;
    {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", data.string().c_str());
        o = run_without_arguments();
        during = fs::current_path();
        fs::current_path(start);
    }
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].starts_with("Vornak: Put the seven region images (main.bin, subx.bin, suby.bin, ysprite.bin, "
                                     "bsprite.bin, z80.bin, pcm.bin) in:\n" + (data / "roms").string() + "\n"))
        << boxes[0];
    EXPECT_TRUE(fs::equivalent(during, data));
    EXPECT_TRUE(fs::is_regular_file(data / "roms" / "README.txt"));
    fs::remove_all(data);
}

// A start without arguments that fails after the preparation (here: no translated code in
// this test program) tells it in the box too, without the program's tag.
TEST(Entry, NoArgumentsLaterFailureShowsInTheBox) {
    namespace fs = std::filesystem;
    const fs::path data = test::scratch_folder("entry_later");
    fs::create_directories(data / "roms");
    for (const fs::directory_entry& image : fs::directory_iterator(fixture_roms)) {
        fs::copy_file(image.path(), data / "roms" / image.path().filename());
    }
    const fs::path start = fs::current_path();
    Outcome o;
    {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", data.string().c_str());
        o = run_without_arguments();
        fs::current_path(start);
    }
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "vornak: translated code missing; run tools/recompile.py then rebuild\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Vornak: translated code missing; run tools/recompile.py then rebuild");
    // With arguments there is a console: no box.
    boxes.clear();
    const Outcome with_arguments = run({"--rom", (data / "roms").string().c_str(), "--frames", "1"});
    EXPECT_EQ(with_arguments.code, 1);
    EXPECT_TRUE(boxes.empty());
    fs::remove_all(data);
}

// The folders of a start without arguments: preparation in the data folder, which becomes the
// current folder (the settings and mixes/ live there), the shipped files from the executable's.
TEST(Entry, StartWithoutArgumentsWorksInTheDataFolder) {
    namespace fs = std::filesystem;
    const fs::path scratch = test::scratch_folder("entry_folders");
    const fs::path program = scratch / "program";
    fs::create_directories(program);
    struct Case {
        const char* variable;  // VORNAK_DATA_DIR
        fs::path data;
    };
    const Case cases[] = {
        {nullptr, scratch / "data"},
        {"relative", program / "relative"},  // taken from the executable's folder
    };
    const fs::path start = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.string());
        fs::create_directories(c.data / "roms");
        for (const RomRegion& region : rom_manifest().regions) {
            const fs::path image = c.data / "roms" / (region.name + ".bin");
            std::ofstream(image).close();
            fs::resize_file(image, region.size);
        }
        const ScopedVariable data_dir("VORNAK_DATA_DIR", c.variable);
        Options options;
        const RomPrepResult prepared =
            prepare_start_without_arguments(program.string(), (scratch / "data").string(), options);
        const fs::path during = fs::current_path();
        fs::current_path(start);
        EXPECT_TRUE(prepared.ok) << prepared.message;
        EXPECT_TRUE(fs::equivalent(during, c.data));
        EXPECT_TRUE(fs::equivalent(options.rom_dir, c.data / "roms"));
        EXPECT_TRUE(fs::path(options.rom_dir).is_absolute()) << options.rom_dir;
        EXPECT_EQ(options.shipped_folder, program.string());
        EXPECT_TRUE(options.play);
        std::unique_ptr<Machine> machine = make_machine();
        configure_machine(*machine, options);
        EXPECT_EQ(machine->shipped_folder, program.string());
    }
    fs::remove_all(scratch);
}

// The interpreter runs every instruction itself: --interp plays without the translated
// tables, which this test program does not link.
TEST(Entry, InterpNeedsNoTables) {
    const Outcome o = run({"--interp", "--rom", fixture_roms.c_str(), "--frames", "1"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with("shared: ")) << o.out;
}

}  // namespace
}  // namespace vornak
