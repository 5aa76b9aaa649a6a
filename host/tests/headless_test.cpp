// The headless run on the fixture board (every instruction interpreted: these tests link no
// translated tables): frame counts, scripted inputs, steering, traces, status lines and the
// end-of-run outputs.
#include <gtest/gtest.h>


#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "board/bus.h"
#include "board/machine.h"
#include "host/command_line.h"
#include "host/entry.h"
#include "host/headless.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Has to be an absolute path, because some tests change the current folder before run() loads the
// images from here.
const std::string fixture_roms = std::string(VORNAK_SOURCE_DIR) + "/tests/fixtures/board/roms";

// A file that can't be opened reads as an empty string, so a missing output shows up as a failed
// size or text check. Binary mode keeps the byte counts exact.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::current_test_folder();
    }
    void TearDown() override {
        machine.reset();
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    // Start-up as the program does it, with `poke` between the reset and the run.
    void run(const Options& options, const std::function<void(Machine&)>& poke = nullptr) {
        machine = make_machine();
        std::string error;
        // A failed ASSERT leaves run() only, not the test that called it, so that test goes on to
        // its own checks after the error is reported.
        ASSERT_TRUE(load_rom_images(*machine, fixture_roms, error)) << error;
        // Options are applied in two steps, one before the reset and one after it. Keep this order
        // in line with the program's start-up, as the tests check the state that results from it.
        configure_machine(*machine, options);
        machine_reset(*machine);
        apply_run_options(*machine, options);
        if (poke) poke(*machine);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The capture opens just before this call, so out and err hold the text of the run itself
        // and nothing printed during start-up.
        run_headless(*machine, options);
        // Pushes out what stdio still buffers, so that it lands in the captured text.
        std::fflush(stdout);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
    }

    fs::path dir;
    std::unique_ptr<Machine> machine;
    std::string out, err;
};

// Zero and negative counts mean the default of 60 frames. A status line comes out at every 60th
// frame, so 61 frames still give one and a single frame gives none.
TEST_F(Headless, FrameCountAndStatusLines) {
    struct Case {
        int32_t frames;
        int64_t run;
        size_t status_lines;
    };
    const Case cases[] = {{0, 60, 1}, {-5, 60, 1}, {1, 1, 0}, {61, 61, 1}};
    for (const Case& c : cases) {
        Options options;
        options.frames = c.frames;
        run(options);
        EXPECT_EQ(machine->frame, c.run) << c.frames;
        // The search for a line break followed by the word misses a status line at the very start
        // of the output, so that one is tested separately and added as 0 or 1.
        EXPECT_EQ(count_of(out, "\nframe ") + (out.rfind("frame ", 0) == 0), c.status_lines) << c.frames;
        EXPECT_EQ(err, "") << c.frames;
    }
}

// The whole output is compared, so an extra audio or coverage line would fail as well. The counts
// can be checked by hand: 60 frames bring 60 of each interrupt, and the repeated 3C in the shared
// line is 60 in hex.
TEST_F(Headless, StatusLinesSharedLineAndNoCoverageByDefault) {
    Options options;
    options.frames = 60;
    run(options);
    // The fixture idles in STOP, so pcs and cycle counts do not depend on instruction timing.
    EXPECT_EQ(out,
              "frame 60: main pc 00042C subx 000430 suby 00049A (held 0/0, cycles 12500000/12500000/12500000)\n"
              "   main ipl 0 irq 0 stopped 1 (irq2 60 irq4 60); subx ipl 0 irq2 60 irq4 60; suby ipl 0 irq2 60 "
              "irq4 60\n"
              "   video: ysprite 48/65536 bsprite 7/4096 palette 512/16384 rotation 771/2048\n"
              "shared: 00 3C 3C 3B 3C 76 17 70 03 59 01 3C\n");
}

