// Event and sample logs, RAM dumps, the frame picture and the coverage report, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "board/coverage.h"
#include "board/debug_output.h"
#include "board/guest_ram.h"
#include "board/machine.h"
#include "board/scheduler.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and zero bytes exactly as written. A file that cannot be opened
// gives an empty string rather than an error, so a missing file shows up as a failed comparison.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The machine goes before the folder, so that the logs it holds open are closed first.
class DebugOutput : public test::FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        machine = make_machine();
    }
    void TearDown() override {
        machine.reset();
        FolderTest::TearDown();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    std::unique_ptr<Machine> machine;
};

TEST_F(DebugOutput, EventLogRowsCarryGuestWordsAndInputs) {
    ASSERT_TRUE(open_event_log(*machine, path("events.csv")));
    machine->frame = 1234;
    set_shared_word(*machine, 0xE09C, 0xFFFF);  // mode
    set_shared_word(*machine, 0xE310, 7);       // character
    set_shared_word(*machine, 0xEA12, 0x0102);  // speed
    machine->wheel = 32;
    machine->gas = 255;
    machine->brake = 0;
    machine->general = 0xBEEF;
    write_event_row(*machine, "cmd", "B6");
    log_mark(*machine, "lap one");
    log_mark(*machine, nullptr);
    // Rows reach the file at once, before the log is closed.
    EXPECT_EQ(read_all(path("events.csv")),
              "kind,frame,mode,char,speed,wheel,gas,brake,general,value\n"
              "cmd,1234,65535,7,258,32,255,0,48879,B6\n"
              "mark,1234,65535,7,258,32,255,0,48879,lap one\n"
              "mark,1234,65535,7,258,32,255,0,48879,\n");
}

// Sample rows share the leading columns of the event log but end in voice, group and a two-digit
// hex sample, so 0x0A appears as 0A. The 128 and 223 are the values a new machine has for wheel
// and general.
TEST_F(DebugOutput, SampleLogRowsEndWithVoiceGroupAndHexSample) {
    ASSERT_TRUE(open_sample_log(*machine, path("samples.csv")));
    machine->frame = 5;
    write_sample_row(*machine, 3, 1, 0x0A);
    // The callback receives the machine as an untyped pointer and must write the same kind of row
    // as the direct call.
    sample_log_callback(machine.get(), 15, 2, 0xFF);
    EXPECT_EQ(read_all(path("samples.csv")),
              "kind,frame,mode,char,speed,wheel,gas,brake,general,voice,group,sample\n"
              "sample,5,0,0,0,128,0,0,223,3,1,0A\n"
              "sample,5,0,0,0,128,0,0,223,15,2,FF\n");
}

// A Z80 program that starts PCM voice 0 on sample 0x10 once, then waits.
std::vector<uint8_t> voice_starting_z80() {
    std::vector<uint8_t> image(0x10000, 0);
    const uint8_t code[] = {0x3E, 0x10, 0x32, 0x00, 0xF0,   // ld a,0x10 ; ld (0xF000),a  sample number
                            0x3E, 0x00, 0x32, 0x86, 0xF0,   // ld a,0    ; ld (0xF086),a  control: play
                            0x18, 0xFE};                    // jr $
    std::copy(std::begin(code), std::end(code), image.begin());
    return image;
}