// The audio line must sit between the video and shared lines, and coverage must be last. The
// fallback counts are matched only as non-zero, since their exact values depend on how much code
// was interpreted; 0/0 follows from having no translated tables.
TEST_F(Headless, VerboseAddsAudioAndCoverageLines) {
    Options options;
    options.frames = 60;
    options.verbose = true;
    run(options);
    EXPECT_NE(out.find("\n   audio: 1600/1600 non-zero samples\nshared: "), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\ncoverage: 0% native dispatch, 0/0 native routines, [1-9][0-9]* "
                                                  "fallback instructions, [1-9][0-9]* unique fallback PCs\n$")))
        << out;
}

TEST_F(Headless, CoverageReportIsWrittenAndSummarised) {
    Options options;
    options.frames = 2;
    // Asking for a report is enough to get the coverage line on the console as well, without the
    // verbose option.
    options.coverage_path = path("report.txt");
    run(options);
    EXPECT_EQ(read_all(options.coverage_path).rfind("Vornak fallback/coverage report\n", 0), 0u);
    EXPECT_NE(out.find("\ncoverage: 0% native dispatch"), std::string::npos);
}

// Values are held to 32 through 224, so 10 becomes 32 and 0x100, which is 256, becomes 224. -1
// means no steering and leaves the wheel centred at 0x80.
TEST_F(Headless, SteeringDrivesTheWheelWithinItsRange) {
    struct Case {
        const char* steer;
        uint8_t wheel;
    };
    const Case cases[] = {{"10", 32}, {"0x100", 224}, {"100", 100}, {"224", 224}, {"-1", 0x80}, {"2147483647", 224}};
    for (const Case& c : cases) {
        Options options;
        options.frames = 1;
        options.steer = read_any_base(c.steer);
        run(options);
        EXPECT_EQ(machine->wheel, c.wheel) << c.steer;
    }
}

// Rows come in pairs around each edge. Frames are numbered from 0, so a run of 61 ends with frame
// 60: the scripted coin is down there and up again by the 65th frame. The start press follows
// between 91 and 95, and full gas is on from the 701st.
TEST_F(Headless, ScriptedCoinStartAndGas) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(Options&);
        int32_t frames;
        bool coin_down, start_down;
        uint8_t gas;
    };
    const Case cases[] = {
        {"auto 60", [](Options& o) { o.auto_start = true; }, 60, false, false, 0},
        {"auto 61", [](Options& o) { o.auto_start = true; }, 61, true, false, 0},
        {"auto 65", [](Options& o) { o.auto_start = true; }, 65, false, false, 0},
        {"auto 91", [](Options& o) { o.auto_start = true; }, 91, false, true, 0},
        {"auto 95", [](Options& o) { o.auto_start = true; }, 95, false, false, 0},
        {"auto 700", [](Options& o) { o.auto_start = true; }, 700, false, false, 0},
        {"auto 701", [](Options& o) { o.auto_start = true; }, 701, false, false, 0xFF},
        {"start 61", [](Options& o) { o.start_only = true; }, 61, false, true, 0},
        {"start 65", [](Options& o) { o.start_only = true; }, 65, false, false, 0},
        {"coin 6", [](Options& o) { o.coin_only = true, o.coin_frame = 5; }, 6, true, false, 0},
        {"coin 10", [](Options& o) { o.coin_only = true, o.coin_frame = 5; }, 10, false, false, 0},
        {"coin last frame", [](Options& o) { o.coin_only = true, o.coin_frame = INT32_MAX; }, 5, false, false, 0},
        // --auto-start wins over --coin-only.
        {"auto and coin",
         [](Options& o) { o.auto_start = o.coin_only = true, o.coin_frame = 5; }, 6, false, false, 0},
        // --start-only wins over --coin-only.
        {"start and coin",
         [](Options& o) { o.start_only = o.coin_only = true, o.coin_frame = 5; }, 6, false, false, 0},
    };
    for (const Case& c : cases) {
        Options options;
        c.set(options);
        options.frames = c.frames;
        run(options);
        // These input bits are low while pressed, so a zero bit 0x40 is the coin and a zero bit
        // 0x08 is the start button.
        EXPECT_EQ((machine->general & 0x40) == 0, c.coin_down) << c.name;
        EXPECT_EQ((machine->general & 0x08) == 0, c.start_down) << c.name;
        EXPECT_EQ(machine->gas, c.gas) << c.name;
    }
}

// With a credit left, the first press is hidden from the game and only remembered in pending;
// letting go turns that into armed. The scripted press is down at 61 frames and up at 65, which
// shows both halves. Without credits the press goes straight through.
TEST_F(Headless, PushStartSwallowsTheFirstPressWhileCreditsRemain) {
    struct Case {
        const char* name;
        uint8_t credits;
        int32_t frames;
        bool start_down;
        uint8_t pending, armed;
    };
    const Case cases[] = {
        {"press swallowed", 1, 61, false, 1, 0},
        {"release arms", 1, 65, false, 0, 1},
        {"no credits: press reaches", 0, 61, true, 0, 0},
    };
    for (const Case& c : cases) {
        Options options;
        options.start_only = true;
        options.push_start = true;
        options.frames = c.frames;
        // The fixture never touches the credits byte.
        run(options, [&](Machine& m) { m.shared_ram[0xE852] = c.credits; });
        EXPECT_EQ(machine->start_gate, 1) << c.name;
        EXPECT_EQ((machine->general & 0x08) == 0, c.start_down) << c.name;
        EXPECT_EQ(machine->pending, c.pending) << c.name;
        EXPECT_EQ(machine->armed, c.armed) << c.name;
    }
}

TEST_F(Headless, PushStartBookkeepingDisarmsWhenCreditsRunOut) {
    Options options;
    options.push_start = true;
    options.frames = 1;
    // Armed is set by hand after the reset while the credits byte is left alone, so the one frame
    // that follows has to clear it.
    run(options, [](Machine& m) { m.armed = 1; });
    EXPECT_EQ(machine->armed, 0);
}

// A slice of zero or less would never move a CPU forward, so the frame could not end. The lowest
// 32-bit value is included because it can't be negated.
TEST_F(Headless, SliceBelowOneStillEndsEveryFrame) {
    for (const char* slice : {"0", "-5", "-2147483648"}) {
        Options options;
        options.frames = 2;
        options.slice = read_decimal(slice);
        run(options);
        EXPECT_EQ(machine->frame, 2) << slice;
        // The guest's own frame count in shared RAM must agree, which shows that the CPUs really
        // ran and the loop did not merely count.
        EXPECT_EQ(machine->shared_ram[1], 2) << slice;
    }
}

TEST_F(Headless, TraceRowsUseTheSnapshotWhenATraceLineIsSet) {
    const std::string header =
        "frame,main_pc,subx_pc,suby_pc,portE,shared0,ff0e,ff09,ff04,lock,task_fn,task_len,cf810\n";
    struct Case {
        int32_t trace_line;
        const char* rows;  // shared0 is the frame count: before line 223 it is one behind
    };
    const Case cases[] = {
        {-1,
         "1,00042C,000430,00049A,80,0001,00,00,00,00,00000000,0000,00\n"
         "2,00042C,000430,00049A,80,0002,00,00,00,00,00000000,0000,00\n"},
        {200,
         "1,00042C,000430,00049A,80,0000,00,00,00,00,00000000,0000,00\n"
         "2,00042C,000430,00049A,80,0001,00,00,00,00,00000000,0000,00\n"},
    };
    for (const Case& c : cases) {
        Options options;
        options.frames = 2;
        options.trace_path = path("trace.csv");
        options.trace_line = c.trace_line;
        run(options);
        EXPECT_EQ(read_all(options.trace_path), header + c.rows) << c.trace_line;
        // Tracing switches the Machine to verbose although the option itself was not given.
        EXPECT_EQ(machine->verbose, 1);
    }
}