TEST_F(DebugOutput, SampleLogAndAudioTraceGoOnAfterAReset) {
    machine->z80_rom = voice_starting_z80();
    machine->audio_trace = 1;
    ASSERT_TRUE(open_sample_log(*machine, path("samples.csv")));
    for (int reset = 0; reset < 2; ++reset) {
        machine_reset(*machine);  // a new sound board each time
        ::testing::internal::CaptureStderr();
        machine->audio->render_audio_frame();
        const std::string trace = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find("[pcm] "), std::string::npos) << "reset " << reset;
    }
    const std::string log = read_all(path("samples.csv"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;  // header and one start per board
}

// Writing with no log open must do nothing, and in particular must not open a log, so callers need
// not check first.
TEST_F(DebugOutput, ClosedLogsWriteNothing) {
    write_event_row(*machine, "cmd", "01");
    log_mark(*machine, "x");
    write_sample_row(*machine, 0, 0, 1);
    EXPECT_FALSE(machine->event_csv.is_open());
    EXPECT_FALSE(machine->sample_csv.is_open());
}

// Opening does not create missing directories. After a failure the stream must stay closed,
// because the row writers then treat the log as absent.
TEST_F(DebugOutput, LogThatCannotBeCreatedStaysClosed) {
    EXPECT_FALSE(open_event_log(*machine, path("missing/events.csv")));
    EXPECT_FALSE(machine->event_csv.is_open());
    EXPECT_FALSE(open_sample_log(*machine, path("missing/samples.csv")));
    EXPECT_FALSE(machine->sample_csv.is_open());
}

// The refusal has to come before the second file is created, and the stream already open must keep
// accepting rows.
TEST_F(DebugOutput, SecondOpenFailsAndTheFirstLogGoesOn) {
    ASSERT_TRUE(open_event_log(*machine, path("first.csv")));
    EXPECT_FALSE(open_event_log(*machine, path("second.csv")));
    log_mark(*machine, "after");
    EXPECT_NE(read_all(path("first.csv")).find("mark,0,0,0,0,128,0,0,223,after\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("second.csv")));
}

// Each region gets a marker byte, often at its first or last position, so that a wrong start or a
// short dump is noticed. The file size is checked before the marker is read, which keeps the index
// within the string.
TEST_F(DebugOutput, RamDumpsHoldEveryRegionAsStored) {
    machine->shared_ram[0] = 0x11;
    machine->main_ram[0xFFFF] = 0x22;
    machine->subx_ram[0x3FFF] = 0x33;
    machine->subx_ram[0x4000] = 0x99;  // beyond the 16 KB that the dump holds
    machine->suby_ram[1] = 0x44;
    machine->ysprite_ram[2] = 0x55;
    machine->bsprite_ram[0xFFF] = 0x66;
    machine->rotation_ram[0x7FF] = 0x77;
    // The palette is an array of 16-bit words, so word 1 occupies bytes 2 and 3 of its file: 0xCD,
    // then 0xAB.
    machine->palette_ram[1] = 0xABCD;
    std::string error;
    ASSERT_TRUE(dump_ram(*machine, path("run"), error)) << error;

    struct Expect {
        const char* suffix;
        size_t size;
        size_t offset;
        uint8_t value;
    };
    const Expect files[] = {
        {".shared", 0x10000, 0, 0x11},    {".main", 0x10000, 0xFFFF, 0x22},  {".subx", 0x4000, 0x3FFF, 0x33},
        {".suby", 0x10000, 1, 0x44},      {".ysprite", 0x10000, 2, 0x55},    {".bsprite", 0x1000, 0xFFF, 0x66},
        {".rotation", 0x800, 0x7FF, 0x77}, {".palette", 0x8000, 2, 0xCD},
    };
    for (const Expect& e : files) {
        const std::string bytes = read_all(path((std::string("run") + e.suffix).c_str()));
        ASSERT_EQ(bytes.size(), e.size) << e.suffix;
        // Plain char may be signed, in which case 0xCD would compare as a negative number without
        // this cast.
        EXPECT_EQ(static_cast<uint8_t>(bytes[e.offset]), e.value) << e.suffix;
    }
    // Palette words come out little-endian.
    EXPECT_EQ(static_cast<uint8_t>(read_all(path("run.palette"))[3]), 0xAB);
}

// With the directory absent, the error must name the .shared file, suffix included, and not just
// the prefix the caller passed.
TEST_F(DebugOutput, RamDumpThatCannotBeWrittenNamesTheFile) {
    std::string error;
    EXPECT_FALSE(dump_ram(*machine, path("missing/run"), error));
    EXPECT_EQ(error, "cannot write RAM dump '" + path("missing/run") + ".shared'");
}

TEST_F(DebugOutput, FrameDumpsRamAtTheDumpLine) {
    for (CpuSlot& slot : machine->cpus) slot.reset = 1;  // no guest code: only the lines run
    // Setting a line and a prefix makes run_frame write the dump by itself while it steps through
    // the frame.
    machine->dump_line = 100;
    machine->dump_prefix = path("line");
    machine->shared_ram[7] = 0x5A;
    run_frame(*machine);
    EXPECT_EQ(read_all(path("line.shared")).substr(7, 1), "\x5A");
    EXPECT_EQ(read_all(path("line.subx")).size(), 0x4000u);

    // The dump line is still set, so the second frame tries again. This time the failure is only
    // reported on stderr, and run_frame returns normally.
    machine->dump_prefix = path("missing/line");
    ::testing::internal::CaptureStderr();
    run_frame(*machine);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vornak: cannot write RAM dump '" + path("missing/line") + ".shared'\n");
}

// Each channel takes four bits from a nibble and its lowest bit from higher up: red from bits 0-3
// and 12, green from 4-7 and 13, blue from 8-11 and 14. Bit 15 has no effect. The expected bytes
// equal value * 255 / 31 rounded down. For 0x000F red is 30, giving 246; with bit 12 set it is 31,
// giving 255.
TEST(PaletteColour, FiveBitChannelsBecomeEightBits) {
    struct Case {
        uint16_t word;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0x0000, 0, 0, 0},        {0x7FFF, 255, 255, 255}, {0x000F, 246, 0, 0},  {0x100F, 255, 0, 0},
        {0x2000, 0, 8, 0},        {0x0F00, 0, 0, 246},     {0x8000, 0, 0, 0},    {0x0421, 16, 32, 65},
    };
    for (const Case& c : cases) {
        uint8_t rgb[3];
        palette_rgb(c.word, rgb);
        EXPECT_EQ(rgb[0], c.r) << std::hex << c.word;
        EXPECT_EQ(rgb[1], c.g) << std::hex << c.word;
        EXPECT_EQ(rgb[2], c.b) << std::hex << c.word;
    }
}

// Pixels are palette indices of 14 bits: 0xC005 & 0x3FFF is 5, the same entry as the first pixel,
// while 0x2005 must stay a separate entry. The last row and column are set too, so a wrong row
// stride or width shows at the end of the file.
TEST_F(DebugOutput, FramePictureUsesViewColumnsAndMaskedPaletteIndex) {
    machine->view = 426;
    machine->palette_ram[0x0005] = 0x000F;
    machine->palette_ram[0x2005] = 0x00F0;
    machine->video.frame[0][0] = 0x0005;
    machine->video.frame[0][1] = 0x2005;
    machine->video.frame[0][2] = 0xC005;  // the top two bits are not part of the index
    machine->video.frame[223][425] = 0x0005;
    std::string error;
    ASSERT_TRUE(write_frame_ppm(*machine, path("frame.ppm"), error)) << error;
    const std::string ppm = read_all(path("frame.ppm"));
    const std::string header = "P6\n426 224\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 426 * 224 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // Three bytes per pixel follow the header, row by row. Pixel (425, 223) starts at (223 * 426 +
    // 425) * 3 = 286269, the last three of 286272 bytes.
    auto pixel = [&](int x, int y) { return ppm.substr(header.size() + (size_t(y) * 426 + x) * 3, 3); };
    // The explicit length is needed because the literal contains zero bytes, at which the string
    // would otherwise end.
    EXPECT_EQ(pixel(0, 0), std::string("\xF6\x00\x00", 3));
    EXPECT_EQ(pixel(1, 0), std::string("\x00\xF6\x00", 3));
    EXPECT_EQ(pixel(2, 0), std::string("\xF6\x00\x00", 3));
    EXPECT_EQ(pixel(3, 0), std::string("\x00\x00\x00", 3));
    EXPECT_EQ(pixel(425, 223), std::string("\xF6\x00\x00", 3));
}

TEST_F(DebugOutput, FramePictureThatCannotBeWrittenSaysSo) {
    std::string error;
    EXPECT_FALSE(write_frame_ppm(*machine, path("missing/frame.ppm"), error));
    EXPECT_EQ(error, "cannot write picture '" + path("missing/frame.ppm") + "'");
}

// Exactly half rounds up: 1/200 is 0.5 percent and gives 1, while 1/201 is just below and gives 0.
// A whole of zero gives 0 even when the part is not zero, which avoids a division by zero. With
// both at the 64-bit maximum, a plain part * 100 would overflow.
TEST(RoundedPercent, RoundsHalvesUpAndGivesZeroForNothing) {
    struct Case {
        uint64_t part, whole;
        int32_t percent;
    };
    const Case cases[] = {
        {2, 3, 67}, {1, 3, 33}, {1, 200, 1}, {1, 201, 0}, {0, 0, 0}, {5, 0, 0}, {7, 7, 100},
        {~0ull, ~0ull, 100},  // no wrap in the multiplication
    };
    for (const Case& c : cases) EXPECT_EQ(rounded_percent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
}

TEST_F(DebugOutput, ReportOfARunWithoutInterpretedCode) {
    machine->frame = 60;
    machine->dispatches = 3;
    machine->native_dispatches = 2;
    const std::string report = coverage_report(*machine);
    EXPECT_EQ(report,
              "Vornak fallback/coverage report\n"
              "# To translate these: python3 tools/recompile.py PROGRAM IMAGE --entries <this file>"
              " (PROGRAM main, subx or suby takes the pcs of that CPU's section)\n"
              "# Then rebuild with: cmake --build build\n"
              "frame=60\n"
              "dispatches=3\n"
              "native_dispatches=2\n"
              "fallback_instructions=0\n"
              "native_dispatch_percent=67\n"
              "native_routines=0/0 (0%)\n"
              "unique_fallback_pcs=0\n"
              "\nCPU 0 (main)\nnative_routines=0/0\nfallback_instructions=0\nunique_fallback_pcs=0\n"
              "fallback_pcs:\n  (none)\n"
              "\nCPU 1 (subx)\nnative_routines=0/0\nfallback_instructions=0\nunique_fallback_pcs=0\n"
              "fallback_pcs:\n  (none)\n"
              "\nCPU 2 (suby)\nnative_routines=0/0\nfallback_instructions=0\nunique_fallback_pcs=0\n"
              "fallback_pcs:\n  (none)\n");
}

TEST_F(DebugOutput, ReportListsFallbackPcsSortedWithTheirCounts) {
    // The addresses are inserted out of order to show that the report sorts them.
    machine->fallback_pcs[1][0x000400] = 7;
    machine->fallback_pcs[1][0x000010] = 1;
    // This count does not fit in 32 bits, so it reveals any narrowing while counts are summed or
    // printed.
    machine->fallback_pcs[1][0x1FFFFE] = 12345678901ull;
    machine->fallback_pcs[2][0x000400] = 2;
    machine->fallback_instructions = 7 + 1 + 12345678901ull + 2;
    machine->native_routines_hit[0] = 3;
    machine->native_routines_total[0] = 4;
    machine->native_routines_total[2] = 4;
    // Addresses are counted per CPU: 0x000400 appears under CPU 1 and CPU 2 and counts twice,
    // giving 3 + 1 = 4.
    EXPECT_EQ(count_unique_fallback_pcs(*machine), 4u);
    EXPECT_EQ(count_native_routines_hit(*machine), 3u);
    EXPECT_EQ(count_native_routines(*machine), 8u);
    // 3 of 8 is 37.5 percent, which rounds up to 38.
    EXPECT_EQ(native_routine_percent(*machine), 38);
    const std::string report = coverage_report(*machine);
    EXPECT_NE(report.find("native_routines=3/8 (38%)\nunique_fallback_pcs=4\n"), std::string::npos);
    EXPECT_NE(report.find("\nCPU 0 (main)\nnative_routines=3/4\nfallback_instructions=0\n"), std::string::npos);
    // The per-CPU instruction figure comes from adding that CPU's own counts, 1 + 7 + 12345678901
    // = 12345678909, not from the machine-wide total set above.
    EXPECT_NE(report.find("\nCPU 1 (subx)\nnative_routines=0/0\nfallback_instructions=12345678909\n"
                          "unique_fallback_pcs=3\nfallback_pcs:\n"
                          "  $000010 count=1\n  $000400 count=7\n  $1FFFFE count=12345678901\n"),
              std::string::npos);
    EXPECT_NE(report.find("\nCPU 2 (suby)\nnative_routines=0/4\nfallback_instructions=2\nunique_fallback_pcs=1\n"
                          "fallback_pcs:\n  $000400 count=2\n"),
              std::string::npos);
}

// The file must match the in-memory report byte for byte, and a path that cannot be opened must
// give false.
TEST_F(DebugOutput, ReportFileHoldsTheReportText) {
    machine->fallback_pcs[0][0x400] = 1;
    ASSERT_TRUE(write_coverage_report(*machine, path("report.txt")));
    EXPECT_EQ(read_all(path("report.txt")), coverage_report(*machine));
    EXPECT_FALSE(write_coverage_report(*machine, path("missing/report.txt")));
}

}  // namespace
}  // namespace vornak