// The sizes follow from the formats: a 44-byte WAV header plus 3200 bytes of sound for each of two
// frames, and a 15-byte PPM header plus three bytes per pixel. The layer pictures are 512 pixels
// wide, wider than the 320 of the screenshot.
TEST_F(Headless, EndOfRunFilesAreWritten) {
    Options options;
    options.frames = 2;
    options.wav_path = path("run.wav");
    options.screenshot = path("run.ppm");
    // One prefix yields two files here, the shared RAM and the palette; dump_fb likewise yields
    // one picture per layer.
    options.dump_prefix = path("run");
    options.dump_fb = path("layers");
    run(options);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_all(options.wav_path).size(), 44u + 2 * 3200);
    EXPECT_EQ(read_all(options.screenshot).size(), 15u + 320 * 224 * 3);
    EXPECT_EQ(read_all(path("run.shared")).size(), 0x10000u);
    EXPECT_EQ(read_all(path("run.palette")).size(), 0x8000u);
    EXPECT_EQ(read_all(path("layers.y.ppm")).size(), 15u + 512 * 224 * 3);
    EXPECT_EQ(read_all(path("layers.b.ppm")).size(), 15u + 512 * 224 * 3);
}

TEST_F(Headless, FilesThatCannotBeWrittenAreReported) {
    Options options;
    options.frames = 1;
    // This folder is never created, so opening a file below it fails for each output.
    const std::string missing = path("missing");
    options.wav_path = missing + "/run.wav";
    options.screenshot = missing + "/run.ppm";
    options.dump_prefix = missing + "/run";
    options.dump_fb = missing + "/layers";
    options.coverage_path = missing + "/report.txt";
    run(options);
    // The text fixes the order of the outputs too: RAM dump, sound, layers, screenshot, coverage.
    // One failure does not stop the next output, but the RAM dump reports just its first file and
    // says nothing about the palette.
    EXPECT_EQ(err, "vornak: cannot write RAM dump '" + missing + "/run.shared'\n" +
                       "vornak: cannot write WAV file '" + missing + "/run.wav'\n" +
                       "vornak: cannot write picture '" + missing + "/layers.y.ppm'\n" +
                       "vornak: cannot write picture '" + missing + "/layers.b.ppm'\n" +
                       "vornak: cannot write picture '" + missing + "/run.ppm'\n" +
                       "vornak: cannot write coverage report '" + missing + "/report.txt'\n");
    // The run's own lines still come out.
    EXPECT_NE(out.find("shared: "), std::string::npos);
    // The summary does not depend on the report file and is printed even when that can't be
    // written.
    EXPECT_NE(out.find("coverage: "), std::string::npos);
}

// A log is an extra, so failing to open one costs a message and not the run.
TEST_F(Headless, LogsThatCannotBeOpenedAreReportedAndTheRunGoesOn) {
    Options options;
    options.frames = 1;
    options.sound_log = path("missing/sound.csv");
    options.sample_log = path("missing/samples.csv");
    run(options);
    EXPECT_EQ(machine->frame, 1);
    // apply_run_options printed these before the capture began; open them again to see the text.
    ::testing::internal::CaptureStderr();
    apply_run_options(*machine, options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vornak: cannot open sound log '" + options.sound_log + "'\n" + "vornak: cannot open sample log '" +
                  options.sample_log + "'\n");
}

TEST_F(Headless, SampleLogRecordsThePcmStart) {
    Options options;
    // The fixture starts its sample in frame 19, so the run has to go past that. General reads
    // 223, or 0xDF, in which the coin and start bits are both high, meaning not pressed.
    options.frames = 21;
    options.sample_log = path("samples.csv");
    run(options);
    EXPECT_EQ(read_all(options.sample_log),
              "kind,frame,mode,char,speed,wheel,gas,brake,general,voice,group,sample\n"
              "sample,19,0,0,0,128,0,0,223,0,0,10\n");
}

// Gives each option a value that shows up in the Machine. Widescreen selects the 426-pixel view,
// centred at (320 - 426) / 2 = -53, and 0x1F5 is cut to 0xF5.
TEST_F(Headless, OptionsReachTheMachine) {
    Options options;
    options.frames = 1;
    options.forward = true;
    options.slice = 16;
    options.trace_line = 5;
    options.dump_line = -1;
    options.widescreen = true;
    options.dip_a = 0x1F5;  // keeps its low byte
    options.dip_b = 0x12;
    options.interp_suby = true;
    run(options);
    EXPECT_EQ(machine->reverse_order, 0);
    EXPECT_EQ(machine->slice, 16);
    EXPECT_EQ(machine->trace_line, 5);
    EXPECT_EQ(machine->wide, 1);
    EXPECT_EQ(machine->view, 426);
    EXPECT_EQ(machine->x0, -53);
    EXPECT_EQ(machine->swa, 0xF5);
    EXPECT_EQ(machine->swb, 0x12);
    EXPECT_EQ(machine->verbose, 0);
    EXPECT_NE(out.find("shared: "), std::string::npos);
}

// With the sub Y write taps on, frames 845-900 leave sub Y's stage RAM in work/stg_NNNN.bin.
TEST_F(Headless, BspTapDumpsSubYStageRam) {
    const fs::path previous = fs::current_path();
    // The dump names are relative to the current folder, so the test moves into its own folder,
    // where the work folder has to exist already.
    fs::current_path(dir);
    fs::create_directories("work");
    // A global and not part of the Machine, so it outlives the run and has to be cleared again for
    // the tests that follow.
    bsp_tap = 1;
    Options options;
    // Frames count from 0, so 847 of them end with frame 846: exactly two dumps, 845 and 846, and
    // neither neighbour.
    options.frames = 847;
    // Marks the byte at 0x8000 of sub Y's RAM. It must come back as the first byte of the file,
    // which fixes where the dumped 3584 bytes begin.
    run(options, [](Machine& m) { m.suby_ram[0x8000] = 0xA5; });
    bsp_tap = 0;
    const std::string first = read_all("work/stg_0845.bin");
    const std::string second = read_all("work/stg_0846.bin");
    const bool beyond = fs::exists("work/stg_0847.bin") || fs::exists("work/stg_0844.bin");
    // Leave the folder only after the relative paths have been read, and before TearDown removes
    // it.
    fs::current_path(previous);
    ASSERT_EQ(first.size(), 3584u);
    EXPECT_EQ(static_cast<uint8_t>(first[0]), 0xA5);
    EXPECT_EQ(second.size(), 3584u);
    EXPECT_FALSE(beyond);
}

// The dump does not create its folder. Each frame tries again and reports its own file, so two
// frames give two messages and the run still finishes.
TEST_F(Headless, BspTapDumpThatCannotBeWrittenIsReported) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);  // no work folder here
    bsp_tap = 1;
    Options options;
    options.frames = 847;
    run(options);
    bsp_tap = 0;
    fs::current_path(previous);
    EXPECT_EQ(err, "vornak: cannot write RAM dump 'work/stg_0845.bin'\n"
                   "vornak: cannot write RAM dump 'work/stg_0846.bin'\n");
}

// steer_wheel only limits the value, so -1 becomes 32 here. Treating -1 as no steering is left to
// the run, which keeps the wheel at 128 for it.
TEST(HeadlessHelpers, FrameCountAndSteering) {
    EXPECT_EQ(headless_frame_count(0), 60);
    EXPECT_EQ(headless_frame_count(-5), 60);
    EXPECT_EQ(headless_frame_count(1), 1);
    EXPECT_EQ(headless_frame_count(INT32_MAX), INT32_MAX);
    EXPECT_EQ(steer_wheel(-1), 32);
    EXPECT_EQ(steer_wheel(31), 32);
    EXPECT_EQ(steer_wheel(225), 224);
    EXPECT_EQ(steer_wheel(128), 128);
}

}  // namespace
}  // namespace vornak
